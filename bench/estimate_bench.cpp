// A 5,000-row document: one quantity edit with its recomputation (sums, materials of the rate,
// renumbering, materials total, document total), and the document loaded into the grid view.
#include "estimate/DocGrid.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/DocState.h"
#include "estimate/GridEdit.h"
#include "estimate/InWord.h"
#include "platform/NumText.h"
#include "estimate/Sections.h"
#include "platform/Sql.h"
#include "estimate/Totals.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vort::estimate;

namespace {

// Times work on one large estimate document whose grid, DocState and two databases live in a
// shared Doc, built on the first call of doc() and kept until the program ends. Its constructor
// fills the price and coefficient tables, writes the rows, stores the materials of the rates and
// runs one full calculation. The benchmarks then change or read that same document, so an edit
// made by one is still there for the next. Recalculation keeps one order throughout: SetNumRazdel,
// Calculated2, Calculated1.
constexpr int kRates = 200;

// dir is declared first so that it is destroyed last: both databases are closed before their
// directory is removed.
struct Doc {
    QTemporaryDir dir;
    vort::SqlDb smeta, price;
    TDocGrid grid;
    TDocState st;
    TInWord words;
    int editRow = 0;

    Doc()
    {
        smeta.open(dir.filePath(QStringLiteral("smeta.db")));
        // As the data module opens the working base.
        smeta.useWriteAheadLog();
        price.open(dir.filePath(QStringLiteral("price.db")));
        smeta.exec(QStringLiteral(
            "CREATE TABLE koef (id INTEGER PRIMARY KEY AUTOINCREMENT, rows TEXT, checked TEXT, title TEXT, "
            "value TEXT, type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, ComboBox TEXT, "
            "EditComment TEXT, CornerButton TEXT, comment TEXT, NumOrProc TEXT);"
            "CREATE TABLE materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, namemat TEXT, "
            "edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, note TEXT, reserve TEXT, numpos INTEGER);"));
        price.exec(QStringLiteral("CREATE TABLE resurs1 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                                  "edizm TEXT, cena TEXT, ras TEXT, val TEXT, koef TEXT, norma TEXT);"));
        // Values follow the column order of the INSERT below, not of the table. QVariant() stores
        // NULL in radio; the last row alone has "0".
        const QVariantList koef[] = {
            {"-1", "Удорожание материалов", "7", "2", "inc", "proc", QVariant()},
            {"-1", "Скидка на материалы", "10", "2", "dec", "proc", QVariant()},
            {"-1", "Скидка на работы", "10", "0", "dec", "proc", QVariant()},
            {"-1", "Районный коэффициент", "1,15", "1", "inc", "num", QVariant()},
            {"-1", "Накладные расходы", "14", "1", "inc", "proc", QVariant()},
            {"-1", "НДС, %", "20", "1", "inc", "proc", "0"},
        };
        for (const auto& k : koef)
            smeta.exec(QStringLiteral("INSERT INTO koef (checked, title, value, type, actionn, NumOrProc, radio) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       k);
        {
            // One transaction for all 600 inserts; otherwise SQLite would commit each one
            // separately.
            vort::SqlTransaction tr(price);
            for (int r = 1; r <= kRates; ++r)
                for (int k = 0; k < 3; ++k)
                    price.exec(QStringLiteral("INSERT INTO resurs1 (name, edizm, cena, ras, norma) VALUES (?, ?, ?, ?, ?)"),
                               {QStringLiteral("Материал %1").arg((r * 3 + k) % 60), QStringLiteral("кг"),
                                QStringLiteral("12,5"), QString::number(r), QStringLiteral("0,35")});
            tr.commit();
        }

        // 100 sections of two sub-sections with 22 items each: 5,000 rows.
        setHeaderTexts(grid);
        // 100 * (1 + 2 * (1 + 22 + 1) + 1) = 5,000, so the loops below fill the grid exactly.
        // Change the counts together.
        grid.setDataRowCount(5000);
        int r = TDocGrid::FirstDataRow, n = 0;
        // Writes kind and name, then moves r on. An item's other cells must therefore be set
        // before put, and afterwards its row is r - 1.
        auto put = [&](const QString& kind, const QString& name) {
            grid.setCell(TDocGrid::ColKind, r, kind);
            grid.setCell(TDocGrid::ColName, r, name);
            ++r;
        };
        for (int s = 0; s < 100; ++s) {
            put(KindSection, QStringLiteral("РАЗДЕЛ 1. КОМНАТА %1").arg(s + 1));
            for (int p = 0; p < 2; ++p) {
                put(KindSub, QStringLiteral("§ 1.1. стены"));
                for (int i = 0; i < 22; ++i, ++n) {
                    // n is not reset per section, so codes cycle: n = 199 gives 3-200 and n = 200
                    // gives 3-1 again. ColIdRas gets the same number, which matches ras in
                    // resurs1.
                    grid.setCell(TDocGrid::ColCode, r, QStringLiteral("3-%1").arg(n % kRates + 1));
                    grid.setCell(TDocGrid::ColUnit, r, QStringLiteral("м2"));
                    grid.setCell(TDocGrid::ColQty, r, QString::number(n % 17 + 1));
                    grid.setCell(TDocGrid::ColPrice, r, QStringLiteral("350,50"));
                    grid.setCell(TDocGrid::ColIdRas, r, QString::number(n % kRates + 1));
                    grid.setCell(TDocGrid::ColNamePrice, r, QStringLiteral("resurs1"));
                    put(QString(), QStringLiteral("Штукатурка стен по сетке, вариант %1").arg(n));
                    editCellDone(grid, st, TDocGrid::ColQty, r - 1);
                }
                put(KindSubTotal, QString());
            }
            put(KindSectionTotal, QString());
        }
        // Starts in the middle and steps past heading or total rows to the first work row.
        editRow = 2500;
        while (!grid.isWork(editRow))
            ++editRow;
        // Once per rate rather than once per item, and before the totals are calculated.
        for (int rate = 1; rate <= kRates; ++rate)
            SearchAndWriteResurse(smeta, price, grid, QString::number(rate), QStringLiteral("resurs1"));
        SetNumRazdel(grid, st);
        Calculated2(smeta, smeta, grid, st);
        Calculated1(grid, smeta, st, words);
    }
};

Doc& doc()
{
    // The benchmark library may call a function several times to settle the iteration count; the
    // static keeps the costly build to one.
    static Doc d;
    return d;
}

void BM_EditAndRecompute(benchmark::State& state)
{
    Doc& d = doc();
    int q = 1;
    for (auto _ : state) {
        // Gives 2, 3, ... 50, 1, 2, so each pass writes a quantity different from the one before.
        d.grid.setCell(TDocGrid::ColQty, d.editRow, QString::number(q++ % 50 + 1));
        // Materials are rewritten only if the edit reports that they are affected.
        const EditDone done = editCellDone(d.grid, d.st, TDocGrid::ColQty, d.editRow);
        if (done.resources)
            SearchAndWriteResurse(d.smeta, d.price, d.grid, done.recRas, done.namePrice);
        SetNumRazdel(d.grid, d.st);
        Calculated2(d.smeta, d.smeta, d.grid, d.st);
        Calculated1(d.grid, d.smeta, d.st, d.words);
        benchmark::DoNotOptimize(d.st.documentTotal);
    }
    state.counters["rows"] = d.grid.dataRowCount();
}
BENCHMARK(BM_EditAndRecompute)->Unit(benchmark::kMillisecond);

// The same recalculation without the edit; the difference from BM_EditAndRecompute is the cost of
// the edit and its materials.
void BM_TotalsOnly(benchmark::State& state)
{
    Doc& d = doc();
    for (auto _ : state) {
        SetNumRazdel(d.grid, d.st);
        Calculated2(d.smeta, d.smeta, d.grid, d.st);
        Calculated1(d.grid, d.smeta, d.st, d.words);
        benchmark::DoNotOptimize(d.st.documentTotal);
    }
}
BENCHMARK(BM_TotalsOnly)->Unit(benchmark::kMillisecond);

void BM_GridShown(benchmark::State& state)
{
    Doc& d = doc();
    for (auto _ : state) {
        // Built inside the loop, so construction and destruction of the view are timed too.
        TDocGridView view(d.grid, d.st);
        view.resize(1200, 800);
        view.show();
        view.reloadDocument();
        // grab() paints at once, without waiting for the event loop.
        QImage img = view.grab().toImage();
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_GridShown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed. A value given by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
