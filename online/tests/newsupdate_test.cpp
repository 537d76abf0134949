/*
 * Exercises the news and update checks at two levels. The lower tests call fetchNews,
 * checkForUpdate and THttpClient directly against routes set on a local HTTPS stub and read back
 * the requests it recorded. The upper ones build TOnlineWiring over a temporary home folder, with
 * fakes for the document window, messages, internet state and launcher, call its timer and menu
 * handlers by hand and pump events until it is idle. The stub is shared by the whole suite, so
 * routes and recorded requests are cleared before each test that uses it; tests that need no
 * server stand outside that fixture.
 */
#include "online/HttpClient.h"
#include "dbstore/Settings.h"
#include "platform/tests/HttpsStub.h"
#include "dbstore/IniFile.h"
#include "online/InternetState.h"
#include "online/NewsUpdate.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "online/ui/OnlineWiring.h"
#include "online/ProcessLauncher.h"
#include "platform/FileUtil.h"
#include <QFile>
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vort::online;
using vort::test::HttpsStub;

namespace {

// A function-local static lets the static suite hooks and the fixture's own methods reach one
// object. It is null before SetUpTestSuite and after TearDownTestSuite, and SetUp takes null as a
// failed start.
std::unique_ptr<HttpsStub>& stub() {
    static std::unique_ptr<HttpsStub> s;
    return s;
}

class WebServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString why;
        stub() = HttpsStub::start(&why);
        // A failed start is kept here and reported later, when SetUp skips each test with this
        // text.
        reason() = why;
    }
    static void TearDownTestSuite() { stub().reset(); }
    static QString& reason() {
        static QString r;
        return r;
    }
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so the clearing below is not reached with a null
        // stub, and the test body does not run.
        if (!stub())
            GTEST_SKIP() << reason().toStdString();
        stub()->clearRoutes();
        // Tests count requests by path, look at the first or last one, or expect none, so
        // leftovers of an earlier test would upset them.
        stub()->clearRequests();
    }
    // The CA file has to be the stub's own: with another authority's file the same client is
    // refused, as CertificatesOfAnotherAuthorityAreRefused shows.
    HttpSettings settings() const {
        HttpSettings s;
        s.host = stub()->host();
        s.caFile = stub()->caFile();
        s.connectTimeoutMs = 5000;
        s.answerTimeoutMs = 5000;
        return s;
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : stub()->requests())
            n += r.path == path;
        return n;
    }
};

} // namespace

