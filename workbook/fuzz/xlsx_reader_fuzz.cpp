// Fuzz target for the workbook reader. Odd first byte: the rest is a whole file. Even first byte:
// the rest is the XML of sheet 1, packed into an otherwise valid workbook so that the fuzzer
// reaches the sheet, formula and style parsing instead of stopping at the archive.
#include "workbook/SheetPages.h"
#include "workbook/fuzz/FuzzWorkbook.h"
#include "workbook/Workbook.h"
#include "platform/Errors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);  // fonts for drawing the pages
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray file = vort::sheet::fuzzWorkbookBytes(data, size);
    try {
        vort::sheet::Workbook wb = vort::sheet::Workbook::fromData(file);
        wb.computeMissingResults();
        vort::sheet::Sheet& s = wb.sheet(0);
        s.insertRows(2, 3);
        s.deleteColumns(1, 1);
        s.deleteRows(0, 2);
        wb.recalculate();
        (void)s.text(0, 0);
        vort::sheet::BookPages pages(wb, true);
        QImage img(60, 85, QImage::Format_RGB32);
        QPainter p(&img);
        for (int i = 0; i < std::min(pages.pageCount(), 2); ++i)
            vort::sheet::paintPageInto(p, pages, i, QRectF(0, 0, 60, 85));
        p.end();
        QByteArray again = wb.toData();
        (void)vort::sheet::Workbook::fromData(again);
    } catch (const vort::AppError&) {
    }
    return 0;
}
