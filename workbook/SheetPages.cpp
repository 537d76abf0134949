/*
 * Lays sheets out on paper and draws them to a painter, a paged device or a PDF. A sheet layout
 * finds the printed extent, the scale and the page cuts once; a short-lived page painter then
 * draws one page in points, fills first and border rules last. The book numbers the pages of
 * several sheets in one run and passes each page to its layout. Text breaking is shared by the
 * drawing and by the helpers that fit columns, font sizes and row heights, so what they measure is
 * what gets drawn.
 */
#include "workbook/SheetPages.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <tuple>
#include <cmath>

namespace vort::sheet {

namespace {

// Codes not listed, zero included, fall back to A4.
QPageSize::PageSizeId paperId(int code) {
    switch (code) {
    case 1: case 2: return QPageSize::Letter;
    case 3: return QPageSize::Tabloid;
    case 4: return QPageSize::Ledger;
    case 5: return QPageSize::Legal;
    case 7: return QPageSize::Executive;
    case 8: return QPageSize::A3;
    case 11: return QPageSize::A5;
    case 12: return QPageSize::B4;
    case 13: return QPageSize::B5;
    default: return QPageSize::A4;
    }
}

constexpr double kPad = 2.0;  // points between a cell's edge and its text
// Limit for one sheet; the layout stops adding pages when it is reached.
constexpr size_t kMaxPages = 20000;

// `unit` multiplies the rule widths, letting the caller undo an enlarging page scale. The square
// cap carries a line half its width past its ends, so that rules meeting at a corner leave no
// notch.
QPen borderPen(Border b, double unit) {
    QPen pen(Qt::black);
    pen.setCapStyle(Qt::SquareCap);
    switch (b) {
    case Border::Thin: pen.setWidthF(0.75 * unit); break;
    case Border::Medium: pen.setWidthF(1.5 * unit); break;
    case Border::Hair:
        // The finest rule, solid: a dotted pattern prints as coarse dashes on a form's table.
        pen.setWidthF(0.4 * unit);
        pen.setColor(QColor(0x40, 0x40, 0x40));
        break;
    default: break;
    }
    return pen;
}

// The part of a sheet that puts ink on paper: cells with a value, a border or a fill, and the
// merged areas starting at one. Templates format whole columns ahead of the rows a writer fills
// (number formats, fonts, row heights); those blank cells must not add pages.
CellRange printedExtent(const Sheet& sheet) {
    const Workbook& wb = *sheet.workbook();
    // Starts out empty, with the last row and column before the first. A sheet without ink returns
    // it so, and the layout then makes no pages. The extent begins at the first cell of the sheet
    // even when the ink starts further in.
    CellRange used{0, 0, -1, -1};
    const auto& rows = sheet.rows();
    for (size_t r = 0; r < rows.size(); ++r)
        for (const Cell& cell : rows[r].cells) {
            bool ink = cell.type != CellType::Empty;
            if (!ink) {
                const CellStyle& st = wb.styleAt(cell.style);
                ink = st.filled || st.left != Border::None || st.right != Border::None ||
                      st.top != Border::None || st.bottom != Border::None;
            }
            if (!ink) continue;
            used.c2 = std::max(used.c2, int(cell.col));
            used.r2 = std::max(used.r2, int(r));
        }
    for (const CellRange& m : sheet.merges()) {
        if (m.c1 > used.c2 || m.r1 > used.r2) continue;  // a blank merge past the printed part
        used.c2 = std::max(used.c2, m.c2);
        used.r2 = std::max(used.r2, m.r2);
    }
    return used;
}

} // namespace

QString screenFontFamily(const QString& name) {
    static QMutex mu;
    static QHash<QString, QString> cache;
    // One lock covers the cache and the family lookups, so the function may be called from several
    // threads.
    QMutexLocker lock(&mu);
    auto it = cache.constFind(name);
    if (it != cache.cend()) return *it;
    const QString n = name.trimmed().toLower();
    QString fam;
    // Tested first, so a narrow face keeps its narrow widths instead of being caught by one of the
    // name tests below.
    if (n.contains(QLatin1String("narrow"))) fam = QStringLiteral("Liberation Sans Narrow");
    else if (n == QLatin1String("arial") || n == QLatin1String("helvetica") || n == QLatin1String("calibri") ||
             n == QLatin1String("tahoma") || n == QLatin1String("verdana") || n == QLatin1String("arial cyr") ||
             n == QLatin1String("ms sans serif") || n.isEmpty())
        fam = QStringLiteral("Liberation Sans");
    else if (n.startsWith(QLatin1String("times")) || n == QLatin1String("cambria") || n == QLatin1String("georgia"))
        fam = QStringLiteral("Liberation Serif");
    else if (n.startsWith(QLatin1String("courier")) || n == QLatin1String("consolas"))
        fam = QStringLiteral("Liberation Mono");
    else if (QFontDatabase::hasFamily(name))
        fam = name;
    else
        fam = QStringLiteral("DejaVu Sans");
    // The family chosen above may not be installed, so it is checked before it is cached.
    if (!QFontDatabase::hasFamily(fam)) fam = QStringLiteral("DejaVu Sans");
    cache.insert(name, fam);
    return fam;
}

int wrappedLineCount(const QString& text, const QString& fontName, double pointSize, int widthPx) {
    if (text.isEmpty()) return 1;
    QFont font(screenFontFamily(fontName));
    // Works in pixels at 96 dpi: a 10-point font becomes 13.33 and is rounded to 13 pixels.
    font.setPixelSize(std::max(1, int(std::lround(pointSize * 96.0 / 72.0))));
    int lines = 0;
    for (const QString& para : text.split(u'\n')) {
        QTextLayout layout(para, font);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(1, widthPx));
            ++lines;
        }
        layout.endLayout();
    }
    return std::max(1, lines);
}

namespace {

// Text is measured on a 72-dpi device: one unit of the layout is one point of paper on every
// output, so line breaks do not depend on the screen, the printer or the PDF resolution.
const QPaintDevice* pointDevice() {
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // 2835 dots per metre times 0.0254 metre per inch is 72 dots per inch.
        i.setDotsPerMeterX(2835);
        i.setDotsPerMeterY(2835);
        return i;
    }();
    return &img;
}

