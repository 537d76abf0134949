// The program as a user installs it: `cmake --install` into a prefix, the Debian package, the
// desktop's view of its entry and file types, and the installed launcher opening a document.
#include "app/AccountKeyStore.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "app/HomeFolder.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/ui/EstimatePage.h"
#include "app/Form1_f.h"
#include "app/frames/MainViews.h"
#include "schemes/ui/FormShem_f.h"
#include "schemes/ui/SchemesWiring.h"
#include "app/wire/tests/StartedWindow.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "platform/tests/XServer.h"
#include "app/wire/Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The result of one finished program. The code stays -1 when the program could not be started or
// ended by a crash, so a comparison with 0 covers those cases too.
struct ProcRun {
    int code = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects both outputs. The default wait is ten minutes, as whole
// installs and package builds go through here; callers that poll pass a shorter one.
ProcRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int ms = 600000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcRun r;
    // The error text names the program, so a failed check that prints err says which tool is
    // absent.
    if (!p.waitForStarted(10000)) {
        r.err = QStringLiteral("cannot start ") + program;
        return r;
    }
    p.waitForFinished(ms);
    // The exit code of a crashed process means nothing, so it is replaced by -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

using vort::test::XServer;

// Goes through the shared lookup, so each external tool the tests need is found in the same way.
QString tool(const char* name) { return vort::test::findTool(name); }

// The version the build carries: the program's and its place in git, as BuildVersion.cmake makes it.
QString expectedBuildVersion() {
    const QString src = vort::test::sourceDir();
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    // An empty result means "no git version to compare with", and the caller then expects a date
    // stamp.
    if (git.isEmpty() || !QFileInfo::exists(src + QStringLiteral("/.git")))
        return {};
    // The number of commits up to HEAD grows with each commit, which is what lets a later build
    // count as newer.
    const ProcRun count = run(git, {QStringLiteral("-C"), src, QStringLiteral("rev-list"), QStringLiteral("--count"),
                                    QStringLiteral("HEAD")});
    const ProcRun hash = run(git, {QStringLiteral("-C"), src, QStringLiteral("rev-parse"), QStringLiteral("--short=7"),
                                   QStringLiteral("HEAD")});
    if (count.code != 0 || hash.code != 0)
        return {};
    // With 120 commits and the hash abcdef0 the version gets the ending "+git120.abcdef0". The
    // outputs are trimmed because git ends them with a line break.
    return QStringLiteral(VORT_VERSION "+git%1.%2").arg(count.out.trimmed(), hash.out.trimmed());
}

// Checks a build version: the git one when the sources are a checkout, else the date stamp.
void expectBuildVersion(const QString& v) {
    // The pattern for the date stamp asks for the base version, "+date", eight digits, a dot and
    // six digits, with nothing before or after.
    const QString git = expectedBuildVersion();
    if (!git.isEmpty())
        EXPECT_EQ(v, git);
    else
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^" VORT_VERSION "\\+date\\d{8}\\.\\d{6}$")).match(v).hasMatch())
            << v.toStdString();
}

QStringList filesBelow(const QString& dir) {
    // Lists files and folders, hidden ones included, by paths relative to the folder: size() + 1
    // cuts off the folder and the slash after it. A folder that does not exist gives an empty
    // list.
    QStringList out;
    for (QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        out << it.next().mid(dir.size() + 1);
    // The iterator promises no order, so the list is sorted to make a listing from before a run
    // comparable with one from after it.
    out.sort();
    return out;
}

// Takes the row as the document grid counts it and has viewRow() turn it into the model's row. The
// text goes in under the edit role, as if it had been typed into the cell.
void editCell(TEstimatePage* page, int col, int row, const QString& text) {
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(row), col), text, Qt::EditRole);
}

// A saved estimate with one row the installed program must show, written afresh (tests of the
// suite share the folder; saving over a file would ask first).
void writeDocument(const QString& file) {
    QFile::remove(file);
    TStartedWindow w;
    // A failed assertion leaves just this function, not the calling test, so a caller that depends
    // on the file may check for it again.
    ASSERT_TRUE(w.started);
    TWorkspace& ws = w.ws;
    TEstimatePage* page = ws.estimatePage();
    // The section is made first and the row after it, so lastRow() below means the new row in each
    // of the three edits.
    page->ToolAddRazdelClick();
    page->ToolAddRowDocClick();
    // The launcher test searches the program's base for exactly this name; the two texts must stay
    // the same.
    editCell(page, TDocGrid::ColName, ws.grid().lastRow(), QStringLiteral("Шпаклёвка откосов"));
    editCell(page, TDocGrid::ColPrice, ws.grid().lastRow(), QStringLiteral("250"));
    editCell(page, TDocGrid::ColQty, ws.grid().lastRow(), QStringLiteral("4"));
    // Stands in for the file dialog and gives the wanted path whatever is proposed.
    ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ASSERT_TRUE(ws.documentFiles().spdSaveKakClick()) << w.messages.lastText().toStdString();
}

// Reads one value from a base that another process may be making at this moment. While there is
// nothing to read it gives an invalid value, so a caller can poll until isValid() or a comparison
// holds.
QVariant scalarOf(const QString& base, const QString& sql) {
    // Opening a path with no file would make an empty base there, as the scheme test below does on
    // purpose. The check keeps a poll from creating files in the home that is being watched.
    if (!QFileInfo::exists(base))
        return {};
    try {
        vort::SqlDb db;
        db.open(base);
        return db.scalar(sql);
    } catch (const std::exception&) {
        return {};  // still being made by the program
    }
}

// A desktop session with nothing of its own: what xdg-utils then read is the data folders given.
QProcessEnvironment plainDesktop(const QString& dataHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // xdg-utils recognise a desktop by these variables and would then hand the question to that
    // desktop's own tools and settings.
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "XDG_MENU_PREFIX"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // The system's types stay readable, while the types under test come from the data folder set
    // above.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    return env;
}

// The program installed into a scratch prefix, once for the whole suite because the install is
// slow. The tests share the folder, so each one uses file and folder names that do not disturb the
// others.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vort::test::TempDir;
        prefix_ = dir_->file(QStringLiteral("prefix"));
        const ProcRun r = run(tool("cmake"), {QStringLiteral("--install"), vort::test::binaryDir(), QStringLiteral("--prefix"),
                                          prefix_});
        // The result is kept instead of asserted here, and SetUp() then stops each test of the
        // suite when the install failed.
        installed_ = r.code == 0;
        if (!installed_)
            ADD_FAILURE() << r.out.toStdString() << r.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_); }

    // A pointer, so that the folder is removed when the suite ends and not at some point during
    // program exit.
    static inline vort::test::TempDir* dir_ = nullptr;
    static inline QString prefix_;
    static inline bool installed_ = false;
};

