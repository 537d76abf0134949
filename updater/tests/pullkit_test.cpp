/*
 * Runs the downloader end to end against a local HTTPS stub, with temporary folders for the
 * program's home, the server's keys and the installed trust key. The fixture signs a random
 * installer with a new key pair, and runWindow drives a real window until it reports that it has
 * closed. Each test then looks at three things: what was handed to the shell, what was shown to
 * the user and which files stayed in the home folder. The stub is shared by the whole suite, so
 * its routes are cleared before each test. Plain tests beside the fixture cover the version
 * notice, the installer's name, the key lookup and an idle cancel.
 */
#include "dbstore/restore/BaseArchive.h"
#include "platform/tests/HttpsStub.h"
#include "dbstore/IniFile.h"
#include "online/NewsUpdate.h"
#include "updater/PullkitCore.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "platform/TextCodec.h"
#include "platform/TrustKeys.h"
#include "updater/ui/PullkitWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vort::pullkit;
using vort::test::HttpsStub;
using vort::test::TempDir;

namespace {

// Replaces the file's content byte for byte, with no newline translation, so "\r\n" in a test's
// data stays as written. A failed open leaves only this helper; the calling test goes on with the
// failure recorded.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that can't be opened reads as empty, the same as an empty file, so a test that must tell
// the two apart has to check existence itself.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Covers both encodings of the file: Windows-1251 without a mark and UTF-8 behind a byte order
// mark. The first line becomes the caption and the rest the notes; the line break at the end of
// the fourth row's text adds no blank note.
TEST(VersionNotice, CaptionAndNotesFromTheFile) {
    const struct {
        QByteArray content;  // null: no file
        const char* caption;
        QStringList memo;
    } cases[] = {
        {QByteArray(), "Отсутствует файл \"version8.txt\"", {"Информация:"}},
        {QByteArray(""), "Версия ", {"Информация:"}},
        {QByteArray("8.1.0"), "Версия 8.1.0", {"Информация:"}},
        {vort::textcodec::toCp1251(QStringLiteral("8.1.0\r\nНовые шаблоны\r\nИсправления\r\n")), "Версия 8.1.0",
         {"Информация:", "     Новые шаблоны", "     Исправления"}},
        {QByteArray("\xEF\xBB\xBF") + QStringLiteral("8.2\r\nКС-2").toUtf8(), "Версия 8.2",
         {"Информация:", "     КС-2"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // isNull() rather than isEmpty(): the second row is empty but not null, so its file is
        // written with no bytes and must give "Версия " instead of the caption for a missing file.
        if (!c.content.isNull())
            writeFile(dir.file("version8.txt"), c.content);
        const VersionNotice n = readVersionNotice(dir.path());
        EXPECT_EQ(n.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(n.memo, c.memo) << c.caption;
    }
}

namespace {

// Holds the suite's one server. It is returned by reference so that the suite's set-up can fill it
// and its tear-down can destroy it, and so that the captureless lambdas in the tables below can
// reach it.
std::unique_ptr<HttpsStub>& stub() {
    static std::unique_ptr<HttpsStub> s;
    return s;
}
// Keeps the reason the server didn't start, since it is known in the suite's set-up but reported
// by each test when it skips.
QString& skipReason() {
    static QString r;
    return r;
}

// Runs the tool with cwd as its working folder, so the arguments can be bare file names. A tool
// that can't be started, runs longer than 30 seconds or exits with a code other than 0 gives
// false.
bool openssl(const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Gives each test a home folder with settings and a version file, a signed installer and the
// matching public key in a folder that the key lookup is pointed at. With serveInstaller() added,
// a download succeeds, so a failure test has to spoil only the one thing it is about.
class Downloader : public ::testing::Test {
public:
    // The server starts once for the suite. If it can't, stub() stays null and SetUp skips the
    // tests instead of failing them.
    static void SetUpTestSuite() {
        QString why;
        stub() = HttpsStub::start(&why);
        skipReason() = why;
    }
    static void TearDownTestSuite() { stub().reset(); }

    void SetUp() override {
        // The skip leaves SetUp at once and the test body doesn't run, but TearDown still does;
        // trust_ is null then, and resetting it does nothing.
        if (!stub())
            GTEST_SKIP() << skipReason().toStdString();
        // Routes and recorded requests of the previous test would otherwise still be there,
        // because the server outlives the test.
        stub()->clearRoutes();
        stub()->clearRequests();
        // A new P-256 pair for each test: the private half signs the installer below, the public
        // half is what installKey() puts in place.
        ASSERT_TRUE(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "key.pem"},
                            keys.path()));
        ASSERT_TRUE(openssl({"pkey", "-in", "key.pem", "-pubout", "-out", "pub.pem"}, keys.path()));
        // 3 * 1024 * 1024 is 3,145,728 bytes. The content is random because the tests only compare
        // it byte for byte and check its signature; nothing runs it.
        installer.resize(3 * 1024 * 1024);
        for (char& c : installer)
            c = char(QRandomGenerator::global()->generate());
        writeFile(keys.file("installer"), installer);
        // The signature is detached: it covers the SHA-256 digest of the installer and lies in a
        // file of its own, which the server hands out under a separate path.
        ASSERT_TRUE(openssl({"dgst", "-sha256", "-sign", "key.pem", "-out", "installer.sig", "installer"}, keys.path()));
        TSQLiteIniFile ini(home.file("IniFile.db"));
        ini.WriteString("Param", "WebServer", stub()->host());
        // The stub's own CA has to be named here for the HTTPS connection to it to be accepted.
        ini.WriteString("Param", "WebServerCA", stub()->caFile());
        writeFile(home.file("version8.txt"), "8.1.0\r\n");
        // The update key as the installation holds it: a folder of the test's own stands for it.
        trust_ = std::make_unique<vort::trustkeys::TestFolders>(QStringList{installed.path()});
        installKey();
    }
    void TearDown() override { trust_.reset(); }

    // Kept apart from SetUp because the table of failures removes the key in one row and needs it
    // back for the next.
    void installKey() { writeFile(installed.file("update.pem"), readFile(keys.file("pub.pem"))); }

    // Registers the installer and its genuine signature. An empty disposition sends no
    // Content-Disposition header at all. A test that wants a bad answer registers the same path
    // again afterwards, and the later route must win.
    void serveInstaller(double delay = 0, const QString& disposition = {}) {
        HttpsStub::Route r;
        r.bodyFile = keys.file("installer");
        r.delay = delay;
        r.contentType = QStringLiteral("application/octet-stream");
        if (!disposition.isEmpty())
            r.headers = {{QStringLiteral("Content-Disposition"), disposition}};
        stub()->route(vort::online::paths::installer, r);
        stub()->route(vort::online::paths::installerSignature, 200, readFile(keys.file("installer.sig")));
    }

    // Shows the window as the program does and waits until it closes itself.
    void runWindow(TPullkitWindow& w, const std::function<void()>& whileRunning = {}) {
        bool done = false;
        QObject::connect(&w, &TPullkitWindow::finished, [&] { done = true; });
        w.show();
        QDeadlineTimer d(30000);
        bool poked = false;
        // Events are handled in slices of at most 20 ms, so the queued start, the progress and the
        // completion all get their turn. whileRunning is called once, the first time the window is
        // seen busy; the 30 second deadline turns a window that never finishes into a failure
        // rather than a hang.
        while (!done && !d.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (whileRunning && !poked && w.busy()) {
                poked = true;
                whileRunning();
            }
        }
        ASSERT_TRUE(done);
    }

    // Counts a package of any origin, so it suits only tests whose home folder held none before;
    // the test with the user's own package compares the listing instead.
    bool leftovers() const {
        return !QDir(home.path()).entryList({"*.deb", "*.part", "*.exe"}, QDir::Files).isEmpty();
    }

    // keys plays the server's side, home is the program's folder and installed holds the trusted
    // key. They are separate so that a .deb or .part in home can only come from the downloader or
    // from the test itself.
    TempDir keys, home, installed;
    std::unique_ptr<vort::trustkeys::TestFolders> trust_;
    QByteArray installer;
    vort::RecordingShell shell;
    vort::ScriptedMessages messages;
};

} // namespace

// The name and the extension are matched without regard to case. Refusal has to come after
// decoding: "..%2Fvort.deb" holds no slash as sent but becomes "../vort.deb", which would leave
// the folder. Likewise the quoted a\\b.deb stands for a name with one backslash.
TEST(InstallerName, AsTheServerAnnouncesAPackageElseTheDefault) {
    const struct {
        const char* header;
        const char* name;
    } cases[] = {
        {"", "update_vort8.deb"},
        {"attachment", "update_vort8.deb"},
        {"attachment; filename=\"vort-8_8.1.0_amd64.deb\"", "vort-8_8.1.0_amd64.deb"},
        {"attachment; filename=vort-8_8.1.0_amd64.deb; size=10", "vort-8_8.1.0_amd64.deb"},
        {"attachment; filename=\"old.deb\"; filename*=UTF-8''%D0%92%D0%BE%D1%80%D1%82-8.deb", "Ворт-8.deb"},
        {"inline; FILENAME=\"Vort.DEB\"", "Vort.DEB"},
        // Nothing but a package in the home folder itself.
        {"attachment; filename=\"../../.profile.deb\"", "update_vort8.deb"},
        {"attachment; filename=\"Sp/price.deb\"", "update_vort8.deb"},
        {"attachment; filename=\"IniFile.db\"", "update_vort8.deb"},
        {"attachment; filename=\"setup.exe\"", "update_vort8.deb"},
        {"attachment; filename=\".deb\"", "update_vort8.deb"},
        {"attachment; filename*=UTF-8''..%2Fvort.deb", "update_vort8.deb"},
        {"attachment; filename=\"a\\\\b.deb\"", "update_vort8.deb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installerNameFrom(QByteArray(c.header)), QString::fromUtf8(c.name)) << c.header;
}

// The last row announces the name of the settings store itself: the download must fall back to the
// default name and leave the store's bytes as they were.
TEST_F(Downloader, AVerifiedInstallerIsOpenedUnderItsName) {
    const struct {
        QString disposition;
        const char* name;
    } cases[] = {
        {{}, "update_vort8.deb"},
        {QStringLiteral("attachment; filename=\"vort-8_8.1.0_amd64.deb\""), "vort-8_8.1.0_amd64.deb"},
        {QStringLiteral("attachment; filename=\"IniFile.db\""), "update_vort8.deb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveInstaller(0, c.disposition);
        // The shell and its record are shared by the rows, so without this the second row would
        // see two opened files.
        shell.opened.clear();
        // Taken before the window runs, to be compared after it.
        const QByteArray ini = readFile(home.file("IniFile.db"));
        TPullkitWindow w(home.path(), shell, messages);
        runWindow(w);
        EXPECT_EQ(w.windowTitle(), "Версия 8.1.0");
        EXPECT_EQ(w.lastOutcome(), DownloadOutcome::Kind::Ready);
        EXPECT_EQ(shell.opened, QStringList{home.file(c.name)});
        EXPECT_EQ(readFile(home.file(c.name)), installer);
        EXPECT_EQ(QDir(home.path()).entryList({"*.part"}, QDir::Files), QStringList());
        EXPECT_EQ(readFile(home.file("IniFile.db")), ini);
        EXPECT_TRUE(messages.shown.isEmpty());
        // In the second row the file has the announced name, not the default one, so this also
        // shows that removeInstaller finds a download under a name it isn't told.
        removeInstaller(home.path());
        EXPECT_FALSE(leftovers());
    }
}

// A package of the user's under the name the server announces is never replaced (the download
// takes the default name), while the downloader's own earlier download under that name is.
TEST_F(Downloader, AnnouncedNameOfAUsersPackageIsNotTaken) {
    writeFile(home.file("vort-8_8.1.0_amd64.deb"), "the user's own package");
    serveInstaller(0, QStringLiteral("attachment; filename=\"vort-8_8.1.0_amd64.deb\""));
    {
        TPullkitWindow w(home.path(), shell, messages);
        runWindow(w);
    }
    EXPECT_EQ(shell.opened, QStringList{home.file("update_vort8.deb")});
    EXPECT_EQ(readFile(home.file("vort-8_8.1.0_amd64.deb")), "the user's own package");
    // Served twice: the first run creates the 8.2.0 package, the second finds it in place and must
    // overwrite it rather than fall back to the default name.
    serveInstaller(0, QStringLiteral("attachment; filename=\"vort-8_8.2.0_amd64.deb\""));
    for (int i = 0; i < 2; ++i) {
        shell.opened.clear();
        TPullkitWindow w(home.path(), shell, messages);
        runWindow(w);
        EXPECT_EQ(shell.opened, QStringList{home.file("vort-8_8.2.0_amd64.deb")});
        EXPECT_EQ(readFile(home.file("vort-8_8.2.0_amd64.deb")), installer);
    }
    removeInstaller(home.path());
    // Two downloads lie here by now, one under the default name and one under the 8.2.0 name. Both
    // must go, and only the user's package may stay.
    EXPECT_EQ(QDir(home.path()).entryList({"*.deb", "*.part"}, QDir::Files), QStringList{"vort-8_8.1.0_amd64.deb"});
}

// The program as the update notice starts it: the opener it hands the package to outlives it
// (the downloader ends at once), and nothing is killed on the way out.
TEST_F(Downloader, TheOpenerOutlivesTheDownloader) {
    serveInstaller(0, QStringLiteral("attachment; filename=\"vort-8_8.1.0_amd64.deb\""));
    // The program run apart trusts only what is installed beside it: the test build's <bin>/keys.
    const QString binKeys = vort::test::binaryDir() + "/app/keys";
    QDir().mkpath(binKeys);
    writeFile(binKeys + "/update.pem", readFile(keys.file("pub.pem")));
    // Removes the key from the build folder on every way out, including an ASSERT that returns
    // early, so that later runs of the program there don't find it.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } removeKey{binKeys + "/update.pem"};
    TempDir bin;
    const QString marker = bin.file("opened");
    writeFile(bin.file("xdg-open"), "#!/bin/sh\nsleep 1\nprintf '%s' \"$1\" > \"$OPENED_MARKER\"\n");
    // The lookup of xdg-open accepts only an executable file, and a newly written one isn't.
    QFile::setPermissions(bin.file("xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Put in front of the search path so that it is found before the desktop's own xdg-open.
    env.insert("PATH", bin.path() + ":" + env.value("PATH"));
    env.insert("OPENED_MARKER", marker);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    // The program takes its home folder from the working folder, so this is what points it at the
    // test's settings.
    p.setWorkingDirectory(home.path());
    p.start(vort::test::binaryDir() + "/app/pullkit", {});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Qt prints this warning when a QProcess object is destroyed while its child still runs, and
    // then kills the child.
    EXPECT_FALSE(err.contains("Destroyed while process")) << err.toStdString();
    // Existence alone isn't enough: the shell creates the file for the redirection before printf
    // has written to it, and an early read would be empty.
    EXPECT_TRUE(vort::test::waitFor([&] { return QFile::exists(marker) && !readFile(marker).isEmpty(); }, 15000));
    EXPECT_EQ(QString::fromUtf8(readFile(marker)), home.file("vort-8_8.1.0_amd64.deb"));
}

// Each row breaks one link of the chain and names a piece of the message expected for it. The
// outcome must be the same for all: nothing opened, no file left and exactly one message.
TEST_F(Downloader, AnythingButAVerifiedInstallerIsDeletedAndExplained) {
    const struct {
        const char* name;
        std::function<void(Downloader&)> arrange;
        const char* message;
    } cases[] = {
        {"bad signature",
         [](Downloader& t) {
             // The installer stays intact and one byte in the middle of its signature is changed.
             // XOR with a value other than zero always gives a different byte, and the length
             // stays the same.
             t.serveInstaller();
             QByteArray sig = readFile(t.keys.file("installer.sig"));
             sig[sig.size() / 2] = char(sig[sig.size() / 2] ^ 0x55);
             stub()->route(vort::online::paths::installerSignature, 200, sig);
         },
         "подпись обновления не прошла проверку"},
        {"not found", [](Downloader&) { stub()->route(vort::online::paths::installer, 404, "<html>404</html>"); },
         "сервер ответил кодом 404"},
        {"error page with 200",
         [](Downloader& t) {
             // The status is fine and the signature is the real one, but it belongs to another
             // body, so only the signature check can tell this page from an installer.
             stub()->route(vort::online::paths::installer, 200, "<html>Ошибка сервера</html>");
             stub()->route(vort::online::paths::installerSignature, 200, readFile(t.keys.file("installer.sig")));
         },
         "подпись обновления не прошла проверку"},
        {"no signature on the server",
         [](Downloader& t) {
             t.serveInstaller();
             stub()->route(vort::online::paths::installerSignature, 404, "");
         },
         "подпись обновления не получена"},
        {"no key set",
         [](Downloader& t) {
             t.serveInstaller();
             QFile::remove(t.installed.file("update.pem"));
             // A key in the settings store is not taken in its place.
             TSQLiteIniFile(t.home.file("IniFile.db"))
                 .WriteString("Param", "UpdatePublicKey", QString::fromLatin1(readFile(t.keys.file("pub.pem"))));
         },
         "не задан ключ проверки подписи"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Routes and key are put back to a known state before arrange runs, since the row before
        // may have replaced or removed them.
        stub()->clearRoutes();
        installKey();
        c.arrange(*this);
        shell.opened.clear();
        messages.shown.clear();
        TPullkitWindow w(home.path(), shell, messages);
        runWindow(w);
        EXPECT_EQ(w.lastOutcome(), DownloadOutcome::Kind::Failed);
        EXPECT_TRUE(shell.opened.isEmpty());
        EXPECT_FALSE(leftovers());
        // Must be an ASSERT, because the next line indexes the first message and would read past
        // the end of an empty list.
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].text.contains(QString::fromUtf8(c.message))) << messages.shown[0].text.toStdString();
    }
}

// The planted installer is correctly signed, only by the wrong key. It would pass if the key were
// read from the restored settings, so the refusal depends on where the key comes from.
TEST_F(Downloader, ARestoredArchiveCannotChooseTheKeyTheInstallerIsCheckedAgainst) {
    // Another party's key pair signs its own "installer"; its settings store names that key and
    // its host, and travels in a bases' archive.
    TempDir other;
    ASSERT_TRUE(openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "key.pem"},
                        other.path()));
    ASSERT_TRUE(openssl({"pkey", "-in", "key.pem", "-pubout", "-out", "pub.pem"}, other.path()));
    writeFile(other.file("installer"), "#!/bin/sh\necho planted\n");
    ASSERT_TRUE(openssl({"dgst", "-sha256", "-sign", "key.pem", "-out", "installer.sig", "installer"}, other.path()));
    {
        QDir().mkpath(other.file("pack"));
        TSQLiteIniFile ini(other.file("pack/IniFile.db"));
        // The planted settings lead to the same working stub, so that the download gets as far as
        // the signature check instead of failing on the connection.
        ini.WriteString("Param", "WebServer", stub()->host());
        ini.WriteString("Param", "WebServerCA", stub()->caFile());
        ini.WriteString("Param", "UpdatePublicKey", QString::fromLatin1(readFile(other.file("pub.pem"))));
        ini.WriteString("Param", "PluginPublicKey", QString::fromLatin1(readFile(other.file("pub.pem"))));
    }
    const QString zip = other.file("mybase.zip");
    vort::restore::writeBasesArchive(zip, {other.file("pack/IniFile.db")});
    vort::restore::TRestorePaths paths;
    paths.homeDir = home.path();
    ASSERT_EQ(vort::restore::restoreEntries(zip, {"IniFile.db"}, paths).size(), 1);
    // Shows that the planted key really reached the home's settings; without this the test could
    // pass because nothing had been restored.
    EXPECT_EQ(TSQLiteIniFile(home.file("IniFile.db")).ReadString("Param", "UpdatePublicKey", ""),
              QString::fromLatin1(readFile(other.file("pub.pem"))));

    HttpsStub::Route r;
    r.bodyFile = other.file("installer");
    stub()->route(vort::online::paths::installer, r);
    stub()->route(vort::online::paths::installerSignature, 200, readFile(other.file("installer.sig")));
    TPullkitWindow w(home.path(), shell, messages);
    runWindow(w);
    EXPECT_EQ(w.lastOutcome(), DownloadOutcome::Kind::Failed);
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_FALSE(leftovers());
    EXPECT_NE(readDownloadSettings(home.path()).publicKeyPem, QString::fromLatin1(readFile(other.file("pub.pem"))));
    // The installed folder holds only update.pem, so the plug-in key must come back empty although
    // the restored settings name one.
    EXPECT_EQ(vort::trustkeys::trustKey("plugin"), QString());

    // Without an installed key nothing is trusted, whatever the restored settings say.
    QFile::remove(installed.file("update.pem"));
    EXPECT_TRUE(readDownloadSettings(home.path()).publicKeyPem.isEmpty());
}

// A key the user (or anything running as the user, a restore included) puts into ~/.config is not
// trusted: the installer signed by it is refused, and the plug-in key is not taken from there.
TEST_F(Downloader, AKeyInTheUsersConfigIsNotTrusted) {
    trust_.reset();  // the program's own lookup
    TempDir user;
    // Puts the variable back on every way out of the test. A null old value means that it wasn't
    // set, so it is removed again instead of being set to an empty string.
    struct Env {
        const char* name;
        QByteArray old;
        ~Env() {
            if (old.isNull())
                qunsetenv(name);
            else
                qputenv(name, old);
        }
    } homeEnv{"HOME", qgetenv("HOME")}, configEnv{"XDG_CONFIG_HOME", qgetenv("XDG_CONFIG_HOME")};
    qputenv("HOME", user.path().toUtf8());
    // Tries both places for the configuration: the usual .config under HOME, and a folder that
    // only XDG_CONFIG_HOME points to.
    for (const QString& config : {user.file(".config"), user.file("xdg")}) {
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        QDir().mkpath(config + "/vort/keys");
        writeFile(config + "/vort/keys/update.pem", readFile(keys.file("pub.pem")));
        writeFile(config + "/vort/keys/plugin.pem", readFile(keys.file("pub.pem")));
        SCOPED_TRACE(config.toStdString());
        // The path is cleaned first, so that a folder written with ".." parts can't slip past the
        // comparison of prefixes.
        for (const QString& dir : vort::trustkeys::searchFolders())
            EXPECT_FALSE(QDir::cleanPath(dir).startsWith(user.path())) << dir.toStdString();
        // Not equal rather than empty: the program's own lookup is in force here, and the machine
        // may have a real key installed.
        EXPECT_NE(vort::trustkeys::trustKey("update"), QString::fromLatin1(readFile(keys.file("pub.pem"))));
        EXPECT_NE(vort::trustkeys::trustKey("plugin"), QString::fromLatin1(readFile(keys.file("pub.pem"))));

        // This installer is signed by the very key planted above, so a lookup that read the user's
        // configuration would accept it.
        serveInstaller();
        shell.opened.clear();
        messages.shown.clear();
        TPullkitWindow w(home.path(), shell, messages);
        runWindow(w);
        EXPECT_EQ(w.lastOutcome(), DownloadOutcome::Kind::Failed);
        EXPECT_TRUE(shell.opened.isEmpty());
        EXPECT_FALSE(leftovers());
    }
}

// The first folder holds an update.pem that isn't a key. The lookup must pass over it and go on to
// the second folder, not stop at the first file with the right name.
TEST(TrustKeys, FirstInstalledKeyByPlainName) {
    TempDir a, b;
    QDir().mkpath(b.file("k"));
    QFile f(b.file("k/update.pem"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    // Closing writes out the buffered data; until then the lookup could find an empty file.
    f.close();
    QFile junk(a.file("update.pem"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a key");
    junk.close();
    const QStringList dirs{a.path(), b.file("k")};
    EXPECT_TRUE(vort::trustkeys::trustKey("update", dirs).startsWith("-----BEGIN PUBLIC KEY-----"));
    EXPECT_TRUE(vort::trustkeys::trustKey("plugin", dirs).isEmpty());
    EXPECT_TRUE(vort::trustkeys::trustKey("../k/update", {a.path()}).isEmpty());
    EXPECT_TRUE(vort::trustkeys::trustKey("", dirs).isEmpty());
}

// The 3 second delay keeps the download running when runWindow first sees the window busy and
// presses the stop button. One message in all means that the completion handler adds none of its
// own after the stop.
TEST_F(Downloader, CancelStopsTheDownloadAndLeavesNoFile) {
    serveInstaller(3.0);
    TPullkitWindow w(home.path(), shell, messages);
    runWindow(w, [&] { w.btnStopClick(); });
    EXPECT_TRUE(w.stoppedByUser());
    EXPECT_TRUE(shell.opened.isEmpty());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Загрузка обновления остановлена");
    EXPECT_FALSE(leftovers());
}

// The window is never shown, so no download is queued and the stop goes straight to closing.
// finished() is emitted within the call, which is why no event loop is needed.
TEST(DownloaderIdle, CancelWhenIdleClosesQuietly) {
    TempDir home;
    vort::RecordingShell shell;
    vort::ScriptedMessages messages;
    TPullkitWindow w(home.path(), shell, messages);
    bool finished = false;
    QObject::connect(&w, &TPullkitWindow::finished, [&] { finished = true; });
    w.btnStopClick();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(messages.shown.isEmpty());
}
