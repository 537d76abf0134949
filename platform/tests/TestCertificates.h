#pragma once
// Certificates and ports for the test servers (MariaDB, the HTTPS stub, dovecot, SMTP), made at
// test time so that nothing secret lives in the sources.
#include <QByteArray>
#include <QString>

namespace vort::test {

// A free TCP port on 127.0.0.1 (0 when none can be had).
int freeTcpPort();

// A self-signed test CA in `dir`: `<name>.pem` and `<name>-key.pem`.
bool makeTestCa(const QString& dir, const QString& name);

// A test CA (`ca.pem`, `ca-key.pem`) and a server certificate for 127.0.0.1 and localhost signed
// by it (`server.pem`, `server-key.pem`), in `dir`. `extraExtensions` are added to the server
// certificate's extension lines. A client that trusts ca.pem accepts the server; one that does
// not sees a failed verification.
bool makeTestCertificates(const QString& dir, QString* whyNot, const QByteArray& extraExtensions = {});

} // namespace vort::test
