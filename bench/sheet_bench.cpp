// Workbook layer speed: write a 10,000-row sheet from a template, read it back, insert 1,000 rows
// one by one in its middle, draw its first page.
//
// Google Benchmark by default. With --task=NAME it runs one task once and exits, so that whole
// processes can be timed against bench/sheet_openpyxl.py:
//   sheet_bench --task=template T.xlsx | --task=write T.xlsx OUT.xlsx | --task=read IN.xlsx
//   sheet_bench --task=insert IN.xlsx | --task=render IN.xlsx
#include "workbook/SheetPages.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace vort::sheet;

namespace {

constexpr int kRows = 10000;

void makeTemplate(const QString& path) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    const char* heads[] = {"№", "Наименование", "Ед.", "Кол-во", "Цена", "Мат.", "Раб.", "Машины", "Прочее", "Сумма"};
    for (int c = 0; c < 10; ++c) s.setText(c, 0, QString::fromUtf8(heads[c]));
    s.setFontStyle({0, 0, 9, 0}, FontStyle::Bold);
    s.setFillColor({0, 0, 9, 0}, 0xD6, 0xD6, 0xD6);
    s.setOutline({0, 0, 9, 1}, Border::Thin);
    s.setInsideVertical({0, 0, 9, 1}, Border::Thin);
    s.setFontName({0, 1, 9, 1}, QStringLiteral("Times New Roman"));
    s.setFontSize({0, 1, 9, 1}, 9);
    s.setVAlign({0, 1, 9, 1}, VAlign::Top);
    s.setWrap({1, 1, 1, 1}, true);
    s.setNumberFormat({3, 1, 9, 1}, QStringLiteral("0.00"));
    s.setColumnWidthPx(1, 300);
    wb.save(path);
}

void writeBook(const QString& tpl, const QString& out) {
    Workbook wb = Workbook::fromFile(tpl);
    Sheet& s = wb.sheet(0);
    for (int r = 1; r <= kRows; ++r) {
        const int n = r + 1;
        s.setNumber(0, r, r);
        s.setText(1, r, QStringLiteral("Работа номер %1 по смете").arg(r));
        s.setText(2, r, QStringLiteral("м2"));
        s.setNumber(3, r, r % 17 + 0.5);
        s.setNumber(4, r, 100 + r % 89);
        s.setNumber(5, r, r * 0.25);
        s.setNumber(6, r, r * 0.5);
        s.setNumber(7, r, 3);
        s.setNumber(8, r, 4);
        s.setFormula(9, r, QStringLiteral("D%1*E%1*1,15").arg(n));
        if (r > 1)
            for (int c = 0; c < 10; ++c) s.copyFormat(c, 1, c, r);  // the template row's formats
    }
    wb.save(out);
}

void insertRows(Workbook& wb) {
    Sheet& s = wb.sheet(0);
    for (int i = 0; i < 1000; ++i) s.insertRows(kRows / 2, 1);
}

QImage renderFirst(const Workbook& wb) {
    BookPages pages(wb, false);
    QSizeF paper = pages.paperSize(0) * 96.0 / 72.0;
    QImage img(paper.toSize(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintPageInto(p, pages, 0, QRectF(QPointF(0, 0), paper));
    return img;
}

struct Files {
    QTemporaryDir dir;
    QString tpl = dir.filePath(QStringLiteral("tpl.xlsx"));
    QString book = dir.filePath(QStringLiteral("book.xlsx"));
    Files() {
        makeTemplate(tpl);
        writeBook(tpl, book);
    }
};

Files& files() {
    static Files f;
    return f;
}

void BM_SheetWrite(benchmark::State& st) {
    for (auto _ : st) writeBook(files().tpl, files().book);
}
BENCHMARK(BM_SheetWrite)->Unit(benchmark::kMillisecond);

void BM_SheetRead(benchmark::State& st) {
    for (auto _ : st) {
        Workbook wb = Workbook::fromFile(files().book);
        benchmark::DoNotOptimize(wb.sheet(0).rows().size());
    }
}
BENCHMARK(BM_SheetRead)->Unit(benchmark::kMillisecond);

void BM_SheetInsert1000Rows(benchmark::State& st) {
    Workbook base = Workbook::fromFile(files().book);
    for (auto _ : st) {
        st.PauseTiming();
        Workbook wb = base;
        st.ResumeTiming();
        insertRows(wb);
    }
}
BENCHMARK(BM_SheetInsert1000Rows)->Unit(benchmark::kMillisecond);

void BM_SheetRenderFirstPage(benchmark::State& st) {
    Workbook wb = Workbook::fromFile(files().book);
    for (auto _ : st) benchmark::DoNotOptimize(renderFirst(wb));
}
BENCHMARK(BM_SheetRenderFirstPage)->Unit(benchmark::kMillisecond);

int runTask(const char* task, int argc, char** argv) {
    auto arg = [&](int i) { return i < argc ? QString::fromLocal8Bit(argv[i]) : QString(); };
    try {
        if (!std::strcmp(task, "template")) makeTemplate(arg(2));
        else if (!std::strcmp(task, "write")) writeBook(arg(2), arg(3));
        else if (!std::strcmp(task, "read")) {
            Workbook wb = Workbook::fromFile(arg(2));
            std::printf("%zu rows\n", wb.sheet(0).rows().size());
        } else if (!std::strcmp(task, "insert")) {
            Workbook wb = Workbook::fromFile(arg(2));
            insertRows(wb);
            std::printf("%zu rows\n", wb.sheet(0).rows().size());
        } else if (!std::strcmp(task, "render")) {
            Workbook wb = Workbook::fromFile(arg(2));
            std::printf("%d px\n", renderFirst(wb).width());
        } else {
            std::fprintf(stderr, "unknown task %s\n", task);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && !std::strncmp(argv[1], "--task=", 7)) {
        // Only drawing needs the GUI part of Qt; the file tasks run as a plain process.
        if (!std::strcmp(argv[1], "--task=render")) {
            QGuiApplication app(argc, argv);
            return runTask(argv[1] + 7, argc, argv);
        }
        QCoreApplication app(argc, argv);
        return runTask(argv[1] + 7, argc, argv);
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
