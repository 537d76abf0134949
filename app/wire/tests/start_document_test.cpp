// A large document given at start: its first screen comes with the window, the rest arrives in
// steps while the user works, and whatever the user does meanwhile (an edit, a save, a row put in)
// ends with every row of the file in its place. The file is read back by Python's sqlite3.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "app/frames/Form1Frames.h"
#include "app/wire/Workspace.h"
#include "app/wire/tests/StartedWindow.h"
#include "dbstore/ModuleSQL_m.h"
#include "estimate/DocGrid.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

using vort::test::waitFor;

struct Row {
    QString name, qty;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << r.name.toStdString() << " | " << r.qty.toStdString();
}

// The estimate's rows of a saved file, in its own order, as Python's sqlite3 reads them.
QVector<Row> fileRows(const QString& file) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sqlite3, json, sys\n"
                             "c = sqlite3.connect(sys.argv[1])\n"
                             "print(json.dumps([[r[0] or '', r[1] or ''] for r in "
                             "c.execute('SELECT nameras, kolvo FROM smeta ORDER BY rowid')]))\n"),
              file});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    QVector<Row> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(py.readAllStandardOutput()).array())
        out.append({v.toArray().at(0).toString(), v.toArray().at(1).toString()});
    return out;
}

QVector<Row> gridRows(const TDocGrid& g) {
    QVector<Row> out;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r)
        out.append({g.cell(TDocGrid::ColName, r), g.cell(TDocGrid::ColQty, r)});
    return out;
}

void edit(TEstimatePage* page, int col, int gridRow, const QString& text) {
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(gridRow), col), text, Qt::EditRole);
}

// A saved estimate of `rows` rows, each with a name of its own and a quantity, made by the
// program and grown in its file.
QString makeLargeDocument(const QString& folder, int rows) {
    const QString file = folder + QStringLiteral("/Большая смета.sim");
    {
        TStartedWindow w;
        EXPECT_TRUE(w.started);
        TEstimatePage* page = w.ws.estimatePage();
        page->ToolAddRazdelClick();
        page->ToolAddRowDocClick();
        const int r = w.ws.grid().lastRow();
        edit(page, TDocGrid::ColName, r, QStringLiteral("Позиция 1"));
        edit(page, TDocGrid::ColPrice, r, QStringLiteral("640,4"));
        edit(page, TDocGrid::ColQty, r, QStringLiteral("1"));
        w.ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
        EXPECT_TRUE(w.ws.documentFiles().spdSaveKakClick());
    }
    vort::SqlDb db;
    db.open(file);
    db.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO smeta (numpos, edras, nameras, edizm, kolvo, price, summa, idRas, NamePrice, KoefBrig, "
                "section, machine, mat, total, laboriousness, idwork) "
                "SELECT i, edras, 'Позиция ' || i, edizm, (i % 97) + 1, price, summa, idRas, NamePrice, KoefBrig, "
                "section, machine, mat, total, laboriousness, idwork FROM n, "
                "(SELECT * FROM smeta WHERE nameras = 'Позиция 1')"),
            {rows - 1});
    db.close();
    return file;
}

// The program as main() makes it, started with a document.
struct StartWith {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form;
    TForm1Frames frames{form, messages, shell};
    std::unique_ptr<TWorkspace> ws;

    explicit StartWith(const QString& file) : form(state, module, messages, keys, TStartArgs{home.path(), file}) {
        ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
        form.showAtStart();
    }
    ~StartWith() {
        messages.defaultAnswer = vort::Answer::No;
        form.close();
        ws.reset();
    }
    TDocFilesWiring& files() { return ws->documentFiles(); }
    bool firstScreenIn(const QString& caption) {
        return form.PageControl1->tabText(0) == caption && ws->grid().dataRowCount() > 1;
    }
};

// A click as the user makes it: through the application, so that everything watching the
// events sees it.
void click(QWidget* w) {
    ASSERT_TRUE(w);
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QWidget* buttonOf(QAction* a) {
    for (QObject* o : a->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(o))
            if (QWidget* w = bar->widgetForAction(a))
                return w;
    return nullptr;
}

class LargeStartDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new vort::test::TempDir;
        file_ = makeLargeDocument(folder_->path(), kRows);
        rows_ = fileRows(file_);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Enough rows for a first screen and several steps after it.
    static constexpr int kRows = 6000;
    static inline vort::test::TempDir* folder_ = nullptr;
    static inline QString file_;
    static inline QVector<Row> rows_;
};

// The window comes with the document's first rows on its screen while the rest is still on its
// way, and then holds every row of the file, in order, with the totals of the whole.
TEST_F(LargeStartDocument, FirstScreenComesFirstAndEveryRowFollows) {
    ASSERT_GE(rows_.size(), kRows);
    StartWith p(file_);
    ASSERT_TRUE(waitFor([&] { return p.firstScreenIn(QStringLiteral("Большая смета.sim")); }));
    EXPECT_TRUE(p.files().rowsLoading()) << "the whole document was read before the window answered";
    EXPECT_TRUE(p.form.windowHandle() && p.form.windowHandle()->isExposed());
    TDocGridView* view = p.ws->estimatePage()->StringGridDoc;
    const TDocGrid& g = p.ws->grid();
    EXPECT_EQ(view->model()->rowCount(), g.dataRowCount());
    EXPECT_EQ(view->rowAt(0), 0);
    const QVector<Row> first = gridRows(g);
    ASSERT_GE(first.size(), 30);
    EXPECT_EQ(first, rows_.mid(0, first.size()));
    EXPECT_EQ(view->model()->index(0, TDocGrid::ColName).data().toString(), rows_.first().name);

    ASSERT_TRUE(waitFor([&] { return !p.files().rowsLoading(); }));
    EXPECT_EQ(gridRows(g), rows_);
    EXPECT_EQ(view->model()->rowCount(), rows_.size());
    EXPECT_FALSE(p.form.spdSave->isEnabled());
    EXPECT_TRUE(p.messages.shown.isEmpty()) << p.messages.lastText().toStdString();
    // The totals shown are those of the whole document, as a recomputation now gives them.
    const QString total = p.ws->Edit5->text();
    p.ws->estimatePage()->Calculated();
    EXPECT_EQ(p.ws->Edit5->text(), total);
}

