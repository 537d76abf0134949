/*
 * Checks the recalculation of material prices by a coefficient, from the arithmetic on text to the
 * write into the base. A coefficient is parsed, a plan is made from rows already read, and the
 * plan is then applied to rows in memory or written to its table. The tests hold the plan to its
 * own sheet and row keys, and the write to changing everything or nothing.
 */
#include "stock/tests/StockFixture.h"

#include "stock/CalcMat.h"
#include "platform/Errors.h"

using namespace vort;
using namespace vort::stock;

TEST(CalcMat, PriceTable)
{
    struct Case {
        const char *price, *koef, *result;
    };
    // Results are rounded to two decimals with halves going up: 99,99 x 1,1 = 109,989 gives
    // 109,99, and 0,01 x 0,5 = 0,005 gives 0,01. A whole result loses its decimals, while a
    // fractional one keeps both, as in 149999999998,50. A price that can't be read counts as 0,
    // but "5," is read as 5.
    const Case cases[] = {
        {"100", "1,1", "110"},       {"99,99", "1,1", "109,99"}, {"1 200 руб", "1,1", "1320"},
        {"abc", "1,1", "0"},         {"60", "1,05", "63"},       {"12,50", "1,2", "15"},
        {"12.5", "1.2", "15"},       {"0,01", "0,5", "0,01"},    {"10,005", "1", "10,01"},
        {"1\u00A0000,5", "2", "2001"}, {"5,", "2", "10"},        {",", "2", "0"},
        {"1,2,3", "2", "0"},         {"100", "0,0001", "0,01"},  {"333,33", "3", "999,99"},
        {"99999999999", "1,5", "149999999998,50"},
        // Prices far beyond any machine number are still exact.
        {"1000000000000000000000000000000", "1,1", "1100000000000000000000000000000"},
        {"123456789012345678901234567890,55", "1,1", "135802467913580246791358024679,61"},
        {"99999999999999999999999999999,995", "1", "100000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        const auto k = parseKoef(QString::fromUtf8(c.koef));
        ASSERT_TRUE(k.has_value()) << c.koef;
        EXPECT_EQ(recalcPrice(QString::fromUtf8(c.price), *k), QString::fromUtf8(c.result)) << c.price << " x " << c.koef;
    }
    for (const char* bad : {"", "abc", "1,1,1", "-1"})
        EXPECT_FALSE(parseKoef(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(CalcMat, PlanWritesOnlyTheFirstSheetByKey)
{
    StockBase b;
    b.fill("list1", sampleSheet());
    b.fill("list2", {{"Другой", "шт", "100", "0-1"}});
    const QStringList ids = b.ids("list1");
    auto rows = readSheet(b.db, "list1");
    int progressCalls = 0;
    const RecalcPlan plan = planRecalc("list1", rows, *parseKoef("1,1"), [&](int) { ++progressCalls; });
    EXPECT_EQ(progressCalls, 5);  // group and sub-group names advance nothing
    // This changes only the rows in memory, 450 x 1,1 = 495 among them. The table keeps its old
    // prices until writeRecalc runs.
    applyToRows(plan, rows);
    EXPECT_EQ(rows[1].price, "495");
    EXPECT_EQ(rows[0].price, "");

    // Between the presses the user shows another sheet and filters it: the write still goes to
    // the first sheet's rows by key.
    const auto other = readSheet(b.db, "list2", "Друг");
    ASSERT_EQ(other.size(), 1);
    writeRecalc(b.db, plan);
    EXPECT_EQ(b.dump("list2"), QStringList({"Другой|шт|100|0-1"}));
    EXPECT_EQ(b.dump("list1"),
              QStringList({"Сухие смеси|||1", "Штукатурка|мешок|495|1-1", "Шпаклёвки|пв||1-1",
                           "Финишная|мешок|572,55|1-1-1", "Краски|||2", "Эмаль|л|330|2-1", "Группа 10|||10",
                           "Раствор 50%|м3|3520|10-1", "Раствор 500|м3|3630|10-2"}));
    // Equal keys show that the rows were updated in place, not deleted and inserted again.
    EXPECT_EQ(b.ids("list1"), ids);
}

TEST(CalcMat, FailedWriteChangesNothing)
{
    StockBase b;
    b.fill("list1", sampleSheet());
    const QStringList before = b.dump("list1");
    const RecalcPlan plan = planRecalc("list1", readSheet(b.db, "list1"), *parseKoef("2"));
    // The callback throws in the middle of the write, when it reports 3. The unchanged dump
    // afterwards shows that prices already written were rolled back.
    EXPECT_THROW(writeRecalc(b.db, plan, [](int done) {
                     if (done == 3)
                         throw AppError("сбой");
                 }),
                 AppError);
    EXPECT_EQ(b.dump("list1"), before);
}