TEST_F(Installed, CarriesTheProgramsTheEntryTheIconsAndTheFileTypes) {
    // The one in bin is what users and the menu start; the programs themselves and their helpers
    // lie under libexec.
    for (const char* f : {"bin/vort_8", "libexec/vort-8/vort_8", "libexec/vort-8/pullkit", "libexec/vort-8/vort-xls-reader"}) {
        const QFileInfo fi(prefix_ + QLatin1Char('/') + QLatin1String(f));
        EXPECT_TRUE(fi.isFile() && fi.isExecutable()) << f;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString png = prefix_ + QStringLiteral("/share/icons/hicolor/%1x%1/apps/vort-8.png").arg(size);
        // A missing or broken file gives a null image, and the assertion keeps the pixel checks
        // below from reading one.
        QImage img(png);
        ASSERT_FALSE(img.isNull()) << png.toStdString();
        EXPECT_EQ(img.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "corner of the tile is transparent";
        EXPECT_GT(qAlpha(img.pixel(size / 2, size / 2)), 0);
    }
    const QString entry = prefix_ + QStringLiteral("/share/applications/vort-8.desktop");
    const ProcRun v = run(tool("desktop-file-validate"), {entry});
    EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The line breaks on both sides make this match a whole line, so a longer key that ends in
    // "Name=" does not count.
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Ворт-Смета 8\n")));
    // %f hands over a single file, which fits a command line that refuses two.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=vort_8 %f\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Categories=Office;")));
    EXPECT_TRUE(text.contains(QStringLiteral("application/x-vort-estimate;")));
}

// The file manager's view: a saved document and a scheme file get the program's types, and the
// program's entry is their default application.
TEST_F(Installed, DesktopKnowsTheDocumentAndTheSchemeFiles) {
    // Plays the user's own data folder, so that neither the real one nor the system's is changed.
    const QString data = dir_->file(QStringLiteral("xdg-data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/mime/packages")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
    ASSERT_TRUE(QFile::copy(prefix_ + QStringLiteral("/share/mime/packages/vort-8.xml"),
                            data + QStringLiteral("/mime/packages/vort-8.xml")));
    ASSERT_TRUE(QFile::copy(prefix_ + QStringLiteral("/share/applications/vort-8.desktop"),
                            data + QStringLiteral("/applications/vort-8.desktop")));
    // The queries below read the caches that these two tools generate, not the XML file and the
    // entry themselves. Both have to run after the copying and before the first query.
    ASSERT_EQ(run(tool("update-mime-database"), {data + QStringLiteral("/mime")}).code, 0);
    ASSERT_EQ(run(tool("update-desktop-database"), {data + QStringLiteral("/applications")}).code, 0);

    const QString doc = dir_->file(QStringLiteral("Смета кухни.sim"));
    writeDocument(doc);
    // Checked here as well, because an assertion that failed inside the helper does not end this
    // test.
    ASSERT_TRUE(QFileInfo::exists(doc));
    // A scheme file is a byte copy of the scheme store.
    const QString schm = dir_->file(QStringLiteral("Схема.schm"));
    {
        // The block closes the base before its type is asked for, so the file is complete on disk.
        vort::SqlDb db;
        db.open(schm);
        db.exec(QStringLiteral("CREATE TABLE shema (id INTEGER PRIMARY KEY)"));
    }
    const QProcessEnvironment env = plainDesktop(data);
    const QString xdgMime = tool("xdg-mime");
    // The result is not used: the lookup itself is the point, as xdg-mime calls this tool on its
    // own.
    tool("mimetype");  // what xdg-mime asks outside a desktop session
    EXPECT_EQ(run(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), doc}, env).out.trimmed(),
              QStringLiteral("application/x-vort-estimate"));
    EXPECT_EQ(run(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), schm}, env).out.trimmed(),
              QStringLiteral("application/x-vort-scheme"));
    // The installed entry must be the answer for both types, which needs the cache that
    // update-desktop-database made above.
    for (const char* type : {"application/x-vort-estimate", "application/x-vort-scheme"})
        EXPECT_EQ(run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(type)}, env)
                      .out.trimmed(),
                  QStringLiteral("vort-8.desktop"))
            << type;
    // Another SQLite file stays a plain database.
    const QString other = dir_->file(QStringLiteral("other"));
    {
        // Neither the name nor the table has anything to do with the program, so this file must
        // not be claimed as a scheme or an estimate merely because it is SQLite.
        vort::SqlDb db;
        db.open(other);
        db.exec(QStringLiteral("CREATE TABLE t (a)"));
    }
    EXPECT_EQ(run(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), other}, env).out.trimmed(),
              QStringLiteral("application/vnd.sqlite3"));
}

