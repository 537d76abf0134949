#pragma once
// Pagination and drawing of workbook sheets onto a QPainter (screen, printer, PDF).
//
// Coordinates are points (1/72 inch) of the paper, origin at the paper's top-left corner:
// the caller scales the painter to its device (see paintPageOnDevice).

#include "workbook/Workbook.h"

#include <QHash>
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>

#include <atomic>
#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace vort::sheet {

struct PageArea {
    int r1, r2, c1, c2;  // rows and columns of the sheet on this page
};

// The pages of one sheet.
class SheetLayout {
public:
    explicit SheetLayout(const Sheet& sheet);

    int pageCount() const { return int(pages_.size()); }
    const PageArea& page(int i) const { return pages_.at(size_t(i)); }
    QSizeF paperSize() const { return paper_; }  // points, oriented
    QPageLayout pageLayout() const;              // for printers and PDF (zero margins)
    double scale() const { return scale_; }
    // Draws page i; the painter's unit is one point of paper.
    void paint(QPainter& p, int i) const;

private:
    struct PagePainter;
    double colX(int c) const;  // left edge in sheet points
    double rowY(int r) const;

    const Sheet& sheet_;
    QSizeF paper_;
    QMarginsF margins_;
    double scale_ = 1;
    CellRange area_{0, 0, -1, -1};
    std::vector<double> colX_, rowY_;  // prefix sums from the area's first column/row
    std::vector<PageArea> pages_;
};

// The pages of a workbook: the active sheet, or every sheet in order.
class BookPages {
public:
    BookPages(const Workbook& wb, bool allSheets);
    int pageCount() const { return total_; }
    // Sheet layout and page within it for a page of the book (0-based).
    const SheetLayout& layoutOf(int page, int& local) const;
    QSizeF paperSize(int page) const;
    void paint(QPainter& p, int page) const;

private:
    std::vector<std::unique_ptr<SheetLayout>> sheets_;
    std::vector<int> firsts_;
    int total_ = 0;
};

// Draws page `page` scaled to fill `target` (device coordinates of the painter).
void paintPageInto(QPainter& p, const BookPages& pages, int page, const QRectF& target);

// Paints `count` pages from `first` (0-based) onto a printer or PDF writer, one sheet of paper
// each. `progress(done, count)` runs before every page and after the last; when it returns false
// the job stops between pages. Returns the number of pages painted. Throws AppError when the
// device cannot be painted on.
int paintPages(const BookPages& pages, QPagedPaintDevice& dev, int first, int count,
               const std::function<bool(int, int)>& progress);

// Writes the pages to a PDF file (fonts embedded). The file is written aside and moved into place
// only when complete and whole; a cancelled job leaves the old file alone. Returns false when
// cancelled; throws AppError (the old file kept, nothing left beside it) when it cannot be written.
bool exportPdf(const Workbook& wb, bool allSheets, const QString& path,
               const std::function<bool(int, int)>& progress);

// The installed font used for a font name of a workbook ("Arial" -> "Liberation Sans").
QString screenFontFamily(const QString& name);

// Lines a text takes when word-wrapped at a width in screen pixels (96 dpi) in a font of the
// given name and point size; at least 1.
int wrappedLineCount(const QString& text, const QString& fontName, double pointSize, int widthPx);

// The lines of a wrapped cell text as the pages draw them: broken inside the cell's padding, in the
// cell's font (name, size, bold, italic), at a cell width in points. Writers that fit a row to its
// text measure with this, so what they fit is what is drawn. At least one line.
struct WrappedLine {
    QString text;
    double width = 0;  // points
};
struct WrappedText {
    std::vector<WrappedLine> lines;
    double lineHeight = 0;  // points
    double scale = 1;       // of the cell's font, below 1 when a word is wider than the cell
};
WrappedText wrapCellText(const QString& text, const CellStyle& style, double cellWidthPt);

// Fits row `row` of s to the text of cell (col, row) wrapped over columns col..col2: more than one
// line gives lines x (font size + 8) pixels; one line leaves the height alone. The lines are
// counted as the pages draw them, at widthsPx where an output will set a column's width (column ->
// pixels), else at the sheet's width.
void autoHeightRow(Sheet& s, int col, int col2, int row, const QHash<int, int>& widthsPx = {});

// Lowers the font of every wrapped text in the area whose longest word is wider than its cell
// (its merged area) to the half point at which each word fits whole: a spreadsheet application
// breaks such a word inside, the pages would draw it smaller. Widths as for autoHeightRow.
void fitWordsToCells(Sheet& s, const CellRange& area, const QHash<int, int>& widthsPx = {});

// Widens the columns of the area so that every cell there holding a number in a money format
// ("0.00") shows the sample (a figure as long as the largest total, "999 999 999,99") whole in its
// font, as spreadsheet applications and the pages draw it; a merged cell widens its last column.
void fitMoneyColumns(Sheet& s, const CellRange& area, const QString& sample = QStringLiteral("999 999 999,99"));

} // namespace vort::sheet
