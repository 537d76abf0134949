#include "platform/RuntimeDir.h"

#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtGlobal>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vort::runtimedir {

namespace {

QMutex gMutex;
QString gFallback;
bool gWarned = false;

// Makes dir (one level) private to this user, or says it cannot be trusted: an existing entry
// must be a real folder of ours, not a link someone else planted.
bool makePrivate(const QString& dir) {
    const QByteArray p = QFile::encodeName(dir);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

QString memoryFolder() {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) {
        const QString dir = QDir(xdg).absoluteFilePath(QStringLiteral("vort8"));
        if (makePrivate(dir))
            return dir;
    }
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        const QString dir = QStringLiteral("/dev/shm/vort8-") + QString::number(::getuid());
        if (makePrivate(dir))
            return dir;
    }
    return {};
}

} // namespace

void setFallback(const QString& dir) {
    QMutexLocker lock(&gMutex);
    gFallback = dir;
}

QString path() {
    // Read anew each time: the environment decides, and tests give each run its own folder.
    const QString mem = memoryFolder();
    if (!mem.isEmpty())
        return mem;
    QMutexLocker lock(&gMutex);
    if (!gFallback.isEmpty()) {
        QDir().mkpath(gFallback);
        const QString dir = QDir(gFallback).absoluteFilePath(QStringLiteral(".vort8-private"));
        if (makePrivate(dir)) {
            if (!gWarned) {
                gWarned = true;
                qWarning("No memory-backed folder ($XDG_RUNTIME_DIR, /dev/shm): plain working copies "
                         "of the encrypted bases are kept on disk in %s",
                         qPrintable(dir));
            }
            return dir;
        }
    }
    throw AppError(QStringLiteral("Не удалось создать личную папку для рабочих копий зашифрованных баз"));
}

QString workCopyFor(const QString& sealedPath) {
    const QString abs = QFileInfo(sealedPath).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(abs.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return path() + QLatin1Char('/') + QString::fromLatin1(hash) + QLatin1Char('-') + QFileInfo(abs).fileName();
}

QString subFolder(const QString& name) {
    const QString dir = path() + QLatin1Char('/') + name;
    if (!makePrivate(dir))
        throw AppError(QStringLiteral("Не удалось создать личную папку \"%1\"").arg(dir));
    return dir;
}

} // namespace vort::runtimedir
