/*
 * Seals and opens whole files in memory with OpenSSL, in two separate formats. The base format is
 * magic, salt, nonce, body and tag: encrypt builds it, decrypt takes it apart, and the file
 * functions put reading and writing around these two. The account format has neither header nor
 * tag; its two functions drive single AES blocks through Block and keep the chaining value
 * themselves. A cipher failure is thrown as CipherError in the base format and comes back as an
 * empty array in the account format.
 */
#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "platform/Failure.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vort::basecipher {

namespace {

const QByteArray kMagic("VORTENC1", 8);
// None of these sizes, nor the iteration count, is stored in the file, so a change to one makes
// files sealed earlier unreadable. The shortest sealed form, that of an empty base, has 8 + 16 +
// 12 + 16 = 52 bytes.
constexpr int kSaltLen = 16;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
constexpr int kKeyLen = 32;
constexpr int kIterations = 100000;

// The same phrase and salt give the same key, which is how decrypt gets it back from the salt in
// the header. Each call runs all the iterations, so it is costly even for a tiny file.
QByteArray deriveKey(const QString& key, const QByteArray& salt)
{
    const QByteArray pass = key.toUtf8();
    QByteArray out(kKeyLen, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), kIterations, EVP_sha256(), kKeyLen,
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw CipherError(QStringLiteral("Ошибка шифрования: не удалось получить ключ"));
    return out;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

constexpr int kBlock = 16;

// The key as the old crypto pack makes it: SHA-1 of the pass phrase as UTF-16LE, 20 bytes, which
// its Rijndael zero-pads to the next key size (24 bytes, so AES-192).
void accountKey(const QString& passPhrase, unsigned char (&key)[24]) {
    // Split by hand into low byte, then high byte, so the result does not depend on the machine's
    // byte order: U+0041 gives 41 00.
    QByteArray utf16;
    utf16.reserve(passPhrase.size() * 2);
    for (QChar c : passPhrase) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    // SHA1 fills only bytes 0 to 19; bytes 20 to 23 of the key keep the zeros set here.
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
        accountKey(passPhrase, key);
        ctx_ = EVP_CIPHER_CTX_new();
        // Padding must be off: with it on, a decrypting update holds back its last block and run
        // would get no output. The context keeps its own key schedule, so the raw key can be wiped
        // right after.
        ok_ = ctx_ && EVP_CipherInit_ex(ctx_, EVP_aes_192_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1
            && EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
        OPENSSL_cleanse(key, sizeof key);
    }
    ~Block() { EVP_CIPHER_CTX_free(ctx_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    bool ok() const { return ok_; }
    // A failure sticks: later calls skip the cipher, so callers may finish their loop and ask ok()
    // once at the end. in and out may be the same block.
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

QByteArray encrypt(const QByteArray& plain, const QString& key)
{
    // Both are drawn anew for each call, because GCM must not meet the same nonce twice under one
    // key.
    QByteArray salt(kSaltLen, Qt::Uninitialized), nonce(kNonceLen, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltLen) != 1
        || RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLen) != 1)
        throw CipherError(QStringLiteral("Ошибка шифрования: нет случайных данных"));
    const QByteArray k = deriveKey(key, salt);
    Ctx ctx(EVP_CIPHER_CTX_new());
    QByteArray out = kMagic + salt + nonce;
    const int head = int(out.size());
    out.resize(head + plain.size() + kTagLen);
    // Taken only after the resize, which may move the buffer.
    auto* dst = reinterpret_cast<unsigned char*>(out.data()) + head;
    int len = 0, fin = 0;
    // OpenSSL needs this order: cipher, nonce length, key with nonce, header (null output), body,
    // final, tag. GCM output is as long as its input, so the tag belongs at dst + plain.size();
    // 100 plain bytes make 36 + 100 + 16 = 152.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        // The header is authenticated too, so a changed salt or magic is caught.
        || EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(out.constData()), head)
            != 1
        || EVP_EncryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                             int(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), dst + len, &fin) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, dst + plain.size()) != 1)
        throw CipherError(QStringLiteral("Ошибка шифрования базы"));
    return out;
}

