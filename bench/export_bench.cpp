// Export of a 5,000-row estimate with 20 sections: to a workbook file, and to PDF.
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

    explicit BigDoc(int layout)
    {
        vort::bench::fillLargeEstimate(src, working, dir.filePath(QStringLiteral("smeta.db")), 5000, layout);
    }
};

void writeWorkbook(benchmark::State& state)
{
    BigDoc doc(int(state.range(0)));
    const QString out = doc.dir.filePath(QStringLiteral("out.xlsx"));
    const QString tpl = doc.dir.filePath(templateFileName(int(state.range(0))));
    buildTemplate(int(state.range(0))).save(tpl);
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
        TFrameExcel fx(buildTemplate(int(state.range(0))));
        fx.ExportExcel(doc.src, msgs);
        sheet::exportPdf(fx.XSS, true, pdf, [](int, int) { return true; });
    }
}

} // namespace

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
