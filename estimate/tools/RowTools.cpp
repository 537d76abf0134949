/*
 * Runs the row commands of the document grid (delete, move, copy, paste, undo) and keeps the
 * brigade rows and the undo journal in step with it. The grid changes first and the brigade rows
 * follow, because their helpers are given the grid's new row count; a deletion, however, is
 * journaled while its rows still exist. st_.UndoSuppressed, set by an undo or a deletion, keeps
 * moves out of the journal until rowMoveStarting clears it. Renumbering, totals and materials are
 * reached through the hooks.
 */
#include "estimate/tools/RowTools.h"

#include "estimate/tools/BrigadeView.h"
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/GridEdit.h"
#include "platform/Sql.h"

#include <QPair>
#include <QSet>

namespace vort::estimate::tools {

TRowTools::TRowTools(SqlDb& actions, TDocGrid& grid, TDocState& st, QVector<QStringList>& brigade,
                     TToolsHooks hooks)
    : journal_(actions), g_(grid), st_(st), brig_(brigade), h_(std::move(hooks))
{
}

TRowTools::TRowTools(std::function<SqlDb&()> actions, TDocGrid& grid, TDocState& st, QVector<QStringList>& brigade,
                     TToolsHooks hooks)
    : journal_(std::move(actions)), g_(grid), st_(st), brig_(brigade), h_(std::move(hooks))
{
}

TUndoButton TRowTools::undoButton()
{
    TUndoButton b;
    b.enabled = !journal_.isEmpty();
    b.hint = b.enabled ? journal_.hint() : HintIdle;
    return b;
}

void TRowTools::brigInsert(int docAt, int count, const QStringList& ks)
{
    brigRowsInserted(brig_, g_.rowCount(), docAt, count, ks);
}

void TRowTools::brigRemove(int docFrom, int count)
{
    brigRowsRemoved(brig_, g_.rowCount(), docFrom, count);
}

void TRowTools::brigSync()
{
    // One header plus one row per data row: a grid of 7 rows has 5 data rows, so there are 6
    // brigade rows.
    resizeBrigade(brig_, g_.rowCount() - 2);
}

// Reverts the latest batch and drops it from the journal, so repeated calls go further back. A
// batch that is neither a move nor a deletion changes no rows, yet the totals still run and the
// result is true; on page 1 nothing happens and it is false.
bool TRowTools::undo()
{
    if (st_.shownPage == 1)
        return false;
    const TJournalBatch b = journal_.lastBatch();
    if (b.action == ActionMove) {
        st_.UndoSuppressed = true;
        // An entry that no longer fits the grid is dropped rather than moving another row.
        if (b.up >= TDocGrid::FirstDataRow && b.up < g_.rowCount() && b.down >= TDocGrid::FirstDataRow &&
            b.down < g_.rowCount()) {
            g_.moveRow(b.up, b.down);
            brigRowMoved(brig_, g_.rowCount(), b.up, b.down);
            st_.CurDocRow = b.down;
            st_.CurDocCol = TDocGrid::ColName;
            call(h_.SetNumRazdel);
            call(h_.EnableSave);
        }
        journal_.removeBatch(b);
    } else if (b.action == ActionDelete) {
        st_.UndoSuppressed = true;
        const int top = qMax(int(TDocGrid::FirstDataRow), b.down);
        const int n = int(b.entries.size());
        QStringList ks;
        QString mats;
        // Rows go back from the top down, entry k landing at top + k; where the grid is now too
        // short, the row is appended.
        for (int k = 0; k < n; ++k) {
            const TJournalEntry& e = b.entries[k];
            const int at = qMin(top + k, g_.rowCount());
            if (at >= g_.rowCount())
                g_.appendRow();
            else
                g_.insertRow(at);
            // The whole row as it was, cost parts and row kind included; column 0 is renumbered.
            QStringList cells = e.cells;
            cells[TDocGrid::ColNum].clear();
            g_.setRow(at, cells);
            ks << e.brigK;
            if (!e.mats.isEmpty())
                mats = e.mats;
        }
        brigInsert(top, n, ks);
        // Deleting every row left one blank row behind; it goes again with the rows back.
        const TJournalEntry& first = b.entries.constFirst();
        // After all 3 rows were deleted, restoring them pushes the leftover row from 2 to 5 and
        // makes 4 data rows. It goes only if still empty; column 0 is not tested because it holds
        // the row number.
        if (first.dataRows == n && g_.dataRowCount() == n + 1) {
            const int extra = top + n;
            bool blank = true;
            for (int c = 1; c < TDocGrid::ColCount && blank; ++c)
                blank = g_.cell(c, extra).trimmed().isEmpty();
            if (blank) {
                g_.removeRows(extra, 1);
                brigRemove(extra, 1);
            }
        }
        journal_.removeBatch(b);
        // The materials are not recomputed from the rows (that would overwrite what the user typed
        // since): what the deletion itself took out of the list comes back where still untouched.
        if (h_.undoMaterials && !mats.isEmpty())
            h_.undoMaterials(mats);
        call(h_.SetNumRazdel);
        call(h_.EnableSave);
        st_.CurDocRow = top;
        st_.CurDocCol = TDocGrid::ColName;
    }
    call(h_.Calculated);
    return true;
}

void TRowTools::deleteRows(int top, int bottom)
{
    if (top < TDocGrid::FirstDataRow || bottom < top || bottom > g_.lastRow())
        return;
    st_.UndoSuppressed = true;
    // Gives each document row its brigade row before the coefficients are read. The journal entry
    // must then precede the removal, as undo puts back the cells and coefficients saved in it.
    brigSync();
    journal_.addDeletion(g_, top, bottom, brigCoefficients(brig_, top, bottom));
    const QVector<QStringList> matsBefore = h_.readMaterials ? h_.readMaterials() : QVector<QStringList>();
    const int before = g_.dataRowCount();
    if (h_.DeleteDocRows) {
        QVector<QStringList> kept;
        for (int r = top; r <= bottom; ++r)
            kept << g_.row(r);
        try {
            h_.DeleteDocRows(top, bottom);
        } catch (...) {
            // The rows stay (with their quantities) and the journal does not claim a deletion.
            if (g_.rowCount() == TDocGrid::FirstDataRow + before) {
                for (int i = 0; i < kept.size(); ++i)
                    g_.setRow(top + i, kept[i]);
                // Withdraws the batch added above. When the row count did change, this block is
                // passed over and the batch stays, so undo can still bring the rows back.
                const TJournalBatch b = journal_.lastBatch();
                if (b.action == ActionDelete)
                    journal_.removeBatch(b);
                try {
                    // Restored rows that name a rate and its table have their materials written
                    // again, as the failed deletion may already have taken some out.
                    if (h_.SearchAndWriteResurse)
                        for (const auto& row : kept)
                            if (!row[TDocGrid::ColIdRas].isEmpty() && !row[TDocGrid::ColNamePrice].isEmpty())
                                h_.SearchAndWriteResurse(row[TDocGrid::ColIdRas], row[TDocGrid::ColNamePrice]);
                } catch (...) {
                    // The first failure is the one worth reporting.
                }
            }
            throw;
        }
    } else if (before == bottom - top + 1 && before == 1) {
        g_.clearRow(top);
    } else {
        g_.removeRows(top, bottom - top + 1);
        if (g_.dataRowCount() == 0)
            g_.appendRow();
    }
    if (g_.rowCount() == TDocGrid::FirstDataRow + before) {
        // The only row was cleared in place.
        if (top - 1 < brig_.size())
            brig_[top - 1][BKoef].clear();
    } else {
        brigRemove(top, bottom - top + 1);
    }
    call(h_.SetNumRazdel);
    call(h_.Calculated);
    // Compared only after the deletion and the totals have run, so the difference stored for undo
    // is the whole effect on the materials.
    if (h_.readMaterials)
        journal_.setDeletionMaterials(vort::estimate::materialChanges(matsBefore, h_.readMaterials()));
    call(h_.EnableSave);
}

void TRowTools::rowMoveStarting()
{
    // Has to run at the start of each drag: a deletion or undo leaves the flag set, and without
    // this reset the next move would not be journaled.
    st_.UndoSuppressed = false;
}

void TRowTools::rowMoved(int from, int to)
{
    if (from == to)
        return;
    brigRowMoved(brig_, g_.rowCount(), from, to);
    if (!st_.UndoSuppressed)
        journal_.addMove(from, to);
}

void TRowTools::noteRowsInserted(int at, int count)
{
    journal_.noteRowsInserted(at, count);
    brigInsert(at, count);
}

void TRowTools::noteRowsRemoved(int from, int count)
{
    journal_.noteRowsRemoved(from, count);
    brigRemove(from, count);
}

void TRowTools::clearJournal()
{
    journal_.clearJournal();
}

// Runs a command that may reshape the rows in any way and works out afterwards what it did. Each
// data row is tagged with its index in ColSelect, and the command must carry that cell along with
// the row; earlier contents of the column are lost. If rows 2, 3, 4 get a new row below the first,
// the tags read 2, blank, 3, 4 and origin becomes 2, -1, 3, 4.
void TRowTools::runRowCommand(const std::function<void()>& command)
{
    brigSync();
    const int before = g_.rowCount();
    for (int r = TDocGrid::FirstDataRow; r < before; ++r)
        g_.setCell(TDocGrid::ColSelect, r, QString::number(r));
    const auto untag = [this] {
        for (int r = TDocGrid::FirstDataRow; r < g_.rowCount(); ++r)
            g_.setCell(TDocGrid::ColSelect, r, QString());
    };
    try {
        command();
    } catch (...) {
        untag();
        // After a half-done command the row positions in the journal can no longer be relied on,
        // so its entries are given up.
        clearJournal();
        brigSync();
        throw;
    }
    // Where each row of the grid came from (-1: new).
    QVector<int> origin;
    QVector<bool> seen(before, false);
    bool ordered = true, duplicated = false;
    int last = -1;
    for (int r = TDocGrid::FirstDataRow; r < g_.rowCount(); ++r) {
        bool ok = false;
        const int o = g_.cell(TDocGrid::ColSelect, r).toInt(&ok);
        if (!ok || o < TDocGrid::FirstDataRow || o >= before) {
            origin << -1;
            continue;
        }
        // A repeated tag is a copied row: the first one keeps the brigade row, later ones count as
        // new.
        if (seen[o]) {
            duplicated = true;
            origin << -1;
            continue;
        }
        seen[o] = true;
        ordered = ordered && o > last;
        last = o;
        origin << o;
    }
    untag();

    // Brigade rows follow their document rows exactly.
    TBrigRows old = brig_;
    TBrigRows fresh;
    fresh << (old.isEmpty() ? brigadeHeader() : old[0]);
    for (int o : origin) {
        QStringList row = o >= 0 && o - 1 < old.size() ? old[o - 1] : QStringList();
        fresh << row;
    }
    brig_ = fresh;
    brigSync();

    // The journal hears of plain insertions or plain removals; anything else it cannot follow.
    int removed = 0;
    for (int o = TDocGrid::FirstDataRow; o < before; ++o)
        removed += seen[o] ? 0 : 1;
    const int inserted = int(origin.count(-1));
    if (!ordered || duplicated || (removed > 0 && inserted > 0)) {
        clearJournal();
    } else if (inserted > 0) {
        // Top down, since each index already counts the runs inserted above it. journal_ is called
        // directly because this class's noteRowsInserted would also shift the brigade rows, which
        // have just been rebuilt.
        for (int i = 0; i < origin.size();) {
            if (origin[i] >= 0) {
                ++i;
                continue;
            }
            int k = 0;
            while (i + k < origin.size() && origin[i + k] < 0)
                ++k;
            journal_.noteRowsInserted(TDocGrid::FirstDataRow + i, k);
            i += k;
        }
    } else if (removed > 0) {
        // Bottom up, so that removing one run does not shift the indexes of those above it. With
        // rows 3 and 4 gone, k reaches 2 at o = 4 and the call is (3, 2).
        for (int o = before - 1; o >= TDocGrid::FirstDataRow;) {
            if (seen[o]) {
                --o;
                continue;
            }
            int k = 0;
            while (o - k >= TDocGrid::FirstDataRow && !seen[o - k])
                ++k;
            journal_.noteRowsRemoved(o - k + 1, k);
            o -= k;
        }
    }
}

// Infers the change from the counts alone, so it suits only rows added or removed at the end. With
// 6 brigade rows the document had 7: a grid of 9 means 2 inserted at row 7, a grid of 5 means 2
// removed from row 5.
void TRowTools::rowsChangedAtEnd()
{
    if (brig_.isEmpty()) {
        brigSync();
        return;
    }
    const int had = int(brig_.size()) + 1;  // document rows the brigade rows were kept for
    const int now = g_.rowCount();
    if (now > had)
        noteRowsInserted(had, now - had);
    else if (now < had)
        noteRowsRemoved(now, had - now);
}

bool TRowTools::clipboardHasRows()
{
    journal_.ensureTables();
    return journal_.db().scalar(QStringLiteral("SELECT 1 FROM PopupMenuEdit LIMIT 1")).isValid();
}

TEditMenuState TRowTools::PopupMenuEditPopup()
{
    TEditMenuState m;
    const bool named = !g_.cell(TDocGrid::ColName, st_.CurDocRow).trimmed().isEmpty();
    m.copyEnabled = named;
    m.deleteEnabled = named;
    m.pasteEnabled = clipboardHasRows();
    return m;
}

void TRowTools::copyRates(int top, int bottom)
{
    top = qMax(top, int(TDocGrid::FirstDataRow));
    bottom = qMin(bottom, g_.lastRow());
    SqlDb& db = journal_.db();
    {
        // The inner block ends this transaction before VACUUM, which SQLite refuses to run inside
        // one.
        SqlTransaction tr(db);
        db.exec(QStringLiteral("DROP TABLE IF EXISTS PopupMenuEdit;"));
        db.exec(popupMenuEditCreateSql());
        SqlStmt ins = db.prepare(QStringLiteral(
            "INSERT INTO PopupMenuEdit (edras, nameras, edizm, kolvo, price, summa, idRas, KoefBrig, NamePrice) "
            "values(?,?,?,?,?,?,?,?,?)"));
        for (int r = top; r <= bottom; ++r) {
            ins.reset();
            // Cells 1 to 9 match the column list in order, so KoefBrig receives the ColIdDoc cell,
            // not a coefficient; pasteRates reads it back into the same column.
            for (int c = 1; c <= 9; ++c)
                ins.bind(c, g_.cell(c, r));
            ins.exec();
        }
        tr.commit();
    }
    try {
        db.exec(QStringLiteral("VACUUM;"));
    } catch (const SqlError&) {
        // Compacting is housekeeping only.
    }
    st_.CurDocRow = qMax(bottom, int(TDocGrid::FirstDataRow));
    st_.CurDocCol = TDocGrid::ColName;
}

int TRowTools::pasteRates()
{
    journal_.ensureTables();
    // Quantity and sum are not read, so pasted rows arrive without them; rowid order is the order
    // of copying.
    const auto rows = journal_.db().rows(QStringLiteral(
        "SELECT edras, nameras, edizm, price, idRas, KoefBrig, NamePrice FROM PopupMenuEdit ORDER BY rowid"));
    st_.CurDocCol = TDocGrid::ColName;
    if (rows.isEmpty())
        return 0;
    // Rows go in above the cursor row: 3 rows pasted at row 4 fill 4 to 6, and the cursor ends at
    // 7, on the row it started from.
    const int at = qBound(int(TDocGrid::FirstDataRow), st_.CurDocRow, g_.rowCount());
    int cur = at;
    static const int cols[] = {TDocGrid::ColCode,  TDocGrid::ColName, TDocGrid::ColUnit,     TDocGrid::ColPrice,
                               TDocGrid::ColIdRas, TDocGrid::ColIdDoc, TDocGrid::ColNamePrice};
    for (const auto& r : rows) {
        g_.insertRow(cur);
        for (int i = 0; i < 7; ++i)
            g_.setCell(cols[i], cur, r.value(i));
        ++cur;
    }
    for (int r = TDocGrid::FirstDataRow; r < g_.rowCount(); ++r)
        g_.setCell(TDocGrid::ColNum, r, QString::number(r - 1));
    noteRowsInserted(at, int(rows.size()));
    st_.CurDocRow = cur;
    call(h_.Calculated);
    call(h_.EnableSave);
    return int(rows.size());
}

} // namespace vort::estimate::tools
