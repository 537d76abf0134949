/*
 * Runs blocking HTTPS requests through libcurl and reports how each ended in an HttpResult. Each
 * public request method prepares a Sink, saying where the body goes, how large it may grow and
 * what can cancel it, and passes it to perform, which owns the curl handle, follows redirects and
 * fills in the result. During the transfer curl calls onData and onProgress on the requesting
 * thread, so the Sink and the buffers behind it stay on the caller's stack until perform returns.
 * No handle outlives its request; failures come back as flags and text.
 */
#include "online/HttpClient.h"

#include "dbstore/SettingKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vort::online {

// Both values are trimmed because a stray space would fail the host pattern in url(). The timeouts
// keep the defaults of HttpSettings.
HttpSettings readHttpSettings(const TAppSettings& settings) {
    HttpSettings s;
    s.host = settings.get(setting::webServer).trimmed();
    s.caFile = settings.get(setting::webServerCa).trimmed();
    return s;
}

namespace {

// Clients may be constructed on several threads at once; call_once lets one of them initialise
// curl while the others wait for it.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Carries one request's state into the curl callbacks. Either file or body is set, and onData
// prefers file. A maxBody of 0 means no bound for a file, but for a memory body it refuses the
// first byte.
struct Sink {
    QByteArray* body = nullptr;
    QFile* file = nullptr;
    qint64 maxBody = 0;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const std::atomic<bool>* cancel = nullptr;
    const Progress* progress = nullptr;

    // A redirect's own body is dropped before the next hop answers.
    bool restart() {
        // The bound applies to each hop's answer separately, so the count starts again along with
        // the flags.
        written = 0;
        tooLarge = writeFailed = false;
        if (body)
            body->clear();
        // Both steps must succeed: the next answer has to start at offset zero of an empty file.
        return !file || (file->resize(0) && file->seek(0));
    }
};

// A redirect is followed only within the server asked: same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    // A missing port counts as 443, so "host" and "host:443" match while "host:8443" does not. A
    // target carrying a user name or password is refused even on the same host.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443) &&
           b.userInfo().isEmpty();
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Returning anything other than len makes curl end the transfer with a write error; the two flags
// record which reason it was.
size_t onData(char* ptr, size_t size, size_t n, void* user) {
    auto* s = static_cast<Sink*>(user);
    const size_t len = size * n;
    if (s->file) {
        // The chunk is refused whole. With maxBody 100 and 90 written, 10 more bytes are accepted,
        // but 20 are not and the file stays at 90.
        if (s->maxBody > 0 && s->written + qint64(len) > s->maxBody) {
            s->tooLarge = true;
            return 0;
        }
        if (s->file->write(ptr, qint64(len)) != qint64(len)) {
            s->writeFailed = true;
            return 0;
        }
    } else {
        if (s->written + qint64(len) > s->maxBody) {
            s->tooLarge = true;
            return 0;
        }
        s->body->append(ptr, qsizetype(len));
    }
    s->written += qint64(len);
    return len;
}

// curl also calls this while no data flows, which is how a cancel gets through on a stalled
// connection. A non-zero return ends the transfer as CURLE_ABORTED_BY_CALLBACK, which perform
// reports as cancelled.
int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* s = static_cast<Sink*>(user);
    if (s->cancel && s->cancel->load())
        return 1;
    // The total is 0 while the size is unknown, so a receiver must not divide by it unchecked.
    if (s->progress && *s->progress)
        (*s->progress)(qint64(dlnow), qint64(dltotal));
    return 0;
}

using CurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

} // namespace

THttpClient::THttpClient(HttpSettings settings) : settings_(std::move(settings)) { globalInit(); }

