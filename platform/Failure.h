#pragma once
#include "platform/Errors.h"

#include <QString>
#include <exception>

// What the machine did to a command (a full disk, a folder gone or read-only, a file held by
// another program), said in Russian. The library's own text goes to the log, never to a box.
namespace vort {

enum class FailCause {
    Unknown,      // nothing the program can name
    DiskFull,     // no space left (or quota)
    ReadOnly,     // the file system is mounted read-only
    NoAccess,     // no permission
    Missing,      // a folder on the way is gone
    PathTooLong,  // longer than the system or SQLite takes
    Busy,         // held or locked by another program
    Damaged,      // not a base, or a damaged one
};

// The cause an errno names; Unknown for codes that name none (EIO).
FailCause causeOfErrno(int err);

// The cause found by looking at the place a file was to be written: a folder missing on the way,
// a read-only file system, no write permission, less free space than needed (needBytes, 0 for
// "none at all"). Unknown when the place looks fine.
FailCause probeWriteCause(const QString& filePath, qint64 needBytes = 0);

// The cause of a failed write or open of filePath: what errno says when it is plain (a full or
// read-only disk, a path too long), else what a look at the place finds; a missing folder only
// when one really is gone (an errno may be left from an earlier, harmless call).
FailCause resolveCause(int err, const QString& filePath, qint64 needBytes = 0);

// The folder a cause is about: for a missing folder the first one on the way that is gone, else
// the file's own folder.
QString causeFolder(FailCause cause, const QString& filePath);

// One Russian sentence naming the cause for the file (or its folder); empty for Unknown.
QString causeSentence(FailCause cause, const QString& filePath);

// A failure whose cause the user is told (the message names it); the library's own text is kept
// apart for the log.
class CausedError : public AppError {
public:
    CausedError(const QString& message, FailCause cause, QString path, QString detail,
                const QString& caption = QStringLiteral("Ошибка"))
        : AppError(message, caption), cause_(cause), path_(std::move(path)), detail_(std::move(detail)) {}
    FailCause cause() const { return cause_; }
    const QString& path() const { return path_; }
    const QString& detail() const { return detail_; }  // raw text for the log

private:
    FailCause cause_;
    QString path_;
    QString detail_;
};

// A file could not be read or written.
class FileError : public CausedError {
public:
    using CausedError::CausedError;
};

// firstLine, then the cause: from err when it names one, else from a look at the place.
[[noreturn]] void throwFileFailure(const QString& firstLine, const QString& path, int err = 0, qint64 needBytes = 0);
FileError fileFailure(const QString& firstLine, const QString& path, int err = 0, qint64 needBytes = 0);

// --- the log ---

// Appends to this file from now on (created when missing; writes that fail are dropped).
void setLogFile(const QString& path);
QString logFile();
// One line with a time stamp; also to stderr when VORT_LOG_STDERR is set.
void logLine(const QString& text);

// What a box says about an error that stopped a command, and what the log keeps of it.
struct FailureReport {
    QString text;     // Russian, for the box
    QString caption;  // of the box
    QString raw;      // for the log: the library's text, SQL, the exception's type
};
FailureReport describeFailure(std::exception_ptr error);
// The box's text for an error a command caught itself: the typed error's Russian text, else a
// Russian sentence; the raw text of anything else goes to the log.
QString failureText(const std::exception& e);

} // namespace vort
