/*
 * Replaces files so that the target's name holds either the old content or the whole new one: data
 * goes to a hidden temporary beside the target, is synced and is then renamed over it. AtomicFile
 * streams into such a temporary, writeAtomic and copyAtomic are built on the same steps, and
 * FileSwap adds a way back through a hard link to the old file. Temporary names carry the pid of
 * their run, by which removeStaleTemps knows leftovers. Helpers for names, reading and hashing
 * stand beside these.
 */
#include "platform/FileUtil.h"
#include "platform/Errors.h"
#include "platform/Failure.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vort::fileutil {

// Best effort: a file that cannot be opened is passed over and a failed sync is not reported.
void fsyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A rename is recorded in the folder, so the folder needs its own sync for the new name to survive
// a power cut.
static void fsyncDir(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString tempPathFor(const QString& target)
{
    return tempPathFor(target, qint64(::getpid()));
}

QString tempPathFor(const QString& target, qint64 ownerPid)
{
    // The temporary lies in the target's own folder, because rename cannot cross file systems. For
    // /d/a.txt and pid 42 the name is .a.txt.~42-, then 13 characters, then .tmp; 13 base-36
    // digits hold any 64-bit number.
    const QFileInfo fi(target);
    // The owner's pid tells a clean-up whether the run that made it has ended; the fixed-width
    // random part keeps the name apart from what a user would call a file.
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, u'0');
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".~") + QString::number(ownerPid)
        + QLatin1Char('-') + random + QStringLiteral(".tmp");
}

QString tempNamePattern()
{
    // Must stay in step with tempPathFor. Group 1 is the pid that isLeftTemp reads, and the start
    // is left open for the caller to anchor.
    return QStringLiteral("\\.~([1-9][0-9]{0,9})-[0-9a-z]{13}\\.tmp(-journal|-wal|-shm)?$");
}

bool processGone(qint64 pid)
{
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    // Signal 0 only asks whether the process exists. EPERM means that it does, under another user,
    // so ESRCH alone counts as gone.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// m must come from a pattern whose first group is the pid, as in tempNamePattern. lstat judges a
// link itself and not the file it points to.
bool isLeftTemp(const QString& path, const QRegularExpressionMatch& m)
{
    if (!m.hasMatch())
        return false;
    // Another account's file is never ours, whatever its name.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return processGone(m.captured(1).toLongLong());
}

namespace {
// Says which cause stopped the write (a full or read-only disk, a folder gone, a path too long);
// thrown as it is, so that the cause travels with it.
FileError fileWriteFailure(const QString& target, int err)
{
    return fileFailure(QStringLiteral("Не удалось записать файл \"%1\".").arg(target), target, err);
}
} // namespace

AppError writeFailure(const QString& target, int err)
{
    return fileWriteFailure(target, err);
}

// Takes over tempPath: it is renamed, or removed on failure. The data is synced before the rename,
// or a crash could leave the target's name on a file whose content never reached the disk.
void commitAtomic(const QString& tempPath, const QString& target)
{
    fsyncFile(tempPath);
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0) {
        const int err = errno;
        QFile::remove(tempPath);
        throw fileWriteFailure(target, err);
    }
    fsyncDir(QFileInfo(target).absolutePath());
}

