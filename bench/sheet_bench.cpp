// Workbook layer speed: write a 10,000-row sheet from a template, read it back, insert 1,000 rows
// one by one in its middle, draw its first page.
//
// Google Benchmark by default. With --task=NAME it runs one task once and exits, so that whole
// processes can be timed against bench/sheet_openpyxl.py:
//   sheet_bench --task=template T.xlsx | --task=write T.xlsx OUT.xlsx | --task=read IN.xlsx
//   sheet_bench --task=insert IN.xlsx | --task=render IN.xlsx
// With --peers [RUNS] it times whole processes side by side, pairs alternated: our write (sheet_files,
// the workbook library alone, beside this program) against libxlsxwriter (sheet_xlsxwriter, beside
// it too) and openpyxl (bench/sheet_openpyxl.py through /usr/bin/python3), our read of our own file
// against openpyxl's; it prints the medians of wall and CPU time (user and system of the whole
// process), the ratio of each pair (median, min, max), the three written files' sizes and the load
// average.
#include "bench/SheetBenchWork.h"
#include "workbook/SheetPages.h"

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

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vort::sheet;
using namespace vort::sheetbench;

namespace {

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
    try {
        if (runFileTask(task, argc, argv))
            return 0;
        if (!std::strcmp(task, "render")) {
            Workbook wb = Workbook::fromFile(QString::fromLocal8Bit(argc > 2 ? argv[2] : ""));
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

struct Times {
    double wall = 0, cpu = 0;  // seconds; cpu = user + system
};

// Times of one whole process; its output is thrown away.
Times timed(const std::vector<std::string>& argv) {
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
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    Times t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto secs = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    t.cpu = secs(ru.ru_utime) + secs(ru.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return t;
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
    const std::string me = bin + "/sheet_files", lxw = bin + "/sheet_xlsxwriter";
    const std::string py = std::string(VORT_SOURCE_DIR) + "/bench/sheet_openpyxl.py";
    QTemporaryDir dir;
    const std::string tpl = dir.filePath(QStringLiteral("tpl.xlsx")).toStdString(),
                      ours = dir.filePath(QStringLiteral("ours.xlsx")).toStdString(),
                      byLxw = dir.filePath(QStringLiteral("libxlsxwriter.xlsx")).toStdString(),
                      byPy = dir.filePath(QStringLiteral("openpyxl.xlsx")).toStdString();
    timed({me, "template", tpl});
    struct Pair {
        const char* name;
        std::vector<std::string> a, b;
        std::vector<Times> ta, tb;
    };
    std::vector<Pair> pairs{
        {"write vs libxlsxwriter", {me, "write", tpl, ours}, {lxw, byLxw}, {}, {}},
        {"write vs openpyxl", {me, "write", tpl, ours}, {"/usr/bin/python3", py, "write", tpl, byPy}, {}, {}},
        {"read vs openpyxl", {me, "read", ours}, {"/usr/bin/python3", py, "read", ours}, {}, {}},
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
    for (const Pair& p : pairs)
        for (const bool cpu : {false, true}) {
            std::vector<double> a, b, ratio;
            for (size_t i = 0; i < p.ta.size(); ++i) {
                a.push_back(cpu ? p.ta[i].cpu : p.ta[i].wall);
                b.push_back(cpu ? p.tb[i].cpu : p.tb[i].wall);
                ratio.push_back(b.back() / std::max(a.back(), 1e-6));
            }
            std::printf("%-24s %s ours %.3f s  peer %.3f s  (medians)  peer/ours %.2f (min %.2f, max %.2f)\n", p.name,
                        cpu ? "cpu " : "wall", median(a), median(b), median(ratio),
                        *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
        }
    auto size = [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).size(); };
    std::printf("file sizes: ours %lld, libxlsxwriter %lld, openpyxl %lld bytes (ours/libxlsxwriter %.3f)\n",
                size(ours), size(byLxw), size(byPy), double(size(ours)) / double(std::max<qint64>(size(byLxw), 1)));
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
