// Switching the main window's view mode or document page must feel instant: each switch with its
// layout pass, on offscreen widgets holding a 5,000-row grid.
#include "dbstore/MainState.h"
#include "app/frames/MainViews.h"

#include <QApplication>
#include <QMainWindow>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Destruction runs from the last member up: the views go first, then the main window with its
// child widgets, then the model and state they used. The raw pointers only refer to widgets owned
// by the main window.
struct Window {
    Window() {
        state.setHome(home.path());
        auto* central = new QWidget;
        auto* lay = new QVBoxLayout(central);
        splitter = new QSplitter(Qt::Vertical);
        auto* panel6 = new QWidget;
        auto* p6 = new QVBoxLayout(panel6);
        pages = new QTabWidget;
        model.setColumnCount(17);
        model.setRowCount(5000);
        // Only column 2 has items; the model owns them, and the other cells stay empty.
        for (int r = 0; r < 5000; ++r)
            model.setItem(r, 2, new QStandardItem(QStringLiteral("Работа %1").arg(r)));
        // The four pages and the rates table share one model, so the 5,000 rows are held once.
        for (int i = 0; i < 4; ++i) {
            auto* grid = new QTableView;
            grid->setModel(&model);
            pages->addTab(grid, QStringLiteral("Страница %1").arg(i));
        }
        p6->addWidget(pages);
        auto* rates = new QTableView;
        rates->setModel(&model);
        splitter->addWidget(panel6);
        splitter->addWidget(rates);
        lay->addWidget(splitter);
        // The window takes over the whole widget tree here; until then the central widget has no
        // owner.
        mw.setCentralWidget(central);
        mw.resize(1366, 768);
        mw.show();
        // Completes the first show and layout now, so that the first timed switch does not pay for
        // it.
        QApplication::processEvents();
        TMainViewParts parts;
        parts.window = &mw;
        parts.Panel6 = panel6;
        parts.AdvSplitter3 = splitter;
        parts.PageControl1 = pages;
        parts.StringGridDoc = qobject_cast<QTableView*>(pages->widget(0));
        views = std::make_unique<TMainViews>(parts, TMainViewHooks{}, state);
    }
    QTemporaryDir home;
    TMainState state;
    QStandardItemModel model;
    QMainWindow mw;
    QSplitter* splitter = nullptr;
    QTabWidget* pages = nullptr;
    std::unique_ptr<TMainViews> views;
};

// Made on first use and freed before the application object: widgets must not outlive it.
std::unique_ptr<Window> shared;

// Both benchmarks use this one window, so the second starts from the view mode the first left
// behind. The first call needs the application object to exist.
Window& window() {
    if (!shared)
        shared = std::make_unique<Window>();
    return *shared;
}

void BM_SwitchViewMode(benchmark::State& st) {
    Window& w = window();
    int i = 0;
    for (auto _ : st) {
        // Goes round three modes, so consecutive iterations always ask for different ones.
        switch (i++ % 3) {
        case 0:
            w.views->PopViewSmetaClick();
            break;
        case 1:
            w.views->PopViewPriceClick();
            break;
        default:
            w.views->PopViewUserClick();
        }
        // Qt posts layout requests as events; handling them here puts the layout pass in the
        // timing, and the height is read afterwards.
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.views->panel6Height());
    }
}
BENCHMARK(BM_SwitchViewMode)->Unit(benchmark::kMillisecond);

void BM_SwitchPage(benchmark::State& st) {
    Window& w = window();
    int i = 0;
    for (auto _ : st) {
        // A fresh window shows page 0, and selecting the current page does nothing, so the counter
        // is raised first: pages 1, 2, 3, 0.
        w.pages->setCurrentIndex(++i % 4);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w.views->panel6Height());
    }
}
BENCHMARK(BM_SwitchPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Must stay between the last benchmark and the return: app is destroyed on leaving main, while
    // a static pointer would be freed only later.
    shared.reset();
    return 0;
}
