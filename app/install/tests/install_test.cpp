// The program as a user installs it: `cmake --install` into a prefix, the Debian package, the
// desktop's view of its entry and file types, and the installed launcher opening a document.
#include "AccountKeyStore.h"
#include "HomeFolder.h"
#include "DocGridModel.h"
#include "DocGridView.h"
#include "DocModelWindow.h"
#include "EstimatePage.h"
#include "Form1_f.h"
#include "FormShem_f.h"
#include "SchemesWiring.h"
#include "StartedWindow.h"
#include "ModuleSQL_m.h"
#include "Services.h"
#include "Sql.h"
#include "TestSupport.h"
#include "Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct ProcRun {
    int code = -1;
    QString out;
    QString err;
};

ProcRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int ms = 600000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcRun r;
    if (!p.waitForStarted(10000)) {
        r.err = QStringLiteral("cannot start ") + program;
        return r;
    }
    p.waitForFinished(ms);
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString tool(const char* name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is missing: run scripts/deps.sh";
    return path;
}

void editCell(TEstimatePage* page, int col, int row, const QString& text) {
    auto* m = page->StringGridDoc->docModel();
    m->setData(m->index(TDocGridModel::viewRow(row), col), text, Qt::EditRole);
}

// A saved estimate with one row the installed program must show.
void writeDocument(const QString& file) {
    TStartedWindow w;
    ASSERT_TRUE(w.started);
    TWorkspace& ws = w.ws;
    TEstimatePage* page = ws.estimatePage();
    page->ToolAddRazdelClick();
    page->ToolAddRowDocClick();
    editCell(page, TDocGrid::ColName, ws.grid().lastRow(), QStringLiteral("Шпаклёвка откосов"));
    editCell(page, TDocGrid::ColPrice, ws.grid().lastRow(), QStringLiteral("250"));
    editCell(page, TDocGrid::ColQty, ws.grid().lastRow(), QStringLiteral("4"));
    ws.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    ASSERT_TRUE(ws.spdSaveKakClick());
}

QVariant scalarOf(const QString& base, const QString& sql) {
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
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "XDG_MENU_PREFIX"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    return env;
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new vort::test::TempDir;
        prefix_ = dir_->file(QStringLiteral("prefix"));
        const ProcRun r = run(tool("cmake"), {QStringLiteral("--install"), vort::test::binaryDir(), QStringLiteral("--prefix"),
                                          prefix_});
        installed_ = r.code == 0;
        if (!installed_)
            ADD_FAILURE() << r.out.toStdString() << r.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_); }

    static inline vort::test::TempDir* dir_ = nullptr;
    static inline QString prefix_;
    static inline bool installed_ = false;
};

