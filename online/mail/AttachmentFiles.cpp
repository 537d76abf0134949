/*
 * Turns the names that messages give their attachments into file names that fit the disk, and
 * writes opened attachments into a temporary folder. A raw name is cleaned, then cut to the byte
 * limit, then either made distinct within its list or joined to a folder and checked to lie in it.
 * MessageViewFolder creates folders from a name template that RemoveLeftViewFolders later
 * recognises, so template and pattern must change together.
 */
#include "online/mail/AttachmentFiles.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/RuntimeDir.h"

#include <QRegularExpression>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace vort::mail {

QString CleanAttachmentName(const QString& raw)
{
    return fileutil::plainFileName(raw);
}

QString FitNameBase(const QString& base, const QString& tail, int maxBytes)
{
    // Letters are counted in UTF-8 bytes: base "Счёт" with tail ".pdf" and a limit of 9 leaves 5
    // bytes, enough for "Сч". A tail longer than the limit makes room negative and the result
    // empty.
    int room = maxBytes - int(tail.toUtf8().size());
    QString out;
    for (qsizetype i = 0; i < base.size();) {
        // A surrogate pair is one character: never cut between its halves.
        const qsizetype len = base[i].isHighSurrogate() && i + 1 < base.size() ? 2 : 1;
        const int bytes = int(base.mid(i, len).toUtf8().size());
        if (bytes > room)
            break;
        room -= bytes;
        out += base.mid(i, len);
        i += len;
    }
    return out;
}

namespace {
// The extension kept when a name is cut: a short one after the last dot.
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension, so ".profile" is all name. The 16 characters include the
    // dot; anything longer is cut like the rest of the name.
    return dot > 0 && name.size() - dot <= 16 ? dot : -1;
}
} // namespace

QString FitFileName(const QString& name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = extensionDot(name);
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    QString base = FitNameBase(dot >= 0 ? name.left(dot) : name, ext, maxBytes).trimmed();
    // If nothing but blanks is left before the extension, the name is cut as a whole and the
    // extension may be lost.
    return base.isEmpty() ? FitNameBase(name, {}, maxBytes) : base + ext;
}

QStringList DistinctAttachmentNames(const QStringList& rawNames)
{
    QStringList out;
    QSet<QString> taken;
    for (const QString& raw : rawNames) {
        QString name = FitFileName(CleanAttachmentName(raw));
        if (name.isEmpty())
            name = QStringLiteral("noname");
        // Compared in lower case, so "A.pdf" and "a.pdf" clash and never overwrite each other
        // where case is ignored.
        if (taken.contains(name.toLower())) {
            const qsizetype dot = extensionDot(name);
            const QString base = dot >= 0 ? name.left(dot) : name;
            const QString ext = dot >= 0 ? name.mid(dot) : QString();
            for (int n = 1;; ++n) {
                // The number belongs to the tail, so a name at the byte limit loses letters of its
                // base and not the "(n)". Three times "a.pdf" gives "a.pdf", "a(1).pdf" and
                // "a(2).pdf".
                const QString tail = u'(' + QString::number(n) + u')' + ext;
                const QString candidate = FitNameBase(base, tail) + tail;
                if (!taken.contains(candidate.toLower())) {
                    name = candidate;
                    break;
                }
            }
        }
        taken.insert(name.toLower());
        out << name;
    }
    return out;
}

QString AttachmentPathIn(const QString& folder, const QString& raw)
{
    const QString name = FitFileName(CleanAttachmentName(raw));
    if (name.isEmpty() || folder.isEmpty())
        return {};
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(base + u'/' + name);
    // Both sides are absolute and cleaned, so comparing text is enough to refuse a name that leads
    // to another folder.
    if (QFileInfo(path).absolutePath() != base)
        return {};
    return path;
}

QString AttachmentViewRoot(const QString& homeDir)
{
    try {
        return runtimedir::subFolder(QStringLiteral("mail"));
    } catch (const AppError&) {
        return homeDir + QStringLiteral("/Temp");
    }
}

void RemoveLeftViewFolders(const QString& homeDir)
{
    // Covers the names the "mail-XXXXXX" template yields and leaves other folders alone. Folders
    // of open windows match too, so this must run before the first one is created.
    static const QRegularExpression own(QStringLiteral("^mail-[A-Za-z0-9]{6}$"));
    for (const QString& root : {AttachmentViewRoot(homeDir), homeDir + QStringLiteral("/Temp")}) {
        QDir dir(root);
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            if (own.match(name).hasMatch())
                QDir(dir.filePath(name)).removeRecursively();
    }
}

// The comma operator runs mkpath first, since QTemporaryDir does not create missing parents. A
// failure of either shows in isValid().
MessageViewFolder::MessageViewFolder(const QString& tempRoot)
    : dir_((QDir(tempRoot).mkpath(QStringLiteral(".")), QDir(tempRoot).filePath(QStringLiteral("mail-XXXXXX"))))
{
}

QString MessageViewFolder::place(const QString& rawName, const QByteArray& bytes) const
{
    if (!dir_.isValid())
        return {};
    const QString path = AttachmentPathIn(dir_.path(), rawName);
    if (path.isEmpty())
        return {};
    // QSaveFile puts the file in place only on commit, so a failed write leaves no partial
    // attachment; an earlier file of that name is replaced.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return {};
    return path;
}

} // namespace vort::mail
