#pragma once
#include "schemes/ElectroSketch.h"

#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;
class QTabWidget;

namespace vort::schemes::ui {

// The block composer: up to five sockets and switches in one frame, previewed as they will show
// on the wall sketch.
class TAddElectroBlock : public QWidget {
    Q_OBJECT
public:
    TAddElectroBlock(bool socketsFirst, QWidget* parent = nullptr);

    QStringList devices() const;  // device names in list order
    QVector<TSketchPiece> preview() const { return preview_; }

    void btnAddDeviceClick();
    void btnDelClick();
    void ViewDevice();

    QTabWidget* PageControl1;
    QListWidget* ListBox1;
    QListWidget* ListBox2;
    QPushButton* btnAddDevice;
    QWidget* pnl;
    QPushButton* btnDel;
    QListWidget* ListBoxBlock;
    QPushButton* btnInsert;
    QPushButton* RzBitBtn1;

Q_SIGNALS:
    void inserted();  // "Вставить блок в схему"
    void closed();    // "Закрыть"

protected:
    void showEvent(QShowEvent* e) override;

private:
    QVector<TSketchPiece> preview_;
};

} // namespace vort::schemes::ui
