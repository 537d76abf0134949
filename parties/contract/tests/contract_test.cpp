// The contract composer without a window: advance, tokens, lookups, template load and save.
#include "parties/contract/Contract.h"
#include "dbstore/Settings.h"
#include "estimate/InWord.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartyStore.h"
#include "platform/richtext/RichText.h"
#include "platform/tests/TestSupport.h"
#include "platform/FileUtil.h"
#include "platform/Services.h"

#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vort::contract;
using vort::parties::TPartyStore;

// Drives the composer as its callers do and checks the resulting plain text. Fixture supplies a
// temporary home with its database, party rows and a standard set of inputs; the tests then either
// write a template to disk and go through ContractCreate, or put text straight into a
// TContractComposer. The same amounts run through the composing tests: 101500 at the default 35 %
// is 35525, rounded to an advance of 36000, which leaves 65500. The shipped template and a user's
// own are checked separately, because tokens without a value end differently in them.
TEST(ContractAdvance, RoundsAsContractorsDoAndStaysWithinTheTotal) {
    // Expected results by range: 1000 gives 350, cut to 300; 100000 gives 35000, which still moves
    // up to 35500; 101500 gives 35525, so 36000. At 100 % the advance is held at the total. A
    // negative total gives no advance and is itself the balance.
    struct Case {
        long double total, percent, advance, balance;
    } cases[] = {
        {1000, 35, 300, 700},     {100000, 35, 35500, 64500}, {101500, 35, 36000, 65500},
        {100, 35, 35, 65},        {0, 35, 0, 0},
        {36220, 35, 13000, 23220},  // 12 677: above 500, the next thousand
        {2850, 35, 900, 1950},      // 997.5 -> 998 (ties to even), three digits
        {-500, 35, 0, -500},        {1000, 100, 1000, 0},       {99.5L, 35, 35, 64.5L},
    };
    for (const Case& c : cases) {
        const TAdvance a = advanceFor(c.total, c.percent);
        // Compared as double; the expected values, 64.5 included, are exact in it, so the
        // conversion hides no difference.
        EXPECT_EQ(double(a.advance), double(c.advance)) << double(c.total);
        EXPECT_EQ(double(a.balance), double(c.balance)) << double(c.total);
    }
    EXPECT_EQ(advanceText(35500), QStringLiteral("35500"));
}

TEST(ContractTokens, LegendCoversEveryTokenOnce) {
    const QStringList t = allTokens();
    EXPECT_EQ(t.size(), 41);
    // The list size alone would miss a token listed twice in place of another; the set would then
    // hold 40.
    EXPECT_EQ(QSet<QString>(t.begin(), t.end()).size(), 41);
    EXPECT_TRUE(t.contains(QStringLiteral("[дата окончания]")));
    // Pins the position too, and shows that one legend line may insert several tokens.
    EXPECT_EQ(legend(LegendGroup::General)[2].tokens, QStringLiteral("[день] [месяц] [год]"));
}

namespace {

// The member order matters: m needs the path of home, and store needs m. Destruction runs
// backwards, so home outlives both.
struct Fixture {
    vort::test::TempDir home;
    TModuleSQL m{home.path()};
    TPartyStore store{m};
    TInWord words;

    // Stores one customer and one contractor under the names that inputs() puts in the boxes.
    // Requisites not set here have no value, which the shipped template test relies on.
    void addParties() {
        const qint64 cust = store.addCustomer(QStringLiteral("Иванов \"ИП\""));
        // Starts from the stored card, so that saving it back keeps the name.
        vort::parties::TCustomerCard card = *store.customer(cust);
        card.phone = QStringLiteral("+7 900 000-00-01");
        card.note = QStringLiteral("примечание [сумма прописью]");  // must not be replaced again
        card.email = QStringLiteral("ivanov@example.ru");
        vort::parties::TRequisites req;
        req.inn = QStringLiteral("7700000001");
        store.saveCard(cust, card, req, std::nullopt);
        const qint64 con = store.addContractor(QStringLiteral("Мастер"));
        vort::parties::TRequisites creq;
        creq.inn = QStringLiteral("5000000002");
        creq.boss = QStringLiteral("Петров П.П.");
        // The box and the contract show different names: "Мастер" finds the row, while [подрядчик]
        // becomes "ООО «Мастер»".
        store.saveContractor(con, QStringLiteral("Мастер"), QStringLiteral("ООО «Мастер»"), QStringLiteral("123-45"),
                             creq);
    }

