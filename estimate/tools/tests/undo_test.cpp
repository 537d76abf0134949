/*
 * Exercises the undo journal of the row tools: deletions and drags are recorded, rows inserted or
 * removed by other means are reported so that recorded positions shift, and undo() takes back the
 * newest step first. Where a test changes the grid itself, it tells f.tools afterwards;
 * deleteRows() does both. Data rows start at grid row 2, and the brigade rows, indexed one lower,
 * have to move, go and return with them. The entries live in database tables, which some tests
 * replace or open a second time.
 */
#include "estimate/tools/BrigadeView.h"
#include "platform/Errors.h"
#include "estimate/tools/tests/ToolsFixture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;

namespace {

// Ten item rows "r0".."r9" at grid rows 2..11, each with its own quantity.
void tenRows(ToolsFixture& f)
{
    QVector<QStringList> rows;
    for (int i = 0; i < 10; ++i)
        rows << itemRow(QStringLiteral("1-%1").arg(i), QStringLiteral("r%1").arg(i), QString::number(i + 1),
                        QStringLiteral("100"));
    fillGrid(f.grid, rows);
}

QStringList tenNames()
{
    QStringList n;
    for (int i = 0; i < 10; ++i)
        n << QStringLiteral("r%1").arg(i);
    return n;
}

// rowMoveStarting() comes before the grid moves and rowMoved() after it. The row ends up at number
// to: moving 5 to 8 shifts rows 6 to 8 up by one.
void drag(ToolsFixture& f, int from, int to)
{
    f.tools->rowMoveStarting();
    f.grid.moveRow(from, to);
    f.tools->rowMoved(from, to);
}

} // namespace

TEST(UndoJournal, ThreeRowsDeletedComeBackWhole)
{
    ToolsFixture f;
    fillGrid(f.grid, {itemRow("1-1", "a", "1", "10"), kindRow("РАЗДЕЛ 1. СТЕНЫ", "br"),
                      itemRow("2-1", "b", "2", "20", "77", "resurs1"), itemRow("2-2", "c", "3", "30"),
                      kindRow("Итого по разделу 1", "ir")});
    // Cost parts of row "b".
    f.grid.setCell(TDocGrid::ColMachine, 4, "1,00");
    f.grid.setCell(TDocGrid::ColMat, 4, "4,00");
    f.grid.setCell(TDocGrid::ColWork, 4, "15,00");
    f.grid.setCell(TDocGrid::ColTotal, 4, "20,00");
    // Copied after the cost parts are filled in, so that the comparison covers them too.
    const QStringList before = f.grid.row(4);

    f.tools->deleteRows(3, 5);
    EXPECT_EQ(names(f.grid), QStringList({"a", "Итого по разделу 1"}));
    auto btn = f.tools->undoButton();
    EXPECT_TRUE(btn.enabled);
    EXPECT_EQ(btn.hint, HintDelete);

    ASSERT_TRUE(f.tools->undo());
    EXPECT_EQ(names(f.grid), QStringList({"a", "РАЗДЕЛ 1. СТЕНЫ", "b", "c", "Итого по разделу 1"}));
    EXPECT_EQ(f.grid.kind(3), "br");
    EXPECT_EQ(f.grid.cell(TDocGrid::ColQty, 5), "3");
    for (int c = 1; c < TDocGrid::ColCount; ++c)
        EXPECT_EQ(f.grid.cell(c, 4), before[c]) << "column " << c;
    // The materials are not recomputed from the restored rows.
    EXPECT_TRUE(f.resourceCalls.isEmpty());
    EXPECT_EQ(f.st.CurDocRow, 3);
    EXPECT_TRUE(f.st.UndoSuppressed);
    btn = f.tools->undoButton();
    EXPECT_FALSE(btn.enabled);
    EXPECT_EQ(btn.hint, HintIdle);
}

