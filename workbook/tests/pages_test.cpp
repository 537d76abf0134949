/*
 * Checks how sheets are cut into pages, painted and exported to PDF. fixtureBook builds a known
 * table, a SheetLayout or BookPages is made from it, and its page ranges are compared with the
 * table's extent; exported files are read back with the poppler command-line tools. Cell positions
 * are zero-based, column before row, and ranges are {first column, first row, last column, last
 * row} with both ends included. A layout is built anew after each change to the sheet. Page
 * indexes start at 0, while the PDF helpers count from 1.
 */
#include "workbook/SheetPages.h"
#include "platform/tests/TestSupport.h"
#include "platform/Errors.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace vort::sheet;

namespace {

// 120 rows of 4 columns; each row names its number in Russian text so that pages can be told apart.
Workbook fixtureBook(int rows = 120) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setText(0, 0, QStringLiteral("Смета на ремонт квартиры"));
    s.setFontStyle({0, 0, 0, 0}, FontStyle::Bold);
    s.setFontSize({0, 0, 0, 0}, 14);
    s.merge({0, 0, 3, 0});
    s.setHAlign({0, 0, 3, 0}, HAlign::Center);
    s.setColumnWidthPx(0, 40);
    s.setColumnWidthPx(1, 300);
    s.setColumnWidthPx(2, 90);
    s.setColumnWidthPx(3, 110);
    for (int r = 1; r <= rows; ++r) {
        s.setNumber(0, r, r);
        s.setText(1, r, QStringLiteral("Работа строка%1 штукатурка").arg(r));
        s.setNumber(2, r, 1234.5 * r);
        s.setNumberFormat({2, r, 2, r}, QStringLiteral("#,##0.00"));
        // Formula references count rows from 1, so row index 1 reads C2: 1234.5 * 1.15 = 1419.675.
        // The decimal separator here is a comma.
        s.setFormula(3, r, QStringLiteral("C%1*1,15").arg(r + 1));
    }
    s.setOutline({0, 1, 3, rows}, Border::Medium);
    s.setInsideVertical({0, 1, 3, rows}, Border::Thin);
    s.setFillColor({0, 1, 3, 1}, 0xD6, 0xD6, 0xD6);
    s.setWrap({1, 1, 1, rows}, true);
    wb.recalculate();
    return wb;
}

// Gives an empty string when the program is not on the path, which tests use to detect a missing
// tool.
QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromUtf8(name)); }

