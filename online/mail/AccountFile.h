#pragma once
#include "dbstore/SettingKeys.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vort::frames {

// The mail-account file user.txt: two lines (user name, password), CR LF after each, in
// Windows-1251, encrypted as a whole in the form the Windows edition writes (basecipher's
// account form), so that existing files stay readable.
QByteArray EncryptAccountData(const QByteArray& plain, const QString& passPhrase);
QByteArray DecryptAccountData(const QByteArray& cipher, const QString& passPhrase);

// The file routines of the settings frame; any failure gives false (nothing half-written).
bool EncryptAccountFile(const QByteArray& plain, const QString& destPath, const QString& passPhrase);
bool DecryptAccountFile(const QString& sourcePath, QByteArray& plain, const QString& passPhrase);

struct AccountData {
    QString user;
    QString password;
};

// Plain text of the file from its two lines, and back. parseAccountText refuses a text that is not
// the two-line form (a wrong pass phrase gives bytes that are not).
QByteArray accountText(const AccountData& a);
std::optional<AccountData> parseAccountText(const QByteArray& plain);

// user.txt in the home folder.
QString accountFilePath(const QString& homeDir);

// Reads user.txt; nothing when the file is absent, damaged or written with another pass phrase.
std::optional<AccountData> readAccountFile(const QString& path, const QString& passPhrase);
// Writes user.txt atomically; false on failure.
bool writeAccountFile(const QString& path, const AccountData& a, const QString& passPhrase);

// The pass phrase of the account file is a setting (Param/AccountPassPhrase) with this default.
inline constexpr const char* kDefaultAccountPassPhrase = setting::accountFilePassPhrase.def;
QString accountPassPhrase(const TAppSettings& settings);

} // namespace vort::frames
