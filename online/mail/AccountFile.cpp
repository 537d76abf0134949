/*
 * Stores the mail user name and password as one encrypted file and reads them back. Writing goes
 * from accountText through encryption to a private atomic write; reading decrypts and lets
 * parseAccountText decide whether the result is really an account. Both directions need the same
 * pass phrase, which accountPassPhrase takes from the settings. Failures come back as false or an
 * empty optional.
 */
#include "online/mail/AccountFile.h"

#include "platform/FileUtil.h"
#include "platform/TextCodec.h"
#include "platform/BaseCipher.h"

#include <QFile>
#include <openssl/crypto.h>

namespace vort::frames {

QByteArray EncryptAccountData(const QByteArray& plain, const QString& passPhrase) {
    return basecipher::accountEncrypt(plain, passPhrase);
}

QByteArray DecryptAccountData(const QByteArray& cipher, const QString& passPhrase) {
    return basecipher::accountDecrypt(cipher, passPhrase);
}

bool EncryptAccountFile(const QByteArray& plain, const QString& destPath, const QString& passPhrase) {
    try {
        if (passPhrase.isEmpty())
            return false;
        const QByteArray c = EncryptAccountData(plain, passPhrase);
        // The cipher is expected to keep the length, so a different size is taken as failed
        // encryption and nothing is written.
        if (c.size() != plain.size())
            return false;
        // Holds the mail password: readable by its owner only.
        fileutil::writePrivateAtomic(destPath, c);
        return true;
    } catch (...) {
        return false;
    }
}

bool DecryptAccountFile(const QString& sourcePath, QByteArray& plain, const QString& passPhrase) {
    QFile f(sourcePath);
    if (passPhrase.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray c = f.readAll();
    // readAll returns what it got even after a read error, so the error state has to be asked
    // separately.
    if (f.error() != QFileDevice::NoError)
        return false;
    // plain is overwritten before the size check, so a caller may use it only when the result is
    // true.
    plain = DecryptAccountData(c, passPhrase);
    return plain.size() == c.size();
}

QByteArray accountText(const AccountData& a) {
    return textcodec::toCp1251(a.user) + "\r\n" + textcodec::toCp1251(a.password) + "\r\n";
}

std::optional<AccountData> parseAccountText(const QByteArray& plain) {
    if (!plain.endsWith("\r\n"))
        return std::nullopt;
    for (char ch : plain) {
        // Windows-1251 letters lie above 0x7f and would be negative in a signed char, which would
        // make them look like control characters.
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 && u != '\r' && u != '\n' && u != '\t')
            return std::nullopt;  // not text: another pass phrase or a damaged file
    }
    // With the last CR LF cut, "ann\r\npw\r\n" splits into "ann\r" and "pw". Empty fields still
    // give two lines; a further line break gives three and is refused.
    const QList<QByteArray> lines = plain.left(plain.size() - 2).split('\n');
    if (lines.size() != 2 || !lines[0].endsWith('\r'))
        return std::nullopt;
    AccountData a;
    a.user = textcodec::fromCp1251(lines[0].left(lines[0].size() - 1));
    a.password = textcodec::fromCp1251(lines[1]);
    if (a.user.contains(QLatin1Char('\r')) || a.password.contains(QLatin1Char('\r')))
        return std::nullopt;
    return a;
}

std::optional<AccountData> readAccountFile(const QString& path, const QString& passPhrase) {
    QByteArray plain;
    if (!QFile::exists(path) || !DecryptAccountFile(path, plain, passPhrase))
        return std::nullopt;
    auto a = parseAccountText(plain);
    // Clears the decrypted buffer once parsed; the strings in the result still hold the password.
    // OPENSSL_cleanse is not optimised away as a plain memset could be.
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return a;
}

bool writeAccountFile(const QString& path, const AccountData& a, const QString& passPhrase) {
    QByteArray plain = accountText(a);
    const bool ok = EncryptAccountFile(plain, path, passPhrase);
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return ok;
}

QString accountFilePath(const QString& homeDir) {
    return homeDir + QStringLiteral("/user.txt");
}

QString accountPassPhrase(const TAppSettings& settings) {
    const QString v = settings.get(setting::accountFilePassPhrase);
    // An empty setting also falls back to the default, because both file routines refuse an empty
    // pass phrase.
    return v.isEmpty() ? QString::fromLatin1(kDefaultAccountPassPhrase) : v;
}

} // namespace vort::frames
