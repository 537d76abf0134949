#pragma once
#include "online/mail/MailSession.h"
#include "dbstore/SettingKeys.h"

#include <QString>
#include <array>

class TAppSettings;

namespace vort::mail {

// The five IMAP connections of the mail window, each with its own job and time-out.
enum class ImapRole {
    Folders = 0,  // folder list, first fill, star, trash (180 s)
    View,         // showing a message (60 s)
    Sync,         // synchronisation by UID (60 s)
    NewMail,      // new-mail check (120 s)
    Commands,     // save, attachments, delete, move, copy of a sent message (120 s)
};
inline constexpr int kImapRoleCount = 5;
int imapRoleTimeoutMs(ImapRole r);
inline constexpr int kSmtpTimeoutMs = 10000;

// The OAuth provider's values; settings of the installation (section MailOAuth), by default
// those the settings declare.
struct OAuthConfig {
    QString domain = QString::fromUtf8(setting::oauthDomain.def);
    QString authUrl = QString::fromUtf8(setting::oauthAuthUrl.def);
    QString tokenUrl = QString::fromUtf8(setting::oauthTokenUrl.def);
    QString imapHost = QString::fromUtf8(setting::oauthImapHost.def);
    QString smtpHost = QString::fromUtf8(setting::oauthSmtpHost.def);
    QString scope = QString::fromUtf8(setting::oauthScope.def);
    QString clientId = QString::fromUtf8(setting::oauthClientId.def);
    QString clientSecret = QString::fromUtf8(setting::oauthClientSecret.def);

    static OAuthConfig fromSettings(const TAppSettings& settings);
};

// OAuth only when the login's domain is the provider's domain (not merely contained in it) and
// both servers are the provider's own hosts, so that its token never goes to another host.
bool oauthApplies(const QString& login, const QString& imapHost, const QString& smtpHost, const OAuthConfig& cfg);

enum class AccountState {
    NoFile,         // no user.txt: nothing is configured, the entry runs again next time
    Unreadable,     // user.txt cannot be read or decrypted
    EmptyLogin,     // first line blank: nothing shown, no job
    EmptyPassword,  // second line blank: the login is shown, no job
    Ready,
};

struct MailAccount {
    AccountState state = AccountState::NoFile;
    QString login;  // MailUser: line 1 as stored
    bool oauth = false;
    std::array<MailServer, kImapRoleCount> imap;
    MailServer smtp;
    // The providers whose delete only marks a message (setting "MailTrashlessDomains", comma-separated).
    QStringList trashlessDomains;

    const MailServer& role(ImapRole r) const { return imap[size_t(r)]; }
};

// Reads user.txt of the home folder and the account's settings and configures the
// five IMAP roles and the SMTP client. With OAuth the IMAP roles use implicit TLS and SMTP uses
// STARTTLS; otherwise IMAP is automatic and SMTP implicit TLS, with no token.
MailAccount readMailAccount(const TAppSettings& settings, const QString& homeDir);

// What the settings say is missing when an account cannot be used for sending; empty for Ready.
QString MissingAccountText(AccountState state);

// Where the OAuth refresh token of a login lives: a 0600 file outside the home folder.
QString oauthTokenSection(const QString& login);

} // namespace vort::mail
