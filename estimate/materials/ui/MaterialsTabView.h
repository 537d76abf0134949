#pragma once
#include "estimate/materials/MaterialsTab.h"

#include <QObject>
#include <QPoint>
#include <QString>

class QAbstractProxyModel;
class QAction;
class QLineEdit;
class QTableView;
class QWidget;

namespace vort {
class SqlDb;
}

namespace vort::materials {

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
                      const TMaterialsTabRows& rows, QAction* liveSearch);

    const TMaterialsTabRows& rows() const { return rows_; }
    QWidget* host() const { return host_; }  // the live search's drop-down floats over it
    int selectedRow() const;                 // -1 when no cell is current
    void selectCell(int row, int col);
    bool liveSearchOn() const;
    QPoint viewportToHost(const QPoint& at) const;
    // The editor's text written as typed, the editor closed.
    void commitName(QLineEdit* editor);
    void focusGrid();

    // The bases the rows live in; listmat and cash are null while not open.
    virtual SqlDb& smeta() const = 0;
    virtual SqlDb* listmat() const = 0;
    virtual SqlDb* cash() const = 0;
    virtual void documentEdited() = 0;  // the document may be saved
    virtual void focusDocument() = 0;   // the document's first page to front
    virtual bool shown() const = 0;
    virtual void show() = 0;
    virtual bool customersMaterials() const = 0;  // "Материалы заказчика"
    // The rows read again after the bases changed, the cell selected (totals: the document's
    // totals follow).
    virtual void written(int row, int col, bool totals) = 0;
    // Down on the grid: past the last row a new one.
    virtual void stepDown() = 0;
    virtual bool resourcesShown() const = 0;
    virtual TResourceRate selectedRate() const = 0;
    // Into the selected rate's resources; nothing while they are not shown.
    virtual void addResource(const QString& name, const QString& unit, const QString& price,
                             const QString& stockId) = 0;
    // The warehouse window switched the store mode.
    virtual void setStoreMode(const QString& typeStore) = 0;

Q_SIGNALS:
    void nameEditorOpened(int row, QLineEdit* editor);
    void liveSearchSwitched(bool on);
    // The tab moved a stock row (its key).
    void stockMoved(const QString& stockId);

private:
    QWidget* host_;
    QTableView* grid_;
    const QAbstractProxyModel* proxy_;
    const TMaterialsTabRows& rows_;
    QAction* liveSearch_;
};

} // namespace vort::materials
