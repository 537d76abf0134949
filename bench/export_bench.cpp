// Export of a 5,000-row estimate with 20 sections: to a workbook file, and to PDF; the fill of the
// export's workbook alone at 1,000 to 50,000 rows, which should grow in step with the rows.
#include "sheetdocs/writers/ExportInputs.h"
#include "bench/LargeEstimate.h"
#include "dbstore/Schema.h"
#include "workbook/SheetPages.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "platform/Sql.h"
#include "sheetdocs/writers/Templates.h"

#include "platform/Services.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vort;
using namespace vort::writers;

namespace {

struct BigDoc {
    QTemporaryDir dir;
    SqlDb working;
    TExportSources src;

    explicit BigDoc(int layout, int rows = 5000)
    {
        vort::bench::fillLargeEstimate(src, working, dir.filePath(QStringLiteral("smeta.db")), rows, layout);
    }
};

// The export's workbook filled from the document (no file written): template copy, rows, merges,
// formats, totals. Layout 0; the argument is the number of rows.
void exportFill(benchmark::State& state)
{
    BigDoc doc(0, int(state.range(0)));
    const sheet::Workbook tpl = buildTemplate(DocLayout::Standard);
    ScriptedMessages msgs;
    for (auto _ : state) {
        TFrameExcel fx(tpl);
        fx.ExportExcel(doc.src, msgs);
        benchmark::DoNotOptimize(fx.XSS.sheet(0).merges().size());
    }
    if (!msgs.shown.isEmpty())
        state.SkipWithError(msgs.lastText().toStdString().c_str());
    state.counters["rows"] = double(doc.src.rows.size());
}

void writeWorkbook(benchmark::State& state)
{
    BigDoc doc(int(state.range(0)));
    const QString out = doc.dir.filePath(QStringLiteral("out.xlsx"));
    const QString tpl = doc.dir.filePath(templateFileName(DocLayout(state.range(0))));
    buildTemplate(DocLayout(state.range(0))).save(tpl);
    ScriptedMessages msgs;
    for (auto _ : state) {
        TFrameExcel fx(sheet::Workbook::fromFile(tpl));
        fx.ExportExcel(doc.src, msgs);
        fx.XSS.save(out);
    }
    if (!msgs.shown.isEmpty())
        state.SkipWithError(msgs.lastText().toStdString().c_str());
}

void writePdf(benchmark::State& state)
{
    BigDoc doc(int(state.range(0)));
    const QString pdf = doc.dir.filePath(QStringLiteral("out.pdf"));
    ScriptedMessages msgs;
    for (auto _ : state) {
        TFrameExcel fx(buildTemplate(DocLayout(state.range(0))));
        fx.ExportExcel(doc.src, msgs);
        sheet::exportPdf(fx.XSS, true, pdf, [](int, int) { return true; });
    }
}

} // namespace

BENCHMARK(exportFill)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(writeWorkbook)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(writePdf)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
