// Cash book: 100,000 movements of 5,000 customers (one object each, 20 movements a customer over
// two years), 20,000 receipts. A party listed (also at 10,000 movements: it should not grow with
// the book), the whole book listed and shown, the window opened and "Очистить все фильтры" clicked
// with the grid painted (also with the base's cache cold), the totals, and the report hand-off of
// 5,000 rows.
#include "stock/cash/CashBook.h"
#include "stock/cash/ui/KassaBook_frame.h"
#include "sheetdocs/cashreport/KassaSheet.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace vort;
using namespace vort::stock::cash;

namespace {

constexpr int Customers = 5000, Receipts = 20000;

struct CashBench {
    QTemporaryDir dir;
    TModuleSQL module{dir.path()};
    TMainState state;
    TKassaState kassa;
    ScriptedMessages msgs;
    RecordingShell shell;

    explicit CashBench(int perCustomer)
    {
        const int PerCustomer = perCustomer;
        QDir(dir.path()).mkpath("Sp");
        state.setHome(dir.path());
        state.DocumentsDir = dir.filePath("Sm");
        cashreport::installKassaTemplate(dir.path());
        SqlDb& db = module.FDConnectionCash.db();
        SqlTransaction t(db);
        SqlStmt cust = db.prepare("INSERT INTO customer (fio) VALUES (?)");
        SqlStmt obj = db.prepare("INSERT INTO object (object, fio) VALUES (?, ?)");
        SqlStmt row = db.prepare(
            "INSERT INTO cash (date, incoming, my_salary, material, transport, salary_workers, other, note, customer, "
            "object, month, year, date_compare, cheki) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        SqlStmt chk = db.prepare("INSERT INTO checks (date, name, edizm, kolvo, price, sum, val) VALUES (?,?,?,?,?,?,?)");
        int receipts = 0;
        for (int c = 0; c < Customers; ++c) {
            const QString name = QStringLiteral("Заказчик %1").arg(c), object = QStringLiteral("Объект %1").arg(c);
            cust.bind(1, name).exec();
            cust.reset();
            obj.bind(1, object).bind(2, name).exec();
            obj.reset();
            for (int i = 0; i < PerCustomer; ++i) {
                const QDate d = QDate(2025, 1, 1).addDays((c * 7 + i * 37) % 730);
                const int cat = i % 6;
                const QString key = i % 5 == 0 ? QStringLiteral("k%1-%2").arg(c).arg(i) : QString();
                QVariantList v{numtext::shortDate(d)};
                for (int k = 0; k < 6; ++k)
                    v << (k == cat ? numtext::fmt((i + 1) * 125.5L) : QString());
                v << QStringLiteral("Запись %1").arg(i) << name << object << QString::number(d.month())
                  << QString::number(d.year()) << numtext::dateKey(d) << key;
                row.bindAll(v).exec();
                row.reset();
                for (int r = 0; !key.isEmpty() && r < 5 && receipts < Receipts; ++r, ++receipts) {
                    chk.bindAll({numtext::shortDate(d), QStringLiteral("Материал %1").arg(r), "шт", "2", "150,5",
                                 "301,00", key})
                        .exec();
                    chk.reset();
                }
            }
        }
        t.commit();
    }

    TKassaEnv env()
    {
        TKassaEnv e;
        e.module = &module;
        e.state = &state;
        e.kassa = &kassa;
        e.msgs = &msgs;
        e.shell = &shell;
        e.docDate = [] { return QDate(2026, 12, 15); };
        return e;
    }
};

CashBench& bench(int movements = Customers * 20)
{
    static std::map<int, std::unique_ptr<CashBench>> made;
    auto& b = made[movements];
    if (!b)
        b = std::make_unique<CashBench>(movements / Customers);
    return *b;
}

// Choosing a customer: objects, its rows, sales, totals and balance.
void BM_PartyListed(benchmark::State& st)
{
    vort::stock::cash::TCashBook b(bench(int(st.range(0))).env());
    b.FrameEnter();
    int i = 0;
    for (auto _ : st)
        b.chooseCustomer((i++ * 97) % Customers);
    st.counters["rows"] = double(b.GridRashod.size());
}
BENCHMARK(BM_PartyListed)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// "Очистить все фильтры": the whole book listed with its totals.
void BM_WholeBook(benchmark::State& st)
{
    vort::stock::cash::TCashBook b(bench().env());
    for (auto _ : st)
        b.clearPartyFilter();
    st.counters["rows"] = double(b.GridRashod.size());
}
BENCHMARK(BM_WholeBook)->Unit(benchmark::kMillisecond);

// The same through the frame: the grids shown again over 100,000 rows.
void BM_WholeBookShown(benchmark::State& st)
{
    ::TKassaBook f(bench().env(), {});
    for (auto _ : st)
        f.book().clearPartyFilter();
}
BENCHMARK(BM_WholeBookShown)->Unit(benchmark::kMillisecond);

// The window opened on the whole book (no customer in the main window) and its grid painted.
// FreshConnection: the cash base reconnected first, so nothing of it is in SQLite's cache.
void windowOpened(benchmark::State& st, bool fresh)
{
    CashBench& cb = bench(int(st.range(0)));
    for (auto _ : st) {
        if (fresh) {
            st.PauseTiming();
            cb.module.FDConnectionCash.close();
            cb.module.FDConnectionCash.open();
            st.ResumeTiming();
        }
        ::TKassaBook f(cb.env(), {});
        f.resize(1180, 720);
        f.FrameEnter();
        benchmark::DoNotOptimize(f.GridRashod->grab());
        st.counters["rows"] = double(f.GridRashod->model()->rowCount());
    }
}
void BM_WindowOpened(benchmark::State& st) { windowOpened(st, false); }
void BM_WindowOpenedFreshConnection(benchmark::State& st) { windowOpened(st, true); }
BENCHMARK(BM_WindowOpened)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpenedFreshConnection)->Arg(100000)->Unit(benchmark::kMillisecond);

// A customer chosen (not timed), then "Очистить все фильтры" clicked and the grid painted.
void BM_ClearAllFiltersShown(benchmark::State& st)
{
    ::TKassaBook f(bench().env(), {});
    f.resize(1180, 720);
    f.FrameEnter();
    int i = 0;
    for (auto _ : st) {
        st.PauseTiming();
        f.book().chooseCustomer((i++ * 97) % Customers);
        st.ResumeTiming();
        f.ButtonClearZakaz->click();
        benchmark::DoNotOptimize(f.GridRashod->grab());
    }
    st.counters["rows"] = double(f.GridRashod->model()->rowCount());
}
BENCHMARK(BM_ClearAllFiltersShown)->Unit(benchmark::kMillisecond);

// Totals and balance over the whole book.
void BM_Totals(benchmark::State& st)
{
    vort::stock::cash::TCashBook b(bench().env());
    b.clearPartyFilter();
    for (auto _ : st)
        b.Calc();
}
BENCHMARK(BM_Totals)->Unit(benchmark::kMillisecond);

// The report's staging tables for 5,000 movements with receipts.
void BM_ReportHandOff5000(benchmark::State& st)
{
    vort::stock::cash::TCashBook b(bench().env());
    b.clearPartyFilter();
    b.GridRashod.resize(5000);
    b.CheckBoxCheki = true;
    for (auto _ : st)
        b.BeforeExportCashBook();
}
BENCHMARK(BM_ReportHandOff5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
