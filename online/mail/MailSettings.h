#pragma once
#include <QString>

class TAppSettings;

namespace vort::frames {

// The mail keys of section Param that the settings frame's OK writes.
struct MailSettings {
    QString email;
    QString nameAvtor;
    QString smtp;
    int smtpPort = 465;
    QString imap;
    int imapPort = 993;
};
MailSettings readMailSettings(const TAppSettings& settings);
void writeMailSettings(TAppSettings& settings, const MailSettings& m);

} // namespace vort::frames