    // Leaves percent at 35, currency at roubles, totalShown empty so that the composer formats the
    // sum, and endDate invalid so that its token stays.
    TContractInputs inputs() {
        TContractInputs in;
        in.date = QDate(2024, 3, 5);
        // The city has to be cut off before the lookup, as the row is stored without it.
        in.customerBox = QStringLiteral("Иванов \"ИП\", Москва");
        in.contractorBox = QStringLiteral("Мастер");
        in.objectBox = QStringLiteral("Квартира");
        in.workName = QStringLiteral("Ремонт кухни");
        in.total = 101500;
        in.email = QStringLiteral("me@example.ru");
        return in;
    }

    // "[заказчик]" three times: plain, in capitals and split across a bold and a plain run.
    void fixtureDocument(QTextDocument& d) {
        d.clear();
        QTextCursor c(&d);
        c.insertText(QStringLiteral("Заказчик [заказчик]; [ЗАКАЗЧИК]; "));
        QTextCharFormat b;
        b.setFontWeight(QFont::Bold);
        // Two runs with different formats make up one token, so a search inside single runs would
        // miss it.
        c.insertText(QStringLiteral("[зак"), b);
        c.insertText(QStringLiteral("азчик]"), QTextCharFormat());
        c.insertBlock();
        // Fixed separators between the tokens let the tests compare whole stretches of text,
        // including the gap left by an empty value.
        c.insertText(QStringLiteral("[юрданзак] до [дата окончания]; [день] [месяц] [год] ([дата]); "
                                    "[подрядчик] [телефон] [инн] [email] [руководитель]; "
                                    "[аванс] [остаток] [сумма цифрами]; [иннзак] [emailclient]"));
    }
};

} // namespace

TEST(ContractCompose, FillsEveryOccurrenceInDocxAndRtfTemplates) {
    // One document saved in both formats, the extension choosing the writer; the token split
    // across runs has to survive either round trip.
    for (const char* ext : {"docx", "rtf"}) {
        SCOPED_TRACE(ext);
        // A new fixture for each format, so the second pass does not find the parties of the
        // first.
        Fixture f;
        f.addParties();
        QTextDocument src;
        f.fixtureDocument(src);
        const QString tpl = f.home.file(QStringLiteral("шаблон.") + QString::fromLatin1(ext));
        vort::richtext::saveFile(src, tpl);

        TContractCreateRequest r{tpl, f.home.file(QStringLiteral("Смета 1")), f.inputs()};
        vort::ScriptedMessages msgs;
        auto c = ContractCreate(f.m, f.words, r, &msgs);
        // No box shown means that the template was loaded; otherwise the text checks below would
        // fail for a less obvious reason.
        EXPECT_TRUE(msgs.shown.isEmpty());
        const QString text = c->document().toPlainText();
        // One for each spelling in the fixture document: plain, in capitals and split across runs.
        EXPECT_EQ(text.count(QStringLiteral("Иванов \"ИП\"")), 3) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("[заказчик]"), Qt::CaseInsensitive));
        // The customer's note fills [юрданзак] and itself contains a token, which a second pass
        // over the text would have replaced.
        EXPECT_TRUE(text.contains(QStringLiteral("примечание [сумма прописью] до [дата окончания]")))
            << "inserted text is not searched again; the end date is the package's";
        // The day has no leading zero in [день] but has one in [дата], and [год] brings its own
        // "г.".
        EXPECT_TRUE(text.contains(QStringLiteral("5 Марта 2024г. (05.03.2024)")));
        EXPECT_TRUE(text.contains(QStringLiteral("ООО «Мастер» 123-45 5000000002 me@example.ru Петров П.П.")));
        // Three number styles: the advance in whole roubles, the balance with kopecks but
        // ungrouped, the total with kopecks and grouped thousands.
        EXPECT_TRUE(text.contains(QStringLiteral("36000 руб. 65500,00 руб. 101 500,00 руб.")));
        EXPECT_TRUE(text.contains(QStringLiteral("7700000001 ivanov@example.ru")));
        // The fields carry the bare numbers; the currency word appears only in the text.
        EXPECT_EQ(c->EditAvans, QStringLiteral("36000"));
        EXPECT_EQ(c->EditOstatok, QStringLiteral("65500,00"));
        // The path of the template itself is replaced by the document's base name.
        EXPECT_EQ(c->LoadedTemplatePath, f.home.file(QStringLiteral("Смета 1")));
        // The object is shared with the caller, so whoever reads it next finds the balance, not
        // the total.
        EXPECT_EQ(f.words.value(), 65500) << "the words object keeps the balance";
    }
}

