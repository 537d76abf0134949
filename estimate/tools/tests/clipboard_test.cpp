/*
 * Checks copying and pasting of work rows through the row tools, together with what a paste must
 * keep right: section totals, the current row, brigade coefficients and an earlier undo step. The
 * tests set CurDocRow to choose the paste position, and the pasted rows go in above that row. Grid
 * data starts at row 2, so list index 0 from names() is grid row 2.
 */
#include "estimate/tools/BrigadeView.h"
#include "estimate/tools/tests/ToolsFixture.h"
#include "platform/NumText.h"

#include <gtest/gtest.h>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;
namespace nt = vort::numtext;

namespace {

// Two sections with two and one work rows.
void twoSections(ToolsFixture& f)
{
    // Grid rows: 2 heading, 3 and 4 works, 5 total, 6 heading, 7 work, 8 total. The section sums
    // are 200 + 150 = 350 and 10.
    fillGrid(f.grid, {kindRow("РАЗДЕЛ 1. ПОЛ", "br"), itemRow("1-1", "стяжка", "2", "100", "11", "resurs1"),
                      itemRow("1-2", "ламинат", "3", "50"), kindRow("Итого по разделу 1", "ir"),
                      kindRow("РАЗДЕЛ 2. СТЕНЫ", "br"), itemRow("2-1", "шпаклёвка", "1", "10"),
                      kindRow("Итого по разделу 2", "ir")});
    f.calc();
}

} // namespace

TEST(RowClipboard, CopyThenPasteIntoAnotherSectionTotalsFollow)
{
    ToolsFixture f;
    twoSections(f);
    ASSERT_EQ(f.grid.cell(TDocGrid::ColSum, 5), "350,00");
    ASSERT_EQ(f.grid.cell(TDocGrid::ColSum, 8), "10,00");
    EXPECT_FALSE(f.tools->PopupMenuEditPopup().pasteEnabled);

    f.tools->copyRates(3, 4);
    EXPECT_EQ(f.st.CurDocRow, 4);
    EXPECT_TRUE(f.tools->PopupMenuEditPopup().pasteEnabled);

    f.st.CurDocRow = 7;  // "шпаклёвка" in section 2
    EXPECT_EQ(f.tools->pasteRates(), 2);
    EXPECT_EQ(names(f.grid).mid(5, 3), QStringList({"стяжка", "ламинат", "шпаклёвка"}));
    // Two rows went in above row 7, and the current row moved with the work it stood on, from 7 to
    // 9.
    EXPECT_EQ(f.st.CurDocRow, 9);
    // Codes, names, units, prices and the rate link come along; quantities and sums do not.
    EXPECT_EQ(f.grid.cell(TDocGrid::ColCode, 7), "1-1");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColUnit, 7), "м2");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColPrice, 7), "100");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColIdRas, 7), "11");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColNamePrice, 7), "resurs1");
    EXPECT_TRUE(f.grid.cell(TDocGrid::ColQty, 7).isEmpty());
    EXPECT_TRUE(f.grid.cell(TDocGrid::ColSum, 7).isEmpty());
    // Numbers are written by calc as row minus one, so 8 in row 9 shows that the totals pass ran
    // after the paste.
    EXPECT_EQ(f.grid.cell(TDocGrid::ColNum, 9), "8");
    EXPECT_GT(f.enableSaveCalls, 0);
    EXPECT_TRUE(f.tools->PopupMenuEditPopup().pasteEnabled);

    // Quantities typed into the pasted rows count in section 2.
    f.grid.setCell(TDocGrid::ColQty, 7, "1");
    // calc adds up the sum column and does not multiply, so the sums are set by hand: 100 + 100 +
    // 10 = 210 in section 2, with section 1 unchanged.
    f.grid.setCell(TDocGrid::ColSum, 7, "100,00");
    f.grid.setCell(TDocGrid::ColQty, 8, "2");
    f.grid.setCell(TDocGrid::ColSum, 8, "100,00");
    f.calc();
    EXPECT_EQ(f.grid.cell(TDocGrid::ColSum, 5), "350,00");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColSum, 10), "210,00");

    // The clipboard stays filled.
    f.st.CurDocRow = 2;
    EXPECT_EQ(f.tools->pasteRates(), 2);
    EXPECT_EQ(f.grid.cell(TDocGrid::ColName, 2), "стяжка");
}

