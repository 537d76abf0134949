#include "PluginCheck.h"

#include "FileUtil.h"
#include "IniFile.h"

#include <QLibrary>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace vort::frames {

QString pluginFileName() { return QStringLiteral("morvel.so"); }
QString pluginPath(const QString& homeDir) { return homeDir + QLatin1Char('/') + pluginFileName(); }
QString pluginServerPath() { return QStringLiteral("/files/vort_8/") + pluginFileName(); }
QString pluginSignatureServerPath() { return pluginServerPath() + QStringLiteral(".sig"); }

QString pluginPublicKey(const TSQLiteIniFile& ini) {
    return ini.ReadString(QStringLiteral("Param"), QStringLiteral("PluginPublicKey"), {});
}

bool verifyPluginSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem) {
    if (publicKeyPem.trimmed().isEmpty() || signature.isEmpty())
        return false;
    const QByteArray pem = publicKeyPem.toLatin1();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx)
        return false;
    // Ed25519 signs the message itself; the other key kinds sign its SHA-256 digest.
    const EVP_MD* md = EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size()))
        == 1;
}

bool acceptDownloadedPlugin(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem,
                            const QString& destPath) {
    if (data.isEmpty() || !verifyPluginSignature(data, signature, publicKeyPem))
        return false;
    try {
        fileutil::writeAtomic(destPath, data);
        return true;
    } catch (...) {
        return false;
    }
}

PluginLoad loadAndShowPlugin(const QString& path, void* application) {
    // Kept for the whole run: the plug-in's window may outlive this call.
    auto* lib = new QLibrary(path);
    lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib->load()) {
        delete lib;
        return PluginLoad::LoadFailed;
    }
    using ShowFormFn = void (*)(void*);
    auto fn = reinterpret_cast<ShowFormFn>(lib->resolve("ShowForm"));
    if (!fn)
        return PluginLoad::NoExport;
    fn(application);
    return PluginLoad::Called;
}

} // namespace vort::frames
