// Save, open and autosave of a large document (5,000 rows, 200 materials).
#include "estimate/files/tests/FakeDocWindow.h"
#include "parties/PartyStore.h"
#include "estimate/files/Autosave.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/DocState.h"
#include "estimate/InWord.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace docfiles_test;

namespace {

// A document already saved at `path`, so the open benchmark has a file to read and the save
// benchmark writes over an existing one. Each benchmark builds its own copy outside the timed
// loop.
struct BigDoc {
    QTemporaryDir dir;
    TDocEnv env{dir.path()};
    QString path;

    BigDoc() {
        env.files.CreateNewDoc();
        env.win.doc = sampleDocument(5000);
        vort::SqlDb& db = env.data.FDConnectionSmeta.db();
        // One transaction for the 200 inserts, as SQLite would otherwise commit each one
        // separately. It is committed before save(), so the materials are in the working base by
        // then.
        vort::SqlTransaction tr(db);
        for (int i = 0; i < 200; ++i)
            db.exec(QStringLiteral("INSERT INTO materials (edras, namemat, edizm, kolvo, price, summa, numpos) "
                                   "values (?, ?, 'кг', '12,5', '350,00', '4375,00', ?)"),
                    {QStringLiteral("1-%1").arg(i), QStringLiteral("Смесь штукатурная гипсовая №%1").arg(i), i});
        tr.commit();
        path = env.state.DocumentsDir + QStringLiteral("/big.sim");
        // The document is given its file before save(), which puts it at the path that
        // BM_OpenDocument later opens.
        env.state.document().setFile(path, {});
        env.win.saveOn = true;
        env.files.save();
    }
};

void BM_SaveDocument(benchmark::State& state) {
    BigDoc big;
    for (auto _ : state) {
        // Set again before every save, so that a pass does not depend on what the previous one
        // left in the flag.
        big.env.win.saveOn = true;
        if (!big.env.files.save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

void BM_OpenDocument(benchmark::State& state) {
    BigDoc big;
    for (auto _ : state) {
        if (!big.env.files.OpenMyFile(big.path, false))
            state.SkipWithError("open failed");
    }
    // The rows the window received from the last open, which shows that the whole document was
    // read and not an empty one.
    state.counters["rows"] = double(big.env.win.applied.smeta.size());
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

// Time the window is blocked by one tick: the write of the working base and the start of the copy.
void BM_AutosaveTickBlocking(benchmark::State& state) {
    BigDoc big;
    // A fixed moment, 09:07, is passed to every tick, so the passes do not depend on the clock.
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 7));
    for (auto _ : state) {
        big.env.win.saveOn = true;
        ThreadAutosave* t = big.env.files.TimerAutosaveTimer(at);
        // Only the call above blocks the window. Waiting for the thread and disposing of it happen
        // with the clock stopped.
        state.PauseTiming();
        if (!t) {
            state.SkipWithError("no tick");
            // Without a thread there is nothing to wait for, and the lines below would use a null
            // pointer.
            break;
        }
        // Turns null when the thread object is destroyed, which is how the loop below knows that
        // the tick is fully over.
        QPointer<ThreadAutosave> guard(t);
        t->wait();
        // wait() covers only the thread's run. Its queued signals still have to be delivered here,
        // and since no event loop is running, processEvents() does not carry out a deleteLater();
        // the deferred deletes are sent explicitly. The loop ends only when the object is deleted,
        // so a thread that outlives its run would keep it spinning.
        while (guard) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutosaveTickBlocking)->Unit(benchmark::kMillisecond);

// The copy the autosave thread takes, for reference.
void BM_AutosaveCopy(benchmark::State& state) {
    BigDoc big;
    // Every pass copies to the same file, so from the second pass on the target already exists.
    const QString target = big.dir.path() + QStringLiteral("/copy.sim");
    for (auto _ : state)
        snapshotBase(big.env.files.workingBasePath(), target);
}
BENCHMARK(BM_AutosaveCopy)->Unit(benchmark::kMillisecond);

// The same on the shared models: the grid is turned into rows and the totals are recomputed
// (Calculated2, Calculated1) on every write and read, as in the program.
struct BigModelDoc {
    // The order of the members matters: win is built from data, grid, st and words, and files from
    // data, state, msg and win. Destruction runs in reverse, so the objects they use outlive them,
    // and dir goes last.
    QTemporaryDir dir;
    TModuleSQL data{dir.path()};
    TMainState state;
    vort::ScriptedMessages msg;
    TDocGrid grid;
    TDocState st;
    TInWord words;
    QVector<QStringList> brigade;
    TDocModelWindow win{data, grid, st, words};
    TDocFiles files{data, state, msg, win, vort::parties::partyRows()};
    QString path;

    BigModelDoc() {
        QDir().mkpath(dir.path() + QStringLiteral("/Sp"));
        QDir().mkpath(dir.path() + QStringLiteral("/Documents"));
        state.setHome(dir.path());
        state.DocumentsDir = dir.path() + QStringLiteral("/Documents");
        win.brigade = &brigade;
        files.CreateNewDoc();
        smetaRowsToGrid(sampleDocument(5000).smeta, grid);
        // One list fewer than the grid has rows (5,001 rows give 5,000 lists), so this has to
        // follow the filling of the grid. win sees the same vector through the pointer set above.
        brigade.resize(grid.rowCount() - 1);
        vort::SqlDb& db = data.FDConnectionSmeta.db();
        vort::SqlTransaction tr(db);
        for (int i = 0; i < 200; ++i)
            db.exec(QStringLiteral("INSERT INTO materials (edras, namemat, edizm, kolvo, price, summa, numpos) "
                                   "values (?, ?, 'кг', '12,5', '350,00', '4375,00', ?)"),
                    {QStringLiteral("1-%1").arg(i), QStringLiteral("Смесь штукатурная гипсовая №%1").arg(i), i});
        tr.commit();
        path = state.DocumentsDir + QStringLiteral("/big.sim");
        state.document().setFile(path, {});
        files.save();
    }
    ~BigModelDoc() {
        // The bases are closed while their folder still exists, as dir is removed only after this
        // body. Destructors are noexcept by default, so an exception leaving here would end the
        // process; it is swallowed instead.
        try {
            data.closeAll();
        } catch (...) {
        }
    }
};

void BM_SaveDocumentModels(benchmark::State& state) {
    BigModelDoc big;
    for (auto _ : state) {
        big.win.saveOn = true;
        if (!big.files.save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveDocumentModels)->Unit(benchmark::kMillisecond);

void BM_OpenDocumentModels(benchmark::State& state) {
    BigModelDoc big;
    for (auto _ : state) {
        if (!big.files.OpenMyFile(big.path, false))
            state.SkipWithError("open failed");
    }
    // Counted in the grid itself, so it shows that the rows went all the way into the model.
    state.counters["rows"] = double(big.grid.dataRowCount());
}
BENCHMARK(BM_OpenDocumentModels)->Unit(benchmark::kMillisecond);

// The same tick and the same disposal of the thread as in BM_AutosaveTickBlocking, but here the
// document is held in the real models.
void BM_AutosaveTickBlockingModels(benchmark::State& state) {
    BigModelDoc big;
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 7));
    for (auto _ : state) {
        big.win.saveOn = true;
        ThreadAutosave* t = big.files.TimerAutosaveTimer(at);
        state.PauseTiming();
        if (!t) {
            state.SkipWithError("no tick");
            break;
        }
        QPointer<ThreadAutosave> guard(t);
        t->wait();
        while (guard) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutosaveTickBlockingModels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // No widget is created here, so a QCoreApplication is enough. The autosave benchmarks need it
    // to deliver the thread's events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
