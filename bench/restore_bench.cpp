// Restore of a 200 MB archive of bases: wall time and the peak resident memory it adds.
#include "dbstore/restore/BaseArchive.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace vort;

namespace {

// Times the restore of four generated bases from one zip archive and reports the archive's size
// and the growth of peak memory. Each base gets its tables and a filling of random blobs and is
// packed into the archive before timing starts; only restoreEntries runs inside the loop. The peak
// is in kilobytes on Linux and never falls, so the growth is the difference between a reading
// taken after the setup and one taken at the end.
long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A base of the program's own layout holding about `mb` megabytes of data that does not compress
// (the restore rebuilds each base from its rows, so the data lies in one of the program's tables).
void makeBigBase(const QString& path, int mb)
{
    const QString name = QFileInfo(path).fileName();
    // The layout here and the target table below are both picked by file name and have to agree,
    // or the insert would name a table that was not created. Any name but these three gets the
    // listMat layout.
    const QStringList& tables = name == QStringLiteral("price.db")        ? schema::price()
                                : name == QStringLiteral("peoplebase.db") ? schema::people()
                                : name == QStringLiteral("mydoc.db")      ? schema::myDoc()
                                                                          : schema::listMat();
    const QString into = name == QStringLiteral("price.db")        ? QStringLiteral("price1 (nameras)")
                         : name == QStringLiteral("peoplebase.db") ? QStringLiteral("Contractor (shotname)")
                         : name == QStringLiteral("mydoc.db")      ? QStringLiteral("documents (name)")
                                                                   : QStringLiteral("list1 (namemat)");
    SqlDb db;
    db.open(path);
    for (const QString& sql : tables)
        db.exec(sql);
    db.exec(QStringLiteral("BEGIN"));
    // A row holds 65,536 bytes, so 16 rows make a megabyte: mb = 50 gives 800 rows. arg() fills
    // the lowest marker first, so the row count has to be passed before the table.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO %2 SELECT randomblob(65536) FROM n")
                .arg(mb * 16)
                .arg(into));
    db.exec(QStringLiteral("COMMIT"));
}

void BM_Restore200MB(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(src);
    QStringList files;
    for (const char* name : {"price.db", "peoplebase.db", "mydoc.db", "listmat.db"}) {
        const QString f = src + QLatin1Char('/') + QLatin1String(name);
        makeBigBase(f, 50);
        files << f;
    }
    restore::TRestorePaths p;
    p.homeDir = dir.filePath(QStringLiteral("home"));
    p.cashBasePath = p.homeDir + QStringLiteral("/Sp/cashbase.db");
    // The archive is written into Sp, so the directory has to exist before writeBasesArchive.
    QDir().mkpath(p.homeDir + QStringLiteral("/Sp"));
    const QString zip = p.homeDir + QStringLiteral("/Sp/mybase.zip");
    restore::writeBasesArchive(zip, files);
    const QStringList entries = restore::listArchive(zip);
    const long before = maxRssKb();
    for (auto _ : state)
        benchmark::DoNotOptimize(restore::restoreEntries(zip, entries, p));
    state.counters["archive_MB"] = double(QFile(zip).size()) / (1 << 20);
    state.counters["extra_peak_RSS_MB"] = double(maxRssKb() - before) / 1024;
}
BENCHMARK(BM_Restore200MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
