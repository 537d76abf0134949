#include "dbstore/SqlConnection.h"

#include "platform/BaseCipher.h"
#include "platform/Failure.h"
#include "platform/FileUtil.h"
#include "platform/RuntimeDir.h"
#include "dbstore/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using vort::AppError;

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

AppError damagedBase(const QString& path, const QString& detail = {}) {
    QString text = QStringLiteral("Файл \"%1\" не является базой данных или повреждён. "
                                  "Файл оставлен без изменений.")
                       .arg(shown(path));
    if (!detail.isEmpty())
        text += QStringLiteral("\n") + detail;
    return AppError(text, QStringLiteral("Ошибка базы данных"));
}

const QString kMarker = QStringLiteral(".target");
const QString kPart = QStringLiteral(".part");

void removeWorkFiles(const QString& work) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm", ".part"})
        QFile::remove(work + QString::fromLatin1(suffix));
}

// The marker beside a working copy names its sealed file and is locked while a connection holds
// the copy: a lock that dies with the process, so a killed run's copy is known as left over.
// -1 when another run holds it; a marker that cannot be made at all (a full, read-only or vanished
// folder) is that failure, not another run.
int lockMarker(const QString& marker) {
    const int fd = ::open(QFile::encodeName(marker).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        vort::throwFileFailure(QStringLiteral("Не удалось создать файл \"%1\".").arg(marker), marker, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The lock file beside a sealed base, there only while a run has the base unsealed.
QString baseLockOf(const QString& sealed) {
    const QFileInfo fi(sealed);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".lock");
}

// Takes the lock file; -1 when another run holds it (a file that cannot be made says why). The holder removes the file before letting
// go, so a lock taken on a file already unlinked is tried again on the new one.
int lockBase(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != ELOOP)
            vort::throwFileFailure(QStringLiteral("Не удалось создать файл \"%1\".").arg(path), path, errno);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(p.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    return -1;
}

// A plain base in the home (older versions, killed runs of them, or no key until now): opened once
// so that a hot journal is rolled back and a log moved in, then its side files go, as they may
// hold rows in the clear.
void settlePlain(const QString& path) {
    {
        vort::SqlDb db;
        db.open(path);
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
}

// Opens the plain copy once with SQLite, so that a hot journal a killed run left is rolled back,
// then writes it sealed over target (atomically) and removes it.
void sealBack(const QString& work, const QString& target, const QString& key) {
    if (QFileInfo(work).size() > 0 && vort::isSqliteFile(work)) {
        {
            vort::SqlDb db;
            db.open(work);
            db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        }
        vort::fileutil::makeFolderWithin(QFileInfo(target).absolutePath(), vort::fileutil::homeOf(target));
        vort::fileutil::writePrivateAtomic(target, vort::basecipher::encrypt(vort::fileutil::readAll(work), key));
    }
    removeWorkFiles(work);
}

} // namespace

bool accountKeyPresent(const QString& key) {
    return !key.isEmpty() && key != QStringLiteral("no");
}

TSqlConnection::TSqlConnection(QString name, QStringList afterConnect, Cipher cipher)
    : name_(std::move(name)), afterConnect_(std::move(afterConnect)), cipher_(cipher) {}

TSqlConnection::~TSqlConnection() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; the base stays plain and is encrypted at the next close.
    }
}

void TSqlConnection::setFileName(const QString& path) {
    if (path == fileName_)
        return;
    close();
    dropWork();
    fileName_ = path;
}

void TSqlConnection::setPassword(const QString& key) {
    if (key == password_)
        return;
    const bool plainInHome = db_.isOpen() && workPath_.isEmpty() && encryptable() && accountKeyPresent(key);
    const bool keyGoes = !workPath_.isEmpty() && !accountKeyPresent(key);
    if (plainInHome || keyGoes)
        close();
    password_ = key;
}

bool TSqlConnection::hasPassword() const { return accountKeyPresent(password_); }

vort::SqlDb& TSqlConnection::db() {
    if (!db_.isOpen())
        open();
    return db_;
}

