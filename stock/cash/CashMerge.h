#pragma once

class TModuleSQL;

namespace vort::stock::cash {

// Merges the mobile copy cashbasemobail.db beside the cash base into the cash base and the people
// base: the older column sets of both bases are upgraded, the people base's customers and objects
// go into the cash base, then receipts, sales, customers, objects and cash rows of the mobile copy
// are copied in (a row whose key exists replaces that row, the others are appended). A missing
// mobile copy is made empty. The mobile connection is closed afterwards, also after a failure.
// Used when another cash base is opened and by the mobile exchange after a download.
void CompareZakazAndObject(TModuleSQL& m);

} // namespace vort::stock::cash