// Opened from the file manager: the installed launcher starts the program in the home folder it
// last started with and opens the document there; started from the menu it makes ~/Ворт-Смета
// its home and remembers it.
TEST_F(Installed, LauncherOpensTheDocumentInTheRememberedHome) {
    const QString doc = dir_->file(QStringLiteral("Смета для открытия.sim"));
    writeDocument(doc);
    const QString userHome = dir_->file(QStringLiteral("user"));
    // A configuration folder of the test's own, so that the home remembered by the person running
    // the tests is neither read nor changed.
    const QString config = dir_->file(QStringLiteral("config"));
    const QString remembered = dir_->file(QStringLiteral("Мои сметы"));
    ASSERT_TRUE(QDir().mkpath(remembered));
    ASSERT_TRUE(QDir().mkpath(userHome));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable names the home outright, so a value inherited from the shell would hide which
    // home the launcher remembers.
    env.remove(QStringLiteral("VORT_HOME"));
    env.insert(QStringLiteral("HOME"), userHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // The offscreen platform lets the program open its window without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString launcher = prefix_ + QStringLiteral("/bin/vort_8");

    // First start from the menu: no argument, nothing remembered.
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(launcher, {});
        ASSERT_TRUE(p.waitForStarted(10000));
        const QString home = userHome + QStringLiteral("/Ворт-Смета");
        // The count is valid even when it is 0. It becomes readable once the program has made its
        // base with that table, which shows that the home has been set up.
        EXPECT_TRUE(vort::test::waitFor([&] {
            return scalarOf(home + QStringLiteral("/Sp/peoplebase.db"), QStringLiteral("SELECT count(*) FROM LastDoc"))
                .isValid();
        }));
        QFile conf(config + QStringLiteral("/vort/home.conf"));
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
        // trimmed() drops the line break that ends the single line of the file.
        EXPECT_EQ(QString::fromUtf8(conf.readAll()).trimmed(), home);
        // The process is waited for after the kill, so the first program is gone before the file
        // is rewritten and the second one starts.
        p.kill();
        p.waitForFinished(10000);
    }

    // The user moves the home elsewhere (another start remembers it), then opens a document.
    {
        // Truncated, because the file must hold just the new path; what is left of a longer old
        // one would spoil it.
        QFile conf(config + QStringLiteral("/vort/home.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(remembered.toUtf8() + '\n');
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(launcher, {doc});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Two things must hold at once: the newest LastDoc entry names the document by its absolute
    // path, and the working base has the row that writeDocument() typed. The first alone could be
    // true before the rows are loaded.
    const bool opened = vort::test::waitFor([&] {
        const QVariant last = scalarOf(remembered + QStringLiteral("/Sp/peoplebase.db"),
                                       QStringLiteral("SELECT value FROM LastDoc ORDER BY rowid DESC LIMIT 1"));
        const QVariant row = scalarOf(remembered + QStringLiteral("/Sp/smeta.db"),
                                      QStringLiteral("SELECT count(*) FROM smeta WHERE nameras = 'Шпаклёвка откосов'"));
        return last.toString() == QFileInfo(doc).absoluteFilePath() && row.toInt() == 1;
    });
    EXPECT_TRUE(opened) << p.readAllStandardError().toStdString();
    // Opening the document must leave the program running; a crash straight after loading would
    // show here.
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(10000);
}

// A scheme file opened from the file manager reaches the scheme window with its schemes.
TEST(StartArgument, SchemeFileOpensTheSchemeWindowWithItsSchemes) {
    vort::test::TempDir dir;
    const QString schm = dir.file(QStringLiteral("Квартира.schm"));
    {
        // The first program makes two schemes and saves them. The block ends it completely, so the
        // second one below knows them from the file alone.
        TStartedWindow w;
        ASSERT_TRUE(w.started);
        w.ws.schemes()->window().spdNewShemClick();
        w.ws.schemes()->window().spdNewShemClick();
        // The save dialog is replaced, so the click on save runs to its end without a user.
        w.ws.schemes()->askSaveFile = [&](const QString&) { return schm; };
        w.ws.schemes()->window().spdSaveShemClick();
        ASSERT_TRUE(QFileInfo::exists(schm)) << w.messages.lastText().toStdString();
    }
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    // Keeps the key apart from the key store of the machine that runs the test.
    FixedAccountKey keys;
    // The argument goes through the same resolving as on a real start, and the assertion makes
    // sure the file came out as the document to open.
    const TStartArgs args = resolveStartArgs(schm, dir.path(), {}, home.path(), home.path());
    ASSERT_EQ(args.documentFile, schm);
    TForm1 form(state, module, messages, keys, args);
    TWorkspace ws(form, messages, shell);
    // -1 means that the window has not been seen yet, which keeps it apart from a window with no
    // tabs.
    int tabs = -1;
    // A timer fires in whichever event loop is running. It can therefore look at the scheme window
    // and close it even while the start is still under way.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        vort::schemes::ui::TFormShem& w = ws.schemes()->window();
        if (w.isVisible()) {
            tabs = w.TabControl1->count();
            w.close();
        }
    });
    watch.start(50);
    form.show();
    // Waits for both, since the window may appear before or after the start is reported as done.
    ASSERT_TRUE(vort::test::waitFor([&] { return state.StartupDone && tabs >= 0; }));
    // One tab for each of the two clicks on the new scheme button.
    EXPECT_EQ(tabs, 2);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    // Set just before closing, so that a question asked on the way out gets an answer and the test
    // ends.
    messages.defaultAnswer = vort::Answer::No;
    form.close();
}

// The Debian package: built by CPack from the same install, with runtime dependencies found from
// the binaries; installed into an empty root and removed, it leaves none of its files.
TEST(Package, BuildsListsItsFilesAndInstallsAndRemovesCleanly) {
    vort::test::TempDir dir;
    const QString cpack = tool("cpack");
    // -B sends the package to the scratch folder, so the build folder collects no packages from
    // test runs.
    const ProcRun built = run(cpack, {QStringLiteral("--config"), vort::test::binaryDir() + QStringLiteral("/CPackConfig.cmake"),
                                  QStringLiteral("-B"), dir.path()});
    ASSERT_EQ(built.code, 0) << built.out.toStdString() << built.err.toStdString();
    const QStringList debs = QDir(dir.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one, because the name found here is used for everything that follows.
    ASSERT_EQ(debs.size(), 1) << built.out.toStdString();
    const QString deb = dir.file(debs.first());
    // The version is taken from the package's own field, and the file name is checked against it
    // afterwards.
    const QString version = run(tool("dpkg-deb"), {QStringLiteral("--field"), dir.file(debs.first()), QStringLiteral("Version")})
                                .out.trimmed();
    // The build's place in git with the package revision: every rebuild after a commit is newer.
    ASSERT_TRUE(version.endsWith(QStringLiteral("-1"))) << version.toStdString();
    // chopped(2) takes off the revision "-1": 8.0.0+git1.abcdef0-1 becomes 8.0.0+git1.abcdef0,
    // which is the form that the version check expects.
    expectBuildVersion(version.chopped(2));
    EXPECT_TRUE(debs.first().startsWith(QStringLiteral("vort-8_") + version + QLatin1Char('_'))) << debs.first().toStdString();

    const QString dpkgDeb = tool("dpkg-deb");
    // The listing gives each path with a leading "./", hence the form of the names below.
    const ProcRun contents = run(dpkgDeb, {QStringLiteral("--contents"), deb});
    ASSERT_EQ(contents.code, 0);
    for (const char* path : {"./usr/bin/vort_8", "./usr/libexec/vort-8/vort_8", "./usr/libexec/vort-8/pullkit", "./usr/libexec/vort-8/vort-xls-reader",
                             "./usr/share/applications/vort-8.desktop", "./usr/share/mime/packages/vort-8.xml",
                             "./usr/share/icons/hicolor/48x48/apps/vort-8.png",
                             "./usr/share/icons/hicolor/256x256/apps/vort-8.png"})
        EXPECT_TRUE(contents.out.contains(QLatin1String(path))) << path;

    // These names are not written by hand: they come from the libraries the binaries link to and
    // from what the program runs. Just the package names are looked for, without version limits.
    const QString depends = run(dpkgDeb, {QStringLiteral("--field"), deb, QStringLiteral("Depends")}).out;
    for (const char* pkg : {"libqt6widgets6", "libsqlite3-0", "libzip4", "libcurl4", "libvmime1", "libmariadb3",
                            "qt6-qpa-plugins", "xdg-utils"})
        EXPECT_TRUE(depends.contains(QLatin1String(pkg))) << pkg << " in " << depends.toStdString();
    // A dependency on a development package would make users install headers and compilers' files.
    EXPECT_FALSE(depends.contains(QLatin1String("-dev"))) << depends.toStdString();
    const QString maintainer = run(dpkgDeb, {QStringLiteral("--field"), deb, QStringLiteral("Maintainer")}).out.trimmed();
    // A name, a blank and an address in angle brackets whose host has a dot and an ending of two
    // letters or more. A bare machine name fails this, but localhost.localdomain would pass, which
    // is why the next check refuses localhost separately.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^<>@]+ <[a-z.-]+@[a-z0-9-]+(\\.[a-z0-9-]+)*\\.[a-z]{2,}>$"))
                    .match(maintainer)
                    .hasMatch())
        << maintainer.toStdString();
    EXPECT_FALSE(maintainer.contains(QLatin1String("localhost")));
    for (const char* path : {"./usr/share/doc/vort-8/copyright", "./usr/share/doc/vort-8/changelog.Debian.gz",
                             "./usr/share/man/man1/vort_8.1.gz", "./usr/share/metainfo/ru.vort_smeta.vort8.metainfo.xml"})
        EXPECT_TRUE(contents.out.contains(QLatin1String(path))) << path;

    // Debian's own checker finds no error, and none of its hardening tags.
    const ProcRun lint = run(tool("lintian"), {QStringLiteral("--display-info"), QStringLiteral("--no-tag-display-limit"), deb});
    // The lines are judged, not the exit code. Errors start with "E: ", while the hardening tags
    // count at any level, which is why information tags are switched on too.
    QStringList errors;
    for (const QString& line : lint.out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("E: ")) || line.contains(QLatin1String("hardening-")))
            errors << line;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // An empty list of errors proves nothing if the checker did not work, so its output must name
    // the package or its exit code must be 0.
    EXPECT_TRUE(lint.out.contains(QLatin1String("vort-8")) || lint.code == 0) << lint.err.toStdString();

    // The hardening Debian builds with, in both programs as packaged.
    const QString unpacked = dir.file(QStringLiteral("unpacked"));
    // -x only unpacks the files; no maintainer script runs.
    ASSERT_EQ(run(dpkgDeb, {QStringLiteral("-x"), deb, unpacked}).code, 0);
    const QString readelf = tool("readelf");
    for (const char* program : {"vort_8", "pullkit"}) {
        SCOPED_TRACE(program);
        const QString bin = unpacked + QStringLiteral("/usr/libexec/vort-8/") + QLatin1String(program);
        // The three listings answer different questions: the segments show relro, the dynamic
        // section shows immediate binding, and the dynamic symbols show which checking functions
        // the program imports.
        const QString segments = run(readelf, {QStringLiteral("-lW"), bin}).out;
        const QString dynamic = run(readelf, {QStringLiteral("-dW"), bin}).out;
        const QString symbols = run(readelf, {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), bin}).out;
        EXPECT_TRUE(segments.contains(QLatin1String("GNU_RELRO"))) << "-z relro";
        // readelf prints the flag in one of two forms, BIND_NOW under FLAGS or NOW under FLAGS_1,
        // and either one will do.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("FLAGS.*\\bNOW\\b|BIND_NOW")).match(dynamic).hasMatch()) << "-z now";
        EXPECT_TRUE(symbols.contains(QLatin1String("__stack_chk_fail"))) << "-fstack-protector-strong";
    }
    // The fortified calls themselves (lintian's tag covers the functions left unprotected).
    const QString mainSymbols = run(readelf, {QStringLiteral("--dyn-syms"), QStringLiteral("-W"),
                                              unpacked + QStringLiteral("/usr/libexec/vort-8/vort_8")}).out;
    // A name like __memcpy_chk matches. The part in brackets keeps out names that start with
    // __stack_, so that the stack protector cannot stand in for fortified calls.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("__(?!stack_)\\w+_chk\\b")).match(mainSymbols).hasMatch()) << "_FORTIFY_SOURCE";
    {
        QFile copyright(unpacked + QStringLiteral("/usr/share/doc/vort-8/copyright"));
        ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(copyright.readAll());
        EXPECT_TRUE(text.startsWith(QLatin1String("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")));
        EXPECT_TRUE(text.contains(QLatin1String("Tango")) && text.contains(QLatin1String("License: public-domain")));
    }
    // The changelog must open with the version of this very package, which ties the two together
    // for each build.
    const ProcRun changelog = run(tool("gzip"), {QStringLiteral("-dc"), unpacked + QStringLiteral("/usr/share/doc/vort-8/changelog.Debian.gz")});
    EXPECT_TRUE(changelog.out.startsWith(QStringLiteral("vort-8 (") + version + QStringLiteral(") "))) << changelog.out.toStdString();

    // Install and remove into a root of its own; the maintainer scripts run against that root.
    const QString root = dir.file(QStringLiteral("root"));
    // A dpkg database of its own: these folders and a status file are what dpkg expects to find,
    // and the empty status file means that no package is installed.
    const QString admin = dir.file(QStringLiteral("admin"));
    for (const char* d : {"updates", "info", "triggers"})
        ASSERT_TRUE(QDir().mkpath(admin + QLatin1Char('/') + QLatin1String(d)));
    QFile(admin + QStringLiteral("/status")).open(QIODevice::WriteOnly);
    // What a Debian system has before: the freedesktop types the MIME database is built from.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/share/mime/packages")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/share/applications")));
    // Taken from the system that runs the test, so the MIME database in the new root has the
    // standard types to build from.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"),
                            root + QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml")));
    // The options let dpkg work as an ordinary user on that root. Dependencies are forced because
    // the empty database knows none of them, scripts run without chroot, and the log goes nowhere
    // because the system's belongs to root.
    const QStringList common{QStringLiteral("--force-not-root"), QStringLiteral("--force-depends"),
                             QStringLiteral("--force-script-chrootless"), QStringLiteral("--instdir=") + root,
                             QStringLiteral("--admindir=") + admin, QStringLiteral("--log=/dev/null")};
    const QString dpkg = tool("dpkg");
    const ProcRun inst = run(dpkg, common + QStringList{QStringLiteral("-i"), deb});
    ASSERT_EQ(inst.code, 0) << inst.out.toStdString() << inst.err.toStdString();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/usr/libexec/vort-8/vort_8")).isExecutable());
    // The package does not bring this file. It is generated from the package's XML, so its
    // presence shows that the script ran against the new root.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/usr/share/mime/application/x-vort-estimate.xml")))
        << "the post-install step refreshes the MIME database";
    // --purge also removes configuration files and the scripts kept for them, which a plain
    // removal would leave behind.
    const ProcRun rem = run(dpkg, common + QStringList{QStringLiteral("--purge"), QStringLiteral("vort-8")});
    ASSERT_EQ(rem.code, 0) << rem.out.toStdString() << rem.err.toStdString();
    QStringList left;
    // Only files count; folders left empty are passed over. Below usr/share/mime everything
    // generated is skipped too, but not the packages folder, so the program's own XML would be
    // reported if it stayed.
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        // Cutting at size() keeps the leading slash, so the paths read as they would on an
        // installed system.
        const QString f = it.next().mid(root.size());
        // The shared caches the post-removal step rebuilt belong to the desktop, not to the package.
        if (f == QLatin1String("/usr/share/mime/packages/freedesktop.org.xml") ||
            (f.startsWith(QLatin1String("/usr/share/mime/")) && !f.startsWith(QLatin1String("/usr/share/mime/packages/"))))
            continue;
        if (f == QLatin1String("/usr/share/applications/mimeinfo.cache"))
            continue;
        left << f;
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    // The generated type has to vanish as well, which takes another refresh of the database after
    // the package's XML is gone.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/usr/share/mime/application/x-vort-estimate.xml")));
}