TEST(ContractCompose, MissingPartiesLeaveTheirTokens) {
    Fixture f;  // no customer and no contractor rows at all
    QTextDocument d;
    f.fixtureDocument(d);
    TContractInputs in = f.inputs();
    // With no name in the box, [подрядчик] has no source and must stay.
    in.contractorBox.clear();
    TContractComposer c(f.m, f.words);
    // Bypasses loadTemplate, so the text is not taken for the shipped template and unfilled tokens
    // are kept.
    c.document().setPlainText(d.toPlainText());
    c.createContract(in, QString());
    const QString text = c.document().toPlainText();
    // The double space is where [телефон] stood: it gets an empty value even without a contractor.
    // [email] stays although the inputs hold an address, because no contractor was found.
    EXPECT_TRUE(text.contains(QStringLiteral("[подрядчик]  [инн] [email] [руководитель]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[юрданзак]")));
    EXPECT_TRUE(text.contains(QStringLiteral("[иннзак] [emailclient]")));
    // The customer's name needs no row in the base, unlike the note and the requisites.
    EXPECT_TRUE(text.contains(QStringLiteral("Заказчик Иванов \"ИП\";"))) << "the box text before its comma";

    // A contractor typed but not in the base: its whole box text, requisites stay.
    in.contractorBox = QStringLiteral("Сидоров, ИНН 1");
    // The first composing used up the tokens, so the text is put back before the second.
    c.document().setPlainText(d.toPlainText());
    c.createContract(in, QString());
    // The comma does not cut the contractor's text as it cuts the customer's.
    EXPECT_TRUE(c.document().toPlainText().contains(QStringLiteral("Сидоров, ИНН 1  [инн]")));
}

