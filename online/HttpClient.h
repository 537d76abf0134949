#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class TAppSettings;

namespace vort::online {

// Where the maker's web server is and how long to wait for it.
struct HttpSettings {
    QString host;             // "name" or "name:port"; https only
    QString caFile;           // extra CA bundle (tests); empty: the system's store
    long connectTimeoutMs = 30000;
    long answerTimeoutMs = 20000;  // no byte for this long ends the request
};

// Param/WebServer (no default: without it nothing is asked of the web server) and Param/WebServerCA.
HttpSettings readHttpSettings(const TAppSettings& settings);

struct HttpResult {
    bool transportOk = false;  // a complete answer arrived
    long status = 0;           // HTTP status code
    QByteArray body;
    bool tooLarge = false;     // the body passed the caller's bound
    bool cancelled = false;
    QString error;             // transport failure, for messages (never carries secrets)
    QByteArray contentDisposition;  // the answer's Content-Disposition header, as sent

    // An answer counts by its status code alone (HTTP/2 has no reason phrase).
    bool ok() const { return transportOk && status == 200 && !tooLarge && !cancelled; }
};

using Progress = std::function<void(qint64 done, qint64 total)>;

// One blocking HTTPS client over libcurl; one instance per worker thread. Certificate and host
// name are always verified, redirects are followed only within the server asked (same scheme, host
// and port; any other fails the request before anything is sent there), the user agent is the program's.
class THttpClient {
public:
    explicit THttpClient(HttpSettings settings);

    const HttpSettings& settings() const { return settings_; }
    // "https://" + host + path; empty when the host setting is not a plain host[:port].
    QString url(const QString& path) const;

    HttpResult get(const QString& path, qint64 maxBody, const std::atomic<bool>* cancel = nullptr) const;
    HttpResult postForm(const QString& path, const QList<QPair<QString, QString>>& fields, qint64 maxBody,
                        const std::atomic<bool>* cancel = nullptr) const;
    // Multipart form: the text fields, then the file under its own name, streamed from disk.
    HttpResult postMultipart(const QString& path, const QList<QPair<QString, QString>>& fields,
                             const QString& fileField, const QString& filePath, qint64 maxBody,
                             const std::atomic<bool>* cancel = nullptr) const;
    // Streams the body into filePath (created or truncated); the body is not kept in the result.
    // maxBody > 0 bounds the file.
    HttpResult download(const QString& path, const QString& filePath, const Progress& progress,
                        const std::atomic<bool>* cancel = nullptr, qint64 maxBody = 0) const;

private:
    HttpSettings settings_;
};

// The user agent of every request of the program.
inline constexpr const char* kUserAgent = "Vort-Smeta 8";

} // namespace vort::online
