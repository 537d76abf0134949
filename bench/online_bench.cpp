// The user's server files against a local MariaDB: listing 2,000 files, a 15 MB file stored and
// read back in pieces (with the peak memory it took), the same file posted to the HTTPS stub,
// and the bases archive of 100 MB.
#include "platform/tests/HttpsStub.h"
#include "platform/tests/MariaDbServer.h"
#include "dbstore/MySql.h"
#include "online/ServerCopies.h"
#include "online/ServerFiles.h"
#include "platform/Sql.h"
#include "online/WebApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace vort;
using namespace vort::online;

namespace {

// Resident memory now, in kB (the peak of one operation is sampled around it).
long rssKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Peak resident memory in kB since the process started or since the last resetPeak(). stol skips
// the blanks before the number and stops at the unit; 0 means the line was not found.
long hwmKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Resets the peak so that the next operation's own peak can be read.
void resetPeak() {
    // The kernel takes this value as a request to lower VmHWM to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The fixed seed gives the same bytes on every run. The loop fills whole 32-bit words, so n has to
// be a multiple of 4 for every byte to be set: 20,000 bytes take 5,000 words.
QByteArray randomBytes(qint64 n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (qint64 i = 0; i + 4 <= n; i += 4) {
        const quint32 r = rng.generate();
        memcpy(b.data() + i, &r, 4);
    }
    return b;
}

// Shared by the benchmarks that need the database. If the server does not start, server stays null
// and why holds the reason, so users test server before they touch conn.
struct Env {
    // Declared before conn, so the connection is destroyed while the server still exists.
    std::unique_ptr<test::MariaDbServer> server;
    QTemporaryDir dir;
    mysql::Connection conn;
    QString why;
    QString bigFile;

    Env() {
        server = test::MariaDbServer::start(&why);
        if (!server)
            return;
        mysql::Settings s;
        s.host = server->host();
        s.port = server->port();
        s.user = server->user();
        s.password = server->password();
        s.database = server->database();
        s.caFile = server->caFile();
        conn.open(s);
        // Dropped first, so rows of an earlier run cannot add to the listing.
        conn.exec("DROP TABLE IF EXISTS `bench_user`");
        TServerFileStore store(conn, "bench_user");
        store.prepareTable();
        // 2,000 files of 20 kB each: listing must not read them.
        const QString small = dir.filePath("small.sim");
        QFile f(small);
        f.open(QIODevice::WriteOnly);
        f.write(randomBytes(20000));
        // insertFile gets a path, so the bytes must be flushed to disk by now.
        f.close();
        const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0));
        // Dates step by 3,571 s (59 min 31 s). The last, 1999 * 3571 = 7,138,429, is still under
        // the modulus, so all 2,000 dates differ. Every third row, from i = 0, has no customer.
        for (int i = 0; i < 2000; ++i)
            store.insertFile({dateTimeText(t0.addSecs(qint64(i) * 3571 % 7200000)), QString("Смета %1.sim").arg(i),
                              ".sim", i % 3 ? QString("Заказчик %1").arg(i % 50) : QString(), dateTimeText(t0)},
                             small);
        // Set only once the server is up; BM_WebPost15MB takes an empty path as the sign to make
        // its own file.
        bigFile = dir.filePath("big.pdf");
        QFile b(bigFile);
        b.open(QIODevice::WriteOnly);
        b.write(randomBytes(kMaxServerFile));
        b.close();
    }
};

Env& env() {
    // Built on the first call. The benchmarks call env() ahead of their loops, so starting the
    // server and filling the table are not timed.
    static Env e;
    return e;
}