TEST(ContractTemplate, LoadFailureShowsTheMessageAndLeavesTheEditorEmpty) {
    Fixture f;
    const QString doc = f.home.file(QStringLiteral("старый.doc"));
    vort::fileutil::writeAtomic(doc, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x01'));
    // One file exists but cannot be read as a template, the other does not exist; both must end in
    // the same way.
    for (const QString& path : {doc, f.home.file(QStringLiteral("нет такого.docx"))}) {
        vort::ScriptedMessages msgs;
        TContractComposer c(f.m, f.words);
        // Text placed beforehand shows that a failed load clears the editor instead of keeping the
        // previous contract.
        c.document().setPlainText(QStringLiteral("старое"));
        EXPECT_FALSE(c.loadTemplate(path, &msgs));
        EXPECT_TRUE(c.document().isEmpty());
        // ASSERT, because the lines below index the first message.
        ASSERT_EQ(msgs.shown.size(), 1);
        EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Ошибка - шаблон не загружен."));
        EXPECT_EQ(msgs.shown[0].icon, vort::Icon::Error);
        // Only the ending is compared, which leaves the start of the message free to change.
        EXPECT_TRUE(msgs.shown[0].text.endsWith(QStringLiteral("привяжите файл с новым расширением.")));
    }
    // Only the name is worked out: "старый.doc" gains an "x", and the other extension passes
    // through unchanged.
    EXPECT_EQ(writableName(doc), doc + QStringLiteral("x"));
    EXPECT_EQ(writableName(QStringLiteral("/a/b.rtf")), QStringLiteral("/a/b.rtf"));
}

// The PDF goes straight from the editor: a user's "Договор.rtf" beside it is left alone.
TEST(ContractTemplate, PdfLeavesANeighbourRtfUntouched) {
    Fixture f;
    TContractComposer c(f.m, f.words);
    c.document().setPlainText(QStringLiteral("Договор подряда"));
    const QString rtf = f.home.file(QStringLiteral("Договор.rtf"));
    // Shares its base name with the PDF, so an intermediate RTF written on the way would overwrite
    // it.
    vort::fileutil::writeAtomic(rtf, "{\\rtf1 mine}");
    c.savePdf(f.home.file(QStringLiteral("Договор.pdf")));
    EXPECT_EQ(vort::fileutil::readAll(rtf), QByteArray("{\\rtf1 mine}"));
    EXPECT_TRUE(vort::fileutil::readAll(f.home.file(QStringLiteral("Договор.pdf"))).startsWith("%PDF-1.4"));
}

TEST(ContractTemplate, DefaultTemplateUsesEveryTokenAndIsInstalledOnce) {
    Fixture f;
    EXPECT_TRUE(installDefaultTemplate(f.home.path()));
    const QString p = defaultTemplatePath(f.home.path());
    EXPECT_TRUE(p.endsWith(QStringLiteral("/Sh/ДОГОВОР НА РЕМОНТ.docx")));
    QTextDocument d;
    // Read back from disk, so each token must survive being written to DOCX and loaded again.
    vort::richtext::loadFile(p, d);
    const QString text = d.toPlainText();
    // Ties the template to the legend: a token added to allTokens() without a place in the
    // template fails here.
    for (const QString& t : allTokens())
        EXPECT_TRUE(text.contains(t)) << t.toStdString();
    // Not even a DOCX, which shows that the content of an existing file is not looked at.
    vort::fileutil::writeAtomic(p, "user's own");
    EXPECT_FALSE(installDefaultTemplate(f.home.path()));
    EXPECT_EQ(vort::fileutil::readAll(p), QByteArray("user's own"));
}

TEST(ContractSettings, PercentAndTemplatePathAreStored) {
    Fixture f;
    // Nothing is stored yet, so this is the default percentage, and the next line checks the
    // fallback of the path.
    EXPECT_EQ(double(storedPercent(*TAppSettings::of(f.home.path()))), 35.0);
    EXPECT_EQ(templatePath(*TAppSettings::of(f.home.path()), f.home.path()), defaultTemplatePath(f.home.path()));
    // A fraction, so storing the percentage as a whole number would be noticed.
    storePercent(*TAppSettings::of(f.home.path()), 27.5L);
    setTemplatePath(*TAppSettings::of(f.home.path()), QStringLiteral("/x/y.rtf"));
    EXPECT_EQ(double(storedPercent(*TAppSettings::of(f.home.path()))), 27.5);
    EXPECT_EQ(templatePath(*TAppSettings::of(f.home.path()), f.home.path()), QStringLiteral("/x/y.rtf"));
}

// The shipped template composed for a firm and for a private customer (no requisites, no note, no
// phone) reads as a finished contract: no token, no empty "Label:" line, no stray punctuation; the
// amounts are there in figures and in words. The package's end date fills its line.
TEST(ContractTemplate, ShippedTemplateReadsFinishedForAFirmAndAPrivateCustomer) {
    Fixture f;
    f.addParties();
    // Stored with a name only, so each optional line of the customer's column lacks a value.
    f.store.addCustomer(QStringLiteral("Сидоров"));
    ASSERT_TRUE(installDefaultTemplate(f.home.path()));
    // firm says whether the requisites lines are expected; an invalid end stands for a contract
    // without an end date.
    struct Case {
        const char* customer;
        bool firm;
        QDate end;
    };
    for (const Case& k : {Case{"Иванов \"ИП\"", true, QDate(2024, 4, 1)}, Case{"Сидоров", false, QDate()}}) {
        SCOPED_TRACE(k.customer);
        TContractInputs in = f.inputs();
        in.customerBox = QString::fromUtf8(k.customer);
        in.endDate = k.end;
        TContractCreateRequest r{defaultTemplatePath(f.home.path()), QString(), in};
        // Without a message service a failed load shows no box; the text checks would reveal it.
        auto c = ContractCreate(f.m, f.words, r, nullptr);
        const QString text = c->document().toPlainText();
        // (the firm's note holds a bracketed text of its own)
        EXPECT_FALSE(QString(text).remove(QStringLiteral("[сумма прописью]\n")).contains(QLatin1Char('[')))
            << text.toStdString();
        // Remains of a token emptied inside a sentence, such as "()" where the amount in words is
        // missing.
        for (const char* bad : {", ,", " ,", "в лице", "( )", "()", ":\n", ": \n"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(bad))) << bad << "\n" << text.toStdString();
        // Trimmed, so a label followed only by spaces is caught as well.
        for (const QString& line : text.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.trimmed().endsWith(QLatin1Char(':'))) << line.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("и ") + in.customerBox + QStringLiteral(", именуемый")));
        EXPECT_TRUE(text.contains(QStringLiteral("ООО «Мастер», именуемый")));
        EXPECT_TRUE(text.contains(QStringLiteral("101 500,00 руб. (Сто одна тысяча пятьсот рублей, 00 копеек)")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("аванс в размере 36000 руб. (Тридцать шесть тысяч рублей, 00 копеек)")));
        // Compared with the flag, so the line must be present for the firm and absent for the
        // private customer.
        EXPECT_EQ(text.contains(QStringLiteral("ИНН: 7700000001")), k.firm);
        // Without a date the whole paragraph has to go, its label included.
        EXPECT_EQ(text.contains(QStringLiteral("Окончание работ: 01.04.2024")), k.end.isValid());
        EXPECT_TRUE(text.contains(QStringLiteral("_______________ Петров П.П.")));
    }

    // The user's own template (the shipped text changed) keeps every token without a source.
    QTextDocument own;
    vort::richtext::loadFile(defaultTemplatePath(f.home.path()), own);
    // A new cursor stands at the start of the document; one added sentence is enough to make the
    // text differ from the shipped one.
    QTextCursor(&own).insertText(QStringLiteral("Наш договор. "));
    const QString mine = f.home.file(QStringLiteral("мой.docx"));
    vort::richtext::saveFile(own, mine);
    // The end date stays invalid and this customer has no requisites, so both tokens checked below
    // lack a source.
    TContractInputs in = f.inputs();
    in.customerBox = QStringLiteral("Сидоров");
    auto c = ContractCreate(f.m, f.words, TContractCreateRequest{mine, QString(), in}, nullptr);
    const QString text = c->document().toPlainText();
    // The same missing value that drops the line in the shipped template leaves label and token
    // here, for the user to fill in.
    EXPECT_TRUE(text.contains(QStringLiteral("ИНН: [иннзак]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Окончание работ: [дата окончания]")));
}
