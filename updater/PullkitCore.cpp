/*
 * Prepares and carries out the update download: it reads the version notice and the connection
 * settings, fetches the installer and gives it its final name only after its signature has been
 * verified. The download goes to a ".part" file first, and each way out other than success removes
 * that file. The name offered by the server is used only if it passes the checks here; otherwise a
 * fixed name takes its place.
 */
#include "updater/PullkitCore.h"

#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "online/NewsUpdate.h"
#include "platform/Signature.h"
#include "platform/TextCodec.h"
#include "platform/TrustKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vort::pullkit {

// The first line of the notice goes into the caption and the others, indented, into the memo.
// "8.1\nFixes\n" splits into three parts; the empty last one is dropped, which leaves the caption
// "Версия 8.1" and one note line after the heading.
VersionNotice readVersionNotice(const QString& folder) {
    VersionNotice n;
    n.memo << QStringLiteral("Информация:");
    const QString path = folder + QStringLiteral("/version8.txt");
    if (!QFileInfo::exists(path)) {
        n.caption = QStringLiteral("Отсутствует файл \"version8.txt\"");
        return n;
    }
    QString text;
    try {
        text = textcodec::readLegacyFile(path);
    } catch (...) {
        // An unreadable notice still leaves the window usable.
        n.caption = QStringLiteral("Версия ");
        return n;
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    n.caption = QStringLiteral("Версия ") + lines.value(0);
    // A final line break does not make an empty note line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 1; i < lines.size(); ++i)
        n.memo << QStringLiteral("     ") + lines[i];
    return n;
}

// Does not throw when the settings cannot be read: s.http then keeps its defaults, and
// downloadInstaller refuses to start if the host is empty.
DownloadSettings readDownloadSettings(const QString& folder) {
    DownloadSettings s;
    try {
        const auto iniStore = TAppSettings::of(folder);
        s.http = online::readHttpSettings(*iniStore);
    } catch (...) {
    }
    // The key comes with the installation, never from the settings store: that travels in the
    // bases' archive and comes back with a restore.
    s.publicKeyPem = trustkeys::trustKey(QString::fromLatin1(trustkeys::kUpdate));
    return s;
}

QString installerNameFrom(const QByteArray& contentDisposition) {
    const QString fallback = online::installerFileName();
    const QString header = QString::fromUtf8(contentDisposition);
    QString name;
    static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*([^';\\s]*)'[^']*'([^;\\s]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quoted(QStringLiteral("filename\\s*=\\s*\"((?:[^\"\\\\]|\\\\.)*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression token(QStringLiteral("filename\\s*=\\s*([^;\\s\"]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The extended form wins over the quoted one, and that over the bare token. For
    // filename*=UTF-8''a%20b.deb the charset is captured first and the rest decodes to "a b.deb";
    // a charset other than UTF-8 is read as Latin-1.
    if (const auto m = extended.match(header); m.hasMatch()) {
        const QByteArray raw = QByteArray::fromPercentEncoding(m.captured(2).toLatin1());
        name = m.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ? QString::fromUtf8(raw)
                                                                                       : QString::fromLatin1(raw);
    } else if (const auto q = quoted.match(header); q.hasMatch()) {
        name = q.captured(1);
        static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
        // Undoes backslash escapes inside the quotes: each pair becomes its second character, so
        // a\"b.deb turns into a"b.deb.
        name.replace(escape, QStringLiteral("\\1"));
    } else if (const auto t = token.match(header); t.hasMatch()) {
        name = t.captured(1);
    }
    // The signature covers the file's bytes, not this header, so the name has to prove itself: one
    // path component, not hidden, without control characters, at most 200 characters long and
    // ending in .deb. "../x.deb" fails on the leading dot and the slash and gives the fallback.
    const bool plain = !name.isEmpty() && name.size() <= 200 && !name.startsWith(QLatin1Char('.')) &&
                       !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                       std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }) &&
                       name.endsWith(QLatin1String(".deb"), Qt::CaseInsensitive) && name.size() > 4;
    return plain ? name : fallback;
}

QString installerPath(const QString& folder) { return folder + QLatin1Char('/') + online::installerFileName(); }

void removeInstaller(const QString& folder) { online::removeLeftoverInstaller(folder); }

DownloadOutcome downloadInstaller(const DownloadSettings& settings, const QString& folder,
                                  const online::Progress& progress, const std::atomic<bool>* cancel) {
    DownloadOutcome out;
    const QString target = installerPath(folder);
    const QString part = target + QStringLiteral(".part");
    // Shared exit for failures: it removes the partial file and anything under the fixed name,
    // then returns the outcome with the reason.
    auto fail = [&](const QString& why) {
        QFile::remove(part);
        QFile::remove(target);
        out.kind = DownloadOutcome::Kind::Failed;
        out.message = why;
        return out;
    };
    if (settings.http.host.isEmpty())
        return fail(QStringLiteral("Не задан адрес сервера обновлений."));
    QFile::remove(target);
    const online::THttpClient http(settings.http);
    const online::HttpResult r = http.download(online::paths::installer, part, progress, cancel);
    // Tested before the transport result, so that a stop by the user is not reported as a failed
    // download. The flag is read as well, in case it was set just as the transfer ended.
    if (r.cancelled || (cancel && cancel->load())) {
        QFile::remove(part);
        out.kind = DownloadOutcome::Kind::Stopped;
        return out;
    }
    if (!r.transportOk)
        return fail(QStringLiteral("Не удалось загрузить обновление: ") + r.error + QLatin1Char('.'));
    if (r.status != 200)
        return fail(QStringLiteral("Не удалось загрузить обновление: сервер ответил кодом %1.").arg(r.status));
    if (settings.publicKeyPem.trimmed().isEmpty())
        return fail(QStringLiteral("Обновление не открыто: не задан ключ проверки подписи обновлений. "
                                   "Загруженный файл удалён."));
    const online::HttpResult sig = http.get(online::paths::installerSignature, 64 * 1024, cancel);
    if (sig.cancelled) {
        QFile::remove(part);
        out.kind = DownloadOutcome::Kind::Stopped;
        return out;
    }
    if (!sig.ok())
        return fail(QStringLiteral("Обновление не открыто: подпись обновления не получена с сервера. "
                                   "Загруженный файл удалён."));
    // Checked on the ".part" file, before the rename below, so a file that fails never appears
    // under an installer name.
    if (!signature::verifyFile(part, sig.body, settings.publicKeyPem))
        return fail(QStringLiteral("Обновление не открыто: подпись обновления не прошла проверку. "
                                   "Загруженный файл удалён."));
    QString name = installerNameFrom(r.contentDisposition);
    // A file of the user's under the announced name is never replaced; an earlier download is.
    if (name != online::installerFileName() && QFileInfo::exists(folder + QLatin1Char('/') + name) &&
        !online::isRecordedInstaller(folder, name))
        name = online::installerFileName();
    const QString named = folder + QLatin1Char('/') + name;
    // QFile::rename does not overwrite, so an earlier download under this name has to go first.
    QFile::remove(named);
    if (!QFile::rename(part, named))
        return fail(QStringLiteral("Не удалось сохранить обновление в папке ") + folder + QLatin1Char('.'));
    // Recorded only after the rename has succeeded, so a failed one leaves no record of a file
    // that was not put there.
    online::recordInstaller(folder, named);
    out.kind = DownloadOutcome::Kind::Ready;
    out.file = named;
    return out;
}

} // namespace vort::pullkit
