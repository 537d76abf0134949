/*
 * Checks how the brigade page derives its price, sum, coefficient and income from the grid's
 * customer prices, and which edits it accepts. Most tests fill a grid, let fillPage build the
 * brigade rows, then change a cell or the mode and read the rows back. Brigade row 0 is the
 * header, so brigade row 1 belongs to the first data row of the grid. Tests that check the income
 * run calc first, because the hook takes the work total from the document state.
 */
#include "estimate/tools/BrigadeView.h"
#include "estimate/tools/tests/ToolsFixture.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;

namespace {

struct BrigadeFixture : ToolsFixture {
    TBrigadeView view;
    BrigadeFixture() : view(brigade, brigHooks()) {}
    TBrigadeHooks brigHooks()
    {
        TBrigadeHooks h;
        // brigadeTotal returns what this hook last stored, so the total is out of date until
        // Calculated3 has run.
        h.Calculated3 = [this] { st.EditSumBrig = brigadeRowsTotal(brigade); };
        h.workTotal = [this] { return st.worksTotal; };
        h.brigadeTotal = [this] { return st.EditSumBrig; };
        h.EnableSave = [this] { ++enableSaveCalls; };
        return h;
    }
};

} // namespace

TEST(BrigadeView, CoefficientGivesBrigadePriceSumAndIncome)
{
    // Price 1000 x 0,7 = 700 and 3 x 700 = 2100; the customer sum is 3000,00, which leaves an
    // income of 900,00.
    BrigadeFixture f;
    fillGrid(f.grid, {itemRow("1-1", "покраска", "3", "1000", "5"), itemRow("1-2", "без количества", "", "500")});
    f.calc();
    f.view.mode.EditKoefBrig = "0,7000";
    f.view.fillPage(f.grid, nullptr);
    const auto& r = f.brigade[1];
    EXPECT_EQ(r[BPrice], "700");
    EXPECT_EQ(r[BSum], "2100");
    EXPECT_EQ(r[BKoef], "0,7000");
    EXPECT_EQ(r[BCustPrice], "1000");
    EXPECT_EQ(r[BCustSum], "3000,00");
    EXPECT_EQ(f.view.CalcLabel, "Доход: 900,00");
    // A row without quantity gets neither price nor default coefficient.
    EXPECT_TRUE(f.brigade[2][BPrice].isEmpty());
    EXPECT_TRUE(f.brigade[2][BKoef].isEmpty());

    // The label after an edit has two spaces before the number, after a fill just one; both forms
    // are compared exactly.
    f.view.StringGridBrigEditCellDone(BKoef, 1);
    EXPECT_EQ(f.view.CalcLabel, "Доход:  900,00");
    EXPECT_EQ(f.enableSaveCalls, 1);
}

TEST(BrigadeView, TypedBrigadePriceSetsTheCoefficient)
{
    struct Case {
        const char* price;
        const char* k;
        const char* shown;
    };
    // The coefficient is the typed price divided by 1000, kept to four decimals, and the price is
    // then shown as a whole number: 333.5 gives 0,3335 and 334. Each case has its own fixture, so
    // no coefficient is left from the one before.
    for (const Case c : {Case{"333", "0,3330", "333"}, Case{"650", "0,6500", "650"}, Case{"333.5", "0,3335", "334"}}) {
        BrigadeFixture f;
        fillGrid(f.grid, {itemRow("1-1", "покраска", "3", "1000")});
        f.view.fillPage(f.grid, nullptr);
        f.brigade[1][BPrice] = c.price;
        f.view.StringGridBrigEditCellDone(BPrice, 1);
        EXPECT_EQ(f.brigade[1][BKoef], c.k) << c.price;
        EXPECT_EQ(f.brigade[1][BPrice], c.shown) << c.price;
    }
}

TEST(BrigadeView, ZeroCustomerPriceKeepsTheCoefficient)
{
    BrigadeFixture f;
    fillGrid(f.grid, {itemRow("1-1", "даром", "2", "0")});
    f.view.fillPage(f.grid, nullptr);
    ASSERT_EQ(f.brigade[1][BKoef], "0,7000");
    // 500 cannot be divided by a customer price of 0, so the coefficient stays and the price is
    // worked out again from it: 0 x 0,7 = 0. The typed 500 is lost.
    f.brigade[1][BPrice] = "500";
    f.view.StringGridBrigEditCellDone(BPrice, 1);
    EXPECT_EQ(f.brigade[1][BKoef], "0,7000");
    EXPECT_EQ(f.brigade[1][BPrice], "0");
    EXPECT_EQ(f.brigade[1][BSum], "0");
}

