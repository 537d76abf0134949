#include "platform/RuntimeDir.h"

#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vort::runtimedir {

namespace {

const char kRunLock[] = ".run";

QMutex gMutex;
QString gFallback;
QStringList gMemoryParents;
std::function<void(const QString&)> gNotice;
bool gWarned = false;

// This run's folder and the lock held in it.
struct Own {
    QString path, parent;
    int lockFd = -1;
    ~Own()
    {
        // A normal exit (also one asked for by a signal) leaves nothing behind.
        try {
            removeOwn();
        } catch (...) {
        }
    }
} gOwn;

QString uidText() { return QString::number(::getuid()); }

// The name a run's folder has in a parent: memory-backed or the fallback on disk.
QString prefixIn(bool fallback)
{
    return fallback ? QStringLiteral(".vort8-private-") : QStringLiteral("vort8-") + uidText() + QLatin1Char('-');
}

QStringList memoryParents()
{
    if (!gMemoryParents.isEmpty())
        return gMemoryParents;
    QStringList out;
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        out << QDir(xdg).absolutePath();
    out << QStringLiteral("/dev/shm");
    return out;
}

// A folder of ours: a real folder (no link), owned by this user, closed to everyone else.
bool trusted(const QString& dir)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// A fresh folder with a name nobody could know beforehand, made 0700 in one step, with the run's
// lock taken inside.
bool makeOwn(const QString& parent, bool fallback)
{
    if (!QFileInfo(parent).isDir())
        return false;
    QByteArray templ = QFile::encodeName(QDir(parent).absoluteFilePath(prefixIn(fallback) + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(templ.data()))
        return false;
    const QString dir = QFile::decodeName(templ);
    const int fd = ::open(QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(kRunLock)).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        QDir(dir).removeRecursively();
        return false;
    }
    if (gOwn.lockFd >= 0)
        ::close(gOwn.lockFd);
    gOwn.path = dir;
    gOwn.parent = parent;
    gOwn.lockFd = fd;
    return true;
}

bool ownUsable(const QStringList& parents)
{
    return !gOwn.path.isEmpty() && parents.contains(gOwn.parent) && trusted(gOwn.path);
}

// A run's lock that nobody holds: the run has ended (or never took it).
bool runEnded(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(kRunLock)).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

void setFallback(const QString& dir)
{
    QMutexLocker lock(&gMutex);
    gFallback = dir;
}

void setFallbackNotice(std::function<void(const QString&)> notice)
{
    QMutexLocker lock(&gMutex);
    gNotice = std::move(notice);
}

void setMemoryParents(const QStringList& parents)
{
    QMutexLocker lock(&gMutex);
    gMemoryParents.clear();
    for (const QString& p : parents)
        gMemoryParents << QDir(p).absolutePath();
}

QString path()
{
    std::function<void(const QString&)> notice;
    QString text;
    {
        QMutexLocker lock(&gMutex);
        // Looked at anew each time: the environment decides, and tests give each run its own place.
        const QStringList parents = memoryParents();
        if (ownUsable(parents))
            return gOwn.path;
        for (const QString& parent : parents)
            if (makeOwn(parent, false))
                return gOwn.path;
        if (gFallback.isEmpty())
            throw AppError(QStringLiteral("Не удалось создать личную папку для рабочих копий зашифрованных баз"));
        if (!ownUsable({gFallback})) {
            QDir().mkpath(gFallback);
            if (!makeOwn(gFallback, true))
                throw AppError(QStringLiteral("Не удалось создать личную папку для рабочих копий зашифрованных баз"));
        }
        if (gWarned)
            return gOwn.path;
        gWarned = true;
        notice = gNotice;
        text = QStringLiteral("Не удалось создать личную папку в памяти ($XDG_RUNTIME_DIR, /dev/shm). Рабочие копии "
                              "зашифрованных баз до их закрытия хранятся на диске в папке \"%1\".")
                   .arg(QDir::toNativeSeparators(gOwn.path));
    }
    if (notice)
        notice(text);
    else
        qWarning("%s", qPrintable(text));
    return gOwn.path;
}

QString workCopyFor(const QString& sealedPath)
{
    const QString abs = QFileInfo(sealedPath).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(abs.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return path() + QLatin1Char('/') + QString::fromLatin1(hash) + QLatin1Char('-') + QFileInfo(abs).fileName();
}

QString subFolder(const QString& name)
{
    const QString dir = path() + QLatin1Char('/') + name;
    const QByteArray p = QFile::encodeName(dir);
    if ((::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) || !trusted(dir))
        throw AppError(QStringLiteral("Не удалось создать личную папку \"%1\"").arg(dir));
    return dir;
}

QList<TPrivateFolder> privateFolders()
{
    QMutexLocker lock(&gMutex);
    QList<TPrivateFolder> out;
    QStringList seen;
    auto look = [&](const QString& parent, bool fallback, const QString& legacy) {
        const QDir d(parent);
        if (parent.isEmpty() || !d.exists())
            return;
        const QRegularExpression own(QLatin1Char('^') + QRegularExpression::escape(prefixIn(fallback)) +
                                     QStringLiteral("[A-Za-z0-9]{6}$"));
        for (const QString& name : d.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
            const QString dir = d.absoluteFilePath(name);
            const bool perRun = own.match(name).hasMatch();
            if ((!perRun && name != legacy) || seen.contains(dir) || !trusted(dir))
                continue;
            seen << dir;
            // Folders of earlier versions had fixed names and no run lock: their copies' own locks
            // tell which are held.
            out << TPrivateFolder{dir, perRun && dir != gOwn.path && runEnded(dir)};
        }
    };
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    for (const QString& parent : memoryParents())
        look(parent, false,
             !xdg.isEmpty() && parent == QDir(xdg).absolutePath() ? QStringLiteral("vort8")
                                                                  : QStringLiteral("vort8-") + uidText());
    if (!gFallback.isEmpty())
        look(QDir(gFallback).absolutePath(), true, QStringLiteral(".vort8-private"));
    return out;
}

void removeEnded(const QString& folder)
{
    {
        QMutexLocker lock(&gMutex);
        if (folder == gOwn.path)
            return;
    }
    if (trusted(folder) && runEnded(folder))
        QDir(folder).removeRecursively();
}

void removeOwn()
{
    QMutexLocker lock(&gMutex);
    if (gOwn.path.isEmpty())
        return;
    // A working copy is held with its marker ("….target") beside it; one still there waits for
    // the next start to be sealed back.
    QDir d(gOwn.path);
    if (!d.entryList({QStringLiteral("*.target")}, QDir::Files | QDir::Hidden).isEmpty())
        return;
    if (trusted(gOwn.path))
        d.removeRecursively();
    if (gOwn.lockFd >= 0)
        ::close(gOwn.lockFd);
    gOwn.lockFd = -1;
    gOwn.path.clear();
    gOwn.parent.clear();
}

} // namespace vort::runtimedir