// tmp_ is made from the member, since the parameter has been moved from; target_ must therefore be
// declared before tmp_.
AtomicFile::AtomicFile(QString target, bool ownerOnly) : target_(std::move(target)), tmp_(tempPathFor(target_))
{
    // O_EXCL refuses a name that already exists, a link included. The umask narrows 0666 as for
    // any new file.
    fd_ = ::open(QFile::encodeName(tmp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 ownerOnly ? 0600 : 0666);
    if (fd_ < 0)
        throw fileWriteFailure(target_, errno);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Dropped without a commit, the object removes its temporary and leaves the target as it was.
AtomicFile::~AtomicFile()
{
    discard();
}

// Blocks under 65536 bytes gather in buffer_, so an error may show only at a later write or in
// commit. After the first error each call gives -1.
qint64 AtomicFile::writeData(const char* data, qint64 len)
{
    if (errno_ != 0 || fd_ < 0)
        return -1;
    // A large block (a whole file's data) goes to the disk as it is, not through a copy.
    if (len >= (1 << 16)) {
        // What waits in the buffer goes first, to keep the bytes in order.
        if (!drain() || !writeAll(data, len))
            return -1;
        return len;
    }
    buffer_.append(data, len);
    if (buffer_.size() >= (1 << 16) && !drain())
        return -1;
    return len;
}

bool AtomicFile::drain()
{
    writeAll(buffer_.constData(), buffer_.size());
    // Cleared after a failure too: errno_ has the reason, and the temporary will not be committed.
    buffer_.clear();
    return errno_ == 0;
}

bool AtomicFile::writeAll(const char* p, qint64 left)
{
    while (left > 0 && errno_ == 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is recorded as a full disk; with errno_ left
            // at 0 the failure would pass for success.
            errno_ = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= n;
    }
    return errno_ == 0;
}

void AtomicFile::discard()
{
    // Makes a repeated call do nothing, and keeps the destructor off the file after a commit.
    if (done_)
        return;
    done_ = true;
    QIODevice::close();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    QFile::remove(tmp_);
}

// check gets the path of the temporary, complete, synced and closed, before the target is touched;
// false from it discards the file. A second commit throws.
void AtomicFile::commit(const std::function<bool(const QString&)>& check)
{
    if (done_)
        throw fileWriteFailure(target_, errno_);
    // Space the disk runs out of may show only at the flush or the close (network file systems).
    if (drain() && ::fsync(fd_) != 0)
        errno_ = errno;
    // Closed even after an error, but the first error recorded is the one reported.
    if (::close(fd_) != 0 && errno_ == 0)
        errno_ = errno;
    fd_ = -1;
    const int err = errno_;
    if (err != 0 || (check && !check(tmp_))) {
        discard();
        throw fileWriteFailure(target_, err);
    }
    // Set before commitAtomic, which removes the temporary itself when the rename fails.
    done_ = true;
    QIODevice::close();
    commitAtomic(tmp_, target_);
}

namespace {
void writeAtomicImpl(const QString& target, const QByteArray& data, bool ownerOnly)
{
    AtomicFile f(target, ownerOnly);
    // The result needs no test here: a failed write stays in errno_ and commit throws it.
    f.write(data);
    f.commit();
}
} // namespace

// The target takes the temporary's mode, not the one it had before.
void writeAtomic(const QString& target, const QByteArray& data)
{
    writeAtomicImpl(target, data, false);
}

void writePrivateAtomic(const QString& target, const QByteArray& data)
{
    writeAtomicImpl(target, data, true);
}

void copyAtomic(const QString& source, const QString& target)
{
    const QString tmp = tempPathFor(target);
    if (!QFile::copy(source, tmp)) {
        const int err = errno;
        QFile::remove(tmp);
        // The source's size is passed on so that a disk with too little room for it is recognised
        // as full.
        throwFileFailure(QStringLiteral("Не удалось скопировать файл \"%1\" в \"%2\".").arg(source, target), target,
                         err, QFileInfo(source).size());
    }
    commitAtomic(tmp, target);
}

bool makeFolderWithin(const QString& folder, const QString& within)
{
    // A folder that exists is accepted wherever it lies; the bound applies only to creating one.
    if (QFileInfo(folder).isDir())
        return true;
    const QString base = QDir::cleanPath(QFileInfo(within).absoluteFilePath());
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The added slash keeps /home/ab from counting as inside /home/a. within must already exist
    // and is not created here.
    if (!QFileInfo(base).isDir() || !(path == base || path.startsWith(base + QLatin1Char('/'))))
        return false;
    return QDir().mkpath(path);
}

QString homeOf(const QString& fileInSubFolder)
{
    // Drops the last two parts of the path: /h/sub/file gives /h.
    return QFileInfo(QFileInfo(fileInSubFolder).absolutePath()).absolutePath();
}

QString plainFileName(const QString& raw)
{
    // Both separators count: names come from Windows and Unix peers alike.
    QString name = raw;
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const ushort u = c.unicode();
        // Besides control codes and the colon this drops invisible format characters, such as the
        // right-to-left override that makes a name display reversed.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == ':' || c.category() == QChar::Other_Format)
            continue;
        out += c;
    }
    out = out.trimmed();
    // Windows drops trailing dots and blanks; a name made only of them is no name.
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    // Empty tells the caller that no usable name is left, as for "dir/" or "..".
    if (out.isEmpty() || out == u"." || out == u"..")
        return {};
    return out;
}

// Bad characters are replaced and not cut off: "a/b:c" with "_" gives "a_b_c". A name of dots or
// blanks only comes back empty.
QString cleanFileName(const QString& name, const QString& replacement)
{
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (bad.contains(c) || c.unicode() < 32)
            out += replacement;
        else
            out += c;
    }
    while (!out.isEmpty() && (out.endsWith(u' ') || out.endsWith(u'.')))
        out.chop(1);
    return out;
}

