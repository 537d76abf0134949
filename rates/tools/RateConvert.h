#pragma once
#include <QString>
#include <optional>

namespace vort {
class SqlDb;
}

// Filling one currency column of a local rate list from another by a rate of exchange.
namespace vort::rates::tools {

// A converted amount: whole for results of 1 and more, two decimals below 1 ("0,30"), so that
// small prices are not lost as "0".
QString convertedAmount(long double v);

// One stored price converted by the rate; nullopt when nothing is to be written (empty text,
// zero or negative, a range with no positive part). A range "a-b" converts each positive part;
// text that is not a number is copied as it stands.
std::optional<QString> convertPrice(const QString& value, long double rate);

// Converts column src into column dst of a local rate table in one transaction; the source is
// never changed (unless src == dst: then the column is multiplied). Returns the rows written.
// Table and columns are checked against the fixed lists. Throws AppError (nothing written).
int convertRates(SqlDb& price, const QString& table, const QString& src, const QString& dst, long double rate);

} // namespace vort::rates::tools
