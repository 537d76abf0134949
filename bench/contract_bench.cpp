// Contract at size: a 20-page template holding every token three times, loaded from DOCX,
// filled, written as DOCX and as PDF; the peak resident memory is reported with each run.
#include "parties/contract/Contract.h"
#include "estimate/InWord.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/richtext/RichText.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace vort::contract;

namespace {

// ru_maxrss is in kilobytes on Linux, so the division gives megabytes. It is a high-water mark of
// the whole process and does not fall when memory is freed: each figure also covers the fixture
// and the benchmarks run before it.
double peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Paragraphs of contract prose with every token three times, as many as make 20 pages.
QByteArray bigTemplate() {
    QTextDocument d;
    d.setDefaultFont(QFont(QStringLiteral("Times New Roman"), 12));
    QTextCursor c(&d);
    const QStringList tokens = allTokens();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    int i = 0;
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(1, 0.5, 0.5, 0.5), QPageLayout::Inch);
    // The pages are counted after each batch of 20 paragraphs, since every count needs a layout of
    // the whole text, so the result can run somewhat past page 20.
    while (vort::richtext::pageCount(d, layout) < 20) {
        for (int k = 0; k < 20; ++k, ++i) {
            c.insertBlock();
            c.insertText(QStringLiteral("%1. Подрядчик обязуется выполнить работы качественно и в срок, ").arg(i));
            // The tokens go round in turn: with 10 tokens, paragraphs 0 to 29 carry one each and
            // the later ones are plain prose. An empty list makes the test false before the modulo
            // is reached.
            if (i < tokens.size() * 3)
                c.insertText(tokens[i % tokens.size()], bold);
            c.insertText(QStringLiteral(" а Заказчик обязуется принять и оплатить их в порядке, установленном "
                                        "настоящим договором и приложениями к нему."));
        }
    }
    return vort::richtext::writeDocx(d);
}

// Members are built in this order and destroyed in reverse, so dir exists before m is given its
// path and is removed after m is gone.
struct Fixture {
    QTemporaryDir dir;
    TModuleSQL m{dir.path()};
    TInWord words;
    QByteArray docx = bigTemplate();
    TContractInputs in;
    Fixture() {
        in.date = QDate(2024, 3, 5);
        in.customerBox = QStringLiteral("Иванов");
        in.contractorBox = QStringLiteral("Мастер");
        in.objectBox = QStringLiteral("Квартира");
        in.workName = QStringLiteral("Ремонт");
        in.total = 101500;
    }
};

// Built on the first call and then shared. That call must come after main has made the
// QApplication, because bigTemplate() lays out text with fonts.
Fixture& fx() {
    static Fixture f;
    return f;
}

void BM_Load(benchmark::State& s) {
    for (auto _ : s) {
        QTextDocument d;
        vort::richtext::readDocx(fx().docx, d);
        benchmark::DoNotOptimize(d.documentLayout()->documentSize());  // laid out as the editor shows it
    }
    s.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// The template is read again for every pass, with the clock stopped, so that each fill starts from
// the unfilled text and not from the previous pass's contract.
void BM_Fill(benchmark::State& s) {
    for (auto _ : s) {
        s.PauseTiming();
        TContractComposer c(fx().m, fx().words);
        vort::richtext::readDocx(fx().docx, c.document());
        s.ResumeTiming();
        benchmark::DoNotOptimize(c.createContract(fx().in, QString()));
    }
    s.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_WriteDocx(benchmark::State& s) {
    QTextDocument d;
    vort::richtext::readDocx(fx().docx, d);
    for (auto _ : s)
        benchmark::DoNotOptimize(vort::richtext::writeDocx(d).size());
    s.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_WriteDocx)->Unit(benchmark::kMillisecond);

void BM_Pdf(benchmark::State& s) {
    QTextDocument d;
    vort::richtext::readDocx(fx().docx, d);
    for (auto _ : s)
        benchmark::DoNotOptimize(vort::richtext::pdfBytes(d).size());
    // Counted after the loop, so it adds nothing to the time. The page size and margins are those
    // bigTemplate() counted with.
    s.counters["pages"] = vort::richtext::pageCount(
        d, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(1, 0.5, 0.5, 0.5), QPageLayout::Inch));
    s.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed, which picks the platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