TEST(UndoJournal, TwoDeletionsUndoneNewestFirst)
{
    ToolsFixture f;
    tenRows(f);
    f.tools->deleteRows(3, 3);  // r1
    f.tools->deleteRows(6, 6);  // r5 (now at row 6)
    ASSERT_EQ(f.grid.dataRowCount(), 8);

    // r5 goes back to row 6, its place while r1 was missing. The next undo restores r1 at row 3
    // and so pushes r5 to row 7, where it began.
    f.tools->undo();
    EXPECT_TRUE(names(f.grid).contains("r5"));
    EXPECT_FALSE(names(f.grid).contains("r1"));
    EXPECT_EQ(f.tools->undoButton().hint, HintDelete);

    f.tools->undo();
    EXPECT_EQ(names(f.grid), tenNames());
    EXPECT_FALSE(f.tools->undoButton().enabled);
}

TEST(UndoJournal, DragUndoneWithoutNewEntry)
{
    ToolsFixture f;
    tenRows(f);
    drag(f, 5, 8);
    EXPECT_EQ(f.grid.cell(TDocGrid::ColName, 8), "r3");
    EXPECT_EQ(f.tools->undoButton().hint, HintMove);

    f.tools->undo();
    EXPECT_EQ(names(f.grid), tenNames());
    EXPECT_EQ(f.st.CurDocRow, 5);
    EXPECT_TRUE(f.tools->journal().isEmpty());
    // The window's row-moved handler runs for the undo's own move: it must not journal it.
    f.tools->rowMoved(8, 5);
    EXPECT_TRUE(f.tools->journal().isEmpty());
}

TEST(UndoJournal, InsertAfterDeleteDoesNotMisplaceTheUndo)
{
    ToolsFixture f;
    tenRows(f);
    f.tools->deleteRows(5, 6);  // r3, r4; r5 follows them at row 5
    // The user inserts a row above the gap, then types into it.
    f.grid.insertRow(3);
    // The deletion was recorded at row 5. This insertion lies above it, so the gap moves to row 6
    // and r3 and r4 return at rows 6 and 7; without the note they would land before r2.
    f.tools->noteRowsInserted(3, 1);
    f.grid.setCell(TDocGrid::ColName, 3, "new");

    f.tools->undo();
    EXPECT_EQ(names(f.grid), QStringList({"r0", "new", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}));
}

TEST(UndoJournal, RemovalOfARowDraggedEarlierDropsThatStep)
{
    ToolsFixture f;
    tenRows(f);
    f.tools->deleteRows(2, 2);  // r0
    drag(f, 3, 9);              // r2 to the end
    // The empty row that Up removes is not the dragged one: both steps stay.
    f.grid.appendRow();
    f.tools->noteRowsInserted(f.grid.lastRow(), 1);
    f.grid.removeRows(f.grid.lastRow(), 1);
    // After the removal rowCount() equals the number of the row just taken away, here 11.
    f.tools->noteRowsRemoved(f.grid.rowCount(), 1);
    EXPECT_EQ(f.tools->journal().entries().size(), 2);
    // Removing the dragged row itself leaves nothing that could be undone safely.
    f.grid.removeRows(9, 1);
    f.tools->noteRowsRemoved(9, 1);
    // The older deletion of r0 goes as well: steps are undone newest first, and the drag that came
    // after it can no longer be undone.
    EXPECT_TRUE(f.tools->journal().isEmpty());
}

