/*
 * Turns a failed system call or a caught exception into a cause and a Russian text, with the raw
 * detail kept apart for the log. resolveCause weighs errno against a look at the disk, causeFolder
 * picks the folder to name, causeSentence words it, and fileFailure joins them into a FileError.
 * describeFailure and failureText work from the other end, sorting an exception by its type. The
 * log's path is shared by all callers and guarded by a mutex.
 */
#include "platform/Failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/statvfs.h>
#include <typeinfo>
#include <unistd.h>

namespace vort {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The folder of the file, or the path itself when it names an existing folder.
QString folderOf(const QString& filePath)
{
    const QFileInfo fi(filePath);
    if (fi.isDir())
        return fi.absoluteFilePath();
    // Works on the path's text alone, so a folder that is already gone is still named.
    return fi.absolutePath();
}

// The first folder on the way to path that does not exist; empty when all do.
QString firstMissing(const QString& folder)
{
    QString missing;
    QString p = QDir::cleanPath(folder);
    // Climbs towards the root and keeps the last folder found missing. With only /a present,
    // /a/b/c is tried, then /a/b, and the climb stops at /a with /a/b as the answer.
    while (!p.isEmpty() && p != QStringLiteral("/") && !QFileInfo::exists(p)) {
        missing = p;
        p = QFileInfo(p).path();
    }
    return missing;
}

// The nearest existing folder on the way to path.
QString nearestExisting(const QString& folder)
{
    QString p = QDir::cleanPath(folder);
    // The same climb as in firstMissing, but it gives the folder it stops at: /a in that example.
    while (!p.isEmpty() && p != QStringLiteral("/") && !QFileInfo::exists(p))
        p = QFileInfo(p).path();
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// Guards the path and the appending. It is not recursive, so code that holds it must not call
// setLogFile, logFile or logLine.
QMutex logMutex;
QString logPath;

} // namespace

FailCause causeOfErrno(int err)
{
    switch (err) {
    // A used-up quota and a file past the size limit are told to the user as a full disk.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FailCause::DiskFull;
    case EROFS:
        return FailCause::ReadOnly;
    case EACCES:
    case EPERM:
        return FailCause::NoAccess;
    case ENOENT:
    case ENOTDIR:
        return FailCause::Missing;
    case ENAMETOOLONG:
        return FailCause::PathTooLong;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return FailCause::Busy;
    default:
        return FailCause::Unknown;
    }
}

// Only looks and writes nothing. A missing folder is ruled out first, because statvfs and access
// would fail on it for that reason alone.
FailCause probeWriteCause(const QString& filePath, qint64 needBytes)
{
    if (filePath.isEmpty())
        return FailCause::Unknown;
    const QByteArray encoded = QFile::encodeName(QFileInfo(filePath).absoluteFilePath());
    // The limits count bytes, not letters: a name of 128 Cyrillic letters takes 256 bytes in UTF-8
    // and is too long. The 4096 includes the closing zero byte, hence >=.
    if (encoded.size() >= 4096 || QFileInfo(filePath).fileName().toUtf8().size() > 255)
        return FailCause::PathTooLong;
    const QString folder = folderOf(filePath);
    if (!firstMissing(folder).isEmpty())
        return FailCause::Missing;
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) == 0) {
        if (vfs.f_flag & ST_RDONLY)
            return FailCause::ReadOnly;
        // f_bavail leaves out the blocks reserved for root, which an ordinary user cannot fill.
        const qint64 freeBytes = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
        // A few blocks always go to the file system's own records.
        const qint64 margin = 8 * qint64(vfs.f_frsize);
        // With 4096-byte units the margin is 32768, so needBytes of 1000000 asks for 1032768 free
        // bytes; with needBytes 0 only the margin counts.
        if (freeBytes <= margin || (needBytes > 0 && freeBytes < needBytes + margin))
            return FailCause::DiskFull;
        // Without a free inode no file can be created, however many bytes are left. File systems
        // that keep no inode count report f_files as 0 and are not judged by it.
        if (vfs.f_favail == 0 && vfs.f_files > 0)
            return FailCause::DiskFull;
    }
    // Creating a file needs both the right to write the folder and the right to pass through it.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return causeOfErrno(errno) == FailCause::ReadOnly ? FailCause::ReadOnly : FailCause::NoAccess;
    return FailCause::Unknown;
}

FailCause resolveCause(int err, const QString& filePath, qint64 needBytes)
{
    const FailCause said = causeOfErrno(err);
    if (said == FailCause::DiskFull || said == FailCause::ReadOnly || said == FailCause::PathTooLong ||
        said == FailCause::Busy)
        return said;
    // Any other errno yields to what the place shows: ENOENT on a disk that proves to be full
    // becomes DiskFull.
    const FailCause seen = probeWriteCause(filePath, needBytes);
    if (seen != FailCause::Unknown)
        return seen;
    // All folders are there, so the ENOENT is not about one of them. NoAccess still stands below,
    // since the file itself may refuse where its folder does not.
    if (said == FailCause::Missing && firstMissing(folderOf(filePath)).isEmpty())
        return FailCause::Unknown;
    return said;
}

QString causeFolder(FailCause cause, const QString& filePath)
{
    const QString folder = folderOf(filePath);
    if (cause == FailCause::Missing) {
        const QString gone = firstMissing(folder);
        // Empty when all the folders exist, which can happen when the cause came from an error
        // code alone.
        return gone.isEmpty() ? folder : gone;
    }
    // When the folder itself is not there, the nearest one above it that exists is named.
    if (cause == FailCause::DiskFull || cause == FailCause::ReadOnly || cause == FailCause::NoAccess)
        return QFileInfo::exists(folder) ? folder : nearestExisting(folder);
    return folder;
}

