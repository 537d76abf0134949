#pragma once
#include "sheetdocs/writers/ExportInputs.h"

#include <QStringList>

// The extras page as the 30 rows of the document header that hold it (the extras block of table
// parametrs), and back. The currency row inside the block belongs to the document state and is
// left as it is.
namespace vort::wire {

vort::writers::TExtras extrasFromRows(const QStringList& rows);
void extrasIntoRows(const vort::writers::TExtras& x, QStringList& rows);

} // namespace vort::wire
