#include "online/mail/AccountFile.h"

#include "platform/FileUtil.h"
#include "dbstore/IniFile.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>

namespace vort::frames {
namespace {

constexpr int kBlock = 16;

// The key as the old crypto pack makes it: SHA-1 of the pass phrase as UTF-16LE, 20 bytes, which
// its Rijndael zero-pads to the next key size (24 bytes, so AES-192).
void deriveKey(const QString& passPhrase, unsigned char (&key)[24]) {
    QByteArray utf16;
    utf16.reserve(passPhrase.size() * 2);
    for (QChar c : passPhrase) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    std::memset(key, 0, sizeof key);
    SHA1(reinterpret_cast<const unsigned char*>(utf16.constData()), size_t(utf16.size()), key);
    OPENSSL_cleanse(utf16.data(), size_t(utf16.size()));
}

// One AES-192 block at a time (ECB, no padding) with the key schedule kept for the whole file;
// freeing the context wipes the schedule.
class Block {
public:
    Block(const QString& passPhrase, bool encrypt) {
        unsigned char key[24];
        deriveKey(passPhrase, key);
        ctx_ = EVP_CIPHER_CTX_new();
        ok_ = ctx_ && EVP_CipherInit_ex(ctx_, EVP_aes_192_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1
            && EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
        OPENSSL_cleanse(key, sizeof key);
    }
    ~Block() { EVP_CIPHER_CTX_free(ctx_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    bool ok() const { return ok_; }
    void run(const unsigned char* in, unsigned char* out) {
        int len = 0;
        if (!ok_ || EVP_CipherUpdate(ctx_, out, &len, in, kBlock) != 1 || len != kBlock)
            ok_ = false;
    }

private:
    EVP_CIPHER_CTX* ctx_ = nullptr;
    bool ok_ = false;
};

void xorInto(unsigned char* dst, const unsigned char* src, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] ^= src[i];
}

} // namespace

QByteArray EncryptAccountData(const QByteArray& plain, const QString& passPhrase) {
    Block enc(passPhrase, true);
    if (!enc.ok())
        return {};
    unsigned char cv[kBlock] = {};
    enc.run(cv, cv);  // IV = E(0)
    QByteArray out = plain;
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    const int whole = int(out.size()) / kBlock;
    for (int b = 0; b < whole; ++b) {
        unsigned char* blk = p + b * kBlock;
        xorInto(blk, cv, kBlock);
        enc.run(blk, blk);
        std::memcpy(cv, blk, kBlock);
    }
    const int rest = int(out.size()) % kBlock;
    if (rest) {
        enc.run(cv, cv);
        xorInto(p + whole * kBlock, cv, rest);
    }
    OPENSSL_cleanse(cv, sizeof cv);
    return enc.ok() ? out : QByteArray();
}

QByteArray DecryptAccountData(const QByteArray& cipher, const QString& passPhrase) {
    Block enc(passPhrase, true);
    Block dec(passPhrase, false);
    if (!enc.ok() || !dec.ok())
        return {};
    unsigned char cv[kBlock] = {};
    enc.run(cv, cv);
    QByteArray out = cipher;
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    const int whole = int(out.size()) / kBlock;
    unsigned char saved[kBlock];
    for (int b = 0; b < whole; ++b) {
        unsigned char* blk = p + b * kBlock;
        std::memcpy(saved, blk, kBlock);
        dec.run(blk, blk);
        xorInto(blk, cv, kBlock);
        std::memcpy(cv, saved, kBlock);
    }
    const int rest = int(out.size()) % kBlock;
    if (rest) {
        enc.run(cv, cv);
        xorInto(p + whole * kBlock, cv, rest);
    }
    OPENSSL_cleanse(cv, sizeof cv);
    OPENSSL_cleanse(saved, sizeof saved);
    return enc.ok() && dec.ok() ? out : QByteArray();
}

bool EncryptAccountFile(const QByteArray& plain, const QString& destPath, const QString& passPhrase) {
    try {
        if (passPhrase.isEmpty())
            return false;
        const QByteArray c = EncryptAccountData(plain, passPhrase);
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
    if (f.error() != QFileDevice::NoError)
        return false;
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
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 && u != '\r' && u != '\n' && u != '\t')
            return std::nullopt;  // not text: another pass phrase or a damaged file
    }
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

QString accountPassPhrase(const TSQLiteIniFile& ini) {
    const QString v = ini.ReadString(QStringLiteral("Param"), QStringLiteral("AccountPassPhrase"),
                                     QString::fromLatin1(kDefaultAccountPassPhrase));
    return v.isEmpty() ? QString::fromLatin1(kDefaultAccountPassPhrase) : v;
}

QString accountPassPhrase(const QString& iniFilePath) {
    try {
        TSQLiteIniFile ini(iniFilePath);
        return accountPassPhrase(ini);
    } catch (...) {
        return QString::fromLatin1(kDefaultAccountPassPhrase);
    }
}

} // namespace vort::frames
