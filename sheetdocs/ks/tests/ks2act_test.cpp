/*
 * Drives the KS-2 act data page without widgets, against database files in a temporary directory
 * and a fake main window, and checks the page's fields, the rows of table ks2, the settings and
 * the window's boxes. A test builds a Page, writes the ks2 rows with newAct, adds directory rows
 * where it needs them, and then calls the act's entry, pick and exit methods. Entry comes after
 * newAct because it reads those rows. Values put straight into act->f stand for what a user typed,
 * and the window's saves counter tells whether the page marked the document changed.
 */
#include "sheetdocs/ks/Ks2Act.h"
#include "sheetdocs/writers/Ks2Table.h"

#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "parties/PartyStore.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::ks;
using namespace vort::writers;

namespace {

// The stored heading has this character between its two words, so an expected value written with
// an ordinary space would not compare equal.
const QChar kNbsp(0x00A0);

// The main window as the page sees it.
struct FakeWindow : IKs2Window {
    QStringList customers{QStringLiteral("ООО \"Ромашка\""), QStringLiteral("Иванов И.И.")};
    QStringList objects{QStringLiteral("Дача"), QStringLiteral("Квартира")};
    // The apostrophe would end an SQL string literal early, so a name pasted into a statement
    // instead of bound to it would make the tests fail.
    QStringList contractors{QStringLiteral("ИП О'Брайен")};
    // The object starts empty, which lets entry fill it from the directory; customer and
    // contractor start as texts that are in the lists above.
    QString customer = QStringLiteral("ООО \"Ромашка\""), object, contractor = QStringLiteral("ИП О'Брайен");
    QString name = QStringLiteral("Ремонт"), number = QStringLiteral("7"), word;
    QDate date{2026, 3, 14};
    QString edit5 = QStringLiteral("4 600,97"), words = QStringLiteral("Четыре тысячи шестьсот рублей 97 копеек");
    QString caption = QStringLiteral("акт.sim");
    bool loading = false;
    // Counts the EnableSave calls and is not reset, so a test either expects an exact total or
    // compares with a count taken earlier.
    int saves = 0;

    QStringList customerItems() const override { return customers; }
    QStringList objectItems() const override { return objects; }
    QStringList contractorItems() const override { return contractors; }
    QString customerText() const override { return customer; }
    QString objectText() const override { return object; }
    QString contractorText() const override { return contractor; }
    // The setters take any text, in the list or not, and do not call the page back, so a pick made
    // on the page is not echoed to it.
    void setCustomer(const QString& t) override { customer = t; }
    void setObject(const QString& t) override { object = t; }
    void setContractor(const QString& t) override { contractor = t; }
    QString nameWork() const override { return name; }
    QString numericSmeta() const override { return number; }
    QString numericSmetaWord() const override { return word; }
    QDate docDate() const override { return date; }
    QString edit5Text() const override { return edit5; }
    QString inWordText() const override { return words; }
    QString tabCaption() const override { return caption; }
    bool docLoading() const override { return loading; }
    void setDocLoading(bool on) override { loading = on; }
    void EnableSave() override { ++saves; }
};

// Member order matters: the act is declared last and so destroyed first, while the databases and
// the window it refers to still exist, and the directory outlives the files opened in it.
struct Page {
    test::TempDir dir;
    SqlDb working, people, cash;
    FakeWindow win;
    ScriptedMessages msgs;
    std::unique_ptr<TKs2Act> act;

