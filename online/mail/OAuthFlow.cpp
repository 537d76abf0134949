/*
 * Gets an OAuth access token for one login, first from a kept refresh token and, when that yields
 * nothing, through the provider's page in a browser. Both ways go through run, which holds its
 * caller in a local event loop until the flow is granted, fails or runs out of time. The refresh
 * token is read and written under the section built from the login; the access token is returned
 * and not stored here.
 */
#include "online/mail/OAuthFlow.h"

#include "dbstore/MySql.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace vort::mail {

TOAuthAuthorizer::TOAuthAuthorizer(OAuthConfig cfg, QString login) : cfg_(std::move(cfg)), login_(std::move(login)) {}

QString TOAuthAuthorizer::accessToken() {
    error_.clear();
    if (cfg_.clientId.isEmpty()) {
        error_ = QStringLiteral("Не заданы параметры OAuth (идентификатор клиента)");
        return {};
    }
    const QString section = oauthTokenSection(login_);
    const QString stored = vort::mysql::readPassword(section);
    if (!stored.isEmpty()) {
        const QString t = run(true, stored);
        if (!t.isEmpty())
            return t;
    }
    // Reached when no refresh token is kept or the provider no longer accepts it.
    return run(false, {});
}

QString TOAuthAuthorizer::run(bool refresh, const QString& refreshToken) {
    QNetworkAccessManager nam;
    QOAuth2AuthorizationCodeFlow flow(&nam);
    flow.setAuthorizationUrl(QUrl(cfg_.authUrl));
    flow.setAccessTokenUrl(QUrl(cfg_.tokenUrl));
    flow.setClientIdentifier(cfg_.clientId);
    flow.setClientIdentifierSharedKey(cfg_.clientSecret);
    flow.setScope(cfg_.scope);
    flow.setUserAgent(QStringLiteral("Ворт-Смета"));
    if (!caFile.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(caFile));
        QSslConfiguration::setDefaultConfiguration(ssl);
    }
    const QString login = login_;
    flow.setModifyParametersFunction([login](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* params) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            // A refresh token comes only with offline access; the hint preselects the account.
            params->replace(QStringLiteral("access_type"), QStringLiteral("offline"));
            params->replace(QStringLiteral("login_hint"), login);
        }
    });

    QOAuthHttpServerReplyHandler* handler = nullptr;
    if (!refresh) {
        // The flow is the parent and deletes the handler, so no return path has to.
        handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, &flow);
        if (!handler->isListening()) {
            error_ = QStringLiteral("Не удалось открыть локальный порт для авторизации");
            return {};
        }
        handler->setCallbackText(QString::fromLatin1(kSuccessPage));
        flow.setReplyHandler(handler);
        auto open = openBrowser ? openBrowser : [](const QUrl& u) { QDesktopServices::openUrl(u); };
        QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &flow, open);
    } else {
        // The refresh needs a reply handler for the token answer only.
        handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, &flow);
        flow.setReplyHandler(handler);
        flow.setRefreshToken(refreshToken);
    }

    QEventLoop loop;
    bool failed = false;
    QObject::connect(&flow, &QAbstractOAuth::granted, &loop, &QEventLoop::quit);
    QObject::connect(&flow, &QAbstractOAuth::requestFailed, &loop, [&](QAbstractOAuth::Error) {
        failed = true;
        loop.quit();
    });
    // The test of refresh matters: the browser flow begins in NotAuthenticated, and that state
    // must not end it.
    QObject::connect(&flow, &QAbstractOAuth::statusChanged, &loop, [&](QAbstractOAuth::Status s) {
        if (s == QAbstractOAuth::Status::NotAuthenticated && refresh) {
            failed = true;
            loop.quit();
        }
    });
    // loop is the context object, so a timer still pending when run returns dies with it and never
    // touches the captured locals.
    QTimer::singleShot(timeoutMs, &loop, [&] {
        failed = true;
        loop.quit();
    });
    if (refresh)
        flow.refreshAccessToken();
    else
        flow.grant();
    // quit() before exec() has no effect, so waiting after a grant that has already come would
    // last until the time-out.
    if (flow.status() != QAbstractOAuth::Status::Granted)
        loop.exec();
    if (failed || flow.token().isEmpty()) {
        error_ = QStringLiteral("Авторизация OAuth не выполнена");
        return {};
    }
    // A provider may hand out a new refresh token on use. An empty or unchanged one is not
    // written.
    if (!flow.refreshToken().isEmpty() && flow.refreshToken() != refreshToken) {
        try {
            vort::mysql::writePassword(oauthTokenSection(login_), flow.refreshToken());
        } catch (const std::exception&) {
            // Without a kept refresh token the browser is asked again next time.
        }
    }
    return flow.token();
}

} // namespace vort::mail