void BM_ListServerFiles2000(benchmark::State& state) {
    Env& e = env();
    if (!e.server) {
        state.SkipWithError(e.why.toStdString().c_str());
        return;
    }
    TServerFileStore store(e.conn, "bench_user");
    for (auto _ : state) {
        // The upload and download benchmarks leave their rows in this table, so the check below
        // asks for at least 2,000 rows, not exactly that many.
        auto rows = store.list(FileNode::All, {});
        benchmark::DoNotOptimize(rows);
        if (rows.size() < 2000)
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_ListServerFiles2000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Upload15MB(benchmark::State& state) {
    Env& e = env();
    if (!e.server) {
        state.SkipWithError(e.why.toStdString().c_str());
        return;
    }
    TServerFileStore store(e.conn, "bench_user");
    long growth = 0;
    int n = 0;
    for (auto _ : state) {
        // The order matters: the peak is lowered, the present size is noted, and the peak after
        // the insert minus that size is what the insert added. With 60,000 kB before and a peak of
        // 76,000 kB the growth is 16,000 kB, shown as 15.6.
        resetPeak();
        const long before = rssKb();
        // The counter gives each pass its own date, ending in 00, 01 and 02, so the three rows do
        // not share one name and date.
        store.insertFile({QString("01.01.2030 0:00:%1").arg(n++, 2, 10, QChar('0')), "big.pdf", ".pdf", {}, {}},
                         e.bigFile);
        // Keeps the worst pass, not the average.
        growth = std::max(growth, hwmKb() - before);
    }
    state.counters["peak_growth_MB"] = double(growth) / 1024;
}
BENCHMARK(BM_Upload15MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Download15MB(benchmark::State& state) {
    Env& e = env();
    if (!e.server) {
        state.SkipWithError(e.why.toStdString().c_str());
        return;
    }
    TServerFileStore store(e.conn, "bench_user");
    // Stored before the loop, so only reading back is measured. saveTo below finds the file by
    // this same name and date.
    store.insertFile({"02.01.2030 0:00:00", "down.pdf", ".pdf", {}, {}}, e.bigFile);
    long growth = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = rssKb();
        store.saveTo("down.pdf", "02.01.2030 0:00:00", e.dir.filePath("back.pdf"));
        growth = std::max(growth, hwmKb() - before);
    }
    state.counters["peak_growth_MB"] = double(growth) / 1024;
}
BENCHMARK(BM_Download15MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WebPost15MB(benchmark::State& state) {
    QString why;
    auto stub = test::HttpsStub::start(&why);
    if (!stub) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    test::HttpsStub::Route up;
    up.uploadRoot = stub->dir() + "/files";
    // The route has to be in place before the first post.
    stub->route(paths::postCashbase, up);
    HttpSettings hs;
    hs.host = stub->host();
    hs.caFile = stub->caFile();
    const TWebApi api(hs);
    Env& e = env();
    QString big = e.bigFile;
    QTemporaryDir own;
    // Only the file is taken from the shared environment, so this benchmark also runs when MariaDB
    // did not start. The block's end closes the new file before it is posted, and own keeps it on
    // disk until the benchmark returns.
    if (big.isEmpty()) {
        big = own.filePath("big.pdf");
        QFile b(big);
        b.open(QIODevice::WriteOnly);
        b.write(randomBytes(kMaxServerFile));
    }
    long growth = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = rssKb();
        if (!api.postFile("k1/Picture", big).ok)
            state.SkipWithError("post failed");
        growth = std::max(growth, hwmKb() - before);
    }
    state.counters["peak_growth_MB"] = double(growth) / 1024;
}
BENCHMARK(BM_WebPost15MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BasesArchive100MB(benchmark::State& state) {
    QTemporaryDir home;
    QDir().mkpath(home.filePath("Sp"));
    QDir().mkpath(home.filePath("Sh"));
    // Five bases of 20 MB each: half random, half repeated text, as real bases compress.
    const QByteArray noise = randomBytes(64 * 1024);
    for (const char* name : {"cashbase.db", "listmat.db", "mydoc.db", "peoplebase.db", "price.db"}) {
        SqlDb db;
        db.open(home.filePath(QString("Sp/") + name));
        db.exec("CREATE TABLE t (a TEXT, b BLOB)");
        // One transaction per base, so the 185 inserts do not each pay for a commit.
        SqlTransaction tr(db);
        auto ins = db.prepare("INSERT INTO t VALUES (?, ?)");
        // arg() replaces all 1,000 markers, which makes about 47 kB of UTF-8 text for a two-digit
        // i. With 65,536 bytes of noise a row is about 112 kB, and 185 rows come to about 20 MB.
        for (int i = 0; i < 185; ++i) {
            ins.bindAll({QString("Кладка кирпича, позиция %1 ").repeated(1000).arg(i), noise});
            ins.exec();
            ins.reset();
        }
        tr.commit();
    }
    const QStringList sources = basesArchiveSources(home.path(), home.filePath("Sh/ДОГОВОР НА РЕМОНТ.docx"),
                                                    home.filePath("Sp/cashbase.db"));
    // Summed from the list that is really archived; a path that does not exist adds 0.
    qint64 total = 0;
    for (const QString& s : sources)
        total += QFileInfo(s).size();
    for (auto _ : state)
        writeMybaseZip(home.filePath("Sp/mybase.zip"), sources);
    state.counters["bases_MB"] = double(total) / (1024 * 1024);
    state.counters["archive_MB"] = double(QFileInfo(home.filePath("Sp/mybase.zip")).size()) / (1024 * 1024);
}
BENCHMARK(BM_BasesArchive100MB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
