// A 5,000-row act: the KS-2 form beside the estimate export of the same document, to a workbook
// file (the KS-2 should stay within 1.5x of the estimate).
#include "sheetdocs/writers/ExportInputs.h"
#include "sheetdocs/writers/Ks2Table.h"
#include "sheetdocs/writers/KsTemplates.h"
#include "bench/LargeEstimate.h"
#include "dbstore/Schema.h"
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

// 20 sections of 248 work rows each, every section closed by its total; kind and layout by argument.
struct BigAct {
    // Declared before working, so the database is closed before its directory is deleted.
    QTemporaryDir dir;
    SqlDb working;
    TExportSources src;

    BigAct(int kind, int layout)
    {
        working.open(dir.filePath(QStringLiteral("smeta.db")));
        // SQLite then does not wait for the disk; durability is of no use in a temporary file.
        working.exec(QStringLiteral("PRAGMA synchronous=OFF;"));
        for (const QString& sql : schema::smeta())
            working.exec(sql);
        TKs2Defaults d;
        d.customer = QStringLiteral("ООО Ромашка");
        d.date = QDate(2026, 3, 14);
        // Needs the tables created just above. It runs for both kinds, so the estimate and the act
        // are exported from the same database contents.
        CreateNewKS2(working, d);
        int numpos = 0;
        // 20 * (1 + 248 + 1) = 5,000 rows. numpos runs on through headings, items and totals:
        // section 1 takes 1 to 250 and section 2 starts at 251.
        for (int s = 1; s <= 20; ++s) {
            TSmetaRow head;
            head.nameras = QStringLiteral("РАЗДЕЛ %1. Помещение %1").arg(s);
            head.section = QStringLiteral("br");
            head.numpos = QString::number(++numpos);
            src.rows.push_back(head);
            for (int i = 0; i < 248; ++i) {
                TSmetaRow r = vort::bench::floorItem(s, i + 1);
                r.numpos = QString::number(++numpos);
                src.rows.push_back(r);
            }
            TSmetaRow total;
            total.nameras = QStringLiteral("Итого по разделу %1. Помещение %1").arg(s);
            total.section = QStringLiteral("ir");
            total.numpos = QString::number(++numpos);
            src.rows.push_back(total);
        }
        src.header.kind = DocKind(kind);
        src.header.kindText = kind == 2 ? QStringLiteral("АКТ КС-2") : QStringLiteral("СМЕТА");
        src.header.layout = DocLayout(layout);
        src.header.ComboBoxZakaz = QStringLiteral("ООО Ромашка");
        // src points at this object's own database for both roles, so it must not outlive the
        // BigAct.
        src.working = &working;
        src.koef = &working;
    }
};

// Arguments: kind (0 the estimate, 2 the KS-2 form) and layout (0 or 3).
void writeActWorkbook(benchmark::State& state)
{
    const int kind = int(state.range(0)), layout = int(state.range(1));
    BigAct act(kind, layout);
    // The template is written once, before timing. Each pass then reads it, fills it and saves the
    // result, so all three are measured. The KS-2 template is the same for both layouts; there the
    // layout acts only through the header.
    const QString tpl = act.dir.filePath(QStringLiteral("template.xlsx"));
    (kind == 2 ? buildKs2Template() : buildTemplate(DocLayout(layout))).save(tpl);
    const QString out = act.dir.filePath(QStringLiteral("out.xlsx"));
    ScriptedMessages msgs;
    for (auto _ : state) {
        TFrameExcel fx(sheet::Workbook::fromFile(tpl));
        fx.ExportExcel(act.src, msgs);
        fx.XSS.save(out);
    }
    // One message from any pass marks the whole result as an error.
    if (!msgs.shown.isEmpty())
        state.SkipWithError(msgs.lastText().toStdString().c_str());
}

} // namespace

// Compare pairs with equal layout: {0, 0} with {2, 0}, and {0, 3} with {2, 3}.
BENCHMARK(writeActWorkbook)->Args({0, 0})->Args({2, 0})->Args({0, 3})->Args({2, 3})->Unit(benchmark::kMillisecond)->Iterations(3);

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
