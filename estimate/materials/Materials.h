#pragma once
#include "estimate/materials/StockSale.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <functional>
#include <utility>

namespace vort {
class SqlDb;
}

// The materials of the open document (table materials of the working base) and the stock and
// sales rows tied to materials taken from the warehouse or shop.
namespace vort::materials {

// One grid row of the materials tab (columns 0..8).
struct DocMaterialRow {
    QString num, name, unit, qty, id, price, sum, note, stockId;
    // A summary row of the layout with cost parts: shown, never edited nor stored.
    bool summary = false;
    bool fromStore() const { return note.contains(u's'); }
    bool customers() const { return note == QStringLiteral("z"); }
    QString saleId() const { return note.mid(1); }
};

// Sum as the grid shows it: "%.2f" when it has a fraction, else "%.0f".
QString materialSumText(long double sum);

class TMaterialsStore {
public:
    // listmat and cash may be null while those bases are not open; a store material then cannot
    // be changed.
    TMaterialsStore(SqlDb& smeta, SqlDb* listmat, SqlDb* cash, StoreMode mode = StoreMode::Warehouse);

    // ReadSqlMAT: rows in numpos order, numbered 1..n; rows without numpos get theirs stored.
    // A base without numpos gains the column first.
    QVector<DocMaterialRow> load();

    // StringGridRasCanEditCell: the price of a store material is fixed; the sum never typed.
    static bool canEdit(const DocMaterialRow& r, int col);

    struct EditResult {
        DocMaterialRow row;
        QString warning;  // OverStockWarning when the quantity was cut to the stock
    };
    // StringGridRasEditCellDone for column col with the typed text. Quantity and price are read
    // (conversion message on failure, nothing written); the sum follows; for a store material the
    // quantity moves stock and sale. Stock, sale and material change in one transaction across
    // the three bases, so a failure leaves all three as they were. Abandoning an edit writes nothing.
    // The sale's money follows the store mode (the row's sum, or the shop's markup).
    EditResult editCell(const DocMaterialRow& before, int col, const QString& text, const QDate& docDate);

    // ToolRasAddRowClick: a new row at the end (numpos = index); note "z" for a customer's material.
    DocMaterialRow addRow(int index, bool customers);
    // The place after every stored material (for a row added while the list is not shown).
    int nextPosition();
    // ToolRasInsRowClick: a new row before 'at'; all rows renumbered and rewritten.
    void insertRow(QVector<DocMaterialRow>& rows, int at, bool customers);
    // ToolRasDelRowClick: a store material returns its quantity to the stock (re-creating a sold-out
    // row) and its sale is deleted; then the row goes and the rest are renumbered and rewritten.
    void deleteRow(QVector<DocMaterialRow>& rows, int at, const QDate& docDate);
    // A store material about to be taken over by another material (the live search writes a new
    // pick into it): its quantity goes back to the stock, as a deletion gives it back, and its
    // sale row is deleted; the row stays, without quantity and no longer tied to a sale. A row
    // without a sale is left alone.
    void returnSale(const DocMaterialRow& r, const QDate& docDate);
    // Up on an empty last row: the row goes, with its materials row when it has one. True when
    // a materials row was deleted.
    bool removeEmpty(const DocMaterialRow& r);

    // Called with (stock id, new stock quantity) after a stock change, for the warehouse view.
    std::function<void(const QString&, const QString&)> stockChanged;

private:
    // Inside a sale transaction: the material's quantity back to its stock row, or to the lot made
    // again when that row is gone; the sale row deleted. Gives the stock key and quantity written.
    std::pair<QString, QString> giveBack(SqlDb& db, const DocMaterialRow& r, const QDate& docDate);
    QString insertStock(SqlDb& db, const StockRow& lot, const QString& qty, const QDate& docDate);

    SqlDb& smeta_;
    SqlDb* listmat_;
    SqlDb* cash_;
    StoreMode mode_;
};

} // namespace vort::materials
