#pragma once
#include <QString>

namespace vort::sheet {

// Shows a number through a spreadsheet number format the Russian way: decimal comma, a blank
// between thousands, dates as "dd.mm.yyyy". Handles General, 0, 0.00, #,##0.00, percent, text "@",
// literal text in quotes, sections for negative and zero values and the date and time codes.
QString formatNumber(double v, const QString& fmt);
// True when the format shows dates or times.
bool isDateFormat(const QString& fmt);

} // namespace vort::sheet
