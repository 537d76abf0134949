/*
 * Places items in rows from left to right and starts a new row when the next item would pass the
 * right edge. All placement goes through arrange(): heightForWidth() runs it as a dry run to learn
 * the height, and setGeometry() runs it again to move the items, so both agree on where rows
 * break. Changes to the item list call invalidate(), so that Qt drops cached sizes and asks again.
 * The layout owns the items in its list until takeAt() hands one out.
 */
#include "platform/ui/FlowLayout.h"

#include <QWidget>

namespace vort::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop. Only the layout items are
    // deleted here; the widgets belong to their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

void FlowLayout::insertWidget(int index, QWidget* widget)
{
    // Gives the widget the layout's parent widget as its parent; QWidgetItem alone would not do
    // that.
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    // An index equal to the size is still a valid insert and lands at the end; anything beyond it
    // appends too.
    if (index < 0 || index > items_.size())
        items_.append(item);
    else
        items_.insert(index, item);
    invalidate();
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    // From here the caller owns the item and has to delete it or put it in another layout.
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize s;
    // The widest and the tallest minimum are taken separately, since in the narrowest case each
    // item has a row to itself. The extra height of wrapped rows is reported by heightForWidth(),
    // not here.
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One line when there is room for it.
    int w = 0, h = 0, n = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // Spacing goes between items only: the counter is 0 for the first visible one, so three
        // items get two gaps.
        w += s.width() + (n++ ? spacing() : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut to the area's width, but its minimum size is applied
        // last and wins, so such an item may still stick out.
        const QSize s = item->sizeHint().boundedTo(QSize(area.width(), item->sizeHint().height()))
                            .expandedTo(item->minimumSize());
        // The first item of a row never wraps, or an item that is too wide would leave an empty
        // row above it. QRect::right() is left + width - 1, hence the + 1. With width 100, spacing
        // 2 and three 40x20 items, the third would end at 84 + 40 = 124, so it moves to y = 22 and
        // the height returned is 42 without margins.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + spacing();
        lineHeight = std::max(lineHeight, s.height());
    }
    const QMargins m = contentsMargins();
    // y began below the top margin, so subtracting rect.y() leaves that margin counted; only the
    // bottom one has to be added.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace vort::ui
