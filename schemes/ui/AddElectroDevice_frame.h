#pragma once
#include <QWidget>

class QListWidget;
class QPushButton;
class QTabWidget;

namespace vort::schemes::ui {

// The device picker inside a wall's electrics editor: sockets, switches and the other devices,
// each added as a line with its defaults by the editor that listens to picked(); "Собрать блок"
// opens the block composer.
class TAddElectroDevice : public QWidget {
    Q_OBJECT
public:
    explicit TAddElectroDevice(QWidget* parent = nullptr);

    void btnAddClick();
    void RzBitBtn1Click();

    QTabWidget* PageControl1;
    QListWidget* ListBox1;
    QListWidget* ListBox2;
    QListWidget* ListBox3;
    QPushButton* btnAdd;
    QPushButton* RzBitBtn1;

Q_SIGNALS:
    // "Добавить" on an item of tab 0 "Розетки", 1 "Выключатели" or 2 "Прочее".
    void picked(const QString& item, int tab);
};

} // namespace vort::schemes::ui
