/*
 * Shows the coefficient rows of a TKoefTable in a grid, either as a compact read-mostly panel or
 * as a full editor, chosen once by editor_. AddNewKoef loads rows_ from the table and rebuilds the
 * grid from it, so grid row r and rows_[r] describe the same coefficient. Edits travel the other
 * way: a cell change, radio click, delete button or dragged row header is written to the table
 * first, then rows_ is updated or reloaded. Edits other than row moves are then announced through
 * koefChanged. The filling_ flag separates the frame's own writes to cells from the user's.
 */
#include "estimate/ui/KoefFrame.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort::estimate;

namespace {

// The order here is the grid's column order, and applyWidths loops from ColNo to ColDelete, so a
// new visible column belongs inside that span. ColCount must stay last because it gives the number
// of columns.
enum { ColNo, ColTick, ColTitle, ColValue, ColGroup, ColComment, ColDelete, ColNumOrProc, ColCount };

// Supplies the cell editors: a list of group captions for ColGroup, and for ColValue a line edit
// that opens on the stored value and takes a typed dot as a comma.
class KoefDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == ColGroup) {
            auto* box = new QComboBox(parent);
            box->addItems(groupCaptions());
            return box;
        }
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // eventFilter receives the editor without its index, so the value column is marked on the
        // widget itself.
        if (index.column() == ColValue)
            w->setProperty("koefValue", true);
        return w;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentText(index.data().toString());
            return;
        }
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == ColValue) {
            line->setText(index.data(Qt::UserRole).toString());  // the stored value, not the rounded one
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // Writing the caption to the model raises itemChanged, which is how a chosen group
            // reaches onItemChanged.
            model->setData(index, box->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
    bool eventFilter(QObject* editor, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && editor->property("koefValue").toBool()) {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->text() == QStringLiteral(".")) {
                if (auto* line = qobject_cast<QLineEdit*>(editor))
                    line->insert(QStringLiteral(","));
                // Returning true consumes the key press; otherwise the dot would be inserted after
                // the comma.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }
};

// Text that does not parse as a number is shown as it is stored, so nothing is hidden from the
// user.
QString shownValue(const QString& stored)
{
    auto v = vort::numtext::parse(stored);
    return v ? vort::numtext::fmt(*v) : stored;
}

} // namespace

// The mode decides the row headers, the edit triggers and which column stretches. Even in the
// compact panel the tick still works, because it is a checkable item and needs no cell editor.
TKoefFrame::TKoefFrame(vort::SqlDb& db, bool defaultSet, bool editorMode, vort::IMessageService& messages,
                       QWidget* parent)
    : QWidget(parent), db_(db), table_(db, defaultSet), editor_(editorMode), messages_(messages),
      AdvStringGrid1(new QTableWidget(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(AdvStringGrid1);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->setColumnCount(ColCount);
    AdvStringGrid1->horizontalHeader()->hide();
    // The style's minimum would widen the 22-pixel columns past the panel.
    AdvStringGrid1->horizontalHeader()->setMinimumSectionSize(16);
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(22);
    AdvStringGrid1->verticalHeader()->setSectionsMovable(true);
    AdvStringGrid1->verticalHeader()->setVisible(editor_);
    AdvStringGrid1->setItemDelegate(new KoefDelegate(AdvStringGrid1));
    AdvStringGrid1->setFont(QFont(QStringLiteral("Liberation Mono")));
    AdvStringGrid1->setEditTriggers(editor_ ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setShowGrid(false);
    // The title (compact) or comment (editor) column takes the rest of the width, whenever it changes.
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(editor_ ? ColComment : ColTitle, QHeaderView::Stretch);
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, &TKoefFrame::onItemChanged);
    connect(AdvStringGrid1->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int oldVisual, int newVisual) {
                // The header has already moved the section, so it is moved back with its signals
                // blocked, which also keeps this handler from calling itself. Rows thus stay in
                // their logical order and moveRow changes the data instead. Dragging the fourth
                // row to the top arrives as 3 and 0: section 0 goes back to 3, then moveRow(3, 0)
                // runs. If moveRow refuses, the grid is already as it was.
                QHeaderView* h = AdvStringGrid1->verticalHeader();
                h->blockSignals(true);
                h->moveSection(newVisual, oldVisual);
                h->blockSignals(false);
                moveRow(oldVisual, newVisual);
            });
    applyWidths();
}

// Reloads the rows and rebuilds the whole grid; returns false when there are none. filling_ must
// be true throughout, since setting items emits itemChanged and onItemChanged would write each
// cell back to the table.
bool TKoefFrame::AddNewKoef()
{
    rows_ = table_.panelRows();
    filling_ = true;
    AdvStringGrid1->clearContents();
    if (rows_.isEmpty()) {
        // An empty set still shows one blank row; 27 is that row's 22 pixels plus the same 5 that
        // panelHeight adds.
        AdvStringGrid1->setRowCount(1);
        filling_ = false;
        setFixedHeight(27);
        return false;
    }
    AdvStringGrid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const TKoefPanelRow& k = rows_[r];
        auto* no = new QTableWidgetItem(QString::number(r + 1));
        no->setTextAlignment(Qt::AlignCenter);
        no->setFlags(Qt::ItemIsEnabled);
        AdvStringGrid1->setItem(r, ColNo, no);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(k.isChecked() ? Qt::Checked : Qt::Unchecked);
        AdvStringGrid1->setItem(r, ColTick, tick);
        const Qt::ItemFlags editable = editor_ ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable)
                                               : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* title = new QTableWidgetItem(k.title);
        title->setFlags(editable);
        AdvStringGrid1->setItem(r, ColTitle, title);
        auto* value = new QTableWidgetItem(shownValue(k.value));
        // The full stored value rides along under Qt::UserRole for the editor, while the cell's
        // text may be rounded.
        value->setData(Qt::UserRole, k.value);
        value->setTextAlignment(Qt::AlignCenter);
        value->setFlags(editable);
        AdvStringGrid1->setItem(r, ColValue, value);
        auto* group = new QTableWidgetItem(groupCaption(k.type));
        group->setFlags(editable);
        AdvStringGrid1->setItem(r, ColGroup, group);
        // A VAT row of type "1" has two radio buttons in place of its comment. A radio value other
        // than "0" or "1" leaves both unticked.
        if (k.type == QStringLiteral("1") && k.isVat()) {
            auto* box = new QWidget;
            auto* hl = new QHBoxLayout(box);
            hl->setContentsMargins(2, 0, 2, 0);
            auto* added = new QRadioButton(QStringLiteral("Сумма + НДС    "), box);
            auto* incl = new QRadioButton(QStringLiteral("НДС в том числе"), box);
            auto* bg = new QButtonGroup(box);
            bg->addButton(added, 0);
            bg->addButton(incl, 1);
            hl->addWidget(added);
            hl->addWidget(incl);
            if (k.radio == QStringLiteral("0"))
                added->setChecked(true);
            else if (k.radio == QStringLiteral("1"))
                incl->setChecked(true);
            // idClicked follows user clicks, so the ticks set above don't count as a change. The
            // captured r stays right because any change in the rows' number or order rebuilds all
            // cells.
            connect(bg, &QButtonGroup::idClicked, this, [this, r](int id) { onRadio(r, id); });
            AdvStringGrid1->setCellWidget(r, ColComment, box);
            // The compact panel reports the stored VAT mode while it is filling, so a receiver
            // hears it before AddNewKoef returns.
            if (!editor_ && (k.radio == QStringLiteral("0") || k.radio == QStringLiteral("1")))
                Q_EMIT vatModeFound(k.radio.toInt());
        } else {
            auto* comment = new QTableWidgetItem(k.comment);
            QFont f = comment->font();
            f.setItalic(true);
            comment->setFont(f);
            comment->setFlags(editable);
            AdvStringGrid1->setItem(r, ColComment, comment);
        }
        if (editor_) {
            auto* del = new QToolButton;
            del->setText(QStringLiteral("✕"));
            del->setFixedSize(21, 21);
            connect(del, &QToolButton::clicked, this, [this, r] { onDelete(r); });
            AdvStringGrid1->setCellWidget(r, ColDelete, del);
        }
        AdvStringGrid1->setItem(r, ColNumOrProc, new QTableWidgetItem(k.NumOrProc));
    }
    filling_ = false;
    // The compact panel is as tall as its rows; the editor's height is left to its container.
    if (!editor_)
        setFixedHeight(panelHeight());
    applyWidths();
    return true;
}