QString THttpClient::url(const QString& path) const {
    // Only a bare host name or address with an optional port: the setting cannot smuggle a
    // scheme, credentials or a path into the requests.
    static const QRegularExpression hostRe(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
    if (!hostRe.match(settings_.host).hasMatch() || !path.startsWith(QLatin1Char('/')))
        return {};
    return QStringLiteral("https://") + settings_.host + path;
}

namespace {

// Performs one request including its redirects. postBody and makeMime are alternatives, and with
// neither it is a GET. An empty mime from makeMime means the file could not be read, and nothing
// is sent.
HttpResult perform(const HttpSettings& st, const QString& url, const QByteArray* postBody, Sink& sink,
                   bool boundedTotal, const std::function<curl_mime*(CURL*)>& makeMime = {}) {
    HttpResult r;
    // Tested before url, which is empty for a missing host too, so that the message names the real
    // cause.
    if (st.host.isEmpty()) {
        r.error = QStringLiteral("адрес сервера не задан в настройках");
        return r;
    }
    if (url.isEmpty()) {
        r.error = QStringLiteral("неверный адрес сервера");
        return r;
    }
    CurlPtr curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        r.error = QStringLiteral("libcurl не инициализирован");
        return r;
    }
    CURL* c = curl.get();
    const QByteArray u = QUrl(url).toEncoded();
    const QByteArray ca = st.caFile.toLocal8Bit();
    // Zeroed so that an empty first character later means curl left no text of its own.
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are followed below, one hop at a time, so that none leaves the server.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, st.connectTimeoutMs);
    // A stalled answer ends the request; a long download that keeps flowing does not.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds: 20000 ms gives 20, while 500 ms would give 0, which switches the stall check
    // off, hence the minimum of 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, st.answerTimeoutMs / 1000));
    // With the defaults this is 50000 ms, counted anew for each hop. Uploads and downloads pass
    // false and rely on the stall check.
    if (boundedTotal)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, st.connectTimeoutMs + st.answerTimeoutMs);
    // Keeps curl from using signals for timeouts, which does not work reliably in a multi-threaded
    // program.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Without this curl never calls onProgress, and cancelling would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying, so postBody must stay unchanged until the last
        // hop is done.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    }
    // The handle does not take ownership of the form. Declared after curl, it is freed before the
    // handle it was made from.
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(nullptr, curl_mime_free);
    if (makeMime) {
        mime.reset(makeMime(c));
        if (!mime) {
            r.error = QStringLiteral("не удалось прочитать файл");
            return r;
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    }
    const QUrl origin = QUrl::fromEncoded(u);
    CURLcode rc = CURLE_OK;
    long status = 0;
    // Up to five redirects are followed, six requests in all. A redirect status without a Location
    // leaves the loop as the final answer.
    for (int hop = 0;; ++hop) {
        rc = curl_easy_perform(c);
        status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        if (rc != CURLE_OK || !isRedirect(status) || curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
            !location)
            break;
        // Copied because the text belongs to the handle and does not outlast the next transfer.
        const QByteArray next(location);
        // The early returns below keep the redirect's status, but transportOk stays false, so ok()
        // fails.
        r.status = status;
        if (!sameOrigin(origin, QUrl::fromEncoded(next))) {
            r.error = QStringLiteral("сервер перенаправил запрос на другой адрес");
            return r;
        }
        if (hop >= 5) {
            r.error = QStringLiteral("слишком много перенаправлений");
            return r;
        }
        if (!sink.restart()) {
            r.error = QStringLiteral("не удалось записать файл");
            return r;
        }
        curl_easy_setopt(c, CURLOPT_URL, next.constData());
        // 307 and 308 repeat the request as it was; the others ask for the new place by GET.
        if (status != 307 && status != 308 && (postBody || makeMime))
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    r.status = status;
    // The last answer's (after redirects) announced file name, when it gives one.
    curl_header* disposition = nullptr;
    if (rc == CURLE_OK && curl_easy_header(c, "Content-Disposition", 0, CURLH_HEADER, -1, &disposition) == CURLHE_OK
        && disposition && disposition->value)
        r.contentDisposition = QByteArray(disposition->value);
    r.tooLarge = sink.tooLarge;
    r.cancelled = rc == CURLE_ABORTED_BY_CALLBACK;
    r.transportOk = rc == CURLE_OK;
    // The sink's flags come before curl's own text, which would only describe a general write
    // error.
    if (rc != CURLE_OK) {
        if (r.cancelled)
            r.error = QStringLiteral("операция прервана");
        else if (sink.tooLarge)
            r.error = QStringLiteral("ответ сервера слишком велик");
        else if (sink.writeFailed)
            r.error = QStringLiteral("не удалось записать файл");
        else
            r.error = QString::fromLocal8Bit(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    }
    return r;
}

} // namespace

HttpResult THttpClient::get(const QString& path, qint64 maxBody, const std::atomic<bool>* cancel) const {
    Sink sink;
    QByteArray body;
    sink.body = &body;
    sink.maxBody = maxBody;
    sink.cancel = cancel;
    HttpResult r = perform(settings_, url(path), nullptr, sink, true);
    // Whatever arrived is handed over even after a failure, so a body may be partial unless ok()
    // holds.
    r.body = std::move(body);
    return r;
}

HttpResult THttpClient::postForm(const QString& path, const QList<QPair<QString, QString>>& fields, qint64 maxBody,
                                 const std::atomic<bool>* cancel) const {
    QByteArray form;
    for (const auto& f : fields) {
        if (!form.isEmpty())
            form += '&';
        // Encoding both sides keeps '&' and '=' inside a value from splitting fields: "a b" with
        // "1&2" becomes a%20b=1%262.
        form += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    Sink sink;
    QByteArray body;
    sink.body = &body;
    sink.maxBody = maxBody;
    sink.cancel = cancel;
    HttpResult r = perform(settings_, url(path), &form, sink, true);
    r.body = std::move(body);
    return r;
}

HttpResult THttpClient::postMultipart(const QString& path, const QList<QPair<QString, QString>>& fields,
                                      const QString& fileField, const QString& filePath, qint64 maxBody,
                                      const std::atomic<bool>* cancel) const {
    const QByteArray fname = fileField.toUtf8(), fpath = QFile::encodeName(filePath),
                     shownName = QFileInfo(filePath).fileName().toUtf8();
    auto makeMime = [&](CURL* c) -> curl_mime* {
        curl_mime* mime = curl_mime_init(c);
        for (const auto& f : fields) {
            curl_mimepart* part = curl_mime_addpart(mime);
            // curl copies the name and the value, so these may end with each pass of the loop.
            const QByteArray name = f.first.toUtf8(), value = f.second.toUtf8();
            curl_mime_name(part, name.constData());
            curl_mime_data(part, value.constData(), size_t(value.size()));
        }
        // The file is read by libcurl as the request goes out, never held whole in memory.
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, fname.constData());
        if (curl_mime_filedata(part, fpath.constData()) != CURLE_OK) {
            // The caller receives only a null pointer and could not free the form.
            curl_mime_free(mime);
            return nullptr;
        }
        // Must follow curl_mime_filedata, which sets a file name of its own.
        curl_mime_filename(part, shownName.constData());
        curl_mime_type(part, "application/octet-stream");
        return mime;
    };
    Sink sink;
    QByteArray body;
    sink.body = &body;
    sink.maxBody = maxBody;
    sink.cancel = cancel;
    HttpResult r = perform(settings_, url(path), nullptr, sink, false, makeMime);
    r.body = std::move(body);
    return r;
}

HttpResult THttpClient::download(const QString& path, const QString& filePath, const Progress& progress,
                                 const std::atomic<bool>* cancel, qint64 maxBody) const {
    QFile file(filePath);
    // Opening truncates at once, so earlier content is lost even if the request then fails. The
    // body of an error status is written here too, so the file counts only when ok() holds.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        HttpResult r;
        r.error = QStringLiteral("не удалось создать файл ") + filePath;
        return r;
    }
    Sink sink;
    sink.file = &file;
    sink.maxBody = maxBody;
    sink.cancel = cancel;
    sink.progress = &progress;
    HttpResult r = perform(settings_, url(path), nullptr, sink, false);
    // QFile buffers its writes, so a full disk may show only here, after curl has reported
    // success.
    if (!file.flush())
        r.transportOk = false;
    file.close();
    return r;
}

} // namespace vort::online
