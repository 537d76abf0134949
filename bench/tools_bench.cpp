// Live rate search over a large rate list: the list for each typed character.
#include "estimate/tools/ui/LivePriceList.h"
#include "estimate/tools/LiveRateSearch.h"
#include "platform/Sql.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

using vort::estimate::tools::TLiveRateSearch;

// The words are decoded with fromUtf8, so the compiler has to store these literals as UTF-8.
const char* const kWords[] = {"Окраска", "стен", "потолка", "краской", "водоэмульсионной", "Грунтовка", "Штукатурка",
                              "Монтаж", "плитки", "керамической", "Устройство", "стяжки", "Демонтаж", "обоев",
                              "Укладка", "ламината", "ГКЛ", "перегородок", "Шпаклёвка", "откосов"};

// The directory is declared before the database, so the file is closed by the time the directory
// is deleted.
struct PriceBase {
    QTemporaryDir dir;
    vort::SqlDb db;
    explicit PriceBase(int rows)
    {
        db.open(dir.filePath(QStringLiteral("price.db")));
        db.exec(QStringLiteral("CREATE TABLE price1 (id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, nameras TEXT, "
                               "edizm TEXT, rub TEXT, dol TEXT, grn TEXT, br TEXT, tenge TEXT, rec TEXT, link TEXT, "
                               "mat TEXT, koef TEXT);"));
        vort::SqlTransaction tr(db);
        auto ins = db.prepare(QStringLiteral("INSERT INTO price1 (edras, nameras, edizm, rub, rec) values(?,?,?,?,?)"));
        // A fixed start value gives the same names on each run, which keeps timings comparable.
        quint32 x = 12345;
        for (int i = 0; i < rows; ++i) {
            QStringList name;
            for (int w = 0; w < 5; ++w) {
                // Unsigned arithmetic wraps modulo 2^32 by definition. The upper half of x picks
                // the word, because the low bits of such a generator repeat after short periods.
                // The first step gives 54236, and 54236 % 20 = 16 picks "ГКЛ".
                x = x * 1103515245u + 12345u;
                name << QString::fromUtf8(kWords[(x >> 16) % std::size(kWords)]);
            }
            // The row number is glued to the last word, so no two names are equal even when the
            // words repeat. Row 1234 gets the code "12-34" and the rate 100 + 334 = 434.
            ins.reset();
            ins.bindAll({QStringLiteral("%1-%2").arg(i / 100).arg(i % 100), name.join(u' ') + QString::number(i),
                         QStringLiteral("м2"), QString::number(100 + i % 900), QString::number(i)});
            ins.exec();
        }
        tr.commit();
    }
};

// Filled on first use, outside the timed loops. The benchmarks here only read it, so their order
// does not matter.
PriceBase& base()
{
    static PriceBase b(50000);
    return b;
}

// What a user types; each iteration is one keystroke (the next prefix, round and round).
const QString kTyped = QStringLiteral("КРАСКОЙ ВОДО");

void BM_LiveSearchLoad(benchmark::State& state)
{
    auto& b = base();
    for (auto _ : state) {
        // Constructed inside the loop so that each iteration pays for a full load and not for a
        // reopened object.
        TLiveRateSearch s;
        s.open(b.db, QStringLiteral("price1"));
        benchmark::DoNotOptimize(s.size());
    }
}
BENCHMARK(BM_LiveSearchLoad)->Unit(benchmark::kMillisecond);

// The in-memory index of lower-cased names, built once per list load.
void BM_LiveSearchKeystroke(benchmark::State& state)
{
    auto& b = base();
    TLiveRateSearch s;
    s.open(b.db, QStringLiteral("price1"));
    int n = 0;
    for (auto _ : state) {
        // Runs through the lengths 1 to 12 and back to 1, so the prefix is not empty at any step.
        // The typed text is upper case while the names are mostly lower case, so matching has to
        // ignore case.
        n = n % kTyped.size() + 1;
        const QStringList hits = s.filter(kTyped.left(n));
        benchmark::DoNotOptimize(hits.size());
    }
}
BENCHMARK(BM_LiveSearchKeystroke)->Unit(benchmark::kMillisecond);

// The worst keystroke: one letter that nearly every name contains.
void BM_LiveListFirstLetter(benchmark::State& state)
{
    auto& b = base();
    TLiveRateSearch s;
    s.open(b.db, QStringLiteral("price1"));
    QWidget host;
    // The list is a child of host and also a local. Declared second, it is destroyed first and
    // detaches itself; in the other order host would delete an object living on the stack.
    vort::estimate::tools::TLivePriceList list(&host);
    host.show();
    for (auto _ : state) {
        list.showFor(s, QStringLiteral("о"));
        // Handles pending layout and paint events inside the timed part, so the cost of showing
        // the list is counted.
        QApplication::processEvents();
    }
    state.counters["hits"] = double(s.filter(QStringLiteral("о")).size());
}
BENCHMARK(BM_LiveListFirstLetter)->Unit(benchmark::kMillisecond);

// The same through a statement prepared once and run per keystroke.
void BM_LiveSearchSqlKeystroke(benchmark::State& state)
{
    auto& b = base();
    // A substring test on lower(nameras) cannot use an index, so each keystroke reads all 50,000
    // rows.
    auto st = b.db.prepare(QStringLiteral("SELECT nameras FROM price1 WHERE instr(lower(nameras), ?) > 0 ORDER BY id"));
    int n = 0;
    for (auto _ : state) {
        n = n % kTyped.size() + 1;
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        st.reset();
        st.bind(1, kTyped.left(n).toLower());
        QStringList hits;
        while (st.step())
            hits << st.text(0);
        benchmark::DoNotOptimize(hits.size());
    }
}
BENCHMARK(BM_LiveSearchSqlKeystroke)->Unit(benchmark::kMillisecond);

// What the user waits for: the filter and the drop-down list shown with its names.
void BM_LiveListKeystroke(benchmark::State& state)
{
    auto& b = base();
    TLiveRateSearch s;
    s.open(b.db, QStringLiteral("price1"));
    QWidget host;
    host.resize(900, 600);
    vort::estimate::tools::TLivePriceList list(&host);
    list.placeAt(40, 40, 600);
    host.show();
    int n = 0;
    for (auto _ : state) {
        n = n % kTyped.size() + 1;
        // The prefixes are those of BM_LiveSearchKeystroke, so the difference between the two
        // timings is the cost of the drop-down.
        list.showFor(s, kTyped.left(n));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LiveListKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The widgets in the benchmarks need a living application object, so it is created before any
    // benchmark runs.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
