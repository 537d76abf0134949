/*
 * Turns a mail address into server names, ports, TLS modes and a login. The built-in provider
 * table is overlaid with the user's settings, and mailPresetFor takes the first provider with a
 * domain found behind an "@" in the address. An address that matches none gets server names built
 * from its own domain.
 */
#include "app/frames/MailPresets.h"

#include "dbstore/SettingKeys.h"

namespace vort::frames {

MailPresetTable MailPresetTable::defaults() {
    MailPresetTable t;
    t.providers = {
        {QStringLiteral("A"), {QStringLiteral("yandex.ru")}, QStringLiteral("smtp.yandex.ru"), 465,
         QStringLiteral("imap.yandex.ru"), 993, true, false},
        {QStringLiteral("B"),
         {QStringLiteral("mail.ru"), QStringLiteral("inbox.ru"), QStringLiteral("list.ru"), QStringLiteral("bk.ru")},
         QStringLiteral("smtp.mail.ru"), 465, QStringLiteral("imap.mail.ru"), 993, false, false},
        {QStringLiteral("C"),
         {QStringLiteral("rambler.ru"), QStringLiteral("lenta.ru"), QStringLiteral("autorambler.ru"),
          QStringLiteral("myrambler.ru"), QStringLiteral("ro.ru")},
         QStringLiteral("smtp.rambler.ru"), 465, QStringLiteral("imap.rambler.ru"), 993, false, true},
        {QStringLiteral("Gmail"), {QStringLiteral("gmail.com")}, QStringLiteral("smtp.gmail.com"), 587,
         QStringLiteral("imap.gmail.com"), 993, false, false},
    };
    return t;
}

MailPresetTable MailPresetTable::fromSettings(const TAppSettings& ini) {
    MailPresetTable t = defaults();
    const TKeyFamily& sec = setting::mailPresets;
    for (MailProvider& p : t.providers) {
        // The built-in value is the default, so a missing setting changes nothing. A stored list
        // replaces the whole domain list: "a.ru, b.ru" gives a.ru and b.ru, with the blank
        // trimmed.
        const QString d = ini.text(sec, p.id + QStringLiteral("Domains"), p.domains.join(QLatin1Char(',')));
        QStringList domains;
        for (const QString& s : d.split(QLatin1Char(','), Qt::SkipEmptyParts))
            domains << s.trimmed();
        p.domains = domains;
        p.smtpHost = ini.text(sec, p.id + QStringLiteral("SMTP"), p.smtpHost);
        p.smtpPort = int(ini.number(sec, p.id + QStringLiteral("SMTPPort"), p.smtpPort));
        p.imapHost = ini.text(sec, p.id + QStringLiteral("IMAP"), p.imapHost);
        p.imapPort = int(ini.number(sec, p.id + QStringLiteral("IMAPPort"), p.imapPort));
    }
    return t;
}

TlsMode tlsModeForPort(int port) {
    // In the built-in table Gmail's 587 therefore gives StartTls, and its 993 gives Implicit.
    return (port == 465 || port == 993) ? TlsMode::Implicit : TlsMode::StartTls;
}

MailPreset mailPresetFor(const QString& address, const MailPresetTable& table) {
    MailPreset r;
    // Domains compare without case, as mail domains do.
    for (const MailProvider& p : table.providers) {
        for (const QString& d : p.domains) {
            // The "@" is part of the marker so that "inbox.ru" cannot match inside a longer domain
            // such as "myinbox.ru".
            const QString marker = QLatin1Char('@') + d;
            const qsizetype at = address.indexOf(marker, 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            r.providerId = p.id;
            r.smtpHost = p.smtpHost;
            r.smtpPort = p.smtpPort;
            r.imapHost = p.imapHost;
            r.imapPort = p.imapPort;
            r.userName = address;
            // For a one-letter name at yandex.ru the marker "@yandex.ru" starts at 1, and cutting
            // its 10 characters leaves that letter as the login.
            if (p.userWithoutDomain)
                r.userName = QString(address).remove(at, marker.size());
            r.showClientAccessNotice = p.clientAccessNotice;
            // Taken from the port after the settings were applied, so a port changed there changes
            // the mode too.
            r.smtpTls = tlsModeForPort(r.smtpPort);
            r.imapTls = tlsModeForPort(r.imapPort);
            return r;
        }
    }
    // Without "@" there is no domain to name a server after: the servers stay empty.
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // The domain example.org gives mail.example.org for both servers; an address that ends in "@"
    // gets none.
    if (at >= 0 && at + 1 < address.size()) {
        r.smtpHost = QStringLiteral("mail.") + address.mid(at + 1);
        r.imapHost = r.smtpHost;
    }
    r.smtpPort = 465;
    r.imapPort = 993;
    r.userName = address;
    r.smtpTls = tlsModeForPort(r.smtpPort);
    r.imapTls = tlsModeForPort(r.imapPort);
    return r;
}

} // namespace vort::frames
