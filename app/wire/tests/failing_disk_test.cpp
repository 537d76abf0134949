// The whole window when the machine fails under it: a command on a full home disk shows a box that
// names the cause and keeps every typed row; an error that ends the program anyway leaves a copy
// of the document; a start on a home the program cannot use says why and ends cleanly. Full and
// read-only disks are tmpfs and bind mounts in a mount namespace of a child run (root only).
#include "app/Form1_f.h"
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "app/wire/Workspace.h"
#include "app/wire/tests/StartedWindow.h"
#include "dbstore/ModuleSQL_m.h"
#include "estimate/DocGrid.h"
#include "estimate/files/DocFiles.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePage.h"
#include "platform/Services.h"
#include "platform/tests/KillRun.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

using vort::test::TempDir;

namespace {

bool runningAsRoot() { return ::geteuid() == 0; }

// What Python's sqlite3 reads of the document rows' names in a base (empty when unreadable).
QStringList rowNamesByPython(const QString& base)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3,sys\n"
                            "c=sqlite3.connect('file:'+sys.argv[1]+'?mode=ro',uri=True)\n"
                            "assert c.execute('PRAGMA integrity_check').fetchone()[0]=='ok'\n"
                            "cols=[r[1] for r in c.execute('PRAGMA table_info(smeta)')]\n"
                            "for r in c.execute('SELECT * FROM smeta ORDER BY rowid'):\n"
                            "    print('|'.join(str(v) for v in r))\n"),
             base});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Every cell text of a workbook as openpyxl reads it, one a line.
QString workbookTextByOpenpyxl(const QString& xlsx)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import openpyxl,sys\n"
                            "wb=openpyxl.load_workbook(sys.argv[1])\n"
                            "for ws in wb.worksheets:\n"
                            "    for row in ws.iter_rows(values_only=True):\n"
                            "        for v in row:\n"
                            "            if v is not None: print(v)\n"),
             xlsx});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString englishIn(const QString& text, const QStringList& paths) { return vort::test::latinWordsIn(text, paths); }

void addRow(TWorkspace& ws, const QString& name)
{
    TEstimatePage* page = ws.estimatePage();
    page->ToolAddRowDocClick();
    auto* gm = page->StringGridDoc->docModel();
    gm->setData(gm->index(TDocGridModel::viewRow(ws.grid().lastRow()), TDocGrid::ColName), name, Qt::EditRole);
}

QStringList typedRows(TWorkspace& ws)
{
    QStringList out;
    const TDocGrid& g = ws.grid();
    for (int r = 0; r < g.rowCount(); ++r)
        if (g.cell(TDocGrid::ColName, r).startsWith(QStringLiteral("Набрано ")))
            out << g.cell(TDocGrid::ColName, r);
    return out;
}

// Fills the disk of folder with one file; returns its path.
QString fillDisk(const QString& folder)
{
    const QString filler = folder + QStringLiteral("/.filler");
    QFile f(filler);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return filler;
    const QByteArray block(64 * 1024, '\0');
    while (f.write(block) == block.size() && f.flush()) {
    }
    // The last blocks, one page at a time.
    const QByteArray page(4096, '\0');
    while (f.write(page) == page.size() && f.flush()) {
    }
    f.close();
    return filler;
}