QFont measuringFont(const CellStyle& st) {
    QFont f(screenFontFamily(st.fontName));
    f.setPointSizeF(st.fontSize > 0 ? st.fontSize : 10);
    f.setBold(st.bold);
    f.setItalic(st.italic);
    // Without hinting, glyph widths are not rounded to the pixel grid of the 72-dpi device, which
    // would be coarse enough to move line breaks.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Binding the font to the point device makes its point size equal to its size in layout units.
    return QFont(f, pointDevice());
}

} // namespace

namespace {

// A writer fits a row to its wrapped text and the pages then draw the same text at the same
// width: the second breaking is taken from here. Bounded; cleared when full.
struct WrapCache {
    // Guards the map; hold it for every lookup, insertion and clearing.
    QMutex mu;
    QHash<QString, WrappedText> map;
};

WrapCache& wrapCache() {
    static WrapCache c;
    return c;
}

// The key holds what the line breaking depends on: font name, size, weight, slant, width and text.
// A style property that starts to affect measuring must be added here, or cells that differ in it
// would share one result. The control character keeps the name and the width from running into
// their neighbours.
QString wrapKey(const QString& text, const CellStyle& st, double widthPt) {
    QString k;
    k.reserve(text.size() + st.fontName.size() + 32);
    k += st.fontName;
    k += QChar(0x1f);
    k += QString::number(st.fontSize, 'g', 10);
    k += st.bold ? QLatin1Char('b') : QLatin1Char('-');
    k += st.italic ? QLatin1Char('i') : QLatin1Char('-');
    k += QString::number(widthPt, 'g', 12);
    k += QChar(0x1f);
    k += text;
    return k;
}

WrappedText wrapUncached(const QString& text, const CellStyle& style, double cellWidthPt);

} // namespace

// Widens columns until `sample` would fit in each cell of the area that shows a number with a
// "0.00" format. The sample is measured rather than the cell's own figure, and columns are not
// narrowed. A merged area is judged by its joint width, and its last column takes the whole
// shortage.
void fitMoneyColumns(Sheet& s, const CellRange& area, const QString& sample) {
    // Points a spreadsheet application keeps between the text and the cell's edges, and a little
    // for its rounding of column widths.
    constexpr double kRoom = 2 * kPad + 4;
    QHash<QString, double> widths;  // sample width by font
    const int lastRow = std::min(area.r2, s.lastUsedRow());
    for (int r = area.r1; r <= lastRow; ++r) {
        for (int c = area.c1; c <= area.c2; ++c) {
            const CellType t = s.type(c, r);
            if (t != CellType::Number && t != CellType::Formula) continue;
            // A formula may yield text or an error; only a numeric result counts as money.
            if (s.value(c, r).kind != Value::Num) continue;
            const CellStyle& st = s.style(c, r);
            if (!st.numFmt.contains(QStringLiteral("0.00")) || st.wrap) continue;
            const CellRange* m = s.mergeAt(c, r);
            // Cells covered by a merged area are passed over; its first cell stands for the whole.
            if (m && (m->c1 != c || m->r1 != r)) continue;
            const QString key = st.fontName + QLatin1Char('/') + QString::number(st.fontSize) + (st.bold ? u'b' : u'-');
            auto it = widths.find(key);
            if (it == widths.end())
                it = widths.insert(key, QFontMetricsF(measuringFont(st), pointDevice()).horizontalAdvance(sample));
            const int c1 = m ? m->c1 : c, c2 = m ? m->c2 : c;
            double have = 0;
            // Column widths are in pixels at 96 dpi, and 0.75 turns them into points.
            for (int k = c1; k <= c2; ++k) have += s.columnWidthPx(k) * 0.75;
            const double need = *it + kRoom;
            // The shortage is turned back into pixels and rounded up: having 48 points and needing
            // 60 adds 12 / 0.75 = 16 pixels. Later rows see the widened column, so the same
            // shortage is not added twice.
            if (have < need)
                s.setColumnWidthPx(c2, s.columnWidthPx(c2) + int(std::ceil((need - have) / 0.75)));
        }
    }
}

// Breaks the text of a cell for a width in points, padding included. Callers that fit a row and
// those that draw it must pass the same width to get the same lines and to meet in the cache.
WrappedText wrapCellText(const QString& text, const CellStyle& style, double cellWidthPt) {
    const QString key = wrapKey(text, style, cellWidthPt);
    WrapCache& cache = wrapCache();
    {
        QMutexLocker lock(&cache.mu);
        const auto it = cache.map.constFind(key);
        if (it != cache.map.cend()) return *it;
    }
    // Done without the lock, so a slow breaking does not hold up other threads. Two threads may
    // break the same text at once; the second insertion then replaces an equal result.
    WrappedText out = wrapUncached(text, style, cellWidthPt);
    QMutexLocker lock(&cache.mu);
    if (cache.map.size() >= 50000) cache.map.clear();
    cache.map.insert(key, out);
    return out;
}

namespace {

// Lines broken only between words (at blanks, after hyphens), at the given font scale.
WrappedText wrapAtScale(const QString& text, const CellStyle& style, double width, double scale) {
    WrappedText out;
    out.scale = scale;
    QFont font = measuringFont(style);
    if (scale != 1) font.setPointSizeF(font.pointSizeF() * scale);
    // The height belongs to the scaled font, so smaller text also has its lines closer together.
    out.lineHeight = QFontMetricsF(font, pointDevice()).lineSpacing();
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& para : all.split(u'\n')) {
        if (para.isEmpty()) {
            // A blank paragraph keeps its line, so empty lines inside a cell still take up height.
            out.lines.push_back({});
            continue;
        }
        QTextLayout layout(para, font, pointDevice());
        QTextOption opt;
        // Breaks only between words, so a word that is too long leaves a line wider than `width`.
        // The caller detects the overflow by that.
        opt.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            QString part = para.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
            out.lines.push_back({part, line.naturalTextWidth()});
        }
        layout.endLayout();
    }
    if (out.lines.empty()) out.lines.push_back({});
    return out;
}

