/*
 * Checks how the name and price of one edited row are carried over to other rows with the same
 * rate code. Each grid test builds a small document, has journalFor make a list from the edited
 * row and the rows to offer, and passes that list to replaceInRows, which writes the chosen field
 * and works out the sums. The list can outlive changes to the grid, so the last test moves and
 * edits rows between the two calls.
 */
#include "estimate/tools/JournalPrice.h"

#include "estimate/tools/tests/ToolsFixture.h"

#include <gtest/gtest.h>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;

namespace {

// Three rows of rate 1-5; row 2 was edited to "Окраска в 2 слоя", м2, 120.
TDocGrid threeRows(bool workIds)
{
    TDocGrid g;
    // The quantities 2, 3 and 4 all differ, so each expected sum can belong to one row only.
    fillGrid(g, {itemRow(QStringLiteral("1-5"), QStringLiteral("Окраска в 2 слоя"), QStringLiteral("2"), QStringLiteral("1500,50")),
                 itemRow(QStringLiteral("1-5"), QStringLiteral("Окраска"), QStringLiteral("3"), QStringLiteral("100")),
                 itemRow(QStringLiteral("1-5"), QStringLiteral("Окраска"), QStringLiteral("4"), QStringLiteral("110"))});
    // With work ids the rows get 12, 13 and 14; without them a row can be recognised only by its
    // other cells. Both ways are tested.
    if (workIds)
        for (int r = 2; r <= 4; ++r)
            g.setCell(TDocGrid::ColIdDoc, r, QString::number(10 + r));
    return g;
}

} // namespace

TEST(JournalPrice, ChosenFieldsGoIntoTickedRowsOnly)
{
    struct Case {
        TJournalField field;
        bool tick3, tick4;
        QStringList row3, row4;  // name, price, sum afterwards
    };
    // The new sums follow from each row's own quantity: 1500,50 * 3 = 4501,50 and 1500,50 * 4 =
    // 6002,00. A row that keeps its price keeps its sum: 110 * 4 = 440,00.
    const Case cases[] = {
        {TJournalField::Price, true, false, {"Окраска", "1500,50", "4501,50"}, {"Окраска", "110", "440,00"}},
        {TJournalField::NameWork, false, true, {"Окраска", "100", "300,00"}, {"Окраска в 2 слоя", "110", "440,00"}},
        // "Все" with nothing ticked: names and prices stay, the sums are worked out anew.
        {TJournalField::All, false, false, {"Окраска", "100", "300,00"}, {"Окраска", "110", "440,00"}},
        {TJournalField::All, true, true, {"Окраска в 2 слоя", "1500,50", "4501,50"},
         {"Окраска в 2 слоя", "1500,50", "6002,00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.field));
        TDocGrid g = threeRows(true);
        g.setCell(TDocGrid::ColSum, 3, QStringLiteral("300,00"));
        g.setCell(TDocGrid::ColSum, 4, QStringLiteral("440,00"));
        TJournalList l = journalFor(g, 2, {3, 4});
        EXPECT_EQ(l.edits.price, QStringLiteral("1500,50"));
        // List entries follow the order of the rows passed in: entry 0 is grid row 3, entry 1 is
        // grid row 4.
        l.rows[0].ticked = c.tick3;
        l.rows[1].ticked = c.tick4;
        replaceInRows(g, l.rows, c.field, l.edits);
        for (const auto& [r, want] : {std::pair{3, c.row3}, std::pair{4, c.row4}}) {
            EXPECT_EQ(g.cell(TDocGrid::ColName, r), want[0]) << r;
            EXPECT_EQ(g.cell(TDocGrid::ColPrice, r), want[1]) << r;
            EXPECT_EQ(g.cell(TDocGrid::ColSum, r), want[2]) << r;
        }
    }
}

TEST(JournalPrice, WholePricesLoseTheirDecimals)
{
    EXPECT_EQ(journalPriceText(QStringLiteral("1500,00")), QStringLiteral("1500"));
    EXPECT_EQ(journalPriceText(QStringLiteral("1500,50")), QStringLiteral("1500,50"));
    // Spaces between digits are dropped, a point is read as a comma, and a price that is not whole
    // is written with two decimals.
    EXPECT_EQ(journalPriceText(QStringLiteral("1 500.5")), QStringLiteral("1500,50"));
}

TEST(JournalPrice, RowsThatMovedAreFoundAndRowsThatChangedAreLeftAlone)
{
    for (bool workIds : {true, false}) {
        SCOPED_TRACE(workIds);
        TDocGrid g = threeRows(workIds);
        TJournalList l = journalFor(g, 2, {3, 4});
        // A row goes in above the listed ones while the window stays open.
        g.insertRow(2);
        // The new row took place 2, so the listed rows now stand at 4 and 5. It shares code,
        // quantity and price with the first listed row and differs in name, so a match on figures
        // alone would pick the wrong row.
        g.setCell(TDocGrid::ColName, 2, QStringLiteral("Грунтовка"));
        g.setCell(TDocGrid::ColCode, 2, QStringLiteral("1-5"));
        g.setCell(TDocGrid::ColPrice, 2, QStringLiteral("100"));
        g.setCell(TDocGrid::ColQty, 2, QStringLiteral("3"));
        // The second listed row is edited by hand meanwhile.
        g.setCell(TDocGrid::ColQty, 5, QStringLiteral("9"));
        // Only row 4 is written: 120 * 3 = 360,00. Row 5 had quantity 4 when the list was made and
        // has 9 now, so it keeps its price of 110. No ticks are set here, so the rows enter the
        // list already ticked.
        const QVector<int> written = replaceInRows(g, l.rows, TJournalField::Price, {"1-5", "", "", "120"});
        EXPECT_EQ(written, QVector<int>{4});
        EXPECT_EQ(g.cell(TDocGrid::ColPrice, 4), QStringLiteral("120"));
        EXPECT_EQ(g.cell(TDocGrid::ColSum, 4), QStringLiteral("360,00"));
        EXPECT_EQ(g.cell(TDocGrid::ColPrice, 2), QStringLiteral("100"));
        EXPECT_EQ(g.cell(TDocGrid::ColPrice, 5), QStringLiteral("110"));
    }
}
