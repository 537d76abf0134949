#pragma once
#include <QWidget>

class QListWidget;
class QPushButton;
class QTabWidget;

namespace vort::schemes::ui {

class TFrameEL;

// The device picker inside a wall's electrics editor: sockets, switches and the other devices,
// each added as a line with its defaults; "Собрать блок" opens the block composer.
class TAddElectroDevice : public QWidget {
    Q_OBJECT
public:
    TAddElectroDevice(TFrameEL* editor, QWidget* parent = nullptr);

    void btnAddClick();
    void RzBitBtn1Click();

    QTabWidget* PageControl1;
    QListWidget* ListBox1;
    QListWidget* ListBox2;
    QListWidget* ListBox3;
    QPushButton* btnAdd;
    QPushButton* RzBitBtn1;

private:
    TFrameEL* editor_;
};

} // namespace vort::schemes::ui
