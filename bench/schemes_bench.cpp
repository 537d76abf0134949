// Room schemes: a document's fifty schemes (4 walls, 10 device lines each) opened into the window,
// and one input typed into a wall editor with its store write and recalculation.
#include "schemes/ElectroCalc.h"
#include "schemes/ElectroSheet.h"
#include "workbook/Workbook.h"
#include "schemes/ui/FormShem_f.h"
#include "schemes/ui/FrameL_frame.h"
#include "dbstore/ModuleSQL_m.h"
#include "schemes/SchemeStore.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "schemes/ui/ShemaFrame_frame.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace vort::schemes;
using namespace vort::schemes::ui;

namespace {

double peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

struct Fixture {
    QTemporaryDir home;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    TFormShem* form;

    // varied: every scheme differs from the one before in its walls, sizes, openings, corrections
    // and boxes, so that a tab switch changes every editor.
    explicit Fixture(int schemes = kMaxSchemes, bool shown = false, bool varied = false) {
        QDir().mkpath(home.path() + QStringLiteral("/Sp"));
        form = new TFormShem(module.FDConnectionShema, home.path(), messages, {});
        TSchemeStore& s = form->store();
        QVector<TDevice> devices;
        for (int d = 0; d < 10; ++d)
            devices << TDevice{QStringLiteral("1 место"), QStringLiteral("0,30"), QStringLiteral("1"),
                               QStringLiteral("Розетка ~220В"), QString()};
        s.atomically([&] {
            for (int i = 0; i < schemes; ++i) {
                const TNewScheme n = s.addScheme(s.names());
                s.setLength(n.name, 1, QStringLiteral("4,00"));
                s.setLength(n.name, 2, QStringLiteral("3,00"));
                s.setHeight(n.name, 1, QStringLiteral("2,70"));
                for (int w = 1; w <= 4; ++w)
                    s.writeDevices(n.name, w, devices);
                if (!varied)
                    continue;
                const auto cm = [](int c) { return vort::numtext::fmt(c / 100.0L, 2); };
                const int walls = s.setWallCount(n.name, 4 + i % 3);
                for (int w = 1; w <= walls; ++w) {
                    s.setLength(n.name, w, cm(250 + 10 * i + 7 * w));
                    s.setDoorCount(n.name, w, (i + w) % 3);
                    s.setDoorSize(n.name, w, 1, false, cm(70 + i));
                    s.setWindowCount(n.name, w, 1 + (i + w) % 2, true);
                    s.setWindowSize(n.name, w, 1, true, cm(120 + i));
                }
                s.setHeight(n.name, 1, cm(250 + i));
                s.setCorrection(n.name, i % CorrCount, i % 2 ? QStringLiteral("-") : QStringLiteral("+"), cm(i));
                if (walls == 4) {
                    std::array<TWallBox, 4> boxes;
                    boxes[i % 4] = {cm(20 + i), cm(30), 0, 1, true};
                    s.setWallBox(n.name, i % 4 + 1, boxes[i % 4], boxes);
                }
            }
        });
        if (shown) {
            form->show();
            QCoreApplication::processEvents();
        }
    }
    ~Fixture() { delete form; }
};

void BM_OpenShem50(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.form->OpenShem();
        QCoreApplication::processEvents();
    }
    state.counters["schemes"] = f.form->TabControl1->count();
    state.counters["rows"] = f.form->store().rows().size();
    state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_OpenShem50)->Unit(benchmark::kMillisecond);

// Every tab's scheme taken into the frame in turn, the window hidden.
void BM_OpenShem50AllTabs(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.form->OpenShem();
        for (int i = 0; i < f.form->TabControl1->count(); ++i)
            f.form->frame(i);
        QCoreApplication::processEvents();
    }
    state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_OpenShem50AllTabs)->Unit(benchmark::kMillisecond);

