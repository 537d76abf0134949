#pragma once
#include "online/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace vort::online {

// Every call of the program to the maker's web server, one function per endpoint. A call that
// fails at the transport level, or whose answer lacks what is relied on, is a failure.
namespace paths {
inline const QString testInternet = QStringLiteral("/testinternet.php");
inline const QString baseRoot = QStringLiteral("/files/base_vort_s/");
inline const QString existsCashbase = QStringLiteral("/files/base_vort_s/exists_cashbase.php");
inline const QString postCashbase = QStringLiteral("/files/base_vort_s/post_cashbase.php");
inline const QString deleteFile = QStringLiteral("/files/base_vort_s/delete_file.php");
} // namespace paths

// The phrase of a successful upload.
inline const QString kUploadedPhrase = QStringLiteral("База загружена на сервер");

// The account key goes into a URL or a table name only when it is letters, digits and
// underscore (at most 64).
bool accountKeyUsable(const QString& key);

// One path segment below the picture folder: "/", "\", the double quote, "|", "*", "?", ":",
// "<", ">" and control characters become back-quotes, and a "." or ".." segment is made of
// back-quotes, so a segment never climbs or names its own folder.
QString pictureSegment(const QString& text);
// key + "/Picture" (+ "/" + customer part when there is a customer).
QString pictureFolder(const QString& key, const QString& customer);
// pictureFolder + "/" + the file name.
QString picturePath(const QString& key, const QString& customer, const QString& fileName);

struct WebOutcome {
    bool ok = false;
    bool answered = false;  // the server answered, but without what is relied on
    QString error;  // transport or answer problem, for messages (never carries the key)
};

struct ExistsOutcome : WebOutcome {
    bool exists = false;  // the trimmed answer is "ok"
};

// The calls. Time-outs are those of the settings given (30 s / 20 s for the file endpoints); the
// reachability test uses its own 10 s / 5 s.
class TWebApi {
public:
    explicit TWebApi(HttpSettings settings);

    const HttpSettings& settings() const { return http_.settings(); }

    // GET /testinternet.php: any successful answer.
    bool testInternet(const std::atomic<bool>* cancel = nullptr) const;
    // POST exists_cashbase.php with `key`.
    ExistsOutcome existsCashbase(const QString& key, const std::atomic<bool>* cancel = nullptr) const;
    // GET key/cashbase.db streamed into filePath (the caller checks and moves it into place).
    WebOutcome downloadMobileCash(const QString& key, const QString& filePath,
                                  const std::atomic<bool>* cancel = nullptr) const;
    // POST post_cashbase.php: `key` = the folder below the base root, `file` = the file. Succeeds
    // when the answer holds the upload phrase.
    WebOutcome postFile(const QString& folderKey, const QString& filePath,
                        const std::atomic<bool>* cancel = nullptr) const;
    // GET of a picture path into filePath.
    WebOutcome downloadPicture(const QString& picturePath, const QString& filePath,
                               const std::atomic<bool>* cancel = nullptr) const;
    // GET of a picture into memory (preview), at most maxBytes.
    WebOutcome fetchPicture(const QString& picturePath, qint64 maxBytes, QByteArray* bytes,
                            const std::atomic<bool>* cancel = nullptr) const;
    // POST delete_file.php with `key` = the picture path; the answer is not read.
    WebOutcome deletePicture(const QString& picturePath, const std::atomic<bool>* cancel = nullptr) const;

private:
    THttpClient http_;
};

} // namespace vort::online