TEST(RowClipboard, PasteKeepsAnEarlierUndoOnItsRows)
{
    ToolsFixture f;
    twoSections(f);
    f.tools->copyRates(7, 7);  // "шпаклёвка"
    f.tools->deleteRows(4, 4);     // "ламинат"
    f.st.CurDocRow = 2;
    f.tools->pasteRates();
    f.tools->undo();
    // The deletion was recorded at row 4. The paste at row 2 adds one row above it, so the undo
    // has to bring "ламинат" back at row 5, under "стяжка", and the pasted row stays.
    EXPECT_EQ(names(f.grid), QStringList({"шпаклёвка", "РАЗДЕЛ 1. ПОЛ", "стяжка", "ламинат", "Итого по разделу 1",
                                          "РАЗДЕЛ 2. СТЕНЫ", "шпаклёвка", "Итого по разделу 2"}));
}

TEST(RowClipboard, PastedRowsGetBlankBrigadeCoefficients)
{
    ToolsFixture f;
    twoSections(f);
    resizeBrigade(f.brigade, f.grid.dataRowCount());
    // A brigade index is the grid row minus one. This marks grid row 8, and the row pasted at 3
    // must push the mark to grid row 9.
    f.brigade[8 - 1][BKoef] = "0,6000";  // шпаклёвка
    f.tools->copyRates(3, 3);
    f.st.CurDocRow = 3;
    f.tools->pasteRates();
    // One header plus one row per data row; the grid has two rows before its data, hence the
    // difference of one.
    EXPECT_EQ(f.brigade.size(), f.grid.rowCount() - 1);
    EXPECT_EQ(f.brigade[9 - 1][BKoef], "0,6000");
    EXPECT_TRUE(f.brigade[3 - 1][BKoef].isEmpty());
}

TEST(RowClipboard, MenuItemsFollowTheRowAndTheClipboard)
{
    ToolsFixture f;
    fillGrid(f.grid, {itemRow("1", "a", "1", "1"), itemRow("", "   ", "", "")});
    f.st.CurDocRow = 3;
    auto m = f.tools->PopupMenuEditPopup();
    // Row 3 has a name made of spaces, and such a row can be neither copied nor deleted.
    EXPECT_FALSE(m.copyEnabled);
    EXPECT_FALSE(m.deleteEnabled);
    EXPECT_FALSE(m.pasteEnabled);
    f.st.CurDocRow = 2;
    m = f.tools->PopupMenuEditPopup();
    EXPECT_TRUE(m.copyEnabled);
    EXPECT_TRUE(m.deleteEnabled);
    // An empty clipboard pastes nothing.
    EXPECT_EQ(f.tools->pasteRates(), 0);
    EXPECT_EQ(f.grid.dataRowCount(), 2);
}

TEST(RowClipboard, NamesWithQuotesAreStoredAsTyped)
{
    ToolsFixture f;
    fillGrid(f.grid, {itemRow("1'); DROP TABLE ReturnAction;--", "Окно \"ПВХ\" 'белое'", "1", "1")});
    f.tools->copyRates(2, 2);
    f.tools->deleteRows(2, 2);
    // The copied row has been deleted from the grid by now, so the text compared below must come
    // from the stored clipboard. The deletion has also passed the same text through the undo
    // journal, whose table must still exist.
    f.tools->pasteRates();
    EXPECT_EQ(f.grid.cell(TDocGrid::ColName, 2), "Окно \"ПВХ\" 'белое'");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColCode, 2), "1'); DROP TABLE ReturnAction;--");
    EXPECT_TRUE(f.actions.tableExists("ReturnAction"));
}
