// Materials lists: a sheet of 50,000 rows in 500 groups (10 sub-groups of 9 materials each).
#include "stock/CalcMat.h"
#include "stock/ListMat.h"
#include "stock/ui/ListMat_frame.h"
#include "stock/MatExchange.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

using namespace vort;
using namespace vort::stock;

namespace {

constexpr int Groups = 500, Subs = 10, PerSub = 9;  // 500 + 5,000 + 45,000 rows

// Members are destroyed in reverse order, so the database closes before its temporary directory is
// removed.
struct MatBase {
    QTemporaryDir dir;
    SqlDb db;
    MatBase()
    {
        db.open(dir.filePath("listmat.db"));
        for (const QString& s : schema::listMat())
            db.exec(s);
        QVector<ListMatRow> rows;
        for (int g = 1; g <= Groups; ++g) {
            // The second field tells the row kinds apart: empty for a group, "пв" for a sub-group,
            // "шт" for a material.
            rows.push_back({QStringLiteral("Группа %1").arg(g), {}, {}, {}, 0});
            for (int s = 1; s <= Subs; ++s) {
                rows.push_back({QStringLiteral("Подгруппа %1-%2").arg(g).arg(s), QStringLiteral("пв"), {}, {}, 0});
                // The price is text with a decimal comma and two padded digits: m = 1 gives
                // "107,11" and m = 9 gives "163,99".
                for (int m = 1; m <= PerSub; ++m)
                    rows.push_back({QStringLiteral("Материал %1 марки %2-%3").arg(m).arg(g).arg(s), QStringLiteral("шт"),
                                    QStringLiteral("%1,%2").arg(100 + m * 7).arg(m * 11 % 100, 2, 10, QChar('0')), {}, 0});
            }
        }
        // Each row was pushed with 0 in its last field, so the numbering has to run over the
        // finished list and before the write.
        renumber(rows);
        replaceSheet(db, "list1", rows);
    }
};

// Built on the first call and shared by all the benchmarks here, which call it ahead of their
// timed loops. What one benchmark writes to the sheets is still there for the next.
MatBase& base()
{
    static MatBase b;
    return b;
}

// The frame is declared after the messages, shell and tree it is given, so it is destroyed before
// them. The save callback keeps this pointer, so a Frame has to stay where it was built.
struct Frame {
    ScriptedMessages msg;
    RecordingShell shell;
    QTreeWidget tree;
    std::unique_ptr<TListMat> f;
    QString file;
    explicit Frame(MatBase& b)
    {
        TListMatContext ctx{[&b]() -> SqlDb& { return b.db; }, msg, shell};
        ctx.homeDir = b.dir.path();
        ctx.tree = &tree;
        // Stands in for a save dialog: the proposed path is accepted unless a test file was set.
        ctx.chooseSaveFile = [this](const QString& p) { return file.isEmpty() ? p : file; };
        f = std::make_unique<TListMat>(std::move(ctx));
        f->resize(450, 600);
        f->show();
    }
};

// Showing the sheet: read, grid model, group list and tree.
void BM_ReadSheetWithTree(benchmark::State& s)
{
    Frame fr(base());
    for (auto _ : s)
        fr.f->tabList1Click();
    s.counters["rows"] = fr.f->model()->rowCount();
    s.counters["groups"] = fr.f->ComboBox->count() - 1;
}
BENCHMARK(BM_ReadSheetWithTree)->Unit(benchmark::kMillisecond);

void BM_WordFilter(benchmark::State& s)
{
    Frame fr(base());
    fr.f->tabList1Click();
    for (auto _ : s) {
        // The text occurs in the names of group 25 and of groups 250 to 259, such as "Материал 1
        // марки 250-3".
        fr.f->cmbFilterRas->setEditText("марки 25");
        fr.f->SpdOKFilterClick();
    }
    s.counters["rows"] = fr.f->model()->rowCount();
}
BENCHMARK(BM_WordFilter)->Unit(benchmark::kMillisecond);

// Renumbering and the rewrite in one transaction that keeps every row's key.
void BM_Rewrite(benchmark::State& s)
{
    auto& b = base();
    QVector<ListMatRow> rows = readSheet(b.db, "list1");
    int k = 0;
    for (auto _ : s) {
        // One name grows by a dot per iteration, so each rewrite has a changed row to store. The
        // first run turns "Группа 1" into "Группа 1.".
        rows[k++ % rows.size()].name += u'.';
        renumber(rows);
        rewriteSheet(b.db, "list1", rows);
    }
}
BENCHMARK(BM_Rewrite)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& s)
{
    auto& b = base();
    const QVector<ListMatRow> rows = readSheet(b.db, "list1");
    const QString path = b.dir.filePath("export.xlsx");
    for (auto _ : s)
        exportSheet(rows, path);
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_Import(benchmark::State& s)
{
    auto& b = base();
    const QString path = b.dir.filePath("import.xlsx");
    // The workbook is written once, untimed, from list1. The import goes to list2, so the shared
    // source sheet stays as it is.
    exportSheet(readSheet(b.db, "list1"), path);
    ScriptedMessages msg;
    msg.defaultAnswer = Answer::Yes;
    for (auto _ : s)
        importSheet(b.db, "list2", msg, [&] { return path; });
    s.counters["rows"] = double(readSheet(b.db, "list2").size());
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

// Both phases as the dialog runs them, progress bar included; the table ends as it began.
void BM_Recalculation(benchmark::State& s)
{
    Frame fr(base());
    fr.f->tabList1Click();
    int progressUpdates = 0;
    QObject::connect(fr.f->ProgressBar1, &QProgressBar::valueChanged, [&](int) { ++progressUpdates; });
    bool up = true;
    for (auto _ : s) {
        // The factors alternate, and 2 × 0,5 = 1, so each pair of runs cancels out instead of
        // driving the prices up.
        fr.f->recalcFirstPhase(up ? "2" : "0,5");
        fr.f->recalcWrite();
        up = !up;
    }
    // Qt emits valueChanged only when the value differs, so this counts visible steps of the bar,
    // not calls to set it.
    s.counters["bar_updates_per_run"] = double(progressUpdates) / double(s.iterations());
}
BENCHMARK(BM_Recalculation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, whose constructor picks the platform plugin. A value already
    // set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