// The padding is taken off both sides: a 54-point cell leaves 50 for text. The floor of one point
// keeps the width positive in a very narrow cell.
WrappedText wrapUncached(const QString& text, const CellStyle& style, double cellWidthPt) {
    const double width = std::max(1.0, cellWidthPt - 2 * kPad);
    // A word wider than the cell is never cut in two: the text is drawn smaller until it fits.
    WrappedText out = wrapAtScale(text, style, width, 1);
    for (int round = 0; round < 4; ++round) {
        double widest = 0;
        for (const WrappedLine& line : out.lines) widest = std::max(widest, line.width);
        if (widest <= width + 0.01) break;
        // Each round scales by the remaining overflow with 2% to spare: a 60-point word in 50
        // points gives 50 / 60 * 0.98, about 0.82. Text does not shrink exactly in step with its
        // font and may break anew, hence more rounds. After the fourth, a line may still be too
        // wide, and the drawing then clips it.
        out = wrapAtScale(text, style, width, out.scale * width / widest * 0.98);
    }
    return out;
}

} // namespace

// ---------------- SheetLayout ----------------

SheetLayout::SheetLayout(const Sheet& sheet) : sheet_(sheet) {
    const PageSetup& ps = sheet.pageSetup();
    QSizeF a = QPageSize(paperId(ps.paperSize)).size(QPageSize::Point);
    paper_ = ps.landscape ? QSizeF(a.height(), a.width()) : a;
    // Margins are stored in inches; 72 points make one.
    margins_ = QMarginsF(ps.left * 72, ps.top * 72, ps.right * 72, ps.bottom * 72);
    const CellRange used = printedExtent(sheet);
    // When the sheet has a print area, the call fills `area_` and it is only trimmed to the ink.
    if (sheet.printArea(area_)) {
        // Blank rows and columns past the used part of a print area give no pages.
        area_.c2 = std::min(area_.c2, used.c2);
        area_.r2 = std::min(area_.r2, used.r2);
    } else {
        area_ = used;
    }
    // The edge tables stay empty as well, so the coordinate methods must not be used for such a
    // layout; painting stops earlier because there are no pages.
    if (area_.c2 < area_.c1 || area_.r2 < area_.r1) return;  // nothing to print
    const int nc = area_.cols(), nr = area_.rows();
    // One entry more than there are columns: entry i is the left edge of column i counted from the
    // start of the area, and the last entry is the right edge of the whole. The rows are kept in
    // the same way.
    colX_.resize(size_t(nc) + 1);
    rowY_.resize(size_t(nr) + 1);
    for (int i = 0; i < nc; ++i) colX_[size_t(i) + 1] = colX_[size_t(i)] + sheet.columnWidthPx(area_.c1 + i) * 0.75;
    for (int i = 0; i < nr; ++i) rowY_[size_t(i) + 1] = rowY_[size_t(i)] + sheet.rowHeightPt(area_.r1 + i);
    // Margins that nearly fill the paper or exceed it still leave half an inch, so the scale and
    // the page cuts have a positive size to work with.
    const double printW = std::max(36.0, paper_.width() - margins_.left() - margins_.right());
    const double printH = std::max(36.0, paper_.height() - margins_.top() - margins_.bottom());
    const double totalW = colX_.back(), totalH = rowY_.back();
    // Fitting only shrinks: a sheet 1000 points wide on one page 500 points wide gets scale 0.5,
    // while a small one stays at 1. A zero page count leaves that direction free, the tighter
    // direction wins, and the scale does not fall below 0.1.
    if (ps.fitToPage) {
        scale_ = 1;
        if (ps.fitWidth > 0 && totalW > 0) scale_ = std::min(scale_, printW * ps.fitWidth / totalW);
        if (ps.fitHeight > 0 && totalH > 0) scale_ = std::min(scale_, printH * ps.fitHeight / totalH);
        scale_ = std::max(scale_, 0.1);
    } else {
        scale_ = std::clamp(ps.scale, 10, 400) / 100.0;
    }
    // The room on the paper expressed in unscaled sheet points. The tiny addition keeps a sheet
    // fitted exactly to the page from spilling its last column or row through rounding.
    const double availW = printW / scale_ + 1e-6, availH = printH / scale_ + 1e-6;
    // Fills each strip greedily. With edges 0, 40, 80, 120 and room for 100, the first strip takes
    // two columns and the second takes the third. A column wider than the page still gets a strip
    // of its own, so the loop advances each time.
    auto split = [](const std::vector<double>& pos, double avail) {
        std::vector<std::pair<int, int>> out;
        const int n = int(pos.size()) - 1;
        int start = 0;
        while (start < n) {
            int end = start;
            while (end + 1 < n && pos[size_t(end) + 2] - pos[size_t(start)] <= avail) ++end;
            out.push_back({start, end});
            start = end + 1;
        }
        return out;
    };
    auto colStrips = split(colX_, availW);
    auto rowBands = split(rowY_, availH);
    // Down, then over, as spreadsheet applications print by default.
    for (auto [c1, c2] : colStrips)
        for (auto [r1, r2] : rowBands) {
            if (pages_.size() >= kMaxPages) return;  // only a damaged file gets here
            // Sheet coordinates, rows before columns, unlike the column-first order of a cell
            // range.
            pages_.push_back({area_.r1 + r1, area_.r1 + r2, area_.c1 + c1, area_.c1 + c2});
        }
}

