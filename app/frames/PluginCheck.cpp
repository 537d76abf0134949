#include "app/frames/PluginCheck.h"

#include "platform/FileUtil.h"
#include "dbstore/Settings.h"
#include "platform/Signature.h"
#include "platform/TrustKeys.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vort::frames {

QString pluginFileName() { return QStringLiteral("morvel.so"); }
QString pluginPath(const QString& homeDir) { return homeDir + QLatin1Char('/') + pluginFileName(); }
QString pluginSignaturePath(const QString& homeDir) { return pluginPath(homeDir) + QStringLiteral(".sig"); }
QString pluginServerPath() { return QStringLiteral("/files/vort_8/") + pluginFileName(); }
QString pluginSignatureServerPath() { return pluginServerPath() + QStringLiteral(".sig"); }

QString pluginPublicKey(const TAppSettings&) {
    // A trust anchor installed with the program: the settings store travels in the bases'
    // archive, so a restore could otherwise choose the key.
    return vort::trustkeys::trustKey(QString::fromLatin1(vort::trustkeys::kPlugin));
}

bool verifyPluginSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem) {
    return vort::signature::verify(data, signature, publicKeyPem);
}

bool acceptDownloadedPlugin(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem,
                            const QString& destPath) {
    if (data.isEmpty() || !verifyPluginSignature(data, signature, publicKeyPem))
        return false;
    try {
        // The signature first: a library is never present without the one it was checked with.
        fileutil::writeAtomic(destPath + QStringLiteral(".sig"), signature);
        fileutil::writeAtomic(destPath, data);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

constexpr qint64 kMaxPlugin = 256LL * 1024 * 1024;

bool readBounded(const QString& path, QByteArray& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPlugin)
        return false;
    out = f.readAll();
    return true;
}

// Loads a library from bytes in memory through an anonymous file, so that what runs is exactly
// what was checked. Null when it does not load.
void* loadFromMemory(const QByteArray& data) {
    const int fd = ::memfd_create("morvel", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            return nullptr;
        }
        done += n;
    }
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(fd);
    void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);  // the mapping stays
    return handle;
}

} // namespace

PluginLoad loadAndShowPlugin(const QString& path, const QString& publicKeyPem, void* application) {
    QByteArray data, signature;
    if (!readBounded(path, data))
        return PluginLoad::LoadFailed;
    if (!readBounded(path + QStringLiteral(".sig"), signature) || !verifyPluginSignature(data, signature, publicKeyPem))
        return PluginLoad::NotVerified;
    // Kept for the whole run: the plug-in's window may outlive this call.
    static QHash<QByteArray, void*> loaded;
    const QByteArray id = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    void* handle = loaded.value(id);
    if (!handle) {
        handle = loadFromMemory(data);
        if (!handle)
            return PluginLoad::LoadFailed;
        loaded.insert(id, handle);
    }
    using ShowFormFn = void (*)(void*);
    auto fn = reinterpret_cast<ShowFormFn>(::dlsym(handle, "ShowForm"));
    if (!fn)
        return PluginLoad::NoExport;
    fn(application);
    return PluginLoad::Called;
}

} // namespace vort::frames
