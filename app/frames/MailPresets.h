#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

class TAppSettings;

namespace vort::frames {

enum class TlsMode { Implicit, StartTls };

// One provider family: the domains that select it and its servers. The values are settings
// (section MailPresets) whose defaults are the public providers' published servers.
struct MailProvider {
    QString id;            // A, B, C, Gmail
    QStringList domains;
    QString smtpHost;
    int smtpPort = 465;
    QString imapHost;
    int imapPort = 993;
    bool userWithoutDomain = false;  // the login is the address without "@" + domain
    bool clientAccessNotice = false; // the provider wants mail-client access switched on first
};

struct MailPresetTable {
    QVector<MailProvider> providers;  // tested in this order
    static MailPresetTable defaults();
    // Defaults overridden by MailPresets/<id>Domains, <id>SMTP, <id>SMTPPort, <id>IMAP, <id>IMAPPort.
    static MailPresetTable fromSettings(const TAppSettings& ini);
};

struct MailPreset {
    QString smtpHost;
    int smtpPort = 465;
    TlsMode smtpTls = TlsMode::Implicit;
    QString imapHost;
    int imapPort = 993;
    TlsMode imapTls = TlsMode::Implicit;
    QString userName;
    QString providerId;        // empty for "any other address"
    bool showClientAccessNotice = false;
};

// The TLS mode a mail port implies (465 and 993 implicit, otherwise STARTTLS).
TlsMode tlsModeForPort(int port);

// What the address field sets; the password is emptied and the sent folder becomes
// "Отправленные" by the caller in every case.
MailPreset mailPresetFor(const QString& address, const MailPresetTable& table);

inline constexpr const char* kClientAccessNotice =
    "Через браузер зайдите в меню «Настройки» своего почтового ящика. На вкладке «Почтовые программы» "
    "необходимо отметить флажок в пункте «Я хочу получить доступ к почтовому ящику с помощью почтового "
    "клиента».";

} // namespace vort::frames