    Page()
    {
        working.open(dir.file(QStringLiteral("smeta.db")));
        people.open(dir.file(QStringLiteral("peoplebase.db")));
        cash.open(dir.file(QStringLiteral("cash.db")));
        // The tests insert into Customer, Object and Contractor of the people base and count
        // Requisite in the cash base, so each base needs its own schema before a test begins.
        for (const QString& s : schema::smeta())
            working.exec(s);
        for (const QString& s : schema::people())
            people.exec(s);
        for (const QString& s : schema::cash())
            cash.exec(s);
        // The settings go to the same IniFile.db that setting() reads back.
        act = std::make_unique<TKs2Act>(win, working, &people, &cash, vort::parties::partyRows(),
                                       TAppSettings::ofFile(dir.file(QStringLiteral("IniFile.db"))), msgs);
    }
    // Copies the window's values as they are at this call; a later change of win does not reach
    // the ks2 rows by itself. The customer, contractor and sum here are what entry will find
    // stored.
    void newAct()
    {
        TKs2Defaults d;
        d.customer = win.customer;
        d.contractor = win.contractor;
        d.workName = win.name;
        d.object = win.object;
        d.documentTotal = win.edit5;
        d.amountInWords = win.words;
        d.date = win.date;
        CreateNewKS2(working, d);
    }
    // The row's value read by its stored name, past the act's own table of names.
    QString stored(const char* name)
    {
        const auto r = working.rows(QStringLiteral("SELECT value FROM ks2 WHERE name=?"), {QString::fromUtf8(name)});
        // A missing row and an empty value both give an empty string, so an empty result alone
        // does not prove that the row is there.
        return r.isEmpty() ? QString() : r.first().value(0);
    }
    QString setting(const char* section, const char* key)
    {
        // Uses a reader of its own on the file, so a value is seen here only once it has been
        // written out. A missing key reads as empty.
        return TSQLiteIniFile(dir.file(QStringLiteral("IniFile.db")))
            .ReadString(QString::fromUtf8(section), QString::fromUtf8(key), QString());
    }
};

} // namespace

TEST(Ks2Table, NewTableHoldsTheTwentyFourRowsInOrder)
{
    Page p;
    p.newAct();
    const auto rows = readKs2(p.working);
    const QString d = QStringLiteral("14.03.2026");
    // The names, the sum, its words and the period dates come from the window, and the contract
    // date starts empty. The sum in words is stored as SummaWord although its field is
    // EditSummaWord, and "-1" in RadioButton1 means organisations.
    const QList<QPair<QString, QString>> expected{
        {"ComboBoxZakaz", "ООО \"Ромашка\""}, {"ZEditAddress", ""}, {"ZEditPhone", ""}, {"ZEditFax", ""},
        {"ComboBoxPodryad", "ИП О'Брайен"}, {"PEditAddress", ""}, {"PEditPhone", ""}, {"PEditFax", ""},
        {"ComboBoxTypeWork", QStringLiteral("Наименование") + kNbsp + QStringLiteral("стройки")},
        {"EditNameWork", "Ремонт"}, {"AddressWork", ""}, {"ComboBoxObject", ""}, {"EditNumDoc", ""},
        {"DateEditContract", ""}, {"EditSumSmet", "4 600,97"}, {"EditSdal", ""}, {"EditDolSdal", ""},
        {"EditPrinal", ""}, {"EditDolPrinal", ""}, {"EditNumKv", ""}, {"DateEditPeriodS", d},
        {"DateEditPeriodPo", d}, {"RadioButton1", "-1"}, {"SummaWord", "Четыре тысячи шестьсот рублей 97 копеек"}};
    // Stops the test on a different row count, since the loop below indexes expected by the
    // position in rows.
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, expected[i].first) << i;
        EXPECT_EQ(rows[i].second, expected[i].second) << i;
    }
}

TEST(Ks2Act, EveryStoredRowReachesItsFieldAndGoesBackUnderItsName)
{
    Page p;
    p.newAct();
    // A distinct text in each row, put in by name as a document written elsewhere holds it.
    const QList<QPair<const char*, const char*>> rows{
        {"ZEditAddress", "ул. Мира, 1"}, {"ZEditPhone", "111"},          {"ZEditFax", "222"},
        {"PEditAddress", "пр. Ленина, 2"}, {"PEditPhone", "333"},        {"PEditFax", "p@example.ru"},
        {"EditNameWork", "Кровля"},       {"AddressWork", "д. 5"},       {"EditNumDoc", "77"},
        {"DateEditContract", "01.02.2026"}, {"EditSdal", "Петров"},      {"EditDolSdal", "Прораб"},
        {"EditPrinal", "Сидоров"},        {"EditDolPrinal", "Директор"}, {"EditNumKv", "12"},
        {"DateEditPeriodS", "03.02.2026"}, {"DateEditPeriodPo", "04.02.2026"}, {"RadioButton1", "0"}};
    // An UPDATE for a name the table does not have changes no row and reports nothing; such a name
    // would show up only in the comparisons below.
    for (const auto& r : rows)
        p.working.exec(QStringLiteral("UPDATE ks2 SET value=? WHERE name=?"),
                       {QString::fromUtf8(r.second), QString::fromUtf8(r.first)});
    p.act->FrameEnter();
    const TKs2Fields& f = p.act->f;
    // The order must match rows above, because the two lists are compared by index: position 9,
    // for example, is DateEditContract and "01.02.2026". Dates and the radio button are turned
    // back into their stored form first.
    const QStringList shown{f.ZEditAddress, f.ZEditPhone, f.ZEditFax, f.PEditAddress, f.PEditPhone, f.PEditFax,
                            f.EditNameWork, f.AddressWork, f.EditNumDoc, f.DateEditContract.toString("dd.MM.yyyy"),
                            f.EditSdal, f.EditDolSdal, f.EditPrinal, f.EditDolPrinal, f.EditNumKv,
                            f.DateEditPeriodS.toString("dd.MM.yyyy"), f.DateEditPeriodPo.toString("dd.MM.yyyy"),
                            f.forOrganisations ? "-1" : "0"};
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(shown[i], QString::fromUtf8(rows[i].second)) << rows[i].first;
    // Nothing is edited between entry and exit, so each row must come back as it was. Two fields
    // swapped on reading fail the loop above; swapped on writing, they fail the one below.
    p.act->FrameExit();
    for (const auto& r : rows)
        EXPECT_EQ(p.stored(r.first), QString::fromUtf8(r.second)) << r.first;
}