// Margins are zero because the page painter shifts the content by the sheet's margins itself. The
// paper size is given upright and the orientation turns it.
QPageLayout SheetLayout::pageLayout() const {
    const PageSetup& ps = sheet_.pageSetup();
    return QPageLayout(QPageSize(paperId(ps.paperSize)), ps.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// Left edge of a column in points from the start of the printed area, negative to the left of it.
// Columns inside come from the table, and so does the one just past the end, which gives the right
// edge of the last column. Others are summed column by column, so far-off columns are slow to ask
// for.
double SheetLayout::colX(int c) const {
    int i = c - area_.c1;
    if (i >= 0 && size_t(i) < colX_.size()) return colX_[size_t(i)];
    if (i < 0) {
        double x = 0;
        for (int k = c; k < area_.c1; ++k) x -= sheet_.columnWidthPx(k) * 0.75;
        return x;
    }
    // Goes on from the last known edge, which belongs to the first column past the area.
    double x = colX_.back();
    for (int k = area_.c1 + int(colX_.size()) - 1; k < c; ++k) x += sheet_.columnWidthPx(k) * 0.75;
    return x;
}

// The row counterpart of colX, with the same table, the same negative values above the area and
// the same slow walk outside it.
double SheetLayout::rowY(int r) const {
    int i = r - area_.r1;
    if (i >= 0 && size_t(i) < rowY_.size()) return rowY_[size_t(i)];
    if (i < 0) {
        double y = 0;
        for (int k = r; k < area_.r1; ++k) y -= sheet_.rowHeightPt(k);
        return y;
    }
    double y = rowY_.back();
    for (int k = area_.r1 + int(rowY_.size()) - 1; k < r; ++k) y += sheet_.rowHeightPt(k);
    return y;
}

// Draws one page of a sheet: fills, grid lines, texts, then borders, in the painter's units of
// one point of paper.
struct SheetLayout::PagePainter {
    PagePainter(const SheetLayout& layout, QPainter& painter, const PageArea& area)
        : l(layout), p(painter), pa(area), sheet(layout.sheet_), wb(*layout.sheet_.workbook()) {
        // The corner of the page within the sheet. Drawing uses sheet coordinates throughout, and
        // setUp moves this corner to the margin.
        ox = l.colX(pa.c1);
        oy = l.rowY(pa.r1);
        pageW = l.colX(pa.c2 + 1) - ox;
        pageH = l.rowY(pa.r2 + 1) - oy;
        pageRect = QRectF(ox, oy, pageW, pageH);
        // Merged areas touching this page.
        merges = sheet.mergesCrossing({pa.c1, pa.r1, pa.c2, pa.r2});
    }

    // Places the page on the paper; the caller saves and restores the painter around it.
    void setUp() {
        // Sets the transform, the clip and the resolution that fontOf reads, so it must run before
        // anything is drawn.
        double left = l.margins_.left();
        if (sheet.pageSetup().centerHorizontally)
            left += std::max(0.0, (l.paper_.width() - l.margins_.left() - l.margins_.right() - pageW * l.scale_) / 2);
        // The three steps act on a point in reverse order: the page corner goes to zero, the
        // result is scaled, and then it is moved in by the margins. The margins are therefore not
        // scaled.
        p.translate(left, l.margins_.top());
        p.scale(l.scale_, l.scale_);
        p.translate(-ox, -oy);
        // One unit of slack on each side leaves room for the rules that lie on the page's edge.
        p.setClipRect(pageRect.adjusted(-1, -1, 1, 1));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        dpi = p.device() ? p.device()->logicalDpiY() : 72.0;
    }

    // Knows only the merged areas crossing this page. The pointer leads into `merges`, which must
    // not change while a page is drawn.
    const CellRange* mergeOf(int c, int r) const {
        for (const CellRange& m : merges)
            if (m.contains(c, r)) return &m;
        return nullptr;
    }
    QRectF cellRect(int c, int r) const {
        return QRectF(l.colX(c), l.rowY(r), l.colX(c + 1) - l.colX(c), l.rowY(r + 1) - l.rowY(r));
    }
    // Merged areas reaching far outside the printed range are cut one cell beyond it: nothing
    // out there shows, and measuring to row 1048576 for every page would take long.
    QRectF areaRect(const CellRange& m) const {
        const int c1 = std::max(m.c1, l.area_.c1 - 1), r1 = std::max(m.r1, l.area_.r1 - 1);
        const int c2 = std::min(m.c2, l.area_.c2 + 1), r2 = std::min(m.r2, l.area_.r2 + 1);
        return QRectF(QPointF(l.colX(c1), l.rowY(r1)), QPointF(l.colX(c2 + 1), l.rowY(r2 + 1)));
    }
    // Calls `fn` for each stored cell of the page, row by row and left to right, passing over
    // hidden rows. Cells without an entry are not visited. The binary search relies on each row's
    // cells being sorted by column.
    template <class Fn>
    void forCells(const Fn& fn) const {
        const auto& rows = sheet.rows();
        for (int r = pa.r1; r <= pa.r2 && size_t(r) < rows.size(); ++r) {
            if (sheet.rowHidden(r)) continue;
            const auto& cells = rows[size_t(r)].cells;
            auto it = std::lower_bound(cells.begin(), cells.end(), pa.c1, [](const Cell& c, int v) { return c.col < v; });
            for (; it != cells.end() && it->col <= pa.c2; ++it) fn(it->col, r, *it);
        }
    }

    void fills() {
        forCells([&](int c, int r, const Cell& cell) {
            const CellStyle& st = wb.styleAt(cell.style);
            if (!st.filled) return;
            const CellRange* m = mergeOf(c, r);
            // The first cell of a merged area paints all of it; the fills of the covered cells are
            // ignored.
            if (m && (m->c1 != c || m->r1 != r)) return;
            p.fillRect(m ? areaRect(*m) : cellRect(c, r), QColor::fromRgb(st.fillColor));
        });
        for (const CellRange& m : merges) {  // merges whose first cell lies on an earlier page
            // Areas that begin on this page were handled by the cell loop above.
            if (m.r1 >= pa.r1 && m.c1 >= pa.c1) continue;
            const CellStyle& st = sheet.style(m.c1, m.r1);
            if (st.filled) p.fillRect(areaRect(m), QColor::fromRgb(st.fillColor));
        }
    }

    void gridLines() {
        if (!sheet.pageSetup().gridLines) return;
        // A pen of width zero is one device pixel wide at any scale.
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
        // Runs one past the last column to close the right side of the page.
        for (int c = pa.c1; c <= pa.c2 + 1; ++c) p.drawLine(QPointF(l.colX(c), oy), QPointF(l.colX(c), oy + pageH));
        for (int r = pa.r1; r <= pa.r2 + 1; ++r) p.drawLine(QPointF(ox, l.rowY(r)), QPointF(ox + pageW, l.rowY(r)));
    }

    // ---- texts ----
    // Fonts are made once per style, and the painter's state is changed only when it differs: on
    // a PDF every change, every clip and every save/restore is written out.
    struct StyleFont {
        QFont font;
        QFontMetricsF metrics;
        double ascent = 0;  // of the measuring font that wrapped lines are placed with
    };

    // Fonts are looked up by the address of the style, so styles must stay where they are while a
    // page is drawn. The shared pointers keep each entry in place when the hash grows, which
    // matters because `currentFont` compares addresses.
    const StyleFont& fontOf(const CellStyle& st) {
        auto it = fonts.constFind(&st);
        if (it != fonts.cend()) return **it;
        QFont font(screenFontFamily(st.fontName));
        // The painter is already scaled to points, while a font size in points is multiplied by
        // dpi / 72 on the device. Dividing that out first keeps the text in size: 10 points at 600
        // dpi are set as 1.2 and come out as 10 units.
        font.setPointSizeF(st.fontSize * 72.0 / dpi);
        font.setBold(st.bold);
        font.setItalic(st.italic);
        font.setUnderline(st.underline);
        font.setHintingPreference(QFont::PreferNoHinting);
        auto f = std::make_shared<StyleFont>(StyleFont{font, QFontMetricsF(font, p.device()),
                                                       QFontMetricsF(measuringFont(st), pointDevice()).ascent()});
        fonts.insert(&st, f);
        return *f;
    }

    // Skips settings the painter already has. This holds only while `currentFont` and
    // `currentColor` match the painter, so text drawing must not set its font or pen elsewhere
    // without updating them.
    void usePenAndFont(const StyleFont& sf, QRgb color) {
        if (currentFont != &sf) {
            p.setFont(sf.font);
            currentFont = &sf;
        }
        if (!colorSet || currentColor != color) {
            p.setPen(QColor::fromRgb(color));
            currentColor = color;
            colorSet = true;
        }
    }

    void useSmallerFont(const QFont& font, double pointSize) {
        QFont small = font;
        small.setPointSizeF(pointSize);
        p.setFont(small);
        // Forgets the current font, so that the next cell sets its own again instead of inheriting
        // the reduced size.
        currentFont = nullptr;
    }

    // Text runs over empty neighbours, as on screen in a spreadsheet: the clip grows over them
    // and the text's rectangle with it.
    void runOver(int c, int r, HAlign h, const QRectF& rect, double need, QRectF& clip, QRectF& textRect) const {
        // A covered cell of a merged area counts as occupied even when it holds nothing itself.
        auto emptyAt = [&](int cc) { return cc >= 0 && sheet.type(cc, r) == CellType::Empty && !mergeOf(cc, r); };
        double left = rect.left(), right = rect.right();
        if (h == HAlign::Left) {
            // Stops as soon as the text has room: with 50-point columns and 120 needed, it takes
            // two empty neighbours and ends at 150. The last column of the page also ends it.
            for (int cc = c + 1; cc <= pa.c2 && right - left < need && emptyAt(cc); ++cc) right = l.colX(cc + 1);
        } else if (h == HAlign::Right) {
            for (int cc = c - 1; cc >= pa.c1 && right - left < need && emptyAt(cc); --cc) left = l.colX(cc);
        } else {
            // Centred text looks one column further out on both sides in each round, until there
            // is room, neither side can grow or the round limit is reached.
            for (int k = 1; right - left < need && k < 64; ++k) {
                bool grew = false;
                if (emptyAt(c - k) && c - k >= pa.c1) { left = l.colX(c - k); grew = true; }
                if (emptyAt(c + k) && c + k <= pa.c2) { right = l.colX(c + k + 1); grew = true; }
                if (!grew) break;
            }
        }
        clip = QRectF(QPointF(left, rect.top()), QPointF(right, rect.bottom()));
        // Only the free side moves for left and right alignment. Centred text gets a rectangle
        // about the middle of its own cell, so unequal neighbours do not shift it: a cell from 0
        // to 50 that needs 80 gives -13 to 63 after padding.
        if (h == HAlign::Left) textRect.setRight(right - kPad);
        else if (h == HAlign::Right) textRect.setLeft(left + kPad);
        else textRect = QRectF(QPointF(rect.center().x() - need / 2 + kPad, textRect.top()),
                               QPointF(rect.center().x() + need / 2 - kPad, textRect.bottom()));
    }

    // Broken by the same rule the writers fit their rows with; cut to `cut` only when a line
    // would reach out of it.
    void drawWrapped(const QString& text, const CellStyle& st, const StyleFont& sf, HAlign h, const QRectF& rect,
                     const QRectF& textRect, const QRectF& clip, const QRectF& cut) {
        const WrappedText w = wrapCellText(text, st, rect.width());
        // Line heights come from the measuring font, so the baseline is placed with the ascent of
        // that font, scaled alike.
        const double ascent = sf.ascent * w.scale;
        if (w.scale != 1) useSmallerFont(sf.font, sf.font.pointSizeF() * w.scale);
        const double total = w.lineHeight * double(w.lines.size());
        // Text taller than its cell keeps the chosen side: aligned to the bottom it overflows at
        // the top, and centred it overflows at both ends.
        double y = textRect.top();
        if (st.vAlign == VAlign::Center) y = textRect.center().y() - total / 2;
        else if (st.vAlign != VAlign::Top) y = textRect.bottom() - total;
        double widest = 0;
        for (const WrappedLine& line : w.lines) widest = std::max(widest, line.width);
        const bool cutIt = clipped(widest + 2 * kPad, total + 1, clip, cut) || y < cut.top() || y + total > cut.bottom();
        if (cutIt) {
            // Neither font nor pen changes before the matching restore; otherwise the remembered
            // font and colour would no longer match the painter.
            p.save();
            p.setClipRect(cut);
        }
        for (const WrappedLine& line : w.lines) {
            double x = textRect.left();
            if (h == HAlign::Right) x = textRect.right() - line.width;
            else if (h == HAlign::Center) x = textRect.center().x() - line.width / 2;
            // The point given is the start of the baseline, not the top corner of the line.
            if (!line.text.isEmpty()) p.drawText(QPointF(x, y + ascent), line.text);
            y += w.lineHeight;
        }
        if (cutIt) p.restore();
    }

    // Cut to its cell only when the text would reach out of it.
    static bool clipped(double width, double height, const QRectF& clip, const QRectF& cut) {
        // The two rectangles differ when the edge of the page crosses the text's area, and then
        // the text is cut whatever its size.
        return width > cut.width() || height > cut.height() || cut != clip;
    }

    void drawText(int c, int r) {
        const Value v = sheet.value(c, r);
        if (v.kind == Value::Empty) return;
        QString text = sheet.text(c, r);
        if (text.isEmpty()) return;
        const CellStyle& st = sheet.style(c, r);
        const CellRange* m = mergeOf(c, r);
        QRectF rect = m ? areaRect(*m) : cellRect(c, r);
        // A column or row of zero size leaves no room, so its text is not drawn.
        if (rect.width() <= 0 || rect.height() <= 0) return;
        const StyleFont& sf = fontOf(st);
        usePenAndFont(sf, st.fontColor);
        HAlign h = st.hAlign;
        // General alignment follows the value: numbers go right, truth values and errors to the
        // centre, text left.
        if (h == HAlign::General) h = v.kind == Value::Num ? HAlign::Right : v.kind == Value::Bool || v.kind == Value::Err ? HAlign::Center : HAlign::Left;
        int flags = h == HAlign::Left ? Qt::AlignLeft : h == HAlign::Center ? Qt::AlignHCenter : Qt::AlignRight;
        flags |= st.vAlign == VAlign::Top ? Qt::AlignTop : st.vAlign == VAlign::Center ? Qt::AlignVCenter : Qt::AlignBottom;
        QRectF textRect = rect.adjusted(kPad, 0.5, -kPad, -0.5);
        QRectF clip = rect;
        double need = -1;  // width the text takes with its padding, when measured
        if (st.wrap) {
            flags |= Qt::TextWordWrap;
        } else if (!m && v.kind == Value::Str) {
            need = sf.metrics.horizontalAdvance(text) + 2 * kPad;
            if (need > rect.width()) runOver(c, r, h, rect, need, clip, textRect);
        }
        // Limits the drawing to this page as well, since a merged area may go on to another one.
        const QRectF cut = clip.intersected(pageRect.adjusted(-1, -1, 1, 1));
        if (st.wrap) {
            drawWrapped(text, st, sf, h, rect, textRect, clip, cut);
            return;
        }
        // Measured here for the cases that skipped it above, such as numbers and merged areas.
        if (need < 0) need = sf.metrics.horizontalAdvance(text) + 2 * kPad;
        if (v.kind == Value::Num && need > rect.width()) {
            // A figure is never cut: it is drawn smaller to fit its cell, every digit kept.
            useSmallerFont(sf.font, sf.font.pointSizeF() * (rect.width() - 2 * kPad) / (need - 2 * kPad) * 0.98);
            p.drawText(textRect, flags | Qt::TextDontClip, text);
            return;
        }
        const bool cutIt = clipped(need, sf.metrics.height() + 1, clip, cut);
        if (cutIt) {
            p.save();
            p.setClipRect(cut);
        }
        p.drawText(textRect, flags | Qt::TextDontClip, text);
        if (cutIt) p.restore();
    }

    void texts() {
        forCells([&](int c, int r, const Cell& cell) {
            if (cell.type == CellType::Empty) return;
            const CellRange* m = mergeOf(c, r);
            // The text of a merged area belongs to its first cell; anything stored in the covered
            // cells is not shown.
            if (m && (m->c1 != c || m->r1 != r)) return;
            drawText(c, r);
        });
        // Merged areas that began on an earlier page are drawn again with their full rectangle,
        // and the clip shows the part that falls on this page.
        for (const CellRange& m : merges)
            if (m.r1 < pa.r1 || m.c1 < pa.c1) drawText(m.c1, m.r1);
    }

    // ---- borders ----
    // The heavier of two touching edges wins. Edges that continue each other in the same rule are
    // drawn as one line, each rule with one pen: a table's row rules are one line across the
    // page, not one per cell.
    struct Segment {
        int rank;
        double at, from, to;  // a horizontal rule at y from x to x, a vertical one at x
    };

    // Higher is heavier. The order must match the table in drawRules that turns a rank back into a
    // border.
    static int rankOf(Border b) { return b == Border::Medium ? 3 : b == Border::Thin ? 2 : b == Border::Hair ? 1 : 0; }

    // Equal heights make a horizontal rule. The ends are put in rising order because joining
    // compares them that way.
    void edge(Border b, QPointF a, QPointF z) {
        if (b == Border::None) return;
        if (a.y() == z.y()) across.push_back({rankOf(b), a.y(), std::min(a.x(), z.x()), std::max(a.x(), z.x())});
        else down.push_back({rankOf(b), a.x(), std::min(a.y(), z.y()), std::max(a.y(), z.y())});
    }

    void collectBorders() {
        // Each cell offers its own four edges, and the comparisons keep a shared edge from being
        // drawn twice. On a tie the top or left side draws and the bottom or right side gives way,
        // hence ">=" against ">". A medium bottom above a thin top is drawn by the upper cell
        // alone, 3 against 2.
        forCells([&](int c, int r, const Cell& cell) {
            const CellStyle& st = wb.styleAt(cell.style);
            if (st.left == Border::None && st.right == Border::None && st.top == Border::None && st.bottom == Border::None) return;
            const CellRange* m = mergeOf(c, r);
            QRectF rc = cellRect(c, r);
            // Edges between two cells of the same merged area are not drawn.
            auto inside = [&](int cc, int rr) { return m && m->contains(cc, rr); };
            if (st.top != Border::None && !inside(c, r - 1) && rankOf(st.top) >= rankOf(sheet.style(c, r - 1).bottom))
                edge(st.top, rc.topLeft(), rc.topRight());
            if (st.bottom != Border::None && !inside(c, r + 1) && rankOf(st.bottom) > rankOf(sheet.style(c, r + 1).top))
                edge(st.bottom, rc.bottomLeft(), rc.bottomRight());
            if (st.left != Border::None && !inside(c - 1, r) && rankOf(st.left) >= rankOf(c > 0 ? sheet.style(c - 1, r).right : Border::None))
                edge(st.left, rc.topLeft(), rc.bottomLeft());
            if (st.right != Border::None && !inside(c + 1, r) && rankOf(st.right) > rankOf(sheet.style(c + 1, r).left))
                edge(st.right, rc.topRight(), rc.bottomRight());
        });
    }

    // The segments of one weight, joined where they continue each other.
    QVector<QLineF> joinedLines(int rank) const {
        // Needs both lists sorted by rank, position and start, as drawRules leaves them, because
        // each segment is compared only with the line being built. Pieces from 0 to 50 and from 50
        // to 90 at one height become a single line from 0 to 90.
        QVector<QLineF> lines;
        for (bool horizontal : {true, false}) {
            const std::vector<Segment>& list = horizontal ? across : down;
            // Serves only as a mark that `cur` holds a line not yet written out.
            const Segment* open = nullptr;
            Segment cur{};
            auto flush = [&] {
                if (!open) return;
                lines.append(horizontal ? QLineF(cur.from, cur.at, cur.to, cur.at) : QLineF(cur.at, cur.from, cur.at, cur.to));
                open = nullptr;
            };
            for (const Segment& sg : list) {
                if (sg.rank != rank) continue;
                if (open && sg.at == cur.at && sg.from <= cur.to + 1e-6) {
                    cur.to = std::max(cur.to, sg.to);
                    continue;
                }
                flush();
                cur = sg;
                open = &sg;
            }
            // The last line has no successor to push it out.
            flush();
        }
        return lines;
    }

    void drawRules() {
        const double unit = 1.0 / l.scale_;
        const Border byRank[] = {Border::None, Border::Hair, Border::Thin, Border::Medium};
        for (auto* list : {&across, &down}) {
            std::sort(list->begin(), list->end(), [](const Segment& x, const Segment& y) {
                return std::tie(x.rank, x.at, x.from) < std::tie(y.rank, y.at, y.from);
            });
        }
        // Lighter rules go first, so a heavier one lies on top where they cross.
        for (int rank = 1; rank <= 3; ++rank) {
            const QVector<QLineF> lines = joinedLines(rank);
            if (lines.isEmpty()) continue;
            // On an enlarged sheet the pen shrinks by the scale, so a thin rule stays 0.75 point
            // on paper. On a reduced sheet the factor is held at 1 and the rules get thinner with
            // the rest.
            QPen pen = borderPen(byRank[rank], std::min(unit, 1.0));
            // At screen zooms a rule thinner than a pixel would drop out in pieces: one pixel
            // then, lighter as it gets thinner so that small thumbnails do not turn black.
            const double px = pen.widthF() * std::abs(p.transform().m11());
            if (px < 1.0) {
                pen.setWidthF(0);
                QColor c = pen.color();
                // Opacity follows the width but does not fall below 0.35, so a rule a fifth of a
                // pixel wide is still visible.
                c.setAlphaF(float(std::max(0.35, px)));
                pen.setColor(c);
            }
            p.setPen(pen);
            p.drawLines(lines);
        }
    }

    const SheetLayout& l;
    QPainter& p;
    const PageArea pa;
    const Sheet& sheet;
    const Workbook& wb;
    // Page corner and size in unscaled sheet points; `dpi` holds its default until setUp reads the
    // device.
    double ox = 0, oy = 0, pageW = 0, pageH = 0, dpi = 72;
    QRectF pageRect;
    std::vector<CellRange> merges;
    QHash<const CellStyle*, std::shared_ptr<StyleFont>> fonts;
    // The font last given to the painter, or null when the next text must set its own.
    const StyleFont* currentFont = nullptr;
    QRgb currentColor = 0;
    bool colorSet = false;
    std::vector<Segment> across, down;
};

// An index out of range draws nothing. Each call builds a new page painter, because its font
// metrics belong to this painter's device. The order of the steps decides what covers what, and
// the borders must be collected before they are drawn.
void SheetLayout::paint(QPainter& p, int pageIndex) const {
    if (pageIndex < 0 || size_t(pageIndex) >= pages_.size()) return;
    PagePainter page(*this, p, pages_[size_t(pageIndex)]);
    p.save();
    page.setUp();
    page.fills();
    page.gridLines();
    page.texts();
    page.collectBorders();
    page.drawRules();
    p.restore();
}

// ---------------- BookPages ----------------

BookPages::BookPages(const Workbook& wb, bool allSheets) {
    for (int i = 0; i < wb.sheetCount(); ++i) {
        // With `allSheets` the hidden sheets are left out; otherwise only the active sheet is
        // taken, hidden or not.
        if (allSheets ? wb.sheet(i).hidden() : i != wb.activeSheet()) continue;
        // Recorded before the sheet's pages are added, so a sheet without pages has the same first
        // page as the sheet after it.
        firsts_.push_back(total_);
        sheets_.push_back(std::make_unique<SheetLayout>(wb.sheet(i)));
        total_ += sheets_.back()->pageCount();
    }
}

// Needs at least one sheet. Moving on while the next first page is not greater also steps over
// sheets without pages: with first pages 0, 3, 3, page 3 belongs to the third sheet as its page 0.
const SheetLayout& BookPages::layoutOf(int page, int& local) const {
    size_t k = 0;
    while (k + 1 < sheets_.size() && firsts_[k + 1] <= page) ++k;
    local = page - firsts_[k];
    return *sheets_[k];
}

QSizeF BookPages::paperSize(int page) const {
    // A book without sheets still reports a paper size, so callers can scale by it.
    if (sheets_.empty()) return QPageSize(QPageSize::A4).size(QPageSize::Point);
    int local;
    return layoutOf(page, local).paperSize();
}

void BookPages::paint(QPainter& p, int page) const {
    if (page < 0 || page >= total_) return;
    int local;
    layoutOf(page, local).paint(p, local);
}

// Width and height are scaled separately to fill `target`, so it should have the proportions of
// the paper or the page is distorted.
void paintPageInto(QPainter& p, const BookPages& pages, int page, const QRectF& target) {
    QSizeF paper = pages.paperSize(page);
    p.save();
    p.translate(target.topLeft());
    p.scale(target.width() / paper.width(), target.height() / paper.height());
    pages.paint(p, page);
    p.restore();
}

// Returns how many pages were finished. Fewer than asked for means that `progress` returned false
// or the device refused a new page; a range without pages and a device that cannot be opened throw
// instead.
int paintPages(const BookPages& pages, QPagedPaintDevice& dev, int first, int count,
               const std::function<bool(int, int)>& progress) {
    first = std::max(0, first);
    count = std::min(count, pages.pageCount() - first);
    if (count <= 0) throw AppError(QStringLiteral("Нет страниц для вывода"));
    int local;
    // The first page takes its layout when the painter begins, so it is set before that.
    dev.setPageLayout(pages.layoutOf(first, local).pageLayout());
    QPainter p;
    if (!p.begin(&dev)) throw AppError(QStringLiteral("Не удалось начать вывод страниц"));
    int done = 0;
    for (int i = 0; i < count; ++i) {
        if (progress && !progress(i, count)) break;
        if (i > 0) {
            // Sheets may differ in paper and orientation, and the new layout applies to the page
            // started next.
            dev.setPageLayout(pages.layoutOf(first + i, local).pageLayout());
            if (!dev.newPage()) break;
        }
        p.save();
        // From points to device units: at 600 dpi one point is 8.33 units.
        p.scale(dev.logicalDpiX() / 72.0, dev.logicalDpiY() / 72.0);
        pages.paint(p, first + i);
        p.restore();
        ++done;
    }
    p.end();
    // Reports completion only; by now the answer can no longer cancel anything.
    if (progress && done == count) progress(count, count);
    return done;
}

namespace {

// What a finished PDF looks like from outside: the header first, the end-of-file mark last.
bool looksLikePdf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16) return false;
    if (!f.read(5).startsWith("%PDF-")) return false;
    // The end mark is sought in the last 64 bytes, and trimming allows for the line break after
    // it.
    f.seek(std::max<qint64>(0, f.size() - 64));
    return f.readAll().trimmed().endsWith("%%EOF");
}

} // namespace