void TSqlConnection::open() {
    if (db_.isOpen())
        return;
    if (fileName_.isEmpty())
        throw AppError(QStringLiteral("Не задан файл базы %1").arg(name_));
    // The base's folder is made only inside a folder that is there: a home renamed away or a disk
    // unplugged does not get a new empty base in its old place.
    vort::fileutil::makeFolderWithin(QFileInfo(fileName_).absolutePath(), vort::fileutil::homeOf(fileName_));
    // A run killed while this base was unsealed or sealed left its temporary copy beside it,
    // perhaps in the clear.
    if (encryptable())
        vort::fileutil::removeStaleTemps(fileName_);
    QString target = fileName_;
    bool existed = false;
    if (sealedBase()) {
        existed = QFileInfo::exists(fileName_);
        unsealToWork();
        target = workPath_;
    } else {
        decryptBeforeConnect();
        const QFileInfo fi(fileName_);
        existed = fi.exists() && fi.size() > 0;
        if (existed && !vort::isSqliteFile(fileName_))
            throw damagedBase(fileName_);
    }
    try {
        db_.open(target);
        if (scratch_)
            db_.useWriteAheadLog();
        afterConnect();
        if (sealedBase()) {
            // A new base is in the home at once, sealed.
            if (!existed)
                sealWork();
            lastVersion_ = lastChanges_ = -1;
            dirty_ = false;
            if (QCoreApplication::instance() && !sealTimer_) {
                sealTimer_ = std::make_unique<QTimer>();
                QObject::connect(sealTimer_.get(), &QTimer::timeout, [this] { pollSeal(); });
            }
            if (sealTimer_)
                sealTimer_->start(250);
        }
    } catch (const AppError& e) {
        db_.close();
        if (sealedBase())
            dropWork();
        // A base is called damaged only for what is in the file; a full disk, a read-only or
        // vanished folder, a path too long or a lock leave a healthy base, and the text says so.
        const auto* sql = dynamic_cast<const vort::SqlError*>(&e);
        const vort::FailCause cause = sql ? sql->cause() : vort::FailCause::Unknown;
        if (existed && (cause == vort::FailCause::Damaged || (!sql && !dynamic_cast<const vort::FileError*>(&e))))
            throw damagedBase(fileName_, sql ? QString() : e.message());
        // The cause is the place of the file that failed: the working copy's private folder for a
        // sealed base, not the home.
        const QString failed = sql && !sql->path().isEmpty() ? sql->path() : fileName_;
        if (existed)
            throw AppError(QStringLiteral("Не удалось открыть базу \"%1\".\n%2")
                               .arg(shown(fileName_), vort::causeSentence(cause, failed).isEmpty()
                                                          ? e.message()
                                                          : vort::causeSentence(cause, failed)),
                           QStringLiteral("Ошибка базы данных"));
        throw AppError(QStringLiteral("Не удалось создать базу \"%1\".\n%2").arg(shown(fileName_), e.message()),
                       QStringLiteral("Ошибка базы данных"));
    }
}

void TSqlConnection::decryptBeforeConnect() {
    if (cipher_ == Cipher::None || !QFileInfo::exists(fileName_))
        return;
    if (!vort::basecipher::isEncrypted(fileName_))
        return;
    if (!hasPassword())
        throw AppError(QStringLiteral("База \"%1\" зашифрована, а ключ учётной записи не задан. "
                                      "Файл оставлен без изменений.")
                           .arg(shown(fileName_)),
                       QStringLiteral("Ошибка базы данных"));
    try {
        vort::basecipher::decryptFile(fileName_, password_);
    } catch (const vort::basecipher::CipherError&) {
        // The cipher's own text may not name the file; never repeat the key. A file that could
        // not be written (a full or read-only folder) says so itself.
        throw AppError(QStringLiteral("Не удалось расшифровать базу \"%1\": неверный ключ учётной записи "
                                      "или файл повреждён. Файл оставлен без изменений.")
                           .arg(shown(fileName_)),
                       QStringLiteral("Ошибка базы данных"));
    }
}