TEST(UndoJournal, ShiftsCarriedThroughEveryStep)
{
    // Random deletions, drags and insertions; undoing every step must give the original rows back
    // in their order, with the inserted rows still there.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        // A fixed seed gives the same sequence on each run, so the seed printed on a failure is
        // enough to repeat it.
        QRandomGenerator rnd(seed);
        ToolsFixture f;
        tenRows(f);
        int inserted = 0;
        for (int step = 0; step < 8; ++step) {
            const int last = f.grid.lastRow();
            const int op = rnd.bounded(3);
            if (op == 0 && f.grid.dataRowCount() > 2) {
                // The upper bound of bounded() is exclusive, so top runs from 2 to last. The range
                // has one or two rows, so looking at top and bottom is enough to keep inserted
                // rows from being deleted.
                const int top = rnd.bounded(2, last + 1);
                const int bottom = qMin(last, top + int(rnd.bounded(2)));
                if (f.grid.dataRowCount() - (bottom - top + 1) >= 1 && !f.grid.cell(2, top).startsWith('x') &&
                    !f.grid.cell(2, bottom).startsWith('x'))
                    f.tools->deleteRows(top, bottom);
            } else if (op == 1 && f.grid.dataRowCount() > 1) {
                const int from = rnd.bounded(2, last + 1), to = rnd.bounded(2, last + 1);
                if (from != to)
                    drag(f, from, to);
            } else {
                // Can be last + 1, which puts the new row after the last one.
                const int at = rnd.bounded(2, last + 2);
                f.grid.insertRow(at);
                f.grid.setCell(TDocGrid::ColName, at, QStringLiteral("x%1").arg(inserted++));
                f.tools->noteRowsInserted(at, 1);
            }
        }
        int guard = 0;
        // The guard ends the loop if an undo leaves its entry in place, so the test fails on the
        // comparisons instead of hanging. Eight steps make at most eight entries.
        while (!f.tools->journal().isEmpty() && guard++ < 50)
            f.tools->undo();
        QStringList originals;
        int xs = 0;
        for (const QString& n : names(f.grid)) {
            if (n.startsWith('x'))
                ++xs;
            else
                originals << n;
        }
        EXPECT_EQ(originals, tenNames()) << "seed " << seed;
        EXPECT_EQ(xs, inserted) << "seed " << seed;
    }
}

TEST(UndoJournal, RowsTakenOutOfTheJournalsSightNeverMisplaceAnUndo)
{
    // As above, with inserted rows also removed outside the journal: every step is still undone
    // and the original rows come back in their order.
    for (quint32 seed = 100; seed < 160; ++seed) {
        QRandomGenerator rnd(seed);
        ToolsFixture f;
        tenRows(f);
        int xs = 0, journalled = 0;
        for (int step = 0; step < 10; ++step) {
            const int last = f.grid.lastRow();
            const int op = rnd.bounded(4);
            if (op == 0 && f.grid.dataRowCount() > 2) {
                const int top = rnd.bounded(2, last + 1);
                if (!f.grid.cell(2, top).startsWith('x')) {
                    f.tools->deleteRows(top, top);
                    ++journalled;
                }
            } else if (op == 1) {
                const int from = rnd.bounded(2, last + 1), to = rnd.bounded(2, last + 1);
                // An inserted row may be removed later, and that would drop its drag from the
                // journal and upset the count.
                if (from != to && !f.grid.cell(2, from).startsWith('x')) {
                    drag(f, from, to);
                    ++journalled;
                }
            } else if (op == 2) {
                const int at = rnd.bounded(2, last + 2);
                f.grid.insertRow(at);
                // Numbered by step, so a name is not used again after its row was removed.
                f.grid.setCell(TDocGrid::ColName, at, QStringLiteral("x%1").arg(step));
                f.tools->noteRowsInserted(at, 1);
                ++xs;
            } else {
                // Takes out the topmost inserted row, if there is one. last was read before the
                // removal, so the loop has to stop right after it.
                for (int r = 2; r <= last; ++r) {
                    if (f.grid.cell(2, r).startsWith('x') && f.grid.dataRowCount() > 1) {
                        f.grid.removeRows(r, 1);
                        f.tools->noteRowsRemoved(r, 1);
                        --xs;
                        break;
                    }
                }
            }
        }
        // Only original rows are dragged, so no step can be dropped.
        EXPECT_EQ(f.tools->journal().entries().size(), journalled) << "seed " << seed;
        int guard = 0;
        while (!f.tools->journal().isEmpty() && guard++ < 50)
            f.tools->undo();
        QStringList originals;
        int left = 0;
        for (const QString& n : names(f.grid))
            n.startsWith('x') ? void(++left) : void(originals << n);
        EXPECT_EQ(left, xs) << "seed " << seed;
        EXPECT_EQ(originals, tenNames()) << "seed " << seed;
    }
}

