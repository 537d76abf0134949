/*
 * Swaps double quotes and back-quotes in a by-value copy, one function per direction.
 */
#include "platform/StoredName.h"

namespace vort {

QString storedName(QString shown) {
    return shown.replace(QLatin1Char('"'), QLatin1Char('`'));
}

QString shownName(QString stored) {
    return stored.replace(QLatin1Char('`'), QLatin1Char('"'));
}

} // namespace vort
