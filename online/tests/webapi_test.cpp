/*
 * Runs the web client against a local HTTPS stub and checks the path and key helpers directly,
 * without a server. The fixture supplies the stub, its connection settings through http(), and the
 * files() folder where uploads land and downloads come from. A test sets routes first, then calls
 * the client, then judges the outcome together with the files on disk and the requests the stub
 * recorded. Recorded requests pile up within a test, so a step that counts them clears the list
 * beforehand.
 */
#include "online/tests/OnlineStub.h"
#include "platform/tests/TestSupport.h"
#include "online/NewsUpdate.h"
#include "online/WebApi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

using namespace vort::online;

namespace {

// A file that can't be opened reads as empty, so comparing with non-empty expected bytes also
// proves that the file exists.
QByteArray readFile(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function, and on failure it leaves this helper, not the calling test.
// The QFile destructor closes the file, so the bytes can be read as soon as this returns.
void writeFile(const QString& p, const QByteArray& b) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

} // namespace

// Forbidden characters are replaced one for one with a backtick, so "А/Б:В" stays a single folder,
// А`Б`В. Dots change only when the whole name is "." or "..": "..." and "a..b.png" pass untouched.
// An empty customer drops its folder level.
TEST(PicturePath, CustomerAndNameNeverLeaveTheUsersFolder) {
    struct Case {
        const char* customer;
        const char* name;
        const char* path;
    } cases[] = {
        {"", "photo.png", "k1/Picture/photo.png"},
        {"А/Б:В", "photo.png", "k1/Picture/А`Б`В/photo.png"},
        {"\"Ромашка\" <ООО>|*?\\", "a.jpg", "k1/Picture/`Ромашка` `ООО`````/a.jpg"},
        {"..", "..", "k1/Picture/``/``"},
        {".", "x.gif", "k1/Picture/`/x.gif"},
        {"a\nb\tc", "x.png", "k1/Picture/a`b`c/x.png"},
        {"...", "a..b.png", "k1/Picture/.../a..b.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picturePath("k1", QString::fromUtf8(c.customer), QString::fromUtf8(c.name)), QString::fromUtf8(c.path))
            << c.customer;
    EXPECT_EQ(pictureFolder("k1", ""), "k1/Picture");
}

TEST(PicturePath, OnlyPlainKeysGoIntoAddresses) {
    for (const char* good : {"abc", "User_01", "A"})
        EXPECT_TRUE(accountKeyUsable(good)) << good;
    for (const char* bad : {"", "no/../x", "a b", "ключ", "a%2f", "a.b"})
        EXPECT_FALSE(accountKeyUsable(QString::fromUtf8(bad))) << bad;
    // Every character here is acceptable, so length alone must cause the refusal.
    EXPECT_FALSE(accountKeyUsable(QString(65, 'a')));
}

TEST_F(OnlineStub, PictureIsPostedToItsCustomerFolderFetchedAndDeleted) {
    vort::test::TempDir tmp;
    // The name mixes Cyrillic, a space and "#". An unescaped "#" would start a URL fragment and
    // cut the path short.
    const QString photo = tmp.file("фото 1#.png");
    // Byte 0x89 can't begin valid UTF-8, so passing the picture through a text conversion would
    // damage it and fail the comparisons.
    const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'x');
    writeFile(photo, bytes);
    const TWebApi api(http());
    const WebOutcome sent = api.postFile(pictureFolder("k1", "А/Б:В"), photo);
    ASSERT_TRUE(sent.ok) << sent.error.toStdString();
    const QString stored = files() + "/k1/Picture/А`Б`В/фото 1#.png";
    EXPECT_EQ(readFile(stored), bytes);

    const QString path = picturePath("k1", "А/Б:В", "фото 1#.png");
    QByteArray got;
    ASSERT_TRUE(api.fetchPicture(path, 1 << 20, &got).ok);
    EXPECT_EQ(got, bytes);
    const QString copy = tmp.file("copy.png");
    ASSERT_TRUE(api.downloadPicture(path, copy).ok);
    EXPECT_EQ(readFile(copy), bytes);

    ASSERT_TRUE(api.deletePicture(path).ok);
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_FALSE(api.fetchPicture(path, 1 << 20, &got).ok);  // 404 is a failure
    for (const auto& r : stub().requests())
        EXPECT_EQ(r.agent, "Vort-Smeta 8");
}

// Left as it is, ".." would turn k1/Picture/../p.png into k1/p.png, which is why that place is
// checked as well.
TEST_F(OnlineStub, DotSegmentsStayInsideThePictureFolder) {
    vort::test::TempDir tmp;
    const QString photo = tmp.file("p.png");
    writeFile(photo, "png");
    const TWebApi api(http());
    ASSERT_TRUE(api.postFile(pictureFolder("k1", ".."), photo).ok);
    EXPECT_TRUE(QFileInfo::exists(files() + "/k1/Picture/``/p.png"));
    EXPECT_FALSE(QFileInfo::exists(files() + "/k1/p.png"));
}

// The two flags answer different questions: ok says the server replied with success, exists that
// the trimmed body is exactly "ok". So 200 with "not ok" gives ok without exists, while 500 with
// "ok" gives neither.
TEST_F(OnlineStub, ExistsCountsOnlyAPlainOk) {
    struct Case {
        int status;
        const char* body;
        bool ok, exists;
    } cases[] = {
        {200, "ok", true, true},        {200, " ok\r\n", true, true},  {200, "not ok", true, false},
        {200, "<html>ok</html>", true, false}, {200, "", true, false}, {500, "ok", false, false},
        {404, "<html>Not found</html>", false, false},
    };
    const TWebApi api(http());
    for (const Case& c : cases) {
        stub().route(paths::existsCashbase, c.status, c.body);
        const ExistsOutcome o = api.existsCashbase("k1");
        EXPECT_EQ(o.ok, c.ok) << c.body;
        EXPECT_EQ(o.exists, c.exists) << c.body;
    }
    const auto reqs = stub().requests();
    ASSERT_FALSE(reqs.isEmpty());
    EXPECT_EQ(reqs.last().body, "key=k1");
    // A key that could change the address is never sent.
    stub().clearRequests();
    EXPECT_FALSE(api.existsCashbase("../k1").ok);
    EXPECT_TRUE(stub().requests().isEmpty());
}

// A 200 page lacking the expected phrase counts as answered but not ok. With status 500 even the
// right phrase doesn't help, and answered is false too.
TEST_F(OnlineStub, UploadWithoutThePhraseOrWithAnErrorFails) {
    vort::test::TempDir tmp;
    writeFile(tmp.file("cashbase.db"), "data");
    const TWebApi api(http());
    stub().route(paths::postCashbase, 200, "<html>Ошибка</html>");
    WebOutcome o = api.postFile("k1", tmp.file("cashbase.db"));
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.answered);
    stub().route(paths::postCashbase, 500, "База загружена на сервер");
    o = api.postFile("k1", tmp.file("cashbase.db"));
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.answered);
    o = api.postFile("k1", tmp.file("missing.db"));
    EXPECT_FALSE(o.ok);
}

