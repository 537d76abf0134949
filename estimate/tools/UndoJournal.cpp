/*
 * Stores row deletions and row drags as rows of an SQLite table and regroups them into undo steps
 * when they are read. lastBatch reads the journal and hands out the newest step, which removeBatch
 * can then delete. When another command shifts grid rows, the two note methods load the steps,
 * walk them from newest to oldest while translating the position into each older grid, and write
 * the result back whole. Entries are not cached between calls, and the row range repeated in a
 * deletion's entries is what holds them together as one step.
 */
#include "estimate/tools/UndoJournal.h"

#include "estimate/DocGrid.h"
#include "platform/Sql.h"

#include <algorithm>

namespace vort::estimate::tools {

QString returnActionCreateSql()
{
    return QStringLiteral(
        "CREATE TABLE ReturnAction (_id INTEGER PRIMARY KEY AUTOINCREMENT,numpos TEXT,edras TEXT,"
        "nameras TEXT,edizm TEXT,kolvo TEXT,price TEXT,summa TEXT,idRas TEXT,NamePrice TEXT,KoefBrig "
        "TEXT,_action TEXT,MouseDownRow TEXT,MouseUpRow TEXT,hint TEXT);");
}

QString popupMenuEditCreateSql()
{
    return QStringLiteral(
        "CREATE TABLE PopupMenuEdit (numpos TEXT, edras TEXT, nameras TEXT,edizm TEXT, kolvo TEXT, "
        "price TEXT, summa TEXT, idRas TEXT, NamePrice TEXT, KoefBrig TEXT);");
}

namespace {

// Table columns holding grid columns; the plain layout keeps 1-9, the added ones the rest of the
// row so that an undo brings the row back whole.
struct ColMap {
    const char* name;
    int col;
};
// The INSERTs and the SELECT take their column list from this table, and values are bound and read
// back in its order. A name that the plain layout lacks must also go into kAddedColumns. KoefBrig
// holds the ColIdDoc cell, while the brigade coefficient goes to brigk.
constexpr ColMap kCells[] = {
    {"edras", TDocGrid::ColCode},       {"nameras", TDocGrid::ColName},
    {"edizm", TDocGrid::ColUnit},       {"kolvo", TDocGrid::ColQty},
    {"price", TDocGrid::ColPrice},      {"summa", TDocGrid::ColSum},
    {"idRas", TDocGrid::ColIdRas},      {"KoefBrig", TDocGrid::ColIdDoc},
    {"NamePrice", TDocGrid::ColNamePrice}, {"section", TDocGrid::ColKind},
    {"machine", TDocGrid::ColMachine},  {"mat", TDocGrid::ColMat},
    {"work", TDocGrid::ColWork},        {"total", TDocGrid::ColTotal},
    {"itogo", TDocGrid::ColItogo},
};
const char* const kAddedColumns[] = {"section", "machine", "mat", "work", "total", "itogo", "brigk", "datarows",
                                     "mats"};

QString cellColumnList()
{
    QStringList n;
    for (const auto& c : kCells)
        n << QString::fromLatin1(c.name);
    return n.join(QLatin1Char(','));
}

int toRow(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

// Keeps a reference, not a copy, so the connection must outlive the journal.
TUndoJournal::TUndoJournal(SqlDb& actions) : db_([&actions]() -> SqlDb& { return actions; }) {}

TUndoJournal::TUndoJournal(std::function<SqlDb&()> actions) : db_(std::move(actions)) {}

void TUndoJournal::ensureTables()
{
    SqlDb& d = db();
    if (!d.tableExists(QStringLiteral("ReturnAction")))
        d.exec(returnActionCreateSql());
    if (!d.tableExists(QStringLiteral("PopupMenuEdit")))
        d.exec(popupMenuEditCreateSql());
    const QStringList have = d.columns(QStringLiteral("ReturnAction"));
    // Columns are checked one by one, so a table that has just some of them is completed too. Rows
    // already stored get NULL in a new column.
    for (const char* c : kAddedColumns) {
        const QString name = QString::fromLatin1(c);
        if (!have.contains(name, Qt::CaseInsensitive))
            d.exec(QStringLiteral("ALTER TABLE ReturnAction ADD COLUMN %1 TEXT;").arg(name));
    }
}

// Writes one entry per deleted row, top row first, and repeats the whole range in each, because
// batchesOf finds the group by equal ranges. Deleting rows 4..6 gives three entries, each with 4
// and 6. An invalid range records nothing.
void TUndoJournal::addDeletion(const TDocGrid& g, int top, int bottom, const QStringList& brigK)
{
    ensureTables();
    if (top < TDocGrid::FirstDataRow || bottom < top || bottom > g.lastRow())
        return;
    const QString sql = QStringLiteral(
                            "INSERT INTO ReturnAction (%1,_action,MouseDownRow,MouseUpRow,hint,brigk,datarows) "
                            "values(%2?,?,?,?,?,?)")
                            .arg(cellColumnList(), QStringLiteral("?,").repeated(int(std::size(kCells))));
    // All rows or none: a partly stored deletion would later be read as a step with fewer rows
    // than its range says.
    SqlTransaction tr(db());
    SqlStmt st = db().prepare(sql);
    for (int r = top; r <= bottom; ++r) {
        QVariantList v;
        for (const auto& c : kCells)
            v << g.cell(c.col, r);
        // value() gives an empty string past the end of the list, which is why brigK may be
        // shorter than the range.
        v << ActionDelete << QString::number(top) << QString::number(bottom) << HintDelete
          << brigK.value(r - top) << QString::number(g.dataRowCount());
        st.reset();
        st.bindAll(v);
        st.exec();
    }
    tr.commit();
}

void TUndoJournal::setDeletionMaterials(const QString& changes)
{
    ensureTables();
    // The _action test keeps the text off a drag: if the newest entry is a move, no row matches
    // and nothing is stored. So this has to run before any later action is journalled. An empty
    // text is stored as NULL.
    db().exec(QStringLiteral("UPDATE ReturnAction SET mats=? WHERE _id=(SELECT max(_id) FROM ReturnAction) "
                             "AND _action=?"),
              {changes.isEmpty() ? QVariant() : QVariant(changes), ActionDelete});
}

void TUndoJournal::addMove(int from, int to)
{
    ensureTables();
    db().exec(QStringLiteral("INSERT INTO ReturnAction (MouseDownRow, MouseUpRow, _action, hint) values(?,?,?,?)"),
             {QString::number(from), QString::number(to), ActionMove, HintMove});
}

QVector<TJournalEntry> TUndoJournal::entries()
{
    ensureTables();
    QVector<TJournalEntry> out;
    const auto rows = db().rows(QStringLiteral("SELECT _id,_action,MouseDownRow,MouseUpRow,hint,brigk,datarows,mats,%1 "
                                              "FROM ReturnAction ORDER BY _id")
                                   .arg(cellColumnList()));
    out.reserve(rows.size());
    for (const auto& r : rows) {
        TJournalEntry e;
        e.id = r[0].toLongLong();
        e.action = r[1];
        e.down = toRow(r[2]);
        e.up = toRow(r[3]);
        e.hint = r[4];
        e.brigK = r[5];
        e.dataRows = toRow(r[6]);
        e.mats = r[7];
        if (e.action == ActionDelete) {
            // Filled to the full grid width so that cells can be indexed by column number; columns
            // without a pair in kCells stay empty.
            e.cells = QStringList();
            for (int i = 0; i < TDocGrid::ColCount; ++i)
                e.cells << QString();
            // Eight fixed columns, _id to mats, stand before the cell columns in the SELECT, so
            // this start value must change together with that list.
            int k = 8;
            for (const auto& c : kCells)
                e.cells[c.col] = r[k++];
        }
        out << e;
    }
    return out;
}

bool TUndoJournal::isEmpty()
{
    ensureTables();
    return !db().scalar(QStringLiteral("SELECT 1 FROM ReturnAction LIMIT 1")).isValid();
}

QString TUndoJournal::hint()
{
    ensureTables();
    const QVariant h = db().scalar(QStringLiteral("SELECT hint FROM ReturnAction ORDER BY _id DESC LIMIT 1"));
    return h.isValid() ? h.toString() : HintIdle;
}

namespace {

// Splits the journal into undo steps, oldest first. A deletion of n rows is the newest n entries
// sharing its rows.
QVector<TJournalBatch> batchesOf(const QVector<TJournalEntry>& all)
{
    QVector<TJournalBatch> rev;
    int i = int(all.size()) - 1;
    while (i >= 0) {
        const TJournalEntry& last = all[i];
        TJournalBatch b;
        b.action = last.action;
        b.down = last.down;
        b.up = last.up;
        if (last.action == ActionDelete) {
            // The limit n separates two deletions in a row that hit the same rows. Rows 4..5
            // deleted twice leave four equal entries; n is 2, so the newest two form one step and
            // the older two another. The lower bound 1 makes i move on even if a stored range is
            // reversed.
            const int n = std::max(1, last.up - last.down + 1);
            int j = i;
            while (j >= 0 && i - j < n && all[j].action == ActionDelete && all[j].down == last.down &&
                   all[j].up == last.up)
                --j;
            for (int k = j + 1; k <= i; ++k)
                b.entries << all[k];
            i = j;
        } else {
            b.entries << last;
            --i;
        }
        rev << b;
    }
    std::reverse(rev.begin(), rev.end());
    return rev;
}

// The journal rows of batches from..last in order, each carrying its batch's (shifted) rows.
QVector<TJournalEntry> entriesOf(const QVector<TJournalBatch>& batches, int from)
{
    QVector<TJournalEntry> all;
    for (int i = from; i < batches.size(); ++i) {
        for (TJournalEntry e : batches[i].entries) {
            e.down = batches[i].down;
            e.up = batches[i].up;
            all << e;
        }
    }
    return all;
}

} // namespace

TJournalBatch TUndoJournal::lastBatch()
{
    const auto all = entries();
    if (all.isEmpty())
        return {};
    return batchesOf(all).constLast();
}

void TUndoJournal::removeBatch(const TJournalBatch& b)
{
    SqlTransaction tr(db());
    SqlStmt st = db().prepare(QStringLiteral("DELETE FROM ReturnAction WHERE _id=?"));
    // Deleting by _id leaves alone any entry added after the batch was read.
    for (const auto& e : b.entries) {
        st.reset();
        st.bind(1, e.id);
        st.exec();
    }
    tr.commit();
}

// Replaces the whole journal, giving each entry its old _id again, so the order survives and a
// batch read earlier can still be removed by its ids. Emptying and refilling share one
// transaction, since a failure between them would otherwise lose every step.
void TUndoJournal::rewrite(const QVector<TJournalEntry>& all)
{
    SqlTransaction tr(db());
    db().exec(QStringLiteral("DELETE FROM ReturnAction"));
    SqlStmt upd = db().prepare(
        QStringLiteral("INSERT INTO ReturnAction (_id,_action,MouseDownRow,MouseUpRow,hint,brigk,datarows,mats,%1) "
                       "values(?,?,?,?,?,?,?,?%2)")
            .arg(cellColumnList(), QStringLiteral(",?").repeated(int(std::size(kCells)))));
    for (const auto& e : all) {
        QVariantList v;
        v << e.id << e.action << QString::number(e.down) << QString::number(e.up) << e.hint;
        if (e.action == ActionDelete) {
            v << e.brigK << QString::number(e.dataRows) << (e.mats.isEmpty() ? QVariant() : QVariant(e.mats));
            for (const auto& c : kCells)
                v << e.cells.value(c.col);
        } else {
            v << QVariant() << QVariant() << QVariant();
            for (size_t k = 0; k < std::size(kCells); ++k)
                v << QVariant();
        }
        upd.reset();
        upd.bindAll(v);
        upd.exec();
    }
    tr.commit();
}

// Each step is undone on the grid as it was right after that step, so a shift reported now is
// carried back through the newer steps to give its place in each older grid.
void TUndoJournal::noteRowsInserted(int at, int count)
{
    if (count <= 0)
        return;
    auto batches = batchesOf(entries());
    if (batches.isEmpty())
        return;
    // p is the insertion row in the grid as it stood right after step i. Say rows 4..5 were
    // deleted and two rows then go in at 3: the block becomes 6..7 and p stays 3. If they go in at
    // 4, the block stays 4..5 and p becomes 6 for the older grid.
    int p = at;
    for (int i = int(batches.size()) - 1; i >= 0; --i) {
        TJournalBatch& b = batches[i];
        if (b.action == ActionDelete) {
            const int n = b.up - b.down + 1;
            // Rows put exactly where the deleted block was stay below it when it comes back.
            if (p < b.down) {
                b.down += count;
                b.up += count;
            } else {
                p += n;
            }
        } else {
            // After a drag the moved row stands at up. Drag 3 to 6, then insert one row at 5: pr
            // is 5 and up becomes 7. As 5 is not less than 3, down stays and p becomes 6, because
            // putting the dragged row back at 3 pushes the new row one down. pr must be taken
            // before up changes.
            const int pr = p <= b.up ? p : p - 1;  // place among the rows without the dragged one
            if (p <= b.up)
                b.up += count;
            if (pr < b.down) {
                b.down += count;
                p = pr;
            } else {
                p = pr + 1;
            }
        }
    }
    rewrite(entriesOf(batches, 0));
}

void TUndoJournal::noteRowsRemoved(int from, int count)
{
    if (count <= 0)
        return;
    auto batches = batchesOf(entries());
    if (batches.isEmpty())
        return;
    int p = from;
    int keepFrom = 0;  // batches before this one cannot be mapped and are dropped
    for (int i = int(batches.size()) - 1; i >= 0; --i) {
        TJournalBatch& b = batches[i];
        const int end = p + count;  // one past the removed range
        if (b.action == ActionDelete) {
            const int n = b.up - b.down + 1;
            if (end <= b.down) {
                b.down -= count;
                b.up -= count;
            } else if (p >= b.down) {
                p += n;
            } else {
                // The range has rows on both sides of the deleted block, for example 3..4 removed
                // after 4..5 were deleted. In the older grid it would fall into two pieces, which
                // one p and count cannot describe.
                keepFrom = i + 1;
                break;
            }
        } else {
            if (b.up >= p && b.up < end) {
                keepFrom = i + 1;
                break;
            }
            // The dragged row lies outside the range here, so the range stays in one piece without
            // it. After a drag from 3 to 6, removing 4..5 gives pr 4 and up 4, and p becomes 5:
            // before the drag those rows stood at 5..6.
            const int pr = end <= b.up ? p : p - 1;
            if (end <= b.up)
                b.up -= count;
            if (pr + count <= b.down) {
                b.down -= count;
                p = pr;
            } else if (pr >= b.down) {
                p = pr + 1;
            } else {
                keepFrom = i + 1;
                break;
            }
        }
    }
    // With keepFrom past the newest step the list is empty, and the rewrite just clears the table.
    rewrite(entriesOf(batches, keepFrom));
}

void TUndoJournal::clearJournal()
{
    ensureTables();
    // Only the undo steps go; PopupMenuEdit keeps its rows.
    db().exec(QStringLiteral("DELETE FROM ReturnAction"));
}

} // namespace vort::estimate::tools
