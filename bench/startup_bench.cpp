// Start-up speed: every base made on an empty home folder, the way to the shown main window
// (offscreen) on an empty and on an existing home folder, the start-up timer's own work, and a
// start with a 5,000-row document (a double click in the file manager) to its rows shown.
#include "app/AccountKeyStore.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/DocGrid.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "platform/Sql.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "app/frames/Form1Frames.h"
#include "app/Startup.h"
#include "app/wire/Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The close order serves here just as a list of the module's connections. On an empty folder
// opening them makes the bases, on a used one it opens what is there.
void openEveryBase(TModuleSQL& m) {
    for (TSqlConnection* c : m.connectionsInCloseOrder())
        c->open();
}

// The clock covers making the module, opening, closeAll and the module's destructor. Making and
// deleting the temporary folder is kept out of it, and the folder goes only after the inner block
// has ended the module.
void BM_StartupCreateEveryBase(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        st.ResumeTiming();
        {
            TModuleSQL m(dir->path());
            openEveryBase(m);
            m.closeAll();
        }
        st.PauseTiming();
        dir.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_StartupCreateEveryBase)->Unit(benchmark::kMillisecond);

// Construction of the window (create handler) to the end of its show handler.
void runToWindowShown(benchmark::State& st, bool existing) {
    for (auto _ : st) {
        st.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        // A module of its own makes the bases and closes them before the clock starts, so the
        // timed module finds them on disk. Only the bases are prepared, not what a full start of
        // the program would leave.
        if (existing) {
            TModuleSQL m(dir->path());
            openEveryBase(m);
            m.closeAll();
        }
        st.ResumeTiming();
        {
            // The form is built on references to the objects above it, so it is declared last and
            // destroyed first.
            TMainState state;
            TModuleSQL module(dir->path());
            vort::ScriptedMessages messages;
            FixedAccountKey keys;
            TForm1 form(state, module, messages, keys, TStartArgs{dir->path(), {}});
            form.show();
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(form.isVisible());
            // The clock stays stopped from here until the folder is deleted, so closing the form
            // and the destructors at the end of the block are not counted.
            st.PauseTiming();
            form.TimerPrice->stop();
            // Nobody is there to reply: a question asked while the form closes gets No.
            messages.defaultAnswer = vort::Answer::No;
            form.close();
        }
        dir.reset();
        st.ResumeTiming();
    }
}

void BM_StartupToWindowEmptyHome(benchmark::State& st) { runToWindowShown(st, false); }
void BM_StartupToWindowExistingHome(benchmark::State& st) { runToWindowShown(st, true); }
BENCHMARK(BM_StartupToWindowEmptyHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToWindowExistingHome)->Unit(benchmark::kMillisecond);

