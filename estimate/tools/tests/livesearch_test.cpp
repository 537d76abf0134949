/*
 * Checks the search that offers rates while a name is typed, and what happens when one is taken.
 * TLiveRateSearch loads the names of one price table and filters them by the typed text; takeRate
 * then looks the chosen name up, fills the current row, adds the rate's missing materials and
 * moves the current row on. The tests share a small price list whose rates are tied to their
 * resources by the rec and ras codes. The last test covers the option clicks that switch live
 * search, sorting and duplicate control.
 */
#include "estimate/tools/LiveRateSearch.h"
#include "estimate/tools/tests/ToolsFixture.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;

namespace {

// Rates and resources chosen so that each covers one case: a price range, a zero price, a decimal
// point, a price that is text, a shared material and a resource without a name.
struct SearchFixture : ToolsFixture {
    SearchFixture()
    {
        // Each rate gets 15 in the dol column, so a price of 15 in a row shows that the currency
        // column was used instead of rub.
        auto add = [&](const char* code, const char* name, const char* rub, const char* rec) {
            price.exec("INSERT INTO price1 (edras, nameras, edizm, rub, dol, rec) values(?,?,?,?,?,?)",
                       {code, name, "м2", rub, "15", rec});
        };
        add("1-1", "Окраска стен краской", "1 200-1 500", "r1");
        add("1-2", "Грунтовка стен", "0", "r2");
        add("1-3", "КРАСКА потолка", "300.5", "r3");
        add("1-4", "Штукатурка", "abc", "r4");
        // A name in the second list that also contains the searched word, to show that a search
        // stays within the table it was opened on.
        price.exec("INSERT INTO price2 (edras, nameras, rub, rec) values('9-1','краска в списке 2','1','q1')");
        auto res = [&](const char* name, const char* cena, const char* ras) {
            price.exec("INSERT INTO resurs1 (name, edizm, cena, ras) values(?,?,?,?)", {name, "кг", cena, ras});
        };
        res("Краска белая", "250", "r1");
        res("Валик", "90", "r1");
        res("Краска белая", "250", "r3");
        res("", "45,5", "r4");  // material cost of the rate
        // Already listed before any rate is taken, and also a resource of r1, so taking that rate
        // must not list it again.
        smeta.exec("INSERT INTO materials (namemat, edizm, kolvo, price) values('Валик','шт','2','80')");
    }
    TTakeRateInput input(const QString& name)
    {
        TTakeRateInput in;
        in.name = name;
        in.tables = rateTablesFor(true, false, false, "price1");
        return in;
    }
};

} // namespace

TEST(LiveRateSearch, FindsNamesInAnyLetterCaseAndFollowsTheText)
{
    SearchFixture f;
    TLiveRateSearch s;
    s.open(f.price, "price1");
    // The text may stand anywhere in the name, so "Окраска" matches through the letters after its
    // first one.
    EXPECT_EQ(s.filter("КРАСКА"), QStringList({"Окраска стен краской", "КРАСКА потолка"}));
    EXPECT_EQ(s.filter("краска п"), QStringList({"КРАСКА потолка"}));
    EXPECT_EQ(s.filter("краска по"), QStringList({"КРАСКА потолка"}));
    // The remaining name goes on with "пот", so one more letter empties the list.
    EXPECT_EQ(s.filter("краска пол"), QStringList());
    // After an empty result a different text finds names again, so filtering has to start from the
    // full list and not from the last result.
    EXPECT_EQ(s.filter("стен"), QStringList({"Окраска стен краской", "Грунтовка стен"}));
    EXPECT_TRUE(s.filter("   ").isEmpty());
    // Four names contain this letter; the second argument caps the result at two.
    EXPECT_EQ(s.filter("а", 2).size(), 2);

    s.open(f.price, "price2");
    EXPECT_EQ(s.filter("КРАСКА"), QStringList({"краска в списке 2"}));
    // A name that is not one of the price tables is refused with an exception, and the list opened
    // before it is closed as well. Closing once more does no harm, and a closed search finds
    // nothing.
    EXPECT_THROW(s.open(f.price, "price1; DROP TABLE price1"), vort::AppError);
    EXPECT_FALSE(s.isOpen());
    s.close();
    EXPECT_TRUE(s.filter("краска").isEmpty());
}