// Each case pairs an answer with the date expected from it, an empty string meaning that none is
// found. "Новость от 15.10.2023!" gives "15.10.2023", "1.2.3.4.5" has digits and dots but is no
// date, and "31.02.2024" has the right shape but names a day that does not exist.
TEST(NewsDate, TakesTheDigitsAndDotsOfARealDate) {
    const struct {
        const char* answer;
        const char* date;
    } cases[] = {
        {"Новость от 15.10.2023!", "15.10.2023"},
        {"15.10.2023", "15.10.2023"},
        {"нет", ""},
        {"1.2.3.4.5", ""},
        {"31.02.2024", ""},
        {"", ""},
        {"Версия 8", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(newsDateFromAnswer(QByteArray(c.answer)), QString::fromUtf8(c.date)) << c.answer;
}

// The fetch has two steps: readInfo announces a date, and infoText is asked for the text when that
// date differs from the one passed in.
TEST_F(WebServer, NewsIsFetchedOnlyForAnotherDateAndAnOkAnswer) {
    stub()->route(paths::readInfo, 200, "Новость от 15.10.2023!");
    stub()->route(paths::infoText, 200, "Текст новости");
    const THttpClient http(settings());

    NewsOutcome same = fetchNews(http, QStringLiteral("15.10.2023"), nullptr);
    EXPECT_EQ(same.date, "15.10.2023");
    EXPECT_FALSE(same.fresh);
    EXPECT_EQ(requestsTo(paths::infoText), 0);

    // Fresh means different, not later: 01.01.2030 lies after the announced 15.10.2023, and the
    // text is fetched all the same.
    NewsOutcome older = fetchNews(http, QStringLiteral("01.01.2030"), nullptr);
    EXPECT_TRUE(older.fresh);
    EXPECT_EQ(older.text, QByteArray("Текст новости"));

    // SetUp emptied the list, so the first entry belongs to the first fetchNews call. It pins what
    // the server sees: method, body and agent name.
    const auto reqs = stub()->requests();
    ASSERT_FALSE(reqs.isEmpty());
    EXPECT_EQ(reqs.first().method, "POST");
    EXPECT_EQ(reqs.first().body, QByteArray("info=ok"));
    EXPECT_EQ(reqs.first().agent, "Vort-Smeta 8");

    // The body holds a usable date, so the empty result here can come from the 500 status alone.
    stub()->route(paths::readInfo, 500, "Новость от 16.10.2023!");
    EXPECT_TRUE(fetchNews(http, QStringLiteral("15.10.2023"), nullptr).date.isEmpty());

    // A news text over the bound is refused rather than stored.
    stub()->route(paths::readInfo, 200, "16.10.2023");
    // Lives to the end of the test, because the stub needs the body file when the request comes,
    // not when the route is set.
    vort::test::TempDir big;
    QFile bigText(big.file(QStringLiteral("info.txt")));
    ASSERT_TRUE(bigText.open(QIODevice::WriteOnly));
    bigText.write(QByteArray(10 * 1024 * 1024, 'x'));
    // Closing flushes the 10 MiB (10,485,760 bytes) to disk before the stub is asked to send them.
    bigText.close();
    HttpsStub::Route r;
    r.bodyFile = bigText.fileName();
    stub()->route(paths::infoText, r);
    // The announced 16.10.2023 differs from the 15.10.2023 passed in, so without the size bound
    // this news would be fresh.
    EXPECT_FALSE(fetchNews(http, QStringLiteral("15.10.2023"), nullptr).fresh);
}

// The program is a small ordinary file here: checkForUpdate gets its path for making the .old copy
// in the home folder and never needs a real executable.
TEST_F(WebServer, UpdateCheckComparesTheTrimmedVersion) {
    vort::test::TempDir home;
    const QString exe = home.file(QStringLiteral("vort_8"));
    QFile f(exe);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("program");
    f.close();
    const THttpClient http(settings());

    // Blanks and the line end around the answer are dropped before comparing, so "  8.0.0 \r\n"
    // equals "8.0.0" and no .old copy appears.
    stub()->route(paths::versionInfo, 200, "  8.0.0 \r\n");
    UpdateOutcome same = checkForUpdate(http, QStringLiteral("8.0.0"), exe, home.path(), nullptr);
    EXPECT_FALSE(same.differs);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("vort_8.old"))));
    EXPECT_EQ(stub()->requests().last().body, QByteArray("info=32"));

    // No notice route is set yet. The difference is still reported and the copy still made, so
    // neither depends on the notice arriving.
    stub()->route(paths::versionInfo, 200, "8.1.0");
    UpdateOutcome noNotice = checkForUpdate(http, QStringLiteral("8.0.0"), exe, home.path(), nullptr);
    EXPECT_TRUE(noNotice.differs);
    EXPECT_TRUE(noNotice.oldCopied);
    EXPECT_FALSE(noNotice.noticeArrived);
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("vort_8.old"))));

    // The version route keeps answering 8.1.0 from above, and the .old copy already exists by now.
    // The notice comes back byte for byte, line ends included, unlike the trimmed version.
    stub()->route(paths::versionNotice, 200, "8.1.0\r\nИсправления\r\n");
    UpdateOutcome newer = checkForUpdate(http, QStringLiteral("8.0.0"), exe, home.path(), nullptr);
    EXPECT_TRUE(newer.noticeArrived);
    EXPECT_EQ(newer.notice, QByteArray("8.1.0\r\nИсправления\r\n"));
}

TEST_F(WebServer, CertificatesOfAnotherAuthorityAreRefused) {
    // With the route in place, a refusal can only be due to the certificate: the same path
    // succeeds below with the stub's own CA.
    stub()->route(paths::readInfo, 200, "15.10.2023");
    vort::test::TempDir other;
    QString otherCa;
    ASSERT_TRUE(HttpsStub::makeSelfSignedCa(other.path(), &otherCa));
    HttpSettings s = settings();
    s.caFile = otherCa;
    const HttpResult refused = THttpClient(s).get(paths::readInfo, 1024);
    // The failure happens in the TLS handshake, before there is an HTTP status, so it shows as a
    // transport failure.
    EXPECT_FALSE(refused.transportOk);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(THttpClient(settings()).get(paths::readInfo, 1024).ok());

    // The host setting cannot carry a scheme, a user or a path.
    for (const char* host : {"evil.example/x?", "user@127.0.0.1", "https://127.0.0.1", ""}) {
        // Put in front of the path, these values would change what is asked: after
        // "evil.example/x?" the real path would become part of a query. url() gives an empty
        // result for each of them, the empty host included.
        HttpSettings bad = settings();
        bad.host = QString::fromLatin1(host);
        EXPECT_TRUE(THttpClient(bad).url(paths::readInfo).isEmpty()) << host;
    }
}

