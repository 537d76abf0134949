/*
 * Edits one wall's electrics from a single list, lines_: the grid, icons, height marks and sketch
 * are redrawn from it, and the lines that have a count go to the store. A cell edit arrives
 * through itemChanged, is checked, put into lines_, shown again and then written; the buttons and
 * pickers change lines_ first and follow the same path. The grid is never read back as a whole, so
 * a change made only to a cell is lost at the next showLines. While code fills widgets, filling_
 * is true, which keeps those changes from being taken for the user's edits.
 */
#include "schemes/ui/FrameEL_frame.h"

#include "schemes/ui/AddElectroBlock_frame.h"
#include "schemes/ui/AddElectroDevice_frame.h"
#include "schemes/ElectroPick.h"
#include "platform/NumText.h"
#include "schemes/ui/SchemeWidgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vort::schemes::ui {

// ---------------------------------------------------------------- grid editors

namespace {

// The same texts fill the drop-down and check an edited cell in GridDeviceEditCellDone. A text
// that differs from the list by one letter would empty the places of the line.
const QStringList& placesItems()
{
    static const QStringList items = {QStringLiteral("1 место"), QStringLiteral("2 места"), QStringLiteral("3 места"),
                                      QStringLiteral("4 места"), QStringLiteral("5 мест")};
    return items;
}

// The places drop-down where the line offers it; a line editor with the key filter elsewhere.
class DeviceDelegate : public QStyledItemDelegate {
public:
    DeviceDelegate(TFrameEL* frame, QObject* parent) : QStyledItemDelegate(parent), frame_(frame) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& index) const override
    {
        // The row is checked against lines() before it is used as an index, since the grid's row
        // count and the list are set in separate steps.
        const int r = index.row();
        if (index.column() == ElPlaces && r < frame_->lines().size() && placesDropDown(frame_->lines()[r])) {
            auto* box = new QComboBox(parent);
            box->addItems(placesItems());
            // activated fires on the user's choice alone, not on setCurrentText, so filling the
            // box commits nothing. Commit and close follow at once, and one pick reaches the store
            // without leaving the cell. The cast is needed because this method is const while the
            // signals are not.
            connect(box, &QComboBox::activated, this, [this, box] {
                auto* self = const_cast<DeviceDelegate*>(this);
                Q_EMIT self->commitData(box);
                Q_EMIT self->closeEditor(box);
            });
            return box;
        }
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, index);
        // eventFilter reads this property to learn which column's key rule applies; the editor
        // itself does not know its cell.
        w->setProperty("deviceCol", index.column());
        w->installEventFilter(frame_);
        return w;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TFrameEL* frame_;
};

// Runs the composer as a modal window and blocks until it ends. Only inserted accepts the dialog;
// closed, or shutting the window, gives nullopt, which differs from an accepted but empty list.
std::optional<QStringList> runComposer(QWidget* owner, bool socketsFirst)
{
    QDialog host(owner ? owner->window() : nullptr);
    host.setObjectName(QStringLiteral("AddBlock"));
    host.setWindowTitle(QStringLiteral("Максимальное количество мест -5"));
    auto* lay = new QVBoxLayout(&host);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* f = new TAddElectroBlock(socketsFirst, &host);
    lay->addWidget(f);
    QObject::connect(f, &TAddElectroBlock::inserted, &host, &QDialog::accept);
    QObject::connect(f, &TAddElectroBlock::closed, &host, &QDialog::reject);
    host.resize(f->size());
    if (host.exec() != QDialog::Accepted)
        return std::nullopt;
    // The composer is a child of host and dies with it on return, so its list is taken out here by
    // value.
    return f->devices();
}

} // namespace

// ---------------------------------------------------------------- editor

