#include "PluginCheck.h"

#include "FileUtil.h"
#include "IniFile.h"
#include "Signature.h"
#include "TrustKeys.h"

#include <QLibrary>

namespace vort::frames {

QString pluginFileName() { return QStringLiteral("morvel.so"); }
QString pluginPath(const QString& homeDir) { return homeDir + QLatin1Char('/') + pluginFileName(); }
QString pluginServerPath() { return QStringLiteral("/files/vort_8/") + pluginFileName(); }
QString pluginSignatureServerPath() { return pluginServerPath() + QStringLiteral(".sig"); }

QString pluginPublicKey(const TSQLiteIniFile&) {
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
