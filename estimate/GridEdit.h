#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/RateTables.h"

#include <QChar>
#include <QString>
#include <QVector>
#include <optional>

namespace vort {
class SqlDb;
}

// Cell-level rules of the estimate grid: what may be edited, the key filter, what an edit
// recomputes, and the materials that the rows' rates consume.
namespace vort::estimate {

bool canEditCell(const TDocGrid& g, int col, int row);
// Only item rows can be dragged.
bool canDragRow(const TDocGrid& g, int row);
// Key filter of a typed character: "." becomes "," in number columns (4 and right);
// nullopt when the character is refused.
std::optional<QChar> filterKey(int col, QChar ch);
// Text put into a cell, typed or pasted: the refusal message ("\"…\" не является числом") when
// a number column gets text that is not one plain number in range, else nullopt. Empty text and
// text columns are always accepted.
std::optional<QString> numberEntryRefusal(int col, const QString& text);
// Largest magnitude a number cell takes: twelve digits before the comma.
constexpr long double MaxCellNumber = 1e12L;
// Text typed into a cell while editing (SetEditText): "работа" is copied into the price at once.
void onEditText(TDocGrid& g, int col, int row, const QString& text);

// Units of the column-3 drop-down.
QStringList unitItems();

// What the window must do after an edit finished.
struct EditDone {
    bool resources = false;  // SearchAndWriteResurse(recRas, namePrice)
    QString recRas, namePrice;
};
// StringGridDocEditCellDone without the window: renumbering after a name edit, the cost parts,
// price and sum after a number edit. Number text typed with "." or blanks is normalised.
EditDone editCellDone(TDocGrid& g, TDocState& st, int col, int row);

// What each named material of rate recRas of resource table namePrice comes to over the whole
// document (each name once, in the rate's order): the rates' quantities times their norms.
struct MaterialNeed {
    RateResource resource;
    long double need = 0;
};
QVector<MaterialNeed> materialNeeds(SqlDb& priceDb, const TDocGrid& g, const QString& recRas,
                                    const QString& namePrice);

// Recomputes in table materials every material of rate recRas of resource table namePrice from
// the whole document's consumption (SearchAndWriteResurse). One transaction.
void SearchAndWriteResurse(SqlDb& smetaDb, SqlDb& priceDb, const TDocGrid& g, const QString& recRas,
                           const QString& namePrice);

// Deletes rows top..bottom of the document: quantities to 0, materials recomputed, rows removed
// (the only row is cleared). Headings and totals are renumbered.
void deleteDocRows(SqlDb& smetaDb, SqlDb& priceDb, TDocGrid& g, TDocState& st, int top, int bottom);

// Table materials as a deletion found and left it, for its undo: one row per material, _id first.
QVector<QStringList> readMaterialRows(SqlDb& smetaDb);
// The rows a deletion changed (before and after), as text the undo journal keeps; empty when
// nothing changed.
QString materialChanges(const QVector<QStringList>& before, const QVector<QStringList>& after);
// Takes back what a deletion did to table materials, row by row, where the row is still as the
// deletion left it: a quantity lowered goes up again, a material removed comes back. A row the
// user changed or typed since stays as it is, and so does a removed material whose name is in the
// list again. One transaction.
void undoMaterialChanges(SqlDb& smetaDb, const QString& changes);

// Rate control: rows with the rate code of row n whose name, unit or price differ.
QVector<int> rateConflicts(const TDocGrid& g, int n);

// Down on the last row (at most one row selected, last name filled): appends a row.
bool downOnLastRow(TDocGrid& g, TDocState& st, int selectedRows);
// Up while the last row holds nothing and two or more data rows exist: removes it.
bool upRemovesEmptyLastRow(TDocGrid& g);

// Quantity top-up: the row's quantity and sum from the new total.
void setTopUpQuantity(TDocGrid& g, int row, long double qty);

} // namespace vort::estimate