// Another file that turns out not to be a document, opened while the rows come in, is refused and
// leaves the open document as it was: its rows go on coming and a save writes them all.
TEST_F(LargeStartDocument, ARefusedFileLeavesTheRowsComing) {
    ASSERT_GE(rows_.size(), kRows);
    vort::test::TempDir copy;
    const QString file = copy.file("Смета.sim");
    ASSERT_TRUE(QFile::copy(file_, file));
    const QString bogus = copy.file("Не смета.sim");
    {
        QFile f(bogus);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a document");
    }
    StartWith p(file);
    ASSERT_TRUE(waitFor([&] { return p.firstScreenIn(QStringLiteral("Смета.sim")); }));
    ASSERT_TRUE(p.files().rowsLoading());
    EXPECT_FALSE(p.files().openDocument(bogus));
    EXPECT_FALSE(p.messages.shown.isEmpty());
    int k = 0;
    while (!rows_[k].name.startsWith(QStringLiteral("Позиция")))
        ++k;
    edit(p.ws->estimatePage(), TDocGrid::ColQty, TDocGrid::FirstDataRow + k, QStringLiteral("777"));
    QVector<Row> expected = rows_;
    expected[k].qty = QStringLiteral("777");
    ASSERT_TRUE(p.files().spdSaveClick()) << p.messages.lastText().toStdString();
    EXPECT_EQ(fileRows(file), expected);
    EXPECT_EQ(gridRows(p.ws->grid()), expected);
}

// Seeded: edits, saves and a row put in at random moments of the loading. The grid ends with every
// row of the file in its order and each edit where it was made; a save made before the last row
// came in wrote the whole document, as Python reads the file.
TEST_F(LargeStartDocument, WorkDuringTheLoadingKeepsEveryRow) {
    ASSERT_GE(rows_.size(), kRows);
    const int seeds = qEnvironmentVariableIntValue("VORT_START_DOC_SEEDS") > 0
                          ? qEnvironmentVariableIntValue("VORT_START_DOC_SEEDS")
                          : 20;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QRandomGenerator rnd{quint32(seed)};
        vort::test::TempDir copy;
        const QString file = copy.file("Смета.sim");
        ASSERT_TRUE(QFile::copy(file_, file));
        StartWith p(file);
        ASSERT_TRUE(waitFor([&] { return p.firstScreenIn(QStringLiteral("Смета.sim")); }));
        TEstimatePage* page = p.ws->estimatePage();
        TDocGrid& g = p.ws->grid();
        QVector<Row> expected = rows_;
        int inserted = 0;
        QVector<Row> saved;  // the grid as a save left it
        const int actions = 1 + int(rnd.bounded(3));
        for (int a = 0; a < actions; ++a) {
            // A random moment: some steps of the loading pass first (or none, or all).
            for (int n = int(rnd.bounded(5)); n > 0; --n)
                QCoreApplication::processEvents();
            const int kind = int(rnd.bounded(3));
            if (kind == 0 || kind == 1) {
                // A quantity typed into a row on the screen (or already arrived).
                int r = TDocGrid::FirstDataRow + int(rnd.bounded(quint32(g.dataRowCount())));
                while (!g.cell(TDocGrid::ColName, r).startsWith(QStringLiteral("Позиция")))
                    r = r + 1 < g.rowCount() ? r + 1 : TDocGrid::FirstDataRow;
                const QString name = g.cell(TDocGrid::ColName, r);
                const QString qty = QString::number(1000 + seed * 10 + a);
                edit(page, TDocGrid::ColQty, r, qty);
                for (Row& e : expected)
                    if (e.name == name)
                        e.qty = qty;
                if (kind == 1) {
                    ASSERT_TRUE(p.form.spdSave->isEnabled());
                    click(buttonOf(p.form.spdSave));
                    EXPECT_FALSE(p.form.spdSave->isEnabled()) << p.messages.lastText().toStdString();
                    saved = gridRows(g);
                    EXPECT_EQ(saved.size(), rows_.size() + inserted) << "a save wrote the document without all its rows";
                }
            } else {
                // A row put in through the row tools: the loading's rows keep their order around it.
                click(buttonOf(page->ToolInsertRowDoc));
                ++inserted;
            }
        }
        ASSERT_TRUE(waitFor([&] { return !p.files().rowsLoading(); }));
        QCoreApplication::processEvents();
        QVector<Row> got = gridRows(g);
        EXPECT_EQ(got.size(), rows_.size() + inserted);
        got.removeIf([](const Row& r) { return r.name.isEmpty(); });
        EXPECT_EQ(got, expected);
        EXPECT_EQ(p.ws->estimatePage()->StringGridDoc->model()->rowCount(), g.dataRowCount());
        if (!saved.isEmpty())
            EXPECT_EQ(fileRows(file), saved);
        EXPECT_TRUE(p.messages.shown.isEmpty()) << p.messages.lastText().toStdString();
    }
}

} // namespace