TEST(UndoJournal, RefusedOnTheBrigadePage)
{
    ToolsFixture f;
    tenRows(f);
    f.tools->deleteRows(2, 2);
    f.st.shownPage = 1;
    // The refusal returns false and keeps the entry, so the step is not lost.
    EXPECT_FALSE(f.tools->undo());
    EXPECT_EQ(f.grid.dataRowCount(), 9);
    EXPECT_FALSE(f.tools->journal().isEmpty());
}

TEST(UndoJournal, EveryRowDeletedThenUndoneLeavesNoStrayRow)
{
    ToolsFixture f;
    fillGrid(f.grid, {itemRow("1", "a", "1", "1"), itemRow("2", "b", "1", "1")});
    f.tools->deleteRows(2, 3);
    // The grid keeps one data row even when every row was deleted. Undo has to replace that row
    // and not put a and b beside it.
    EXPECT_EQ(f.grid.dataRowCount(), 1);
    f.tools->undo();
    EXPECT_EQ(names(f.grid), QStringList({"a", "b"}));
}

TEST(UndoJournal, EmptyJournalOnlyResetsTheButton)
{
    ToolsFixture f;
    tenRows(f);
    // Having nothing to undo counts as success, unlike the refusal on the brigade page.
    EXPECT_TRUE(f.tools->undo());
    EXPECT_EQ(names(f.grid), tenNames());
    EXPECT_FALSE(f.tools->undoButton().enabled);
}

TEST(UndoJournal, JournalMadeWithThePlainLayoutGetsTheWholeRowColumns)
{
    vort::test::TempDir dir;
    vort::SqlDb db;
    db.open(dir.file("actions.db"));
    // The tables exist with their plain columns first, so ensureTables() has to extend them and
    // cannot rely on creating them.
    db.exec(returnActionCreateSql());
    db.exec(popupMenuEditCreateSql());
    TUndoJournal j(db);
    j.ensureTables();
    EXPECT_TRUE(db.columns("ReturnAction").contains("section"));
    EXPECT_TRUE(db.columns("ReturnAction").contains("brigk"));
    // A second pass over a journal already brought up to date adds nothing and keeps its entries.
    TDocGrid g;
    g.setCell(TDocGrid::ColName, TDocGrid::FirstDataRow, QStringLiteral("a"));
    j.addDeletion(g, TDocGrid::FirstDataRow, TDocGrid::FirstDataRow, {});
    const QStringList columns = db.columns("ReturnAction");
    // A second journal object over the same base sees the entry made through the first, because
    // entries are kept in the tables and not in the object.
    TUndoJournal again(db);
    EXPECT_NO_THROW(again.ensureTables());
    EXPECT_EQ(db.columns("ReturnAction"), columns);
    EXPECT_FALSE(again.isEmpty());
}

TEST(BrigadeFollowsRows, CoefficientStaysWithItsWorkRow)
{
    ToolsFixture f;
    tenRows(f);
    resizeBrigade(f.brigade, f.grid.dataRowCount());
    // Finds the coefficient by the row's name, wherever the row is now; grid row r belongs to
    // brigade[r - 1].
    auto kOf = [&](const QString& name) {
        for (int r = TDocGrid::FirstDataRow; r < f.grid.rowCount(); ++r)
            if (f.grid.cell(TDocGrid::ColName, r) == name)
                return f.brigade[r - 1][BKoef];
        return QString("?");
    };
    f.brigade[4 - 1][BKoef] = "0,5000";  // r2
    f.brigade[9 - 1][BKoef] = "0,9000";  // r7

    f.grid.insertRow(3);
    f.tools->noteRowsInserted(3, 1);
    EXPECT_EQ(kOf("r2"), "0,5000");
    drag(f, 5, 10);  // r2 down
    EXPECT_EQ(kOf("r2"), "0,5000");
    EXPECT_EQ(kOf("r7"), "0,9000");
    f.tools->deleteRows(2, 3);
    EXPECT_EQ(kOf("r7"), "0,9000");
    EXPECT_EQ(f.brigade.size(), f.grid.rowCount() - 1);

    // r7, r2, r8 and r9 are the last four rows after the drag, so r7 stands at 11 - 4 = 7.
    const int r7 = f.grid.rowCount() - 4;
    ASSERT_EQ(f.grid.cell(TDocGrid::ColName, r7), "r7");
    f.tools->deleteRows(r7, r7);
    f.tools->undo();  // the coefficient comes back with its row
    EXPECT_EQ(kOf("r7"), "0,9000");
    EXPECT_EQ(f.brigade.size(), f.grid.rowCount() - 1);
}

