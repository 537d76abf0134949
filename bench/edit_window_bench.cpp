// One quantity edit in the real main window (offscreen) with its repaint, on a document of 5,000
// and 50,000 rows: sections of two sub-sections, rates that consume materials, coefficients and
// VAT ticked. The edit goes in as the cell editor commits it; the window then recomputes and paints.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "app/frames/Form1Frames.h"
#include "app/wire/Workspace.h"
#include "dbstore/ModuleSQL_m.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/DocGrid.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Shared by the price list and the document: rates are numbered 1 to 400 in both, so every item of
// the document finds its resources.
constexpr int kRates = 400;

void openEveryBase(TModuleSQL& m)
{
    for (TSqlConnection* c : m.connectionsInCloseOrder())
        c->open();
}

// Resources of every rate in the home's first list: three materials each out of 120.
void fillResources(const QString& home)
{
    // The module is opened and closed first so that price.db has its resurs1 table, which the
    // inserts below take for granted. Closing it leaves the file to the separate connection that
    // follows.
    TModuleSQL m(home);
    openEveryBase(m);
    m.closeAll();
    vort::SqlDb price;
    price.open(home + QStringLiteral("/Sp/price.db"));
    vort::SqlTransaction tr(price);
    // Rate 1 takes materials 3, 4 and 5, rate 40 takes 0, 1 and 2, and rate 41 starts again at 3.
    // The 1,200 rows thus spread evenly, each of the 120 materials serving 10 rates.
    for (int r = 1; r <= kRates; ++r)
        for (int k = 0; k < 3; ++k)
            price.exec(QStringLiteral("INSERT INTO resurs1 (name, edizm, cena, ras, norma) VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("Материал %1").arg((r * 3 + k) % 120), QStringLiteral("кг"),
                        QStringLiteral("12,5"), QString::number(r), QStringLiteral("0,35")});
    tr.commit();
}

