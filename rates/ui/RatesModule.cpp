/*
 * Binds the panel's context to the data module's four connections through lambdas that capture the
 * module by reference, so the module must outlive the returned context.
 */
#include "rates/ui/RatesModule.h"

#include "dbstore/ModuleSQL_m.h"

TRatesContext ratesContextFor(TModuleSQL& m, TDocGrid& doc, TDocState& docState, vort::IMessageService& msg)
{
    return TRatesContext([&m]() -> vort::SqlDb& { return m.FDConnectionPrice.db(); },
                         [&m]() -> vort::SqlDb& { return m.FDConnectionSmeta.db(); },
                         [&m]() -> vort::SqlDb* { return &m.FDConnectionMat.db(); },
                         [&m]() -> vort::SqlDb* { return &m.FDConnectionCash.db(); }, doc, docState, msg);
}