QString causeSentence(FailCause cause, const QString& filePath)
{
    const QString folder = shown(causeFolder(cause, filePath));
    switch (cause) {
    case FailCause::DiskFull:
        return QStringLiteral("На диске, где находится папка «%1», не осталось свободного места. "
                              "Освободите место на диске и повторите.")
            .arg(folder);
    case FailCause::ReadOnly:
        return QStringLiteral("Папка «%1» доступна только для чтения: запись на этот диск запрещена.").arg(folder);
    case FailCause::NoAccess:
        return QStringLiteral("Нет прав на запись в папку «%1».").arg(folder);
    case FailCause::Missing:
        return QStringLiteral("Папка «%1» не найдена: она удалена, переименована или диск отключён.").arg(folder);
    case FailCause::PathTooLong:
        return QStringLiteral("Путь к файлу «%1» слишком длинный. Выберите папку с более коротким путём.")
            .arg(shown(filePath));
    case FailCause::Busy:
        return QStringLiteral("Файл «%1» занят другой программой. Закройте её и повторите.").arg(shown(filePath));
    case FailCause::Damaged:
        return QStringLiteral("Файл «%1» повреждён или не является базой данных.").arg(shown(filePath));
    case FailCause::Unknown:
        // Leaves the switch for the empty string, which callers test before they add a second
        // line.
        break;
    }
    return {};
}

// Pass the errno saved right after the failed call, as later calls may change it. With err 0 the
// cause comes from the place alone and the detail holds only the path.
FileError fileFailure(const QString& firstLine, const QString& path, int err, qint64 needBytes)
{
    const FailCause cause = resolveCause(err, path, needBytes);
    QString text = firstLine;
    const QString why = causeSentence(cause, path);
    if (!why.isEmpty())
        text += QStringLiteral("\n") + why;
    QString detail = shown(path);
    if (err != 0)
        detail += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    return FileError(text, cause, path, detail);
}

void throwFileFailure(const QString& firstLine, const QString& path, int err, qint64 needBytes)
{
    throw fileFailure(firstLine, path, err, needBytes);
}

// --- the log ---

void setLogFile(const QString& path)
{
    QMutexLocker lock(&logMutex);
    logPath = path;
}

QString logFile()
{
    QMutexLocker lock(&logMutex);
    return logPath;
}

void logLine(const QString& text)
{
    // Built before the lock is taken, so lines from several threads may land slightly out of time
    // order.
    const QByteArray line = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QStringLiteral(" ") + text
                             + QStringLiteral("\n"))
                                .toUtf8();
    QMutexLocker lock(&logMutex);
    if (!qEnvironmentVariableIsEmpty("VORT_LOG_STDERR"))
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (logPath.isEmpty())
        return;
    // Opened anew for each line, so a log deleted meanwhile is simply created again.
    QFile f(logPath);
    // A log that grew past its bound starts again; it is for the last failures only.
    if (f.size() > 4 * 1024 * 1024)
        f.remove();
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line);
}

// The order of the handlers matters: CausedError must precede its base AppError, and the specific
// standard types must precede std::exception. error must not be null. Nothing is logged here; raw
// is for the caller to log.
FailureReport describeFailure(std::exception_ptr error)
{
    FailureReport r;
    r.caption = QStringLiteral("Ошибка");
    const QString unexpected = QStringLiteral("Команда не выполнена из-за внутренней ошибки программы.");
    try {
        std::rethrow_exception(error);
    } catch (const CausedError& e) {
        r.text = e.message();
        r.caption = e.caption();
        r.raw = e.detail().isEmpty() ? e.message() : e.detail();
    } catch (const AppError& e) {
        r.text = e.message();
        r.caption = e.caption();
        r.raw = e.message();
    } catch (const std::bad_alloc&) {
        r.text = QStringLiteral("Не хватает памяти для выполнения команды. Закройте другие программы и повторите.");
        r.raw = QStringLiteral("std::bad_alloc");
    } catch (const std::filesystem::filesystem_error& e) {
        const QString path = QString::fromStdString(e.path1().string());
        const FailCause cause = causeOfErrno(e.code().value());
        r.text = QStringLiteral("Не удалось выполнить действие с файлом «%1».").arg(shown(path));
        const QString why = causeSentence(cause, path);
        if (!why.isEmpty())
            r.text += QStringLiteral("\n") + why;
        r.raw = QString::fromLocal8Bit(e.what());
    } catch (const std::exception& e) {
        r.text = unexpected;
        r.raw = QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        r.text = unexpected;
        r.raw = QStringLiteral("unknown exception");
    }
    // True only for the last two handlers, whose sentence explains nothing, so the user is pointed
    // to the log if there is one.
    if (r.text == unexpected) {
        const QString log = logFile();
        if (!log.isEmpty())
            r.text += QStringLiteral(" Подробности записаны в журнал «%1».").arg(shown(log));
    }
    return r;
}

// An AppError already has its text and is not logged. Anything else is logged here, because the
// caller gets only the box's sentence.
QString failureText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    logLine(QStringLiteral("Failure: ") + QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") +
            QString::fromLocal8Bit(e.what()));
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return describeFailure(std::make_exception_ptr(std::bad_alloc())).text;
    // make_exception_ptr copies by static type, so passing e itself would keep only its
    // std::exception part; the cast keeps the path and code.
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        return describeFailure(std::make_exception_ptr(*fs)).text;
    // The empty error serves only to get the general sentence; the real one is already logged.
    return describeFailure(std::make_exception_ptr(std::runtime_error(""))).text;
}

} // namespace vort
