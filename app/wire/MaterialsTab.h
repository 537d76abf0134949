#pragma once
#include "stock/ui/MaterialsTabEnv.h"

class TRatesPanel;

namespace vort::appwire {

// What the materials lists may do with the rates panel's materials tab: the panel seen through
// the callbacks the stock side declares (the main window and the stock tests fill it alike).
vort::stock::TMaterialsTabEnv materialsTabOf(TRatesPanel* p);

} // namespace vort::appwire
