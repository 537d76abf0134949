#include "online/NewsUpdate.h"

#include "platform/FileUtil.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vort::online {

QString newsDateFromAnswer(const QByteArray& answer) {
    QString date;
    for (char c : answer)
        if (c == '.' || (c >= '0' && c <= '9'))
            date += QLatin1Char(c);
    if (date.isEmpty())
        return {};
    // The Russian short date form; anything else (a version number, a lone number) is no date.
    const QDate d = QDate::fromString(date, QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? date : QString();
}

NewsOutcome fetchNews(const THttpClient& http, const QString& lastInfo, const std::atomic<bool>* cancel) {
    NewsOutcome out;
    const HttpResult answer = http.postForm(paths::readInfo, {{QStringLiteral("info"), QStringLiteral("ok")}},
                                            kMaxNoticeBytes, cancel);
    if (!answer.ok())
        return out;
    out.date = newsDateFromAnswer(answer.body);
    // Any other date counts, also an older one: the server may withdraw a news item.
    if (out.date.isEmpty() || out.date == lastInfo)
        return out;
    const HttpResult text = http.get(paths::infoText, kMaxNoticeBytes, cancel);
    if (!text.ok())
        return out;
    out.text = text.body;
    out.fresh = true;
    return out;
}

UpdateOutcome checkForUpdate(const THttpClient& http, const QString& ownVersion, const QString& ownExecutable,
                             const QString& homeDir, const std::atomic<bool>* cancel) {
    UpdateOutcome out;
    const HttpResult answer = http.postForm(paths::versionInfo, {{QStringLiteral("info"), QStringLiteral("32")}},
                                            kMaxNoticeBytes, cancel);
    if (!answer.ok())
        return out;
    out.version = QString::fromUtf8(answer.body).trimmed();
    if (out.version.isEmpty() || out.version == ownVersion)
        return out;
    out.differs = true;
    // The running program is kept so that a failed update can be undone by hand.
    try {
        if (!ownExecutable.isEmpty() && QFile::exists(ownExecutable)) {
            fileutil::copyAtomic(ownExecutable, homeDir + QStringLiteral("/vort_8.old"));
            out.oldCopied = true;
        }
    } catch (...) {
    }
    const HttpResult notice = http.get(paths::versionNotice, kMaxNoticeBytes, cancel);
    if (!notice.ok())
        return out;
    out.notice = notice.body;
    out.noticeArrived = true;
    return out;
}

bool storeReceivedText(const QString& path, const QByteArray& text) {
    if (text.size() > kMaxNoticeBytes)
        return false;
    try {
        fileutil::writeAtomic(path, text);
        return true;
    } catch (...) {
        return false;
    }
}

QString installerFileName() { return QStringLiteral("update_vort8.deb"); }

namespace {
// "<name>\n<size>\n<modified, ms since the epoch>": the file as the downloader left it, so that a
// package the user later put under that name is not taken for it.
QByteArray installerStamp(const QString& name, const QFileInfo& fi) {
    return name.toUtf8() + '\n' + QByteArray::number(fi.size()) + '\n' +
           QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
}

bool plainPackageName(const QString& name) {
    return name.size() > 4 && name.endsWith(QLatin1String(".deb"), Qt::CaseInsensitive) &&
           !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
} // namespace

QString installerRecordPath(const QString& folder) { return folder + QStringLiteral("/Temp/update-installer.txt"); }

void recordInstaller(const QString& folder, const QString& file) {
    const QFileInfo fi(file);
    if (fi.fileName() == installerFileName() || !plainPackageName(fi.fileName()))
        return;  // the default name goes by itself
    try {
        QDir().mkpath(folder + QStringLiteral("/Temp"));
        fileutil::writeAtomic(installerRecordPath(folder), installerStamp(fi.fileName(), fi));
    } catch (const std::exception&) {
        // Without the record the package stays: it is the user's to remove then.
    }
}

bool isRecordedInstaller(const QString& folder, const QString& name) {
    QFile f(installerRecordPath(folder));
    if (!plainPackageName(name) || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stamp = f.read(4096);
    const QFileInfo fi(QDir(folder).filePath(name));
    return fi.isFile() && !fi.isSymLink() && stamp == installerStamp(name, fi);
}

void removeLeftoverInstaller(const QString& folder) {
    QDir dir(folder);
    // Only the downloader's own names: the user's other packages in the home stay.
    for (const QString& own : {installerFileName(), installerFileName() + QStringLiteral(".part"),
                               QStringLiteral("update_vort8.exe"), QStringLiteral("update_vort8.exe.part")})
        dir.remove(own);
    QFile record(installerRecordPath(folder));
    if (!record.open(QIODevice::ReadOnly))
        return;
    const QString name = QString::fromUtf8(record.read(4096).split('\n').value(0));
    record.close();
    if (isRecordedInstaller(folder, name))
        dir.remove(name);
    QFile::remove(installerRecordPath(folder));
}

} // namespace vort::online