TFrameEL::TFrameEL(TSchemeStore& store, std::function<QString()> schemeName, int wall, QWidget* parent)
    : QWidget(parent), store_(store), name_(std::move(schemeName)), wall_(wall)
{
    setObjectName(QStringLiteral("FrameEL") + QString::number(wall));
    composeBlock = [this](bool socketsFirst) { return runComposer(this, socketsFirst); };
    // Wide enough for the sketch's pictures and a picker; the page scrolls sideways.
    setMinimumWidth(370);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    PL1 = new TElectroSketchView(this);
    outer->addWidget(PL1);
    GroupL = new QGroupBox(wallCaption(wall), this);
    GroupL->setObjectName(QStringLiteral("GroupL"));
    outer->addWidget(GroupL, 1);
    auto* g = new QVBoxLayout(GroupL);

    auto* sizes = new QHBoxLayout;
    LW = makeSizeEdit(GroupL, QStringLiteral("LW"));
    LH = makeSizeEdit(GroupL, QStringLiteral("LH"));
    LabelLH = new QLabel(wall == 1 ? QStringLiteral("* Высота") : QStringLiteral("Высота"), GroupL);
    sizes->addWidget(new QLabel(QStringLiteral("Длина"), GroupL));
    sizes->addWidget(LW);
    sizes->addWidget(LabelLH);
    sizes->addWidget(LH);
    sizes->addStretch();
    g->addLayout(sizes);

    GridDevice = new QTableWidget(0, 6, GroupL);
    GridDevice->setObjectName(QStringLiteral("GridDevice"));
    GridDevice->setHorizontalHeaderLabels({QString(), QStringLiteral("Устройство"), QStringLiteral("Мест"),
                                           QStringLiteral("h"), QStringLiteral("Шт"), QStringLiteral("id")});
    GridDevice->verticalHeader()->hide();
    GridDevice->verticalHeader()->setDefaultSectionSize(22);
    GridDevice->setWordWrap(false);
    GridDevice->setColumnWidth(ElIcon, 24);
    GridDevice->setColumnWidth(ElPlaces, 64);  // "2 места" whole in the DejaVu font
    GridDevice->setColumnWidth(ElHeight, 40);
    GridDevice->setColumnWidth(ElCount, 28);
    // The hidden column still gets its text in showLines, so column numbers stay the same as in
    // the texts array there.
    GridDevice->setColumnHidden(ElBlock, true);
    GridDevice->horizontalHeader()->setSectionResizeMode(ElName, QHeaderView::Stretch);
    GridDevice->setMinimumHeight(115);
    GridDevice->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridDevice->setItemDelegate(new DeviceDelegate(this, GridDevice));
    GridDevice->installEventFilter(this);
    g->addWidget(GridDevice, 1);

    auto* buttons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Добавить устройство"), GroupL);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(QStringLiteral("Удалить"), GroupL);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnClear = new QPushButton(QStringLiteral("Очистить"), GroupL);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addWidget(btnClear);
    g->addLayout(buttons);

    auto* scroll = new QScrollArea(GroupL);
    scroll->setObjectName(QStringLiteral("ScrollBoxAddDevice"));
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(150);
    ScrollBoxAddDevice = new QWidget;
    pickers_ = new QVBoxLayout(ScrollBoxAddDevice);
    pickers_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last and pushes the pickers to the top; btnAddClick therefore inserts at
    // position 0 instead of appending.
    pickers_->addStretch();
    scroll->setWidget(ScrollBoxAddDevice);
    g->addWidget(scroll);

    connect(btnAdd, &QPushButton::clicked, this, &TFrameEL::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TFrameEL::btnDelClick);
    connect(btnClear, &QPushButton::clicked, this, &TFrameEL::btnClearClick);
    // itemChanged also fires when code sets an icon, a background or a tooltip. Without the
    // filling_ test, showing the lines would call the edit handler and write to the store again.
    connect(GridDevice, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (!filling_)
            GridDeviceEditCellDone(it->row(), it->column());
    });
    // textEdited comes from typing and not from setText, so showing stored sizes does not start a
    // write. The scheme name is asked for at each write, so the frame follows whichever scheme is
    // current.
    connect(LW, &QLineEdit::textEdited, this, [this] {
        put([this](const QString& v) { store_.setLength(name_(), wall_, v); }, LW, false);
    });
    // On wall 1 the typed height goes in twice, first as the room's height and then as the wall's
    // own; other walls store only their own.
    connect(LH, &QLineEdit::textEdited, this, [this] {
        put([this](const QString& v) {
            if (wall_ == 1)
                store_.setRoomHeight(name_(), v);
            store_.setHeight(name_(), wall_, v);
        }, LH, true);
    });
    lines_ = {TDevice{}};
    showLines();
}

void TFrameEL::put(const std::function<void(const QString&)>& write, QLineEdit* e, bool height)
{
    // An emptied field turns into "0" before it is read, so the write does not start from an empty
    // text. setText sends no textEdited, hence no second pass through here.
    if (e->text().isEmpty())
        e->setText(QStringLiteral("0"));
    paintSize(e, height);
    if (filling_)
        return;
    write(typedSize(e));
    Q_EMIT stored(true);
}

void TFrameEL::fill(const TWall& w, const QVector<TDevice>& lines)
{
    // lines_ is replaced before the sizes are shown, while the grid may still hold the rows of the
    // wall before. markHeights, called from refreshSizes, therefore stops at the shorter of the
    // two; showLines then rebuilds the rows and marks them against the new height.
    lines_ = lines;
    if (lines_.isEmpty())
        lines_ = {TDevice{}};
    refreshSizes(w);
    showLines();
}