// Clicks the tool bar button of an action as the user does: the click goes through the event
// loop and so through the program's error boundary.
void clickToolButton(TForm1& form, const QString& actionName)
{
    QAction* a = form.findChild<QAction*>(actionName);
    ASSERT_NE(a, nullptr) << actionName.toStdString();
    QWidget* button = nullptr;
    for (QToolBar* tb : form.findChildren<QToolBar*>())
        if (QWidget* w = tb->widgetForAction(a))
            button = w;
    ASSERT_NE(button, nullptr) << actionName.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Run by the test below with its temporary folders (the home among them) on a small tmpfs.
TEST(FailingDisk, ChildExcelOnAFullHome)
{
    if (qEnvironmentVariableIsEmpty("VORT_FULL_HOME_CHILD"))
        GTEST_SKIP() << "run by ExcelOnAFullHomeSaysSoAndKeepsTheTypedRows";
    TStartedWindow w(QSize(1300, 740));
    ASSERT_TRUE(w.started);
    const QStringList typed{QStringLiteral("Набрано 1: штукатурка"), QStringLiteral("Набрано 2: грунтовка")};
    for (const QString& t : typed)
        addRow(w.ws, t);
    ASSERT_TRUE(w.form.spdSave->isEnabled());
    const QString filler = fillDisk(w.home.path());

    w.messages.shown.clear();
    clickToolButton(w.form, QStringLiteral("spdExcel"));
    vort::test::announceStep("alive");
    ASSERT_FALSE(w.messages.shown.isEmpty());
    const QString box = w.messages.shown.last().text;
    EXPECT_EQ(w.messages.shown.last().icon, vort::Icon::Error);
    EXPECT_TRUE(box.contains(QStringLiteral("не осталось свободного места"))) << box.toStdString();
    EXPECT_TRUE(box.contains(w.home.path())) << box.toStdString();
    EXPECT_EQ(englishIn(box, {w.home.path()}), QString()) << box.toStdString();
    EXPECT_EQ(typedRows(w.ws), typed);
    EXPECT_TRUE(w.form.spdSave->isEnabled());
    EXPECT_TRUE(w.shell.opened.isEmpty());

    // Room again: the same command writes the workbook with every typed row.
    QFile::remove(filler);
    w.messages.shown.clear();
    clickToolButton(w.form, QStringLiteral("spdExcel"));
    ASSERT_EQ(w.shell.opened.size(), 1) << w.messages.lastText().toStdString();
    const QString cells = workbookTextByOpenpyxl(w.shell.opened[0]);
    for (const QString& t : typed)
        EXPECT_TRUE(cells.contains(t)) << cells.toStdString();
    vort::test::announceStep("exported");

    // The disk fills again and an error ends the program after all: the typed document is kept
    // in the private runtime folder, as the home has no room.
    fillDisk(w.home.path());
    addRow(w.ws, QStringLiteral("Набрано 3: покраска"));
    QTimer::singleShot(0, []() noexcept { throw std::logic_error("an error outside every command"); });
    QTest::qWait(2000);
    vort::test::announceStep("notEnded");
}

TEST(FailingDisk, ExcelOnAFullHomeSaysSoAndKeepsTheTypedRows)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root: the full home is a small tmpfs in a mount namespace";
    TempDir dir;
    const QString tmp = dir.file("tmp"), runtime = dir.file("runtime");
    QDir().mkpath(tmp);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_FULL_HOME_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The runtime folder is the parent's, so that a copy kept there is seen afterwards.
    const QString script = QStringLiteral("mount -t tmpfs -o size=48m tmpfs '%1' || exit 97").arg(tmp);
    const vort::test::ChildRun run = vort::test::runChildTest(QStringLiteral("FailingDisk.ChildExcelOnAFullHome"), env,
                                                              -1, 9, vort::test::inMountNamespace(script));
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.steps, (QStringList{QStringLiteral("alive"), QStringLiteral("exported")}));

    QStringList copies;
    for (QDirIterator it(runtime + QStringLiteral("/vort-8/recovery"), {QStringLiteral("*.sim")}, QDir::Files); it.hasNext();)
        copies << it.next();
    ASSERT_EQ(copies.size(), 1);
    const QString rows = rowNamesByPython(copies[0]).join('\n');
    for (const char* t : {"Набрано 1: штукатурка", "Набрано 2: грунтовка", "Набрано 3: покраска"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(t))) << rows.toStdString();
}

// Run by the test below: an error no command boundary catches (a function that may not throw).
TEST(FailingDisk, ChildEndedByAnError)
{
    if (qEnvironmentVariableIsEmpty("VORT_ENDED_CHILD"))
        GTEST_SKIP() << "run by AnErrorThatEndsTheProgramLeavesTheTypedDocument";
    TStartedWindow w(QSize(1300, 740));
    ASSERT_TRUE(w.started);
    addRow(w.ws, QStringLiteral("Набрано перед аварией"));
    vort::test::announceStep("typed");
    QTimer::singleShot(0, []() noexcept { throw std::logic_error("an error outside every command"); });
    QTest::qWait(2000);
    vort::test::announceStep("notEnded");
}

