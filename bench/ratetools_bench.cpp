// Rate list tools on a list of 50,000 rates with 100,000 resources: export to a workbook, import
// of that workbook, currency conversion.
#include "rates/tools/RateConvert.h"
#include "rates/tools/RateSheet.h"

#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace vort;
using namespace vort::rates::tools;

namespace {

// Measures three jobs on one generated rate list: export to a workbook, import of that workbook,
// and conversion of the prices from rub to dol. main builds the shared data first, so no timing
// includes it. The export reads price1 and resurs1 and saves the file that the import then reads
// into price2 and resurs2, so the benchmarks have to run in the order they are registered.
constexpr int Kinds = 50, SubKinds = 10, PerSub = 99;  // 50 + 500 + 49,500 = 50,050 rows
// Two resources a rate, four for the first of each sub-kind: 100,000 resources.

long maxRssKb()
{
    // ru_maxrss is in kilobytes on Linux and holds the highest level since the process began, so
    // it never falls.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// dir is declared before db, so the database object is destroyed before the directory is deleted.
struct Base {
    QTemporaryDir dir;
    SqlDb db;
    Base()
    {
        db.open(dir.filePath("price.db"));
        for (const QString& s : schema::price())
            db.exec(s);
        // One transaction holds all 150,050 inserts; without it each would be committed on its own
        // and the setup would take far longer.
        SqlTransaction tx(db);
        SqlStmt r = db.prepare("INSERT INTO price1 (edras, nameras, edizm, rub, rec) VALUES (?,?,?,?,?)");
        SqlStmt m = db.prepare("INSERT INTO resurs1 (name, edizm, cena, norma, ras) VALUES (?,?,?,?,?)");
        int rec = 0;
        // Raises rec with each row, so that after a call rec is the number of the row just added.
        auto put = [&](const QString& n, const QString& name, const QString& unit, const QString& price) {
            r.bindAll({n, name, unit, price, QString::number(++rec)});
            r.exec();
            r.reset();
        };
        for (int k = 1; k <= Kinds; ++k) {
            put(QString::number(k), QStringLiteral("Вид работ %1").arg(k), {}, {});
            for (int j = 1; j <= SubKinds; ++j) {
                put(QStringLiteral("%1-%2").arg(k).arg(j), QStringLiteral("Подвид %1-%2").arg(k).arg(j), "пв", {});
                for (int n = 1; n <= PerSub; ++n) {
                    // Every seventh price is a range, the rest single numbers: n = 7 gives
                    // "107-207", n = 8 gives "124".
                    put(QStringLiteral("%1-%2-%3").arg(k).arg(j).arg(n),
                        QStringLiteral("Работа %1 подвида %2-%3 с подготовкой основания, грунтовкой и уборкой мусора")
                            .arg(n).arg(k).arg(j),
                        "м2", n % 7 == 0 ? QStringLiteral("%1-%2").arg(100 + n).arg(200 + n) : QString::number(100 + n * 3));
                    // ras gets the rec of the rate added just above, which ties the resource to
                    // it. A sub-kind has 4 + 98 * 2 = 200 resources, and 500 sub-kinds make
                    // 100,000.
                    for (int x = 0; x < (n == 1 ? 4 : 2); ++x) {
                        m.bindAll({QStringLiteral("Материал %1").arg(x + 1), "кг", QString::number(10 + x), "0,5",
                                   QString::number(rec)});
                        m.exec();
                        m.reset();
                    }
                }
            }
        }
        tx.commit();
    }
};

Base& base()
{
    static Base b;
    return b;
}

QString exportPath() { return base().dir.filePath("Расценки.xlsx"); }

void BM_Export(benchmark::State& s)
{
    Base& b = base();
    // Read after the base is filled: an export that stays below the peak of the filling shows 0
    // extra.
    const long before = maxRssKb();
    ScriptedMessages msg;
    for (auto _ : s) {
        sheet::Workbook wb = buildRatesTemplate();
        RasExportOptions o;
        o.date = QDate(2026, 12, 17);
        o.note = "Примечание";
        exportRasExcel(wb, readLocalList(b.db, "price1", "resurs1", "rub"), o, msg);
        wb.save(exportPath());
    }
    s.counters["extra_peak_RSS_MB"] = double(maxRssKb() - before) / 1024;
    s.counters["peak_RSS_MB"] = double(maxRssKb()) / 1024;
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Import(benchmark::State& s)
{
    Base& b = base();
    int rates = 0;
    for (auto _ : s) {
        const ImportedList l = readRasFile(exportPath());
        replaceLocalList(b.db, "price2", "resurs2", "rub", l);
        rates = int(l.rates.size());
    }
    s.counters["rates"] = rates;
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Conversion(benchmark::State& s)
{
    Base& b = base();
    int written = 0;
    for (auto _ : s)
        written = convertRates(b.db, "price1", "rub", "dol", 0.0125L);
    s.counters["written"] = written;
}
BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QGuiApplication, which picks its platform when constructed; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    base();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