void TFrameEL::refreshSizes(const TWall& w)
{
    // Leaves the lines alone but marks them anew, as the wall's height decides the marks: a device
    // at 2,8 is marked on a wall of 2,5 and loses the mark when the wall becomes 3.
    filling_ = true;
    showSize(LW, w.length);
    showSize(LH, w.height);
    paintSize(LW);
    paintSize(LH, true);
    filling_ = false;
    markHeights();
}

// The grid shows lines_: texts, editable cells, icons; then the sketch.
void TFrameEL::showLines()
{
    filling_ = true;
    GridDevice->setRowCount(int(lines_.size()));
    for (int r = 0; r < lines_.size(); ++r) {
        const TDevice& d = lines_[r];
        // The order is that of the grid's columns, with the icon cell left without text.
        const QString texts[6] = {QString(), d.name, d.places, d.height, d.count, d.block};
        for (int c = 0; c < 6; ++c) {
            auto* it = new QTableWidgetItem(texts[c]);
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (deviceCellEditable(d, c))
                f |= Qt::ItemIsEditable;
            it->setFlags(f);
            it->setTextAlignment(c == ElName ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter));
            // The table owns its items and deletes the one replaced, so no pointer to a cell's
            // item may be kept across showLines.
            GridDevice->setItem(r, c, it);
        }
    }
    filling_ = false;
    markHeights();
    ReadGridValue();
}

// A mounting height above the wall (often centimetres typed for metres) is marked: such a device
// adds no rise to its cable.
void TFrameEL::markHeights()
{
    const bool wasFilling = filling_;
    filling_ = true;
    // An unreadable or zero wall height gives 0 and switches the marks off. With a wall of 2,5 a
    // device height of 30 is marked; a height that cannot be parsed is not.
    const long double wallH = numtext::roundTo(numtext::toNum(LH->text(), 0.0L), 2);
    for (int r = 0; r < lines_.size() && r < GridDevice->rowCount(); ++r) {
        QTableWidgetItem* it = GridDevice->item(r, ElHeight);
        if (!it)
            continue;
        const auto h = numtext::parse(lines_[r].height);
        const bool above = h && wallH > 0 && *h > wallH;
        // Both branches set a value, so a mark left from an earlier height is taken away.
        it->setBackground(above ? QBrush(kMarkColor) : QBrush());
        it->setToolTip(above ? QStringLiteral("Высота установки больше высоты стены (%1 м)")
                                   .arg(numtext::fmt(wallH, 2))
                             : QString());
    }
    filling_ = wasFilling;
}

void TFrameEL::ReadGridValue()
{
    filling_ = true;
    for (int r = 0; r < lines_.size(); ++r) {
        const int icon = deviceIconOf(lines_[r].name);
        if (QTableWidgetItem* it = GridDevice->item(r, ElIcon)) {
            it->setIcon(icon >= 0 ? QIcon(devicePixmap(icon)) : QIcon());
            it->setData(Qt::UserRole, icon);
        }
    }
    filling_ = false;
    // The sketch is built from the list, not from the cells, so lines without a count are passed
    // to it too.
    PL1->setItems(sketchItems(lines_));
}

void TFrameEL::WriteSQLvalue()
{
    QVector<TDevice> stored;
    // Lines without a count stay in the editor only. Of three lines with counts 2, empty and 1,
    // two are written; when no line has a count, the store gets an empty list.
    for (const TDevice& d : lines_)
        if (!d.count.isEmpty())
            stored << d;
    store_.writeDevices(name_(), wall_, stored);
    Q_EMIT this->stored(false);
}

void TFrameEL::GridDeviceEditCellDone(int row, int col)
{
    if (row < 0 || row >= lines_.size())
        return;
    QString text = GridDevice->item(row, col)->text().trimmed();
    // The reference stays valid through showLines below, which reads lines_ without changing its
    // size.
    TDevice& d = lines_[row];
    switch (col) {
    case ElPlaces:
        d.places = placesItems().contains(text) ? text : QString();
        break;
    case ElHeight:
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        // What the store's reader would refuse is refused here; the cell keeps its value.
        if (!isSizeText(text)) {
            showLines();
            if (warn)
                warn(QStringLiteral("Высота задаётся в метрах, не больше 9999,99"));
            return;
        }
        d.height = text;
        break;
    case ElCount: {
        if (!isCountText(text)) {
            showLines();
            if (warn)
                warn(QStringLiteral("Количество в строке - не больше %1").arg(kMaxDeviceCount));
            return;
        }
        // The number is normalised: "03" would be kept as "3". An empty text stays empty, and the
        // write below then leaves the line out.
        d.count = text.isEmpty() ? QString() : QString::number(text.toInt());
        break;
    }
    default:
        return;
    }
    showLines();
    // After the count the cursor goes to the places, if the line has any, so they can be adjusted
    // next.
    if (col == ElCount && !d.places.isEmpty())
        GridDevice->setCurrentCell(row, ElPlaces);
    WriteSQLvalue();
}

