/*
 * Offers devices on three tabs and reports the chosen one through picked(), leaving what happens
 * next to the listener. The add button and a double click share one path, which reads the visible
 * tab's selection. Closing destroys the picker, so an owner must not keep using its pointer
 * afterwards.
 */
#include "schemes/ui/AddElectroDevice_frame.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vort::schemes::ui {

TAddElectroDevice::TAddElectroDevice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AddElectroDevice"));
    setFixedHeight(140);
    setMinimumWidth(322);
    PageControl1 = new QTabWidget(this);
    // The order of the calls below fixes the tab numbers that picked() sends: 0, 1 and 2. Moving a
    // tab changes their meaning for the listener.
    auto list = [this](const QString& name, const QStringList& items, const QString& tab) {
        auto* l = new QListWidget;
        l->setObjectName(name);
        l->addItems(items);
        PageControl1->addTab(l, tab);
        connect(l, &QListWidget::itemDoubleClicked, this, &TAddElectroDevice::btnAddClick);
        return l;
    };
    ListBox1 = list(QStringLiteral("ListBox1"),
                    {QStringLiteral("Розетка ~220В"), QStringLiteral("Internet"), QStringLiteral("TV"),
                     QStringLiteral("Собрать блок")},
                    QStringLiteral("Розетки"));
    ListBox2 = list(QStringLiteral("ListBox2"),
                    {QStringLiteral("Одна клавиша"), QStringLiteral("Две клавиши"), QStringLiteral("Три клавиши"),
                     QStringLiteral("Собрать блок")},
                    QStringLiteral("Выключатели"));
    ListBox3 = list(QStringLiteral("ListBox3"),
                    {QStringLiteral("Кондиционер"), QStringLiteral("Потолочный светильник"), QStringLiteral("Бра"),
                     QStringLiteral("Люстра")},
                    QStringLiteral("Прочее"));
    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    RzBitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(PageControl1, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(btnAdd);
    panel->addWidget(RzBitBtn1);
    panel->addStretch();
    lay->addLayout(panel);
    connect(btnAdd, &QPushButton::clicked, this, &TAddElectroDevice::btnAddClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TAddElectroDevice::RzBitBtn1Click);
}

void TAddElectroDevice::btnAddClick()
{
    // Without a selection on the visible tab nothing is emitted. The tab number goes along with
    // the text because "Собрать блок" stands on both of the first two tabs and the text alone
    // would not tell them apart.
    auto* l = qobject_cast<QListWidget*>(PageControl1->currentWidget());
    if (!l || !l->currentItem())
        return;
    Q_EMIT picked(l->currentItem()->text(), PageControl1->currentIndex());
}

void TAddElectroDevice::RzBitBtn1Click()
{
    // The picker disappears at once but is deleted later from the event loop, since this runs
    // inside the click signal of its own child button.
    hide();
    deleteLater();
}

} // namespace vort::schemes::ui