// Started from a terminal or a file manager with an argument: options are answered without a
// window and without touching any folder; no start makes a home in the current folder, and a
// remembered home that was deleted is not made again.
TEST_F(Installed, StartArgumentsNeverMakeAHomeInTheCurrentFolder) {
    const QString doc = dir_->file(QStringLiteral("Смета из проводника.sim"));
    writeDocument(doc);
    const QString launcher = prefix_ + QStringLiteral("/bin/vort_8");
    // One start of the launcher and what must come of it. An exit code of 0 or more means the
    // program ends by itself; -1 means it stays and is judged by the home it works in.
    struct Case {
        const char* name;
        QStringList args;
        bool rememberedGone;  // the remembered home was deleted
        int exitCode;         // -1: the program starts its window
        const char* out;      // what stdout starts with
        bool usageOnStderr;
    };
    // A wrong command line ends with 2 and one line of usage on stderr, while a file that does not
    // exist is no such error: the program starts without it.
    const Case cases[] = {
        {"version", {QStringLiteral("--version")}, false, 0, "vort_8 ", false},
        {"help", {QStringLiteral("--help")}, false, 0, "Использование: vort_8", false},
        {"unknown option", {QStringLiteral("--frobnicate")}, false, 2, "", true},
        {"unknown short option", {QStringLiteral("-x"), doc}, false, 2, "", true},
        {"two files", {doc, doc}, false, 2, "", true},
        {"missing file", {QStringLiteral("missing.sim")}, false, -1, "", false},
        {"missing file, home gone", {QStringLiteral("missing.sim")}, true, -1, "", false},
        {"document, home gone", {doc}, true, -1, "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets folders of its own, args-1, args-2 and so on, so nothing left by one start
        // can hide or cause a finding in the next.
        const QString root = dir_->file(QStringLiteral("args-%1").arg(++n));
        const QString userHome = root + QStringLiteral("/home");
        const QString cwd = root + QStringLiteral("/cwd");
        const QString remembered = root + QStringLiteral("/remembered");
        ASSERT_TRUE(QDir().mkpath(cwd));
        ASSERT_TRUE(QDir().mkpath(userHome + QStringLiteral("/.config/vort")));
        // In the rows with a deleted home the configuration still names the folder, but it is not
        // made.
        if (!c.rememberedGone)
            ASSERT_TRUE(QDir().mkpath(remembered));
        // Kept as bytes for the comparison after the run, where the file must be exactly the same.
        const QByteArray conf = remembered.toUtf8() + '\n';
        {
            QFile f(userHome + QStringLiteral("/.config/vort/home.conf"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(conf);
        }
        // Taken after the preparation and before the start, so a difference later is the program's
        // doing.
        const QStringList homeBefore = filesBelow(userHome);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VORT_HOME"));
        // Without this variable the configuration is looked for under .config in HOME, which is
        // where the file was just written.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.insert(QStringLiteral("HOME"), userHome);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        // The relative name missing.sim is resolved from here, and the folder starts empty, so
        // anything made in it shows.
        p.setWorkingDirectory(cwd);
        p.start(launcher, c.args);
        ASSERT_TRUE(p.waitForStarted(10000));
        if (c.exitCode >= 0) {
            const bool ended = p.waitForFinished(30000);
            // A program that wrongly opened its window would run on. It is killed first and the
            // test fails after that, so no process is left behind.
            if (!ended) {
                p.kill();
                p.waitForFinished(10000);
            }
            ASSERT_TRUE(ended) << "the program did not end";
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), c.exitCode);
            // Decoded by the locale, since the program writes its messages for a terminal.
            const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            // An empty expectation would match any output, so it is skipped; the rows with usage
            // on stderr check for an empty stdout instead.
            if (*c.out)
                EXPECT_TRUE(out.startsWith(QString::fromUtf8(c.out))) << out.toStdString();
            if (c.usageOnStderr) {
                EXPECT_TRUE(out.isEmpty()) << out.toStdString();
                EXPECT_TRUE(err.startsWith(QStringLiteral("Использование: vort_8"))) << err.toStdString();
                // One line break means that the usage is a single line.
                EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
            }
            if (QLatin1String(c.name) == QLatin1String("version")) {
                // The version the program was built with (a commit since then does not change it).
                QFile header(vort::test::binaryDir() + QStringLiteral("/app/generated/BuildVersion.h"));
                ASSERT_TRUE(header.open(QIODevice::ReadOnly));
                // section() with the quote as separator takes the text between the first two
                // quotes: from a line ending in "8.0.0+git1.abcdef0" in quotes it gives just the
                // version.
                const QString built = QString::fromUtf8(header.readAll()).section(QLatin1Char('"'), 1, 1);
                EXPECT_EQ(out, QStringLiteral("vort_8 ") + built + QLatin1Char('\n'));
                // Either form is accepted here, a commit count with a hash or a date stamp,
                // because the build may have been made with git or without it.
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^" VORT_VERSION "\\+(git\\d+\\.[0-9a-f]{7,}|date\\d{8}\\.\\d{6})$"))
                                .match(built)
                                .hasMatch())
                    << built.toStdString();
            }
            // The options leave the user's home as it was, and the remembered home stays without a
            // single file.
            EXPECT_EQ(filesBelow(userHome), homeBefore);
            EXPECT_TRUE(filesBelow(remembered).isEmpty());
        } else {
            // The home the program works in: the remembered one, or the default one when it is gone.
            const QString home = c.rememberedGone ? userHome + QStringLiteral("/Ворт-Смета") : remembered;
            // Separates the starts with the real document from those with a missing file, as they
            // are recognised by different signs.
            const bool withDocument = c.args.first() == doc;
            // With a document the newest LastDoc entry must be its path. Without one it is enough
            // that the table can be read in the expected home.
            const bool started = vort::test::waitFor([&] {
                if (!withDocument)
                    return scalarOf(home + QStringLiteral("/Sp/peoplebase.db"), QStringLiteral("SELECT count(*) FROM LastDoc"))
                        .isValid();
                return scalarOf(home + QStringLiteral("/Sp/peoplebase.db"),
                                QStringLiteral("SELECT value FROM LastDoc ORDER BY rowid DESC LIMIT 1"))
                           .toString() == doc;
            });
            EXPECT_TRUE(started) << p.readAllStandardError().toStdString();
            // The window must still be up, since the wait above only looks at files the program
            // made before it.
            EXPECT_EQ(p.state(), QProcess::Running);
            p.kill();
            p.waitForFinished(10000);
            // A remembered home that was deleted stays deleted, and one that exists stays.
            EXPECT_EQ(QFileInfo::exists(remembered), !c.rememberedGone);
        }
        EXPECT_EQ(filesBelow(cwd), QStringList()) << "the current folder stays empty";
        // Read after both branches, so this holds for starts that end at once and for those that
        // open a window.
        QFile f(userHome + QStringLiteral("/.config/vort/home.conf"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), conf) << "a start with an argument remembers nothing";
    }
}

