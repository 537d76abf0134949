/*
 * Converts between date-times and serials whose fraction is the time of day, so 0.5 is noon on the
 * base day.
 */
#include "workbook/SerialDate.h"

#include <cmath>

namespace vort::sheet {

double dateToSerial(const QDateTime& dt) {
    static const QDate base(1899, 12, 30);
    double days = double(base.daysTo(dt.date()));
    double secs = dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 1000.0 : 0;
    return days + secs / 86400.0;
}

QDateTime serialToDate(double serial) {
    static const QDate base(1899, 12, 30);
    if (!std::isfinite(serial) || serial < -700000 || serial > 3000000) return QDateTime(base, QTime(0, 0));
    double day = std::floor(serial);
    int ms = int(std::llround((serial - day) * 86400000.0));
    // Rounding can reach a full 24 hours, which is no valid time, so it carries into the next day.
    if (ms >= 86400000) { ms = 0; day += 1; }
    return QDateTime(base.addDays(qint64(day)), QTime::fromMSecsSinceStartOfDay(ms));
}

} // namespace vort::sheet
