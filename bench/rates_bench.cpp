// Rates panel and rate list speed: load, section switch, filter, adding a rate, write-back.
#include "estimate/materials/Materials.h"
#include "rates/RateList.h"
#include "rates/RatesIntoDoc.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "platform/Services.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vort::rates;

namespace {

// Times the rate list at two levels over one generated price base: the model with its filter proxy
// alone, and the whole panel widget. base() fills temporary price and estimate databases once, and
// the benchmarks share them. Rows read by readRateList go into the model, and the proxy's section
// filter narrows what is visible; another benchmark adds a rate to a large document grid.
// BM_WriteBack50000 saves its changed list to the shared base, where it stays for the benchmarks
// after it.
constexpr int Kinds = 100, SubKinds = 5, RatesPerSub = 100;  // 500 sections, 50 000 rates

struct PriceBase {
    QTemporaryDir dir;
    vort::SqlDb price, smeta;
    PriceBase()
    {
        price.open(dir.filePath("price.db"));
        for (const QString& s : schema::price())
            price.exec(s);
        smeta.open(dir.filePath("smeta.db"));
        for (const QString& s : schema::smeta())
            smeta.exec(s);
        // A single transaction covers all 55,600 inserts: 100 kinds, 500 subkinds, 50,000 rates
        // and 5,000 resources.
        vort::SqlTransaction tx(price);
        vort::SqlStmt ins = price.prepare("INSERT INTO price1 (edras,nameras,edizm,rub,dol,rec,mat) values(?,?,?,?,?,?,?)");
        vort::SqlStmt res = price.prepare("INSERT INTO resurs1 (name,edizm,cena,ras,norma) values(?,?,?,?,?)");
        // Numbers the price1 rows in insertion order, headings included: kind 1 gets 1, subkind
        // 1-1 gets 2 and rate 1-1-1 gets 3.
        int rec = 0;
        auto add = [&](const QString& num, const QString& name, const QString& unit, const QString& p) {
            // The statement is reused, so it is reset before new values are bound.
            ins.reset();
            ins.bindAll({num, name, unit, p, p, QString::number(++rec), "m"});
            ins.exec();
        };
        for (int k = 1; k <= Kinds; ++k) {
            add(QString::number(k), QStringLiteral("Вид работ %1").arg(k), "", "");
            for (int s = 1; s <= SubKinds; ++s) {
                add(QStringLiteral("%1-%2").arg(k).arg(s), QStringLiteral("Подвид %1-%2").arg(k).arg(s), "пв", "");
                for (int n = 1; n <= RatesPerSub; ++n) {
                    add(QStringLiteral("%1-%2-%3").arg(k).arg(s).arg(n),
                        QStringLiteral("Работа номер %1 подвида %2-%3").arg(n).arg(k).arg(s), "м2",
                        QString::number(100 + n) + ",50");
                    // One rate in ten gets a material: n = 1, 11, up to 91. rec still holds the
                    // number add() just gave that rate, so this must follow the add() call.
                    if (n % 10 == 1) {
                        res.reset();
                        res.bindAll({QStringLiteral("Материал %1").arg(rec), "кг", "10", QString::number(rec), "0,5"});
                        res.exec();
                    }
                }
            }
        }
        tx.commit();
    }
};

PriceBase& base()
{
    // Built at the first call, which the benchmarks make before their loops, so filling is not
    // timed.
    static PriceBase b;
    return b;
}

TRatesPanelState state()
{
    TRatesPanelState st;
    st.fixTables();
    return st;
}

// The parameter is called s because the body calls the function state(), which a parameter of that
// name would hide.
void BM_PanelLoad(benchmark::State& s)
{
    auto& b = base();
    TRatesModel model;
    TRatesFilterProxy proxy;
    proxy.setSourceModel(&model);
    const auto st = state();
    for (auto _ : s) {
        auto d = readRateList(b.price, st, true);
        // The rows are moved out, which is fine because each pass reads a new list.
        model.setRates(std::move(d.rows), RatesTab::MyPrice, false);
        // Asking for the count brings the proxy's filtering result into the timed pass.
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    s.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_PanelLoad)->Unit(benchmark::kMillisecond);

void BM_SectionSwitch(benchmark::State& s)
{
    auto& b = base();
    TRatesModel model;
    TRatesFilterProxy proxy;
    proxy.setSourceModel(&model);
    model.setRates(readRateList(b.price, state(), false).rows, RatesTab::MyPrice, false);
    int k = 0;
    for (auto _ : s) {
        // Walks through kinds 1 to 100 and starts over, so successive passes ask for different
        // sections.
        proxy.setSectionFilter(SectionFilter::kind(1 + (k++ % Kinds)));
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}
BENCHMARK(BM_SectionSwitch)->Unit(benchmark::kMillisecond);

void BM_FilterByCode(benchmark::State& s)
{
    auto& b = base();
    TRatesModel model;
    TRatesFilterProxy proxy;
    proxy.setSourceModel(&model);
    model.setRates(readRateList(b.price, state(), false).rows, RatesTab::MyPrice, false);
    int k = 0;
    for (auto _ : s) {
        const int n = k++;
        // n = 7 gives "8-3". As 5 divides 100, each kind is always paired with the same subkind,
        // so 100 different codes come up.
        proxy.setSectionFilter(SectionFilter::subKind(QStringLiteral("%1-%2").arg(1 + n % Kinds).arg(1 + n % SubKinds)));
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}
BENCHMARK(BM_FilterByCode)->Unit(benchmark::kMillisecond);

void BM_AddRateTo5000RowDocument(benchmark::State& s)
{
    auto& b = base();
    TDocGrid doc;
    doc.setDataRowCount(5000);
    // The marks bracket runs of 50 rows: row 2 is "br" and row 51 is "ir", then 52 and 101, and so
    // on.
    for (int r = 2; r <= doc.lastRow(); ++r) {
        doc.setCell(TDocGrid::ColName, r, QStringLiteral("Строка %1").arg(r));
        doc.setCell(TDocGrid::ColIdRas, r, QString::number(r));
        if (r % 50 == 2)
            doc.setCell(TDocGrid::ColKind, r, "br");
        if (r % 50 == 1)
            doc.setCell(TDocGrid::ColKind, r, "ir");
    }
    TDocState st;
    IntoDocOptions opt{true, true};
    // A rate with a material resource (rec 3 carries "Материал 3").
    const RateToAdd rate{"1-1-1", "Работа номер 1 подвида 1-1", "м2", "101,50", "3"};
    for (auto _ : s) {
        // Set again on each pass, so the rate goes in at the same place, inside the run from 2552
        // to 2601.
        st.CurDocRow = 2600;
        TRatesIntoDoc a(doc, st, b.price, b.smeta, opt);
        a.addRate(rate, "resurs1");
        // Undoes the pass off the clock, so the document and the materials table do not grow.
        // Removing the row at CurDocRow relies on addRate leaving it on the row it added.
        s.PauseTiming();
        doc.removeRows(st.CurDocRow, 1);
        b.smeta.exec("DELETE FROM materials");
        s.ResumeTiming();
    }
}
BENCHMARK(BM_AddRateTo5000RowDocument)->Unit(benchmark::kMillisecond);

void BM_WriteBack50000(benchmark::State& s)
{
    auto& b = base();
    auto rows = readRateList(b.price, state(), false).rows;
    int k = 0;
    for (auto _ : s) {
        // A new name on each pass, so the list written always differs from the stored one. The
        // whole list is written, not just this row.
        rows[100].name = QStringLiteral("Изменено %1").arg(++k);
        renumberRates(rows);
        writeRateList(b.price, "price1", "rub", false, rows);
    }
}
BENCHMARK(BM_WriteBack50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The panel widget itself: list read, model, tree and drop-down, column layout.
void BM_PanelWidgetLoad(benchmark::State& s)
{
    auto& b = base();
    TDocGrid doc;
    TDocState st;
    vort::ScriptedMessages msg;
    // The panel works with doc, st and msg, so they are declared before it and destroyed after it.
    TRatesPanel panel(TRatesContext{b.price, b.smeta, nullptr, nullptr, doc, st, msg});
    // The panel is never shown, so its size is given here.
    panel.resize(1200, 500);
    for (auto _ : s)
        panel.tabMyPriceClick();
}
BENCHMARK(BM_PanelWidgetLoad)->Unit(benchmark::kMillisecond);

void BM_PanelWidgetSectionSwitch(benchmark::State& s)
{
    auto& b = base();
    TDocGrid doc;
    TDocState st;
    vort::ScriptedMessages msg;
    TRatesPanel panel(TRatesContext{b.price, b.smeta, nullptr, nullptr, doc, st, msg});
    panel.resize(1200, 500);
    // Loads the list before the timing, so that only the section choice is measured.
    panel.tabMyPriceClick();
    int k = 0;
    for (auto _ : s)
        panel.ComboBox2Select(1 + (k++ % Kinds));
}
BENCHMARK(BM_PanelWidgetSectionSwitch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Only when the variable is unset or empty, so the caller can still choose a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
