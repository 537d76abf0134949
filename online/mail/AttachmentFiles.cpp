#include "AttachmentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vort::mail {

QString CleanAttachmentName(const QString& raw)
{
    // Both separators count: names come from Windows and Unix mailers alike.
    QString name = raw;
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == ':' || c.category() == QChar::Other_Format)
            continue;
        out += c;
    }
    out = out.trimmed();
    // Windows drops trailing dots and blanks; a name made only of them is no name.
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    if (out.isEmpty() || out == u"." || out == u"..")
        return {};
    return out;
}

QString AttachmentPathIn(const QString& folder, const QString& raw)
{
    const QString name = CleanAttachmentName(raw);
    if (name.isEmpty() || folder.isEmpty())
        return {};
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(base + u'/' + name);
    if (QFileInfo(path).absolutePath() != base)
        return {};
    return path;
}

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
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return {};
    return path;
}

} // namespace vort::mail
