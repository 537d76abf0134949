/*
 * Runs the OAuth sign-in against a local HTTPS stub, with a lambda in the role of the browser. The
 * first run goes from the authorisation URL through the loopback redirect to the token request,
 * and stores the refresh token. A second authorizer for the same account then has to find that
 * token and get a new access token without a browser. The fixture points the configuration
 * directory at a temporary folder, which both authorizers share within a test.
 */
#include "platform/tests/HttpsStub.h"
#include "online/mail/MailAccount.h"
#include "online/mail/tests/MailServers.h"
#include "online/mail/MailSession.h"
#include "dbstore/MySql.h"
#include "online/mail/OAuthFlow.h"
#include "platform/tests/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vort::mail;

namespace {

class OAuth : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // Without the stub there is no token server to talk to, so the test is skipped with the
        // stub's reason and not failed.
        stub_ = vort::test::HttpsStub::start(&why);
        if (!stub_)
            GTEST_SKIP() << why.toStdString();
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        cfg_.authUrl = "https://" + stub_->host() + "/o/oauth2/auth";
        cfg_.tokenUrl = "https://" + stub_->host() + "/o/oauth2/token";
        cfg_.clientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
        cfg_.clientSecret = "GOCSPX-abcdefghijklmnopq";
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    // Sets what the token address answers from now on. A later call replaces the earlier answer,
    // which lets one test play both the first sign-in and the refresh.
    void tokenAnswer(const QByteArray& json) {
        vort::test::HttpsStub::Route r;
        r.body = json;
        r.contentType = "application/json";
        stub_->route("/o/oauth2/token", r);
    }

    vort::test::TempDir config_;
    std::unique_ptr<vort::test::HttpsStub> stub_;
    OAuthConfig cfg_;
};

TEST_F(OAuth, BrowserFlowKeepsTheRefreshTokenPrivateAndRefreshesNextTime) {
    tokenAnswer(R"({"access_token":"ya29.first","refresh_token":"1//refresh-one","expires_in":3600,"token_type":"Bearer"})");
    TOAuthAuthorizer a(cfg_, "ivan@gmail.com");
    a.caFile = stub_->caFile();
    a.timeoutMs = 20000;
    QByteArray page;
    QUrl asked;
    // The "browser": follows the authorisation URL straight to the loopback redirect with a code.
    auto* nam = new QNetworkAccessManager(qApp);
    // Does what the sign-in page does at the end: it goes to redirect_uri with a code and hands
    // back state unchanged. Both are read fully decoded, since a URL left percent-encoded would
    // not parse as an address. The request is only started here; the reply is read later, from the
    // event loop.
    a.openBrowser = [&](const QUrl& url) {
        asked = url;
        const QUrlQuery q(url);
        QUrl back(q.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        QUrlQuery bq;
        bq.addQueryItem("code", "4/code-from-google");
        bq.addQueryItem("state", q.queryItemValue("state", QUrl::FullyDecoded));
        back.setQuery(bq);
        QNetworkReply* r = nam->get(QNetworkRequest(back));
        QObject::connect(r, &QNetworkReply::finished, r, [&page, r] {
            page = r->readAll();
            r->deleteLater();
        });
    };
    EXPECT_EQ(a.accessToken(), "ya29.first") << a.lastError().toStdString();
    const QUrlQuery q(asked);
    EXPECT_EQ(q.queryItemValue("client_id"), cfg_.clientId);
    EXPECT_EQ(q.queryItemValue("access_type"), "offline");
    EXPECT_TRUE(QUrl(q.queryItemValue("redirect_uri", QUrl::FullyDecoded)).host() == "127.0.0.1");
    // accessToken() may return before the success page has reached the client, so the event loop
    // gets half a second more to deliver it.
    QEventLoop wait;
    QTimer::singleShot(500, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_TRUE(page.contains("OAuth Authorization Successful!"));

    const QString file = vort::mysql::passwordFile(oauthTokenSection("ivan@gmail.com"));
    struct stat st {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(file.startsWith(config_.path() + "/vort/IniFile"));

    // Next time the stored refresh token is used and no browser opens.
    tokenAnswer(R"({"access_token":"ya29.second","expires_in":3600,"token_type":"Bearer"})");
    TOAuthAuthorizer b(cfg_, "ivan@gmail.com");
    b.caFile = stub_->caFile();
    b.timeoutMs = 20000;
    bool browser = false;
    b.openBrowser = [&](const QUrl&) { browser = true; };
    EXPECT_EQ(b.accessToken(), "ya29.second");
    EXPECT_FALSE(browser);
    // The stub's list covers both rounds, but the first request cannot contain this token, because
    // the token first appears in its answer. A match therefore comes from the refresh. Just the
    // tail is searched for, as form encoding may change the slashes before it.
    bool refreshSent = false;
    for (const auto& r : stub_->requests())
        refreshSent = refreshSent || (r.path.startsWith("/o/oauth2/token") && r.body.contains("refresh-one"));
    EXPECT_TRUE(refreshSent);
}

TEST_F(OAuth, WithoutClientIdNothingIsAsked) {
    cfg_.clientId.clear();
    TOAuthAuthorizer a(cfg_, "ivan@gmail.com");
    bool browser = false;
    a.openBrowser = [&](const QUrl&) { browser = true; };
    // An empty client id ends the attempt early: the caller gets an empty token and the browser is
    // not opened.
    EXPECT_TRUE(a.accessToken().isEmpty());
    EXPECT_FALSE(browser);
}

} // namespace