// The desktop's view of the package's extras: the AppStream description, the manual page and the
// documentation folder.
TEST_F(Installed, MetainfoManualPageAndDocumentation) {
    const QString metainfo = prefix_ + QStringLiteral("/share/metainfo/ru.vort_smeta.vort8.metainfo.xml");
    // --no-net leaves out the checks of web addresses, so the result does not depend on a
    // connection.
    const ProcRun valid = run(tool("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(valid.code, 0) << valid.out.toStdString() << valid.err.toStdString();
    {
        QFile f(metainfo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The description and the menu entry belong together through this id, which must be the
        // entry's file name.
        EXPECT_TRUE(f.readAll().contains("<launchable type=\"desktop-id\">vort-8.desktop</launchable>"));
    }

    const QString manPage = prefix_ + QStringLiteral("/share/man/man1/vort_8.1.gz");
    ASSERT_TRUE(QFileInfo::exists(manPage));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed language, width and pager make the rendered text the same on each machine, and cat
    // keeps man from waiting for a key.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MANROFFSEQ"), QString());
    env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    const QString man = tool("man");
    // Formats the page for its warnings alone. They go to stderr while the exit code can still be
    // 0, so both are checked.
    const ProcRun check = run(man, {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                                    QStringLiteral("-Tutf8"), QStringLiteral("-Z"), manPage},
                              env);
    EXPECT_EQ(check.code, 0);
    EXPECT_TRUE(check.err.trimmed().isEmpty()) << check.err.toStdString();
    // The page is rendered as a reader sees it, so the words are looked for in the finished text
    // and not in the markup.
    const ProcRun text = run(man, {QStringLiteral("-l"), manPage}, env);
    for (const char* word : {"vort_8 [FILE]", "--version", "--help", "VORT_HOME", "~/Ворт-Смета"})
        EXPECT_TRUE(text.out.contains(QString::fromUtf8(word))) << word;

    const QString doc = prefix_ + QStringLiteral("/share/doc/vort-8/");
    EXPECT_TRUE(QFileInfo::exists(doc + QStringLiteral("copyright")));
    // "Помощь" points the installed program to its README.
    EXPECT_TRUE(QFileInfo::exists(doc + QStringLiteral("README.md")));
    // The function gives the folder without a slash at the end, so one is added before comparing.
    // Its argument is the folder the installed program runs from.
    EXPECT_EQ(TMainCommands::installedDocFolder(prefix_ + QStringLiteral("/libexec/vort-8")) + u'/', doc);
    const ProcRun changelog = run(tool("gzip"), {QStringLiteral("-dc"), doc + QStringLiteral("changelog.Debian.gz")});
    ASSERT_EQ(changelog.code, 0);
    // The group takes the version without its revision: "vort-8 (8.0.0+git1.abcdef0-1) unstable"
    // gives 8.0.0+git1.abcdef0.
    const QRegularExpressionMatch head =
        QRegularExpression(QStringLiteral("^vort-8 \\(([^)]+)-1\\) unstable; urgency=medium\n")).match(changelog.out);
    ASSERT_TRUE(head.hasMatch()) << changelog.out.toStdString();
    expectBuildVersion(head.captured(1));
    // The closing line of a Debian changelog entry: name, address, two blanks and the date with
    // its time zone. The $ makes it the end of the text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\n -- [^<]+<[^>]+>  \\w{3}, \\d{1,2} \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\n$"))
                    .match(changelog.out)
                    .hasMatch())
        << changelog.out.toStdString();
}

// Under an X server the window's class is the one the menu entry announces, so that a desktop
// ties the window to the entry (its icon, its name in the task bar).
TEST_F(Installed, WindowClassIsTheEntrysStartupWMClass) {
    QFile entry(prefix_ + QStringLiteral("/share/applications/vort-8.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The class is read from the entry itself, so the test compares the two and needs no copy of
    // the name.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\nStartupWMClass=([^\n]+)\n")).match(QString::fromUtf8(entry.readAll()));
    ASSERT_TRUE(m.hasMatch()) << "the entry names no window class";
    const QString wmClass = m.captured(1);

    // An X server of the test's own, so the windows of a running desktop neither get in the way
    // nor are disturbed.
    XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    const QString display = x.display;

    const QString userHome = dir_->file(QStringLiteral("x11-user"));
    ASSERT_TRUE(QDir().mkpath(userHome));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VORT_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // Together with the xcb platform below this makes the program use the test's X server even
    // when the tests run in a Wayland session.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("HOME"), userHome);
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // In a UTF-8 locale xprop prints the title's letters as they are, and the search for them
    // below depends on that.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(prefix_ + QStringLiteral("/bin/vort_8"), {});
    ASSERT_TRUE(p.waitForStarted(10000));

    // The program's main window among the top-level windows, found by its title.
    QStringList classes;
    // Goes through the windows below the root, asks each for title and class, and stops at the
    // first whose title has the program's form.
    const bool found = vort::test::waitFor([&] {
        const ProcRun tree = run(tool("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}, env, 10000);
        // In the tree each child's line starts with blanks and a hexadecimal id. The expression is
        // static, so the repeated polls compile it once.
        static const QRegularExpression idRe(QStringLiteral("^\\s+(0x[0-9a-f]+)"), QRegularExpression::MultilineOption);
        for (auto it = idRe.globalMatch(tree.out); it.hasNext();) {
            const QString id = it.next().captured(1);
            // A window may close between the listing and this question. The answer then has no
            // title, and the loop goes on to the next id.
            const ProcRun props = run(tool("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_CLASS")},
                                      env, 10000);
            // The title names the open document, then the program.
            if (!props.out.contains(QStringLiteral(" — Ворт-Смета ")))
                continue;
            // WM_CLASS holds two strings, the instance and the class. Both are kept, and the entry
            // may name either.
            const QRegularExpressionMatch c =
                QRegularExpression(QStringLiteral("WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\"")).match(props.out);
            if (c.hasMatch()) {
                classes = {c.captured(1), c.captured(2)};
                return true;
            }
        }
        // Also true when the program has ended, so the wait does not run its full minute after a
        // crash. This is why the assertion below asks for classes too.
        return p.state() == QProcess::NotRunning;
    }, 60000);
    p.kill();
    p.waitForFinished(10000);
    ASSERT_TRUE(found && !classes.isEmpty()) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(classes.contains(wmClass)) << classes.join(QLatin1Char(',')).toStdString() << " vs " << wmClass.toStdString();
}

// The program's main windows among them.
QStringList mainWindows(const QProcessEnvironment& env) {
    // Returns all matching titles, so a caller that compares the whole list also notices a second
    // main window.
    QStringList out;
    for (const QString& t : vort::test::shownWindowTitles(env))
        if (t.contains(QStringLiteral("Ворт-Смета ")))
            out << t;
    return out;
}

} // namespace

// One program per home folder: a second start on the same home (the same document, another one,
// none) hands its document to the running program and ends with status 0; the running program
// shows the handed document in its one window, whose title names it.
TEST_F(Installed, SecondStartOnTheSameHomeHandsItsDocumentToTheRunningProgram) {
    const QString first = dir_->file(QStringLiteral("Смета кухни.sim"));
    const QString second = dir_->file(QStringLiteral("Смета ванной.sim"));
    writeDocument(first);
    writeDocument(second);
    XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    const QString userHome = dir_->file(QStringLiteral("single-user"));
    // A runtime folder for this test alone, so its socket cannot meet one from a program the user
    // has open.
    const QString runtime = dir_->file(QStringLiteral("single-runtime"));
    const QString home = dir_->file(QStringLiteral("single-home"));
    ASSERT_TRUE(QDir().mkpath(userHome));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // A runtime folder is meant for its owner only, and Qt complains about one with wider access.
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("HOME"), userHome);
    // Set for each start, so all of them share one home, which is the condition for handing a
    // document over.
    env.insert(QStringLiteral("VORT_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QString launcher = prefix_ + QStringLiteral("/bin/vort_8");
    // The title is the document's name without its ending, then the program and its version.
    const QString firstTitle = QStringLiteral("Смета кухни — Ворт-Смета " VORT_VERSION);
    const QString secondTitle = QStringLiteral("Смета ванной — Ворт-Смета " VORT_VERSION);

    QProcess running;
    running.setProcessEnvironment(env);
    running.start(launcher, {first});
    ASSERT_TRUE(running.waitForStarted(10000));
    QStringList windows;
    // Stops early when the program ends; the assertion after it then tells a missing window from a
    // dead program.
    EXPECT_TRUE(vort::test::waitFor([&] {
        windows = mainWindows(env);
        return windows == QStringList{firstTitle} || running.state() == QProcess::NotRunning;
    }, 60000)) << windows.join(u'|').toStdString() << running.readAllStandardError().toStdString();
    ASSERT_EQ(running.state(), QProcess::Running);
    // The socket's folder is the user's alone.
    const QFileInfo folder(runtime + QStringLiteral("/vort-8"));
    ASSERT_TRUE(folder.isDir());
    // The mask keeps the six bits for the group and for others, and none of them may be set. The
    // owner's own bits are not looked at.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    // The order matters: the last start brings no document, so the window must still show the one
    // that the start before it handed over.
    const struct {
        const char* what;
        QStringList args;
        QString title;
    } starts[] = {{"the same document", {first}, firstTitle},
                  {"another document", {second}, secondTitle},
                  {"no document", {}, secondTitle}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.what);
        // run() waits for the end, so the result shows that the second start handed over and
        // stopped instead of opening a program of its own.
        const ProcRun again = run(launcher, s.args, env, 60000);
        EXPECT_EQ(again.code, 0) << again.err.toStdString();
        // The title may change a little after the second start has ended, hence the wait.
        // Comparing the whole list also requires that there is just one window.
        EXPECT_TRUE(vort::test::waitFor([&] {
            windows = mainWindows(env);
            return windows == QStringList{s.title};
        }, 30000)) << windows.join(u'|').toStdString();
        EXPECT_EQ(running.state(), QProcess::Running);
    }
    // The handed document is the one open in the running program's working base.
    EXPECT_EQ(scalarOf(home + QStringLiteral("/Sp/peoplebase.db"),
                       QStringLiteral("SELECT value FROM LastDoc ORDER BY rowid DESC LIMIT 1"))
                  .toString(),
              QFileInfo(second).absoluteFilePath());
    running.kill();
    running.waitForFinished(10000);
}

namespace {

// Building the package installs only what the build needs and builds only the programs and what
// they install, in a folder of its own.
TEST(PackageBuild, OnlyBuildDependenciesAndTheTwoPrograms) {
    const QString src = vort::test::sourceDir();
    // The same script gives both lists, one package per line: first everything for development and
    // tests, then what a package build needs.
    const ProcRun all = run(tool("bash"), {src + QStringLiteral("/scripts/deps.sh"), QStringLiteral("--list")});
    const ProcRun build = run(tool("bash"), {src + QStringLiteral("/scripts/deps.sh"), QStringLiteral("--build"), QStringLiteral("--list")});
    ASSERT_EQ(build.code, 0) << build.err.toStdString();
    const QStringList allPkgs = all.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList buildPkgs = build.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char* needed : {"cmake", "ninja-build", "qt6-base-dev", "libvmime-dev", "tango-icon-theme", "dpkg-dev"})
        EXPECT_TRUE(buildPkgs.contains(QLatin1String(needed))) << needed;
    for (const char* testOnly : {"libreoffice-calc-nogui", "libreoffice-writer-nogui", "mariadb-server-core", "dovecot-imapd",
                                 "libgtest-dev", "libbenchmark-dev", "python3-openpyxl", "xvfb", "lintian"}) {
        // Checked both ways: the name must be missing from the build list but present in the full
        // one, so a misspelt or renamed package cannot pass as left out.
        EXPECT_FALSE(buildPkgs.contains(QLatin1String(testOnly))) << testOnly;
        EXPECT_TRUE(allPkgs.contains(QLatin1String(testOnly))) << testOnly;
    }
    // The build list has to be a part of the full one, so a machine set up for development can
    // also build the package.
    for (const QString& p : buildPkgs)
        EXPECT_TRUE(allPkgs.contains(p)) << p.toStdString();

    // The package's build folder as scripts/package.sh configures it (the CMake preset), here in a
    // scratch folder: the only programs it links are the two, the .xls reader the main one runs and
    // the icon painter.
    vort::test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("build-package"));
    // This only configures; nothing is compiled, which keeps the test short.
    const ProcRun conf = run(tool("cmake"), {QStringLiteral("-S"), src, QStringLiteral("--preset"), QStringLiteral("package"),
                                             QStringLiteral("-B"), folder});
    ASSERT_EQ(conf.code, 0) << conf.out.toStdString() << conf.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/CPackConfig.cmake")));
    // Ninja lists its targets with the rule that makes each one. Reading that list shows what
    // would be linked without building it.
    const ProcRun targets = run(tool("ninja"), {QStringLiteral("-C"), folder, QStringLiteral("-t"), QStringLiteral("targets"),
                                                QStringLiteral("all")});
    ASSERT_EQ(targets.code, 0);
    QStringList programs;
    // CMake names the link rules of programs by language, and \w* covers the part in front. A line
    // such as "app/vort_8: CXX_EXECUTABLE_LINKER__..." gives app/vort_8, of which the file name is
    // kept.
    static const QRegularExpression linked(QStringLiteral("^([^:\\s]+): \\w*EXECUTABLE_LINKER"), QRegularExpression::MultilineOption);
    for (auto it = linked.globalMatch(targets.out); it.hasNext();)
        programs << QFileInfo(it.next().captured(1)).fileName();
    programs.sort();
    // The whole sorted list is compared, so a test or benchmark program that slipped into the
    // package build would fail the check.
    EXPECT_EQ(programs, QStringList({QStringLiteral("pullkit"), QStringLiteral("vort-xls-reader"), QStringLiteral("vort_8"),
                                     QStringLiteral("vort_icon_gen")}));
}

// The build's version from git, and a date stamp for sources outside git.
TEST(PackageBuild, VersionFromGitOrADateStamp) {
    vort::test::TempDir dir;
    const QString script = vort::test::sourceDir() + QStringLiteral("/app/install/BuildVersion.cmake");
    // Runs the version script by itself for the given source folder and takes the version out of
    // the header it writes.
    auto versionOf = [&](const QString& source) {
        const QString header = dir.file(QStringLiteral("BuildVersion.h"));
        // Removed first, so that a run which writes no header cannot pass with the one from the
        // run before.
        QFile::remove(header);
        const ProcRun r = run(tool("cmake"), {QStringLiteral("-DVORT_BASE_VERSION=" VORT_VERSION), QStringLiteral("-DVORT_SOURCE_DIR=") + source,
                                              QStringLiteral("-DVORT_VERSION_HEADER=") + header, QStringLiteral("-P"), script});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QFile f(header);
        // The empty string matches neither form of the version, so the checks below fail.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("#define VORT_BUILD_VERSION \"([^\"]+)\"")).match(QString::fromUtf8(f.readAll()));
        return m.captured(1);
    };
    expectBuildVersion(versionOf(vort::test::sourceDir()));
    // An empty folder in the temporary directory, without a .git of its own, stands for sources
    // unpacked from an archive.
    const QString outside = dir.file(QStringLiteral("sources"));
    ASSERT_TRUE(QDir().mkpath(outside));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^" VORT_VERSION "\\+date\\d{8}\\.\\d{6}$")).match(versionOf(outside)).hasMatch());
}

// The install step works as root (no sudo there) and through sudo for a user; the README's
// commands never start with sudo.
TEST(PackageInstall, AsRootWithoutSudoAndAsAUserWithIt) {
    const QString src = vort::test::sourceDir();
    vort::test::TempDir dir;
    const QString bin = dir.file(QStringLiteral("bin"));
    const QString log = dir.file(QStringLiteral("calls.log"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // Writes small shell programs that take the place of the real tools. The owner's execute
    // permission is needed for them to be found through PATH.
    auto script = [&](const QString& name, const QByteArray& body) {
        QFile f(bin + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    script(QStringLiteral("apt-get"), "echo \"apt-get $*\" >> \"$CALLS_LOG\"\n");
    // Notes the call and then runs the command it was given, so a call through sudo leaves two
    // lines in the log, its own and that of apt-get.
    script(QStringLiteral("sudo"), "echo \"sudo $*\" >> \"$CALLS_LOG\"\nexec \"$@\"\n");
    // Answers with the wished user number whatever the arguments are, so the script can be tested
    // as root and as a user from one account.
    script(QStringLiteral("id"), "echo \"$FAKE_UID\"\n");
    const QString deb = dir.file(QStringLiteral("vort-8_8.0.0+git1.abcdef0-1_amd64.deb"));
    // An empty file is enough, as the apt-get that receives it only writes down its arguments.
    QFile(deb).open(QIODevice::WriteOnly);
    for (const char* uid : {"0", "1000"}) {
        SCOPED_TRACE(uid);
        QFile::remove(log);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("CALLS_LOG"), log);
        env.insert(QStringLiteral("FAKE_UID"), QString::fromLatin1(uid));
        const ProcRun r = run(tool("bash"), {src + QStringLiteral("/scripts/install-package.sh"), deb}, env);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString calls = QString::fromUtf8(f.readAll());
        // The log is compared as a whole, so an additional call or another order of the arguments
        // fails as well.
        const QString apt = QStringLiteral("apt-get install -y ") + deb + QLatin1Char('\n');
        if (QLatin1String(uid) == QLatin1String("0"))
            EXPECT_EQ(calls, apt);
        else
            EXPECT_EQ(calls, QStringLiteral("sudo ") + apt + apt);
    }

    QFile readme(src + QStringLiteral("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // Counts the commands that were checked, because a README with no such lines would otherwise
    // pass without a single check.
    int commands = 0;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        // Four blanks mark a code block in Markdown, so these are the lines a reader copies. Lines
        // with sudo are let through so that the check below can refuse them.
        if (!line.startsWith(QLatin1String("    bash ")) && !line.startsWith(QLatin1String("    sudo ")))
            continue;
        ++commands;
        EXPECT_FALSE(line.trimmed().startsWith(QLatin1String("sudo "))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("&& sudo "))) << line.toStdString();
    }
    EXPECT_GE(commands, 3);
}

} // namespace