TEST(Ks2Act, BasisNameOfWorksWithAndWithoutTheNumberWord)
{
    // With the word "24" and the number "7" the estimate is "24-7"; with an empty word the hyphen
    // goes too and only "7" is left.
    const struct {
        const char* word;
        const char* expected;
    } cases[] = {{"24", "Смета № 24-7, договор № 15"}, {"", "Смета № 7, договор № 15"}};
    for (const auto& c : cases) {
        // Each case gets a new page, so the heading stored and saved to the settings by the first
        // case cannot affect the second.
        Page p;
        p.newAct();
        p.win.word = QString::fromUtf8(c.word);
        p.act->FrameEnter();
        // Set after entry, which would load the stored empty number over it, and before the
        // heading is picked, which builds the text from it.
        p.act->f.EditNumDoc = QStringLiteral("15");
        p.act->f.ComboBoxTypeWork = 1;
        p.act->ComboBoxTypeWorkSelect();
        EXPECT_EQ(p.act->f.EditNameWork, QString::fromUtf8(c.expected));
        EXPECT_FALSE(p.act->f.AddressWorkEnabled);
        p.act->FrameExit();
        // Exit keeps the heading in two forms: its text in the ks2 row and its index in the
        // settings.
        EXPECT_EQ(p.stored("ComboBoxTypeWork"), QStringLiteral("Основание"));
        EXPECT_EQ(p.setting("View", "KS2ComboBoxTypeWork"), QStringLiteral("1"));
    }
}

TEST(Ks2Act, ExitStoresTheFieldsAndFillsTheMailSettingOnlyWhenEmpty)
{
    Page p;
    p.newAct();
    p.act->FrameEnter();
    // Exit trims the address and puts it in lower case, both for the ks2 row and for the setting.
    p.act->f.PEditFax = QStringLiteral("  Office@Example.RU ");
    p.act->f.forOrganisations = false;
    // The layout follows forOrganisations, so the flag is set first. For owners the acceptor's
    // position shrinks to height 0 and the flat number gets 32.
    p.act->rowLayoutChanged();
    EXPECT_EQ(p.act->f.row3Height, 0);
    EXPECT_EQ(p.act->f.row4Height, 32);
    // An invalid date is stored as empty text, not as today.
    p.act->f.DateEditContract = QDate();
    p.act->FrameExit();
    EXPECT_EQ(p.stored("PEditFax"), QStringLiteral("office@example.ru"));
    EXPECT_EQ(p.stored("RadioButton1"), QStringLiteral("0"));
    EXPECT_EQ(p.stored("DateEditContract"), QString());
    EXPECT_EQ(p.setting("Param", "Email"), QStringLiteral("office@example.ru"));

    // A second act with another contractor leaves the user's own address alone.
    p.act->f.PEditFax = QStringLiteral("other@example.ru");
    // The setting was filled by the first exit, so this one updates only the ks2 row.
    p.act->FrameExit();
    EXPECT_EQ(p.stored("PEditFax"), QStringLiteral("other@example.ru"));
    EXPECT_EQ(p.setting("Param", "Email"), QStringLiteral("office@example.ru"));

    // Entering again shows what was stored: owners; a contract date that is not a date is today.
    Page& q = p;
    // Clears all fields, so what the checks below see must have come from the entry and not from
    // the first visit.
    q.act->f = {};
    q.act->FrameEnter();
    EXPECT_FALSE(q.act->f.forOrganisations);
    // Entry also works out the row heights from the stored choice, without a call to
    // rowLayoutChanged by the test.
    EXPECT_EQ(q.act->f.row4Height, 32);
    EXPECT_EQ(q.act->f.DateEditContract, QDate::currentDate());
    EXPECT_EQ(q.act->f.PEditFax, QStringLiteral("other@example.ru"));
}

