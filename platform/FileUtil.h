#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QRegularExpressionMatch>
#include <QString>

#include <functional>

namespace vort {
class AppError;
}

namespace vort::fileutil {

// Writes a temporary file in the target's folder, flushes it to disk and renames it over the
// target: a crash leaves either the old or the new file. Throws AppError on failure.
void writeAtomic(const QString& target, const QByteArray& data);
// The same for a file only its owner may read (mode 0600 from its first byte).
void writePrivateAtomic(const QString& target, const QByteArray& data);
// Renames a finished temporary file (same folder) over the target, flushing first.
void commitAtomic(const QString& tempPath, const QString& target);
// A fresh temporary path in the target's folder: "." + name + ".~" + the owner's pid + "-" +
// 13 random letters or digits + ".tmp".
QString tempPathFor(const QString& target);
QString tempPathFor(const QString& target, qint64 ownerPid);
// What follows the target's name in a temporary's name (a regular expression; the first capture
// is the owner's pid, SQLite's side files included).
QString tempNamePattern();
// True when no process of that pid runs (never for this process).
bool processGone(qint64 pid);
// True for a regular file of this user whose name matched tempNamePattern() (m) and whose owner
// has ended.
bool isLeftTemp(const QString& path, const QRegularExpressionMatch& m);
// A file written under a temporary name in the target's folder and renamed over the target only
// once every write, the flush to disk and the caller's check of the finished content have
// succeeded: a full disk or a writer that failed half-way leaves the old file (or none) under the
// target's name. Writers that stream (a PDF) write into it as a device; a write that fails is
// remembered and the commit refuses.
class AtomicFile : public QIODevice {
public:
    // Makes the temporary (mode 0666, or 0600 for ownerOnly, before the umask). Throws AppError
    // naming the target when it cannot be made.
    explicit AtomicFile(QString target, bool ownerOnly = false);
    ~AtomicFile() override;  // removes the temporary unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isSequential() const override { return true; }
    // Kept open for the owner: a writer that closes its device must not end the temporary.
    void close() override {}

    // Flushes to disk, hands the finished temporary's path to check (false: the content is not
    // what the writer was to make) and renames it over the target. Throws AppError, the temporary
    // gone and the target as it was, when a write, the flush, the check or the rename failed.
    void commit(const std::function<bool(const QString& finished)>& check = {});
    // Drops the temporary (a cancelled writer).
    void discard();

    const QString& target() const { return target_; }
    const QString& tempPath() const { return tmp_; }
    // The errno of the first failed write or flush; 0 while none failed.
    int failure() const { return errno_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool drain();
    bool writeAll(const char* p, qint64 left);
    QString target_, tmp_;
    int fd_ = -1;
    int errno_ = 0;
    QByteArray buffer_;
    bool done_ = false;
};

// The message for a file that could not be written (err: errno of the failure, 0 when unknown).
AppError writeFailure(const QString& target, int err);

// Makes folder and the folders between it and within, which must exist already: a place that has
// gone (a disk unplugged, a folder renamed away) is not made again in its old place, where what is
// written would end up hidden or apart. True when folder exists afterwards.
bool makeFolderWithin(const QString& folder, const QString& within);
// The folder two levels above a file of a home's sub-folder ("<home>/Sp/x.db" -> "<home>").
QString homeOf(const QString& fileInSubFolder);

// Copies a file atomically over target.
void copyAtomic(const QString& source, const QString& target);
void fsyncFile(const QString& path);

// Replaces characters a file name cannot hold ( \ / : * ? " < > | and control characters)
// by the replacement; trims blanks and dots at the end.
QString cleanFileName(const QString& name, const QString& replacement = QStringLiteral("_"));

// A name another party gives (a server, a mailer) as a plain file name: the last path component
// of either separator, control and format characters dropped, blanks and dots trimmed at the end;
// empty when nothing usable is left ("", ".", ".."). It never names a folder or climbs out of one.
QString plainFileName(const QString& raw);

QByteArray readAll(const QString& path);  // throws AppError when unreadable
// SHA-256 of the file's bytes as they are now; empty when it cannot be read.
QByteArray sha256OfFile(const QString& path);

// Removes what interrupted atomic writes of target left beside it: its temporary copies
// (tempPathFor) and their SQLite journals, only those of runs that have ended. Returns how many
// files were removed.
int removeStaleTemps(const QString& target);

// A file replaced by a finished one from its own folder in one rename, the old file kept as a
// hard link (".<name>.old") until the change is kept or undone: at no moment is the target
// missing, whenever the process dies.
class FileSwap {
public:
    explicit FileSwap(QString target);  // drops a backup a killed run left
    FileSwap(const FileSwap&) = delete;
    FileSwap& operator=(const FileSwap&) = delete;
    ~FileSwap();  // keeps the change: a swap is undone only when asked

    // Moves finished over the target. Throws AppError; the target is then unchanged.
    void swapIn(const QString& finished);
    // Drops the backup.
    void keep();
    // Puts the old file back by one rename (or removes the new one when there was none).
    void undo();

    static QString backupPathFor(const QString& target);

private:
    QString target_, backup_;
    bool swapped_ = false, hadOld_ = false;
};

// The longest start of s whose UTF-8 form takes at most maxBytes (no character is split).
QString fitUtf8(const QString& s, int maxBytes);

} // namespace vort::fileutil
