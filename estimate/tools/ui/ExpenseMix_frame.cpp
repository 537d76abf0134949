/*
 * Calculates how many bags of a dry mix an area needs, in a table of mixes prepared in the
 * constructor. The user changes bag, layer or area; the delegate supplies the editor, a key filter
 * screens what is typed, and the finished edit arrives through itemChanged, which recomputes that
 * row. The row helpers count rows from 1, while the table widget counts from 0. filling_ marks
 * cell writes made by the code itself, so that they are not taken for edits.
 */
#include "estimate/tools/ui/ExpenseMix_frame.h"

#include "estimate/tools/ExpenseMix.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <QFontMetrics>
#include <QStyle>
#include <QVBoxLayout>

namespace vort::estimate::tools {

namespace {

// Drop-down lists for the bag and the tile side; a line editor with the key filter elsewhere.
class MixDelegate : public QStyledItemDelegate {
public:
    // The filter object is only borrowed and must outlive the editors; here it is the TExpenseMix
    // that owns the table.
    MixDelegate(QObject* filter, QObject* parent) : QStyledItemDelegate(parent), filter_(filter) {}

    // The layer cell offers a list in the tile row only, where it holds a tile side; in other rows
    // it is typed as text.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QStringList* choices = nullptr;
        if (index.column() == MixBag)
            choices = &mixBagChoices();
        else if (index.column() == MixLayer && index.row() + 1 == MixTileRow)
            choices = &mixTileSides();
        if (choices) {
            auto* box = new QComboBox(parent);
            box->addItems(*choices);
            // A choice ends the edit at once (the grid's ComboChange and CloseUp).
            connect(box, &QComboBox::activated, this, [this, box] {
                auto* self = const_cast<MixDelegate*>(this);
                Q_EMIT self->commitData(box);
                Q_EMIT self->closeEditor(box);
            });
            return box;
        }
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // Installed on the editor itself, since keys typed during an edit go there and not to the
        // table.
        w->installEventFilter(filter_);
        return w;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // Text that is not among the choices selects nothing new, so the box stays on its
            // first entry.
            box->setCurrentText(index.data().toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    QObject* filter_;
};

} // namespace

TExpenseMix::TExpenseMix(vort::IMessageService& messages, QWidget* parent) : QWidget(parent), msg_(messages) {
    setObjectName(QStringLiteral("ExpenseMix"));
    resize(533, 255);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    lay->addWidget(PageControl1);
    AdvStringGrid1 = new QTableWidget(7, 6);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    PageControl1->addTab(AdvStringGrid1, QStringLiteral("Базовый"));
    PageControl1->addTab(new QWidget, QStringLiteral("Пользователь"));

    // Two lines in the header's two-line height.
    AdvStringGrid1->setHorizontalHeaderLabels({QStringLiteral("Наименование смеси"), QStringLiteral("Фасовка"),
                                               QStringLiteral("Толщина слоя\n(см)"), QStringLiteral("Расход на\n1 м2 (кг)"),
                                               QStringLiteral("Площадь"), QStringLiteral("Кол-во\n(меш.)")});
    AdvStringGrid1->horizontalHeader()->setFixedHeight(40);
    AdvStringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(26);
    AdvStringGrid1->setColumnWidth(0, 200);
    // Each column as wide as its header's longest line.
    const QFontMetrics hf(AdvStringGrid1->horizontalHeader()->font());
    // The style's header margin is counted for both sides, plus 8 spare pixels. With a margin of 4
    // that makes 16: a 70-pixel line gives a column of 86, while a 40-pixel line gives 56 and the
    // minimum of 64 holds.
    const int margin = 2 * AdvStringGrid1->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, AdvStringGrid1) + 8;
    for (int c = 1; c < 6; ++c) {
        int w = 64;
        for (const QString& line : AdvStringGrid1->horizontalHeaderItem(c)->text().split(u'\n'))
            w = std::max(w, hf.horizontalAdvance(line) + margin);
        AdvStringGrid1->setColumnWidth(c, w);
    }
    AdvStringGrid1->setItemDelegate(new MixDelegate(this, AdvStringGrid1));
    // The key that starts an edit reaches the table before an editor exists, so the table needs
    // the same filter as the editors.
    AdvStringGrid1->installEventFilter(this);

