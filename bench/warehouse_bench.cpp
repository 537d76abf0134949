// Warehouse and shop: 10,000 stock rows shown, 50,000 sales reported, one sale across the three
// bases, and the live material search over 20,000 candidates a keystroke.
#include "stock/ui/DohodMat_frame.h"
#include "stock/LiveMatSearch.h"
#include "stock/ui/MemoMat.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "stock/ui/SkladMat_frame.h"
#include "platform/Sql.h"
#include "stock/ui/StockGrid.h"
#include "estimate/materials/StockSale.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vort;
using namespace vort::stock;
using vort::materials::SaleResult;
using vort::materials::TStockSale;

namespace {

// Each benchmark creates its own set, so sales or stock written by one are not seen by another.
// The directory comes first and therefore outlives the three open databases.
struct Bases {
    QTemporaryDir dir;
    SqlDb smeta, listmat, cash;
    Bases()
    {
        open(smeta, "smeta.db", schema::smeta());
        open(listmat, "listmat.db", schema::listMat());
        open(cash, "cashbase.db", schema::cash());
    }
    // Creates the file in the temporary directory and runs the schema statements in their given
    // order, so the tables are there before anything is inserted.
    void open(SqlDb& db, const char* name, const QStringList& create)
    {
        db.open(dir.filePath(name));
        for (const QString& s : create)
            db.exec(s);
    }
    // Row i = 1234 becomes "Материал 1234 марки М534" with quantity 35, price "434,50", sale price
    // 484 and minimum 2. Quantities run from 1 to 50 and minimums from 0 to 6, so some rows lie
    // below their minimum.
    void fillStock(int n)
    {
        // A single commit for all rows keeps the set-up short; SQLite would otherwise commit each
        // insert separately.
        SqlTransaction tx(listmat);
        SqlStmt st = listmat.prepare("INSERT INTO storage (namemat,edizm,kolvo,price,sale,minlimit,data) values(?,?,?,?,?,?,?)");
        for (int i = 0; i < n; ++i) {
            st.reset();
            st.bindAll({QStringLiteral("Материал %1 марки М%2").arg(i).arg(i % 700), "шт", QString::number(i % 50 + 1),
                        QStringLiteral("%1,50").arg(100 + i % 900), QString::number(150 + i % 900),
                        QString::number(i % 7), "01.12.2026"});
            st.exec();
        }
        tx.commit();
    }
};

void BM_StockShown(benchmark::State& s)
{
    Bases b;
    b.fillStock(10000);
    ScriptedMessages msg;
    // The callbacks refer to b, which is declared before the widget and so outlives it.
    TSkladMatContext ctx{[&]() -> SqlDb& { return b.listmat; }, [&]() -> SqlDb& { return b.smeta; }, msg};
    ctx.homeDir = b.dir.path();
    TSkladMat w(std::move(ctx));
    w.resize(1000, 640);
    w.show();
    // The click alternates with each iteration, so every timed step is a real change of mode and
    // the result averages both.
    bool shop = false;
    for (auto _ : s) {
        // Each switch reads the view of its mode, fills the grid and sums it.
        if (shop)
            w.N2Click();
        else
            w.N1Click();
        QApplication::processEvents();
        shop = !shop;
    }
    s.counters["rows"] = double(w.stockModel()->rows().size());
}
BENCHMARK(BM_StockShown)->Unit(benchmark::kMillisecond);

void BM_SalesReport(benchmark::State& s)
{
    // The inner block ends the insert statement and the transaction before the report widget opens
    // the same base.
    Bases b;
    {
        SqlTransaction tx(b.cash);
        SqlStmt st = b.cash.prepare("INSERT INTO storage (namemat,edizm,kolvo,price,summa,customer,object,dataoffs,"
                                    "date_compare) values(?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < 50000; ++i) {
            st.reset();
            // The sales spread over 3,000 materials, 40 customers and 90 objects. The date is
            // stored twice: as shown, and as year, month, day, a form whose text order is also
            // date order.
            st.bindAll({QStringLiteral("Материал %1").arg(i % 3000), "шт", QString::number(i % 9 + 1), "150",
                        QString::number((i % 9 + 1) * 50), QStringLiteral("Заказчик %1").arg(i % 40),
                        QStringLiteral("Объект %1").arg(i % 90), "01.12.2026", "20261201"});
            st.exec();
        }
        tx.commit();
    }
    ScriptedMessages msg;
    // The second callback returns a null pointer, so the report runs with the cash base alone.
    TDohodMatContext ctx{[&]() -> SqlDb& { return b.cash; }, [] { return static_cast<SqlDb*>(nullptr); }, msg};
    ctx.typeStore = "Магазин";
    TDohodMat w(std::move(ctx));
    w.resize(1000, 560);
    w.show();
    for (auto _ : s) {
        w.ButtonClearZakazClick();  // every sale read, shown and added up
        QApplication::processEvents();
    }
    s.counters["rows"] = double(w.model()->rows().size());
}
BENCHMARK(BM_SalesReport)->Unit(benchmark::kMillisecond);

void BM_OneSale(benchmark::State& s)
{
    Bases b;
    b.fillStock(10000);
    // The same stock row is sold in every iteration, so it gets a quantity the loop will not use
    // up.
    b.listmat.exec("UPDATE storage SET kolvo='100000000' WHERE id=5000");
    b.smeta.exec("INSERT INTO materials (numpos, namemat) values(1, '')");
    // Read straight after the insert, because a later insert on this connection would replace the
    // value.
    const QString matId = QString::number(b.smeta.lastInsertId());
    TStockSale sale(b.smeta, b.listmat, b.cash, StoreMode::Shop);
    for (auto _ : s) {
        const SaleResult r = sale.sell({"5000", matId, "1", "1", "Заказчик", "Объект", QDate(2026, 12, 1)});
        // A refused sale could end early and look fast, so it is reported as an error instead of
        // being timed as a sale.
        if (r.status != SaleResult::Sold)
            s.SkipWithError("not sold");
    }
}
BENCHMARK(BM_OneSale)->Unit(benchmark::kMillisecond);

void BM_LiveMaterialSearchKeystroke(benchmark::State& s)
{
    Bases b;
    {
        SqlTransaction tx(b.listmat);
        SqlStmt st = b.listmat.prepare("INSERT INTO list1 (namemat,edizm,price,nummat,numpos) values(?,?,?,?,?)");
        for (int i = 0; i < 20000; ++i) {
            st.reset();
            st.bindAll({QStringLiteral("Материал %1 марки М%2 серый").arg(i).arg(i % 700), "шт", "100",
                        QStringLiteral("1-%1").arg(i), i});
            st.exec();
        }
        tx.commit();
    }
    // Opened once after the rows are committed, so loading the candidates is not part of the
    // keystroke time.
    TLiveMatSearch search;
    search.open(b.listmat, "list1");
    QWidget host;
    host.resize(800, 600);
    // Declared after its parent, so it is destroyed first and host does not try to delete it.
    TMemoMat memo(&host);
    host.show();
    // Mimics typing that narrows the hits. The grade letter is a capital "М" in the data and small
    // here, so the longer entries match only if case is ignored; "марки м12" then fits grades 12
    // and 120 to 129.
    const QStringList typed{"м", "ма", "мар", "марк", "марки", "марки м1", "марки м12"};
    int i = 0;
    for (auto _ : s) {
        memo.showHit(search.filter(typed[i++ % typed.size()]));
        QApplication::processEvents();
    }
    s.counters["candidates"] = search.size();
}
BENCHMARK(BM_LiveMaterialSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is only the default, for machines without a display; it has to be set before the
    // application object is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
