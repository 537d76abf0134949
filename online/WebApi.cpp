/*
 * Puts account keys and file names into server paths and form fields, sends them through one HTTP
 * client and folds each raw answer into an outcome the caller can show. Picture paths are composed
 * from cleaned segments first and percent-encoded only when they become part of a URL; the delete
 * call passes the same path as a plain form field. fromResult gives the general verdict, and a
 * call that relies on the answer's text checks that afterwards. The calls share only the client
 * and its settings and keep no state between them.
 */
#include "online/WebApi.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace vort::online {

namespace {

// For answers that are a short text or a bare status; downloads to disk use kMaxFile, and
// fetchPicture takes its limit from the caller.
constexpr qint64 kMaxAnswer = 64 * 1024;
// The server keeps files in a mediumblob column or as pictures: nothing larger is expected back.
constexpr qint64 kMaxFile = 64LL * 1024 * 1024;

// Each segment percent-encoded, so a name with "#", "%" or blanks stays one path.
QString urlPath(const QString& picturePath) {
    // The path is split first because encoding it whole would turn the separators into "%2F".
    // "k1/Picture/a #1.jpg" becomes "/files/base_vort_s/k1/Picture/a%20%231.jpg".
    QStringList parts;
    for (const QString& seg : picturePath.split(QLatin1Char('/')))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(seg));
    return paths::baseRoot + parts.join(QLatin1Char('/'));
}

// The reasons are tried in order: the client's own error text, then the size limit, and the status
// code only when neither explains the failure. answered stays false here; postFile sets it itself.
WebOutcome fromResult(const HttpResult& r) {
    WebOutcome o;
    if (r.ok()) {
        o.ok = true;
        return o;
    }
    if (!r.error.isEmpty())
        o.error = r.error;
    else if (r.tooLarge)
        o.error = QStringLiteral("ответ сервера слишком велик");
    else
        o.error = QStringLiteral("сервер ответил кодом %1").arg(r.status);
    return o;
}

} // namespace

bool accountKeyUsable(const QString& key) {
    // Built once and reused; the lower bound of 1 makes an empty key unusable.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return re.match(key).hasMatch();
}

QString pictureSegment(const QString& text) {
    QString s = text;
    // Characters are replaced one for one, so the length stays: "a/b:c" becomes "a`b`c".
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringLiteral("/\\\"|*?:<>").contains(c))
            c = QLatin1Char('`');
    }
    // Only the whole segment counts here: ".." becomes two back-quotes, while "a.jpg" and "..."
    // keep their dots.
    if (s == QStringLiteral(".") || s == QStringLiteral(".."))
        s.fill(QLatin1Char('`'));
    return s;
}

QString pictureFolder(const QString& key, const QString& customer) {
    QString p = key + QStringLiteral("/Picture");
    // Without a customer no level is added, which avoids an empty segment. Key "k1" with customer
    // "A/B" gives "k1/Picture/A`B"; the key itself goes in as given.
    if (!customer.isEmpty())
        p += QLatin1Char('/') + pictureSegment(customer);
    return p;
}

QString picturePath(const QString& key, const QString& customer, const QString& fileName) {
    return pictureFolder(key, customer) + QLatin1Char('/') + pictureSegment(fileName);
}

TWebApi::TWebApi(HttpSettings settings) : http_(std::move(settings)) {}

bool TWebApi::testInternet(const std::atomic<bool>* cancel) const {
    // A copy, so the short time-outs apply to a temporary client and the other calls keep theirs.
    HttpSettings s = http_.settings();
    s.connectTimeoutMs = 10000;
    s.answerTimeoutMs = 5000;
    return THttpClient(s).get(paths::testInternet, kMaxAnswer, cancel).ok();
}

ExistsOutcome TWebApi::existsCashbase(const QString& key, const std::atomic<bool>* cancel) const {
    ExistsOutcome o;
    if (!accountKeyUsable(key)) {
        o.error = QStringLiteral("ключ учётной записи не задан или недопустим");
        return o;
    }
    const HttpResult r = http_.postForm(paths::existsCashbase, {{QStringLiteral("key"), key}}, kMaxAnswer, cancel);
    // Only the base part is filled. ok with exists false means the server answered that there is
    // no base; ok false means the question stayed open.
    static_cast<WebOutcome&>(o) = fromResult(r);
    // "not ok" or an error page that mentions ok is no base.
    o.exists = o.ok && QString::fromUtf8(r.body).trimmed() == QStringLiteral("ok");
    return o;
}

WebOutcome TWebApi::downloadMobileCash(const QString& key, const QString& filePath,
                                       const std::atomic<bool>* cancel) const {
    // The key is joined to the URL below without urlPath's encoding, so this check has to come
    // first.
    if (!accountKeyUsable(key))
        return {false, false, QStringLiteral("ключ учётной записи не задан или недопустим")};
    return fromResult(http_.download(paths::baseRoot + key + QStringLiteral("/cashbase.db"), filePath, {}, cancel,
                                     kMaxFile));
}

WebOutcome TWebApi::postFile(const QString& folderKey, const QString& filePath,
                             const std::atomic<bool>* cancel) const {
    const HttpResult r = http_.postMultipart(paths::postCashbase, {{QStringLiteral("key"), folderKey}},
                                             QStringLiteral("file"), filePath, kMaxAnswer, cancel);
    WebOutcome o = fromResult(r);
    // A successful status alone does not prove the upload. The phrase may stand anywhere in the
    // body, and answered tells this case from a failed request.
    if (o.ok && !QString::fromUtf8(r.body).contains(kUploadedPhrase)) {
        o.ok = false;
        o.answered = true;
        o.error = QStringLiteral("сервер не подтвердил загрузку");
    }
    return o;
}

WebOutcome TWebApi::downloadPicture(const QString& picturePath, const QString& filePath,
                                    const std::atomic<bool>* cancel) const {
    return fromResult(http_.download(urlPath(picturePath), filePath, {}, cancel, kMaxFile));
}

WebOutcome TWebApi::fetchPicture(const QString& picturePath, qint64 maxBytes, QByteArray* bytes,
                                 const std::atomic<bool>* cancel) const {
    HttpResult r = http_.get(urlPath(picturePath), maxBytes, cancel);
    WebOutcome o = fromResult(r);
    // The body is moved out only after fromResult has judged r. On failure *bytes keeps its old
    // content, and a null pointer just discards the picture.
    if (o.ok && bytes)
        *bytes = std::move(r.body);
    return o;
}

WebOutcome TWebApi::deletePicture(const QString& picturePath, const std::atomic<bool>* cancel) const {
    const HttpResult r = http_.postForm(paths::deleteFile, {{QStringLiteral("key"), picturePath}}, kMaxAnswer, cancel);
    // Any answer that arrived counts as done, whatever its status; a cancelled or broken call is
    // left to fromResult for its error text.
    if (r.transportOk && !r.cancelled)
        return {true, false, {}};
    return fromResult(r);
}

} // namespace vort::online
