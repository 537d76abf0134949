/*
 * Checks the encryption of account data, the account file on disk and the setting that holds its
 * pass phrase. The cipher is compared with a second computation by the openssl command: the hashed
 * pass phrase becomes the key, an encrypted zero block the start value, whole blocks go through
 * CBC and the remainder through CFB. The other tests write a file or a setting and read it back.
 */
#include "online/mail/AccountFile.h"
#include "dbstore/Settings.h"
#include "dbstore/IniFile.h"
#include "platform/tests/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vort::frames;

namespace {

// When openssl cannot be started, a marker text is returned that no expected cipher text equals,
// so the comparison fails visibly.
QByteArray runOpenssl(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted())
        return QByteArray("<no openssl>");
    p.write(input);
    // openssl reads its input to the end, so without closing the channel it would wait on and give
    // no full result.
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// The expected cipher text computed by the openssl command, block by block, independently of ours.
QByteArray referenceCipher(const QByteArray& plain, const QString& pass) {
    const QByteArray utf16(reinterpret_cast<const char*>(pass.utf16()), pass.size() * 2);
    const QByteArray digest = runOpenssl({"dgst", "-sha1", "-binary"}, utf16);
    // SHA-1 gives 20 bytes and AES-192 takes a 24-byte key; the eight hex zeros are the four
    // missing bytes.
    const QString key = QString::fromLatin1(digest.toHex()) + QStringLiteral("00000000");
    const QByteArray iv = runOpenssl({"enc", "-aes-192-ecb", "-K", key, "-nopad"}, QByteArray(16, '\0'));
    const int whole = int(plain.size()) / 16 * 16;
    QByteArray out;
    QByteArray cv = iv;
    if (whole > 0) {
        out = runOpenssl({"enc", "-aes-192-cbc", "-K", key, "-iv", QString::fromLatin1(iv.toHex()), "-nopad"},
                         plain.left(whole));
        // The last cipher block carries the chain on into the tail. Text shorter than 16 bytes has
        // no such block and starts from iv.
        cv = out.right(16);
    }
    if (plain.size() > whole)
        out += runOpenssl({"enc", "-aes-192-cfb", "-K", key, "-iv", QString::fromLatin1(cv.toHex())},
                          plain.mid(whole));
    return out;
}

} // namespace

TEST(AccountFile, MatchesIndependentlyComputedVectors) {
    const QString pass = QStringLiteral("v8smeta2mail");
    // The lengths cover each path: 0 has nothing to encrypt, 5 is tail only, 16 is one whole
    // block, and 21 is one block plus a tail of 5.
    for (int len : {0, 5, 16, 21}) {
        QByteArray plain;
        for (int i = 0; i < len; ++i)
            plain.append(char('a' + i % 26));
        const QByteArray ours = EncryptAccountData(plain, pass);
        ASSERT_EQ(ours.size(), len) << len;
        EXPECT_EQ(ours.toHex(), referenceCipher(plain, pass).toHex()) << "length " << len;
        EXPECT_EQ(DecryptAccountData(ours, pass), plain) << len;
    }
}

TEST(AccountFile, WrittenFileReadsBackOnlyWithItsPassPhrase) {
    vort::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("user.txt"));
    ASSERT_TRUE(writeAccountFile(path, {QStringLiteral("ivan.petrov"), QStringLiteral("пароль 123")},
                                 QStringLiteral("abcdef123456")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_EQ(raw.size(), QByteArray("ivan.petrov\r\n").size() + 10 + 2);  // cp1251: one byte a letter
    EXPECT_FALSE(raw.contains("ivan"));

    const auto a = readAccountFile(path, QStringLiteral("abcdef123456"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->user, QStringLiteral("ivan.petrov"));
    EXPECT_EQ(a->password, QStringLiteral("пароль 123"));

    EXPECT_FALSE(readAccountFile(path, QStringLiteral("zzzzzz999999")).has_value());
    EXPECT_FALSE(readAccountFile(dir.file(QStringLiteral("absent.txt")), QStringLiteral("abcdef123456")).has_value());
}

TEST(AccountFile, PassPhraseIsASettingWithDefault) {
    vort::test::TempDir dir;
    const QString ini = dir.file(QStringLiteral("IniFile.db"));
    EXPECT_EQ(accountPassPhrase(*TAppSettings::atFile(ini)), QString::fromLatin1(kDefaultAccountPassPhrase));
    {
        // The inner scope closes the writer before the settings are opened again.
        TSQLiteIniFile s(ini);
        s.WriteString(QStringLiteral("Param"), QStringLiteral("AccountPassPhrase"), QStringLiteral("q1w2e3r4t5y6"));
    }
    EXPECT_EQ(accountPassPhrase(*TAppSettings::atFile(ini)), QStringLiteral("q1w2e3r4t5y6"));
}