TEST(BrigadeView, UnreadableNumbersAreIgnoredInAnEdit)
{
    BrigadeFixture f;
    fillGrid(f.grid, {itemRow("1-1", "покраска", "3", "1000")});
    f.view.fillPage(f.grid, nullptr);
    f.brigade[1][BKoef] = "abc";
    // Calls the edit routine directly to see its result: false means the row was not recalculated,
    // so the price still comes from the coefficient set by the fill.
    EXPECT_FALSE(brigEditCellDone(f.brigade, BKoef, 1));
    EXPECT_EQ(f.brigade[1][BPrice], "700");
}

TEST(BrigadeView, ReplaceInAllRowsHalvesPricesAndSkipsRowsWithoutQuantity)
{
    BrigadeFixture f;
    fillGrid(f.grid, {itemRow("1", "a", "3", "1000"), itemRow("2", "b", "1", "455"), itemRow("3", "c", "", "80")});
    f.calc();
    f.view.fillPage(f.grid, nullptr);
    f.view.mode.EditKoefBrig = "0,5";
    f.view.applyBrigadeKoef();
    EXPECT_EQ(f.brigade[1][BPrice], "500");
    EXPECT_EQ(f.brigade[1][BSum], "1500");
    // The coefficient keeps the form it was typed in, without padding to four decimals.
    EXPECT_EQ(f.brigade[2][BPrice], "228");  // 227,5 shown as a whole number
    EXPECT_EQ(f.brigade[2][BKoef], "0,5");
    EXPECT_TRUE(f.brigade[3][BPrice].isEmpty());
    EXPECT_TRUE(f.brigade[3][BKoef].isEmpty());
    // Works total 3000 + 455 = 3455, brigade total 1500 + 228 = 1728, income 1727. The rounded
    // price counts; with 227,5 the income would be 1727,50.
    EXPECT_EQ(f.view.CalcLabel, "Доход:  1 727,00");

    // A coefficient that is not a number stops the command and changes nothing.
    f.view.mode.EditKoefBrig = "x";
    EXPECT_THROW(f.view.applyBrigadeKoef(), vort::AppError);
    EXPECT_EQ(f.brigade[1][BPrice], "500");
}

TEST(BrigadeView, RateModeTakesTheBrigadePriceOfRateList1)
{
    BrigadeFixture f;
    f.price.exec("INSERT INTO price1 (edras, nameras, rec, link) values('1-1','a','r1','640')");
    f.price.exec("INSERT INTO price1 (edras, nameras, rec, link) values('1-2','b','r2','')");
    // The second key contains a quote and equals no rec in price1, so that row is expected to end
    // up without price and sum.
    fillGrid(f.grid, {itemRow("1-1", "a", "2", "1000", "r1"), itemRow("1-2", "b", "2", "1000", "r2'--")});
    // Has to be set before the fill, which in this mode takes the price from the link column: 640,
    // and 2 x 640 = 1280.
    f.view.mode.koefMode = false;
    f.view.fillPage(f.grid, &f.price);
    EXPECT_EQ(f.brigade[1][BPrice], "640");
    EXPECT_EQ(f.brigade[1][BSum], "1280");
    EXPECT_TRUE(f.brigade[2][BPrice].isEmpty());
    EXPECT_TRUE(f.brigade[2][BSum].isEmpty());
}

TEST(BrigadeView, StoredCoefficientSurvivesARefill)
{
    BrigadeFixture f;
    fillGrid(f.grid, {itemRow("1", "a", "2", "1000")});
    // The row must exist before the fill so that it already holds a coefficient; 0,8000 then wins
    // over the default 0,7000 and gives 800 and 1600.
    resizeBrigade(f.brigade, 1);
    f.brigade[1][BKoef] = "0,8000";
    f.view.fillPage(f.grid, nullptr);
    EXPECT_EQ(f.brigade[1][BPrice], "800");
    EXPECT_EQ(f.brigade[1][BSum], "1600");
    EXPECT_TRUE(brigCanEditCell(BPrice, 1));
    EXPECT_TRUE(brigCanEditCell(BKoef, 1));
    // Of the cells tried, price and coefficient in a data row can be edited, but not the sum, nor
    // the coefficient column of the header row.
    EXPECT_FALSE(brigCanEditCell(BSum, 1));
    EXPECT_FALSE(brigCanEditCell(BKoef, 0));
}

TEST(BrigadeView, CoefficientsGoWithTheDocumentAndComeBack)
{
    TBrigRows b;
    setBrigadeFactors(b, 3, {"0,5000", "", "0,9000"});
    // Three coefficients make four rows, as the header comes first.
    ASSERT_EQ(b.size(), 4);
    EXPECT_EQ(b[0], brigadeHeader());
    EXPECT_EQ(brigadeFactors(b), QStringList({"0,5000", "", "0,9000"}));
    // A list shorter than the row count leaves the remaining rows blank.
    setBrigadeFactors(b, 2, {"0,1"});
    EXPECT_EQ(brigadeFactors(b), QStringList({"0,1", ""}));
}