TEST(Ks2Act, EntryKeepsTypedValuesAndMarksNothingWhenNothingChanged)
{
    Page p;
    p.newAct();
    // The directory has the customer's name with backticks where the window has double quotes, and
    // the object must still be found for it.
    p.people.exec(QStringLiteral("INSERT INTO Object (object, fio, namebuild, addressbuild) VALUES (?, ?, ?, ?)"),
                  {QStringLiteral("Дача"), QStringLiteral("ООО `Ромашка`"), QStringLiteral("Дачный дом"),
                   QStringLiteral("пос. Лесной, 3")});
    p.act->FrameEnter();
    // The stored name stays; the empty address is derived from the customer's object.
    EXPECT_EQ(p.act->f.EditNameWork, QStringLiteral("Ремонт"));
    EXPECT_EQ(p.act->f.AddressWork, QStringLiteral("пос. Лесной, 3"));
    EXPECT_EQ(p.win.object, QStringLiteral("Дача"));
    p.act->f.AddressWork = QStringLiteral("ул. Садовая, 1");
    p.act->FrameExit();
    // Taken after the first visit, which filled in the address, so that the second visit can be
    // shown to add nothing.
    const int saves = p.win.saves;
    p.act->FrameEnter();
    EXPECT_EQ(p.act->f.AddressWork, QStringLiteral("ул. Садовая, 1"));
    EXPECT_EQ(p.win.saves, saves);
    // Picking the heading derives again.
    p.act->f.ComboBoxTypeWork = 0;
    // A pick by the user replaces filled values too, unlike entry: "Ремонт" gives way to "Дачный
    // дом" and the typed address to the object's.
    p.act->ComboBoxTypeWorkSelect();
    EXPECT_EQ(p.act->f.EditNameWork, QStringLiteral("Дачный дом"));
    EXPECT_EQ(p.act->f.AddressWork, QStringLiteral("пос. Лесной, 3"));
    EXPECT_GT(p.win.saves, saves);
}

TEST(Ks2Act, CustomerPickReadsTheDirectoryAndLeavesTheLoadingFlagAsItWas)
{
    Page p;
    p.newAct();
    // The directory's function column feeds EditDolPrinal and numroom feeds EditNumKv.
    p.people.exec(QStringLiteral("INSERT INTO Customer (fio, address, phone, fax, function, numroom) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("Иванов И.И."), QStringLiteral("ул. Мира, 1"), QStringLiteral("+7 900"),
                   QString(), QStringLiteral("Директор"), QStringLiteral("12")});
    p.act->FrameEnter();
    EXPECT_FALSE(p.win.loading);
    // Gives the unknown customer further down a contract number to clear.
    p.act->f.EditNumDoc = QStringLiteral("15");
    // The window's lists changed since entry: the pick goes by the customer's name.
    p.win.customers.prepend(QStringLiteral("Новый заказчик"));
    // The insertion moves this customer from index 1 to 2 in the window's list. A pick by the
    // page's old index 1 would now land on "ООО \"Ромашка\"".
    p.act->f.ComboBoxZakaz = QStringLiteral("Иванов И.И.");
    p.act->ComboBoxZakazSelect(true);
    EXPECT_EQ(p.win.customer, QStringLiteral("Иванов И.И."));
    EXPECT_EQ(p.act->f.ZEditAddress, QStringLiteral("ул. Мира, 1"));
    EXPECT_EQ(p.act->f.EditDolPrinal, QStringLiteral("Директор"));
    EXPECT_EQ(p.act->f.EditNumKv, QStringLiteral("12"));
    EXPECT_FALSE(p.win.loading);  // later edits still mark the document changed
    // Entry marked nothing and the pick marked the document once, however many fields it filled.
    EXPECT_EQ(p.win.saves, 1);

    // A customer not in the directory starts the act afresh.
    p.act->f.ComboBoxZakaz = QStringLiteral("Петров П.П.");
    // The details, contract number and sum are emptied, while the name of works and the contract
    // date are taken from the window again.
    p.act->ComboBoxZakazSelect(true);
    EXPECT_TRUE(p.act->f.ZEditAddress.isEmpty());
    EXPECT_TRUE(p.act->f.EditNumDoc.isEmpty());
    EXPECT_TRUE(p.act->f.EditSumSmet.isEmpty());
    EXPECT_EQ(p.act->f.EditNameWork, QStringLiteral("Ремонт"));
    EXPECT_EQ(p.act->f.DateEditContract, p.win.date);
    // The flag must be put back on this path as well, or later typing would count as loading and
    // not mark the document.
    EXPECT_FALSE(p.win.loading);
}

