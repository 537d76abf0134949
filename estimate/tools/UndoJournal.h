#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class TDocGrid;

namespace vort {
class SqlDb;
}

// One-step undo of row deletions and row drags, kept in table ReturnAction of actions.db.
// Entries hold grid row indexes, so every later change that shifts rows must be reported here
// (noteRowsInserted / noteRowsRemoved) or the journal cleared; an undo then never lands on the
// wrong rows.
namespace vort::estimate::tools {

inline const QString ActionDelete = QStringLiteral("delete");
inline const QString ActionMove = QStringLiteral("move");
inline const QString HintIdle = QStringLiteral("Отменить последнее действие");
inline const QString HintDelete = QStringLiteral("Отменить удаление строк");
inline const QString HintMove = QStringLiteral("Отменить перемещение строк");

// The two tables of actions.db as a new document creates them.
QString returnActionCreateSql();
QString popupMenuEditCreateSql();

struct TJournalEntry {
    qint64 id = 0;
    QString action;  // ActionDelete or ActionMove
    int down = 0;    // MouseDownRow: first deleted row / row the dragged row came from
    int up = 0;      // MouseUpRow: last deleted row / row it was dropped on
    QString hint;
    QStringList cells;  // delete: the 17 cells of the row as it was
    QString brigK;      // delete: the row's brigade coefficient
    int dataRows = 0;   // delete: data rows of the grid before the deletion
    QString mats;       // delete: what the deletion changed in table materials (on one entry)
};

// One undoable step: a move entry, or the entries of one deletion in _id order.
struct TJournalBatch {
    QString action;
    int down = 0, up = 0;
    QVector<TJournalEntry> entries;
};

class TUndoJournal {
public:
    // Creates missing tables and adds the columns that keep a whole row (cost parts, row kind,
    // brigade coefficient) to a journal made with the plain layout.
    explicit TUndoJournal(SqlDb& actions);
    // The connection as the data module gives it (opened on first use).
    explicit TUndoJournal(std::function<SqlDb&()> actions);

    SqlDb& db() { return db_(); }
    // Run before every use: a new document drops and makes both tables again in their plain layout.
    void ensureTables();

    // Deletion of rows top..bottom, before they leave the grid. brigK[i]: coefficient of row top+i
    // (may be shorter).
    void addDeletion(const TDocGrid& g, int top, int bottom, const QStringList& brigK = {});
    // What the newest deletion changed in table materials (kept with its last entry).
    void setDeletionMaterials(const QString& changes);
    // A finished row drag.
    void addMove(int from, int to);

    QVector<TJournalEntry> entries();  // _id order
    bool isEmpty();
    // Hint of the undo button: the newest entry's, or HintIdle.
    QString hint();
    // The newest batch; empty action when the journal is empty.
    TJournalBatch lastBatch();
    void removeBatch(const TJournalBatch& b);

    // Rows inserted at 'at' (append: at == old row count) by a command that is not journalled.
    void noteRowsInserted(int at, int count);
    // Rows removed by a command that is not journalled. Steps that cannot be mapped past the
    // removal (a removed row was dragged, a removal straddling a deleted block) are dropped with
    // everything older.
    void noteRowsRemoved(int from, int count);
    // Forgets every step (a change the journal cannot follow).
    void clearJournal();

private:
    void rewrite(const QVector<TJournalEntry>& all);

    std::function<SqlDb&()> db_;
};

} // namespace vort::estimate::tools
