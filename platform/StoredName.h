#pragma once
#include <QString>

namespace vort {

// A double quote typed in a name (a customer, an object, a contractor) is kept as a back-quote in
// the bases and the document files, which rely on it: names are stored in one form and shown in
// the other.
QString storedName(QString shown);
QString shownName(QString stored);

} // namespace vort
