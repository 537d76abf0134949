/*
 * Lays workbook pages out in one vertical column, draws the visible ones from a cache of rendered
 * images, and keeps the page number in step with scrolling. relayout() turns page sizes into the
 * tops_ table, which scrolling, painting and clicks all read, so it must run after a change of
 * pages or zoom. Scroll bar moves come back through scrollContentsBy(), which recomputes the start
 * page and repaints. In thumbnail mode the widget also frames the current page and reports clicks.
 */
#include "workbook/ui/SheetPreviewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace vort::sheet {

namespace {
constexpr int kGap = 10;
constexpr int kMaxCached = 12;
constexpr qint64 kMaxCacheBytes = 160ll * 1024 * 1024;
} // namespace

TSheetPreviewer::TSheetPreviewer(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Emits startPageChanged even if the page was already 1, so listeners also refresh for a new
// document.
void TSheetPreviewer::setPages(std::shared_ptr<const BookPages> pages) {
    pages_ = std::move(pages);
    cache_.clear();
    startPage_ = 1;
    currentPage_ = 1;
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    Q_EMIT startPageChanged(startPage_);
}

int TSheetPreviewer::totalPages() const { return pages_ ? pages_->pageCount() : 0; }

void TSheetPreviewer::setZoom(double z) {
    z = std::clamp(z, 0.05, 4.0);
    if (std::abs(z - zoom_) < 1e-9) return;
    // relayout() can shrink the scroll range and move the bar, which changes startPage_ through
    // scrollContentsBy(), so the page is saved first.
    const int keep = startPage_;
    zoom_ = z;
    cache_.clear();
    relayout();
    setStartPage(keep);
    viewport()->update();
    Q_EMIT zoomChanged(zoom_);
}

void TSheetPreviewer::setStartPage(int page) {
    const int total = totalPages();
    if (total == 0) return;
    page = std::clamp(page, 1, total);
    verticalScrollBar()->setValue(pageTop(page - 1) - kGap);
    // Near the end of the document the bar may stop before the page reaches the top, and
    // updateStartPage() then picks an earlier one; the requested page is put back here.
    if (startPage_ != page) {
        startPage_ = page;
        Q_EMIT startPageChanged(startPage_);
    }
    viewport()->update();
}

void TSheetPreviewer::setCurrentPage(int page) {
    currentPage_ = page;
    if (thumbs_ && totalPages() > 0) {
        const int top = pageTop(std::clamp(page, 1, totalPages()) - 1);
        const int v = verticalScrollBar()->value();
        if (top < v || top + pageSizePx(page - 1).height() > v + viewport()->height())
            verticalScrollBar()->setValue(top - kGap);
    }
    viewport()->update();
}

void TSheetPreviewer::invalidate() {
    cache_.clear();
    relayout();
    viewport()->update();
}

// Paper sizes are in points, 72 to the inch: 595 x 842 at zoom 1 and 96 dpi gives 793 x 1123
// pixels. The result is at least 1 x 1.
QSize TSheetPreviewer::pageSizePx(int page) const {
    QSizeF pt = pages_ ? pages_->paperSize(page) : QSizeF(595, 842);
    const double k = zoom_ * logicalDpiY() / 72.0;
    return QSize(std::max(1, int(std::lround(pt.width() * k))), std::max(1, int(std::lround(pt.height() * k))));
}

int TSheetPreviewer::pageTop(int page) const {
    if (page < 0 || size_t(page) >= tops_.size()) return 0;
    return tops_[size_t(page)];
}

// Two pages 842 pixels high get tops 10 and 862 and a content height of 1714; a viewport 600 high
// then scrolls from 0 to 1114.
void TSheetPreviewer::relayout() {
    tops_.clear();
    contentW_ = 0;
    int y = kGap;
    for (int i = 0; i < totalPages(); ++i) {
        tops_.push_back(y);
        QSize s = pageSizePx(i);
        contentW_ = std::max(contentW_, s.width() + 2 * kGap);
        y += s.height() + kGap;
    }
    contentH_ = y;
    verticalScrollBar()->setRange(0, std::max(0, contentH_ - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, contentW_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

// Picks the last page whose top lies no lower than half its own height below the scroll position.
// With tops 10 and 862 and height 842, page 2 takes over at scroll value 431.
void TSheetPreviewer::updateStartPage() {
    const int v = verticalScrollBar()->value() + kGap;
    int page = 1;
    for (size_t i = 0; i < tops_.size(); ++i)
        if (tops_[i] <= v + pageSizePx(int(i)).height() / 2) page = int(i) + 1;
    if (page != startPage_ && totalPages() > 0) {
        startPage_ = page;
        Q_EMIT startPageChanged(startPage_);
    }
}

// Page positions don't depend on the viewport, but the scroll ranges and page steps do.
void TSheetPreviewer::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void TSheetPreviewer::scrollContentsBy(int, int) {
    updateStartPage();
    viewport()->update();
}

// The image is drawn at device resolution and tagged with the pixel ratio, so painting code keeps
// using logical sizes.
QImage TSheetPreviewer::pageImage(int page) {
    if (cacheZoom_ != zoom_) { cache_.clear(); cacheZoom_ = zoom_; }
    auto it = cache_.constFind(page);
    if (it != cache_.cend()) return *it;
    const qreal dpr = devicePixelRatioF();
    QSize s = pageSizePx(page);
    QImage img(s * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintPageInto(p, *pages_, page, QRectF(QPointF(0, 0), QSizeF(s)));
    }
    // Bounded by count and by memory: at 400 % one A4 page is tens of megabytes.
    qint64 bytes = img.sizeInBytes();
    for (const QImage& c : cache_) bytes += c.sizeInBytes();
    // Pages farthest from the new one go first, as neighbours are likelier to be needed next. An
    // A4 page at 400 %, 96 dpi and pixel ratio 1 takes about 57 million bytes, so a third would
    // pass the limit and one is dropped. An image over the limit by itself empties the cache and
    // is still stored.
    while (!cache_.isEmpty() && (cache_.size() >= kMaxCached || bytes > kMaxCacheBytes)) {
        auto far = cache_.begin();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (std::abs(it.key() - page) > std::abs(far.key() - page)) far = it;
        bytes -= far->sizeInBytes();
        cache_.erase(far);
    }
    cache_.insert(page, img);
    return img;
}

void TSheetPreviewer::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    if (!pages_ || totalPages() == 0) return;
    const int v = verticalScrollBar()->value();
    const int h = horizontalScrollBar()->value();
    const int vw = viewport()->width(), vh = viewport()->height();
    for (int i = 0; i < totalPages(); ++i) {
        const int top = tops_[size_t(i)] - v;
        const QSize s = pageSizePx(i);
        if (top > vh) break;
        if (top + s.height() < 0) continue;
        // Centres the page in the wider of viewport and content: a 595 pixel page in an 800 pixel
        // viewport starts at 102 when not scrolled sideways.
        const int left = std::max(kGap, (std::max(vw, contentW_) - s.width()) / 2) - h;
        const QRect r(QPoint(left, top), s);
        p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 80));
        p.drawImage(r.topLeft(), pageImage(i));
        if (thumbs_ && i + 1 == currentPage_) {
            p.setPen(QPen(palette().highlight().color(), 3));
            p.drawRect(r.adjusted(-2, -2, 1, 1));
        }
    }
}

void TSheetPreviewer::mousePressEvent(QMouseEvent* e) {
    if (!thumbs_ || totalPages() == 0) return QAbstractScrollArea::mousePressEvent(e);
    const int y = int(e->position().y()) + verticalScrollBar()->value();
    // Searching from the bottom gives the gap under a page to that page; a click above the first
    // page selects nothing.
    for (int i = totalPages() - 1; i >= 0; --i)
        if (tops_[size_t(i)] <= y) {
            Q_EMIT pageClicked(i + 1);
            break;
        }
}

void TSheetPreviewer::wheelEvent(QWheelEvent* e) {
    if (!thumbs_ && (e->modifiers() & Qt::ControlModifier)) {
        setZoom(zoom_ * (e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

} // namespace vort::sheet
