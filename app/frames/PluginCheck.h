#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class TAppSettings;

namespace vort::frames {

// The plug-in for areas of figures: a shared library in the home folder exporting ShowForm.
QString pluginFileName();                 // "morvel.so"
QString pluginPath(const QString& homeDir);
// The detached signature kept beside the library: pluginPath + ".sig".
QString pluginSignaturePath(const QString& homeDir);
// Server paths of the library and of its detached signature.
QString pluginServerPath();
QString pluginSignatureServerPath();

// Public key (PEM) against which a downloaded plug-in is checked: the trust anchor "plugin"
// installed with the program (TrustKeys.h), never the settings store. Empty means no download
// is accepted.
QString pluginPublicKey(const TAppSettings& ini);

// True when signature is a valid signature of data (SHA-256; RSA, EC or Ed25519 key in PEM).
bool verifyPluginSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem);

// Accepts a downloaded plug-in: verified against the key, then its signature written atomically
// to destPath + ".sig" and the library to destPath. False (and no library written) when the check
// fails or a file cannot be written.
bool acceptDownloadedPlugin(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem,
                            const QString& destPath);

// Checks the library at path against its detached signature (path + ".sig") and the key, then
// loads the bytes it checked (not the file a second time) and calls ShowForm(application) when
// exported. The library stays loaded; the same bytes are loaded once. NotVerified when there is
// no key, no signature or a bad one: nothing is loaded then.
enum class PluginLoad { Called, NoExport, LoadFailed, NotVerified };
PluginLoad loadAndShowPlugin(const QString& path, const QString& publicKeyPem, void* application);

} // namespace vort::frames
