// Sum fitting of a 5,000-row document with 2,000 materials, VAT and coefficients: the document
// read, the fitting against the document's own totals, the quantities written and the totals run
// once more, as "Считать" does.
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/InWord.h"
#include "estimate/tools/SummaFitDoc.h"
#include "estimate/Totals.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace vort::estimate::tools;
namespace nt = vort::numtext;

// Holds everything a fit changes: grid, state and database. A fresh one is needed per iteration,
// because applying a fit alters the input of the next.
struct Doc {
    QTemporaryDir dir;
    vort::SqlDb smeta;
    TDocGrid g;
    TDocState st;
    TInWord words;

    Doc()
    {
        smeta.open(dir.filePath(QStringLiteral("smeta.db")));
        smeta.exec(QStringLiteral(
            "CREATE TABLE koef (id INTEGER PRIMARY KEY AUTOINCREMENT, rows TEXT, checked TEXT, title TEXT, value TEXT, "
            "type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, ComboBox TEXT, EditComment TEXT, "
            "CornerButton TEXT, comment TEXT, NumOrProc TEXT);"));
        smeta.exec(QStringLiteral(
            "CREATE TABLE materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, namemat TEXT, edizm TEXT, "
            "kolvo TEXT, price TEXT, summa TEXT, note TEXT, reserve TEXT, numpos INTEGER);"));
        // The fields are title, value, type, actionn and radio, in the order of the placeholders
        // below. The VAT row is the one with a radio value; checked and NumOrProc are the same for
        // all four.
        const QList<QStringList> koef = {{"Районный", "5", "0", "inc", ""},
                                         {"Удорожание", "10", "2", "inc", ""},
                                         {"Накладные расходы", "12", "1", "inc", ""},
                                         {"НДС, %", "20", "1", "inc", "0"}};
        for (const QStringList& k : koef)
            smeta.exec(QStringLiteral("INSERT INTO koef (checked,title,value,type,actionn,NumOrProc,radio) "
                                      "VALUES ('-1',?,?,?,?,'proc',?)"),
                       {k[0], k[1], k[2], k[3], k[4]});
        {
            // One transaction for the 2,000 inserts; without it SQLite would commit each row by
            // itself, and the untimed set-up would grow long.
            vort::SqlTransaction tr(smeta);
            // Every fifth material is in "уп-ка", 400 in all, a unit the benchmark puts on its
            // ignore list. Row i = 5 gets quantity 6 and price 5 + 5 × 0.91 = 9.55. Every 97th row
            // carries the note "z".
            for (int i = 0; i < 2000; ++i)
                smeta.exec(QStringLiteral("INSERT INTO materials (namemat,edizm,kolvo,price,note) VALUES (?,?,?,?,?)"),
                           {QStringLiteral("Материал %1").arg(i), i % 5 == 0 ? QStringLiteral("уп-ка") : QStringLiteral("кг"),
                            nt::fmtShort(1 + i % 23), nt::fmtShort(5 + (i % 71) * 0.91L),
                            i % 97 == 0 ? QStringLiteral("z") : QString()});
            tr.commit();
        }
        // 100 sections of 48 works, a heading and a total each: 5,000 rows.
        g.setDataRowCount(5000);
        // r is the grid row and i counts data rows from zero. In each block of 50, k = 0 is the
        // heading, 1 to 48 are works and 49 is the total: i = 50 opens section 2 and i = 99 closes
        // it.
        for (int r = TDocGrid::FirstDataRow, i = 0; r < g.rowCount(); ++r, ++i) {
            const int k = i % 50;
            if (k == 0) {
                g.setCell(TDocGrid::ColName, r, QStringLiteral("РАЗДЕЛ %1. ").arg(i / 50 + 1));
                g.setCell(TDocGrid::ColKind, r, QStringLiteral("br"));
            } else if (k == 49) {
                g.setCell(TDocGrid::ColName, r, QStringLiteral("Итого по разделу %1").arg(i / 50 + 1));
                g.setCell(TDocGrid::ColKind, r, QStringLiteral("ir"));
            } else {
                // For i = 51 the quantity is 1 + 14 = 15, the price 10 + 51 × 1.37 = 79.87 and the
                // sum 1198.05.
                const long double q = 1 + i % 37, p = 10 + (i % 113) * 1.37L;
                g.setCell(TDocGrid::ColCode, r, QStringLiteral("1-%1").arg(i % 113));
                g.setCell(TDocGrid::ColName, r, QStringLiteral("Работа %1").arg(i));
                g.setCell(TDocGrid::ColUnit, r, i % 7 == 0 ? QStringLiteral("шт.") : QStringLiteral("м2"));
                g.setCell(TDocGrid::ColQty, r, nt::fmtShort(q));
                g.setCell(TDocGrid::ColPrice, r, nt::fmtShort(p));
                g.setCell(TDocGrid::ColSum, r, nt::fmt(q * p));
            }
        }
        st.TabSheet1Caption = QStringLiteral("Смета.sim");
        // The totals must exist before the benchmark starts, since the wanted sum is derived from
        // documentTotal.
        calc();
    }
    // Used both for the first totals and after a fit, so the two are reached by the same steps in
    // the same order. The one database serves as both database arguments of Calculated2.
    void calc()
    {
        vort::estimate::Calculated2(smeta, smeta, g, st);
        vort::estimate::Calculated1(g, smeta, st, words);
    }
};

void BM_SummaFitDocument(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Doc d;
        // The target is 37% above the present total, rounded to two decimals: 1000.00 would ask
        // for 1370.00.
        const long double wanted = nt::roundTo(d.st.documentTotal * 1.37L, 2);
        state.ResumeTiming();
        TFitDocument doc = fitDocument(d.g, d.st, d.smeta, d.smeta);
        doc.input.fitWorks = true;
        // Arg(0) fits the works alone, Arg(1) works and materials together.
        doc.input.fitMaterials = state.range(0) != 0;
        doc.input.ignoreWorks = {QStringLiteral("шт."), QStringLiteral("к-т")};
        doc.input.ignoreMaterials = {QStringLiteral("шт."), QStringLiteral("к-т"), QStringLiteral("уп-ка")};
        doc.input.wanted = wanted;
        const TFitResult r = FitSum(doc.input, doc.total);
        applyFit(d.g, d.st, d.smeta, doc, r);
        d.calc();
        // Checked only after calc() has rebuilt the totals from the written quantities. The two
        // totals are compared as formatted text, so digits beyond the printed ones do not matter.
        // A fitted total above the wanted sum passes, one below it is an error.
        if (nt::fmt(d.st.documentTotal) != nt::fmt(r.total) || r.total < wanted)
            state.SkipWithError("the document does not show the fitted total");
        benchmark::DoNotOptimize(d.st.documentTotal);
    }
}
// The count is fixed at three because each iteration also builds a whole 5,000-row document with
// the timer paused.
BENCHMARK(BM_SummaFitDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The macro supplies main without a QApplication, so a benchmark added here must not create
// widgets.
BENCHMARK_MAIN();
