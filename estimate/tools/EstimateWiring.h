#pragma once
#include "estimate/tools/BrigadeView.h"
#include "estimate/tools/RowTools.h"

#include <functional>

class TDocGrid;
struct TDocState;
class TInWord;

namespace vort {
class SqlDb;
}

// The row tools and the brigade page wired to the estimate's own routines: renumbering, the
// materials of a rate, the delete command's grid part and the totals pair.
namespace vort::estimate::tools {

struct TEstimateContext {
    TDocGrid& grid;
    TDocState& st;
    SqlDb& smeta;  // working base (materials)
    SqlDb& price;  // rate lists and resources
    // The base of the coefficient query; it changes when a document gets its file.
    std::function<SqlDb&()> koef;
    TInWord& words;
    QVector<QStringList>& brigade;
    std::function<void()> EnableSave;
    // After every totals run: the window shows documentTotal and the words again.
    std::function<void()> totalsChanged = {};
};

// Calculated is Calculated2 then Calculated1 (which hands over to Calculated3 on the brigade page).
TToolsHooks estimateHooks(const TEstimateContext& c);
// Calculated3 and the totals it leaves in TDocState (worksTotal, EditSumBrig).
TBrigadeHooks brigadeHooks(const TEstimateContext& c);

} // namespace vort::estimate::tools