// The same at 5, 10, 25 and 50 schemes: the time should grow with the count, no faster.
void BM_OpenShemAllTabs(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    for (auto _ : state) {
        f.form->OpenShem();
        for (int i = 0; i < f.form->TabControl1->count(); ++i)
            f.form->frame(i);
        QCoreApplication::processEvents();
    }
    state.counters["s_per_scheme"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenShemAllTabs)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);

// What the user waits for: the window shown, each scheme's tab clicked in turn and its frame laid
// out and painted before the next click, at 5, 10, 25 and 50 schemes. A warm-up run first, so that
// the single iteration at 50 does not carry the process's first layout and font loading alone.
void BM_OpenShemShownAllTabs(benchmark::State& state) {
    Fixture f(int(state.range(0)), true);
    for (auto _ : state) {
        f.form->OpenShem();
        for (int i = 0; i < f.form->TabControl1->count(); ++i) {
            f.form->TabControl1->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
    }
    state.counters["s_per_scheme"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenShemShownAllTabs)
    ->Arg(5)->Arg(10)->Arg(25)->Arg(50)
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond);

// The same over schemes that all differ (four to six walls, openings, boxes): each click refills
// every editor.
void BM_OpenShemShownAllTabsVaried(benchmark::State& state) {
    Fixture f(int(state.range(0)), true, true);
    for (auto _ : state) {
        f.form->OpenShem();
        for (int i = 0; i < f.form->TabControl1->count(); ++i) {
            f.form->TabControl1->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
    }
    state.counters["s_per_scheme"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpenShemShownAllTabsVaried)
    ->Arg(5)->Arg(50)
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond);

void BM_StoredInput(benchmark::State& state) {
    Fixture f(kMaxSchemes, true);
    f.form->OpenShem();
    TShemaFrame* frame = f.form->frame(f.form->TabControl1->count() - 1);
    QLineEdit* lw = frame->wallEditor(1)->LW;
    lw->setFocus();
    int i = 0;
    for (auto _ : state) {
        const QString t = (i++ % 2) ? QStringLiteral("4,5") : QStringLiteral("4");
        lw->setText(t);
        Q_EMIT lw->textEdited(t);
    }
    state.counters["SSten"] = double(frame->totals().SSten);
}
BENCHMARK(BM_StoredInput)->Unit(benchmark::kMillisecond);

// The electrics takeoff over 200 device lines spread over four walls, blocks among them.
void BM_ElectroCalc200(benchmark::State& state) {
    using namespace vort::schemes;
    TScheme s;
    s.walls.resize(4);
    const QVector<TDevice> kinds{{"1 место", "0,30", "2", "Розетка ~220В", ""},
                                 {"2 места", "0,80", "1", "Выключатель 2-х кл.", ""},
                                 {"", "", "1", "Потолочный светильник", ""},
                                 {"", "2,10", "2", "Бра", ""},
                                 {"3 места", "0,80", "1", "Блок Р-И-В1", "1"}};
    for (int j = 0; j < 4; ++j) {
        s.walls[j].length = j % 2 ? "3,00" : "4,00";
        s.walls[j].height = "2,70";
    }
    for (int i = 0; i < 200; ++i)
        s.walls[i % 4].devices.append(kinds[i % kinds.size()]);
    for (auto _ : state)
        benchmark::DoNotOptimize(ElectroCalc(s));
}
BENCHMARK(BM_ElectroCalc200)->Unit(benchmark::kMillisecond);

// The electrics list workbook of 50 schemes of 40 device lines each: the store read, every list
// computed, the workbook laid out and written.
void BM_ListElectroXLS50(benchmark::State& state) {
    Fixture f;
    const QString file = f.home.path() + QStringLiteral("/Список электрики.xlsx");
    for (auto _ : state) {
        vort::sheet::Workbook wb =
            electroWorkbook(electroLists(f.form->store().readAll()), QStringLiteral("Заказчик"), QStringLiteral("Объект"));
        wb.save(file);
    }
    state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_ListElectroXLS50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
