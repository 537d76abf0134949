/*
 * Runs a Python HTTPS server as a child process and exchanges data with it through files in a
 * temporary folder. Starting makes the certificates, writes the route table, launches the script
 * and waits for a port number on its standard output. After that each change of routes rewrites
 * the whole table, and the requests are parsed from the log whose path the script was given. The
 * destructor stops the process before the folder is removed.
 */
#include "platform/tests/HttpsStub.h"
#include "platform/tests/TestCertificates.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <cstdio>
#include <sys/types.h>

namespace vort::test {

bool HttpsStub::makeSelfSignedCa(const QString& folder, QString* caPem) {
    if (!makeTestCa(folder, QStringLiteral("otherca")))
        return false;
    if (caPem)
        *caPem = folder + QStringLiteral("/otherca.pem");
    return true;
}

std::unique_ptr<HttpsStub> HttpsStub::start(QString* whyNot) {
    // Fills in the reason only if the caller asked for one, and gives the null result that each
    // failed start returns.
    auto fail = [whyNot](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return std::unique_ptr<HttpsStub>();
    };
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python))
        return fail(QStringLiteral("/usr/bin/python3 is not installed"));
    // From here on a failed return destroys the object, and its destructor ends a server that is
    // already running.
    std::unique_ptr<HttpsStub> s(new HttpsStub);
    const QString d = s->dir_.path();
    if (QString why; !makeTestCertificates(d, &why, "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"))
        return fail(why);
    // Written before the launch, so the path passed to the script already holds a valid, empty
    // table.
    s->writeRoutes();
    // The environment variable overrides the source folder that was compiled in.
    QString root = qEnvironmentVariable("VORT_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(VORT_SOURCE_ROOT);
    const QString script = root + QStringLiteral("/platform/tests/https_stub.py");
    // A test that crashes must not leave its server running.
    s->proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Server errors show up in the test's own output, while standard output stays reserved for the
    // port line.
    s->proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s->proc_.start(python, {script, "--cert", d + "/server.pem", "--key", d + "/server-key.pem", "--routes",
                            d + "/routes.json", "--log", d + "/requests.log"});
    if (!s->proc_.waitForStarted(10000))
        return fail(QStringLiteral("the HTTPS stub did not start"));
    QDeadlineTimer deadline(20000);
    QByteArray line;
    // Output can arrive in pieces, so it is collected until a newline: "54" and then "321\n" give
    // 54321, not port 54. A server that exits early ends the wait before the 20 seconds are up.
    while (!deadline.hasExpired() && !line.contains('\n')) {
        s->proc_.waitForReadyRead(200);
        line += s->proc_.readAllStandardOutput();
        if (s->proc_.state() == QProcess::NotRunning)
            break;
    }
    // toInt() gives 0 for empty or non-numeric text, so one comparison covers silence and an error
    // message.
    s->port_ = line.trimmed().toInt();
    if (s->port_ <= 0)
        return fail(QStringLiteral("the HTTPS stub did not report its port"));
    return s;
}

HttpsStub::~HttpsStub() {
    if (proc_.state() != QProcess::NotRunning) {
        ::kill(pid_t(proc_.processId()), SIGTERM);
        // The server gets five seconds to end by itself before it is killed.
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
}

// JSON strings cannot hold arbitrary bytes, so the body travels as hex: the byte 0xCF becomes
// "cf". A body file takes precedence over the body, and options left at their defaults are not
// written.
void HttpsStub::route(const QString& path, const Route& r) {
    QJsonObject o;
    o.insert(QStringLiteral("status"), r.status);
    if (!r.bodyFile.isEmpty())
        o.insert(QStringLiteral("body_file"), r.bodyFile);
    else
        o.insert(QStringLiteral("body_hex"), QString::fromLatin1(r.body.toHex()));
    if (r.delay > 0)
        o.insert(QStringLiteral("delay"), r.delay);
    if (r.drop)
        o.insert(QStringLiteral("drop"), true);
    o.insert(QStringLiteral("content_type"), r.contentType);
    if (!r.headers.isEmpty()) {
        QJsonArray headers;
        for (const auto& [name, value] : r.headers)
            headers.append(QJsonArray{name, value});
        o.insert(QStringLiteral("headers"), headers);
    }
    if (!r.uploadRoot.isEmpty())
        o.insert(QStringLiteral("upload_root"), r.uploadRoot);
    if (!r.serveRoot.isEmpty())
        o.insert(QStringLiteral("serve_root"), r.serveRoot);
    if (!r.deleteRoot.isEmpty())
        o.insert(QStringLiteral("delete_root"), r.deleteRoot);
    // Setting a path again replaces its earlier answer.
    routes_.insert(path, o);
    writeRoutes();
}

void HttpsStub::clearRoutes() {
    routes_ = {};
    writeRoutes();
}

void HttpsStub::writeRoutes() {
    // Written aside and renamed, so the server never reads half a file.
    const QString target = dir_.filePath(QStringLiteral("routes.json"));
    QFile f(target + QStringLiteral(".new"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(routes_).toJson(QJsonDocument::Compact));
        // Closing first flushes the buffered bytes, so the rename publishes a complete file.
        f.close();
        ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(target).constData());
    }
}

void HttpsStub::clearRequests() {
    QFile f(dir_.filePath(QStringLiteral("requests.log")));
    // Emptied in place and not deleted, so a process that holds the log open keeps writing to the
    // same file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.close();
}

QList<HttpsStub::Request> HttpsStub::requests() const {
    QList<Request> out;
    QFile f(dir_.filePath(QStringLiteral("requests.log")));
    // No log yet counts as no requests.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Blank lines, such as the piece after the last newline, and lines that are not complete
        // JSON parse to an empty object.
        if (o.isEmpty())
            continue;
        out.push_back({o.value("method").toString(), o.value("path").toString(), o.value("agent").toString(),
                       o.value("body").toString().toUtf8()});
    }
    return out;
}

} // namespace vort::test
