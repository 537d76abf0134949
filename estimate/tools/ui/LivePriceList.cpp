/*
 * Shows rate names matching the typed text in a list laid over its parent, and reports the chosen
 * one through rateChosen. Typing goes through showFor, which filters and hands the result to
 * showNames; that swaps the model's strings and shows or hides the list. The caller places it and
 * moves the focus into it with takeFocusAndStepDown.
 */
#include "estimate/tools/ui/LivePriceList.h"

#include "estimate/tools/LiveRateSearch.h"

#include <QCursor>
#include <QKeyEvent>
#include <QStringListModel>

namespace vort::estimate::tools {

TLivePriceList::TLivePriceList(QWidget* parent) : QListView(parent), model_(new QStringListModel(this))
{
    setObjectName(QStringLiteral("MemoPrice"));
    setModel(model_);
    // Lets the view measure one item for all, which keeps long lists quick to lay out.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setFixedHeight(175);
    // Fixed pitch, 13 px; the metric twin of Courier New ships with Debian.
    QFont f(QStringLiteral("Liberation Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(13);
    setFont(f);
    setStyleSheet(QStringLiteral("QListView#MemoPrice { background-color: #F5F3F5; }"));
    hide();
}

void TLivePriceList::showNames(const QStringList& names)
{
    model_->setStringList(names);
    if (names.isEmpty()) {
        hide();
        return;
    }
    show();
    raise();
    setCurrentIndex(model_->index(0));
}

void TLivePriceList::showFor(const TLiveRateSearch& search, const QString& typed)
{
    if (typed.trimmed().isEmpty()) {
        hide();
        return;
    }
    showNames(search.filter(typed));
}

QStringList TLivePriceList::names() const
{
    return model_->stringList();
}

QString TLivePriceList::highlighted() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() && selectionModel()->isSelected(i) ? i.data().toString() : QString();
}

void TLivePriceList::takeFocusAndStepDown()
{
    setFocus();
    QCursor::setPos(mapToGlobal(QPoint(width() - 20, 70)));
    // From row 0 of 5 this gives 1, and the last row stays put. An empty list gives min(0, -1) =
    // -1, so nothing is selected.
    const int next = qMin(currentIndex().row() + 1, model_->rowCount() - 1);
    if (next >= 0)
        setCurrentIndex(model_->index(next));
}

void TLivePriceList::placeAt(int left, int top, int width)
{
    setGeometry(left, top, qMax(50, width), 175);
}

void TLivePriceList::placeUnder(const QRect& nameCell, int width)
{
    // QRect::bottom() is top + height - 1, hence the 1; the 3 is a gap. A cell at 100 with height
    // 20 puts the list at 123.
    placeAt(nameCell.left(), nameCell.bottom() + 1 + 3, width);
}

// Enter stops here and does not reach QListView; other keys do.
void TLivePriceList::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Q_EMIT rateChosen(highlighted());
        return;
    }
    if (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down)
        QCursor::setPos(mapToGlobal(QPoint(width() - 10, 35)));
    QListView::keyPressEvent(e);
}

void TLivePriceList::mouseDoubleClickEvent(QMouseEvent* e)
{
    QListView::mouseDoubleClickEvent(e);
    Q_EMIT rateChosen(highlighted());
}

void TLivePriceList::mouseMoveEvent(QMouseEvent* e)
{
    setFocus();
    QListView::mouseMoveEvent(e);
}

} // namespace vort::estimate::tools
