#pragma once
#include "estimate/tools/UndoJournal.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class TDocGrid;
struct TDocState;

namespace vort::estimate::tools {

// What the row tools need from the rest of the estimate workspace; the main window wires the
// real functions (renumbering, totals, materials of a rate, the document's "changed" mark).
struct TToolsHooks {
    std::function<void()> SetNumRazdel;
    // Calculated2 then Calculated1.
    std::function<void()> Calculated;
    std::function<void(const QString& recRas, const QString& namePrice)> SearchAndWriteResurse;
    std::function<void()> EnableSave;
    // The grid part of the delete command: quantities to 0, materials recomputed, rows removed
    // (the only row cleared), renumbering.
    std::function<void(int top, int bottom)> DeleteDocRows;
    // Table materials as it stands (readMaterialRows), and the undo of what a deletion changed
    // in it (undoMaterialChanges). Unset: an undo leaves the materials alone.
    std::function<QVector<QStringList>()> readMaterials;
    std::function<void(const QString& changes)> undoMaterials;
};

// State of the undo button after a command.
struct TUndoButton {
    bool enabled = false;
    QString hint = HintIdle;
};

// Items of the grid's context menu.
struct TEditMenuState {
    bool copyEnabled = false;   // "Копировать расценку"
    bool deleteEnabled = false; // "Удалить строку"
    bool pasteEnabled = false;  // "Вставить расценку"
};

// Undo journal, row clipboard and the brigade coefficients kept in step with the document rows.
// 'brigade' is the brigade grid (row 0 header, brigade row r mirrors document row r + 1); its
// coefficient column follows its work row through every insert, delete and move reported here.
class TRowTools {
public:
    TRowTools(SqlDb& actions, TDocGrid& grid, TDocState& st, QVector<QStringList>& brigade, TToolsHooks hooks);
    // actions: the data module's connection getter (FDConnectionReturnAction.db()).
    TRowTools(std::function<SqlDb&()> actions, TDocGrid& grid, TDocState& st, QVector<QStringList>& brigade,
              TToolsHooks hooks);

    TUndoJournal& journal() { return journal_; }
    TUndoButton undoButton();

    // Undoes the last journaled command. Returns false when it refused (brigade page shown: the window beeps).
    bool undo();

    // The delete command after the user said yes: journals rows top..bottom, runs DeleteDocRows,
    // keeps the brigade rows in step, renumbers, recomputes and marks the document changed.
    void deleteRows(int top, int bottom);
    // After the grid dragged a row (StringGridDocRowMoved): journal entry unless UndoSuppressed,
    // brigade row moved with it. The window renumbers and recomputes as before.
    void rowMoved(int from, int to);
    // Before a drag starts (StringGridDocRowMove).
    void rowMoveStarting();

    // Every other command that puts rows into the grid (insert, append, sections, a rate taken
    // from the rates panel) reports them here after the grid changed; so do commands that take
    // rows out without the journal (Up removing an empty last row).
    void noteRowsInserted(int at, int count);
    void noteRowsRemoved(int from, int count);
    // A change the journal cannot follow (rows rewritten wholesale).
    void clearJournal();
    // Runs a grid command that may add, remove or reorder rows (section commands, insert, append,
    // a rate added and sorted by the rates panel) and follows what it did: the brigade
    // coefficients stay with their rows; inserted or removed rows are reported to the journal;
    // a reorder it cannot follow clears the journal. Rows are told apart by a tag in the unused
    // column 10 while the command runs.
    void runRowCommand(const std::function<void()>& command);
    // After the arrow keys appended or removed rows at the end (rowsChangedByKeys): the brigade
    // rows, kept one fewer than the document rows, tell how many.
    void rowsChangedAtEnd();

    // Context menu.
    TEditMenuState PopupMenuEditPopup();
    // "Копировать расценку": rows top..bottom into the clipboard; cursor on column 2 of bottom.
    void copyRates(int top, int bottom);
    // "Вставить расценку": the clipboard rows above CurDocRow. Returns the number of rows pasted.
    int pasteRates();
    bool clipboardHasRows();

private:
    void brigInsert(int docAt, int count, const QStringList& ks = {});
    void brigRemove(int docFrom, int count);
    void brigSync();
    void call(const std::function<void()>& f)
    {
        if (f)
            f();
    }

    TUndoJournal journal_;
    TDocGrid& g_;
    TDocState& st_;
    QVector<QStringList>& brig_;
    TToolsHooks h_;
};

} // namespace vort::estimate::tools