TEST(Ks2Act, ContractorFromTheDirectoryGetsARequisiteRowAndAnUnknownOneNone)
{
    Page p;
    p.newAct();
    // The window knows the contractor by the short name; the page finds the row by it and shows
    // the long one.
    p.people.exec(QStringLiteral("INSERT INTO Contractor (shotname, longname, phone) VALUES (?, ?, ?)"),
                  {QStringLiteral("ИП О'Брайен"), QStringLiteral("ИП О'Брайен Д.Д."), QStringLiteral("+7 911")});
    p.act->FrameEnter();
    EXPECT_EQ(p.act->f.ComboBoxPodryad, QStringLiteral("ИП О'Брайен Д.Д."));
    EXPECT_EQ(p.act->f.PEditPhone, QStringLiteral("+7 911"));
    // Entry alone adds the row to the cash base.
    EXPECT_EQ(p.cash.scalar(QStringLiteral("SELECT count(*) FROM Requisite")).toInt(), 1);
    p.act->takeContractorAsSender();
    EXPECT_EQ(p.act->f.EditSdal, QStringLiteral("ИП О'Брайен Д.Д."));
    p.act->FrameExit();
    EXPECT_EQ(p.stored("ComboBoxPodryad"), QStringLiteral("ИП О'Брайен Д.Д."));

    p.act->f.ComboBoxPodryad = QStringLiteral("Неизвестный");
    // A name the directory lacks clears the phone and mail of the previous contractor and adds no
    // second row.
    p.act->ComboBoxPodryadSelect(true);
    EXPECT_TRUE(p.act->f.PEditPhone.isEmpty());
    EXPECT_TRUE(p.act->f.PEditFax.isEmpty());
    EXPECT_EQ(p.cash.scalar(QStringLiteral("SELECT count(*) FROM Requisite")).toInt(), 1);
}

TEST(Ks2Act, ObjectWithoutItsCustomerInTheListEmptiesTheCustomer)
{
    Page p;
    p.newAct();
    // "Квартира" belongs to a customer in the window's list and "Дача" to one who is not, which
    // gives one object for each outcome below.
    p.people.exec(QStringLiteral("INSERT INTO Object (object, fio) VALUES ('Дача', 'Сидоров'), "
                                 "('Квартира', 'Иванов И.И.')"));
    p.act->FrameEnter();
    p.act->f.ComboBoxObject = QStringLiteral("Квартира");
    p.act->ComboBoxObjectSelect();
    EXPECT_EQ(p.win.customer, QStringLiteral("Иванов И.И."));
    EXPECT_TRUE(p.msgs.shown.isEmpty());
    p.act->f.ComboBoxObject = QStringLiteral("Дача");
    // The owner is not in the list, so a message is shown and the customer is emptied on the page
    // and in the window, but the picked object stays.
    p.act->ComboBoxObjectSelect();
    EXPECT_EQ(p.msgs.lastText(), QStringLiteral("Заказчик не найден"));
    EXPECT_TRUE(p.act->f.ComboBoxZakaz.isEmpty());
    EXPECT_TRUE(p.win.customer.isEmpty());
    EXPECT_EQ(p.win.object, QStringLiteral("Дача"));
}