// The program as main() makes it (window, views, workspace), from nothing to the window exposed on
// the screen (offscreen), on an empty home (a first start) and on an existing one. The work
// deferred until the window is shown is timed apart.
void runWholeWindow(benchmark::State& st, bool existing) {
    for (auto _ : st) {
        st.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        // The existing home comes from a whole earlier start, run until StartupDone is set or 10
        // seconds have passed. It therefore also holds what the start-up timer and the workspace
        // leave there, which runToWindowShown does not prepare.
        if (existing) {
            TMainState state;
            TModuleSQL module(dir->path());
            vort::ScriptedMessages messages;
            FixedAccountKey keys;
            vort::RecordingShell shell;
            TForm1 form(state, module, messages, keys, TStartArgs{dir->path(), {}});
            TForm1Frames frames(form, messages, shell);
            auto ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
            form.showAtStart();
            QElapsedTimer t;
            t.start();
            while (!state.StartupDone && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            messages.defaultAnswer = vort::Answer::No;
            form.close();
        }
        st.ResumeTiming();
        {
            TMainState state;
            TModuleSQL module(dir->path());
            vort::ScriptedMessages messages;
            FixedAccountKey keys;
            vort::RecordingShell shell;
            TForm1 form(state, module, messages, keys, TStartArgs{dir->path(), {}});
            TForm1Frames frames(form, messages, shell);
            auto ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
            form.showAtStart();
            // windowHandle() is null until the native window is made, so it is tested before
            // isExposed(). The loop has no time limit and ends only with the exposed window.
            while (!form.windowHandle() || !form.windowHandle()->isExposed())
                QCoreApplication::processEvents();
            st.PauseTiming();
            // The deferred work is called directly and measured by its own timer while the
            // benchmark clock is stopped, so it appears in deferred_ms and not in the benchmark's
            // time. The counter is assigned anew in each iteration, so the last one is reported.
            QElapsedTimer t;
            t.start();
            ws->installHomeFiles();
            st.counters["deferred_ms"] = double(t.nsecsElapsed()) / 1e6;
            form.TimerPrice->stop();
            messages.defaultAnswer = vort::Answer::No;
            form.close();
            ws.reset();
        }
        dir.reset();
        st.ResumeTiming();
    }
}

void BM_FirstStartWholeWindow(benchmark::State& st) { runWholeWindow(st, false); }
void BM_LaterStartWholeWindow(benchmark::State& st) { runWholeWindow(st, true); }
// A fixed count replaces the library's own choice, which would repeat such a slow start until its
// minimum time is reached.
BENCHMARK(BM_FirstStartWholeWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaterStartWholeWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// The work of the start-up timer (without its 1500 ms wait) on a first start.
void BM_StartupTimerWork(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        TMainState state;
        TModuleSQL module(dir->path());
        vort::ScriptedMessages messages;
        FixedAccountKey keys;
        TStartup startup(state, module, messages, keys);
        // The create and show handlers run first and untimed, as they do before the timer fires in
        // a real start. The timer's handler is then called directly, without an event loop.
        startup.FormCreate(TStartArgs{dir->path(), {}});
        startup.FormShow();
        st.ResumeTiming();
        startup.TimerPriceTimer();
        st.PauseTiming();
        module.closeAll();
        dir.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_StartupTimerWork)->Unit(benchmark::kMillisecond);

// A saved estimate of `rows` rows: one section and its items, made by the program and grown in
// its file.
QString makeLargeDocument(const QString& folder, int rows) {
    // The program itself makes a section and one item and saves them, so the file has its real
    // layout. The other rows are then copied in with SQL, which avoids thousands of edits through
    // the grid.
    const QString file = folder + QStringLiteral("/Большая смета.sim");
    QTemporaryDir dir;
    TMainState state;
    TModuleSQL module(dir.path());
    vort::ScriptedMessages messages;
    FixedAccountKey keys;
    vort::RecordingShell shell;
    TForm1 form(state, module, messages, keys, TStartArgs{dir.path(), {}});
    TWorkspace ws(form, messages, shell);
    form.show();
    QElapsedTimer t;
    t.start();
    while (!state.StartupDone && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    TEstimatePage* page = ws.estimatePage();
    page->ToolAddRazdelClick();
    page->ToolAddRowDocClick();
    auto* m = page->StringGridDoc->docModel();
    // lastRow() counts in grid rows and the model in view rows, so the number is converted before
    // an index is made from it.
    const int row = TDocGridModel::viewRow(ws.grid().lastRow());
    m->setData(m->index(row, TDocGrid::ColName), QStringLiteral("Устройство покрытия пола из керамической плитки"), Qt::EditRole);
    m->setData(m->index(row, TDocGrid::ColPrice), QStringLiteral("640,4"), Qt::EditRole);
    m->setData(m->index(row, TDocGrid::ColQty), QStringLiteral("12,5"), Qt::EditRole);
    // The save dialog is replaced by a function that returns the wanted path at once, since a real
    // dialog would wait for a user.
    ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ws.documentFiles().spdSaveKakClick();
    messages.defaultAnswer = vort::Answer::No;
    form.close();
    vort::SqlDb db;
    db.open(file);
    // The saved file already has the section and one item, so rows - 2 copies complete it: 5000
    // rows need 4998. The inner SELECT takes the first row without a section value as the pattern.
    // Copy i gets position i + 1, so the copies run from 2 to 4999, and the same number in the
    // name keeps the names distinct.
    db.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO smeta (numpos, edras, nameras, edizm, kolvo, price, summa, idRas, NamePrice, KoefBrig, "
                "section, machine, mat, total, laboriousness, idwork) "
                "SELECT i + 1, edras, nameras || ', позиция ' || (i + 1), edizm, kolvo, price, summa, idRas, NamePrice, "
                "KoefBrig, section, machine, mat, total, laboriousness, idwork FROM n, "
                "(SELECT * FROM smeta WHERE section IS NULL OR section = '' ORDER BY _id LIMIT 1)"),
            {rows - 2});
    return file;
}

// From nothing to the rows of a document given at start shown in the grid of the exposed window,
// on an existing home folder: what a user waits after a double click.
void BM_StartWithDocumentToRowsShown(benchmark::State& st) {
    // The document and the home folder are made once, before the loop, and shared by the
    // iterations.
    QTemporaryDir docs;
    const int rows = int(st.range(0));
    const QString doc = makeLargeDocument(docs.path(), rows);
    QTemporaryDir home;
    {
        TModuleSQL m(home.path());
        openEveryBase(m);
        m.closeAll();
    }
    // Members are built in the order declared and destroyed in reverse. The form takes references
    // to the members above it and the frames take the form, so moving one of them up would hand
    // out references to objects not yet built.
    struct Program {
        TMainState state;
        TModuleSQL module;
        vort::ScriptedMessages messages;
        FixedAccountKey keys;
        vort::RecordingShell shell;
        TForm1 form;
        TForm1Frames frames{form, messages, shell};
        explicit Program(const QString& home, const QString& doc)
            : module(home), form(state, module, messages, keys, TStartArgs{home, doc}) {}
    };
    for (auto _ : st) {
        auto program = std::make_unique<Program>(home.path(), doc);
        TMainState& state = program->state;
        TForm1& form = program->form;
        vort::ScriptedMessages& messages = program->messages;
        auto ws = std::make_unique<TWorkspace>(form, &program->frames, messages, program->shell);
        form.showAtStart();
        // The guard starts after the program is built and showAtStart() has returned. The window
        // and first-row times count from here, while the benchmark's own time also includes the
        // construction.
        QElapsedTimer guard;
        guard.start();
        auto exposed = [&] { return form.windowHandle() && form.windowHandle()->isExposed(); };
        // The grid's rows before FirstDataRow are not document rows, so they are added to the
        // number expected.
        auto shown = [&] { return ws->grid().rowCount() >= TDocGrid::FirstDataRow + rows && exposed(); };
        // The first screen: the grid's first rows (as many as a maximized window shows) there.
        auto firstScreen = [&] { return ws->grid().rowCount() >= TDocGrid::FirstDataRow + 30 && exposed(); };
        // -1 means not reached yet. Each moment is recorded once, at the first pass of the loop
        // that sees it, so it is only as fine as one round of event handling.
        qint64 windowAt = -1, firstAt = -1;
        while (!shown() && guard.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (windowAt < 0 && exposed())
                windowAt = guard.nsecsElapsed();
            if (firstAt < 0 && firstScreen())
                firstAt = guard.nsecsElapsed();
        }
        // The rows painted.
        QCoreApplication::processEvents();
        st.PauseTiming();
        if (!shown())
            st.SkipWithError("the document's rows were not shown");
        // 1 means the rows were there before the start-up timer had done its work, 0 that it had
        // already finished.
        st.counters["before_startup_timer"] = state.StartupDone ? 0 : 1;
        st.counters["window_ms"] = double(windowAt) / 1e6;
        // A window seen at 120 ms and first rows at 150 ms give 30. Close to 0 means both were
        // seen in the same pass.
        st.counters["first_rows_after_window_ms"] = double(firstAt - windowAt) / 1e6;
        form.TimerPrice->stop();
        messages.defaultAnswer = vort::Answer::No;
        form.close();
        // The workspace refers to the form and frames inside the program, so it is destroyed
        // before them.
        ws.reset();
        program.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithDocumentToRowsShown)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when QApplication is constructed, so it has to be set before that. A
    // value already in the environment is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has taken its own options out of argv by now and Initialize takes out the
    // benchmark's. What is left is unknown to both and ends the run with code 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
