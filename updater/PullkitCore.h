#pragma once
#include "online/HttpClient.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace vort::pullkit {

// The window's caption and the notes of the new version from version8.txt in the folder.
struct VersionNotice {
    QString caption;
    QStringList memo;  // "Информация:" and then each note line with five blanks in front
};
VersionNotice readVersionNotice(const QString& folder);

// Where to download from (the settings store of the folder, the program's home: Param/WebServer,
// Param/WebServerCA) and the key the installer's signature is checked against (the trust anchor
// "update" installed with the program, see TrustKeys.h).
struct DownloadSettings {
    online::HttpSettings http;
    QString publicKeyPem;
};
DownloadSettings readDownloadSettings(const QString& folder);

struct DownloadOutcome {
    enum class Kind { Ready, Stopped, Failed };
    Kind kind = Kind::Failed;
    QString message;  // why it failed, for the user
    QString file;     // the verified installer (Ready), under the name the server announced
};

// Downloads the installer beside a ".part" name, checks the answer's status and the detached
// signature, and only then gives it its final name. Whatever fails, no installer is left.
DownloadOutcome downloadInstaller(const DownloadSettings& settings, const QString& folder,
                                  const online::Progress& progress, const std::atomic<bool>* cancel);

// The name the server announces for the installer (Content-Disposition, filename* before
// filename), kept when it is a plain package file name ("….deb", no folder, not hidden);
// "update_vort8.deb" otherwise, so that a peer's header cannot name another file of the home.
QString installerNameFrom(const QByteArray& contentDisposition);

QString installerPath(const QString& folder);  // under the default name
void removeInstaller(const QString& folder);   // the installer and its partial download

} // namespace vort::pullkit
