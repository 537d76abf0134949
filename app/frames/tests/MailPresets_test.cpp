/*
 * Checks how a mail address is turned into server settings and how the name of the sent folder is
 * matched to the folders a server has. The domain after the @ picks a provider family from the
 * default table, and an unknown domain gets hosts derived from its own name. An address with no
 * domain still gets ports but no hosts.
 */
#include "app/frames/MailPresets.h"
#include "app/frames/SettingsLogic.h"

#include <gtest/gtest.h>

using namespace vort::frames;

TEST(MailPresets, EachFamilyFillsServersPortsTlsAndUser) {
    struct Case {
        const char* address;
        const char* smtp;
        int smtpPort;
        TlsMode smtpTls;
        const char* imap;
        const char* user;
        bool notice;
    };
    const Case cases[] = {
        {"ivan@yandex.ru", "smtp.yandex.ru", 465, TlsMode::Implicit, "imap.yandex.ru", "ivan", false},
        {"ivan@bk.ru", "smtp.mail.ru", 465, TlsMode::Implicit, "imap.mail.ru", "ivan@bk.ru", false},
        {"ivan@inbox.ru", "smtp.mail.ru", 465, TlsMode::Implicit, "imap.mail.ru", "ivan@inbox.ru", false},
        {"ivan@lenta.ru", "smtp.rambler.ru", 465, TlsMode::Implicit, "imap.rambler.ru", "ivan@lenta.ru", true},
        {"ivan@ro.ru", "smtp.rambler.ru", 465, TlsMode::Implicit, "imap.rambler.ru", "ivan@ro.ru", true},
        {"ivan@gmail.com", "smtp.gmail.com", 587, TlsMode::StartTls, "imap.gmail.com", "ivan@gmail.com", false},
        {"ivan@stroy-firma.org", "mail.stroy-firma.org", 465, TlsMode::Implicit, "mail.stroy-firma.org",
         "ivan@stroy-firma.org", false},
    };
    const MailPresetTable table = MailPresetTable::defaults();
    for (const Case& c : cases) {
        // The address is appended to each check because a failure inside the loop would not tell
        // which row it came from.
        const MailPreset p = mailPresetFor(QString::fromUtf8(c.address), table);
        EXPECT_EQ(p.smtpHost, QString::fromUtf8(c.smtp)) << c.address;
        EXPECT_EQ(p.smtpPort, c.smtpPort) << c.address;
        EXPECT_EQ(p.smtpTls, c.smtpTls) << c.address;
        EXPECT_EQ(p.imapHost, QString::fromUtf8(c.imap)) << c.address;
        EXPECT_EQ(p.imapPort, 993) << c.address;
        EXPECT_EQ(p.imapTls, TlsMode::Implicit) << c.address;
        EXPECT_EQ(p.userName, QString::fromUtf8(c.user)) << c.address;
        EXPECT_EQ(p.showClientAccessNotice, c.notice) << c.address;
    }
}

TEST(MailPresets, AddressWithoutDomainNamesNoServer) {
    // Three ways to lack a domain: empty text, no @, and nothing after the @.
    for (const char* a : {"", "ivan", "ivan@"}) {
        const MailPreset p = mailPresetFor(QString::fromUtf8(a), MailPresetTable::defaults());
        EXPECT_TRUE(p.smtpHost.isEmpty()) << a;
        EXPECT_TRUE(p.imapHost.isEmpty()) << a;
        EXPECT_EQ(p.smtpPort, 465);
        EXPECT_EQ(p.imapPort, 993);
    }
}

TEST(MailPresets, SentFolderSubstitutions) {
    // "Sent" wins over "SentBox" although it comes later in the list. With neither present the
    // name passes through unchanged.
    EXPECT_EQ(substituteSentFolder(QStringLiteral("Отправленные"), {"INBOX", "SentBox", "Sent"}), QStringLiteral("Sent"));
    EXPECT_EQ(substituteSentFolder(QStringLiteral("Отправленные"), {"INBOX", "Sent"}), QStringLiteral("Sent"));
    EXPECT_EQ(substituteSentFolder(QStringLiteral("Отправленные"), {"INBOX"}), QStringLiteral("Отправленные"));
}
