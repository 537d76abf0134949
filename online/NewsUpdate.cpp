#include "online/NewsUpdate.h"

#include "platform/FileUtil.h"

#include <QDate>
#include <QDir>
#include <QFile>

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

void removeLeftoverInstaller(const QString& folder) {
    QDir dir(folder);
    const QStringList names{QStringLiteral("*.deb"), QStringLiteral("*.deb.part"), QStringLiteral("update_vort8.exe"),
                            QStringLiteral("update_vort8.exe.part")};
    for (const QString& f : dir.entryList(names, QDir::Files | QDir::Hidden))
        dir.remove(f);
}

} // namespace vort::online
