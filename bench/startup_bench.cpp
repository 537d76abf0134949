// Start-up speed: every base made on an empty home folder, the way to the shown main window
// (offscreen) on an empty and on an existing home folder, and the start-up timer's own work.
#include "AccountKeyStore.h"
#include "Form1_f.h"
#include "ModuleSQL_m.h"
#include "Services.h"
#include "Form1Frames.h"
#include "Startup.h"
#include "Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

void openEveryBase(TModuleSQL& m) {
    for (TSqlConnection* c : m.connectionsInCloseOrder())
        c->open();
}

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
        if (existing) {
            TModuleSQL m(dir->path());
            openEveryBase(m);
            m.closeAll();
        }
        st.ResumeTiming();
        {
            TMainState state;
            TModuleSQL module(dir->path());
            vort::ScriptedMessages messages;
            FixedAccountKey keys;
            TForm1 form(state, module, messages, keys, TStartArgs{dir->path(), {}});
            form.show();
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(form.isVisible());
            st.PauseTiming();
            form.TimerPrice->stop();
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
            while (!form.windowHandle() || !form.windowHandle()->isExposed())
                QCoreApplication::processEvents();
            st.PauseTiming();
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