TEST_F(OnlineStub, DroppedSlowAndUntrustedAnswersAreFailures) {
    vort::test::HttpsStub::Route drop;
    drop.drop = true;
    stub().route(paths::testInternet, drop);
    EXPECT_FALSE(TWebApi(http()).testInternet());

    vort::test::HttpsStub::Route slow;
    slow.delay = 4;
    slow.body = "ok";
    stub().route(paths::existsCashbase, slow);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(TWebApi(http(1000)).existsCashbase("k1").ok);
    // elapsed() is in milliseconds: the bound leaves room above the 1000 given to http(), yet
    // waiting out the slow route would exceed it.
    EXPECT_LT(t.elapsed(), 3500);

    // The flag is raised before the call starts, so a request cancelled in advance must fail too.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(TWebApi(http()).existsCashbase("k1", &cancel).ok);

    // This route first succeeds with the stub's own certificate, so the failure below can come
    // only from the changed caFile.
    stub().route(paths::testInternet, 200, "1");
    EXPECT_TRUE(TWebApi(http()).testInternet());
    vort::test::TempDir other;
    QString otherCa;
    ASSERT_TRUE(vort::test::HttpsStub::makeSelfSignedCa(other.path(), &otherCa));
    HttpSettings wrong = http();
    wrong.caFile = otherCa;
    EXPECT_FALSE(TWebApi(wrong).testInternet());
}

TEST_F(OnlineStub, MobileBaseDownloadIsBoundedAndNeedsSuccess) {
    vort::test::TempDir tmp;
    // Opening a file for writing doesn't create its parent folders.
    QDir().mkpath(files() + "/k1");
    writeFile(files() + "/k1/cashbase.db", QByteArray(70000, 'b'));
    const TWebApi api(http());
    ASSERT_TRUE(api.downloadMobileCash("k1", tmp.file("m.db")).ok);
    EXPECT_EQ(QFileInfo(tmp.file("m.db")).size(), 70000);
    EXPECT_FALSE(api.downloadMobileCash("k2", tmp.file("m2.db")).ok);  // 404
}

