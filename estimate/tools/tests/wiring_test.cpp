// The row tools and the brigade page over the estimate's real renumbering, materials and totals.
#include "estimate/tools/EstimateWiring.h"
#include "estimate/GridEdit.h"
#include "estimate/InWord.h"
#include "estimate/Sections.h"
#include "estimate/tools/tests/ToolsFixture.h"

#include <gtest/gtest.h>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;

namespace {

// Swaps the fixture's tools for ones whose hooks run the estimate's own code. ctx ties those hooks
// to the grid, state, bases and brigade rows that the tests look at.
struct WiredFixture : ToolsFixture {
    TInWord words;
    TEstimateContext ctx{grid, st, smeta, price, [this]() -> vort::SqlDb& { return smeta; }, words, brigade,
                         [this] { ++enableSaveCalls; }};
    WiredFixture()
    {
        tools = std::make_unique<TRowTools>(actions, grid, st, brigade, estimateHooks(ctx));
        // Rate r1 takes 0,5 of this material for each unit of work, which is the norm behind the
        // material quantities below.
        price.exec("INSERT INTO resurs1 (name, edizm, cena, ras, norma) values('Краска','кг','100','r1','0,5')");
    }
    QString materialQty(const QString& name)
    {
        return smeta.scalar("SELECT kolvo FROM materials WHERE namemat=?", {name}).toString();
    }
    // Follows the path of a typed quantity: the cell, the edit handler, the materials if the
    // handler asks for them, and the totals last, so that they see everything written before.
    void typeQuantity(int row, const QString& qty)
    {
        grid.setCell(TDocGrid::ColQty, row, qty);
        const auto done = vort::estimate::editCellDone(grid, st, TDocGrid::ColQty, row);
        if (done.resources)
            vort::estimate::SearchAndWriteResurse(smeta, price, grid, done.recRas, done.namePrice);
        estimateHooks(ctx).Calculated();
    }
};

} // namespace

TEST(ToolsWiring, UndoneDeletionBringsBackTheMaterialsAndTotals)
{
    WiredFixture f;
    fillGrid(f.grid, {itemRow("1-1", "окраска стен", "", "100", "r1", "resurs1"),
                      itemRow("1-2", "окраска потолка", "", "200", "r1", "resurs1"), itemRow("2", "прочее", "1", "50")});
    // The quantities are typed and not given to fillGrid() because the edit path writes the
    // material: 2 * 0,5 + 3 * 0,5 = 2,5. The works make 200 + 600 + 50 = 850.
    f.typeQuantity(2, "2");
    f.typeQuantity(3, "3");
    ASSERT_EQ(f.materialQty("Краска"), "2,5");
    ASSERT_EQ(double(f.st.worksTotal), 850.0);

    f.tools->deleteRows(2, 3);
    EXPECT_EQ(names(f.grid), QStringList({"прочее"}));
    // No remaining row uses the material, so its record is removed and not left at zero; the undo
    // below has to create it anew.
    EXPECT_EQ(f.smeta.scalar("SELECT count(*) FROM materials").toInt(), 0);
    EXPECT_EQ(double(f.st.worksTotal), 50.0);

    f.tools->undo();
    EXPECT_EQ(names(f.grid), QStringList({"окраска стен", "окраска потолка", "прочее"}));
    EXPECT_EQ(f.grid.cell(TDocGrid::ColQty, 3), "3");
    EXPECT_EQ(f.materialQty("Краска"), "2,5");
    EXPECT_EQ(double(f.st.worksTotal), 850.0);
}

// A material two rates share: deleting one lowers it, the undo raises it again unless the user
// changed it in between.
TEST(ToolsWiring, UndoneDeletionRaisesASharedMaterialTheUserLeftAlone)
{
    struct Case {
        const char* typedBetween;  // quantity typed into the material after the deletion, or null
        const char* afterUndo;
    };
    // Row 3 accounts for 1,5 of the 2,5. Undo adds that to the remaining 1, but a 7 typed in
    // between stays 7 and does not become 8,5.
    const Case cases[] = {{nullptr, "2,5"}, {"7", "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typedBetween ? c.typedBetween : "untouched");
        WiredFixture f;
        fillGrid(f.grid, {itemRow("1-1", "окраска стен", "", "100", "r1", "resurs1"),
                          itemRow("1-2", "окраска потолка", "", "200", "r1", "resurs1")});
        f.typeQuantity(2, "2");
        f.typeQuantity(3, "3");
        f.tools->deleteRows(3, 3);
        ASSERT_EQ(f.materialQty("Краска"), "1");
        if (c.typedBetween)
            f.smeta.exec("UPDATE materials SET kolvo=? WHERE namemat='Краска'", {QString(c.typedBetween)});
        f.tools->undo();
        EXPECT_EQ(f.grid.cell(TDocGrid::ColQty, 3), "3");
        EXPECT_EQ(f.materialQty("Краска"), QString(c.afterUndo));
        // The material is raised in its existing record, not added as a second one.
        EXPECT_EQ(f.smeta.scalar("SELECT count(*) FROM materials").toInt(), 1);
    }
}

TEST(ToolsWiring, RowsPastedIntoAnotherSectionCountInItsTotal)
{
    WiredFixture f;
    fillGrid(f.grid, {kindRow("РАЗДЕЛ 1. ПОЛ", "br"), itemRow("1-1", "стяжка", "2", "100"),
                      kindRow("Итого по разделу 1", "ir"), kindRow("РАЗДЕЛ 2. СТЕНЫ", "br"),
                      itemRow("2-1", "шпаклёвка", "1", "10"), kindRow("Итого по разделу 2", "ir")});
    estimateHooks(f.ctx).Calculated();
    ASSERT_EQ(f.grid.cell(TDocGrid::ColSum, 4), "200,00");
    ASSERT_EQ(f.grid.cell(TDocGrid::ColSum, 7), "10,00");

    f.tools->copyRates(3, 3);
    f.st.CurDocRow = 7;  // above the total of section 2
    f.tools->pasteRates();
    // The paste inserts at the current row, so the total of section 2 moves down to row 8.
    ASSERT_EQ(f.grid.cell(TDocGrid::ColName, 7), "стяжка");
    f.typeQuantity(7, "4");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColSum, 7), "400,00");
    // Section 2 now has 10 + 400. Section 1 keeps its 200, which makes 610 for the works.
    EXPECT_EQ(f.grid.cell(TDocGrid::ColSum, 8), "410,00");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColSum, 4), "200,00");
    EXPECT_EQ(double(f.st.worksTotal), 610.0);
}

