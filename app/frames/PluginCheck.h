#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class TSQLiteIniFile;

namespace vort::frames {

// The plug-in for areas of figures: a shared library in the home folder exporting ShowForm.
QString pluginFileName();                 // "morvel.so"
QString pluginPath(const QString& homeDir);
// Server paths of the library and of its detached signature.
QString pluginServerPath();
QString pluginSignatureServerPath();

// Public key (PEM) against which a downloaded plug-in is checked: the trust anchor "plugin"
// installed with the program (TrustKeys.h), never the settings store. Empty means no download
// is accepted.
QString pluginPublicKey(const TSQLiteIniFile& ini);

// True when signature is a valid signature of data (SHA-256; RSA, EC or Ed25519 key in PEM).
bool verifyPluginSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem);

// Accepts a downloaded plug-in: verified against the key, then written atomically to dest.
// False (and nothing written) when the check fails or the file cannot be written.
bool acceptDownloadedPlugin(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem,
                            const QString& destPath);

// Loads the library by its full path and calls ShowForm(application) when exported. The library
// stays loaded. Result: Loaded (called or no export), LoadFailed.
enum class PluginLoad { Called, NoExport, LoadFailed };
PluginLoad loadAndShowPlugin(const QString& path, void* application);

} // namespace vort::frames
