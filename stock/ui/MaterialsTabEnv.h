#pragma once
#include "estimate/materials/Materials.h"

#include <QPoint>
#include <QString>
#include <QVector>
#include <functional>

class QLineEdit;
class QObject;
class QWidget;

namespace vort {
class SqlDb;
}

namespace vort::stock {

// The rate a list material would join as a resource.
struct TSelectedRate {
    QString name, number, unit;
};

// What the materials lists and the live material search need of the rates panel's materials tab
// and its resources frame. The workspace fills it from the panel, so stock drives none of the
// panel's widgets. Left empty where there is no panel: taking a material then does nothing.
struct TMaterialsTabEnv {
    bool filled() const { return bool(rows); }

    QWidget* host = nullptr;  // the panel: the live search's drop-down floats over it
    std::function<SqlDb&()> smeta;
    std::function<SqlDb*()> listmat, cash;  // null while that base is not open
    std::function<void()> enableSave, focusDocument;  // either may be empty

    std::function<const QVector<materials::DocMaterialRow>&()> rows;  // the rows the tab shows
    std::function<int()> rowCount;                           // rows of the grid, the empty one included
    std::function<int()> selectedRow;
    std::function<bool()> materialsShown;
    std::function<void()> showMaterials;       // tabMaterialClick
    std::function<bool()> customersMaterials;  // "Материалы заказчика"
    std::function<bool()> resourcesShown;
    std::function<TSelectedRate()> selectedRate;
    // Into the selected rate's resources; nothing while the resources frame is closed.
    std::function<void(const QString& name, const QString& unit, const QString& price, const QString& stockId)>
        addResource;
    // The tab reads its rows again after stock wrote them (totals: the document's totals follow).
    std::function<void(int row, int col, bool totals)> materialsWritten;
    std::function<void(int row, int col)> selectCell;

    // The name editor and the live search.
    std::function<bool()> liveSearchOn;                     // "Живой поиск материалов" ticked
    std::function<QPoint(const QPoint&)> viewportToHost;    // a point of the grid's viewport on the host
    std::function<void(QLineEdit* editor)> commitName;      // the editor's text written as typed; editor closed
    std::function<void()> focusGrid;
    std::function<void()> keyDown;                          // Down on the grid: past the last row a new one
    // Hooks stock hangs on the tab, each alive while receiver is: a name editor opened, the live
    // search switched, a stock row the tab moved (stock key).
    std::function<void(QObject* receiver, std::function<void(int row, QLineEdit* editor)>)> onNameEditor;
    std::function<void(QObject* receiver, std::function<void(bool on)>)> onLiveSearchSwitched;
    std::function<void(std::function<void(const QString& stockId)>)> onStockChanged;
    std::function<void(const QString& typeStore)> setTypeStore;  // the warehouse window switched the store mode
};

} // namespace vort::stock