namespace {

// Holds a TOnlineWiring together with the fakes it points to. Members are destroyed in reverse
// order, so wiring stays last to go before the objects its context refers to; window and help are
// taken from doc, so doc has to come before them.
struct WiringFixture {
    vort::test::TempDir home;
    FakeDocumentWindow doc;
    QWidget& window = *doc.window();
    QMenu* help = doc.helpMenu();
    vort::ScriptedMessages messages;
    TFixedInternetState internet{true};
    TRecordingLauncher launcher;
    // One entry per shown text, in the form caption|file, so an empty caption leaves the bar
    // first.
    QStringList shown;
    int notices = 0;
    bool timersArmedAtStart = false;
    std::unique_ptr<TOnlineWiring> wiring;

    // fresh: the settings store names no server, as in a new installation.
    void make(const HttpSettings& http, const QString& downloader = {}, bool fresh = false) {
        if (!fresh) {
            // The settings go into the store before the wiring is built, since the wiring gets its
            // server from there through TAppSettings. The block closes this handle first.
            TSQLiteIniFile ini(home.file(QStringLiteral("IniFile.db")));
            ini.WriteString(QStringLiteral("Param"), QStringLiteral("WebServer"), http.host);
            ini.WriteString(QStringLiteral("Param"), QStringLiteral("WebServerCA"), http.caFile);
        }
        TOnlineContext c;
        c.doc = &doc;
        c.homeDir = home.path();
        c.settings = TAppSettings::of(home.path());
        c.programVersion = QStringLiteral("8.0.0");
        c.downloaderPath = downloader;
        c.messages = &messages;
        c.internet = &internet;
        c.launcher = &launcher;
        // On a repeated call the new wiring is complete before the assignment destroys the old
        // one. Tests use that to stand for another program start in the same home.
        wiring = std::make_unique<TOnlineWiring>(c);
        // Read before the timers are stopped. The tests call the handlers themselves, and a timer
        // firing while waitIdle pumps events would add requests of its own.
        timersArmedAtStart = wiring->TimerNews->isActive() || wiring->TimerUpdate->isActive();
        wiring->TimerNews->stop();
        wiring->TimerUpdate->stop();
        wiring->showText = [this](const QString& caption, const QString& file, bool) { shown << caption + "|" + file; };
        wiring->showUpdateNotice = [this] { ++notices; };
        // Closing is recorded as an object name, so the fake window stays usable for the checks
        // that follow.
        wiring->closeMainWindow = [this] { window.setObjectName(QStringLiteral("closed")); };
    }
    // Pumps events rather than sleeping, so that results delivered to this thread can arrive.
    // After 20 seconds it returns without complaint, and the caller's own checks have to notice.
    // The last pass handles what was queued as busy() turned false.
    void waitIdle() {
        QDeadlineTimer d(20000);
        while (wiring->busy() && !d.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(WebServer, NewsWindowShowsANewDateOnceAndRemembersIt) {
    stub()->route(paths::readInfo, 200, "Новость от 20.11.2026");
    stub()->route(paths::infoText, 200, "Новая версия справочника");
    WiringFixture w;
    w.make(settings());
    EXPECT_TRUE(w.wiring->MNews->isChecked());
    EXPECT_TRUE(w.wiring->MUpdateCheck->isChecked());

    w.wiring->TimerNewsTimer();
    // The indicator is on as soon as the handler returns, before any answer is processed.
    // isVisibleTo asks about visibility relative to the window, so the window itself need not be
    // on screen.
    EXPECT_TRUE(w.wiring->RzLEDDisplay1->isVisibleTo(&w.window));
    w.waitIdle();
    ASSERT_EQ(w.shown.size(), 1);
    EXPECT_EQ(w.shown[0], "20.11.2026|" + w.home.file("info.txt"));
    EXPECT_FALSE(w.wiring->RzLEDDisplay1->isVisibleTo(&w.window));
    TSQLiteIniFile ini(w.home.file(QStringLiteral("IniFile.db")));
    // This stored date is what the next check compares with: the server announces 20.11.2026 again
    // below, and nothing more is shown.
    EXPECT_EQ(ini.ReadString("View", "LastInfo", ""), "20.11.2026");

    w.wiring->TimerNewsTimer();
    w.waitIdle();
    EXPECT_EQ(w.shown.size(), 1);

    // The stored news is shown again on request, under its date.
    w.wiring->MViewInfoClick();
    ASSERT_EQ(w.shown.size(), 2);
    EXPECT_EQ(w.shown[1], "20.11.2026|" + w.home.file("info.txt"));
}

TEST_F(WebServer, OfflineChecksAskNothing) {
    stub()->route(paths::readInfo, 200, "20.11.2026");
    WiringFixture w;
    w.make(settings());
    // Switched off after make(), so the handlers must ask the state at the time of the check and
    // not rely on what it was at construction.
    w.internet.set(false);
    w.wiring->TimerNewsTimer();
    w.wiring->TimerUpdateTimer();
    w.waitIdle();
    EXPECT_TRUE(stub()->requests().isEmpty());
    EXPECT_FALSE(w.wiring->RzLEDDisplay1->isVisibleTo(&w.window));
}

TEST_F(WebServer, UpdateNoticeStartsTheDownloaderFromTheHome) {
    stub()->route(paths::versionInfo, 200, "8.1.0");
    stub()->route(paths::versionNotice, 200, "8.1.0\r\nНовое\r\n");
    WiringFixture w;
    // Only the path is fixed here. The file is created halfway through, so that both the missing
    // and the present downloader are tried with one wiring.
    const QString downloader = w.home.file(QStringLiteral("pullkit"));
    w.make(settings(), downloader);

    w.wiring->TimerUpdateTimer();
    w.waitIdle();
    EXPECT_EQ(w.notices, 1);
    // The notice is kept under this name in the home folder, and the history command at the end
    // opens the same file.
    EXPECT_TRUE(QFile::exists(w.home.file(QStringLiteral("version8.txt"))));

    // Without the downloader the user is told so and the window stays.
    w.wiring->BitBtn1Click();
    EXPECT_EQ(w.messages.lastText(), "Отсутствует загрузчик обновлений \"pullkit\"");
    EXPECT_TRUE(w.launcher.started.isEmpty());

    // An empty file is enough, because the recording launcher stands in for a real start.
    QFile f(downloader);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    w.wiring->BitBtn1Click();
    EXPECT_EQ(w.launcher.started, QStringList{downloader});
    EXPECT_EQ(w.launcher.dirs, QStringList{w.home.path()});
    EXPECT_EQ(w.window.objectName(), "closed");

    w.wiring->MHistoryVerClick();
    EXPECT_EQ(w.shown.last(), "История версий|" + w.home.file("version8.txt"));
}

TEST(OnlineWiring, AFreshInstallationAsksNoServerUntilOneIsSet) {
    WiringFixture w;
    // The last argument leaves the server keys out of the store altogether, whereas the default
    // would write them with an empty host.
    w.make(HttpSettings{}, {}, true);
    EXPECT_TRUE(w.wiring->MNews->isChecked());
    EXPECT_TRUE(w.wiring->MUpdateCheck->isChecked());
    // Both options are checked by default, so it is the absent server that keeps the timers from
    // being armed.
    EXPECT_FALSE(w.timersArmedAtStart);
    EXPECT_TRUE(readHttpSettings(*TAppSettings::atFile(w.home.file(QStringLiteral("IniFile.db")))).host.isEmpty());
    // Even when the timers fire, no request is started.
    w.wiring->TimerNewsTimer();
    w.wiring->TimerUpdateTimer();
    // Asked straight after the handlers, without waitIdle, since waiting would hide a request that
    // had been started and had already ended.
    EXPECT_FALSE(w.wiring->busy());
    // The client refuses an empty host by itself as well, with its own error text.
    const HttpResult r = THttpClient(HttpSettings{}).get(paths::readInfo, 1024);
    EXPECT_FALSE(r.transportOk);
    EXPECT_EQ(r.error, "адрес сервера не задан в настройках");
}

// One scenario over one home folder: missing files, news without a date, the option switches, then
// the cleanup at start, which each further make() sets off again.
TEST(OnlineWiring, MenuCommandsWithoutTheirFilesWarnAndSwitchesPersist) {
    WiringFixture w;
    w.make(HttpSettings{});
    w.wiring->MViewInfoClick();
    EXPECT_EQ(w.messages.lastText(), "Отсутствует файл \"info.txt\"");
    w.wiring->MHistoryVerClick();
    EXPECT_EQ(w.messages.lastText(), "Отсутствует файл \"version8.txt\"");
    EXPECT_TRUE(w.shown.isEmpty());

    // A news file but no date of news shown yet: the window has no caption, not the date the server
    // is asked from.
    {
        QFile f(w.home.file("info.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Новости");
    }
    w.wiring->MViewInfoClick();
    ASSERT_EQ(w.shown.size(), 1);
    EXPECT_EQ(w.shown[0], "|" + w.home.file("info.txt"));
    w.shown.clear();

    // setChecked does not emit triggered, so the handler that a user's click would reach is called
    // by hand afterwards.
    w.wiring->MUpdateCheck->setChecked(false);
    w.wiring->MUpdateCheckClick();
    EXPECT_FALSE(w.wiring->TimerUpdate->isActive());
    w.wiring->MUpdateCheck->setChecked(true);
    w.wiring->MUpdateCheckClick();
    EXPECT_FALSE(w.wiring->TimerUpdate->isActive());  // no server set: nothing to check
    {
        // Written through a separate handle, past the wiring. The click below arms the timer, so
        // the handler looks up the host in the store and not in a copy made at construction.
        TSQLiteIniFile ini(w.home.file(QStringLiteral("IniFile.db")));
        ini.WriteString("Param", "WebServer", "updates.example.net");
    }
    w.wiring->MUpdateCheckClick();
    EXPECT_TRUE(w.wiring->TimerUpdate->isActive());
    w.wiring->MNews->setChecked(false);
    w.wiring->MNewsClick();
    TSQLiteIniFile ini(w.home.file(QStringLiteral("IniFile.db")));
    // Both defaults are the opposite of the expected value, so a key that was never written would
    // fail the check.
    EXPECT_FALSE(ini.ReadBool("View", "ViewInfo", true));
    EXPECT_TRUE(ini.ReadBool("View", "MUpdateCheck", false));

    // The downloader's own files (its default name, an older version's, the package it recorded
    // under the name the server announced) and their partial downloads are removed at start; the
    // user's own packages in the home stay, a copy of the program's own package among them.
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"update_vort8.exe", true},         {"update_vort8.exe.part", true},
        {"update_vort8.deb", true},         {"update_vort8.deb.part", true},
        {"vort-8_8.1.0_amd64.deb", true},   // recorded by the downloader
        {"my-tool_1.0_amd64.deb", false},   {"my-tool_1.0_amd64.deb.part", false},
        {".saved.deb", false},              {"vort-8_8.0.0_amd64.deb", false},
    };
    for (const auto& f : files) {
        QFile file(w.home.file(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("package");
    }
    // The record decides for this file: "vort-8_8.1.0_amd64.deb" goes because it is recorded,
    // while the 8.0.0 package of the same name pattern stays.
    vort::online::recordInstaller(w.home.path(), w.home.file("vort-8_8.1.0_amd64.deb"));
    w.make(HttpSettings{});
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(w.home.file(f.name)), !f.removed) << f.name;
    // The record is used up by the cleanup, so a later start does not act on it again.
    EXPECT_FALSE(QFile::exists(vort::online::installerRecordPath(w.home.path())));

    // A recorded name the user has since put another package under is theirs.
    {
        QFile file(w.home.file("vort-8_8.2.0_amd64.deb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("downloaded");
    }
    vort::online::recordInstaller(w.home.path(), w.home.file("vort-8_8.2.0_amd64.deb"));
    // The order matters: the record is made while the file holds the 10 bytes of "downloaded", and
    // the 30 bytes written over it no longer match what was recorded.
    vort::fileutil::writeAtomic(w.home.file("vort-8_8.2.0_amd64.deb"), "the user's own, longer package");
    w.make(HttpSettings{});
    EXPECT_TRUE(QFile::exists(w.home.file("vort-8_8.2.0_amd64.deb")));
    EXPECT_TRUE(QFile::exists(w.home.file("IniFile.db")));
}

