#pragma once
#include <QString>
#include <QVector>

namespace vort {
class SqlDb;
}

// The rate and resource tables of the price base as the estimate, the rate lists and the live
// search all read them.
namespace vort::estimate {

// Table names that reach SQL text are taken only from these fixed lists.
bool isPriceTable(const QString& name);     // "price1", "price2"
bool isResourceTable(const QString& name);  // "resurs1", "resurs2", "resurs_s"

// The text of a price cell as a number text: blanks gone, "." -> ",", a range cut to its first number.
QString priceNumberText(const QString& price);

// One resource of a rate; a nameless first row carries the rate's material cost in cena.
struct RateResource {
    QString name, edizm, cena;
};

// The resources of rate ras in resource table resTable, in table order (id, the rowid alias).
// AppError when resTable is not a resource table.
QVector<RateResource> readRateResources(SqlDb& priceDb, const QString& resTable, const QString& ras);

// Adds to table materials each named resource whose name is not there yet, in one transaction.
// Returns how many rows were added.
int addMissingMaterials(SqlDb& smetaDb, const QVector<RateResource>& resources);

} // namespace vort::estimate