// A server that sends its requests to another place (another host name or another port, which
// the certificate bundle trusts as well) gets nothing through: each request fails there and the
// second server hears nothing. A move within the server is followed.
TEST_F(OnlineStub, RedirectsAreFollowedOnlyWithinTheServer) {
    QString why;
    const auto other = vort::test::HttpsStub::start(&why);
    ASSERT_TRUE(other) << why.toStdString();
    vort::test::TempDir tmp;
    const QString bundle = tmp.file("bundle.pem");
    // With both certificates trusted, a TLS error can't be what stops the requests; the redirect
    // rule itself has to.
    writeFile(bundle, readFile(stub().caFile()) + readFile(other->caFile()));
    HttpSettings s = http();
    s.caFile = bundle;
    const TWebApi api(s);
    const THttpClient client(s);

    // The other server would answer every request as the real one does.
    const QString otherFiles = other->dir() + "/files";
    QDir().mkpath(otherFiles + "/k1");
    writeFile(otherFiles + "/k1/cashbase.db", "other base");
    vort::test::HttpsStub::Route up, get;
    up.uploadRoot = otherFiles;
    get.serveRoot = otherFiles;
    other->route(paths::postCashbase, up);
    other->route(paths::baseRoot + "*", get);
    other->route(paths::existsCashbase, 200, "ok");
    other->route(paths::versionInfo, 200, "9.9.9");
    // host() has the form name:port, and section 1 is the part after the colon.
    const QString otherPort = other->host().section(':', 1);
    const QString file = tmp.file("cashbase.db");
    writeFile(file, "sealed bytes");
    const QStringList sent{paths::existsCashbase, paths::baseRoot + "k1/cashbase.db", paths::postCashbase,
                           paths::versionInfo};
    // Clients commonly turn a POST into a GET after 301, 302 or 303, while 307 and 308 keep method
    // and body, so both kinds are tried.
    for (int status : {301, 302, 303, 307, 308}) {
        // Both addresses reach the same second server. Where the host name equals the stub's, the
        // port alone tells them apart.
        for (const QString& elsewhere : {"https://localhost:" + otherPort, "https://127.0.0.1:" + otherPort}) {
            SCOPED_TRACE(QString("%1 to %2").arg(status).arg(elsewhere).toStdString());
            for (const QString& path : sent) {
                vort::test::HttpsStub::Route moved;
                moved.status = status;
                moved.headers = {{"Location", elsewhere + path}};
                stub().route(path, moved);
            }
            const ExistsOutcome exists = api.existsCashbase("k1");
            EXPECT_FALSE(exists.ok);
            EXPECT_FALSE(exists.exists);
            // Removes what an earlier pass may have left, so the check below sees this pass's
            // result.
            QFile::remove(tmp.file("got.db"));
            EXPECT_FALSE(api.downloadMobileCash("k1", tmp.file("got.db")).ok);
            EXPECT_NE(readFile(tmp.file("got.db")), "other base");
            const WebOutcome post = api.postFile("k1", file);
            EXPECT_FALSE(post.ok);
            EXPECT_FALSE(post.answered);  // a failed request: "Файл не отправлен"
            const HttpResult version = client.postForm(paths::versionInfo, {{"info", "32"}}, 1024);
            EXPECT_FALSE(version.ok());
            // The error text must mention the redirect, which rules out a timeout or a TLS failure
            // as the cause.
            EXPECT_TRUE(version.error.contains("перенаправил")) << version.error.toStdString();
            // Had the redirect been followed, the second server's 9.9.9 would have been compared
            // with 8.0.0.
            const UpdateOutcome update = checkForUpdate(client, "8.0.0", tmp.file("vort_8"), tmp.path(), nullptr);
            EXPECT_TRUE(update.version.isEmpty());
            EXPECT_FALSE(update.differs);
            // The message is evaluated only when the check fails, so first() isn't called on an
            // empty list.
            EXPECT_TRUE(other->requests().isEmpty()) << other->requests().first().path.toStdString();
            // An upload that got through would replace "other base" with "sealed bytes" in this
            // folder.
            EXPECT_FALSE(QFileInfo::exists(otherFiles + "/k1/cashbase.db") &&
                         readFile(otherFiles + "/k1/cashbase.db") != "other base");
        }
    }

    // Within the server a move is followed, and a 307 repeats the form as it was sent.
    stub().clearRoutes();
    // Clearing the routes removed the file serving too, and the last download below needs it.
    serveFiles();
    vort::test::HttpsStub::Route moved;
    moved.status = 307;
    moved.headers = {{"Location", "https://" + stub().host() + "/files/base_vort_s/moved.php"}};
    stub().route(paths::existsCashbase, moved);
    stub().route("/files/base_vort_s/moved.php", 200, "ok");
    stub().clearRequests();
    EXPECT_TRUE(api.existsCashbase("k1").exists);
    // Two requests: the redirected one and its repeat at the new path.
    ASSERT_EQ(stub().requests().size(), 2);
    EXPECT_EQ(stub().requests().last().method, "POST");
    EXPECT_EQ(stub().requests().last().body, "key=k1");
    moved.status = 302;
    // A Location without a host resolves against the current server, so it counts as a move within
    // it.
    moved.headers = {{"Location", "/files/base_vort_s/k1/cashbase.db"}};
    stub().route("/files/base_vort_s/old/cashbase.db", moved);
    QDir().mkpath(files() + "/k1");
    writeFile(files() + "/k1/cashbase.db", "own base");
    const HttpResult own = client.get("/files/base_vort_s/old/cashbase.db", 1024);
    EXPECT_TRUE(own.ok());
    EXPECT_EQ(own.body, "own base");
    // This list is never cleared, so the check covers the whole test.
    EXPECT_TRUE(other->requests().isEmpty());
}