// 22 is the default row height set in the constructor, so the two must change together. Three rows
// give 3 * 22 + 5 = 71.
int TKoefFrame::panelHeight() const
{
    return AdvStringGrid1->rowCount() * 22 + 5;
}

// The widest shown value plus 10 pixels, but at least 40: a 25-pixel text gives 35 and so 40, a
// 55-pixel one gives 65. Cells without an item are skipped, as in the blank row of an empty set.
int TKoefFrame::valueColumnWidth() const
{
    const QFontMetrics fm(AdvStringGrid1->font());
    int w = 40;
    for (int r = 0; r < AdvStringGrid1->rowCount(); ++r)
        if (const QTableWidgetItem* it = AdvStringGrid1->item(r, ColValue))
            w = qMax(w, fm.horizontalAdvance(it->text()) + 10);
    return w;
}

// The stretching column gets no width here: the comment in the editor, the title in the compact
// panel. Called after each fill, because the value column depends on the texts, and on each
// resize.
void TKoefFrame::applyWidths()
{
    QTableWidget* g = AdvStringGrid1;
    const int value = valueColumnWidth();
    g->setColumnHidden(ColNumOrProc, true);
    if (editor_) {
        g->setColumnWidth(ColNo, 22);
        g->setColumnWidth(ColTick, 22);
        g->setColumnWidth(ColTitle, 200);
        g->setColumnWidth(ColValue, value);
        g->setColumnWidth(ColGroup, 75);
        g->setColumnWidth(ColDelete, 22);
        for (int c = ColNo; c <= ColDelete; ++c)
            g->setColumnHidden(c, false);
    } else {
        for (int c : {ColNo, ColGroup, ColComment, ColDelete})
            g->setColumnHidden(c, true);
        g->setColumnWidth(ColTick, 22);
        g->setColumnWidth(ColValue, value);
    }
}

