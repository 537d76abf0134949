// The server rate list against a local MariaDB: 50,000 rates with 100,000 resources copied to
// the server, loaded back, and copied into a local list.
#include "platform/tests/MariaDbServer.h"
#include "dbstore/MySql.h"
#include "rates/RateList.h"
#include "rates/ServerRates.h"
#include "platform/Sql.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Times the rate list's trips between a local database and a MariaDB server started for the run.
// The benchmarks share one Env, built on first use, which fills price1 and resurs1 and opens the
// connection. BM_CopyToServer puts the list on the server under bench_user and the other two read
// it from there, so registration order matters. The memory figures cover the peak of this process,
// not the server's.
long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Env {
    std::unique_ptr<vort::test::MariaDbServer> server;
    QTemporaryDir dir;
    vort::SqlDb price;
    vort::mysql::Connection conn;
    QString why;

    // If the server does not start, the constructor stops here with server null and the reason in
    // why; price and conn are then never opened, so each benchmark tests server before it uses
    // them.
    Env() {
        server = vort::test::MariaDbServer::start(&why);
        if (!server)
            return;
        price.open(dir.filePath("price.db"));
        for (const char* t : {"price1", "price2"})
            price.exec(vort::rates::priceTableCreateSql(t));
        for (const char* t : {"resurs1", "resurs2", "resurs_s"})
            price.exec(vort::rates::resourceTableCreateSql(t));
        vort::SqlTransaction tx(price);
        auto rate = price.prepare("INSERT INTO price1 (edras, nameras, edizm, rub, rec) VALUES (?,?,?,?,?)");
        auto res = price.prepare("INSERT INTO resurs1 (name, edizm, cena, ras, norma) VALUES (?,?,?,?,?)");
        for (int i = 1; i <= 50000; ++i) {
            // The number is built from i: 1234 gives "2-3-1234" and the price 434. Prices run from
            // 100 to 999.
            rate.bindAll({QString("%1-%2-%3").arg(i / 1000 + 1).arg(i / 100 % 10 + 1).arg(i),
                          QString("Работа номер %1 с длинным наименованием для проверки").arg(i), "м2",
                          QString::number(100 + i % 900), QString::number(i)});
            rate.exec();
            rate.reset();
            for (int k = 0; k < 2; ++k) {
                // The values follow the column order of the insert, ras before norma. i is also
                // the rate's rec, which ties both resources to it; i * 2 + k keeps the names
                // distinct, 2 and 3 for the first rate.
                res.bindAll({QString("Материал %1").arg(i * 2 + k), "кг", "12,50", QString::number(i), "0,5"});
                res.exec();
                res.reset();
            }
        }
        tx.commit();
        vort::mysql::Settings s;
        s.host = server->host();
        s.port = server->port();
        s.user = server->user();
        s.password = server->password();
        s.database = server->database();
        s.caFile = server->caFile();
        conn.open(s);
        // Runs once, after the connection is open and before any benchmark uses the server list.
        vort::rates::server::prepareTable(conn, s.database, "bench_user");
    }
};

Env& env() {
    static Env e;
    return e;
}

void BM_CopyToServer(benchmark::State& state) {
    Env& e = env();
    if (!e.server) {
        state.SkipWithError(e.why.toStdString().c_str());
        return;
    }
    const long before = maxRssKb();
    for (auto _ : state)
        vort::rates::server::copyLocalToServer(e.price, "price1", "rub", e.conn, "bench_user");
    state.counters["peak_growth_MB"] = double(maxRssKb() - before) / 1024.0;
}
// Real time is used because part of the work is done in the server's process, which this process's
// CPU time does not count.
BENCHMARK(BM_CopyToServer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_LoadServerList(benchmark::State& state) {
    Env& e = env();
    if (!e.server) {
        state.SkipWithError(e.why.toStdString().c_str());
        return;
    }
    const long before = maxRssKb();
    for (auto _ : state) {
        // Both steps are timed: reading the rows from the server and turning them into a rate
        // list.
        auto rows = vort::rates::server::readList(e.conn, "bench_user", vort::rates::RasFilter::allRows());
        auto list = vort::rates::server::toRateList(rows, true);
        benchmark::DoNotOptimize(list.rows.size());
    }
    state.counters["peak_growth_MB"] = double(maxRssKb() - before) / 1024.0;
}
BENCHMARK(BM_LoadServerList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CopyServerToLocal(benchmark::State& state) {
    Env& e = env();
    if (!e.server) {
        state.SkipWithError(e.why.toStdString().c_str());
        return;
    }
    for (auto _ : state)
        vort::rates::server::copyServerToLocal(e.conn, "bench_user", e.price, "price2", "rub");
}
BENCHMARK(BM_CopyServerToLocal)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Env is static and would outlive app, so the connection is closed and the server released
    // here, in that order, while the server can still answer.
    env().conn.close();
    env().server.reset();
    return 0;
}
