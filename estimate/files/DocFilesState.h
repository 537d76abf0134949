#pragma once
#include "estimate/files/WorkingBase.h"

struct TDocState;

// Header rows <-> the document state the estimate code keeps. Rows the state has no field for
// (number, customer, object, contractor, name of works, most extras) are left as they are: the
// window fills them from its own controls.
namespace vort::docfiles {

void paramsFromDocState(const TDocState& s, TDocParams& p);
void docStateFromParams(const TDocParams& p, int rowsRead, TDocState& s);

} // namespace vort::docfiles