void TKoefFrame::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyWidths();
}

// Each case writes to the table before it touches k, so when the table throws an AppError, k still
// holds the old data and the catch block can restore the cell from it. The first argument of
// koefChanged is what the table call returned; the second is true for tick, value and group, and
// false for title and comment.
void TKoefFrame::onItemChanged(QTableWidgetItem* item)
{
    if (filling_ || !item)
        return;
    const int r = item->row();
    if (r < 0 || r >= rows_.size())
        return;
    TKoefPanelRow& k = rows_[r];
    try {
        switch (item->column()) {
        case ColTick: {
            const bool on = item->checkState() == Qt::Checked;
            const bool mark = table_.setChecked(k.title, on);
            // rows_ keeps the tick as text, "-1" for on and "0" for off.
            k.checked = on ? QStringLiteral("-1") : QStringLiteral("0");
            Q_EMIT koefChanged(mark, true);
            break;
        }
        case ColTitle: {
            // The title is stored by rowid, while the other columns find their row by title.
            // k.title must follow at once, or the next edit of this row would look for the old
            // name.
            const bool mark = table_.setTitle(k.rowid, item->text());
            k.title = item->text().trimmed();
            Q_EMIT koefChanged(mark, false);
            break;
        }
        case ColValue: {
            const QString typed = item->text();
            // Text equal to what the cell shows counts as no edit, so the stored digits behind a
            // rounded display are kept.
            if (typed == shownValue(k.value))
                break;
            const bool mark = table_.setValue(k.title, typed);
            k.value = vort::numtext::normalize(typed);
            // setData and setText each emit itemChanged; filling_ keeps both from being taken for
            // new input.
            filling_ = true;
            item->setData(Qt::UserRole, k.value);
            item->setText(shownValue(k.value));
            filling_ = false;
            Q_EMIT koefChanged(mark, true);
            break;
        }
        case ColGroup: {
            const bool mark = table_.setType(k.title, item->text());
            k.type = typeFromCaption(item->text());
            Q_EMIT koefChanged(mark, true);
            break;
        }
        case ColComment: {
            const bool mark = table_.setComment(k.title, item->text());
            k.comment = item->text();
            Q_EMIT koefChanged(mark, false);
            break;
        }
        default:
            break;
        }
    } catch (const vort::AppError& e) {
        messages_.error(e.message(), e.caption());
        // Back to what the table holds.
        filling_ = true;
        if (item->column() == ColValue)
            item->setText(shownValue(k.value));
        else if (item->column() == ColTitle)
            item->setText(k.title);
        filling_ = false;
    }
}

// rows_ is updated in place with no rebuild, since the button group already shows the choice.
void TKoefFrame::onRadio(int row, int index)
{
    if (row < 0 || row >= rows_.size())
        return;
    const bool mark = table_.setRadio(rows_[row].title, index);
    rows_[row].radio = QString::number(index);
    Q_EMIT koefChanged(mark, true);
}

void TKoefFrame::onDelete(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    const bool mark = table_.deleteKoef(rows_[row].title);
    // Rebuilding renumbers the rows and gives the remaining delete buttons their new indexes. It
    // comes before the signal, so receivers find the panel already without the row.
    AddNewKoef();
    Q_EMIT koefChanged(mark, true);
}

// Returns false and changes nothing when the row stays put or canMove forbids the move.
bool TKoefFrame::moveRow(int from, int to)
{
    if (from == to || !TKoefTable::canMove(rows_, from, to))
        return false;
    // The new order is made in a copy, and rows_ is replaced when AddNewKoef reads the table
    // again. For rows A, B, C, D, move(3, 0) gives D, A, B, C: the others shift, they don't swap.
    QVector<TKoefPanelRow> order = rows_;
    order.move(from, to);
    table_.rewriteInOrder(order);
    AddNewKoef();
    return true;
}