int removeStaleTemps(const QString& target)
{
    const QFileInfo fi(target);
    QDir dir(fi.absolutePath());
    // The names tempPathFor gives (+ the journal or log files SQLite keeps beside them), of runs
    // that have ended: a running program's own copies stay, whichever connection closes.
    const QRegularExpression own(QStringLiteral("^\\.") + QRegularExpression::escape(fi.fileName()) + tempNamePattern());
    int removed = 0;
    // Hidden is needed because the temporaries begin with a dot.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isLeftTemp(dir.filePath(name), own.match(name)) && dir.remove(name))
            ++removed;
    return removed;
}

// The name is fixed for each target, so two swaps of one target must not overlap. It does not fit
// tempNamePattern, so removeStaleTemps leaves it alone.
QString FileSwap::backupPathFor(const QString& target)
{
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".old");
}

FileSwap::FileSwap(QString target) : target_(std::move(target)), backup_(backupPathFor(target_))
{
    QFile::remove(backup_);
}

// Without an undo the new file stays; only the backup goes.
FileSwap::~FileSwap()
{
    if (swapped_)
        keep();
}

void FileSwap::swapIn(const QString& finished)
{
    const QByteArray t = QFile::encodeName(target_), b = QFile::encodeName(backup_);
    // link fails when its new name exists, so an older backup has to go first.
    QFile::remove(backup_);
    hadOld_ = QFileInfo::exists(target_);
    const QString failed = QStringLiteral("Не удалось заменить файл \"%1\".").arg(QDir::toNativeSeparators(target_));
    // The link is a second name for the old data, without a copy, so the target's name is there
    // throughout and the rename leaves the old data under the backup.
    if (hadOld_ && ::link(t.constData(), b.constData()) != 0)
        throwFileFailure(failed, target_, errno);
    try {
        commitAtomic(finished, target_);
    } catch (const FileError& e) {
        // The rename did not happen, so the target is still the old file and the backup is not
        // needed.
        QFile::remove(backup_);
        throw FileError(failed + QStringLiteral("\n") + causeSentence(e.cause(), target_), e.cause(), target_,
                        e.detail());
    } catch (...) {
        QFile::remove(backup_);
        throw AppError(failed);
    }
    swapped_ = true;
}

void FileSwap::keep()
{
    QFile::remove(backup_);
    swapped_ = false;
}

void FileSwap::undo()
{
    if (!swapped_)
        return;
    // Renaming the backup brings the old file back in one step. Where there was no old file,
    // undoing means removing the new one.
    if (hadOld_)
        ::rename(QFile::encodeName(backup_).constData(), QFile::encodeName(target_).constData());
    else
        QFile::remove(target_);
    fsyncDir(QFileInfo(target_).absolutePath());
    swapped_ = false;
}

QString fitUtf8(const QString& s, int maxBytes)
{
    if (s.toUtf8().size() <= maxBytes)
        return s;
    int bytes = 0, end = 0;
    while (end < s.size()) {
        // A surrogate pair is taken whole, so no character is split. "Привет" with maxBytes 5
        // gives "Пр": 4 bytes, as a third letter would make 6.
        const int len = (s.at(end).isHighSurrogate() && end + 1 < s.size()) ? 2 : 1;
        const int b = s.mid(end, len).toUtf8().size();
        if (bytes + b > maxBytes)
            break;
        bytes += b;
        end += len;
    }
    return s.left(end);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        const int err = errno;
        FailCause cause = causeOfErrno(err);
        // The sentence for Missing speaks of a folder, so it is kept only when one is really gone;
        // for a file that is merely absent no cause is named.
        if (cause == FailCause::Missing)
            cause = resolveCause(err, path) == FailCause::Missing ? FailCause::Missing : FailCause::Unknown;
        const QString why = causeSentence(cause, path);
        throw FileError(QStringLiteral("Не удалось прочитать файл \"%1\".").arg(path)
                            + (why.isEmpty() ? QString() : QStringLiteral("\n") + why),
                        cause, path, QString::fromLocal8Bit(std::strerror(err)));
    }
    return f.readAll();
}

} // namespace vort::fileutil

namespace vort::fileutil {

// Gives the 32 raw bytes, not hex, reading 64 KiB at a time. Empty means a failure, since even an
// empty file has a digest.
QByteArray sha256OfFile(const QString& path) {
    // OpenSSL's digest uses the processor's SHA instructions: a large document is hashed in a
    // few milliseconds, where the portable one takes tens.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buf.data(), buf.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buf.constData(), size_t(n)) != 1)
            return {};
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

} // namespace vort::fileutil