TEST(ToolsWiring, BrigadePageOverTheRealTotals)
{
    WiredFixture f;
    fillGrid(f.grid, {itemRow("1-1", "покраска", "3", "1000")});
    estimateHooks(f.ctx).Calculated();
    TBrigadeView view(f.brigade, brigadeHooks(f.ctx));
    f.st.shownPage = 1;
    // The work is worth 3 * 1000 = 3000 and the brigade gets 3 * 700 = 2100, which leaves an
    // income of 900.
    view.fillPage(f.grid, nullptr);
    EXPECT_EQ(f.brigade[1][BPrice], "700");
    EXPECT_EQ(f.brigade[1][BSum], "2100");
    EXPECT_EQ(double(f.st.EditSumBrig), 2100.0);
    EXPECT_EQ(view.CalcLabel, "Доход: 900,00");

    // The new price has to be in the brigade rows before the handler runs, because the handler is
    // told only the column and the row.
    f.brigade[1][BPrice] = "333";
    view.StringGridBrigEditCellDone(BPrice, 1);
    EXPECT_EQ(f.brigade[1][BKoef], "0,3330");
    EXPECT_EQ(view.CalcLabel, "Доход:  2 001,00");
}

TEST(ToolsWiring, RowCommandsRunThroughTheToolsKeepUndoAndBrigadeOnTheirRows)
{
    WiredFixture f;
    fillGrid(f.grid, {itemRow("1", "a", "1", "10"), itemRow("2", "b", "1", "10"), itemRow("3", "c", "1", "10"),
                      itemRow("4", "d", "1", "10")});
    resizeBrigade(f.brigade, f.grid.dataRowCount());
    f.brigade[5 - 1][BKoef] = "0,9000";  // d
    f.tools->deleteRows(3, 3);           // b

    // "Вставить строку" above c, then a section made on the new blank row and one more above a.
    f.st.CurDocRow = 3;
    // The command reports no rows itself, so runRowCommand() has to find out what changed and
    // carry it over to the journal and the brigade rows.
    f.tools->runRowCommand([&] { vort::estimate::ToolInsertRowDoc(f.grid, f.st); });
    f.st.CurDocRow = 2;
    f.tools->runRowCommand([&] { vort::estimate::ToolAddRazdel(f.grid, f.st); });
    ASSERT_EQ(f.grid.dataRowCount(), 5);
    EXPECT_EQ(f.grid.kind(2), "br");
    // d is still the last row: one deletion and two insertions put it at row 6, so its coefficient
    // is at index 5.
    EXPECT_EQ(f.brigade[f.grid.rowCount() - 2][BKoef], "0,9000");
    EXPECT_EQ(f.brigade.size(), f.grid.rowCount() - 1);
    EXPECT_TRUE(f.grid.cell(TDocGrid::ColSelect, 3).isEmpty());

    f.tools->undo();
    QStringList n = names(f.grid);
    // b was deleted from row 3, exactly where the blank row was inserted later, and it returns
    // above that row. mid(1) skips the new heading.
    EXPECT_EQ(n.mid(1), QStringList({"a", "b", "", "c", "d"}));
    EXPECT_EQ(f.brigade[f.grid.rowCount() - 2][BKoef], "0,9000");
}

TEST(ToolsWiring, AReorderByACommandClearsTheJournalButKeepsTheCoefficients)
{
    WiredFixture f;
    fillGrid(f.grid, {itemRow("1", "a", "1", "10"), itemRow("2", "b", "1", "10"), itemRow("3", "c", "1", "10")});
    resizeBrigade(f.brigade, f.grid.dataRowCount());
    f.brigade[1][BKoef] = "0,1000";  // a
    f.tools->deleteRows(3, 3);
    // A rate appended at the end and sorted into place by the rates panel.
    f.tools->runRowCommand([&] {
        f.grid.appendRow();
        f.grid.setCell(TDocGrid::ColName, f.grid.lastRow(), "new");
        // The order goes from a, c, new to new, a, c and then to new, c, a. Row a ends at grid row
        // 4, so its coefficient belongs at index 3.
        f.grid.moveRow(f.grid.lastRow(), 2);
        f.grid.moveRow(3, 4);
    });
    EXPECT_EQ(names(f.grid), QStringList({"new", "c", "a"}));
    EXPECT_EQ(f.brigade[3][BKoef], "0,1000");
    EXPECT_TRUE(f.brigade[1][BKoef].isEmpty());
    // The recorded position of b means nothing once the rows around it were reordered, so the
    // deletion is dropped and not undone in a wrong place.
    EXPECT_TRUE(f.tools->journal().isEmpty());
}
