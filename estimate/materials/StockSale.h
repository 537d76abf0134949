#pragma once
// Stock and sales: the warehouse stock (storage of listmat.db), the sale rows (storage of the
// cash base) and the estimate's materials (materials of the working base) change together.
// Every move runs in one SQLite transaction on the working base's connection with the other two
// bases attached, so the three files change together or not at all.
#include <QDate>
#include <QString>

#include <memory>

namespace vort {
class SqlDb;
class SqlStmt;
}

namespace vort::materials {

enum class StoreMode { Warehouse, Shop };  // TypeStore "Склад" / "Магазин"
inline StoreMode storeModeOf(const QString& typeStore)
{
    return typeStore == QStringLiteral("Магазин") ? StoreMode::Shop : StoreMode::Warehouse;
}
inline QString storeModeText(StoreMode m)
{
    return m == StoreMode::Shop ? QStringLiteral("Магазин") : QStringLiteral("Склад");
}

inline const QString OverStockWarning = QStringLiteral("Превышает имеющееся количество");
inline const QString WrittenOffInfo = QStringLiteral("Списано");

// A list price as the estimate and the resources take it: blanks dropped, "." read as ",", then
// the leading digits and commas ("1 250.50 руб" gives "1250,50").
QString cleanListPrice(const QString& text);

// A typed quantity of a sale or an addition: "." read as ","; not a number, 0 or below is
// refused with an AppError.
long double requirePositiveQuantity(const QString& text);

// The working base's connection with listmat.db attached as "mat" and the cash base as "cash",
// inside one write transaction. The attachments follow the read-only state of the given
// connections. Rolled back and detached on destruction unless committed.
class TSaleTransaction {
public:
    TSaleTransaction(SqlDb& smeta, SqlDb& listmat, SqlDb& cash);
    ~TSaleTransaction();
    TSaleTransaction(const TSaleTransaction&) = delete;
    TSaleTransaction& operator=(const TSaleTransaction&) = delete;
    SqlDb& db() { return db_; }
    void commit();

private:
    void detach();
    SqlDb& db_;
    bool open_ = false;
    bool attached_[2] = {false, false};
};

// One stock row as stored.
struct StockRow {
    bool present = false;
    QString id, name, unit, kolvo, price, sale, summa, minlimit, data;
    // The price a sale books and the list shows: the purchase price in the warehouse; in the shop
    // the sale price when set, else the purchase price.
    QString shownPrice(StoreMode mode) const;
};
// The storage columns a stock row is read from, in the order stockRowAt takes them.
inline constexpr const char* kStockColumns = "id, namemat, edizm, kolvo, price, sale, summa, minlimit, data";
// The stock row a statement selecting kStockColumns (first) stands on.
StockRow stockRowAt(SqlStmt& st);
// Reads a stock row by key on a connection where listmat's storage is `table` ("storage" on
// listmat.db itself, "mat.storage" inside a sale transaction).
StockRow readStockRow(SqlDb& db, const QString& id, const QString& table = QStringLiteral("storage"));

struct SaleInput {
    QString stockId;     // the stock row sold from
    QString materialId;  // the materials row (_id) that receives the sale
    QString numpos;      // its position in the materials view
    QString quantity;    // as typed
    QString customer, object;  // the main window's texts
    QDate date;          // the document date
};

struct SaleResult {
    enum Status { Sold, OverStock, NoStock } status = NoStock;
    StockRow stock;       // as read in the transaction, before the sale
    QString qty;          // quantity sold, decimal comma
    QString price;        // the estimate row's price (the stock's shown price, cleaned)
    QString sum;          // quantity × price, "%.2f"
    QString saleId;       // key of the new sale row
    QString note;         // "s" + saleId
    QString remaining;    // stock left, shortest text
    bool stockDeleted = false;  // nothing left: the stock row was deleted ("Списано")
};

struct AddResult {
    enum Status { Added, OverStock, NoStock } status = NoStock;
    QString stockKolvo;  // the stock quantity read in the transaction
    QString qty, sum;    // the material row's new quantity and sum
    QString remaining;
    bool stockDeleted = false;
};

class TStockSale {
public:
    TStockSale(SqlDb& smeta, SqlDb& listmat, SqlDb& cash, StoreMode mode);

    // Sells the typed quantity of a stock row into a materials row: the stock is read in the
    // same transaction that writes the sale row, the material (quantity, price, sum, note "s" +
    // sale key, edras = stock key) and the remaining stock (or deletes the row at zero). A
    // quantity above the stock writes nothing and gives OverStock; a stock row gone gives NoStock.
    SaleResult sell(const SaleInput& in);

    // Adds a quantity to a material sold earlier (note "s" + sale key, edras = stock key): the
    // sale row and the stock follow. Above the stock, or its stock row gone (stockKolvo "0"):
    // OverStock, nothing written, as a sale never bills what the stock did not give. A material
    // without a sale: NoStock, the caller updates the material alone.
    AddResult addToSold(const QString& materialId, const QString& added);

private:
    SqlDb& smeta_;
    SqlDb& listmat_;
    SqlDb& cash_;
    StoreMode mode_;
};

// The sale row's money column: the row's sum in the warehouse, the markup earned in the shop
// ((sale − price) × quantity; sale missing: the shown price stands in).
QString saleSumText(StoreMode mode, const StockRow& stock, long double qty, const QString& rowSum);

// The remaining-stock step on a connection where listmat's storage is `table`: r > 0 writes the
// quantity (and in the warehouse the value at the purchase price), r = 0 deletes the row.
// Returns true when the row was deleted.
bool writeRemainingStock(SqlDb& db, const QString& table, StoreMode mode, const StockRow& stock, long double r);

} // namespace vort::materials