TEST(LiveRateSearch, OnlyItemRowsOfTheNameColumnShowTheList)
{
    TDocGrid g;
    fillGrid(g, {itemRow("", "", "", ""), kindRow("РАЗДЕЛ 1. ", "br"), kindRow("Итого по разделу 1", "ir")});
    // The arguments are column, row and the option's state. Row 2 is the item, row 3 the section
    // heading and row 4 its total; each refusal below changes one argument of the accepted call.
    EXPECT_TRUE(liveSearchApplies(g, 2, 2, true));
    EXPECT_FALSE(liveSearchApplies(g, 2, 2, false));
    EXPECT_FALSE(liveSearchApplies(g, 1, 2, true));
    EXPECT_FALSE(liveSearchApplies(g, 2, 3, true));
    EXPECT_FALSE(liveSearchApplies(g, 2, 4, true));
}

TEST(LiveRateSearch, PriceTextOfARate)
{
    const QVector<QPair<QString, QString>> cases = {
        {"1 200-1 500", "1200"}, {"300.5", "300,5"}, {"0", ""}, {"abc", ""}, {"", ""}, {"1\u00A0000", "1000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ratePriceText(c.first), c.second) << c.first.toStdString();
}

TEST(LiveRateSearch, TakingARateFillsTheRowAndAddsMissingMaterialsOnce)
{
    SearchFixture f;
    fillGrid(f.grid, {itemRow("", "окра", "5", "1", "", ""), itemRow("", "", "", "")});
    // Gives the last row a number, so that the row appended after it can be expected to be number
    // 3.
    f.grid.setCell(TDocGrid::ColNum, 3, "2");
    f.st.CurDocRow = 2;
    auto res = takeRate(f.grid, f.st, f.price, f.smeta, f.input("Окраска стен краской"));
    EXPECT_TRUE(res.found);
    EXPECT_EQ(f.grid.cell(TDocGrid::ColName, 2), "Окраска стен краской");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColCode, 2), "1-1");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColUnit, 2), "м2");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColPrice, 2), "1200");
    // None of this rate's resources is nameless, so there is no material cost and the whole price
    // goes to work.
    EXPECT_EQ(f.grid.cell(TDocGrid::ColWork, 2), "1200");
    // The quantity 5 typed for the earlier content does not carry over to the new rate, and the
    // sum is emptied with it.
    EXPECT_TRUE(f.grid.cell(TDocGrid::ColQty, 2).isEmpty());
    EXPECT_TRUE(f.grid.cell(TDocGrid::ColSum, 2).isEmpty());
    EXPECT_EQ(f.grid.cell(TDocGrid::ColIdRas, 2), "r1");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColNamePrice, 2), "resurs1");
    // "Валик" is listed already: only the paint is added, without a quantity.
    EXPECT_EQ(res.materialsAdded, 1);
    auto mats = f.smeta.rows("SELECT namemat, kolvo, price FROM materials ORDER BY _id");
    ASSERT_EQ(mats.size(), 2);
    EXPECT_EQ(mats[1], QStringList({"Краска белая", "", "250"}));
    // The next row's name cell becomes current, so another rate can be typed straight away.
    EXPECT_EQ(f.st.CurDocRow, 3);
    EXPECT_EQ(f.st.CurDocCol, TDocGrid::ColName);

    // A second rate with the same material adds nothing.
    res = takeRate(f.grid, f.st, f.price, f.smeta, f.input("КРАСКА потолка"));
    // The only resource of r3 is the paint that the first rate has just added.
    EXPECT_EQ(res.materialsAdded, 0);
    EXPECT_EQ(f.smeta.scalar("SELECT count(*) FROM materials").toInt(), 2);
    EXPECT_EQ(f.grid.cell(TDocGrid::ColPrice, 3), "300,5");
    // Taken on the last row: a fresh row is appended and reported.
    EXPECT_TRUE(res.appended);
    EXPECT_EQ(f.st.CurDocRow, 4);
    EXPECT_EQ(f.grid.cell(TDocGrid::ColNum, 4), "3");
}

