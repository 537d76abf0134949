/*
 * Gathers everything needed to reach the mail servers: the stored login and password, the hosts,
 * ports and TLS modes, and whether OAuth applies. readMailAccount reads the account file first and
 * returns early with a state that says what is missing; the server entries are filled only once
 * login and password are both present. oauthApplies then decides the TLS modes for IMAP and SMTP
 * together. MissingAccountText turns the state into a message for the user.
 */
#include "online/mail/MailAccount.h"

#include "online/mail/AccountFile.h"
#include "online/mail/MailSettings.h"
#include "dbstore/MySql.h"

#include <QCryptographicHash>
#include <QFile>

namespace vort::mail {

int imapRoleTimeoutMs(ImapRole r) {
    switch (r) {
    case ImapRole::Folders: return 180000;
    case ImapRole::View: return 60000;
    case ImapRole::Sync: return 60000;
    case ImapRole::NewMail: return 120000;
    case ImapRole::Commands: return 120000;
    }
    // The switch has no default, so a compiler can warn when a new role lacks a time-out. This
    // value covers a number cast to ImapRole that matches no role.
    return 60000;
}

OAuthConfig OAuthConfig::fromSettings(const TAppSettings& settings) {
    OAuthConfig c;
    // Domain and hosts are normalised because they are compared later; the URLs, scope and client
    // values are kept exactly as set, since their case can matter.
    c.domain = settings.get(setting::oauthDomain).trimmed().toLower();
    c.authUrl = settings.get(setting::oauthAuthUrl);
    c.tokenUrl = settings.get(setting::oauthTokenUrl);
    c.imapHost = settings.get(setting::oauthImapHost).trimmed().toLower();
    c.smtpHost = settings.get(setting::oauthSmtpHost).trimmed().toLower();
    c.scope = settings.get(setting::oauthScope);
    c.clientId = settings.get(setting::oauthClientId);
    c.clientSecret = settings.get(setting::oauthClientSecret);
    return c;
}

bool oauthApplies(const QString& login, const QString& imapHost, const QString& smtpHost, const OAuthConfig& cfg) {
    const int at = login.lastIndexOf(QLatin1Char('@'));
    // An empty provider domain must not match, or a login ending in '@' would compare equal to it.
    if (at < 0 || cfg.domain.isEmpty())
        return false;
    const QString domain = login.mid(at + 1).trimmed().toLower();
    // The configuration is lower-cased again, since an OAuthConfig built from its declared
    // defaults has not passed through fromSettings.
    return domain == cfg.domain.toLower() && imapHost.trimmed().toLower() == cfg.imapHost.toLower()
           && smtpHost.trimmed().toLower() == cfg.smtpHost.toLower();
}

QString oauthTokenSection(const QString& login) {
    // The file name must not depend on what a login may contain.
    return QStringLiteral("mail-oauth-")
           + QString::fromLatin1(
               QCryptographicHash::hash(login.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

MailAccount readMailAccount(const TAppSettings& settings, const QString& homeDir) {
    MailAccount a;
    const QString file = frames::accountFilePath(homeDir);
    // The state is still NoFile here, which is the default of MailAccount.
    if (!QFile::exists(file))
        return a;
    // The default pass phrase stays in use when the settings cannot supply one.
    QString passPhrase = QString::fromLatin1(frames::kDefaultAccountPassPhrase);
    try {
        passPhrase = frames::accountPassPhrase(settings);
    } catch (...) {
    }
    const auto data = frames::readAccountFile(file, passPhrase);
    if (!data) {
        a.state = AccountState::Unreadable;
        return a;
    }
    if (data->user.trimmed().isEmpty()) {
        a.state = AccountState::EmptyLogin;
        return a;
    }
    // The login is set before the password is checked, so it can be shown even when the state is
    // EmptyPassword.
    a.login = data->user;
    if (data->password.trimmed().isEmpty()) {
        a.state = AccountState::EmptyPassword;
        return a;
    }
    // These stand outside the try so that they keep their initial values when a setting cannot be
    // read. What was read before the failure is kept, and the account still becomes ready.
    frames::MailSettings ms;
    OAuthConfig oc;
    QString caFile;
    try {
        ms = frames::readMailSettings(settings);
        oc = OAuthConfig::fromSettings(settings);
        caFile = settings.get(setting::mailCa);
        for (const QString& d : settings.get(setting::mailTrashlessDomains).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!d.trimmed().isEmpty())
                a.trashlessDomains << d.trimmed();
    } catch (...) {
    }
    a.oauth = oauthApplies(a.login, ms.imap, ms.smtp, oc);
    MailServer base;
    base.user = a.login;
    base.password = data->password;
    base.caFile = caFile;
    for (int i = 0; i < kImapRoleCount; ++i) {
        // The five roles share host, port, login and TLS mode and differ only in their time-out.
        MailServer s = base;
        s.host = ms.imap;
        s.port = ms.imapPort;
        s.timeoutMs = imapRoleTimeoutMs(ImapRole(i));
        s.tls = a.oauth ? TlsMode::Implicit : TlsMode::Automatic;
        a.imap[size_t(i)] = s;
    }
    a.smtp = base;
    a.smtp.host = ms.smtp;
    a.smtp.port = ms.smtpPort;
    a.smtp.timeoutMs = kSmtpTimeoutMs;
    a.smtp.tls = a.oauth ? TlsMode::StartTls : TlsMode::Implicit;
    // Ready is set last, after every server entry is filled; with any other state those entries
    // are still at their defaults.
    a.state = AccountState::Ready;
    return a;
}

QString MissingAccountText(AccountState state) {
    switch (state) {
    case AccountState::NoFile:
        return QStringLiteral("Учётная запись почты не сохранена: укажите имя пользователя и пароль "
                              "и отметьте «Запомнить пароль».");
    case AccountState::EmptyLogin:
        return QStringLiteral("Не указано имя пользователя почты.");
    case AccountState::EmptyPassword:
        return QStringLiteral("Пароль почты не сохранён: введите пароль и отметьте «Запомнить пароль».");
    case AccountState::Unreadable:
        return QStringLiteral("Файл учётной записи почты \"user.txt\" не читается: введите имя пользователя "
                              "и пароль заново.");
    case AccountState::Ready:
        break;
    }
    return {};
}

} // namespace vort::mail
