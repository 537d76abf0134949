#pragma once
#include <QByteArray>
#include <QString>

namespace vort::signature {

// Detached signatures of downloads (plug-in, installer) checked against a public key in PEM
// (RSA or EC over SHA-256, or Ed25519). An empty key or signature never verifies.
bool verify(const QByteArray& data, const QByteArray& signature, const QString& publicKeyPem);

// The same for a file, read in chunks so that a large download is not held in memory
// (Ed25519 needs the whole message and maps the file instead).
bool verifyFile(const QString& path, const QByteArray& signature, const QString& publicKeyPem);

} // namespace vort::signature
