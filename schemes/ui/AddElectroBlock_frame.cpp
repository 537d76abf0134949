/*
 * Lets the user assemble a block of devices from two tabbed lists and shows the result as a row of
 * pictures. ListBoxBlock holds the block itself: adding or deleting changes that list, then
 * ViewDevice turns its names into kinds and the kinds into the pieces kept in preview_, which the
 * strip reads when it paints. New code that changes the list must call ViewDevice as well, or the
 * strip keeps showing the old block. Inserting and closing are only signalled; the frame neither
 * hides nor empties itself.
 */
#include "schemes/ui/AddElectroBlock_frame.h"

#include "schemes/ElectroPick.h"
#include "schemes/ui/SchemeWidgets.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vort::schemes::ui {

namespace {

// The preview strip: the block's pieces side by side, centred.
class Preview : public QWidget {
public:
    Preview(const TAddElectroBlock* f, QWidget* parent) : QWidget(parent), f_(f)
    {
        setObjectName(QStringLiteral("pnl"));
        setMinimumHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const auto pieces = f_->preview();
        // Each piece takes a 22 pixel step. With a strip 150 wide and three pieces, w is 66 and
        // drawing starts at (150 - 66) / 2 + 10 = 52; an empty block draws nothing.
        const int w = int(pieces.size()) * 22;
        // Moved 10 to the right with more than one device, as the composer shows it.
        int x = (width() - w) / 2 + (pieces.size() > 1 ? 10 : 0);
        for (const TSketchPiece& s : pieces) {
            p.drawPixmap(x, (height() - 21) / 2, devicePixmap(s.kind));
            x += 22;
        }
    }

private:
    // Not owned. The strip is created as a child of this same frame, so the frame deletes it.
    const TAddElectroBlock* f_;
};

// Goes from the displayed name to its block code and from that to the picture kind, so the list
// texts below double as lookup keys.
int kindOf(const QString& device)
{
    return blockCodeKind(blockCode(device));
}

} // namespace

TAddElectroBlock::TAddElectroBlock(bool socketsFirst, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AddElectroBlock"));
    resize(310, 200);
    PageControl1 = new QTabWidget(this);
    // Needs PageControl1 to exist already. The list is created without a parent because addTab
    // hands it to the tab widget; a double click does the same as the add button.
    auto list = [this](const QString& name, const QStringList& items, const QString& tab) {
        auto* l = new QListWidget;
        l->setObjectName(name);
        l->addItems(items);
        PageControl1->addTab(l, tab);
        connect(l, &QListWidget::itemDoubleClicked, this, &TAddElectroBlock::btnAddDeviceClick);
        return l;
    };
    ListBox1 = list(QStringLiteral("ListBox1"), {QStringLiteral("Розетка ~220В"), QStringLiteral("Internet"), QStringLiteral("TV")},
                    QStringLiteral("Розетки"));
    ListBox2 = list(QStringLiteral("ListBox2"),
                    {QStringLiteral("Одна клавиша"), QStringLiteral("Две клавиши"), QStringLiteral("Три клавиши")},
                    QStringLiteral("Выключатели"));
    PageControl1->setCurrentIndex(socketsFirst ? 0 : 1);
    btnAddDevice = new QPushButton(QStringLiteral("Добавить прибор"), this);
    btnAddDevice->setObjectName(QStringLiteral("btnAddDevice"));
    pnl = new Preview(this, this);
    btnDel = new QPushButton(QStringLiteral("Удалить"), this);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    ListBoxBlock = new QListWidget(this);
    ListBoxBlock->setObjectName(QStringLiteral("ListBoxBlock"));
    btnInsert = new QPushButton(QStringLiteral("Вставить блок в схему"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    RzBitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));

    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(PageControl1, 1);
    left->addWidget(btnAddDevice);
    auto* right = new QVBoxLayout;
    right->addWidget(pnl);
    right->addWidget(btnDel);
    right->addWidget(ListBoxBlock, 1);
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    lay->addLayout(top, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnInsert);
    bottom->addWidget(RzBitBtn1);
    lay->addLayout(bottom);

    connect(btnAddDevice, &QPushButton::clicked, this, &TAddElectroBlock::btnAddDeviceClick);
    connect(btnDel, &QPushButton::clicked, this, &TAddElectroBlock::btnDelClick);
    connect(btnInsert, &QPushButton::clicked, this, &TAddElectroBlock::inserted);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TAddElectroBlock::closed);
}

void TAddElectroBlock::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    btnAddDevice->setFocus();
}

QStringList TAddElectroBlock::devices() const
{
    QStringList out;
    for (int i = 0; i < ListBoxBlock->count(); ++i)
        out << ListBoxBlock->item(i)->text();
    return out;
}

void TAddElectroBlock::btnAddDeviceClick()
{
    // The device comes from the list on the visible tab, so a selection left on the other tab is
    // ignored.
    auto* l = qobject_cast<QListWidget*>(PageControl1->currentWidget());
    if (!l || !l->currentItem())
        return;
    // devices() builds a fresh list, so a refusal by addBlockDevice leaves ListBoxBlock as it was.
    // On success the new row is taken from the end of that list, not from the clicked item, so it
    // shows the name as addBlockDevice stored it.
    QStringList block = devices();
    if (!addBlockDevice(block, l->currentItem()->text()))
        return;  // five places at most; the window's caption says so
    ListBoxBlock->addItem(block.last());
    ViewDevice();
}

void TAddElectroBlock::btnDelClick()
{
    // Deleting a QListWidgetItem also takes it out of its list. With no row selected the block
    // stays the same and the preview is merely rebuilt.
    if (QListWidgetItem* it = ListBoxBlock->currentItem())
        delete it;
    ViewDevice();
}

void TAddElectroBlock::ViewDevice()
{
    QVector<int> kinds;
    for (const QString& d : devices())
        kinds << kindOf(d);
    preview_ = framePieces(kinds);
    pnl->update();
}

} // namespace vort::schemes::ui
