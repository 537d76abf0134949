/*
 * Finds free ports and drives the openssl command to make short-lived certificates.
 * makeTestCertificates() writes the extension lines, has makeTestCa() make the CA, then requests
 * and signs the server certificate. Each step reads files that earlier ones left in dir, so their
 * order is fixed.
 */
#include "platform/tests/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

namespace vort::test {
namespace {

// The arguments name files relative to cwd. An openssl that is not installed gives false, like one
// that fails.
bool openssl(const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The listener closes on return, so the port is free only at that moment and a caller must be
// ready for it to be taken.
int freeTcpPort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

bool makeTestCa(const QString& dir, const QString& name) {
    return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
                    "-subj", "/CN=" + name, "-keyout", name + "-key.pem", "-out", name + ".pem", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                   dir);
}

// On failure the reason goes to whyNot without a null test, so callers must pass a string.
bool makeTestCertificates(const QString& dir, QString* whyNot, const QByteArray& extraExtensions) {
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n" + extraExtensions)) {
        *whyNot = QStringLiteral("cannot write the certificate extensions");
        return false;
    }
    // Closing flushes the buffered lines, which the openssl process reads from the file.
    ext.close();
    if (!makeTestCa(dir, QStringLiteral("ca"))
        || !openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=127.0.0.1",
                     "-keyout", "server-key.pem", "-out", "server.csr"},
                    dir)
        || !openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem", "-CAcreateserial",
                     "-days", "2", "-extfile", "server.ext", "-out", "server.pem"},
                    dir)) {
        *whyNot = QStringLiteral("the openssl command could not make the certificates");
        return false;
    }
    return true;
}

} // namespace vort::test