    filling_ = true;
    const auto& table = expenseMixTable();
    for (int r = 0; r < table.size(); ++r) {
        // Area and result start empty; the other four texts come from the mix table.
        const QString texts[6] = {table[r].name, table[r].bag, table[r].layer, table[r].consumption, QString(), QString()};
        for (int c = 0; c < 6; ++c) {
            auto* it = new QTableWidgetItem(texts[c]);
            it->setTextAlignment(c == MixName ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter));
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // The same three columns that AdvStringGrid1EditCellDone reacts to. Consumption and
            // the number of bags cannot be typed.
            if (c == MixBag || c == MixLayer || c == MixArea)
                f |= Qt::ItemIsEditable;
            it->setFlags(f);
            AdvStringGrid1->setItem(r, c, it);
        }
    }
    filling_ = false;
    // Connected after the fill, so the starting values cause no calculation.
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, &TExpenseMix::AdvStringGrid1EditCellDone);
}

// A missing item reads as empty text; the row counts from 1.
QString TExpenseMix::cell(int col, int row) const {
    const QTableWidgetItem* it = AdvStringGrid1->item(row - 1, col);
    return it ? it->text() : QString();
}

// Needs an existing item. A changed text in the bag, layer or area column raises itemChanged and
// is recomputed just like a user's edit.
void TExpenseMix::setCell(int col, int row, const QString& text) {
    AdvStringGrid1->item(row - 1, col)->setText(text);
}

// Calculates the row from its current texts. Without a result the old number is wiped, so a count
// that no longer fits the inputs does not stay on screen.
void TExpenseMix::recompute(int row) {
    const auto bags = mixBags(row, cell(MixBag, row), cell(MixLayer, row), cell(MixConsumption, row),
                              cell(MixArea, row));
    filling_ = true;
    // Written under filling_, so that the change is not handled as another edit.
    AdvStringGrid1->item(row - 1, MixBags)->setText(bags ? QString::number(*bags) : QString());
    filling_ = false;
    // An area not yet typed is no error: the row just has no result.
    if (!bags && !cell(MixArea, row).trimmed().isEmpty())
        msg_.show(QStringLiteral("Ошибка"), QStringLiteral("Неверный формат ввода данных"), vort::Icon::Error,
                  vort::Buttons::Ok);
}

void TExpenseMix::AdvStringGrid1EditCellDone(QTableWidgetItem* item) {
    if (filling_)
        return;
    const int row = item->row() + 1;
    const int col = item->column();
    if (col != MixBag && col != MixLayer && col != MixArea)
        return;
    // Choosing a tile side sets the consumption first, because recompute reads it from the cell.
    // The write is guarded, so the row is calculated once, with the new value.
    if (col == MixLayer && row == MixTileRow) {
        filling_ = true;
        AdvStringGrid1->item(row - 1, MixConsumption)->setText(tileConsumption(item->text()));
        filling_ = false;
    }
    recompute(row);
    // After a bag choice the cursor goes on to the area, the next value to enter; after a tile
    // side it is set on that same cell. Other edits leave the cursor alone.
    if (col == MixBag)
        AdvStringGrid1->setCurrentCell(row - 1, MixArea);
    else if (col == MixLayer && row == MixTileRow)
        AdvStringGrid1->setCurrentCell(row - 1, MixLayer);
}

// Serves both the table and its line editors. Returning true swallows the key, and passing it to
// the base class lets it through.
bool TExpenseMix::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() != QEvent::KeyPress)
        return QWidget::eventFilter(obj, ev);
    auto* k = static_cast<QKeyEvent*>(ev);
    const QString t = k->text();
    // Navigation and control keys (Backspace, Tab, Enter, arrows) have no printable text.
    if (t.size() != 1 || !t[0].isPrint())
        return QWidget::eventFilter(obj, ev);
    // No value means the character is refused; a different one means it is to be replaced.
    const auto c = mixKeyFilter(t[0]);
    if (!c)
        return true;
    if (*c != t[0]) {
        // The replacement is sent to the same object and so passes this filter again. It gets
        // through only if mixKeyFilter returns it unchanged; otherwise the calls would nest
        // without end. sendEvent finishes before returning, so an event on the stack is enough.
        QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, k->modifiers(), QString(*c));
        QCoreApplication::sendEvent(obj, &comma);
        return true;
    }
    return QWidget::eventFilter(obj, ev);
}

} // namespace vort::estimate::tools