TEST(FailingDisk, AnErrorThatEndsTheProgramLeavesTheTypedDocument)
{
    TempDir dir;
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_ENDED_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    const vort::test::ChildRun run = vort::test::runChildTest(QStringLiteral("FailingDisk.ChildEndedByAnError"), env);
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.steps, QStringList{QStringLiteral("typed")});
    QStringList copies;
    for (QDirIterator it(dir.path(), {QStringLiteral("*.sim")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        copies << it.next();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].contains(QStringLiteral("/Sm/Autosave/"))) << copies[0].toStdString();
    EXPECT_TRUE(rowNamesByPython(copies[0]).join('\n').contains(QStringLiteral("Набрано перед аварией")));
}

// Run by the test below with the home it names made unusable.
TEST(FailingDisk, ChildStartOnAnUnusableHome)
{
    const QString home = qEnvironmentVariable("VORT_UNUSABLE_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by AStartOnAnUnusableHomeSaysWhyAndEnds";
    vort::ScriptedMessages messages;
    TSingleInstance single;
    bool windowMade = false;
    const int rc = runProgram(TStartArgs{home, {}}, single, messages, QString(), [&](TForm1& f) {
        windowMade = true;
        QTimer::singleShot(0, &f, [&f] { f.close(); });
    });
    EXPECT_EQ(rc, 1);
    EXPECT_FALSE(windowMade);
    ASSERT_EQ(messages.shown.size(), 1);
    const QString box = messages.shown[0].text;
    std::printf("BOX %s\n", box.toUtf8().constData());
    EXPECT_TRUE(box.contains(qEnvironmentVariable("VORT_UNUSABLE_WORDS"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("повреждён"))) << box.toStdString();
    EXPECT_EQ(englishIn(box, {home}), QString()) << box.toStdString();
    vort::test::announceStep("refused");
}

// A home on a full disk, on a read-only disk, or too deep for SQLite: one box that says why and
// a clean end; the healthy bases of the read-only home are as they were.
TEST(FailingDisk, AStartOnAnUnusableHomeSaysWhyAndEnds)
{
    TempDir dir;
    const QString seed = dir.file("seed");
    {
        // A home whose bases were made and closed again: healthy.
        createHomeFolders(seed);
        TModuleSQL m(seed);
        for (TSqlConnection* c : {&m.FDConnectionSmeta, &m.FDConnectionPrice, &m.FDConnectionPeople})
            c->open();
    }
    ASSERT_TRUE(QFileInfo::exists(seed + "/Sp/smeta.db"));
    QString deep = dir.path();
    for (char c : {'d', 'e', 'f', 'g'})
        deep += "/" + QString(120, QLatin1Char(c));
    QDir().mkpath(deep);
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), seed + "/.", deep});

    struct Case {
        const char* name;
        QString home;
        QString words;
        QString script;  // empty: no mount needed
    };
    const QString full = dir.file("full"), ro = dir.file("ro");
    QDir().mkpath(full);
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), seed, ro});
    const QList<Case> cases{
        {"path too long", deep, QStringLiteral("слишком длинный"), {}},
        {"full disk", full, QStringLiteral("не осталось свободного места"),
         QStringLiteral("mount -t tmpfs -o size=2m tmpfs '%1' || exit 97\ncp -a '%2/.' '%1' || exit 98\n"
                        "dd if=/dev/zero of='%1/.filler' bs=4k 2>/dev/null")
             .arg(full, seed)},
        {"read-only disk", ro, QStringLiteral("только для чтения"),
         QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' || exit 97").arg(ro)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.script.isEmpty() && !runningAsRoot()) {
            std::printf("skipped %s: needs root for a mount namespace\n", c.name);
            continue;
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("VORT_UNUSABLE_HOME"), c.home);
        env.insert(QStringLiteral("VORT_UNUSABLE_WORDS"), c.words);
        const QStringList wrapper = c.script.isEmpty() ? QStringList() : vort::test::inMountNamespace(c.script);
        const vort::test::ChildRun run = vort::test::runChildTest(QStringLiteral("FailingDisk.ChildStartOnAnUnusableHome"),
                                                                  env, -1, 9, wrapper);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.steps, QStringList{QStringLiteral("refused")});
    }
    // The read-only home's bases are as they were.
    for (const QString& base : QDir(ro + "/Sp").entryList({QStringLiteral("*.db")}, QDir::Files)) {
        SCOPED_TRACE(base.toStdString());
        QFile a(seed + "/Sp/" + base), b(ro + "/Sp/" + base);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
    }
}