TEST(LiveRateSearch, PriceOfZeroOrTextKeepsThePriceAndANamelessResourceGivesTheMaterialCost)
{
    SearchFixture f;
    fillGrid(f.grid, {itemRow("", "x", "", "77"), itemRow("", "y", "", "88")});
    f.grid.setCell(TDocGrid::ColNum, 3, "2");
    f.st.CurDocRow = 2;
    takeRate(f.grid, f.st, f.price, f.smeta, f.input("Грунтовка стен"));
    // The rate's price is "0", which ratePriceText turns into an empty string, so the row's own 77
    // stays.
    EXPECT_EQ(f.grid.cell(TDocGrid::ColPrice, 2), "77");
    f.st.CurDocRow = 3;
    int reported = 0;
    takeRate(f.grid, f.st, f.price, f.smeta, f.input("Штукатурка"), [&](int, int n) { reported += n; });
    EXPECT_EQ(f.grid.cell(TDocGrid::ColPrice, 3), "88");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColMat, 3), "45,5");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColTotal, 3), "45,50");
    // The resource without a name is reported as processed but gets no row of its own: materials
    // still holds only the one from the fixture.
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(f.smeta.scalar("SELECT count(*) FROM materials").toInt(), 1);
}

TEST(LiveRateSearch, CurrencyAndTablesFollowTheRatesPanel)
{
    SearchFixture f;
    fillGrid(f.grid, {itemRow("", "", "", ""), itemRow("", "", "", "")});
    f.st.CurDocRow = 2;
    auto in = f.input("Окраска стен краской");
    // Selects the dol column instead of rub.
    in.valuta = 1;
    takeRate(f.grid, f.st, f.price, f.smeta, in);
    EXPECT_EQ(f.grid.cell(TDocGrid::ColPrice, 2), "15");

    EXPECT_EQ(rateTablesFor(false, true, false, "price1").priceTable, "price2");
    // The second flag alone selects price2; with the third flag added, the resources come from
    // resurs1. With no flag set, the table passed in is kept and there is no resource table.
    EXPECT_EQ(rateTablesFor(false, true, true, "price2").resTable, "resurs1");
    const auto none = rateTablesFor(false, false, false, "price2");
    EXPECT_EQ(none.priceTable, "price2");
    EXPECT_TRUE(none.resTable.isEmpty());
    EXPECT_EQ(valutaColumn(4), "tenge");

    // A name missing from the list leaves only the typed name.
    f.st.CurDocRow = 3;
    const auto res = takeRate(f.grid, f.st, f.price, f.smeta, f.input("нет такой"));
    // When the name is not in the list the row keeps the typed text and gets no code.
    EXPECT_FALSE(res.found);
    EXPECT_EQ(f.grid.cell(TDocGrid::ColName, 3), "нет такой");
    EXPECT_TRUE(f.grid.cell(TDocGrid::ColCode, 3).isEmpty());
}

TEST(LiveRateSearch, OptionClicksKeepLiveSearchApartFromSortingAndDuplicateControl)
{
    TSmetaOptions o;
    // Each case sets the checkbox field first and then calls toggleSearchOption, which acts on the
    // new value. Ticking sorting disables live search, and unticking it enables live search again.
    o.CheckBoxSortWork = true;
    auto r = toggleSearchOption(o, SmetaOption::SortWork);
    EXPECT_EQ(r.settingName, "CheckBoxSortWork");
    EXPECT_TRUE(r.settingValue);
    EXPECT_FALSE(o.liveSearchEnabled);
    o.CheckBoxSortWork = false;
    toggleSearchOption(o, SmetaOption::SortWork);
    EXPECT_TRUE(o.liveSearchEnabled);

    o.CheckBoxControlPrice = true;
    o.CheckBoxLiveSearch = true;
    r = toggleSearchOption(o, SmetaOption::LiveSearch);
    EXPECT_TRUE(r.openCandidates);
    // Turning live search on also unticks duplicate control and disables both it and sorting;
    // turning it off enables the two again.
    EXPECT_FALSE(o.CheckBoxControlPrice);
    EXPECT_FALSE(o.controlPriceEnabled);
    EXPECT_FALSE(o.sortWorkEnabled);

    o.CheckBoxLiveSearch = false;
    r = toggleSearchOption(o, SmetaOption::LiveSearch);
    EXPECT_TRUE(r.closeCandidates);
    EXPECT_TRUE(o.controlPriceEnabled);
    EXPECT_TRUE(o.sortWorkEnabled);

    o.CheckBoxAllControlPrice = true;
    EXPECT_TRUE(toggleSearchOption(o, SmetaOption::AllControlPrice).createJournalPrice);
    o.CheckBoxAllControlPrice = false;
    EXPECT_TRUE(toggleSearchOption(o, SmetaOption::AllControlPrice).freeJournalPrice);
}