QByteArray decrypt(const QByteArray& sealed, const QString& key)
{
    const int head = int(kMagic.size()) + kSaltLen + kNonceLen;
    // The length test also keeps bodyLen from going negative; 52 bytes give a bodyLen of 0.
    if (sealed.size() < head + kTagLen || !sealed.startsWith(kMagic))
        throw CipherError(QStringLiteral("Файл базы повреждён или не зашифрован"));
    const QByteArray salt = sealed.mid(kMagic.size(), kSaltLen);
    const QByteArray nonce = sealed.mid(kMagic.size() + kSaltLen, kNonceLen);
    const int bodyLen = int(sealed.size()) - head - kTagLen;
    const QByteArray k = deriveKey(key, salt);
    QByteArray tag = sealed.right(kTagLen);
    QByteArray plain(bodyLen, Qt::Uninitialized);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0, fin = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The body is decrypted before it is verified: only the final step compares the tag, so plain
    // must not be used before it succeeds. A wrong key and a changed byte both fail there and
    // cannot be told apart.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData()))
            != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &len, src, head) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, src + head, bodyLen) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) != 1)
        throw CipherError(QStringLiteral("Неверный ключ или файл базы повреждён"));
    return plain;
}

// A file that is missing, unreadable or shorter than the magic also gives false, so false does not
// mean that a plain base exists.
bool isEncrypted(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(kMagic.size()) == kMagic;
}

bool isEncrypted(const QByteArray& data) { return data.startsWith(kMagic); }

// The magic test makes a repeated call harmless: a sealed file is not sealed twice. A missing file
// is passed over without an error.
void encryptFile(const QString& path, const QString& key)
{
    if (!QFile::exists(path) || isEncrypted(path))
        return;
    fileutil::writePrivateAtomic(path, encrypt(fileutil::readAll(path), key));
}

void decryptFile(const QString& path, const QString& key)
{
    if (!isEncrypted(path))
        return;
    try {
        // The plain base is for its owner's eyes only, from its first byte on disk.
        fileutil::writePrivateAtomic(path, decrypt(fileutil::readAll(path), key));
    } catch (const CipherError& e) {
        // Only the key or damage error gains the path here; file errors from reading and writing
        // pass through unchanged.
        throw CipherError(QStringLiteral("%1: \"%2\"").arg(e.message(), path));
    }
}

void decryptTo(const QString& sealedPath, const QString& plainPath, const QString& key)
{
    const QByteArray plain = decrypt(fileutil::readAll(sealedPath), key);
    QFile f(plainPath);
    // The mode is narrowed while the file is still empty, before the first plain byte is written.
    // flush comes before fsync, which cannot see bytes still in Qt's buffer.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || f.write(plain) != plain.size() || !f.flush() || ::fsync(f.handle()) != 0) {
        // Saved first, since close and remove may change errno.
        const int err = errno;
        f.close();
        QFile::remove(plainPath);
        // Said as a failure of the place, never of the key: the sealed file was read and opened.
        throwFileFailure(QStringLiteral("Не удалось записать файл \"%1\".").arg(plainPath), plainPath, err,
                         plain.size());
    }
}


// For 40 bytes, two blocks are chained and the last 8 bytes are XORed with E of the second cipher
// block. Input shorter than 16 bytes is XORed with E(E(0)).
QByteArray accountEncrypt(const QByteArray& plain, const QString& passPhrase) {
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

// Whole blocks need the decrypting direction, but the IV and the tail need the encrypting one, as
// in accountEncrypt. A wrong pass phrase gives other bytes of the same length, not an empty
// result.
QByteArray accountDecrypt(const QByteArray& cipher, const QString& passPhrase) {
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
        // Decrypting in place overwrites the cipher block that the next round chains on, so it is
        // kept aside.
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

} // namespace vort::basecipher
