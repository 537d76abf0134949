/*
 * Carries six mail settings between the application's settings store and a plain struct; a field
 * added to the struct needs a line in both the reading and the writing function.
 */
#include "online/mail/MailSettings.h"

#include "dbstore/SettingKeys.h"

namespace vort::frames {

MailSettings readMailSettings(const TAppSettings& settings) {
    MailSettings m;
    m.email = settings.get(setting::ownEmail);
    m.nameAvtor = settings.get(setting::userName);
    m.smtp = settings.get(setting::smtpHost);
    m.smtpPort = int(settings.get(setting::smtpPort));
    m.imap = settings.get(setting::imapHost);
    m.imapPort = int(settings.get(setting::imapPort));
    return m;
}

void writeMailSettings(TAppSettings& settings, const MailSettings& m) {
    // The six values are set within one batch, so the commit must stay after the last of them.
    auto batch = settings.batch();
    settings.set(setting::ownEmail, m.email);
    settings.set(setting::userName, m.nameAvtor);
    settings.set(setting::smtpHost, m.smtp);
    settings.set(setting::smtpPort, m.smtpPort);
    settings.set(setting::imapHost, m.imap);
    settings.set(setting::imapPort, m.imapPort);
    batch.commit();
}

} // namespace vort::frames
