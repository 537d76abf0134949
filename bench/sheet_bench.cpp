// Workbook layer speed: write a 10,000-row sheet from a template, read it back, insert 1,000 rows
// one by one in its middle, draw its first page.
//
// Google Benchmark by default. With --task=NAME it runs one task once and exits, so that whole
// processes can be timed against bench/sheet_openpyxl.py:
//   sheet_bench --task=template T.xlsx | --task=write T.xlsx OUT.xlsx | --task=read IN.xlsx
//   sheet_bench --task=insert IN.xlsx | --task=render IN.xlsx
// With --peers [RUNS] it times whole processes side by side, pairs alternated: our write against
// libxlsxwriter (sheet_xlsxwriter, beside this program) and openpyxl (bench/sheet_openpyxl.py
// through /usr/bin/python3), our read of our own file against openpyxl's; it prints the medians,
// the ratio of each pair (median, min, max) and the load average.
#include "workbook/SheetPages.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// Wall seconds of one whole process; its output is thrown away.
double timed(const std::vector<std::string>& argv) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        std::vector<char*> a;
        for (const std::string& x : argv) a.push_back(const_cast<char*>(x.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return secs;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed().toStdString() : std::string();
}

int runPeers(int runs, const char* self) {
    const std::string bin = QFileInfo(QString::fromLocal8Bit(self)).absolutePath().toStdString();
    const std::string me = bin + "/sheet_bench", lxw = bin + "/sheet_xlsxwriter";
    const std::string py = std::string(VORT_SOURCE_DIR) + "/bench/sheet_openpyxl.py";
    QTemporaryDir dir;
    const std::string tpl = dir.filePath(QStringLiteral("tpl.xlsx")).toStdString(),
                      ours = dir.filePath(QStringLiteral("ours.xlsx")).toStdString(),
                      peer = dir.filePath(QStringLiteral("peer.xlsx")).toStdString();
    timed({me, "--task=template", tpl});
    struct Pair {
        const char* name;
        std::vector<std::string> a, b;
        std::vector<double> ta, tb;
    };
    std::vector<Pair> pairs{
        {"write vs libxlsxwriter", {me, "--task=write", tpl, ours}, {lxw, peer}, {}, {}},
        {"write vs openpyxl", {me, "--task=write", tpl, ours}, {"/usr/bin/python3", py, "write", tpl, peer}, {}, {}},
        {"read vs openpyxl", {me, "--task=read", ours}, {"/usr/bin/python3", py, "read", ours}, {}, {}},
    };
    // Warm-up: every command once (files into the page cache, our file for the reads).
    for (Pair& p : pairs) {
        timed(p.a);
        timed(p.b);
    }
    for (int i = 0; i < runs; ++i)
        for (Pair& p : pairs) {
            p.ta.push_back(timed(p.a));
            p.tb.push_back(timed(p.b));
        }
    std::printf("%d alternated pairs each\n", runs);
    for (const Pair& p : pairs) {
        std::vector<double> ratio;
        for (size_t i = 0; i < p.ta.size(); ++i) ratio.push_back(p.tb[i] / p.ta[i]);
        std::printf("%-24s ours %.3f s  peer %.3f s  (medians)  peer/ours %.2f (min %.2f, max %.2f)\n", p.name,
                    median(p.ta), median(p.tb), median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()));
    }
    std::printf("load average %s\n", loadAverage().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !std::strcmp(argv[1], "--peers")) {
        QCoreApplication app(argc, argv);
        return runPeers(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5, argv[0]);
    }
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
