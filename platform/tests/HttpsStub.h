#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vort::test {

// A local HTTPS server standing in for the maker's web server: its own CA and a certificate for
// 127.0.0.1 made with the openssl command, /usr/bin/python3 serving on a free port, stopped by
// pid when the object goes. Answers are set per path and can change while it runs.
class HttpsStub {
public:
    // Null with the reason when python3 or openssl is missing or the server does not come up.
    static std::unique_ptr<HttpsStub> start(QString* whyNot);
    ~HttpsStub();

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString dir() const { return dir_.path(); }

    struct Route {
        int status = 200;
        QByteArray body;
        QString bodyFile;   // streamed from this file instead of body
        double delay = 0;   // seconds before the answer
        bool drop = false;  // close the connection without an answer
        QString contentType = QStringLiteral("text/plain; charset=windows-1251");
        QList<QPair<QString, QString>> headers;  // further answer headers, in order
        // File endpoints (route path ending in "*" takes every path below it): a multipart
        // upload stored as uploadRoot/key/name, a GET served from serveRoot, a form field `key`
        // naming a file below deleteRoot to delete.
        QString uploadRoot, serveRoot, deleteRoot;
    };
    void route(const QString& path, const Route& r);
    void route(const QString& path, int status, const QByteArray& body) { route(path, Route{status, body}); }
    void clearRoutes();

    struct Request {
        QString method, path, agent;
        QByteArray body;
    };
    QList<Request> requests() const;
    void clearRequests();

    // Makes a certificate signed by a CA other than the stub's (for refusal tests).
    static bool makeSelfSignedCa(const QString& folder, QString* caPem);

private:
    HttpsStub() = default;
    void writeRoutes();

    QTemporaryDir dir_;
    QProcess proc_;
    int port_ = 0;
    QJsonObject routes_;
};

} // namespace vort::test
