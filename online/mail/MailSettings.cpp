#include "online/mail/MailSettings.h"

#include "dbstore/IniFile.h"

namespace vort::frames {

namespace {
const QString kParam = QStringLiteral("Param");
} // namespace

MailSettings readMailSettings(const TSQLiteIniFile& ini) {
    MailSettings m;
    m.email = ini.ReadString(kParam, QStringLiteral("Email"), {});
    m.nameAvtor = ini.ReadString(kParam, QStringLiteral("EditNameAvtor"), {});
    m.smtp = ini.ReadString(kParam, QStringLiteral("EditSMTP"), {});
    m.smtpPort = int(ini.ReadInteger(kParam, QStringLiteral("SpinSMTP"), 465));
    m.imap = ini.ReadString(kParam, QStringLiteral("EditIMAP"), {});
    m.imapPort = int(ini.ReadInteger(kParam, QStringLiteral("SpinIMAP"), 993));
    return m;
}

void writeMailSettings(TSQLiteIniFile& ini, const MailSettings& m) {
    TSQLiteIniFile::Batch batch(ini);
    ini.WriteString(kParam, QStringLiteral("Email"), m.email);
    ini.WriteString(kParam, QStringLiteral("EditNameAvtor"), m.nameAvtor);
    ini.WriteString(kParam, QStringLiteral("EditSMTP"), m.smtp);
    ini.WriteInteger(kParam, QStringLiteral("SpinSMTP"), m.smtpPort);
    ini.WriteString(kParam, QStringLiteral("EditIMAP"), m.imap);
    ini.WriteInteger(kParam, QStringLiteral("SpinIMAP"), m.imapPort);
    batch.commit();
}

} // namespace vort::frames