void TSqlConnection::unsealToWork() {
    if (!workPath_.isEmpty())
        return;  // released: the working copy is still there
    // Each run has its own private folder: a lock beside the sealed file keeps a second running
    // copy of the program from unsealing the same base.
    const int baseLock = lockBase(baseLockOf(fileName_));
    if (baseLock < 0)
        throw AppError(QStringLiteral("База \"%1\" открыта другой запущенной копией программы.").arg(shown(fileName_)),
                       QStringLiteral("Ошибка базы данных"));
    QString work;
    try {
        work = vort::runtimedir::workCopyFor(fileName_);
    } catch (...) {
        QFile::remove(baseLockOf(fileName_));
        ::close(baseLock);
        throw;
    }
    try {
        lockFd_ = lockMarker(work + kMarker);
    } catch (...) {
        QFile::remove(baseLockOf(fileName_));
        ::close(baseLock);
        throw;
    }
    if (lockFd_ < 0) {
        QFile::remove(baseLockOf(fileName_));
        ::close(baseLock);
        throw AppError(QStringLiteral("База \"%1\" открыта другой запущенной копией программы.").arg(shown(fileName_)),
                       QStringLiteral("Ошибка базы данных"));
    }
    baseLockFd_ = baseLock;
    try {
        const QByteArray target = QFileInfo(fileName_).absoluteFilePath().toUtf8();
        errno = 0;
        if (::ftruncate(lockFd_, 0) != 0 || ::write(lockFd_, target.constData(), size_t(target.size())) != target.size())
            vort::throwFileFailure(QStringLiteral("Не удалось записать файл \"%1\".").arg(work + kMarker), work + kMarker,
                                   errno, target.size());
        // A copy a killed run left goes home first: it is newer than the sealed file.
        if (QFileInfo::exists(work))
            sealBack(work, fileName_, password_);
        removeWorkFiles(work);
        if (QFileInfo::exists(fileName_) && !vort::basecipher::isEncrypted(fileName_)) {
            // A plain base in the home (older versions, or a key set since): sealed before use.
            if (!vort::isSqliteFile(fileName_))
                throw damagedBase(fileName_);
            settlePlain(fileName_);
            vort::basecipher::encryptFile(fileName_, password_);
        }
        if (QFileInfo::exists(fileName_)) {
            try {
                // Unsealed beside the copy and renamed: a copy is always whole.
                vort::basecipher::decryptTo(fileName_, work + kPart, password_);
            } catch (const vort::basecipher::CipherError&) {
                QFile::remove(work + kPart);
                // The cipher's own text may not name the file; never repeat the key.
                throw AppError(QStringLiteral("Не удалось расшифровать базу \"%1\": неверный ключ учётной записи "
                                              "или файл повреждён. Файл оставлен без изменений.")
                                   .arg(shown(fileName_)),
                               QStringLiteral("Ошибка базы данных"));
            }
            if (!QFile::rename(work + kPart, work))
                throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(work));
        } else {
            // A new base: made the owner's alone before SQLite writes to it (its journals follow).
            QFile f(work);
            if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
                throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(work));
        }
    } catch (...) {
        removeWorkFiles(work);
        QFile::remove(work + kMarker);
        ::close(lockFd_);
        lockFd_ = -1;
        QFile::remove(baseLockOf(fileName_));
        ::close(baseLockFd_);
        baseLockFd_ = -1;
        throw;
    }
    workPath_ = work;
}