TEST(UndoJournal, WorksAfterTheNewDocumentResetMakesThePlainTablesAgain)
{
    ToolsFixture f;
    tenRows(f);
    f.tools->deleteRows(2, 2);
    // The tables are replaced without the tools being told, so columns added earlier are gone and
    // have to be there again before the next deletion is recorded.
    f.actions.exec("DROP TABLE IF EXISTS ReturnAction; DROP TABLE IF EXISTS PopupMenuEdit;");
    f.actions.exec(returnActionCreateSql());
    f.actions.exec(popupMenuEditCreateSql());
    EXPECT_FALSE(f.tools->undoButton().enabled);
    EXPECT_FALSE(f.tools->PopupMenuEditPopup().pasteEnabled);
    f.tools->deleteRows(3, 4);
    f.tools->undo();
    // r0 stays deleted, since its entry went with the old table.
    EXPECT_EQ(names(f.grid), tenNames().mid(1));
}

TEST(UndoJournal, RowsAddedAndTakenByTheArrowKeysAreFollowed)
{
    ToolsFixture f;
    tenRows(f);
    resizeBrigade(f.brigade, f.grid.dataRowCount());
    f.tools->deleteRows(11, 11);  // r9, the last row
    // Down on the last row appends an empty row, Up takes it away again.
    f.grid.appendRow();
    // The call gets no row numbers, so it has to tell from the grid what was added or taken at the
    // end.
    f.tools->rowsChangedAtEnd();
    EXPECT_EQ(f.brigade.size(), f.grid.rowCount() - 1);
    f.grid.setCell(TDocGrid::ColName, f.grid.lastRow(), "typed");
    // r9 returns at row 11, its old place, and pushes the appended row to row 12.
    f.tools->undo();
    EXPECT_EQ(names(f.grid), tenNames() << "typed");
    f.grid.setCell(TDocGrid::ColName, f.grid.lastRow(), "");
    f.grid.removeRows(f.grid.lastRow(), 1);
    f.tools->rowsChangedAtEnd();
    EXPECT_EQ(f.brigade.size(), f.grid.rowCount() - 1);
    EXPECT_EQ(names(f.grid), tenNames());
}

TEST(UndoJournal, AFailedDeletionLeavesRowsAndJournalAsTheyWere)
{
    ToolsFixture f;
    tenRows(f);
    TToolsHooks h = f.hooks();
    // Changes the quantities and then throws, like a deletion that stops halfway. deleteRows() has
    // to put the quantities back and leave no entry before the error reaches the caller.
    h.DeleteDocRows = [&](int top, int bottom) {
        for (int r = top; r <= bottom; ++r)
            f.grid.setCell(TDocGrid::ColQty, r, "0");
        throw vort::AppError("disk full");
    };
    TRowTools tools(f.actions, f.grid, f.st, f.brigade, h);
    EXPECT_THROW(tools.deleteRows(3, 4), vort::AppError);
    EXPECT_EQ(names(f.grid), tenNames());
    EXPECT_EQ(f.grid.cell(TDocGrid::ColQty, 3), "2");
    EXPECT_TRUE(tools.journal().isEmpty());
}
