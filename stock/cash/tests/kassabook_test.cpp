/*
 * Tests the cash book without its window: a book is built over a temporary home, its fields are
 * set and its methods called as the frame would call them, and the grid, the totals, the messages
 * and the stored rows are compared. The groups follow the work of the book: filtering, totals,
 * editing rows, receipts tied to a row by a key, and the base file with its sealing and the
 * phone's copy. Most tests fill the base first, then call FrameEnter, which reads the lists and
 * the grid, and only then act. Scripted answers must be set before the call that asks the
 * question.
 */
#include "platform/BaseCipher.h"
#include "stock/cash/tests/CashFixture.h"
#include "dbstore/IniFile.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

#include <QFile>

using namespace cashtest;

namespace {

const QString kIv = QStringLiteral("Иванов");
const QString kRom = QStringLiteral("ООО \"Ромашка\"");
// Double quotes in a name are kept in the base as backquotes, while the book shows and accepts the
// quoted form. Rows put straight into the base must use this form or the filter will not find
// them.
const QString kRomStored = QStringLiteral("ООО `Ромашка`");
const QString kDom = QStringLiteral("Дом");
const QString kBanya = QStringLiteral("Баня");

// Twelve movements: two customers, two object names, six categories, three months, two years.
void twelveRows(CashHome& h)
{
    // The base is new, so the ids run from 1 in the order of insertion and the expected lists
    // below rely on them: add further rows at the end. Row 12 is dated before rows written
    // earlier, which proves the listing goes by date and not by id alone.
    h.party(kIv, {kDom, kBanya});
    h.party(kRomStored, {kDom});
    const QDate nov3(2025, 11, 3), nov20(2025, 11, 20), dec1(2025, 12, 1), dec15(2025, 12, 15),
        dec31(2025, 12, 31), jan10(2026, 1, 10);
    h.row(kIv, kDom, nov3, 1, "1000");           // 1
    h.row(kIv, kDom, nov20, 3, "300");           // 2
    h.row(kIv, kBanya, dec1, 2, "200");          // 3
    h.row(kIv, kDom, dec1, 4, "50");             // 4
    h.row(kIv, kBanya, dec15, 5, "150");         // 5
    h.row(kIv, kDom, jan10, 6, "100");           // 6
    h.row(kRomStored, kDom, nov3, 1, "5000");    // 7
    h.row(kRomStored, kDom, dec1, 3, "700");     // 8
    h.row(kRomStored, kDom, dec31, 2, "400");    // 9
    h.row(kRomStored, kDom, jan10, 4, "80");     // 10
    h.row(kRomStored, kDom, jan10, 5, "600");    // 11
    h.row(kIv, kDom, dec1, 6, "20");             // 12
}

// One filter setting with the ids it must list, in grid order. A valid begin date selects the
// period filter, and month and yearItem are then ignored; zero or an empty name means no
// condition.
struct FilterCase {
    const char* name;
    QString customer, object;
    int category;
    int month;
    int yearItem;        // index into the year list ("Год", "2025", "2026")
    QDate begin, end;    // a period when valid
    QStringList ids;
};

// The parameterised cases are registered as Cases/CashFilter, so the plain tests that use the name
// CashFilter further down form a suite of their own.
class CashFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CashFilter, ListsTheRowsOfPartyCategoryAndDates)
{
    const FilterCase& c = GetParam();
    CashHome h;
    twelveRows(h);
    TCashBook b(h.env());
    b.FrameEnter();
    ASSERT_EQ(b.ComboBoxYearItems, (QStringList{"Год", "2025", "2026"}));
    // The labels are set directly, without choosing from the lists, so a customer can be combined
    // with no object and an object with no customer.
    b.LabelZakaz = c.customer;
    b.LabelObject = c.object;
    b.FiltrCategory = c.category;
    if (c.begin.isValid()) {
        b.DateEnd = c.end;
        b.DateBegin = c.begin;
        b.filterByPeriod();
    } else {
        b.ComboBoxMonth = c.month;
        b.ComboBoxYear = c.yearItem;
        b.filterByMonth();
    }
    EXPECT_EQ(gridIds(b), c.ids);
    // With a category chosen, the other amount columns must come back empty. Amount columns start
    // at 2, so category 3 is column 4, hence the + 1.
    if (c.category > 0) {
        for (const CashRow& r : b.GridRashod)
            for (int col = ColIncoming; col <= ColOther; ++col)
                if (col != c.category + 1)
                    EXPECT_TRUE(r[col].isEmpty()) << r[ColId].toStdString();
    }
}