TEST_F(Installed, CarriesTheProgramsTheEntryTheIconsAndTheFileTypes) {
    for (const char* f : {"bin/vort_8", "libexec/vort-8/vort_8", "libexec/vort-8/pullkit", "libexec/vort-8/vort-xls-reader"}) {
        const QFileInfo fi(prefix_ + QLatin1Char('/') + QLatin1String(f));
        EXPECT_TRUE(fi.isFile() && fi.isExecutable()) << f;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString png = prefix_ + QStringLiteral("/share/icons/hicolor/%1x%1/apps/vort-8.png").arg(size);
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
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Ворт-Смета 8\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=vort_8 %f\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Categories=Office;")));
    EXPECT_TRUE(text.contains(QStringLiteral("application/x-vort-estimate;")));
}

// The file manager's view: a saved document and a scheme file get the program's types, and the
// program's entry is their default application.
TEST_F(Installed, DesktopKnowsTheDocumentAndTheSchemeFiles) {
    const QString data = dir_->file(QStringLiteral("xdg-data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/mime/packages")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
    ASSERT_TRUE(QFile::copy(prefix_ + QStringLiteral("/share/mime/packages/vort-8.xml"),
                            data + QStringLiteral("/mime/packages/vort-8.xml")));
    ASSERT_TRUE(QFile::copy(prefix_ + QStringLiteral("/share/applications/vort-8.desktop"),
                            data + QStringLiteral("/applications/vort-8.desktop")));
    ASSERT_EQ(run(tool("update-mime-database"), {data + QStringLiteral("/mime")}).code, 0);
    ASSERT_EQ(run(tool("update-desktop-database"), {data + QStringLiteral("/applications")}).code, 0);

    const QString doc = dir_->file(QStringLiteral("Смета кухни.sim"));
    writeDocument(doc);
    ASSERT_TRUE(QFileInfo::exists(doc));
    // A scheme file is a byte copy of the scheme store.
    const QString schm = dir_->file(QStringLiteral("Схема.schm"));
    {
        vort::SqlDb db;
        db.open(schm);
        db.exec(QStringLiteral("CREATE TABLE shema (id INTEGER PRIMARY KEY)"));
    }
    const QProcessEnvironment env = plainDesktop(data);
    const QString xdgMime = tool("xdg-mime");
    tool("mimetype");  // what xdg-mime asks outside a desktop session
    EXPECT_EQ(run(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), doc}, env).out.trimmed(),
              QStringLiteral("application/x-vort-estimate"));
    EXPECT_EQ(run(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), schm}, env).out.trimmed(),
              QStringLiteral("application/x-vort-scheme"));
    for (const char* type : {"application/x-vort-estimate", "application/x-vort-scheme"})
        EXPECT_EQ(run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(type)}, env)
                      .out.trimmed(),
                  QStringLiteral("vort-8.desktop"))
            << type;
    // Another SQLite file stays a plain database.
    const QString other = dir_->file(QStringLiteral("other"));
    {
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
    const QString config = dir_->file(QStringLiteral("config"));
    const QString remembered = dir_->file(QStringLiteral("Мои сметы"));
    ASSERT_TRUE(QDir().mkpath(remembered));
    ASSERT_TRUE(QDir().mkpath(userHome));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VORT_HOME"));
    env.insert(QStringLiteral("HOME"), userHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString launcher = prefix_ + QStringLiteral("/bin/vort_8");

    // First start from the menu: no argument, nothing remembered.
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(launcher, {});
        ASSERT_TRUE(p.waitForStarted(10000));
        const QString home = userHome + QStringLiteral("/Ворт-Смета");
        EXPECT_TRUE(vort::test::waitFor([&] {
            return scalarOf(home + QStringLiteral("/Sp/peoplebase.db"), QStringLiteral("SELECT count(*) FROM LastDoc"))
                .isValid();
        }));
        QFile conf(config + QStringLiteral("/vort/home.conf"));
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(conf.readAll()).trimmed(), home);
        p.kill();
        p.waitForFinished(10000);
    }

    // The user moves the home elsewhere (another start remembers it), then opens a document.
    {
        QFile conf(config + QStringLiteral("/vort/home.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(remembered.toUtf8() + '\n');
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(launcher, {doc});
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool opened = vort::test::waitFor([&] {
        const QVariant last = scalarOf(remembered + QStringLiteral("/Sp/peoplebase.db"),
                                       QStringLiteral("SELECT value FROM LastDoc ORDER BY rowid DESC LIMIT 1"));
        const QVariant row = scalarOf(remembered + QStringLiteral("/Sp/smeta.db"),
                                      QStringLiteral("SELECT count(*) FROM smeta WHERE nameras = 'Шпаклёвка откосов'"));
        return last.toString() == QFileInfo(doc).absoluteFilePath() && row.toInt() == 1;
    });
    EXPECT_TRUE(opened) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(10000);
}

// A scheme file opened from the file manager reaches the scheme window with its schemes.
TEST(StartArgument, SchemeFileOpensTheSchemeWindowWithItsSchemes) {
    vort::test::TempDir dir;
    const QString schm = dir.file(QStringLiteral("Квартира.schm"));
    {
        TStartedWindow w;
        ASSERT_TRUE(w.started);
        w.ws.schemes()->window().spdNewShemClick();
        w.ws.schemes()->window().spdNewShemClick();
        w.ws.schemes()->askSaveFile = [&](const QString&) { return schm; };
        w.ws.schemes()->window().spdSaveShemClick();
        ASSERT_TRUE(QFileInfo::exists(schm)) << w.messages.lastText().toStdString();
    }
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    const TStartArgs args = resolveStartArgs({schm}, dir.path(), {}, home.path());
    ASSERT_EQ(args.documentFile, schm);
    TForm1 form(state, module, messages, keys, args);
    TWorkspace ws(form, messages, shell);
    int tabs = -1;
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
    ASSERT_TRUE(vort::test::waitFor([&] { return state.StartupDone && tabs >= 0; }));
    EXPECT_EQ(tabs, 2);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.lastText().toStdString();
    messages.defaultAnswer = vort::Answer::No;
    form.close();
}

// The Debian package: built by CPack from the same install, with runtime dependencies found from
// the binaries; installed into an empty root and removed, it leaves none of its files.
TEST(Package, BuildsListsItsFilesAndInstallsAndRemovesCleanly) {
    vort::test::TempDir dir;
    const QString cpack = tool("cpack");
    const ProcRun built = run(cpack, {QStringLiteral("--config"), vort::test::binaryDir() + QStringLiteral("/CPackConfig.cmake"),
                                  QStringLiteral("-B"), dir.path()});
    ASSERT_EQ(built.code, 0) << built.out.toStdString() << built.err.toStdString();
    const QStringList debs = QDir(dir.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << built.out.toStdString();
    const QString deb = dir.file(debs.first());
    EXPECT_TRUE(debs.first().startsWith(QStringLiteral("vort-8_" VORT_VERSION "_"))) << debs.first().toStdString();

    const QString dpkgDeb = tool("dpkg-deb");
    const ProcRun contents = run(dpkgDeb, {QStringLiteral("--contents"), deb});
    ASSERT_EQ(contents.code, 0);
    for (const char* path : {"./usr/bin/vort_8", "./usr/libexec/vort-8/vort_8", "./usr/libexec/vort-8/pullkit", "./usr/libexec/vort-8/vort-xls-reader",
                             "./usr/share/applications/vort-8.desktop", "./usr/share/mime/packages/vort-8.xml",
                             "./usr/share/icons/hicolor/48x48/apps/vort-8.png",
                             "./usr/share/icons/hicolor/256x256/apps/vort-8.png"})
        EXPECT_TRUE(contents.out.contains(QLatin1String(path))) << path;

    const QString depends = run(dpkgDeb, {QStringLiteral("--field"), deb, QStringLiteral("Depends")}).out;
    for (const char* pkg : {"libqt6widgets6", "libsqlite3-0", "libzip4", "libcurl4", "libvmime1", "libmariadb3",
                            "qt6-qpa-plugins", "xdg-utils"})
        EXPECT_TRUE(depends.contains(QLatin1String(pkg))) << pkg << " in " << depends.toStdString();
    EXPECT_FALSE(depends.contains(QLatin1String("-dev"))) << depends.toStdString();
    EXPECT_EQ(run(dpkgDeb, {QStringLiteral("--field"), deb, QStringLiteral("Version")}).out.trimmed(),
              QStringLiteral(VORT_VERSION));

    // Install and remove into a root of its own; the maintainer scripts run against that root.
    const QString root = dir.file(QStringLiteral("root"));
    const QString admin = dir.file(QStringLiteral("admin"));
    for (const char* d : {"updates", "info", "triggers"})
        ASSERT_TRUE(QDir().mkpath(admin + QLatin1Char('/') + QLatin1String(d)));
    QFile(admin + QStringLiteral("/status")).open(QIODevice::WriteOnly);
    // What a Debian system has before: the freedesktop types the MIME database is built from.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/share/mime/packages")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/share/applications")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"),
                            root + QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml")));
    const QStringList common{QStringLiteral("--force-not-root"), QStringLiteral("--force-depends"),
                             QStringLiteral("--force-script-chrootless"), QStringLiteral("--instdir=") + root,
                             QStringLiteral("--admindir=") + admin, QStringLiteral("--log=/dev/null")};
    const QString dpkg = tool("dpkg");
    const ProcRun inst = run(dpkg, common + QStringList{QStringLiteral("-i"), deb});
    ASSERT_EQ(inst.code, 0) << inst.out.toStdString() << inst.err.toStdString();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/usr/libexec/vort-8/vort_8")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/usr/share/mime/application/x-vort-estimate.xml")))
        << "the post-install step refreshes the MIME database";
    const ProcRun rem = run(dpkg, common + QStringList{QStringLiteral("--purge"), QStringLiteral("vort-8")});
    ASSERT_EQ(rem.code, 0) << rem.out.toStdString() << rem.err.toStdString();
    QStringList left;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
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
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/usr/share/mime/application/x-vort-estimate.xml")));
}

} // namespace