bool exportPdf(const Workbook& wb, bool allSheets, const QString& path,
               const std::function<bool(int, int)>& progress) {
    BookPages pages(wb, allSheets);
    fileutil::AtomicFile out(path);
    int done = 0;
    {
        // The inner block destroys the PDF writer before the file is kept or discarded, so nothing
        // is written to it afterwards.
        QPdfWriter pdf(&out);
        pdf.setResolution(600);
        pdf.setTitle(QFileInfo(path).completeBaseName());
        pdf.setCreator(QStringLiteral("Vort-Smeta 8"));
        done = paintPages(pages, pdf, 0, pages.pageCount(), progress);
    }
    // Cancelled or cut short, the output is discarded and false returned. A book with nothing to
    // print does not get here, because paintPages throws.
    if (done < pages.pageCount()) {
        out.discard();
        return false;
    }
    // The PDF writer does not report a failed write: the file itself is judged before it counts.
    out.commit(looksLikePdf);
    return true;
}

// Lowers the stored font size of wrapped cells whose longest word does not fit, so the size in the
// sheet matches what the drawing would shrink to. `widthsPx` overrides the widths of single
// columns; the rest come from the sheet.
void fitWordsToCells(Sheet& s, const CellRange& area, const QHash<int, int>& widthsPx)
{
    const int lastRow = std::min(area.r2, s.lastUsedRow());
    for (int r = area.r1; r <= lastRow; ++r)
        for (int c = area.c1; c <= area.c2; ++c) {
            if (s.type(c, r) == CellType::Empty) continue;
            const CellRange* m = s.mergeAt(c, r);
            if (m && (m->c1 != c || m->r1 != r)) continue;
            const CellRange cell = m ? *m : CellRange{c, r, c, r};
            const CellStyle& st = s.style(c, r);
            if (!st.wrap || st.fontSize <= 0) continue;
            const QString text = s.text(c, r);
            if (text.isEmpty()) continue;
            int width = 0;
            for (int k = cell.c1; k <= cell.c2; ++k) width += widthsPx.value(k, s.columnWidthPx(k));
            const WrappedText w = wrapCellText(text, st, width * 0.75);
            if (w.scale >= 1) continue;
            // Rounded down to half a point so the word still fits: 11 points at scale 0.85 is 9.35
            // and becomes 9. The result is not taken below 4 points.
            const double size = std::max(4.0, std::floor(st.fontSize * w.scale * 2) / 2);
            // The size goes to the whole merged area, not just to its first cell.
            s.setFontSize(cell, size);
        }
}

// Sets the height of a row from the wrapped text of one cell spanning `col` to `col2`. It uses the
// font size in force now, so sizes should be settled before.
void autoHeightRow(Sheet& s, int col, int col2, int row, const QHash<int, int>& widthsPx)
{
    const QString text = s.text(col, row);
    if (text.isEmpty())
        return;
    const CellStyle& st = s.style(col, row);
    const int size = int(std::lround(st.fontSize));
    int width = 0;
    for (int c = col; c <= col2; ++c)
        width += widthsPx.value(c, s.columnWidthPx(c));
    const int lines = int(wrapCellText(text, st, width * 0.75).lines.size());
    // A single line leaves the row as it is. Otherwise the height is set without comparing it to
    // the present one: three lines at size 10 give 3 * 18 = 54 pixels.
    if (lines > 1)
        s.setRowHeightPx(row, lines * (size + 8));
}

} // namespace vort::sheet