void TSqlConnection::sealWork() {
    if (workPath_.isEmpty())
        return;
    const bool open = db_.isOpen();
    // A read transaction keeps every other writer (an attaching connection) from changing the
    // file while it is read.
    if (open)
        db_.exec(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master;"));
    try {
        const QByteArray plain = vort::fileutil::readAll(workPath_);
        if (open)
            db_.exec(QStringLiteral("COMMIT;"));
        if (!plain.isEmpty())
            vort::fileutil::writePrivateAtomic(fileName_, vort::basecipher::encrypt(plain, password_));
    } catch (...) {
        if (open && db_.inTransaction())
            db_.exec(QStringLiteral("ROLLBACK;"));
        throw;
    }
}

void TSqlConnection::dropWork() {
    if (sealTimer_)
        sealTimer_->stop();
    if (workPath_.isEmpty() && lockFd_ < 0 && baseLockFd_ < 0)
        return;
    if (!workPath_.isEmpty()) {
        removeWorkFiles(workPath_);
        QFile::remove(workPath_ + kMarker);
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
    if (baseLockFd_ >= 0) {
        QFile::remove(baseLockOf(fileName_));
        ::close(baseLockFd_);
    }
    baseLockFd_ = -1;
    workPath_.clear();
}

void TSqlConnection::pollSeal() {
    if (!db_.isOpen() || workPath_.isEmpty())
        return;
    try {
        // data_version moves when another connection (one that attached this base) commits;
        // total_changes when this one does.
        const qint64 version = db_.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
        const qint64 changes = sqlite3_total_changes64(db_.handle());
        if (lastVersion_ < 0) {
            lastVersion_ = version;
            lastChanges_ = changes;
        } else if (version != lastVersion_ || changes != lastChanges_) {
            lastVersion_ = version;
            lastChanges_ = changes;
            if (!dirty_)
                sinceDirty_.start();
            dirty_ = true;
            sinceChange_.start();
        }
        if (!dirty_ || db_.inTransaction() || (sinceChange_.elapsed() < quietMs_ && sinceDirty_.elapsed() < maxMs_))
            return;
        sealWork();
        dirty_ = false;
    } catch (const std::exception& e) {
        // Busy or a full disk: tried again at the next tick, and the close seals in any case.
        qWarning("Sealing %s: %s", qPrintable(name_), e.what());
    }
}

void TSqlConnection::sealNow() {
    if (workPath_.isEmpty())
        return;
    sealWork();
    dirty_ = false;
}

void TSqlConnection::release() {
    if (sealTimer_)
        sealTimer_->stop();
    if (db_.isOpen()) {
        if (scratch_)
            db_.checkpoint();
        db_.close();
    }
}

QString TSqlConnection::workFileName() const {
    if (!workPath_.isEmpty())
        return workPath_;
    if (db_.isOpen())
        return db_.path();
    return sealedBase() ? vort::runtimedir::workCopyFor(fileName_) : fileName_;
}

int TSqlConnection::sealBackLeftCopies(const QString& key) {
    const bool withKey = accountKeyPresent(key);
    int sealed = 0;
    for (const vort::runtimedir::TPrivateFolder& folder : vort::runtimedir::privateFolders()) {
        const QDir d(folder.path);
        bool allHome = true;
        for (const QString& name : d.entryList({QStringLiteral("*") + kMarker}, QDir::Files | QDir::Hidden)) {
            if (!withKey) {
                allHome = false;
                break;
            }
            const QString marker = d.absoluteFilePath(name);
            const int fd = lockMarker(marker);
            if (fd < 0) {
                allHome = false;
                continue;  // held by a running connection
            }
            const QString work = marker.left(marker.size() - kMarker.size());
            QFile f(marker);
            const QString target = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(64 * 1024)) : QString();
            try {
                if (QFileInfo::exists(work) && !target.isEmpty()) {
                    sealBack(work, target, key);
                    ++sealed;
                }
                removeWorkFiles(work);
                QFile::remove(marker);
            } catch (const std::exception& e) {
                // Left for the next start; the base's own open seals it back as well.
                allHome = false;
                qWarning("Sealing back %s: %s", qPrintable(work), e.what());
            }
            ::close(fd);
        }
        // A run that has ended keeps nothing more there (opened attachments included).
        if (folder.ended && allHome)
            vort::runtimedir::removeEnded(folder.path);
    }
    return sealed;
}

void TSqlConnection::afterConnect() {
    if (afterConnect_.isEmpty()) {
        // Reading the schema proves the file is a readable base.
        db_.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        return;
    }
    // One transaction: a fresh base is created in one write instead of one per table.
    vort::SqlTransaction tr(db_);
    for (const QString& sql : afterConnect_)
        db_.exec(sql);
    makeIndexes();
    tr.commit();
}

void TSqlConnection::makeIndexes() {
    for (const QString& sql : indexes_) {
        db_.exec(QStringLiteral("SAVEPOINT made_index"));
        try {
            db_.exec(sql);
        } catch (const AppError&) {
            db_.exec(QStringLiteral("ROLLBACK TO made_index"));
        }
        db_.exec(QStringLiteral("RELEASE made_index"));
    }
}

void TSqlConnection::close() {
    if (!workPath_.isEmpty()) {
        release();
        // A failed seal keeps the working copy (and its lock): closing again, or the next start,
        // seals it.
        sealWork();
        dropWork();
        vort::fileutil::removeStaleTemps(fileName_);
        return;
    }
    if (!db_.isOpen())
        return;
    if (scratch_)
        db_.checkpoint();
    db_.close();
    if (cipher_ == Cipher::DecryptOnConnectEncryptOnClose)
        encryptFile();
}

void TSqlConnection::encryptFile() {
    if (cipher_ == Cipher::None || db_.isOpen() || !workPath_.isEmpty() || fileName_.isEmpty())
        return;
    if (hasPassword() && QFileInfo::exists(fileName_) && !vort::basecipher::isEncrypted(fileName_)
        // Only a real base is sealed: a damaged file stays byte for byte as it was.
        && vort::isSqliteFile(fileName_)) {
        settlePlain(fileName_);
        vort::basecipher::encryptFile(fileName_, password_);
    }
    vort::fileutil::removeStaleTemps(fileName_);
}

QString TSqlConnection::createStatementOf(const QString& table) const {
    for (const QString& sql : afterConnect_)
        if (schema::tableOf(sql).compare(table, Qt::CaseInsensitive) == 0)
            return sql;
    return {};
}
