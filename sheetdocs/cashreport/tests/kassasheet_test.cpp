/*
 * Runs the writer end to end: a test puts rows into the staging tables of a temporary database,
 * the writer fills a fresh template from them, and the checks read the finished sheet. Tests
 * change fin, cash and cheki before calling run(), because run() inserts them as they stand and a
 * second call would insert them again. Cell calls take the column first and the row second, both
 * from 0, so sheet row 12 is row 11 here. The blocks below the movements shift down with their
 * count, which is why expected rows are computed from it.
 */
#include "sheetdocs/cashreport/KassaSheet.h"

#include "platform/NumText.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::cashreport;
using vort::sheet::Sheet;

namespace {

// Defaults describe a report with no movements, no receipts and hidden balance lines. dir is
// declared before w, so the database object is destroyed before the directory it lives in.
struct Staging {
    test::TempDir dir;
    SqlDb w;
    ScriptedMessages msgs;
    // Values go by position: 0 to 10 pair with the names listed in run(), while 11 to 18 are all
    // stored as StrGridItigo, so only their order tells those totals apart. Tests use 11 for the
    // income and 18 for the current balance.
    QStringList fin = {"Иванов", "Дом", "ИП Мастеров", "Ремонт", "01.03.2026", "31.03.2026", "Месяц", "Год",
                       "0,00", "0", "0", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00"};
    QVector<QStringList> cash;
    QVector<QStringList> cheki;

    Staging()
    {
        w.open(dir.file("smeta.db"));
        for (const QString& s : schema::smeta())
            w.exec(s);
    }
    // Runs the writer over a fresh template; the sheet is recalculated as it will be saved.
    sheet::Workbook run()
    {
        static const QStringList names = {"LabelZakaz", "LabelObject", "ComboBoxPodryad", "EditNameWork",
                                          "DateBegin", "DateEnd", "ComboBoxMonth", "ComboBoxYear",
                                          "EditLastBalance", "EditLastBalance.Visible", "CheckBoxCheki.IsChecked"};
        for (int i = 0; i < fin.size(); ++i)
            w.exec("INSERT INTO financial (name, value) VALUES (?, ?)", {names.value(i, "StrGridItigo"), fin[i]});
        // value() yields an empty string past the end of a list, so a test may give just the
        // leading columns, as in {"02.03.2026", "1"}.
        for (const QStringList& r : cash)
            w.exec("INSERT INTO cash (data, prihod, myzp, material, transport, workzp, prochee, note) "
                   "VALUES (?,?,?,?,?,?,?,?)",
                   {r.value(0), r.value(1), r.value(2), r.value(3), r.value(4), r.value(5), r.value(6), r.value(7)});
        if (!cheki.isEmpty()) {
            w.exec(schema::cheki());
            for (const QStringList& r : cheki)
                w.exec("INSERT INTO Cheki (data, name, edizm, kolvo, price, sum, note) VALUES (?,?,?,?,?,?,?)",
                       {r.value(0), r.value(1), r.value(2), r.value(3), r.value(4), r.value(5), r.value(6)});
        }
        writers::TFrameExcel fe(buildKassaTemplate());
        KassaBookExcel(fe, w, msgs);
        fe.XSS.recalculate();
        return fe.XSS;
    }
};

} // namespace

TEST(KassaSheet, OneMovementHeadTotalsAndSummaryRows)
{
    Staging s;
    s.fin[11] = "12 345,50";  // income total with a thousands blank
    s.fin[13] = "300,00";
    s.fin[17] = "300,00";
    s.fin[18] = "12 045,50";
    s.cash = {{"02.03.2026", "12345,5", "", "300", "", "", "", "Аванс"}};
    sheet::Workbook wb = s.run();
    const Sheet& sh = wb.sheet(0);
    EXPECT_TRUE(s.msgs.shown.isEmpty());
    EXPECT_EQ(sh.text(1, 0), "Иванов");
    EXPECT_EQ(sh.text(1, 2), "ИП Мастеров");
    EXPECT_EQ(sh.text(2, 4), "Ремонт");
    EXPECT_EQ(sh.text(2, 9), "Моя з/п");
    EXPECT_EQ(sh.text(0, 7), "02.03.2026 – 02.03.2026");
    EXPECT_EQ(sh.text(7, 8), "Общий остаток  0,00");
    // Row 12: the movement, silver.
    EXPECT_EQ(sh.type(0, 11), sheet::CellType::Number);
    EXPECT_EQ(sh.text(0, 11), "02.03.2026");
    EXPECT_DOUBLE_EQ(sh.number(1, 11), 12345.5);
    EXPECT_DOUBLE_EQ(sh.number(3, 11), 300);
    EXPECT_EQ(sh.text(7, 11), "Аванс");
    EXPECT_TRUE(sh.style(0, 11).filled);
    EXPECT_EQ(sh.style(7, 11).bottom, sheet::Border::Thin);
    // Row 13: ИТОГО; zero totals stay empty.
    EXPECT_EQ(sh.text(0, 12), "ИТОГО");
    EXPECT_DOUBLE_EQ(sh.number(1, 12), 12345.5);
    EXPECT_EQ(sh.type(2, 12), sheet::CellType::Empty);
    EXPECT_DOUBLE_EQ(sh.number(3, 12), 300);
    // Rows 15 to 17: the summary; the balance lines are off.
    EXPECT_EQ(sh.text(0, 14), "Приход");
    EXPECT_DOUBLE_EQ(sh.number(2, 14), 12345.5);
    EXPECT_EQ(sh.text(0, 15), "Расход");
    EXPECT_DOUBLE_EQ(sh.number(2, 15), 300);
    EXPECT_EQ(sh.text(0, 16), "Текущий остаток");
    EXPECT_DOUBLE_EQ(sh.number(2, 16), 12045.5);
    EXPECT_EQ(sh.type(0, 17), sheet::CellType::Empty);
}

// previous is the expected overall minus current: -500 - (-1500) gives 1000 and 2000 - (-1500)
// gives 3500, so a lost minus sign would show.
struct BalanceCase {
    const char* overall;
    const char* current;
    double previous;
};

class KassaSheetBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(KassaSheetBalance, PreviousBalanceIsOverallMinusCurrentWithItsSign)
{
    Staging s;
    s.fin[8] = GetParam().overall;
    // A ticked box is stored as -1; this one brings in the two balance lines below the summary.
    s.fin[9] = "-1";
    s.fin[18] = GetParam().current;
    s.cash = {{"02.03.2026", "100", "", "", "", "", "", ""}, {"05.03.2026", "", "", "", "", "", "1600", ""}};
    const sheet::Workbook wb = s.run();
    const Sheet& sh = wb.sheet(0);
    EXPECT_TRUE(s.msgs.shown.isEmpty());
    // Two movements take rows 11 and 12, the total row 13 and the summary rows 15 to 17, so the
    // balance lines begin at 18.
    const int r = 11 + 2 + 5;  // row N + 17 of the sheet
    EXPECT_EQ(sh.text(0, r), "Предыдущий остаток");
    EXPECT_DOUBLE_EQ(sh.number(2, r), GetParam().previous);
    EXPECT_EQ(sh.text(0, r + 1), "Итого остаток");
    EXPECT_DOUBLE_EQ(sh.number(2, r + 1), numtext::toNum(QString::fromUtf8(GetParam().overall)));
    EXPECT_TRUE(sh.style(0, r + 1).bold);
    EXPECT_FALSE(sh.style(0, 12).filled);  // the second movement row is not silver
}

INSTANTIATE_TEST_SUITE_P(Cases, KassaSheetBalance,
                         ::testing::Values(BalanceCase{"-500,00", "-1 500,00", 1000},
                                           BalanceCase{"2 000,00", "-1 500,00", 3500},
                                           BalanceCase{"2 000,00", "0,00", 2000},
                                           BalanceCase{"700,00", "200,00", 500}));

struct PeriodCase {
    const char* month;
    QStringList dates;
    const char* line;
};

class KassaSheetPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(KassaSheetPeriod, PeriodLineFromMonthAndMovementDates)
{
    Staging s;
    s.fin[6] = GetParam().month;
    for (const QString& d : GetParam().dates)
        s.cash.push_back({d, "1"});
    const sheet::Workbook wb = s.run();
    EXPECT_EQ(wb.sheet(0).text(0, 7), QString::fromUtf8(GetParam().line));
}

// Месяц names no month, so the line runs from the first to the last movement date. Март with both
// dates inside it gives the short form. Декабрь with a date in January gives the bounds of the
// month, and its 2025 can come just from the movement dates, as the period fields hold March 2026.
INSTANTIATE_TEST_SUITE_P(
    Cases, KassaSheetPeriod,
    ::testing::Values(PeriodCase{"Месяц", {"03.11.2025", "10.01.2026"}, "03.11.2025 – 10.01.2026"},
                      PeriodCase{"Март", {"02.03.2026", "30.03.2026"}, "За  Март  2026г."},
                      PeriodCase{"Декабрь", {"05.12.2025", "10.01.2026"}, "01.12.2025 – 31.12.2025"}));

TEST(KassaSheet, ReceiptsBlockWithCurrencyAndTotal)
{
    Staging s;
    s.fin[10] = "-1";
    s.cash = {{"02.03.2026", "", "", "300"}};
    // Both notes read тг., the text expected in the block's title; the sums 10,00 and 1200,00 give
    // the total of 1210.
    s.cheki = {{"02.03.2026", "Цемент М500, мешки по 50 кг с доставкой до объекта и подъёмом на этаж", "мешок", "4",
                "2,5", "10,00", "тг."},
               {"02.03.2026", "Песок", "т", "1,5", "800", "1200,00", "тг."}};
    const sheet::Workbook wb = s.run();
    const Sheet& sh = wb.sheet(0);
    const int head = 11 + 1 + 8;  // sheet row N + 20
    EXPECT_EQ(sh.text(0, head), "Материалы (тг.):");
    EXPECT_EQ(sh.text(1, head + 1), "Наименование");
    EXPECT_EQ(sh.text(6, head + 1), "Сумма");
    EXPECT_EQ(sh.text(1, head + 2).left(6), "Цемент");
    EXPECT_GT(sh.rowHeightPx(head + 2), sh.rowHeightPx(head + 3));
    EXPECT_DOUBLE_EQ(sh.number(4, head + 3), 1.5);
    EXPECT_EQ(sh.text(5, head + 4), "Итого");
    EXPECT_DOUBLE_EQ(sh.number(6, head + 4), 1210);
    EXPECT_EQ(sh.style(0, head + 2).left, sheet::Border::Hair);
}

TEST(KassaSheet, ReceiptSumsThatAreNoNumbersGiveNoTotal)
{
    Staging s;
    s.fin[10] = "-1";
    s.cash = {{"02.03.2026", "1"}};
    s.cheki = {{"02.03.2026", "Гвозди", "кг", "1", "x", "нет", "р."}};
    const sheet::Workbook wb = s.run();
    EXPECT_EQ(wb.sheet(0).text(6, 11 + 1 + 8 + 2), "нет");
    EXPECT_EQ(wb.sheet(0).type(5, 11 + 1 + 8 + 3), sheet::CellType::Empty);
}

TEST(KassaSheet, BadPeriodDateIsReportedOnceAndTheHeadStays)
{
    Staging s;
    s.fin[4] = "вчера";
    s.cash = {{"02.03.2026", "1"}};
    const sheet::Workbook wb = s.run();
    ASSERT_EQ(s.msgs.shown.size(), 1);
    EXPECT_EQ(s.msgs.shown[0].caption, "Кассовая книга");
    EXPECT_TRUE(s.msgs.shown[0].text.startsWith("Ошибка в модуле \"KassaBookExcel\""));
    EXPECT_EQ(wb.sheet(0).text(1, 0), "Иванов");
    // The head is written before the bad date is met, and no movement row follows.
    EXPECT_EQ(wb.sheet(0).type(0, 11), sheet::CellType::Empty);
}

// With fin and cash both empty, run() inserts no row, so the title must still be the template's
// own and the customer cell blank.
TEST(KassaSheet, EmptyStagingLeavesTheTemplate)
{
    Staging s;
    s.fin.clear();
    const sheet::Workbook wb = s.run();
    EXPECT_TRUE(s.msgs.shown.isEmpty());
    EXPECT_EQ(wb.sheet(0).text(1, 0), QString());
    EXPECT_EQ(wb.sheet(0).text(0, 6), "ДВИЖЕНИЕ ДЕНЕЖНЫХ СРЕДСТВ");
}

// Blanks, letters and the dot are dropped before reading: "1 000,00 р." becomes 1000,00, where a
// kept dot would spoil the number.
TEST(KassaSheet, DigitsKeepCommaAndSign)
{
    EXPECT_DOUBLE_EQ(*digitsOf("12 345,50"), 12345.5);
    EXPECT_DOUBLE_EQ(*digitsOf("-1 500,00"), -1500);
    EXPECT_DOUBLE_EQ(*digitsOf("1 000,00 р."), 1000);
    EXPECT_FALSE(digitsOf("нет").has_value());
}