// A saved document of `rows` rows made by the program and then filled in its file: sections of
// two sub-sections with 22 items each, every item a rate with resources.
QString makeDocument(const QString& folder, int rows)
{
    // Made in two stages: the program saves a one-row document, which gives a file with its own
    // tables, and then the rows are written straight into it with SQL, far quicker than entering
    // them through the window.
    const QString file = folder + QStringLiteral("/Смета %1.sim").arg(rows);
    {
        // This block has a home of its own, and its end destroys the form and the module before
        // the file is opened again below.
        QTemporaryDir dir;
        TMainState state;
        TModuleSQL module(dir.path());
        vort::ScriptedMessages messages;
        FixedAccountKey keys;
        vort::RecordingShell shell;
        TForm1 form(state, module, messages, keys, TStartArgs{dir.path(), {}});
        TWorkspace ws(form, messages, shell);
        form.show();
        QElapsedTimer t;
        t.start();
        // Startup finishes through events, so they are pumped here, for 10 seconds at most.
        while (!state.StartupDone && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        TEstimatePage* page = ws.estimatePage();
        page->ToolAddRowDocClick();
        auto* m = page->StringGridDoc->docModel();
        const int row = TDocGridModel::viewRow(ws.grid().lastRow());
        m->setData(m->index(row, TDocGrid::ColName), QStringLiteral("Штукатурка"), Qt::EditRole);
        // Stands in for the file dialog, which would otherwise wait for a user; the save goes to
        // `file`.
        ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
        ws.documentFiles().spdSaveKakClick();
        // Set before close(), so that a question asked on closing gets No and does not hold up the
        // run.
        messages.defaultAnswer = vort::Answer::No;
        form.close();
    }
    vort::SqlDb db;
    db.open(file);
    vort::SqlTransaction tr(db);
    // Only the rows go; the tables the program made stay and are filled again below.
    db.exec(QStringLiteral("DELETE FROM smeta"));
    db.exec(QStringLiteral("DELETE FROM koef"));
    // Values are bound by position, in the column order of the INSERT below: checked, title,
    // value, type, actionn, NumOrProc, radio. Numbers are text with a decimal comma.
    const QVariantList koef[] = {
        {"-1", "Удорожание материалов", "7", "2", "inc", "proc", "0"},
        {"-1", "Скидка на работы", "10", "0", "dec", "proc", "0"},
        {"-1", "Районный коэффициент", "1,15", "1", "inc", "num", "0"},
        {"-1", "Накладные расходы", "14", "1", "inc", "proc", "0"},
        {"-1", "НДС, %", "20", "1", "inc", "proc", "0"},
    };
    for (const auto& k : koef)
        db.exec(QStringLiteral("INSERT INTO koef (checked, title, value, type, actionn, NumOrProc, radio) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                k);
    // pos numbers every row written, titles and totals included; n counts the items alone and
    // drives their quantities and rates.
    int pos = 0, n = 0;
    // The statement has ten placeholders: three filled here and seven from `item`, which must hold
    // exactly seven values. Titles and totals pass none and get seven NULLs, so their idRas stays
    // empty.
    auto put = [&](const QString& kind, const QString& name, const QVariantList& item = {}) {
        ++pos;
        QVariantList v{QString::number(pos), name, kind};
        if (item.isEmpty())
            v << QVariant() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant();
        else
            v << item;
        db.exec(QStringLiteral("INSERT INTO smeta (numpos, nameras, section, edras, edizm, kolvo, price, summa, "
                               "idRas, NamePrice) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                v);
    };
    // The limit is tested only between sections, so the last one is always complete. A section has
    // 1 + 2 * (1 + 22 + 1) + 1 = 50 rows: 5,000 rows make 100 sections, while a request for 60
    // would give 100 rows.
    for (int s = 0; pos < rows; ++s) {
        put(QStringLiteral("br"), QStringLiteral("РАЗДЕЛ %1. КОМНАТА %1").arg(s + 1));
        for (int p = 0; p < 2; ++p) {
            put(QStringLiteral("bp"), QStringLiteral("       § %1.%2. стены").arg(s + 1).arg(p + 1));
            for (int i = 0; i < 22; ++i, ++n) {
                // Quantities run from 1 to 17. For n = 2 the quantity is 3 and the sum 3 * 350.5 =
                // "1051,50"; QString::number writes a point, which is replaced by the comma the
                // document uses. The rate wraps as well: n = 399 gives 400 and n = 400 gives 1
                // again.
                const int qty = n % 17 + 1;
                put(QString(), QStringLiteral("Штукатурка стен по сетке, вариант %1").arg(n),
                    {QStringLiteral("3-%1").arg(n % kRates + 1), QStringLiteral("м2"), QString::number(qty),
                     QStringLiteral("350,5"), QString::number(qty * 350.5, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')),
                     QString::number(n % kRates + 1), QStringLiteral("resurs1")});
            }
            put(QStringLiteral("ip"), QStringLiteral("              Итого по § %1.%2").arg(s + 1).arg(p + 1));
        }
        put(QStringLiteral("ir"), QStringLiteral("Итого по разделу %1").arg(s + 1));
    }
    tr.commit();
    return file;
}

// The whole program on one home and one document. The form is built from the state, module,
// messages and keys above it, and the workspace from the form and frames, so the order of the
// members must stay.
struct Program {
    TMainState state;
    TModuleSQL module;
    vort::ScriptedMessages messages;
    FixedAccountKey keys;
    vort::RecordingShell shell;
    TForm1 form;
    TForm1Frames frames{form, messages, shell};
    std::unique_ptr<TWorkspace> ws;
    Program(const QString& home, const QString& doc)
        : module(home), form(state, module, messages, keys, TStartArgs{home, doc})
    {
        ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
    }
    ~Program()
    {
        // The timer is stopped first so that it cannot fire during the closing. The workspace is
        // released after the form has closed but while the form and frames it was built from still
        // exist.
        form.TimerPrice->stop();
        messages.defaultAnswer = vort::Answer::No;
        form.close();
        ws.reset();
    }
};

// All the preparation lies outside the loop, but the library may call this function several times
// to settle the number of iterations, and each call builds the home and document anew.
void BM_WindowQuantityEdit(benchmark::State& st)
{
    const int rows = int(st.range(0));
    QTemporaryDir home, docs;
    // Must come before Program, which opens the bases of the same home.
    fillResources(home.path());
    const QString doc = makeDocument(docs.path(), rows);
    Program p(home.path(), doc);
    p.form.resize(1366, 740);
    p.form.showAtStart();
    QElapsedTimer guard;
    guard.start();
    // The rows being in the grid is not enough: a window that is not exposed is not painted, and
    // the repaint would drop out of the measurement. windowHandle() is null until the native
    // window exists, so it is tested first.
    auto loaded = [&] {
        return p.state.StartupDone && p.ws->grid().dataRowCount() >= rows && p.form.windowHandle() &&
               p.form.windowHandle()->isExposed();
    };
    while (!loaded() && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!loaded()) {
        st.SkipWithError("the document was not shown");
        return;
    }
    TDocGrid& grid = p.ws->grid();
    TDocGridView* view = p.ws->estimatePage()->StringGridDoc;
    TDocGridModel* model = view->docModel();
    // Starts in the middle and walks down to the first item that has a rate, as only such a row
    // brings materials into the recalculation. In the file at most four title and total rows stand
    // between two items, so the search is short.
    int row = grid.rowCount() / 2;
    while (!grid.isWork(row) || grid.cell(TDocGrid::ColIdRas, row).isEmpty())
        ++row;
    // The cell is brought into view, so that the edit has something to repaint, and the events
    // this causes are dealt with before the timing starts.
    view->goToCell(TDocGrid::ColQty, row);
    view->scrollTo(model->index(TDocGridModel::viewRow(row), TDocGrid::ColQty));
    QCoreApplication::processEvents();
    int q = 1;
    for (auto _ : st) {
        // The values run 2, 3 and so on to 50, then 1, so two passes in a row never enter the same
        // quantity and each one is a real change.
        model->setData(model->index(TDocGridModel::viewRow(row), TDocGrid::ColQty), QString::number(q++ % 50 + 1),
                       Qt::EditRole);
        // The repaint the edit asked for.
        QCoreApplication::processEvents();
    }
    st.counters["rows"] = grid.dataRowCount();
}
BENCHMARK(BM_WindowQuantityEdit)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A platform already chosen in the environment is kept; offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // QApplication and Initialize() have each removed the arguments they know. Anything left is
    // reported and ends the run, so a mistyped flag does not start a long measurement.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
