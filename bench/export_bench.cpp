// Export of a 5,000-row estimate with 20 sections: to a workbook file, and to PDF.
#include "ExportInputs.h"
#include "Schema.h"
#include "SheetPages.h"
#include "SheetWriter.h"
#include "Sql.h"
#include "Templates.h"

#include "Services.h"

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
        working.open(dir.filePath(QStringLiteral("smeta.db")));
        working.exec(QStringLiteral("PRAGMA synchronous=OFF;"));
        for (const QString& sql : schema::smeta())
            working.exec(sql);
        working.exec(QStringLiteral("INSERT INTO koef (checked, title, value, type, actionn, radio, NumOrProc) "
                                    "VALUES ('-1', 'Накладные расходы', '12', '1', 'inc', '0', 'proc'), "
                                    "('-1', 'НДС', '20', '1', 'inc', '0', 'proc')"));
        for (int s = 1; s <= 20; ++s) {
            src.rows.push_back({{}, QStringLiteral("РАЗДЕЛ %1. Помещение %1").arg(s)});
            for (int i = 0; i < 248; ++i) {
                TSmetaRow r;
                r.edras = QStringLiteral("%1-%2").arg(s).arg(i + 1);
                r.nameras = QStringLiteral("Устройство покрытия пола из керамической плитки на клей, "
                                           "с затиркой швов, позиция %1")
                                .arg(i + 1);
                r.edizm = QStringLiteral("м2");
                r.kolvo = QStringLiteral("12,5");
                r.price = QStringLiteral("640,4");
                r.summa = QStringLiteral("8005");
                r.mat = QStringLiteral("120");
                src.rows.push_back(r);
            }
            src.rows.push_back({{}, QStringLiteral("Итого по разделу %1. Помещение %1").arg(s)});
        }
        src.header.layout = layout;
        src.header.ComboBoxZakaz = QStringLiteral("ООО Ромашка");
        src.working = &working;
        src.koef = &working;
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
