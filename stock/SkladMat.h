#pragma once
// The warehouse and shop window's logic: the stock rows of listmat.db as the two grids show
// them, their colours and totals, the edits, taking the estimate's materials in, and the
// workbook import and export.
#include "estimate/materials/StockSale.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace vort {
class SqlDb;
}

namespace vort::stock {

using materials::StockRow;
using materials::StoreMode;

// Grid columns. Warehouse: name, unit, qty, price, sum, limit, id, date.
// Shop: name, unit, qty, purchase price, markup, sale price, id, date.
enum SkladCol { ColName = 0, ColUnit, ColQty, ColPrice, ColSum, ColLimit, ColId, ColDate };
enum ShopCol { ShopMarkup = 4, ShopSale = 5 };

using StockGridRow = QStringList;  // 8 cells

// Rows of the view of the mode, in table order (upgrading an older table first).
QVector<StockGridRow> readStockView(SqlDb& listmat, StoreMode mode);
StockGridRow warehouseRow(const StockRow& s);
StockGridRow shopRow(const StockRow& s);

// Warehouse: every row with quantity and price gets its sum (quantity × price, "%.2f"); the total
// is their sum. Shop: the sum over the rows of quantity × markup.
QString recalcTotals(QVector<StockGridRow>& rows, StoreMode mode);

// The quantity cell's colour against the limit (0xRRGGBB), nullopt without a colour.
std::optional<unsigned> quantityColour(const QString& qty, const QString& limit);
inline constexpr unsigned kLimitReached = 0xFFFFBD;  // $BDFFFF
inline constexpr unsigned kBelowLimit = 0xFAC4C1;    // $C1C4FA
inline constexpr unsigned kSalePriceFill = 0xDBFCD9; // $D9FCDB

// An edit of a cell: the row's texts follow ("." read as "," from the quantity on; the shop's
// markup and sale price follow each other) and the row is written by its id. The stored sum
// follows each quantity or price edit in the warehouse; a shop edit stores month, year and the
// compare key of the row's date.
void editStockCell(SqlDb& listmat, StoreMode mode, StockGridRow& row, int col, const QString& text);

// A new empty shop row dated `date`; gives its id.
QString addShopRow(SqlDb& listmat, const QDate& date);

// An estimate material taken into stock: the first stock row whose name and price equal it
// (index into rows), or nullopt.
struct EstimateMaterial {
    QString name, unit, qty, price, sum;
};
std::optional<int> matchingStockRow(const QVector<StockGridRow>& rows, const EstimateMaterial& m);
// Not matched: a new stock row (date, name, unit, qty, price, sum, customer); gives the grid row.
StockGridRow takeIntoStock(SqlDb& listmat, const EstimateMaterial& m, const QDate& date, const QString& client);
// The quantity dialog's total written into a matched stock row (whole numbers without a fraction).
void setStockQuantity(SqlDb& listmat, StockGridRow& row, long double total);

void deleteStockRow(SqlDb& listmat, const QString& id);
// Every stock row goes; keys keep counting, so estimate rows sold earlier name no new row.
void clearStock(SqlDb& listmat);

// Export of the view of the mode (ids left out) and the import of such a workbook.
QString exportFileName(StoreMode mode);
void exportStock(const QVector<StockGridRow>& rows, StoreMode mode, const QString& path);

struct StockImport {
    StoreMode mode = StoreMode::Warehouse;  // told by the headings
    QVector<QStringList> rows;              // A..G of each line after the first
};
// Reads and checks the whole workbook; throws AppError when it cannot be read.
StockImport readStockImport(const QString& path);
// Replaces the stock by the rows read, in one transaction.
void replaceStock(SqlDb& listmat, const StockImport& in);

} // namespace vort::stock
