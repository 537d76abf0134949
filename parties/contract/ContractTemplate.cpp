// The default contract template, made from code so that it can be rebuilt and tested.
#include "parties/contract/Contract.h"
#include "platform/richtext/RichText.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace vort::contract {

namespace {

// Builds the default contract in code and uses it in two ways: as DOCX bytes installed into the
// home folder, and as the reference text that tells the shipped template from a user's own. Both
// go through buildDefaultTemplate, so the installed file and the reference cannot drift apart.
// kLines gives the paragraphs down to the heading of section 6, and the requisites table is
// appended after them. Changing any wording also changes the reference: a file installed earlier
// is not overwritten and from then on counts as the user's own, whose tokens without a source stay
// in the text.
struct Line {
    // Selects the paragraph and character format in buildDefaultTemplate; a kind without a case
    // there would get Qt's default formats.
    enum Kind { Title, Heading, Text, Right } kind;
    const char* text;
};

// The shipped contract reads as finished for a firm and for a private customer: a party's optional
// details stand in paragraphs of their own, "Label: [token]", which composing drops when the
// token has no value (see TContractComposer::createContract).
const Line kLines[] = {
    {Line::Title, "ДОГОВОР ПОДРЯДА №"},
    {Line::Title, "на выполнение ремонтных работ"},
    {Line::Right, "[дата]"},
    {Line::Text, "[подрядчик], именуемый в дальнейшем «Подрядчик», с одной стороны, и [заказчик], именуемый "
                 "в дальнейшем «Заказчик», с другой стороны, заключили настоящий договор о нижеследующем."},
    {Line::Heading, "1. ПРЕДМЕТ ДОГОВОРА"},
    {Line::Text, "1.1. Подрядчик обязуется выполнить ремонтные работы, а Заказчик обязуется принять и оплатить их."},
    {Line::Text, "Наименование работ: [работа]"},
    {Line::Text, "Объект: [объект]"},
    {Line::Text, "1.2. Работы выполняются по смете, являющейся неотъемлемой частью договора."},
    {Line::Text, "1.3. Начало работ: [день] [месяц] [год]"},
    {Line::Text, "Окончание работ: [дата окончания]"},
    {Line::Heading, "2. СТОИМОСТЬ РАБОТ И ПОРЯДОК РАСЧЁТОВ"},
    {Line::Text, "2.1. Стоимость работ по смете составляет [сумма цифрами] ([сумма прописью])."},
    {Line::Text, "2.2. Заказчик выплачивает аванс в размере [аванс] ([аванс прописью]) в день подписания договора."},
    {Line::Text, "2.3. Остаток в размере [остаток] ([остаток прописью]) выплачивается после подписания акта "
                 "выполненных работ."},
    {Line::Heading, "3. ОБЯЗАННОСТИ СТОРОН"},
    {Line::Text, "3.1. Подрядчик выполняет работы качественно, в срок и с соблюдением строительных норм и правил."},
    {Line::Text, "3.2. Заказчик обеспечивает доступ на объект и принимает выполненные работы."},
    {Line::Text, "3.3. Изменения объёма работ оформляются дополнительным соглашением к договору."},
    {Line::Heading, "4. ОТВЕТСТВЕННОСТЬ СТОРОН"},
    {Line::Text, "4.1. За неисполнение обязательств стороны несут ответственность по законодательству "
                 "Российской Федерации."},
    {Line::Text, "4.2. Гарантийный срок на выполненные работы составляет 12 месяцев со дня подписания акта."},
    {Line::Heading, "5. ПРОЧИЕ УСЛОВИЯ"},
    {Line::Text, "5.1. Договор составлен в двух экземплярах, по одному для каждой из сторон."},
    {Line::Text, "5.2. Споры решаются переговорами, а при недостижении согласия — в суде."},
    {Line::Heading, "6. РЕКВИЗИТЫ И ПОДПИСИ СТОРОН"},
};

// Expects an empty document: the text goes in at the start and nothing is cleared first.
void buildDefaultTemplate(QTextDocument& d) {
    d.setDefaultFont(QFont(QStringLiteral("Times New Roman"), 12));
    QTextCursor c(&d);
    bool first = true;
    for (const Line& l : kLines) {
        // Fresh formats for each line, so a title's size or a heading's margins do not reach the
        // next paragraph.
        QTextBlockFormat bf;
        QTextCharFormat cf;
        switch (l.kind) {
        case Line::Title:
            bf.setAlignment(Qt::AlignHCenter);
            cf.setFontWeight(QFont::Bold);
            cf.setFontPointSize(14);
            break;
        case Line::Heading:
            bf.setAlignment(Qt::AlignHCenter);
            bf.setTopMargin(8);
            bf.setBottomMargin(4);
            cf.setFontWeight(QFont::Bold);
            break;
        case Line::Right:
            bf.setAlignment(Qt::AlignRight);
            break;
        case Line::Text:
            bf.setAlignment(Qt::AlignJustify);
            bf.setTextIndent(36);
            break;
        }
        // An empty QTextDocument already holds one block, which takes the first title; a block
        // inserted before it would leave a blank paragraph on top.
        if (!first)
            c.insertBlock();
        first = false;
        // insertBlock carries the previous block's format over, so it is replaced as a whole here.
        c.setBlockFormat(bf);
        c.insertText(QString::fromUtf8(l.text), cf);
    }
    // Requisites of both parties side by side.
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setCellPadding(4);
    // Takes the caret off the heading of section 6, so the table does not start at the end of its
    // text.
    c.insertBlock();
    QTextTable* t = c.insertTable(1, 2, tf);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Fills one cell of the single row. The head uses the cell's existing block and each line gets
    // its own, because composing drops an unfilled "Label: [token]" by the paragraph.
    auto cell = [&](int col, const char* head, const QStringList& lines) {
        QTextCursor cc = t->cellAt(0, col).firstCursorPosition();
        cc.insertText(QString::fromUtf8(head), bold);
        for (const QString& s : lines) {
            cc.insertBlock();
            // The empty format stops the head's bold from running on into the lines.
            cc.insertText(s, QTextCharFormat());
        }
    };
    // The empty string makes a blank line above the signature. The signature line has no "Label:"
    // form, so without a head's name it stays, with the token emptied.
    cell(0, "ПОДРЯДЧИК",
         {QStringLiteral("[подрядчик]"), QStringLiteral("Адрес: [адрес]"), QStringLiteral("Телефон: [телефон]"),
          QStringLiteral("Эл. почта: [email]"), QStringLiteral("Паспорт: [паспорт]"),
          QStringLiteral("Свидетельство: [свидетельство]"), QStringLiteral("ИНН: [инн]"), QStringLiteral("ОГРН: [огрн]"),
          QStringLiteral("Банк: [банк]"), QStringLiteral("БИК: [бик]"), QStringLiteral("Р/с: [рсчет]"),
          QStringLiteral("К/с: [ксчет]"), QStringLiteral("Реквизиты: [юрдан]"), QString(),
          QStringLiteral("_______________ [руководитель]")});
    // The tokens must match the composer's spelling exactly. The customer's end in "зак" except
    // [emailclient]; this column has a representative line and no certificate line.
    cell(1, "ЗАКАЗЧИК",
         {QStringLiteral("[заказчик]"), QStringLiteral("Адрес: [адресзак]"), QStringLiteral("Телефон: [телефонзак]"),
          QStringLiteral("Эл. почта: [emailclient]"), QStringLiteral("Паспорт: [паспортзак]"),
          QStringLiteral("ИНН: [иннзак]"), QStringLiteral("ОГРН: [огрнзак]"), QStringLiteral("Банк: [банкзак]"),
          QStringLiteral("БИК: [бикзак]"), QStringLiteral("Р/с: [рсчетзак]"), QStringLiteral("К/с: [ксчетзак]"),
          QStringLiteral("Реквизиты: [юрданзак]"), QStringLiteral("Представитель: [представительзак]"), QString(),
          QStringLiteral("_______________ [руководительзак]")});
}

// Makes the comparison blind to spacing and line breaks: "ИНН: [инн]" becomes "ИНН:[инн]". Object
// placeholders go too, so a picture added to the shipped text does not make it a different
// template. Letter case and punctuation still count.
QString squeezed(const QString& s) {
    QString out;
    for (const QChar ch : s)
        if (!ch.isSpace() && ch != QChar::ObjectReplacementCharacter)
            out += ch;
    return out;
}

} // namespace

QByteArray defaultTemplateDocx() {
    QTextDocument d;
    buildDefaultTemplate(d);
    return richtext::writeDocx(d);
}

bool isShippedTemplate(const QTextDocument& doc) {
    // Built on the first call and kept; kLines and the table text are constant, so it cannot go
    // stale.
    static const QString shipped = [] {
        QTextDocument d;
        buildDefaultTemplate(d);
        return squeezed(d.toPlainText());
    }();
    return squeezed(doc.toPlainText()) == shipped;
}

bool installDefaultTemplate(const QString& homeDir) {
    const QString target = defaultTemplatePath(homeDir);
    // Existence alone decides, before any folder is made, so a file the user has edited under this
    // name is kept.
    if (QFile::exists(target))
        return false;
    // mkpath also succeeds when the folder is already there, so only a real failure throws.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw AppError(QStringLiteral("Не удалось создать папку ") + QFileInfo(target).absolutePath());
    // An exception from the write passes to the caller; true is returned only once the write is
    // done.
    fileutil::writeAtomic(target, defaultTemplateDocx());
    return true;
}

} // namespace vort::contract
