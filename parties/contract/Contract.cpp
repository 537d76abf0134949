/*
 * Turns a contract template with bracketed tokens into a finished document for one customer and
 * contractor. ContractCreate loads the template into doc_, then createContract reads both parties
 * from the bases, builds a list of token and value pairs, works out the advance and replaces the
 * tokens in doc_ itself. The load has to come first, since it also sets shipped_, which decides
 * how tokens without a value are treated. Saving as a document or PDF writes whatever doc_ then
 * holds. The legend lists name the known tokens and also supply the ones to be blanked.
 */
#include "parties/contract/Contract.h"
#include "estimate/InWord.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "platform/richtext/RichText.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QFileInfo>

namespace vort::contract {

namespace {
// The contractor box may carry more text after a comma; only the part before the first comma is
// looked up. Text without a comma is taken whole.
QString beforeComma(const QString& s) { return s.section(QLatin1Char(','), 0, 0).trimmed(); }
} // namespace

// Takes the percentage of the total, rounds it to a handy sum and leaves the rest as balance. For
// 42000 at 35 percent the raw 14700 becomes 15000 with a balance of 27000; for 41000 the raw 14350
// becomes 14500 with 26500. Advance and balance add up to the total.
TAdvance advanceFor(long double total, long double percent) {
    TAdvance r;
    const long double a = numtext::roundHalfEven(percent * total / 100.0L);
    long double adv = a;
    // Below 100 the advance keeps its rounded value, so 35 percent of 200 stays 70.
    if (a >= 100) {
        const long long v = static_cast<long long>(a);
        if (v < 1000) {
            // Integer division drops the last two digits: 786 gives 7, then 700.
            adv = (v / 100) * 100;  // the first digit followed by "00"
        } else {
            // From 1000 up the last three digits decide: above 500 the sum goes up to the next
            // thousand, as 12700 to 13000; otherwise the thousands are kept and 500 is added, as
            // 12340 to 12500.
            const long long last3 = v % 1000;
            adv = last3 > 500 ? (v / 1000 + 1) * 1000 : (v / 1000) * 1000 + 500;
        }
    }
    // Rounding up can pass the total: 1200 at 100 percent gives 1500 and is cut back to 1200. A
    // negative total makes the upper bound 0, which keeps the clamp range valid and the advance at
    // 0.
    const long double top = total > 0 ? total : 0;
    adv = std::clamp<long double>(adv, 0, top);
    r.advance = adv;
    r.balance = total - adv;
    return r;
}

QString advanceText(long double advance) { return numtext::fmt(advance, 0); }

QString currencyWord(int index) {
    static const QStringList w = {QStringLiteral("руб."), QStringLiteral("$"), QStringLiteral("грн."),
                                  QStringLiteral("Br"), QStringLiteral("тг.")};
    // An index outside the list, negative ones included, falls back to the first word.
    return w.value(index, w.first());
}

QString monthGenitive(int month) {
    static const QStringList m = {QStringLiteral("Января"),  QStringLiteral("Февраля"), QStringLiteral("Марта"),
                                  QStringLiteral("Апреля"),  QStringLiteral("Мая"),     QStringLiteral("Июня"),
                                  QStringLiteral("Июля"),    QStringLiteral("Августа"), QStringLiteral("Сентября"),
                                  QStringLiteral("Октября"), QStringLiteral("Ноября"),  QStringLiteral("Декабря")};
    // Months count from 1. Anything outside 1 to 12 gives an empty string, including the 0 that an
    // invalid QDate reports.
    return m.value(month - 1);
}

// The lists are built once and live until the program ends, so callers may keep the returned
// reference. A token's spelling here must match the one contractValues uses, because
// createContract compares the two exactly when it looks for tokens without a value.
const QList<TLegendLine>& legend(LegendGroup g) {
    static const QList<TLegendLine> general = {
        {QStringLiteral("[дата]"), QStringLiteral("дата в коротком формате (цифры)")},
        {QStringLiteral("[дата окончания]"), QStringLiteral("дата окончания работ (для пакета док.)")},
        {QStringLiteral("[день] [месяц] [год]"), QStringLiteral("длинный формат даты")},
        {QStringLiteral("[объект]"), QStringLiteral("объект")},
        {QStringLiteral("[работа]"), QStringLiteral("наименование работ")},
        {QStringLiteral("[сумма цифрами]"), QStringLiteral("сумма сметы")},
        {QStringLiteral("[сумма прописью]"), QStringLiteral("сумма сметы")},
        {QStringLiteral("[аванс]"), QStringLiteral("сумма аванса = сметная стоимость * n%")},
        {QStringLiteral("[аванс прописью]"), QStringLiteral("аванс прописью")},
        {QStringLiteral("[остаток]"), QStringLiteral("сметная стоимость минус аванс")},
        {QStringLiteral("[остаток прописью]"), QStringLiteral("остаток прописью")},
    };
    static const QList<TLegendLine> contractor = {
        {QStringLiteral("[подрядчик]"), QStringLiteral("имя для договора, если нет, то имя для сметы")},
        {QStringLiteral("[телефон]"), QStringLiteral("номер телефона подрядчика")},
        {QStringLiteral("[свидетельство]"), QStringLiteral("свидетельство о гос. регистрации подрядчика")},
        {QStringLiteral("[паспорт]"), QStringLiteral("паспортные данные подрядчика")},
        {QStringLiteral("[адрес]"), QStringLiteral("адрес подрядчика")},
        {QStringLiteral("[инн]"), QStringLiteral("ИНН подрядчика")},
        {QStringLiteral("[огрн]"), QStringLiteral("ОГРН подрядчика")},
        {QStringLiteral("[банк]"), QStringLiteral("наименование банка подрядчика")},
        {QStringLiteral("[бик]"), QStringLiteral("БИК подрядчика")},
        {QStringLiteral("[рсчет]"), QStringLiteral("расчётный счёт подрядчика")},
        {QStringLiteral("[ксчет]"), QStringLiteral("кор. счёт подрядчика")},
        {QStringLiteral("[email]"), QStringLiteral("электронная почта подрядчика")},
        {QStringLiteral("[юрдан]"), QStringLiteral("юридические данные подрядчика")},
        {QStringLiteral("[руководитель]"), QStringLiteral("руководитель подрядчика")},
    };
    static const QList<TLegendLine> customer = {
        {QStringLiteral("[заказчик]"), QStringLiteral("заказчик")},
        {QStringLiteral("[телефонзак]"), QStringLiteral("номер телефона заказчика")},
        {QStringLiteral("[паспортзак]"), QStringLiteral("паспортные данные заказчика")},
        {QStringLiteral("[адресзак]"), QStringLiteral("адрес заказчика")},
        {QStringLiteral("[представительзак]"), QStringLiteral("представитель заказчика (контакт. лицо)")},
        {QStringLiteral("[иннзак]"), QStringLiteral("ИНН заказчика")},
        {QStringLiteral("[огрнзак]"), QStringLiteral("ОГРН заказчика")},
        {QStringLiteral("[банкзак]"), QStringLiteral("наименование банка заказчика")},
        {QStringLiteral("[бикзак]"), QStringLiteral("БИК заказчика")},
        {QStringLiteral("[рсчетзак]"), QStringLiteral("расчётный счёт заказчика")},
        {QStringLiteral("[ксчетзак]"), QStringLiteral("кор. счёт заказчика")},
        {QStringLiteral("[emailclient]"), QStringLiteral("электронная почта заказчика")},
        {QStringLiteral("[юрданзак]"), QStringLiteral("юридические данные заказчика")},
        {QStringLiteral("[руководительзак]"), QStringLiteral("руководитель заказчика")},
    };
    switch (g) {
    case LegendGroup::Contractor: return contractor;
    case LegendGroup::Customer: return customer;
    default: return general;
    }
}

QStringList allTokens() {
    QStringList out;
    for (LegendGroup g : {LegendGroup::General, LegendGroup::Contractor, LegendGroup::Customer})
        for (const TLegendLine& l : legend(g)) {
            // This legend line shows three tokens together, but each is replaced separately, so it
            // is split here. Another legend line with several tokens would need the same
            // treatment, or they would be searched for as one string.
            if (l.tokens.startsWith(QStringLiteral("[день]")))
                out << QStringLiteral("[день]") << QStringLiteral("[месяц]") << QStringLiteral("[год]");
            else
                out << l.tokens;
        }
    return out;
}

// Reads both parties without writing to the bases. The names are filled in even when no row is
// found; card and requisites then stay empty, and contractValues skips or substitutes the values
// that depend on them.
TContractParties lookupParties(TModuleSQL& module, const QString& customerBox, const QString& contractorBox) {
    TContractParties p;
    parties::TPartyStore store(module);
    // The box text is first resolved to the stored key, then turned back into display form,
    // because customerIdByName below expects that form.
    p.customerName = ::partyShown(store.customerKeyOf(customerBox)).trimmed();
    p.contractorName = beforeComma(contractorBox);
    if (!p.contractorName.isEmpty()) {
        if (auto id = store.contractorIdByName(p.contractorName)) {
            p.contractor = store.contractor(*id);
            // The finding variant is used because contractorRequisites would insert a missing row,
            // and composing a contract should not change the base.
            if (p.contractor)
                p.contractorReq = store.findContractorRequisites(*id);
        }
    }
    if (!p.customerName.isEmpty()) {
        if (auto id = store.customerIdByName(p.customerName)) {
            p.customer = store.customer(*id);
            if (p.customer)
                p.customerReq = store.customerRequisites(*id);
        }
    }
    return p;
}

// Builds the pairs in token form. A token whose source is missing mostly gets no pair at all,
// which differs from a pair with an empty value: without a pair, replaceTokens has nothing to put
// there and the token stays readable in the text.
QList<QPair<QString, QString>> contractValues(const TContractInputs& in, const TContractParties& p, TInWord& words) {
    QList<QPair<QString, QString>> v;
    auto put = [&](const char* token, const QString& value) { v.push_back({QString::fromUtf8(token), value}); };
    put("[дата]", numtext::shortDate(in.date));
    put("[день]", QString::number(in.date.day()));
    put("[месяц]", monthGenitive(in.date.month()));
    put("[год]", QString::number(in.date.year()) + QStringLiteral("г."));

    if (!p.contractorName.isEmpty() || !in.contractorBox.trimmed().isEmpty()) {
        // The long name is preferred, then the short one in display form. With no contractor row
        // the box text goes in as typed, including what follows a comma.
        if (p.contractor)
            put("[подрядчик]", !p.contractor->longname.isEmpty() ? p.contractor->longname
                                                                 : ::partyShown(p.contractor->shotname));
        else
            put("[подрядчик]", in.contractorBox);
    }
    if (!p.customerName.isEmpty())
        put("[заказчик]", p.customerName);
    if (p.customer) {
        put("[юрданзак]", p.customer->note);
        put("[телефонзак]", p.customer->phone);
        put("[адресзак]", p.customer->address);
        put("[emailclient]", p.customer->email);
        put("[представительзак]", p.customer->agent);
    }
    if (p.customerReq) {
        const parties::TRequisites& r = *p.customerReq;
        put("[паспортзак]", r.pasport);
        put("[иннзак]", r.inn);
        // The value for this token comes from the okpo field of the requisites; the contractor's
        // token below does the same.
        put("[огрнзак]", r.okpo);
        put("[банкзак]", r.bank);
        put("[бикзак]", r.bik);
        put("[рсчетзак]", r.account);
        put("[ксчетзак]", r.koraccount);
        put("[руководительзак]", r.boss);
    }
    if (!in.objectBox.isEmpty())
        put("[объект]", in.objectBox);
    if (!in.workName.isEmpty())
        put("[работа]", in.workName);
    const QString cur = currencyWord(in.currency);
    // The total as the caller displays it wins, so the contract shows the same digits; the number
    // is formatted here only when that text is empty.
    const QString shown = in.totalShown.isEmpty() ? numtext::fmtGrouped(in.total) : in.totalShown;
    put("[сумма цифрами]", shown + QLatin1Char(' ') + cur);
    // The words object holds one value at a time, so each setValue must come directly before the
    // text() that reads it. After this function it is left holding the balance.
    words.setValue(in.total);
    put("[сумма прописью]", words.text());
    // Added even without a contractor, so this token is emptied rather than left standing.
    put("[телефон]", p.contractor ? p.contractor->phone : QString());
    if (p.contractorReq) {
        const parties::TRequisites& r = *p.contractorReq;
        put("[свидетельство]", r.certificate);
        put("[паспорт]", r.pasport);
        put("[адрес]", r.adres);
        put("[инн]", r.inn);
        put("[огрн]", r.okpo);
        put("[банк]", r.bank);
        put("[бик]", r.bik);
        put("[рсчет]", r.account);
        put("[ксчет]", r.koraccount);
        // The address comes from the inputs, not from the base, yet it is supplied only when the
        // contractor has a requisites row.
        put("[email]", in.email);
        put("[юрдан]", r.note);
        put("[руководитель]", r.boss);
    }
    // The same call with the same inputs is made in createContract, which keeps the printed sums
    // equal to the composer's own fields.
    const TAdvance a = advanceFor(in.total, in.percent);
    put("[аванс]", advanceText(a.advance) + QLatin1Char(' ') + cur);
    words.setValue(a.advance);
    put("[аванс прописью]", words.text());
    put("[остаток]", numtext::fmt(a.balance, 2) + QLatin1Char(' ') + cur);
    words.setValue(a.balance);
    put("[остаток прописью]", words.text());
    return v;
}

// A name in the Doc format gets an x appended, so contract.doc becomes contract.docx; other names
// pass unchanged.
QString writableName(const QString& path) {
    if (richtext::formatOfName(path) == richtext::Format::Doc)
        return path + QLatin1Char('x');
    return path;
}

QString defaultTemplatePath(const QString& homeDir) {
    return homeDir + QStringLiteral("/Sh/ДОГОВОР НА РЕМОНТ.docx");
}

QString templatePath(const TAppSettings& settings, const QString& homeDir) {
    // Both an empty setting and a failed read lead to the default path, so the caller gets a path
    // either way.
    try {
        const QString p = settings.get(setting::contractTemplate);
        return p.isEmpty() ? defaultTemplatePath(homeDir) : p;
    } catch (const std::exception&) {
        return defaultTemplatePath(homeDir);
    }
}

void setTemplatePath(TAppSettings& settings, const QString& path) {
    settings.set(setting::contractTemplate, path);
}

long double storedPercent(const TAppSettings& settings) {
    try {
        // Text that is not a number counts as 35, and stored numbers outside 0 to 100 are pulled
        // to the nearest limit. The limits are applied on reading; storePercent writes what it is
        // given.
        const long double v = numtext::toNum(settings.get(setting::advancePercent), 35);
        return std::clamp<long double>(v, 0, 100);
    } catch (const std::exception&) {
        return 35;
    }
}

void storePercent(TAppSettings& settings, long double percent) {
    settings.set(setting::advancePercent, numtext::fmtShort(percent, 1));
}

QString loadFailedText() {
    return QStringLiteral("Откройте договор во внешнем редакторе, пересохраните его ") + QLatin1Char('\r') +
           QStringLiteral("с расширением .rtf и привяжите файл с новым расширением.");
}
QString loadFailedCaption() { return QStringLiteral("Ошибка - шаблон не загружен."); }

TContractComposer::TContractComposer(TModuleSQL& module, TInWord& words) : module_(module), words_(words) {
    doc_.setDefaultFont(QFont(QStringLiteral("Times New Roman"), 12));
}

namespace {

// "Label: [token] [token]" paragraphs whose tokens all lack a value are removed with their
// paragraph break.
void dropEmptyFields(QTextDocument& doc, const QList<QPair<QString, QString>>& values) {
    static const QRegularExpression token(QStringLiteral("\\[[^\\[\\]]+\\]"));
    auto valueOf = [&](const QString& t) -> QString {
        // Token case is ignored and the first pair wins. An unknown token yields an empty string,
        // the same as a token with an empty value.
        for (const auto& v : values)
            if (v.first.compare(t, Qt::CaseInsensitive) == 0)
                return v.second;
        return {};
    };
    QList<QTextBlock> drop;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        const auto first = token.match(text);
        // Only label lines qualify: the text before the first token must end with a colon, as in
        // "ИНН: [инн]". A sentence with a token inside it is left alone.
        if (!first.hasMatch() || !text.left(first.capturedStart()).trimmed().endsWith(QLatin1Char(':')))
            continue;
        // One filled token is enough to keep the paragraph, so the scan stops at the first value
        // that is not blank.
        bool empty = true;
        auto it = token.globalMatch(text);
        while (it.hasNext() && empty)
            empty = valueOf(it.next().captured(0)).trimmed().isEmpty();
        // The first paragraph is kept even when empty, because removal takes the break before the
        // paragraph and it has none.
        if (empty && b.previous().isValid())
            drop << b;
    }
    // Removing from the end backwards keeps the positions of the paragraphs still to be removed
    // valid.
    for (auto it = drop.crbegin(); it != drop.crend(); ++it) {
        QTextCursor c(doc.findBlock(it->position()));
        // A block's length includes its closing break. For position 20 and length 10 the selection
        // runs from 19 to 29: the preceding break and the nine characters, while the block's own
        // break remains to end the paragraph before.
        c.setPosition(it->position() - 1);
        c.setPosition(it->position() + it->length() - 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

} // namespace

// Replaces the composer's document. On failure the document is left empty, false is returned and
// the path is still recorded; a null msgs makes the failure silent.
bool TContractComposer::loadTemplate(const QString& path, IMessageService* msgs) {
    doc_.clear();
    bool ok = true;
    try {
        richtext::loadFile(path, doc_);
    } catch (const std::exception&) {
        doc_.clear();
        ok = false;
        if (msgs)
            msgs->show(loadFailedCaption(), loadFailedText(), Icon::Error, Buttons::Ok);
    }
    LoadedTemplatePath = path;
    // Must be judged on the freshly loaded text, before createContract replaces tokens in it.
    shipped_ = ok && isShippedTemplate(doc_);
    // Loading itself should not count as an edit by the user.
    doc_.setModified(false);
    return ok;
}

// Fills the loaded document in place, so a further call finds only tokens that are still there;
// load the template again to compose with other inputs. The recorded template path is replaced by
// the document's base name.
int TContractComposer::createContract(const TContractInputs& in, const QString& docBaseName) {
    LoadedTemplatePath = docBaseName;
    const TContractParties p = lookupParties(module_, in.customerBox, in.contractorBox);
    auto values = contractValues(in, p, words_);
    // Without a valid end date the token gets no pair: a shipped template blanks it, another
    // template keeps it visible.
    if (in.endDate.isValid())
        values.append({QStringLiteral("[дата окончания]"), numtext::shortDate(in.endDate)});
    amounts = advanceFor(in.total, in.percent);
    EditAvans = advanceText(amounts.advance);
    EditOstatok = numtext::fmt(amounts.balance, 2);
    totalText = numtext::fmt(in.total, 2);
    if (shipped_) {
        shipped_ = false;  // composed: no longer the template
        // Has to run before replaceTokens, since it recognises empty lines by their tokens.
        dropEmptyFields(doc_, values);
        // Every token left without a value becomes empty.
        for (const QString& t : allTokens()) {
            bool has = false;
            for (const auto& v : values)
                has = has || v.first == t;
            if (!has)
                values.append({t, QString()});
        }
    }
    return richtext::replaceTokens(doc_, values);
}

// Returns the path really written, which can differ from the one asked for; callers should go on
// with the returned one.
QString TContractComposer::save(const QString& path) const {
    const QString target = writableName(path);
    richtext::saveFile(doc_, target);
    return target;
}

void TContractComposer::savePdf(const QString& path) const {
    richtext::PdfOptions o;
    o.title = QStringLiteral("Договор");
    richtext::writePdf(doc_, path, o);
}

// A failed load does not stop the work: the caller still gets a composer, with an empty document
// and the computed amounts.
std::unique_ptr<TContractComposer> ContractCreate(TModuleSQL& module, TInWord& words, const TContractCreateRequest& r,
                                                  IMessageService* msgs) {
    auto c = std::make_unique<TContractComposer>(module, words);
    c->loadTemplate(r.templatePath, msgs);
    c->createContract(r.inputs, r.docBaseName);
    return c;
}

} // namespace vort::contract
