/*
 * Wraps a rates panel in a set of callbacks, through which the stock side reads the materials
 * rows, writes results back and follows the panel's events. Each callback captures the bare panel
 * pointer and asks the panel afresh when called, so the returned struct holds no data of its own
 * and must not be used after the panel is gone.
 */
#include "app/wire/MaterialsTab.h"

#include "platform/Sql.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ui/Resurse_frame.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QLineEdit>
#include <QTableView>

using vort::SqlDb;

namespace vort::appwire {

vort::stock::TMaterialsTabEnv materialsTabOf(TRatesPanel* p)
{
    vort::stock::TMaterialsTabEnv t;
    t.host = p;
    // The return type is spelled out because a lambda's deduced type drops the reference and would
    // try to copy the database object.
    t.smeta = [p]() -> SqlDb& { return p->context().smeta(); };
    t.listmat = [p] { return p->context().listmat(); };
    t.cash = [p] { return p->context().cash(); };
    t.enableSave = [p] {
        // Looked up at call time, so a hook set later still works and an unset one is skipped.
        if (p->context().enableSave)
            p->context().enableSave();
    };
    t.focusDocument = [p] {
        if (p->context().focusDocument)
            p->context().focusDocument();
    };
    t.rows = [p]() -> const QVector<vort::materials::DocMaterialRow>& { return p->model()->materials(); };
    t.rowCount = [p] { return p->model()->rowCount(); };
    t.selectedRow = [p] { return p->selectedRow(); };
    t.materialsShown = [p] { return p->materialsShown(); };
    t.showMaterials = [p] { p->tabMaterialClick(); };
    t.customersMaterials = [p] { return p->customersMaterials(); };
    t.resourcesShown = [p] { return p->resourcesShown(); };
    t.selectedRate = [p] {
        const auto r = p->selectedRate();
        return vort::stock::TSelectedRate{r.name, r.number, r.unit};
    };
    t.addResource = [p](const QString& name, const QString& unit, const QString& price, const QString& stockId) {
        // Without a resources frame the call adds nothing.
        if (TResurse* res = p->resurse())
            res->addFromMaterialsList(name, unit, price, stockId);
    };
    t.materialsWritten = [p](int row, int col, bool totals) { p->materialsWritten(row, col, totals); };
    t.selectCell = [p](int row, int col) { p->selectCell(row, col); };
    // A missing option counts as switched off.
    t.liveSearchOn = [p] { return p->checkMatLiveSearch() && p->checkMatLiveSearch()->isChecked(); };
    t.viewportToHost = [p](const QPoint& at) { return p->grid()->viewport()->mapTo(p, at); };
    t.commitName = [p](QLineEdit* editor) {
        auto* d = p->grid()->itemDelegate();
        // Commit comes before close: the view stores the editor's text on the first signal and
        // releases the editor on the second. NoHint keeps it from opening a neighbouring cell.
        Q_EMIT d->commitData(editor);
        Q_EMIT d->closeEditor(editor, QAbstractItemDelegate::NoHint);
    };
    t.focusGrid = [p] { p->grid()->setFocus(); };
    t.keyDown = [p] { p->StringGridRasKeyDown(Qt::Key_Down); };
    t.onNameEditor = [p](QObject* receiver, std::function<void(int, QLineEdit*)> f) {
        // With the receiver as context, the connection ends when either side is destroyed.
        QObject::connect(p, &TRatesPanel::materialNameEditor, receiver, std::move(f));
    };
    t.onLiveSearchSwitched = [p](QObject* receiver, std::function<void(bool)> f) {
        if (QAction* opt = p->checkMatLiveSearch())
            QObject::connect(opt, &QAction::toggled, receiver, std::move(f));
    };
    t.onStockChanged = [p](std::function<void(const QString&)> f) {
        // Adapts the panel's two-argument callback to one argument; the second is dropped.
        p->setStockChanged([f = std::move(f)](const QString& stockId, const QString&) { f(stockId); });
    };
    t.setTypeStore = [p](const QString& typeStore) { p->setTypeStore(typeStore); };
    return t;
}

} // namespace vort::appwire
