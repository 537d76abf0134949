#pragma once
#include "online/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace vort::online {

// The maker's web server paths used by the news and update checks and by the downloader.
namespace paths {
inline const QString readInfo = QStringLiteral("/files/vort_8/read_info.php");
inline const QString infoText = QStringLiteral("/files/vort_8/info.txt");
inline const QString versionInfo = QStringLiteral("/files/vort_8/version_info.php");
inline const QString versionNotice = QStringLiteral("/files/vort_8/version8.txt");
inline const QString installer = QStringLiteral("/files/vort_8/update_vort8.exe");
inline const QString installerSignature = QStringLiteral("/files/vort_8/update_vort8.exe.sig");
} // namespace paths

// Texts kept in the home folder are bounded: a larger answer is refused.
inline constexpr qint64 kMaxNoticeBytes = 1 << 20;

// The date of the newest news: the answer's digits and dots in order, accepted only when they
// form a real date "dd.MM.yyyy" ("Новость от 15.10.2023!" gives "15.10.2023"). Empty otherwise.
QString newsDateFromAnswer(const QByteArray& answer);

struct NewsOutcome {
    QString date;     // the server's news date (empty: no news)
    bool fresh = false;  // differs from the last shown date and its text arrived
    QByteArray text;  // info.txt as sent
};
// Network side of the news check: the date request and, for a new date, the news text.
NewsOutcome fetchNews(const THttpClient& http, const QString& lastInfo, const std::atomic<bool>* cancel);

struct UpdateOutcome {
    QString version;     // the server's newest version, trimmed
    bool differs = false;
    bool oldCopied = false;
    bool noticeArrived = false;
    QByteArray notice;   // version8.txt as sent
};
// Network side of the update check: the version request; for another version the running
// program is copied to vort_8.old in the home folder and the version notice fetched.
UpdateOutcome checkForUpdate(const THttpClient& http, const QString& ownVersion, const QString& ownExecutable,
                             const QString& homeDir, const std::atomic<bool>* cancel);

// Writes a received text into the home folder atomically. False when it could not be written.
bool storeReceivedText(const QString& path, const QByteArray& text);

// The installer and its partial download left by an earlier update: the default name and its
// ".part", an older version's "update_vort8.exe", and the package under the name the server
// announced only as the downloader recorded it (name, size and time in the home's Temp), so that
// the user's own packages in the home are never taken.
QString installerFileName();  // "update_vort8.deb", when the server announces no name
QString installerRecordPath(const QString& folder);
// Notes a verified installer saved under an announced name.
void recordInstaller(const QString& folder, const QString& file);
// True when name is the installer the downloader recorded, unchanged since.
bool isRecordedInstaller(const QString& folder, const QString& name);
void removeLeftoverInstaller(const QString& folder);

} // namespace vort::online
