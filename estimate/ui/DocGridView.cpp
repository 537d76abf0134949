/*
 * Draws and drives the estimate grid: a two-level header, cell editors with key filtering, and a
 * table view that handles keys, row dragging and sizing. Edited text goes from the delegate into
 * the model, whose cellEdited signal brings onCellEdited to finish the row and emit editFinished.
 * The cursor is mirrored in the shared st_.CurDocRow and CurDocCol, which the grid functions
 * called here also use. Whenever rows are added, removed or moved, the order is grid change, model
 * reload, cursor placement, then signal, because a reload loses the cursor.
 */
#include "estimate/ui/DocGridView.h"

#include "estimate/ui/DocGridModel.h"
#include "estimate/Sections.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

using namespace vort::estimate;

namespace {
constexpr int kHeaderRowHeight = 22;
}

TDocHeaderView::TDocHeaderView(TDocGrid& grid, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), grid_(grid)
{
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize TDocHeaderView::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(2 * kHeaderRowHeight);
    return s;
}

// The frame and text are laid out for the full cell while the clip limits what appears. A merged
// heading can thus be drawn once per section, each time showing only that section's slice.
void TDocHeaderView::paintCell(QPainter* p, const QRect& cell, const QRect& clip, const QString& text) const
{
    p->save();
    p->setClipRect(clip);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = cell;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
    p->setPen(palette().color(QPalette::ButtonText));
    p->drawText(cell.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, text);
    p->restore();
}

// Qt calls this once per section, so the merged heading is recomputed each time. With visible
// sections 70, 80 and 90 wide it spans 240 pixels, and each call paints its own part of it.
void TDocHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const int half = rect.height() / 2;
    const QRect top(rect.left(), rect.top(), rect.width(), half);
    // The lower half takes the odd pixel: a height of 45 splits into 22 and 23.
    const QRect bottom(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
    const int c = logicalIndex;
    if (c >= TDocGrid::ColMachine && c <= TDocGrid::ColTotal) {
        // The heading over the four cost parts spans their visible sections.
        int left = INT_MAX, right = INT_MIN;
        for (int s = TDocGrid::ColMachine; s <= TDocGrid::ColTotal; ++s) {
            if (isSectionHidden(s))
                continue;
            const int x = sectionViewportPosition(s);
            left = qMin(left, x);
            right = qMax(right, x + sectionSize(s));
        }
        const QRect merged(left, rect.top(), right - left, half);
        // The caption is stored in the ColMachine header cell and is read from there even while
        // that column is hidden.
        paintCell(painter, merged, top, grid_.cell(TDocGrid::ColMachine, 0));
        paintCell(painter, bottom, bottom, grid_.cell(c, 1));
    } else if (c <= TDocGrid::ColQty || c == TDocGrid::ColItogo) {
        paintCell(painter, rect, rect, grid_.cell(c, 0));
    } else {
        paintCell(painter, top, top, grid_.cell(c, 0));
        paintCell(painter, bottom, bottom, grid_.cell(c, 1));
    }
}

// The line editor reports typing through editText with the view row it was opened on; the unit
// combo box does not emit editText.
QWidget* TDocCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    if (index.column() == TDocGrid::ColUnit) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(unitItems());
        return box;
    }
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        const int col = index.column();
        const int row = index.row();
        line->setProperty("docCol", col);
        connect(line, &QLineEdit::textEdited, this,
                [this, col, row](const QString& text) { Q_EMIT editText(col, row, text); });
    }
    return w;
}

