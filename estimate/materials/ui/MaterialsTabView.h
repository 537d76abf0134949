#pragma once
#include "estimate/materials/MaterialsTab.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QAbstractProxyModel;
class QAction;
class QLineEdit;
class QTableView;
class QWidget;

namespace vort {
class SqlDb;
}

namespace vort::materials {

// The bases the tab's rows live in, each asked for when it is needed (asking may open it);
// listmat and cash give null while not available.
struct TMaterialsBases {
    std::function<SqlDb&()> smeta;
    std::function<SqlDb*()> listmat;
    std::function<SqlDb*()> cash;
};

// The rate a material from the lists would join as a resource.
struct TResourceRate {
    QString name, number, unit;
};

// The materials tab as the materials lists and the live material search use it: its rows, its
// cursor and its name editor, and what only the panel hosting the tab can do (show it, read it
// again after the bases changed, the selected rate's resources), which that panel implements.
class TMaterialsTabView : public QObject {
    Q_OBJECT
public:
    // The grid shows the rows through proxy (null: directly); liveSearch is the option "Живой
    // поиск материалов" (null: never on).
    TMaterialsTabView(QWidget* host, QTableView* grid, const QAbstractProxyModel* proxy,
                      const TMaterialsTabRows& rows, TMaterialsBases bases, QAction* liveSearch);

    const TMaterialsTabRows& rows() const { return rows_; }
    const TMaterialsBases& bases() const { return bases_; }
    QWidget* host() const { return host_; }  // the live search's drop-down floats over it
    int selectedRow() const;                 // -1 when no cell is current
    void selectCell(int row, int col);
    bool liveSearchOn() const;
    QPoint viewportToHost(const QPoint& at) const;
    // The editor's text written as typed, the editor closed.
    void commitName(QLineEdit* editor);
    // The grid focused on the name cell below row; past the last row a new one.
    void stepBelow(int row);

    virtual void focusDocument() = 0;  // the document's first page to front
    virtual bool shown() const = 0;
    virtual void show() = 0;
    virtual bool customersMaterials() const = 0;  // "Материалы заказчика"
    // The rows read again after the bases changed, the cell selected (totals: the document's
    // totals follow).
    virtual void written(int row, int col, bool totals) = 0;
    // The selected rate while its resources are shown (an empty one when none is selected);
    // nothing while they are not shown.
    virtual std::optional<TResourceRate> resourcesRate() const = 0;
    // Into the selected rate's resources; nothing while they are not shown.
    virtual void addResource(const QString& name, const QString& unit, const QString& price,
                             const QString& stockId) = 0;

Q_SIGNALS:
    void nameEditorOpened(int row, QLineEdit* editor);
    void liveSearchSwitched(bool on);
    // The tab moved a stock row (its key).
    void stockMoved(const QString& stockId);

protected:
    // Down on the grid: past the last row a new one.
    virtual void stepDown() = 0;

private:
    QWidget* host_;
    QTableView* grid_;
    const QAbstractProxyModel* proxy_;
    const TMaterialsTabRows& rows_;
    TMaterialsBases bases_;
    QAction* liveSearch_;
};

} // namespace vort::materials
