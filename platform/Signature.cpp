/*
 * Checks a detached signature over bytes in memory or over a file. Both entry points parse the PEM
 * key, prepare an OpenSSL verify context for its kind and then feed it the message. Failures along
 * the way come back as false, with no reason given, so callers cannot tell a bad key from a bad
 * signature.
 */
#include "platform/Signature.h"

#include <QFile>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace vort::signature {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

KeyPtr readKey(const QString& pem) {
    const QByteArray bytes = pem.trimmed().toLatin1();
    if (bytes.isEmpty())
        return KeyPtr(nullptr, EVP_PKEY_free);
    // The BIO reads straight from bytes without copying, so bytes must be declared first and
    // outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())), BIO_free);
    if (!bio)
        return KeyPtr(nullptr, EVP_PKEY_free);
    return KeyPtr(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

bool isEd25519(EVP_PKEY* key) { return EVP_PKEY_id(key) == EVP_PKEY_ED25519; }

CtxPtr initVerify(EVP_PKEY* key) {
    CtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 signs the message itself; the other key kinds sign its SHA-256 digest.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, isEd25519(key) ? nullptr : EVP_sha256(), nullptr, key) != 1)
        return CtxPtr(nullptr, EVP_MD_CTX_free);
    return ctx;
}

// OpenSSL returns 1 for a match, 0 for a mismatch and may return a negative number for an error,
// so the result is compared with 1 and not used as a truth value.
bool oneShot(EVP_MD_CTX* ctx, const uchar* data, size_t size, const QByteArray& sig) {
    return EVP_DigestVerify(ctx, reinterpret_cast<const uchar*>(sig.constData()), size_t(sig.size()), data, size) == 1;
}

} // namespace

bool verify(const QByteArray& data, const QByteArray& sig, const QString& publicKeyPem) {
    if (sig.isEmpty())
        return false;
    KeyPtr key = readKey(publicKeyPem);
    if (!key)
        return false;
    CtxPtr ctx = initVerify(key.get());
    return ctx && oneShot(ctx.get(), reinterpret_cast<const uchar*>(data.constData()), size_t(data.size()), sig);
}

bool verifyFile(const QString& path, const QByteArray& sig, const QString& publicKeyPem) {
    if (sig.isEmpty())
        return false;
    KeyPtr key = readKey(publicKeyPem);
    if (!key)
        return false;
    CtxPtr ctx = initVerify(key.get());
    QFile f(path);
    if (!ctx || !f.open(QIODevice::ReadOnly))
        return false;
    if (isEd25519(key.get())) {
        // A mapping of zero length cannot be made, so an empty file is passed as an empty message.
        if (f.size() == 0)
            return oneShot(ctx.get(), reinterpret_cast<const uchar*>(""), 0, sig);
        // The mapping lasts until f is destroyed, which is after oneShot has returned.
        const uchar* map = f.map(0, f.size());
        return map && oneShot(ctx.get(), map, size_t(f.size()), sig);
    }
    // A file of 150000 bytes is read as 65536, 65536 and 18928 bytes, and then a read of 0 ends
    // the loop.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(chunk.data(), chunk.size());
        // A read error must not pass for the end of the file, or only the part read so far would
        // be checked.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (EVP_DigestVerifyUpdate(ctx.get(), chunk.constData(), size_t(n)) != 1)
            return false;
    }
    return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const uchar*>(sig.constData()), size_t(sig.size())) == 1;
}

} // namespace vort::signature
