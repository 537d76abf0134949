#pragma once
#include <QDateTime>

namespace vort::sheet {

// Spreadsheet date serials: days since 1899-12-30 and back.
double dateToSerial(const QDateTime& dt);
QDateTime serialToDate(double serial);

} // namespace vort::sheet
