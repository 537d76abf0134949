#pragma once
#include "rates/ui/RatesPanel_frame.h"

class TModuleSQL;

// The panel's bases taken from the data module: price, working, materials and cash bases, each
// opened on first use (a failure to open reaches the panel, which shows it).
TRatesContext ratesContextFor(TModuleSQL& module, TDocGrid& doc, TDocState& docState, vort::IMessageService& msg);
