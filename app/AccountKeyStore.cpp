/*
 * Keeps one text value in a file: reading returns it trimmed, and writing builds a temporary file
 * before committing it over the old one.
 */
#include "app/AccountKeyStore.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

FileAccountKeyStore::FileAccountKeyStore()
    : path_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/vort/account.key")) {}

QString FileAccountKeyStore::read() const {
    QFile f(path_);
    // A file that is missing and one that cannot be opened look the same to the caller: both give
    // an empty key.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

void FileAccountKeyStore::write(const QString& key) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QString tmp = vort::fileutil::tempPathFor(path_);
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw vort::AppError(QStringLiteral("Не удалось записать ключ учётной записи"));
        // Set while the file is still empty; the key's bytes come after.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray bytes = key.toUtf8();
        // A short write must not be renamed over the stored key.
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            f.close();
            QFile::remove(tmp);
            throw vort::AppError(QStringLiteral("Не удалось записать ключ учётной записи"));
        }
    }
    // The block above has closed the temporary file by now.
    vort::fileutil::commitAtomic(tmp, path_);
}
