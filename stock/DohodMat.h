#pragma once
// The sold-materials report: the sale rows of the cash base's storage, filtered by customer,
// object or period, with the money column added up.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace vort {
class SqlDb;
}

namespace vort::stock {

struct SaleRecord {
    QString id, name, unit, kolvo, price, summa, date, customer, object;
};

struct SalesFilter {
    enum Kind { All, Customer, Object, Period } kind = All;
    QString customer;  // Customer, and Period when not empty
    QString object;    // Object
    QDate begin, end;  // Period, both bounds inclusive
};

// Sale rows in table order; customer and object texts are matched as stored (double quotes
// kept as backquotes) and shown with double quotes again.
QVector<SaleRecord> readSales(SqlDb& cash, const SalesFilter& f);

// Rows of the two views.
QStringList warehouseViewRow(const SaleRecord& r);  // name, unit, qty, price, sum, date, customer, id
QStringList shopViewRow(const SaleRecord& r);       // name, unit, qty, markup, markup sum, date, customer, id, object
// The markup per unit, summa / kolvo as the shortest text; empty for a zero or empty quantity.
QString markupPerUnit(const QString& summa, const QString& kolvo);
// Sum of column 4 ("%.2f").
QString salesTotal(const QVector<QStringList>& rows);

void deleteSale(SqlDb& cash, const QString& id);
// Every sale goes; keys keep counting, so the "s" notes of older estimates name no new sale.
void clearSales(SqlDb& cash);

} // namespace vort::stock