QString pdfText(const QString& pdf, int page) {
    QProcess p;
    // The same number as first and last page limits the text to one page; the final "-" sends it
    // to standard output instead of a file.
    p.start(tool("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                                QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf) {
    QProcess p;
    p.start(tool("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    // No "Pages:" line, as when the file is missing or unreadable, gives -1, which can't match a
    // real page count.
    return -1;
}

} // namespace

TEST(Pages, PaginatesDownThenOverWithScaleAndFit) {
    Workbook wb = fixtureBook();
    SheetLayout one(wb.sheet(0));
    EXPECT_GE(one.pageCount(), 3);
    EXPECT_EQ(one.page(0).r1, 0);
    EXPECT_EQ(one.page(1).r1, one.page(0).r2 + 1);  // next page continues the rows
    // Fewer pages at half scale.
    wb.sheet(0).pageSetup().scale = 50;
    SheetLayout half(wb.sheet(0));
    // The first layout must keep its own count although the sheet's scale has changed since it was
    // built.
    EXPECT_LT(half.pageCount(), one.pageCount());
    // A wide sheet needs pages across; fit to one page wide removes them.
    wb.sheet(0).pageSetup().scale = 100;
    wb.sheet(0).setColumnWidthPx(5, 900);
    // The text gives column 5 something to print. Columns 0 to 3 already take 40 + 300 + 90 + 110
    // = 540 pixels, so another 900 can't fit beside them.
    wb.sheet(0).setText(5, 1, QStringLiteral("широко"));
    SheetLayout wide(wb.sheet(0));
    EXPECT_EQ(wide.page(0).c1, 0);
    EXPECT_LT(wide.page(0).c2, 5);
    wb.sheet(0).pageSetup().fitToPage = true;
    wb.sheet(0).pageSetup().fitWidth = 1;
    // Zero leaves the number of pages down open, so the width alone decides the scale.
    wb.sheet(0).pageSetup().fitHeight = 0;
    SheetLayout fit(wb.sheet(0));
    EXPECT_LT(fit.scale(), 1.0);
    // Every page reaching column 5 means that no second strip of pages is left across.
    for (int i = 0; i < fit.pageCount(); ++i) EXPECT_EQ(fit.page(i).c2, 5);
    // A print area limits what is printed.
    wb.sheet(0).setPrintArea({0, 0, 3, 9});
    SheetLayout area(wb.sheet(0));
    EXPECT_EQ(area.pageCount(), 1);
    EXPECT_EQ(area.page(0).r2, 9);
}

TEST(Pages, PdfHasTheRussianTextOnTheRightPagesAndEmbedsFonts) {
    if (tool("pdftotext").isEmpty() || tool("pdffonts").isEmpty()) GTEST_FAIL() << "poppler-utils not installed";
    vort::test::TempDir dir;
    Workbook wb = fixtureBook();
    const QString pdf = dir.file(QStringLiteral("смета.pdf"));
    std::vector<int> seen;
    // Returning true from the progress callback lets the export go on; the last number it reports
    // must be the full page count.
    ASSERT_TRUE(exportPdf(wb, true, pdf, [&](int done, int) { seen.push_back(done); return true; }));
    SheetLayout layout(wb.sheet(0));
    ASSERT_EQ(pdfPages(pdf), layout.pageCount());
    EXPECT_EQ(seen.back(), layout.pageCount());
    const QString p1 = pdfText(pdf, 1);
    EXPECT_TRUE(p1.contains(QStringLiteral("Смета на ремонт квартиры"))) << p1.left(500).toStdString();
    EXPECT_TRUE(p1.contains(QStringLiteral("строка1 ")));
    EXPECT_TRUE(p1.contains(QStringLiteral("1 234,50")));  // number format, the Russian way
    EXPECT_TRUE(p1.contains(QStringLiteral("1 419,68")) || p1.contains(QStringLiteral("1419,675")));
    // The first row of page 2 is on page 2 only.
    const int r = layout.page(1).r1;
    const QString marker = QStringLiteral("строка%1 ").arg(r);
    EXPECT_FALSE(p1.contains(marker));
    EXPECT_TRUE(pdfText(pdf, 2).contains(marker));
    QProcess fonts;
    fonts.start(tool("pdffonts"), {pdf});
    fonts.waitForFinished(30000);
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 2);
    // The first two lines of pdffonts output are the column titles and a dashed rule.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split(u' ', Qt::SkipEmptyParts);
        // name type encoding emb sub uni object ID: "emb" is the fourth column from the end of flags.
        ASSERT_GE(cols.size(), 7);
        // Counted from the right, the object ID takes two columns, then come uni, sub and emb.
        // Counting from the left would fail, since a type such as "CID TrueType" contains a space.
        EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << lines[i].toStdString();
    }
}

TEST(Pages, CancelledPdfLeavesNoFile) {
    vort::test::TempDir dir;
    Workbook wb = fixtureBook();
    const QString pdf = dir.file(QStringLiteral("out.pdf"));
    // The callback refuses as soon as one page is done, so the export stops with pages still to
    // write.
    EXPECT_FALSE(exportPdf(wb, true, pdf, [](int done, int) { return done < 1; }));
    EXPECT_FALSE(QFile::exists(pdf));
    // Looking at the whole folder also catches a temporary file under another name.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(Pages, RendersOntoAnImageAtAnyZoom) {
    Workbook wb = fixtureBook(10);
    BookPages pages(wb, false);
    ASSERT_EQ(pages.pageCount(), 1);
    for (double zoom : {0.1, 1.0, 2.0}) {
        // Paper size is in points, 72 to the inch, and the image uses 96 pixels to the inch: at
        // zoom 1.0, 72 points become 96 pixels.
        QSizeF paper = pages.paperSize(0) * zoom * 96.0 / 72.0;
        QImage img(paper.toSize(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintPageInto(p, pages, 0, QRectF(QPointF(0, 0), paper));
        p.end();
        // Something dark was drawn (text and borders).
        int dark = 0;
        // White is 255 and the grey row fill 0xD6 is 214, both above the limit of 200, so the fill
        // alone can't satisfy the check.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 200) ++dark;
        if (zoom == 1.0 && qEnvironmentVariableIsSet("SHEET_SAVE_IMAGE")) img.save(qEnvironmentVariable("SHEET_SAVE_IMAGE"));
        EXPECT_GT(dark, 0) << zoom;
    }
}

TEST(Pages, EmptySheetHasNoPages) {
    Workbook wb;
    BookPages pages(wb, true);
    EXPECT_EQ(pages.pageCount(), 0);
    vort::test::TempDir dir;
    // Nothing to print is an error, unlike a cancelled export, which returns false.
    EXPECT_THROW(exportPdf(wb, true, dir.file(QStringLiteral("x.pdf")), {}), vort::AppError);
}

TEST(Pages, HiddenSheetsAreNotPrintedAndLinesAreCounted) {
    Workbook wb = fixtureBook(10);
    Sheet& extra = wb.addSheet(QStringLiteral("Скрытый"));
    extra.setText(0, 0, QStringLiteral("не печатать"));
    // Pages are counted over the whole book: one for each of the two visible sheets.
    EXPECT_EQ(BookPages(wb, true).pageCount(), 2);
    extra.setHidden(true);
    EXPECT_EQ(BookPages(wb, true).pageCount(), 1);
    Workbook back = Workbook::fromData(wb.toData());
    EXPECT_TRUE(back.sheet(1).hidden());
    EXPECT_EQ(BookPages(back, true).pageCount(), 1);

    EXPECT_EQ(wrappedLineCount(QStringLiteral("Кладка"), QStringLiteral("Arial"), 10, 200), 1);
    const QString longText = QStringLiteral("Устройство цементно-песчаной стяжки пола толщиной до пятидесяти миллиметров");
    const int narrow = wrappedLineCount(longText, QStringLiteral("Arial"), 10, 100);
    // Line breaks depend on font metrics, so the long text is checked by bounds and by comparing
    // widths, not by an exact count.
    EXPECT_GE(narrow, 3);
    EXPECT_LT(wrappedLineCount(longText, QStringLiteral("Arial"), 10, 300), narrow);
    // An explicit newline starts a new line even though both letters would fit on one.
    EXPECT_EQ(wrappedLineCount(QStringLiteral("а\nб"), QStringLiteral("Arial"), 10, 300), 2);
}

TEST(Pages, HugeMergedAreasAndAreasStayCheap) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setText(0, 0, QStringLiteral("Заголовок"));
    // The two merges meet without overlapping: columns 0 and 1 down to the last row, then the rest
    // of row 0. With the print area they span the whole grid.
    s.merge({0, 0, 1, kMaxRows - 1});
    s.merge({2, 0, kMaxCols - 1, 0});
    s.setPrintArea({0, 0, kMaxCols - 1, kMaxRows - 1});
    BookPages pages(wb, true);
    ASSERT_GT(pages.pageCount(), 0);
    // The page count must stay bounded even for a print area of every cell.
    ASSERT_LE(pages.pageCount(), 20000);
    QImage img(200, 300, QImage::Format_RGB32);
    QPainter p(&img);
    for (int i = 0; i < std::min(pages.pageCount(), 5); ++i) paintPageInto(p, pages, i, QRectF(0, 0, 200, 300));
}

// Formats laid ahead of the rows a writer fills (number formats, fonts, row heights, blank merges)
// print nothing and add no pages; a border or a fill does print.
TEST(Pages, OnlyCellsThatPrintSomethingMakePages) {
    Workbook wb = fixtureBook(10);
    Sheet& s = wb.sheet(0);
    // The table ends at row 10 and column 3. Each setting below reaches past that without adding
    // visible content.
    s.setNumberFormat({0, 11, 9, 400}, QStringLiteral("0.00"));
    s.setFontName({0, 0, 9, 200}, QStringLiteral("Times New Roman"));
    s.setRowHeightPx(300, 40);
    s.merge({1, 250, 5, 250});
    BookPages pages(wb, true);
    ASSERT_EQ(pages.pageCount(), 1);
    int local = 0;
    const PageArea& area = pages.layoutOf(0, local).page(0);
    EXPECT_EQ(area.r2, 10);
    EXPECT_EQ(area.c2, 3);

    s.setBottomBorder({0, 150, 3, 150}, Border::Hair);
    EXPECT_GT(BookPages(wb, true).pageCount(), 1);
    // Clearing the bordered range must also take back the pages that the border added.
    s.clearAll({0, 150, 3, 150});
    EXPECT_EQ(BookPages(wb, true).pageCount(), 1);
    // One filled cell just right of the table widens the page to column 4 without starting
    // another.
    s.setFillColor({4, 5, 4, 5}, 0xE8, 0xE8, 0xE8);
    const BookPages filled(wb, true);
    ASSERT_EQ(filled.pageCount(), 1);
    EXPECT_EQ(filled.layoutOf(0, local).page(0).c2, 4);
}
