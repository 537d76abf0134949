#pragma once
#include "schemes/ui/ElectroSketchView.h"
#include "schemes/SchemeStore.h"

#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace vort::schemes::ui {

// The electrics of one wall: the device lines with places, height and count, the wall sketch, and
// the wall's length and height shared with the wall editor. Every change of a line with a count
// rewrites the wall's device rows in one transaction.
class TFrameEL : public QWidget {
    Q_OBJECT
public:
    TFrameEL(TSchemeStore& store, std::function<QString()> schemeName, int wall, QWidget* parent = nullptr);

    int wall() const { return wall_; }
    // The stored wall: its lines (one empty line without any) and sizes; then ReadGridValue.
    void fill(const TWall& w) { fill(w, w.devices); }
    // The wall's sizes with the lines as the editor last listed them (lines not counted yet
    // included).
    void fill(const TWall& w, const QVector<TDevice>& lines);
    // Length and height only (after a size went into the store elsewhere).
    void refreshSizes(const TWall& w);
    const QVector<TDevice>& lines() const { return lines_; }
    // Device pickers open below the grid.
    int pickerCount() const;
    void setPickerCount(int n);

    void WriteSQLvalue();
    void ReadGridValue();
    void btnAddClick();
    void btnDelClick();
    void btnClearClick();
    // A picker item (tab 0 "Розетки", 1 "Выключатели", 2 "Прочее") added as the picker does.
    void addPickerItem(const QString& item, int tab);

    // The block composer: the devices of the block, or nothing when cancelled. Set by default to
    // the modal composer window; tests replace it.
    std::function<std::optional<QStringList>(bool socketsFirst)> composeBlock;
    // Says why an input was refused (a count or a line beyond the limits).
    std::function<void(const QString&)> warn;

    QGroupBox* GroupL;
    QTableWidget* GridDevice;
    QPushButton* btnAdd;
    QPushButton* btnDel;
    QPushButton* btnClear;
    QLineEdit* LW;
    QLineEdit* LH;
    QLabel* LabelLH;
    QWidget* ScrollBoxAddDevice;
    TElectroSketchView* PL1;

Q_SIGNALS:
    // Something went into the store (device rows, or a size: floor true).
    void stored(bool floor);
    // The lines changed without a write: the electrics list is computed again.
    void electroChanged();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showLines();
    void markHeights();
    void tooManyLines();
    void GridDeviceEditCellDone(int row, int col);
    void put(const std::function<void(const QString&)>& write, QLineEdit* e, bool height);

    TSchemeStore& store_;
    std::function<QString()> name_;
    int wall_;
    QVector<TDevice> lines_;
    bool filling_ = false;
    QVBoxLayout* pickers_;
};

} // namespace vort::schemes::ui