// Rows come by date and, within a day, by id: 03.11 gives 1 and 7, 20.11 gives 2, 01.12 gives 3,
// 4, 8 and 12. A month without a year takes that month of any year. A period includes both its
// ends, so one from 01.12 to 01.12 lists that whole day. PeriodParty leaves out row 5, which is
// inside the dates but belongs to Баня.
INSTANTIATE_TEST_SUITE_P(
    Cases, CashFilter,
    ::testing::Values(
        FilterCase{"WholeBook", {}, {}, 0, 0, 0, {}, {}, {"1", "7", "2", "3", "4", "8", "12", "5", "9", "6", "10", "11"}},
        FilterCase{"Customer", kIv, {}, 0, 0, 0, {}, {}, {"1", "2", "3", "4", "12", "5", "6"}},
        FilterCase{"CustomerAndObject", kIv, kDom, 0, 0, 0, {}, {}, {"1", "2", "4", "12", "6"}},
        FilterCase{"ObjectOnly", {}, kDom, 0, 0, 0, {}, {}, {"1", "7", "2", "4", "8", "12", "9", "6", "10", "11"}},
        FilterCase{"QuotedName", kRom, {}, 0, 0, 0, {}, {}, {"7", "8", "9", "10", "11"}},
        FilterCase{"CategoryAlone", {}, {}, 3, 0, 0, {}, {}, {"2", "8"}},
        FilterCase{"CustomerCategory", kIv, {}, 6, 0, 0, {}, {}, {"12", "6"}},
        FilterCase{"MonthAlone", {}, {}, 0, 12, 0, {}, {}, {"3", "4", "8", "12", "5", "9"}},
        FilterCase{"MonthYearCustomer", kIv, {}, 0, 12, 1, {}, {}, {"3", "4", "12", "5"}},
        FilterCase{"YearAlone", {}, {}, 0, 0, 2, {}, {}, {"6", "10", "11"}},
        FilterCase{"OneDayPeriod", {}, {}, 0, 0, 0, QDate(2025, 12, 1), QDate(2025, 12, 1), {"3", "4", "8", "12"}},
        FilterCase{"PeriodParty", kIv, kDom, 0, 0, 0, QDate(2025, 11, 20), QDate(2025, 12, 15), {"2", "4", "12"}},
        FilterCase{"MonthCategory", {}, {}, 4, 1, 0, {}, {}, {"10"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CashFilter, MonthAndPeriodShareOneConditionTheLastWins)
{
    CashHome h;
    twelveRows(h);
    TCashBook b(h.env());
    b.FrameEnter();
    b.ComboBoxMonth = 1;
    b.filterByMonth();
    EXPECT_EQ(gridIds(b), (QStringList{"6", "10", "11"}));
    b.DateEnd = QDate(2025, 11, 20);
    b.DateBegin = QDate(2025, 11, 1);
    b.filterByPeriod();
    // Applying the period puts the month box back to its heading, so the box does not show a
    // condition that no longer holds.
    EXPECT_EQ(b.ComboBoxMonth, 0);
    EXPECT_EQ(gridIds(b), (QStringList{"1", "7", "2"}));
    b.clearPartyFilter();
    // Clearing the party also drops the period: all twelve rows return, not just the three of
    // November.
    EXPECT_EQ(b.GridRashod.size(), 12);
}

TEST(CashFilter, CustomerChosenListsItsObjectsAndTheOnlyObjectIsTaken)
{
    CashHome h;
    twelveRows(h);
    // The main window's text may carry details after the name; the part from the comma on is
    // dropped, since the base knows the customer without it.
    h.mainCustomer = kRom + QStringLiteral(", ИНН 7700");
    TCashBook b(h.env());
    b.FrameEnter();
    EXPECT_EQ(b.LabelZakaz, kRom);
    EXPECT_EQ(b.ListBox1, (QStringList{kIv, kRom}));
    EXPECT_EQ(b.ListBox2, QStringList{kDom});
    // The only object is taken at once. Иванов, chosen next, has two, so his object stays empty
    // until one is picked.
    EXPECT_EQ(b.LabelObject, kDom);
    EXPECT_EQ(b.GridRashod.first()[ColCustomer], kRom);
    b.chooseCustomer(0);
    EXPECT_EQ(b.ListBox2, (QStringList{kDom, kBanya}));
    EXPECT_TRUE(b.LabelObject.isEmpty());
    b.chooseObject(1);
    // Object 1 in his list is Баня, which has rows 3 and 5.
    EXPECT_EQ(gridIds(b), (QStringList{"3", "5"}));
}

// A customer whose name holds a comma is the book's customer; a shortened twin that an older base
// holds beside it keeps its own movements, and one booked now goes to the named customer.
TEST(CashFilter, CustomerWhoseNameHoldsACommaIsTheOneChosen)
{
    const QString petr = QStringLiteral("Иванов, Пётр");
    const struct {
        QString box, label;
        QStringList ids;
    } cases[] = {
        {petr, petr, {"2"}},
        {petr + QStringLiteral(", г.Тула"), petr, {"2"}},
        {QStringLiteral("Иванов, Павел"), kIv, {"1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        CashHome h;
        h.party(kIv, {kDom});
        h.party(petr, {kBanya});
        h.row(kIv, kDom, QDate(2026, 3, 2), 1, "100");
        h.row(petr, kBanya, QDate(2026, 3, 3), 1, "200");
        h.mainCustomer = c.box;
        TCashBook b(h.env());
        b.FrameEnter();
        EXPECT_EQ(b.LabelZakaz, c.label);
        EXPECT_EQ(b.ListBox1, (QStringList{kIv, petr}));
        EXPECT_EQ(gridIds(b), c.ids);
        b.addEntry();
        ASSERT_FALSE(b.GridRashod.isEmpty());
        EXPECT_EQ(b.GridRashod.last()[ColCustomer], c.label);
        // A new entry exists in the grid alone until something is typed into it, so the base still
        // has its two rows.
        EXPECT_EQ(h.cash().rows("SELECT customer FROM cash ORDER BY rowid"), (QVector<QStringList>{{kIv}, {petr}}));
    }
}

TEST(CashFilter, EmptyBookHasTheCurrentYearAndOneRowOfZeroTotals)
{
    CashHome h;
    h.party(kIv, {kDom});
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    // With no movements to take years from, the list offers the current year.
    EXPECT_EQ(b.ComboBoxYearItems, (QStringList{"Год", "2026"}));
    // The grid is never left without a row: an empty book shows one blank row, without date or id.
    ASSERT_EQ(b.GridRashod.size(), 1);
    EXPECT_TRUE(b.GridRashod[0][ColDate].isEmpty());
    EXPECT_EQ(b.StrGridItigo[ItIncoming], "0,00");
    EXPECT_EQ(b.StrGridItigo[ItRest], "0,00");
    EXPECT_FALSE(b.EditLastBalanceVisible);
}

// -------------------------------------------------------------------------------------- totals

TEST(CashTotals, ColumnSumsExpensesRestDaysAndBalance)
{
    CashHome h;
    h.party(QStringLiteral("Сидоров"), {QStringLiteral("Кухня")});
    const QDate mar1(2026, 3, 1), mar31(2026, 3, 31);
    const QString s = QStringLiteral("Сидоров"), o = QStringLiteral("Кухня");
    h.row(s, o, mar1, 1, "1000");
    h.row(s, o, mar31, 2, "200");
    h.row(s, o, mar31, 3, "300");
    h.row(s, o, mar31, 4, "50");
    h.row(s, o, mar31, 5, "150");
    h.row(s, o, mar31, 6, "100");
    // Another customer with the same object name: if the filter went by object alone, this amount
    // would swamp the totals.
    h.row(QStringLiteral("Другой"), o, mar31, 1, "99999");
    h.mainCustomer = s;
    TCashBook b(h.env());
    b.FrameEnter();
    EXPECT_EQ(b.StrGridItigo[ItIncoming], "1 000,00");
    EXPECT_EQ(b.StrGridItigo[ItMaterial], "300,00");
    // 200 + 300 + 50 + 150 + 100 = 800 spent, and 1000 - 800 = 200 is left. The fee is 5% of the
    // material: 300 gives 15,00.
    EXPECT_EQ(b.StrGridItigo[ItExpenses], "800,00");
    EXPECT_EQ(b.StrGridItigo[ItRest], "200,00");
    EXPECT_EQ(b.StrGridItigo[ItIncome], "200,00");
    EXPECT_EQ(b.StrGridItigo[ItDays], "30");
    EXPECT_EQ(b.EditZakupka, "15,00");
    EXPECT_TRUE(b.EditLastBalanceVisible);
    EXPECT_EQ(b.EditLastBalance, "200,00");
    EXPECT_EQ(b.DateBegin, mar1);

    // A category narrows the grid, never the balance of the party.
    b.setCategory(1);
    // The grid now holds the income alone, so a balance worked out from it would read 1 000,00
    // instead of 200,00.
    EXPECT_EQ(b.StrGridItigo[ItExpenses], "0,00");
    EXPECT_EQ(b.EditLastBalance, "200,00");
    EXPECT_TRUE(h.msgs.shown.isEmpty());
}

TEST(CashTotals, PurchaseFeeBooksFivePercentOfTheMaterialAsOwnPay)
{
    CashHome h;
    h.party(kIv, {kDom});
    h.row(kIv, kDom, QDate(2026, 3, 2), 3, "1000");
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    EXPECT_EQ(b.EditZakupka, "50,00");
    // Unlike a new entry, the fee is written to the base at once, for the chosen party and with
    // the date, its month and year and the sortable date key filled in.
    b.addPurchase();
    ASSERT_EQ(b.GridRashod.size(), 2);
    const CashRow& r = b.GridRashod.last();
    EXPECT_EQ(r[ColMySalary], "50,00");
    EXPECT_EQ(r[ColNote], QStringLiteral("Закупка материалов 5%"));
    EXPECT_EQ(b.Col, int(ColNote));
    const auto stored = h.cash().rows(
        "SELECT my_salary, note, date, month, year, date_compare, customer, object FROM cash WHERE _id=?", {r[ColId]});
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], (QStringList{"50,00", "Закупка материалов 5%", "15.12.2026", "12", "2026", "20261215", kIv, kDom}));
    EXPECT_EQ(b.StrGridItigo[ItMySalary], "50,00");
    EXPECT_TRUE(h.state.document().basesChanged());

    // 10% of the 1000 of material. The 50,00 just booked is own pay, not material, and does not
    // raise the base of the fee.
    b.SpinEditZakupkaChange(10);
    EXPECT_EQ(b.EditZakupka, "100,00");
}

TEST(CashTotals, UnreadableAmountsAreLeftOutWithOneMessage)
{
    CashHome h;
    h.party(kIv, {kDom});
    // A grouping space and either a decimal comma or a point can be read. Words cannot, and
    // neither can a number with a unit: "5 р." counts as nothing, not as 5.
    h.row(kIv, kDom, QDate(2026, 3, 2), 1, "1 000,50");
    h.row(kIv, kDom, QDate(2026, 3, 3), 1, "тысяча");
    h.row(kIv, kDom, QDate(2026, 3, 4), 3, "12.5");
    h.row(kIv, kDom, QDate(2026, 3, 5), 4, "5 р.");
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    EXPECT_EQ(b.StrGridItigo[ItIncoming], "1 000,50");
    EXPECT_EQ(b.StrGridItigo[ItMaterial], "12,50");
    EXPECT_EQ(b.StrGridItigo[ItTransport], "0,00");
    // Both unreadable amounts are named in a single message, not in one each.
    ASSERT_EQ(h.msgs.shown.size(), 1);
    EXPECT_EQ(h.msgs.shown[0].caption, QStringLiteral("Предупреждение"));
    EXPECT_TRUE(h.msgs.shown[0].text.contains(QStringLiteral("тысяча")));
    EXPECT_TRUE(h.msgs.shown[0].text.contains(QStringLiteral("5 р.")));
}

// -------------------------------------------------------------------------------------- rows

TEST(CashRows, EditRulesStoreDatesAsDatesAndRefuseDatelessRows)
{
    CashHome h;
    h.party(kIv, {kDom});
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    // Without an object the party is incomplete; the grid shows its blank row, and a row without a
    // date opens no editor and stores nothing.
    b.LabelObject.clear();
    b.applyCategoryFilter();
    ASSERT_EQ(b.GridRashod.size(), 1);
    for (int c = ColDate; c <= ColNote; ++c)
        EXPECT_EQ(b.GridRashodCanEditCell(0, c), TCashBook::Editor::None) << c;
    b.GridRashodEditCellDone(0, ColNote, QStringLiteral("без даты"));
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM cash").toInt(), 0);

    b.addEntry();  // no object chosen
    EXPECT_EQ(h.msgs.lastText(), QStringLiteral("Выберите заказчика и объект"));
    b.LabelObject = kDom;
    b.DateEdit = QDate(2026, 1, 5);
    b.FiltrCategory = 3;
    b.addEntry();
    // The cursor goes to the amount column of the chosen category: 3 + 1 = 4, material.
    EXPECT_EQ(b.Col, 4);
    EXPECT_EQ(b.GridRashodCanEditCell(0, ColDate), TCashBook::Editor::Date);
    EXPECT_EQ(b.GridRashodCanEditCell(0, ColIncoming), TCashBook::Editor::Decimal);
    EXPECT_EQ(b.GridRashodCanEditCell(0, ColNote), TCashBook::Editor::Text);
    EXPECT_EQ(b.GridRashodCanEditCell(0, ColKey), TCashBook::Editor::None);

    // The first value typed writes the row and gives it an id. From then on its amount column
    // stays open and the other amount columns are closed, so a movement keeps one amount.
    b.GridRashodEditCellDone(0, ColMaterial, QStringLiteral("12.5"));
    const QString id = b.GridRashod[0][ColId];
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(b.GridRashodCanEditCell(0, ColIncoming), TCashBook::Editor::None);
    EXPECT_EQ(b.GridRashodCanEditCell(0, ColMaterial), TCashBook::Editor::Decimal);
    const QString q = "SELECT date, material, month, year, date_compare, customer FROM cash WHERE _id=?";
    EXPECT_EQ(h.cash().rows(q, {id})[0], (QStringList{"05.01.2026", "12,5", "1", "2026", "20260105", kIv}));

    // The date is stored in four columns at once: the text, the month, the year and the key the
    // listing sorts by. Leaving one behind would make the month, year and period filters disagree.
    b.GridRashodEditCellDone(0, ColDate, QStringLiteral("28.02.2026"));
    EXPECT_EQ(h.cash().rows(q, {id})[0], (QStringList{"28.02.2026", "12,5", "2", "2026", "20260228", kIv}));
    b.GridRashodEditCellDone(0, ColDate, QStringLiteral("31.02.2026"));  // not a date: nothing changes
    EXPECT_EQ(b.GridRashod[0][ColDate], "28.02.2026");

    // The date button writes the date with its month, year and key.
    b.DateEdit = QDate(2027, 7, 9);
    // The date button works on the row held in Row, with the date from DateEdit.
    b.Row = 0;
    b.restampEntryDate();
    EXPECT_EQ(b.GridRashod[0][ColDate], "09.07.2027");
    EXPECT_EQ(h.cash().rows(q, {id})[0], (QStringList{"09.07.2027", "12,5", "7", "2027", "20270709", kIv}));
}

TEST(CashRows, DeletingTheLastRowLeavesOneEmptyRowAndRemovesItsReceipts)
{
    CashHome h;
    h.party(kIv, {kDom});
    h.row(kIv, kDom, QDate(2026, 3, 2), 1, "100", {}, QStringLiteral("232026101"));
    // One receipt carries the key of the movement, the other a foreign key; deleting the movement
    // may take just the first with it.
    h.cash().exec("INSERT INTO checks (name, val) VALUES ('Гвозди', '232026101'), ('Чужой', '999')");
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    b.Row = 0;
    // Answers are scripted one question at a time: after No the row must still be there for the
    // second call to delete.
    h.msgs.answers = {Answer::No};
    EXPECT_FALSE(b.deleteEntry());
    EXPECT_EQ(h.msgs.lastText(), QStringLiteral("Удалить запись от 02.03.2026?"));
    h.msgs.answers = {Answer::Yes};
    EXPECT_TRUE(b.deleteEntry());
    ASSERT_EQ(b.GridRashod.size(), 1);
    EXPECT_TRUE(b.GridRashod[0][ColDate].isEmpty());
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM cash").toInt(), 0);
    EXPECT_EQ(h.cash().rows("SELECT name FROM checks"), (QVector<QStringList>{{"Чужой"}}));
    EXPECT_EQ(b.StrGridItigo[ItIncoming], "0,00");
}

// -------------------------------------------------------------------------------------- receipts

TEST(CashReceipts, CollidingKeysTakeTheNextMillisecond)
{
    // The parts are joined without leading zeros: 1, 12, 2020, 10, 2, 3, 4. The next line's 11, 2,
    // 2020, 1, 0, 2, 34 make the same digits, so different moments can give equal keys.
    EXPECT_EQ(receiptKey(QDate(2020, 12, 1), QTime(10, 2, 3, 4)), "112202010234");
    EXPECT_EQ(receiptKey(QDate(2020, 2, 11), QTime(1, 0, 2, 34)), "112202010234");
    EXPECT_EQ(receiptKey(QDate(2020, 3, 1), QTime(9, 5, 7, 42)), "13202095742");

    CashHome h;
    h.party(kIv, {kDom});
    h.row(kIv, kDom, QDate(2020, 12, 1), 3, "100");
    h.row(kIv, kDom, QDate(2020, 2, 11), 3, "200");
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    ASSERT_EQ(b.GridRashod.size(), 2);
    // The grid sorts by date, so the rows are found by their date and not by the order in which
    // they were inserted.
    const int dec = b.GridRashod[0][ColDate] == "01.12.2020" ? 0 : 1;
    const int feb = 1 - dec;

    // The key takes its date from the movement and just the time from the clock, so the clock's
    // own day in 2026 does not appear in it.
    h.clock.t = QDateTime(QDate(2026, 5, 5), QTime(10, 2, 3, 4));
    b.GridRashodSelectCell(dec, ColIncoming);
    b.addReceipts();
    EXPECT_EQ(b.GridRashod[dec][ColKey], "112202010234");
    EXPECT_EQ(b.Page, 1);
    EXPECT_TRUE(b.ButtonDelChekiEnabled);
    EXPECT_FALSE(b.ButtonAddChekiEnabled);

    h.clock.t = QDateTime(QDate(2026, 5, 5), QTime(1, 0, 2, 34));
    // Adding receipts has opened their page; the test goes back to the grid before choosing
    // another movement.
    b.pageChanged(0);
    b.GridRashodSelectCell(feb, ColIncoming);
    b.addReceipts();
    // The plain key ends in 34 and is taken by the other row, so the millisecond goes up to 35.
    // Were the key shared, the two movements would share their receipts.
    EXPECT_EQ(b.GridRashod[feb][ColKey], "112202010235");
    EXPECT_EQ(h.cash().scalar("SELECT count(DISTINCT cheki) FROM cash").toInt(), 2);
}

TEST(CashReceipts, ReceiptRowsAreWrittenSummedAndTheLastOneClearsTheMark)
{
    CashHome h;
    h.party(kIv, {kDom});
    h.row(kIv, kDom, QDate(2026, 4, 1), 3, "100");
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    b.GridRashodSelectCell(0, ColDate);
    b.addReceipts();
    const QString key = b.GridRashod[0][ColKey];
    ASSERT_FALSE(key.isEmpty());
    // The key is written to the movement as soon as the receipts page is opened, before any
    // receipt exists.
    EXPECT_EQ(h.cash().scalar("SELECT cheki FROM cash").toString(), key);
    EXPECT_FALSE(b.GridChekiCanEditCell(0, ChkName));  // the empty row needs "Добавить запись" first

    for (const auto& item : {QStringList{"Цемент", "мешок", "4", "2.5"}, QStringList{"Песок", "т", "1,5", "800"}}) {
        // Opens a blank receipt row and points ChekRowIndex at it; its date comes from the
        // movement, not from the clock.
        b.addReceiptRow();
        const int r = b.ChekRowIndex;
        EXPECT_EQ(b.GridCheki[r][ChkDate], "01.04.2026");
        for (int c = 0; c < 4; ++c)
            b.GridChekiEditCellDone(r, ChkName + c, item[c]);
    }
    ASSERT_EQ(b.GridCheki.size(), 2);
    EXPECT_EQ(b.GridCheki[0][ChkSum], "10,00");
    // 4 x 2.5 = 10 and 1.5 x 800 = 1200 make 1210. The total is shown with a grouping space, while
    // the stored sum 1200,00 has none.
    EXPECT_EQ(b.EditCheki, "1 210,00");
    EXPECT_EQ(h.cash().rows("SELECT name, edizm, kolvo, price, sum, val, date FROM checks ORDER BY id"),
              (QVector<QStringList>{{"Цемент", "мешок", "4", "2,5", "10,00", key, "01.04.2026"},
                                    {"Песок", "т", "1,5", "800", "1200,00", key, "01.04.2026"}}));

    // Editing a written row updates it.
    b.GridChekiEditCellDone(0, ChkKolvo, QStringLiteral("6"));
    EXPECT_EQ(h.cash().scalar("SELECT sum FROM checks WHERE name='Цемент'").toString(), "15,00");

    // Both deletions below ask for confirmation, so Yes is set as the standing answer.
    h.msgs.defaultAnswer = Answer::Yes;
    b.ChekRowIndex = 0;
    b.deleteReceiptRow();
    // One receipt is left, so the movement keeps its key. When the second goes, the key is cleared
    // in the grid and in the base and the receipts page is hidden.
    EXPECT_EQ(b.GridRashod[0][ColKey], key);
    b.ChekRowIndex = 0;
    b.deleteReceiptRow();
    EXPECT_TRUE(b.GridRashod[0][ColKey].isEmpty());
    EXPECT_EQ(h.cash().scalar("SELECT cheki FROM cash").toString(), QString());
    EXPECT_EQ(b.Page, 0);
    EXPECT_FALSE(b.ChekiTabVisible);
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM checks").toInt(), 0);
}

TEST(CashReceipts, DeleteAllReceiptsOfARowAndReceiptsOfANewRow)
{
    CashHome h;
    h.party(kIv, {kDom});
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    b.addEntry();
    b.addReceipts();  // a row not written yet is written first
    const QString id = b.GridRashod[0][ColId];
    ASSERT_FALSE(id.isEmpty());
    const QString key = b.GridRashod[0][ColKey];
    EXPECT_EQ(h.cash().scalar("SELECT cheki FROM cash WHERE _id=?", {id}).toString(), key);
    // Put in under the movement's key behind the book's back: the deletion has to find receipts by
    // key in the base, not from what its grid has loaded.
    h.cash().exec("INSERT INTO checks (name, val) VALUES ('a', ?), ('b', ?)", {key, key});

    b.pageChanged(0);
    h.msgs.answers = {Answer::Yes};
    b.deleteReceipts();
    EXPECT_EQ(h.msgs.shown.last().text, QStringLiteral("Удалить расшифровку по чекам от 15.12.2026?"));
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM checks").toInt(), 0);
    // A NULL and an empty text both read as an empty string here, so either counts as no receipts.
    EXPECT_EQ(h.cash().scalar("SELECT cheki FROM cash WHERE _id=?", {id}).toString(), QString());
    EXPECT_TRUE(b.GridRashod[0][ColKey].isEmpty());

    // A book that was never entered already has one grid row. Without a date no key can be made,
    // so the request ends in a message.
    TCashBook none(h.env());
    none.GridRashod[0] = CashRow{};
    none.addReceipts();
    EXPECT_EQ(h.msgs.lastText(), QStringLiteral("Не указана дата записи"));
}

// -------------------------------------------------------------------------------------- the file

TEST(CashFile, OpeningAnotherBaseLeavesThePreviousPairEncrypted)
{
    CashHome h;
    // With a key set, the module keeps bases sealed on disk; it has to be set before the files are
    // opened and left.
    h.module.setAccountKey(QStringLiteral("ключ-123"));
    h.party(kIv, {kDom});
    h.row(kIv, kDom, QDate(2026, 1, 1), 1, "10");
    h.module.FDConnectionCashMobail.db();  // the mobile copy beside the old base exists, plain
    h.module.FDConnectionCashMobail.close();

    const QString other = h.dir.file(QStringLiteral("Другая касса"));
    QDir().mkpath(other);
    {
        // The braces close this connection before the book opens the file.
        SqlDb mob;
        mob.open(other + "/cashbasemobail.db");
        for (const QString& s : schema::cashMobail())
            mob.exec(s);
        // The copy has no snapshot id, and the new base holds no agreed state it could descend
        // from.
        mob.exec("INSERT INTO cash (_id, date, incoming, customer, object, month, year, date_compare) "
                 "VALUES (7, '03.02.2026', '555', 'С телефона', 'Гараж', '2', '2026', '20260203')");
        mob.exec("INSERT INTO customer (_id, fio) VALUES (50, 'С телефона')");
    }
    TCashBook b(h.env());
    b.FrameEnter();
    const QString caption = b.openCashBase(other + "/cashbase.db");

    const QString oldBase = h.dir.file("Sp/cashbase.db"), oldMobile = h.dir.file("Sp/cashbasemobail.db");
    EXPECT_TRUE(basecipher::isEncrypted(oldBase));
    EXPECT_TRUE(basecipher::isEncrypted(oldMobile));
    EXPECT_EQ(caption, QStringLiteral("Касса ") + QDir::toNativeSeparators(other + "/cashbase.db"));
    EXPECT_EQ(h.state.CashBasePath, other + "/cashbase.db");
    EXPECT_EQ(h.module.FDConnectionCash.fileName(), other + "/cashbase.db");
    // The new path is also saved in the settings base, not just held in memory.
    EXPECT_EQ(TSQLiteIniFile(h.dir.file("IniFile.db")).ReadString("Path", "Cashbook", {}), other + "/cashbase.db");
    EXPECT_EQ(h.customersRefilled, 1);
    // The copy beside it is no answer to an upload of this base: the open takes nothing of it
    // (a download starts the exchange).
    EXPECT_EQ(gridIds(b), QStringList{QString()});
    EXPECT_FALSE(b.ListBox1.contains(QStringLiteral("С телефона")));
    EXPECT_EQ(h.module.FDConnectionPeople.db().scalar("SELECT count(*) FROM customer WHERE fio='С телефона'").toInt(), 0);

    // Back to the first base: it opens with the key and still holds its row.
    b.openCashBase(oldBase);
    // Going back seals the base that is left as well, and the first one can be read again with the
    // same key.
    EXPECT_TRUE(basecipher::isEncrypted(oldBase));  // sealed in the home while open too
    EXPECT_TRUE(basecipher::isEncrypted(other + "/cashbase.db"));
    EXPECT_EQ(h.cash().scalar("SELECT incoming FROM cash WHERE customer=?", {kIv}).toString(), "10");
}

TEST(CashFile, AWrongKeyKeepsTheCurrentBase)
{
    CashHome h;
    h.module.setAccountKey(QStringLiteral("верный"));
    const QString other = h.dir.file(QStringLiteral("x"));
    QDir().mkpath(other);
    {
        SqlDb db;
        db.open(other + "/cashbase.db");
        for (const QString& s : schema::cash())
            db.exec(s);
    }
    // Sealed with a key other than the module's, so it cannot be opened.
    basecipher::encryptFile(other + "/cashbase.db", QStringLiteral("другой"));
    h.row(kIv, kDom, QDate(2026, 1, 1), 1, "10");
    TCashBook b(h.env());
    b.FrameEnter();
    // The refusal must leave the connection, its row and the remembered path on the base that was
    // open; a half-done switch would show in one of the three checks below.
    EXPECT_THROW(b.openCashBase(other + "/cashbase.db"), AppError);
    EXPECT_EQ(h.module.FDConnectionCash.fileName(), h.dir.file("Sp/cashbase.db"));
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM cash").toInt(), 1);
    EXPECT_EQ(h.state.CashBasePath, h.dir.file("Sp/cashbase.db"));
}

TEST(CashFile, AFailedMergeIsReportedAfterTheNewBaseIsShown)
{
    CashHome h;
    const QString other = h.dir.file(QStringLiteral("y"));
    QDir().mkpath(other);
    {
        SqlDb db;
        db.open(other + "/cashbase.db");
        for (const QString& s : schema::cash())
            db.exec(s);
        db.exec("INSERT INTO cash (_id, date, incoming, customer, object) VALUES (3, '01.02.2026', '5', 'Новый', 'Дом')");
    }
    {
        QFile bad(other + "/cashbasemobail.db");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // These bytes are no SQLite file, so the merge fails while the cash base beside it is
        // sound.
        bad.write(QByteArray(8192, 'x'));
    }
    TCashBook b(h.env());
    b.FrameEnter();
    // The failure does not escape from the call: the new base is opened and listed, and the reason
    // comes as a message.
    const QString caption = b.openCashBase(other + "/cashbase.db");
    EXPECT_TRUE(caption.endsWith(QDir::toNativeSeparators(other + "/cashbase.db")));
    EXPECT_EQ(gridIds(b), QStringList{"3"});
    ASSERT_EQ(h.msgs.shown.size(), 1);
    EXPECT_FALSE(h.msgs.shown[0].text.isEmpty());

    // The phone's answer to this base's own upload: a row changed on both sides is told once the
    // base is shown.
    QFile::remove(other + "/cashbasemobail.db");
    // The module lets go of its files before the test opens the same base on a connection of its
    // own.
    h.module.closeAll();
    {
        SqlDb db;
        db.open(other + "/cashbase.db");
        // The order matters: the snapshot is taken and confirmed while the amount is still 5,
        // which makes 5 the agreed value. The later 6 here and 7 in the phone's file both differ
        // from it, and that is what makes a conflict. A change made before the snapshot would be
        // part of the agreed state.
        const TSnapshot sent = prepareSnapshot(db, other + "/phone.db");
        confirmSnapshot(db, sent.id);
        db.exec("UPDATE cash SET incoming = '6' WHERE _id = 3");
        SqlDb p;
        p.open(other + "/phone.db");
        p.exec("UPDATE cash SET incoming = '7' WHERE _id = 3");
    }
    // The phone's file takes the exchange name once both connections are closed, so that the next
    // open finds it as the answer to the upload.
    QFile::rename(other + "/phone.db", other + "/cashbasemobail.db");
    h.msgs.shown.clear();
    TCashBook told(h.env());
    told.FrameEnter();
    told.openCashBase(other + "/cashbase.db");
    ASSERT_EQ(h.msgs.shown.size(), 1);
    EXPECT_EQ(h.msgs.shown[0].text, QStringLiteral("1 запись изменена и на телефоне, и на компьютере: оставлены данные компьютера"));
    // The phone's version is dropped and not added under a new id, so row 3 stays alone.
    EXPECT_EQ(gridIds(told), QStringList{"3"});
}

TEST(CashFile, SavedCopyIsDatedAndEncryptedWithAKey)
{
    for (const bool withKey : {false, true}) {
        CashHome h;
        if (withKey)
            h.module.setAccountKey(QStringLiteral("k"));
        h.row(kIv, kDom, QDate(2026, 1, 1), 1, "10");
        TCashBook b(h.env());
        const QString name = b.copyFileName();
        // The copy lies beside the base, with the day added to the base's name.
        EXPECT_EQ(name, h.dir.file("Sp/cashbase_15.12.2026.db"));
        b.saveCopy(name);
        EXPECT_EQ(basecipher::isEncrypted(name), withKey);
        EXPECT_EQ(basecipher::isEncrypted(h.dir.file("Sp/cashbase.db")), withKey);  // never plain in the home with a key
        EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM cash").toInt(), 1);
        // The plain connection below cannot read a sealed file, so the copy is opened with the key
        // first.
        if (withKey)
            basecipher::decryptFile(name, QStringLiteral("k"));
        SqlDb copy;
        copy.open(name);
        EXPECT_EQ(copy.scalar("SELECT incoming FROM cash").toString(), "10");
    }
}

TEST(CashFile, ClearingTheBookKeepsReceiptsAndSales)
{
    CashHome h;
    h.party(kIv, {kDom});
    h.row(kIv, kDom, QDate(2026, 1, 1), 1, "10", {}, "k1");
    h.cash().exec("INSERT INTO checks (name, val) VALUES ('a', 'k1')");
    // A sale of materials is kept in a table of its own; its sum of 5 must still be shown after
    // the movements are gone.
    h.cash().exec("INSERT INTO storage (namemat, summa, customer, object) VALUES ('m', '5', ?, ?)", {kIv, kDom});
    h.mainCustomer = kIv;
    TCashBook b(h.env());
    b.FrameEnter();
    h.msgs.answers = {Answer::No};
    b.clearBook();
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM cash").toInt(), 1);
    h.msgs.answers = {Answer::Yes};
    b.clearBook();
    EXPECT_EQ(h.msgs.shown.last().text, QStringLiteral("Удалить все записи в книге?"));
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM cash").toInt(), 0);
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM checks").toInt(), 1);
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM storage").toInt(), 1);
    EXPECT_TRUE(b.lbDohodMatVisible);
    EXPECT_EQ(b.lbDohodMat, QStringLiteral("В том числе доход от продажи материалов:   5"));
}

// A base written before the customer, date and year indexes: they are made when it opens, the party
// listing is read through the customer index in the book's order, and a base whose table lacks the columns still opens.
TEST(CashFile, AnOlderBaseGetsTheCustomerIndexAndThePartyListingUsesIt)
{
    CashHome h;
    {
        // Made before the first call of h.cash(), so the module meets a base that is already there
        // and has no indexes.
        SqlDb old;
        old.open(h.dir.file("Sp/cashbase.db"));
        for (const QString& s : schema::cash())
            old.exec(s);
        old.exec("INSERT INTO customer (fio) VALUES (?), (?)", {kIv, kRomStored});
        old.exec("INSERT INTO object (object, fio) VALUES (?, ?), (?, ?), (?, ?)",
                 {kDom, kIv, kBanya, kIv, kDom, kRomStored});
        // Ids are out of date order on purpose: for Иванов the dates give 4, then 3 and 5 on one
        // day, then 1, so a listing by id would fail.
        const char* rows[][4] = {{"Иванов", "Дом", "20260110", "1"},   {"ООО `Ромашка`", "Дом", "20251103", "2"},
                                 {"Иванов", "Баня", "20251201", "3"},  {"Иванов", "Дом", "20251103", "4"},
                                 {"Иванов", "Дом", "20251201", "5"},   {"ООО `Ромашка`", "Дом", "20260110", "6"}};
        for (const auto& r : rows)
            old.exec("INSERT INTO cash (_id, customer, object, date_compare, incoming) VALUES (?, ?, ?, ?, '1')",
                     {r[3], r[0], r[1], r[2]});
        EXPECT_EQ(old.scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='cash_customer'").toInt(), 0);
    }
    // The first h.cash() here opens the base through the module, and that opening makes the
    // indexes.
    for (const char* index : {"cash_customer", "cash_date", "cash_year"})
        EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?", {index}).toInt(), 1)
            << index;

    TCashBook b(h.env());
    b.FrameEnter();
    struct Case {
        QString customer;
        int object;  // index in the customer's object list, -1 for all
        QStringList ids;
    };
    for (const Case& c : {Case{kIv, -1, {"4", "3", "5", "1"}}, Case{kIv, 1, {"4", "5", "1"}},
                          Case{kRom, -1, {"2", "6"}}}) {
        b.chooseCustomer(int(b.ListBox1.indexOf(c.customer)));
        // The object is looked up by name, with 1 standing for Дом, so the order of the list does
        // not matter.
        if (c.object >= 0)
            b.chooseObject(int(b.ListBox2.indexOf(c.object == 1 ? kDom : kBanya)));
        EXPECT_EQ(gridIds(b), c.ids) << c.customer.toStdString();
        QVariantList values;
        const QString sql = b.partyListingSql(values);
        QString plan;
        // The fourth column of SQLite's query plan is its readable text. SCAN would mean that a
        // whole table is read, and TEMP B-TREE that rows are sorted afterwards; without both, the
        // index alone gives the rows in the book's order.
        for (const QStringList& r : h.cash().rows("EXPLAIN QUERY PLAN " + sql, values))
            plan += r.value(3) + u'\n';
        EXPECT_TRUE(plan.contains("USING INDEX cash_customer (customer=?)")) << plan.toStdString();
        EXPECT_FALSE(plan.contains("SCAN")) << plan.toStdString();
        EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
    }

    // A table without the indexed columns (another program's base) opens without the index.
    h.module.FDConnectionCash.close();
    {
        SqlDb other;
        other.open(h.dir.file("Sp/cashbase.db"));
        // Dropping the table takes its remaining indexes along. The new one lacks the columns to
        // be indexed, and an integer primary key makes no index of its own, so the count of 0
        // below shows that opening added none.
        other.exec("DROP INDEX cash_customer; DROP TABLE cash; CREATE TABLE cash (_id INTEGER PRIMARY KEY, note TEXT)");
    }
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM cash").toInt(), 0);
    EXPECT_EQ(h.cash().scalar("SELECT count(*) FROM sqlite_master WHERE type='index'").toInt(), 0);
}

} // namespace