// The column's filterKey decides on each printable key: no result swallows it, a different
// character replaces it, and the same character takes the normal path. Keys without printable text
// and editors other than a line edit are passed on unfiltered.
bool TDocCellDelegate::eventFilter(QObject* editor, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* line = qobject_cast<QLineEdit*>(editor);
        auto* ke = static_cast<QKeyEvent*>(event);
        if (line && !ke->text().isEmpty() && ke->text().at(0).isPrint()) {
            const int col = line->property("docCol").toInt();
            const auto ch = filterKey(col, ke->text().at(0));
            if (!ch)
                return true;
            if (*ch != ke->text().at(0)) {
                line->insert(QString(*ch));
                // Announces the replaced character through the signal that createEditor forwards
                // as editText.
                Q_EMIT line->textEdited(line->text());
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

TDocGridView::TDocGridView(TDocGrid& grid, TDocState& st, QWidget* parent)
    : QTableView(parent), grid_(grid), st_(st), model_(new TDocGridModel(grid, this))
{
    // Header texts already present in the grid are kept.
    if (grid_.cell(TDocGrid::ColName, 0).isEmpty())
        setHeaderTexts(grid_);
    setHorizontalHeader(new TDocHeaderView(grid_, this));
    setModel(model_);
    auto* delegate = new TDocCellDelegate(this);
    setItemDelegate(delegate);
    // Mirrors the work column into the price while the user is still typing. Text that
    // numberEntryRefusal rejects leaves the last accepted price in place.
    connect(delegate, &TDocCellDelegate::editText, this, [this](int col, int viewRow, const QString& text) {
        if (col == TDocGrid::ColWork && !numberEntryRefusal(col, text)) {
            const int r = TDocGridModel::gridRow(viewRow);
            grid_.setCell(TDocGrid::ColPrice, r, text);
            model_->rowsChanged(r, r);
        }
    });
    connect(model_, &TDocGridModel::cellEdited, this, &TDocGridView::onCellEdited);
    // Only rows in view are measured, so each scroll has to fit the rows it brings in.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitRowHeights(); });

    verticalHeader()->hide();
    // Matches the one-line height of fitRowHeights at the model's initial font size of 9: 23
    // pixels.
    verticalHeader()->setDefaultSectionSize(9 + 14);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumHeight(2 * kHeaderRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(true);
    setColumnWidth(TDocGrid::ColNum, 35);
    setColumnWidth(TDocGrid::ColCode, 65);
    for (int c = TDocGrid::ColIdRas; c <= TDocGrid::ColMachine; ++c)
        setColumnHidden(c, true);
    applyLayout(false);
}

void TDocGridView::reloadDocument()
{
    model_->reload();
    // ColWidthDocName fits the heights itself when it changes the width; comparing widths avoids
    // doing that work twice.
    const int before = columnWidth(TDocGrid::ColName);
    ColWidthDocName();
    if (columnWidth(TDocGrid::ColName) == before)
        fitRowHeights();
}

// A row's height depends on how many lines its name wraps to. At font size 9 one line gives 9 + 14
// = 23 pixels and three lines give 3 * 19 = 57.
void TDocGridView::fitRowHeights(int firstGridRow, int lastGridRow)
{
    // Without a range: the rows in view, as painting asks for them; the rest follow on scrolling.
    const bool all = firstGridRow < 0;
    if (all) {
        const int top = qMax(0, rowAt(0));
        int bottom = rowAt(viewport()->height() - 1);
        // rowAt returns -1 when the rows end above the bottom of the viewport; the last row is
        // then the limit.
        if (bottom < 0)
            bottom = model_->rowCount() - 1;
        firstGridRow = TDocGridModel::gridRow(top);
        // Two rows beyond the visible ones are fitted as well, within the document's end.
        lastGridRow = TDocGridModel::gridRow(qMin(bottom + 2, model_->rowCount() - 1));
    }
    QFont f = font();
    const int fs = model_->fontSize();
    f.setPointSize(fs);
    const QFontMetrics fm(f);
    const int oneLineHeight = fs + 14;
    // Most rows hold one line: the default size covers them, only wrapped names are resized.
    if (all && verticalHeader()->defaultSectionSize() != oneLineHeight)
        verticalHeader()->setDefaultSectionSize(oneLineHeight);
    const int width = qMax(10, columnWidth(TDocGrid::ColName) - 2);
    const int lineSpacing = qMax(1, fm.lineSpacing());
    // Shaping every name is slow on big documents; a name too short to reach the width even in
    // the widest letters is one line without measuring.
    const int widest = qMax(1, qMin(fm.maxWidth(), 2 * fm.averageCharWidth()));
    // With a width of 400 and a widest letter of 14 this gives 28, so names of up to 28 characters
    // are not measured.
    const int surelyOneLine = width / widest;
    for (int r = qMax(firstGridRow, int(TDocGrid::FirstDataRow)); r <= qMin(lastGridRow, grid_.lastRow()); ++r) {
        const QString& name = grid_.cell(TDocGrid::ColName, r);
        int lines = 1;
        if (name.size() > surelyOneLine && fm.horizontalAdvance(name) > width)
            lines = qMax(1, fm.boundingRect(QRect(0, 0, width, INT_MAX), Qt::TextWordWrap, name).height() / lineSpacing);
        const int h = lines <= 1 ? oneLineHeight : lines * (fs + 10);
        const int vr = TDocGridModel::viewRow(r);
        // Setting a height makes the header lay out again, so unchanged rows are skipped.
        if (rowHeight(vr) != h)
            setRowHeight(vr, h);
    }
}

void TDocGridView::applyLayout(bool zadavaridazeduv)
{
    // Indexed by distance from ColMat, so the entries must stay in column order and cover every
    // column up to ColItogo.
    const int widths[] = {70, 80, 90, 95};
    for (int c = TDocGrid::ColMat; c <= TDocGrid::ColItogo; ++c) {
        setColumnHidden(c, !zadavaridazeduv);
        if (zadavaridazeduv)
            setColumnWidth(c, widths[c - TDocGrid::ColMat]);
    }
    setColumnHidden(TDocGrid::ColPrice, zadavaridazeduv);
    setColumnHidden(TDocGrid::ColSum, zadavaridazeduv);
    // Has to come last, because the name column gets what the visible columns leave over.
    ColWidthDocName();
}

void TDocGridView::goToCell(int col, int gridRow)
{
    // Rows outside the data are pulled to the nearest data row, so callers may pass a row that has
    // just disappeared.
    gridRow = qBound(int(TDocGrid::FirstDataRow), gridRow, grid_.lastRow());
    setCurrentIndex(model_->index(TDocGridModel::viewRow(gridRow), col));
    // setCurrentIndex causes no currentChanged when the cell is already current, so the shared
    // position is also written here.
    st_.CurDocRow = gridRow;
    st_.CurDocCol = col;
}

// In a viewport of 1000 with other visible columns taking 400, the name gets 599. A result of 40
// or less is ignored and the old width stays, which keeps the column usable in a narrow window.
void TDocGridView::ColWidthDocName()
{
    int used = 0;
    for (int c = 0; c < TDocGrid::ColCount; ++c)
        if (c != TDocGrid::ColName && !isColumnHidden(c))
            used += columnWidth(c);
    const int w = viewport()->width() - used - 1;
    if (w > 40 && w != columnWidth(TDocGrid::ColName)) {
        setColumnWidth(TDocGrid::ColName, w);
        fitRowHeights();
    }
}

// The selected indexes come in no guaranteed order, hence the search for both extremes. Without a
// selection both ends are the current row, or the first data row if there is no current cell.
QPair<int, int> TDocGridView::selectedGridRows() const
{
    int top = INT_MAX, bottom = -1;
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) {
        top = qMin(top, i.row());
        bottom = qMax(bottom, i.row());
    }
    if (bottom < 0) {
        const int r = currentIndex().isValid() ? currentIndex().row() : 0;
        return {TDocGridModel::gridRow(r), TDocGridModel::gridRow(r)};
    }
    return {TDocGridModel::gridRow(top), TDocGridModel::gridRow(bottom)};
}

// editCellDone runs before any repaint or signal, so the view and the listeners of editFinished
// see the finished sums.
void TDocGridView::onCellEdited(int col, int gridRow)
{
    const EditDone done = editCellDone(grid_, st_, col, gridRow);
    if (col == TDocGrid::ColName) {
        model_->rowsChanged(TDocGrid::FirstDataRow, grid_.lastRow());
        fitRowHeights(gridRow, gridRow);
    } else
        model_->rowsChanged(gridRow, gridRow);
    Q_EMIT editFinished(col, gridRow, done);
}

void TDocGridView::discardEditor()
{
    // Closing without a preceding commit is what drops the typed text.
    if (QWidget* w = indexWidget(currentIndex()))
        closeEditor(w, QAbstractItemDelegate::NoHint);
}

void TDocGridView::editAtEnd(int col, int gridRow)
{
    goToCell(col, gridRow);
    setFocus();
    const QModelIndex i = model_->index(TDocGridModel::viewRow(gridRow), col);
    // Passing all triggers opens the editor whatever edit triggers are set, but a cell the model
    // does not flag as editable still refuses.
    if (!edit(i, QAbstractItemView::AllEditTriggers, nullptr))
        return;
    if (auto* line = qobject_cast<QLineEdit*>(indexWidget(i))) {
        line->deselect();
        line->end(false);
        line->setFocus();
    }
}

// While an editor is open, the row commands are skipped and the key goes to the base class. Shift
// with Up or Down switches to whole-row selection, and the next arrow without Shift or a mouse
// press switches back.
void TDocGridView::keyPressEvent(QKeyEvent* e)
{
    const bool editing = state() == QAbstractItemView::EditingState;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        setSelectionBehavior((e->modifiers() & Qt::ShiftModifier) ? QAbstractItemView::SelectRows
                                                                   : QAbstractItemView::SelectItems);
        if (e->key() == Qt::Key_Down && !editing) {
            const auto sel = selectedGridRows();
            // downOnLastRow receives the shared state, so the row is brought up to date first.
            st_.CurDocRow = TDocGridModel::gridRow(currentIndex().row());
            if (downOnLastRow(grid_, st_, sel.second - sel.first + 1)) {
                model_->reload();
                goToCell(TDocGrid::ColName, grid_.lastRow());
                Q_EMIT rowAppendedByKey(grid_.lastRow());
                // Skips the base class, which would otherwise handle the same Down after the
                // cursor was already placed on the new row.
                return;
            }
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!editing) {
            goToCell(TDocGrid::ColCode, e->key() == Qt::Key_Home ? TDocGrid::FirstDataRow : grid_.lastRow());
            return;
        }
        break;
    case Qt::Key_Insert:
        if (!editing) {
            Q_EMIT insertRowRequested();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (!editing) {
            Q_EMIT deleteRowsRequested();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(e);
}

void TDocGridView::keyReleaseEvent(QKeyEvent* e)
{
    // Runs on release, when the press has already moved the cursor up from the last row.
    if (e->key() == Qt::Key_Up && state() != QAbstractItemView::EditingState) {
        // Taken before the call, because lastRow is smaller once the row has been removed.
        const int removed = grid_.lastRow();
        if (upRemovesEmptyLastRow(grid_)) {
            // Read before the reload, which clears the current index, and limited to the shortened
            // grid.
            const int row = qMin(TDocGridModel::gridRow(currentIndex().row()), grid_.lastRow());
            model_->reload();
            goToCell(st_.CurDocCol, row);
            Q_EMIT rowRemovedByKey(removed);
        }
    }
    QTableView::keyReleaseEvent(e);
}

void TDocGridView::mousePressEvent(QMouseEvent* e)
{
    setSelectionBehavior(QAbstractItemView::SelectItems);
    const QModelIndex i = indexAt(e->pos());
    // Cleared on every press, so a drag start left from an earlier press cannot move a row.
    dragFrom_ = -1;
    // Rows are dragged by their number cell.
    if (i.isValid() && i.column() == TDocGrid::ColNum) {
        st_.UndoSuppressed = false;
        const int r = TDocGridModel::gridRow(i.row());
        if (canDragRow(grid_, r))
            dragFrom_ = r;
    }
    QTableView::mousePressEvent(e);
}

void TDocGridView::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class finishes its own selection handling before a row move resets the model.
    QTableView::mouseReleaseEvent(e);
    if (dragFrom_ < 0)
        return;
    const QModelIndex i = indexAt(e->pos());
    const int from = dragFrom_;
    dragFrom_ = -1;
    if (!i.isValid())
        return;
    const int to = TDocGridModel::gridRow(i.row());
    // An ordinary click on a number cell also sets dragFrom_; releasing on the same row ends here
    // without a move.
    if (to == from)
        return;
    grid_.moveRow(from, to);
    // Renumbering precedes the reload and rowMoved, so both the view and the listeners get the
    // final numbers.
    SetNumRazdel(grid_, st_);
    model_->reload();
    goToCell(TDocGrid::ColName, to);
    Q_EMIT rowMoved(from, to);
}

void TDocGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // An invalid index leaves the shared position as it was; keyReleaseEvent relies on the kept
    // column after a reload.
    if (!current.isValid())
        return;
    st_.CurDocRow = TDocGridModel::gridRow(current.row());
    st_.CurDocCol = current.column();
    Q_EMIT currentCellChanged(st_.CurDocCol, st_.CurDocRow);
}

void TDocGridView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    // The name column absorbs the change in width, and its rows are fitted again if that width
    // changed.
    ColWidthDocName();
}
