/*
 * Translates between rows of the materials model and cells of the grid, so callers work in source
 * rows whether or not a proxy stands between. selectedRow maps out of the grid, selectCell maps
 * back in, and stepBelow builds on selectCell. The grid, proxy and rows are borrowed, so they must
 * outlive their use here.
 */
#include "estimate/materials/ui/MaterialsTabView.h"

#include <QAbstractItemDelegate>
#include <QAbstractProxyModel>
#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

namespace vort::materials {

TMaterialsTabView::TMaterialsTabView(QWidget* host, QTableView* grid, const QAbstractProxyModel* proxy,
                                     const TMaterialsTabRows& rows, TMaterialsBases bases, QAction* liveSearch)
    : QObject(host), host_(host), grid_(grid), proxy_(proxy), rows_(rows), bases_(std::move(bases)),
      liveSearch_(liveSearch)
{
    if (liveSearch_)
        connect(liveSearch_, &QAction::toggled, this, &TMaterialsTabView::liveSearchSwitched);
}

int TMaterialsTabView::selectedRow() const
{
    const QModelIndex i = grid_->currentIndex();
    if (!i.isValid())
        return -1;
    return proxy_ ? proxy_->mapToSource(i).row() : i.row();
}

void TMaterialsTabView::selectCell(int row, int col)
{
    const QAbstractItemModel* source = proxy_ ? proxy_->sourceModel() : grid_->model();
    if (!source || row < 0 || row >= source->rowCount())
        return;
    const QModelIndex s = source->index(row, col);
    // A source row the proxy filters out maps to an invalid index, and the current cell then
    // stays.
    const QModelIndex i = proxy_ ? proxy_->mapFromSource(s) : s;
    if (!i.isValid())
        return;
    grid_->setCurrentIndex(i);
    grid_->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

bool TMaterialsTabView::liveSearchOn() const
{
    return liveSearch_ && liveSearch_->isChecked();
}

QPoint TMaterialsTabView::viewportToHost(const QPoint& at) const
{
    return grid_->viewport()->mapTo(host_, at);
}

void TMaterialsTabView::commitName(QLineEdit* editor)
{
    QAbstractItemDelegate* d = grid_->itemDelegate();
    // Commit comes first: the view reads the text from the editor on it, and closeEditor lets the
    // editor go.
    Q_EMIT d->commitData(editor);
    Q_EMIT d->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TMaterialsTabView::stepBelow(int row)
{
    grid_->setFocus();
    selectCell(row, 1);
    if (row + 1 >= rows_.size())
        stepDown();
    // The size is read again after stepDown: from row 4 of 5, an added row gives min(5, 5) = 5,
    // otherwise row 4 stays.
    selectCell(std::min(row + 1, rows_.size() - 1), 1);
}

} // namespace vort::materials
