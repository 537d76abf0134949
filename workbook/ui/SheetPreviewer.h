#pragma once
#include "workbook/SheetPages.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMap>

#include <memory>

namespace vort::sheet {

// Shows the pages of a workbook one under another at a zoom; the main page view and the
// thumbnail strip of the print preview are two of these.
class TSheetPreviewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TSheetPreviewer(QWidget* parent = nullptr);

    // The pages to show (nullptr: nothing). The previewer keeps the object alive.
    void setPages(std::shared_ptr<const BookPages> pages);
    int totalPages() const;
    double zoom() const { return zoom_; }
    void setZoom(double z);
    // 1-based page shown at the top.
    int startPage() const { return startPage_; }
    void setStartPage(int page);
    void invalidate();
    // Thumbnail strip: a click chooses a page, the current page is framed.
    void setThumbnailMode(bool on) { thumbs_ = on; }
    void setCurrentPage(int page);

Q_SIGNALS:
    void startPageChanged(int page);
    void zoomChanged(double zoom);
    void pageClicked(int page);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QSize pageSizePx(int page) const;
    int pageTop(int page) const;  // 0-based page
    void relayout();
    void updateStartPage();
    QImage pageImage(int page);

    std::shared_ptr<const BookPages> pages_;
    double zoom_ = 1.0;
    int startPage_ = 1;
    int currentPage_ = 1;
    bool thumbs_ = false;
    std::vector<int> tops_;
    int contentW_ = 0, contentH_ = 0;
    QMap<int, QImage> cache_;
    double cacheZoom_ = 0;
};

} // namespace vort::sheet
