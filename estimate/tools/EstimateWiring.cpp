/*
 * Binds the estimate's routines to one context as two sets of callbacks. The lambdas hold their
 * own copy of the context, but the grid, state, bases, words and brigade rows in it are
 * references, so those objects must outlive the hooks.
 */
#include "estimate/tools/EstimateWiring.h"

#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/GridEdit.h"
#include "estimate/InWord.h"
#include "estimate/Sections.h"
#include "estimate/Totals.h"

namespace vort::estimate::tools {

TToolsHooks estimateHooks(const TEstimateContext& c)
{
    TToolsHooks h;
    h.SetNumRazdel = [c] { vort::estimate::SetNumRazdel(c.grid, c.st); };
    h.Calculated = [c] {
        // koef() is called at every run rather than once here, so hooks built early still follow a
        // base that is replaced later.
        SqlDb& k = c.koef();
        vort::estimate::Calculated2(c.smeta, k, c.grid, c.st);
        vort::estimate::Calculated1(c.grid, k, c.st, c.words, &c.brigade);
        if (c.totalsChanged)
            c.totalsChanged();
    };
    h.SearchAndWriteResurse = [c](const QString& rec, const QString& np) {
        // A name that is not a resource table is skipped without an error, and the materials stay
        // as they are.
        if (vort::estimate::isResourceTable(np))
            vort::estimate::SearchAndWriteResurse(c.smeta, c.price, c.grid, rec, np);
    };
    h.EnableSave = c.EnableSave;
    h.DeleteDocRows = [c](int top, int bottom) {
        vort::estimate::deleteDocRows(c.smeta, c.price, c.grid, c.st, top, bottom);
    };
    h.readMaterials = [c] { return vort::estimate::readMaterialRows(c.smeta); };
    h.undoMaterials = [c](const QString& changes) { vort::estimate::undoMaterialChanges(c.smeta, changes); };
    return h;
}

TBrigadeHooks brigadeHooks(const TEstimateContext& c)
{
    TBrigadeHooks h;
    h.Calculated3 = [c] {
        vort::estimate::Calculated3(c.brigade, c.grid, c.koef(), c.st, c.words);
        if (c.totalsChanged)
            c.totalsChanged();
    };
    h.workTotal = [c] { return c.st.worksTotal; };
    h.brigadeTotal = [c] { return c.st.EditSumBrig; };
    h.EnableSave = c.EnableSave;
    return h;
}

} // namespace vort::estimate::tools
