// The journal at 10,000 documents, 2,000 drafts and 30,000 package rows: the unfiltered listing
// with its totals, a filter and a selection change, in the logic and in the frame; and a package of
// five PDFs for a 500-row estimate in the main window.
#include "app/AccountKeyStore.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "parties/journal/ui/JournalWiring.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "parties/journal/MyDocJournal.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "parties/journal/ui/Package_frame.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "app/wire/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace vort::journal;
using vort::SqlDb;

namespace {

// Measures the document journal at three levels: TMyDocJournal queried directly, the TMyDocuments
// frame driven by clicks and row selection, and a complete main window producing a package. The
// first two share one Journal, filled on the first call of journal() and only listed afterwards;
// each frame benchmark puts a new Frame on top of it. The package benchmark uses none of this: it
// starts the application in its own temporary home, enters and saves an estimate, and then pumps
// the event loop until the package run ends.
struct Journal {
    QTemporaryDir dir;
    SqlDb db, people;
    std::unique_ptr<TMyDocJournal> j;
    Journal() {
        db.open(dir.filePath("mydoc.db"));
        // No schema is run on db here, unlike people, so the journal object is created before the
        // inserts need its tables.
        j = std::make_unique<TMyDocJournal>(db);
        people.open(dir.filePath("peoplebase.db"));
        for (const QString& sql : schema::people())
            people.exec(sql);
        // All 42,000 rows go into one transaction, which saves a commit per row.
        vort::SqlTransaction tr(db);
        // The table name is joined into the text because SQL cannot bind an identifier. The
        // statement is prepared once and must be reset before each new binding.
        auto fill = [&](const QString& table, int n) {
            vort::SqlStmt st = db.prepare("INSERT INTO " + table +
                                          " (data, date_compare, name, filename, client, object, summat, sumrab, "
                                          "allsum, status, month, year) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
            for (int i = 0; i < n; ++i) {
                // Dates cycle through 2,500 days, from 1 January 2018 to 4 November 2024; row 2500
                // starts again at the first. The month and year columns come from the same date,
                // so they agree with it.
                const QDate d = QDate(2018, 1, 1).addDays(i % 2500);
                // Status is 1 for every third row (0, 3, 6, ...) and NULL for the others. With 200
                // customer names, each has 50 of the 10,000 documents.
                st.bindAll({vort::numtext::shortDate(d), dateCompare(d).toLongLong(), QString("Смета %1").arg(i),
                            QString("/home/u/Sm/Смета %1.sim").arg(i), QString("Заказчик %1").arg(i % 200), "Объект",
                            "1234,50", "5678,25", "6912,75", i % 3 ? QVariant() : QVariant(1),
                            QString::number(d.month()), QString::number(d.year())});
                st.exec();
                st.reset();
            }
        };
        fill("documents", 10000);
        fill("drafts", 2000);
        // Each of the three tables gets one row for every iddoc from 1 to 10,000.
        for (const QString& t : {QString("contract"), QString("account"), QString("act")}) {
            vort::SqlStmt st = db.prepare("INSERT INTO " + t + " (iddoc, data, name, ext, filename) VALUES (?,?,?,?,?)");
            for (int i = 0; i < 10000; ++i) {
                st.bindAll({QString::number(i + 1), "01.02.2024", "№ 1", "pdf", "/home/u/Sm/file.pdf"});
                st.exec();
                st.reset();
            }
        }
        tr.commit();
    }
};

Journal& journal() {
    static Journal j;
    return j;
}

void BM_ListAllWithTotals(benchmark::State& s) {
    Journal& j = journal();
    for (auto _ : s)
        benchmark::DoNotOptimize(j.j->list(Table::Documents, {}).allSum);
}
BENCHMARK(BM_ListAllWithTotals)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& s) {
    Journal& j = journal();
    // Customer, category and year are set together, outside the timed loop.
    TFilter f;
    f.customer = "Заказчик 7";
    f.category = Category::InWork;
    f.year = "2020";
    for (auto _ : s)
        benchmark::DoNotOptimize(j.j->list(Table::Documents, f).rows.size());
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

// msg and shell come before f because the frame is given their addresses: members are destroyed in
// reverse order, so the frame goes first.
struct Frame {
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    std::unique_ptr<TMyDocuments> f;
    Frame() {
        Journal& j = journal();
        TJournalEnv e;
        e.mydoc = &j.db;
        e.people = &j.people;
        e.msg = &msg;
        e.shell = &shell;
        e.showDrafts = true;
        f = std::make_unique<TMyDocuments>(e);
        f->resize(1297, 572);
        f->show();
        f->FrameEnter();
    }
};

// What the user waits for: the rows in the grid's model, the totals, the last row's file lists.
void BM_FrameListingUnfiltered(benchmark::State& s) {
    Frame fr;
    for (auto _ : s)
        fr.f->ButtonClearZakazClick();
    s.counters["rows"] = double(fr.f->rows().size());
}
BENCHMARK(BM_FrameListingUnfiltered)->Unit(benchmark::kMillisecond);

void BM_FrameFilter(benchmark::State& s) {
    Frame fr;
    int i = 0;
    for (auto _ : s) {
        // Alternates between button ids 1 and 2, so every click chooses a category other than the
        // current one.
        fr.f->FiltrCategory->button(1 + (i++ % 2))->click();
    }
}
BENCHMARK(BM_FrameFilter)->Unit(benchmark::kMillisecond);

void BM_FrameSelectionChange(benchmark::State& s) {
    Frame fr;
    int row = 0;
    for (auto _ : s) {
        fr.f->selectRow(row);
        // 997 has no common factor with 10,000, so all rows are visited before one repeats: 0,
        // 997, ... 9970, then 967. Neighbouring passes are far apart in the list.
        row = (row + 997) % 10000;
    }
}
BENCHMARK(BM_FrameSelectionChange)->Unit(benchmark::kMillisecond);

// A package of five PDFs for a 500-row estimate, steps waiting for each PDF job.
void BM_Package500RowsFivePdfs(benchmark::State& s) {
    QTemporaryDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    TWorkspace ws(form, messages, shell);
    form.resize(1400, 900);
    form.show();
    QElapsedTimer t;
    t.start();
    // Startup finishes through the event loop, so events are pumped until the flag is set, for 30
    // seconds at most.
    while (!state.StartupDone && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    form.ComboBoxZakaz->setEditText("Иванов");
    form.ComboBoxObject->setEditText("Кухня");
    TEstimatePage* page = ws.estimatePage();
    auto* m = page->StringGridDoc->docModel();
    for (int i = 0; i < 500; ++i) {
        page->ToolAddRowDocClick();
        const int row = ws.grid().lastRow();
        // Cells are set through the model with EditRole, as a typed edit would be, and viewRow
        // turns the grid's row number into the model's.
        m->setData(m->index(TDocGridModel::viewRow(row), TDocGrid::ColName), QString("Работа %1").arg(i), Qt::EditRole);
        m->setData(m->index(TDocGridModel::viewRow(row), TDocGrid::ColPrice), "150", Qt::EditRole);
        m->setData(m->index(TDocGridModel::viewRow(row), TDocGrid::ColQty), "2", Qt::EditRole);
    }
    // Replaces the save dialog with a function that accepts the proposed folder and name, so the
    // run needs no user.
    ws.docWindow().saveDialog = [](const QString& folder, const QString& name, const QString&) {
        return folder + '/' + name;
    };
    ws.documentFiles().spdSaveKakClick();
    // Selects everything in the package dialog and confirms it.
    ws.journal()->packageDialog = [](TPackage& p) {
        p.btnSelectAll->click();
        return true;
    };
    // The home directory is new, so the estimate just saved is found without a WHERE.
    const qint64 id = module.FDConnectionMyDoc.db().scalar("SELECT id FROM documents").toLongLong();
    long maxGapMs = 0;
    for (auto _ : s) {
        ws.journal()->showPackage(id, state.document().fileName());
        QElapsedTimer gap;
        gap.start();
        // The run continues after showPackage returns and needs events to advance. restart()
        // returns the time since the previous turn: turns of 5, 120 and 8 ms leave 120 in
        // maxGapMs.
        while (TPackageRun::running()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            maxGapMs = std::max<long>(maxGapMs, gap.restart());
        }
    }
    // The longest time the event loop was not reached during a run: how long the window froze.
    s.counters["longest_freeze_ms"] = double(maxGapMs);
    s.counters["messages"] = double(messages.shown.size());
}
BENCHMARK(BM_Package500RowsFivePdfs)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Only a default: a platform set by the caller is kept, for instance to watch the windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