bool TFrameEL::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && o != GridDevice) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Only single printable characters are judged; Backspace, arrows and Enter pass through
        // untouched.
        if (t.size() == 1 && t[0].isPrint()) {
            const auto ch = deviceKey(o->property("deviceCol").toInt(), t[0]);
            if (!ch)
                return true;
            // The replacement is sent as a new key press and the first one is swallowed, so one
            // character is entered. The new event passes this filter again, so deviceKey has to
            // return its own replacements unchanged.
            if (*ch != t[0]) {
                QKeyEvent swapped(QEvent::KeyPress, k->key(), k->modifiers(), QString(*ch));
                QCoreApplication::sendEvent(o, &swapped);
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void TFrameEL::btnAddClick()
{
    auto* picker = new TAddElectroDevice(ScrollBoxAddDevice);
    connect(picker, &TAddElectroDevice::picked, this, &TFrameEL::addPickerItem);
    pickers_->insertWidget(0, picker);
}

namespace {
// A closed picker hides at once and goes on the next turn of the event loop; a new one is hidden
// only until its strip shows it.
QList<TAddElectroDevice*> openPickers(QWidget* box)
{
    QList<TAddElectroDevice*> out;
    // Children are listed in order of creation, which lets setPickerCount drop the newest from the
    // end.
    for (TAddElectroDevice* p : box->findChildren<TAddElectroDevice*>(QString(), Qt::FindDirectChildrenOnly))
        if (!p->isHidden() || !p->testAttribute(Qt::WA_WState_ExplicitShowHide))
            out << p;
    return out;
}
} // namespace

int TFrameEL::pickerCount() const
{
    return int(openPickers(ScrollBoxAddDevice).size());
}

void TFrameEL::setPickerCount(int n)
{
    // n must not be negative. Surplus pickers are deleted at once, so pickerCount agrees right
    // after the call; with one open and n = 3, two more are made.
    auto open = openPickers(ScrollBoxAddDevice);
    while (open.size() > n)
        delete open.takeLast();
    for (int i = int(open.size()); i < n; ++i)
        btnAddClick();
}

void TFrameEL::addPickerItem(const QString& item, int tab)
{
    int target = -1;
    if (item == QStringLiteral("Собрать блок")) {
        if (!canAddLine(lines_)) {
            tooManyLines();
            return;
        }
        // An unnamed last line is reused, otherwise one is appended. It is shown before the
        // composer opens and stays as an empty line when the composer is cancelled.
        if (lines_.isEmpty() || !lines_.last().name.isEmpty())
            lines_.append(TDevice{});
        target = int(lines_.size()) - 1;
        showLines();
        const auto devices = composeBlock ? composeBlock(tab == 0) : std::nullopt;
        if (devices && !devices->isEmpty()) {
            lines_[target] = blockLine(*devices, nextBlockNumber(lines_));
            showLines();
            WriteSQLvalue();
        }
    } else {
        // A negative row means nothing was added. The limit is asked for separately, because the
        // warning belongs to that case only.
        const TAddedLine a = addDevice(lines_, item);
        if (a.row < 0) {
            if (!canAddLine(lines_))
                tooManyLines();
            return;
        }
        target = a.row;
        showLines();
        if (a.store)
            WriteSQLvalue();
    }
    Q_EMIT electroChanged();
    GridDevice->setFocus();
    // The cursor lands on the count, since a line without one is not written.
    GridDevice->setCurrentCell(target, ElCount);
}

void TFrameEL::tooManyLines()
{
    if (warn)
        warn(QStringLiteral("Устройств на одной стене - не больше %1 строк").arg(kMaxDeviceLines));
}

void TFrameEL::btnDelClick()
{
    const int r = GridDevice->currentRow();
    if (r < 0 || r >= lines_.size())
        return;
    // The last line is emptied and not removed, so the grid keeps a row to type into.
    if (lines_.size() == 1)
        lines_[0] = TDevice{};
    else
        lines_.removeAt(r);
    showLines();
    WriteSQLvalue();
}

void TFrameEL::btnClearClick()
{
    lines_ = {TDevice{}};
    showLines();
    WriteSQLvalue();
}

} // namespace vort::schemes::ui
