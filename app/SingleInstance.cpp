#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr quint32 kMagic = 0x56525438;  // "VRT8"
constexpr qint64 kMaxMessage = 1 << 20;
constexpr int kWaitMs = 5000;
// A local socket's path, its terminating zero left out.
constexpr int kMaxSocketPath = int(sizeof(sockaddr_un::sun_path)) - 1;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// A folder only this user can enter: a real folder (no link), owned by the user, closed to others.
bool privateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// A folder in which nobody else can rename or replace what we make: ours or root's, and sticky
// when others may write into it (/tmp).
bool safeParent(const QString& path) {
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The socket folder: made now (0700) or found as ours and private; one of another user or open
// to others is refused, never repaired.
bool socketFolder(const QString& path, bool make) {
    if (make) {
        if (path.startsWith(QDir::homePath() + QLatin1Char('/')))
            QDir().mkpath(QFileInfo(path).path());
        ::mkdir(encoded(path).constData(), 0700);
    }
    return safeParent(QFileInfo(path).path()) && privateFolder(path);
}

// mkdir -p that keeps the cause of a failure.
int makePath(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    if (errno == EEXIST) {
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT)
        return errno;
    const int slash = path.lastIndexOf('/');
    if (slash <= 0)
        return ENOENT;
    if (const int e = makePath(path.left(slash)))
        return e;
    if (::mkdir(path.constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

QString cause(int e, const QString& lockName) {
    switch (e) {
    case EROFS:
        return QStringLiteral("папка открыта только для чтения");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись в эту папку");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет свободного места");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинный путь");
    case ENOTDIR:
        return QStringLiteral("на её месте или на пути к ней лежит файл");
    case ELOOP:
        return QStringLiteral("вместо файла \"%1\" в ней лежит ссылка").arg(lockName);
    default:
        return QStringLiteral("не удаётся создать в ней файл \"%1\"").arg(lockName);
    }
}

QByteArray message(const QString& document, const QStringList& notices) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << document << notices;
    return out;
}

const char kLockName[] = ".vort-8.lock";

} // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() {
    // The socket goes first: a start that finds the home free finds no stale messenger either.
    delete server_;
    server_ = nullptr;
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString TSingleInstance::lockPath(const QString& homeDir) {
    return QDir(homeDir).absoluteFilePath(QLatin1String(kLockName));
}

QString TSingleInstance::listening() const { return server_ ? server_->fullServerName() : QString(); }

QStringList TSingleInstance::socketFolders() {
    QStringList out;
    auto add = [&out](const QString& folder) {
        if (!out.contains(folder))
            out << folder;
    };
    const QString uid = QString::number(::geteuid());
    // The user's runtime folder, when it is the user's own and private (not one of the user who
    // ran `su`, not a folder another user made under the name Qt would pick).
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(xdg) && privateFolder(xdg))
        add(QDir::cleanPath(xdg) + QStringLiteral("/vort-8"));
    const QString run = QStringLiteral("/run/user/") + uid;
    if (privateFolder(run))
        add(run + QStringLiteral("/vort-8"));
    const QString tmp = qEnvironmentVariable("TMPDIR");
    if (QDir::isAbsolutePath(tmp))
        add(QDir::cleanPath(tmp) + QStringLiteral("/vort-8-") + uid);
    add(QStringLiteral("/tmp/vort-8-") + uid);
    add(QDir::homePath() + QStringLiteral("/.cache/vort-8"));
    return out;
}

TSingleInstance::Claim TSingleInstance::claim(const QString& homeDir, const QString& document,
                                              const QStringList& notices, int waitMs) {
    refusal_.clear();
    const QString home = QDir::toNativeSeparators(homeDir);
    const QString lock = lockPath(homeDir);
    int fd = -1;
    if (const int e = makePath(encoded(QDir(homeDir).absolutePath()))) {
        refusal_ = QStringLiteral("Не удаётся начать работу с папкой программы \"%1\": %2.").arg(home, cause(e, kLockName));
        return Claim::Unusable;
    }
    fd = ::open(encoded(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int e = errno;
        // A lock made by the user of a shared home: read access is enough to lock it.
        fd = ::open(encoded(lock).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            errno = e;
    }
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = ELOOP;
    }
    if (fd < 0) {
        refusal_ = QStringLiteral("Не удаётся начать работу с папкой программы \"%1\": %2.").arg(home, cause(errno, kLockName));
        return Claim::Unusable;
    }
    // The socket's name follows the folder, not the path written: device and inode.
    struct stat homeSt {};
    ::stat(encoded(homeDir).constData(), &homeSt);
    const QByteArray id = QByteArray::number(quint64(homeSt.st_dev)) + ':' + QByteArray::number(quint64(homeSt.st_ino));
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(16)) + QStringLiteral(".sock");
    const QByteArray hello = message(document, notices);

    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFd_ = fd;
            listen(name);
            return Claim::First;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without locks: the home runs unguarded rather than not at all.
            qWarning("No lock in %s: %s", qPrintable(lock), strerror(errno));
            lockFd_ = fd;
            listen(name);
            return Claim::First;
        }
        // The home is held: its program listens in one of the user's places.
        bool silent = false;
        for (const QString& folder : socketFolders()) {
            const QString path = folder + QLatin1Char('/') + name;
            if (encoded(path).size() > kMaxSocketPath || !socketFolder(folder, false))
                continue;
            const Hand h = handTo(path, hello);
            if (h == Hand::Taken) {
                ::close(fd);
                return Claim::Handed;
            }
            if (h == Hand::Silent) {
                silent = true;
                break;
            }
        }
        if (silent) {
            // It took the message without answering: busy, it reads it later; or it has just
            // ended, and then this start is the one to run.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                lockFd_ = fd;
                listen(name);
                return Claim::First;
            }
            ::close(fd);
            return Claim::Handed;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
    ::close(fd);
    refusal_ = QStringLiteral("С папкой программы \"%1\" уже работает другая запущенная Ворт-Смета, но она не отвечает "
                              "(её мог запустить другой пользователь или другой сеанс). Закройте её и запустите программу "
                              "снова.")
                   .arg(home);
    if (!document.isEmpty())
        refusal_ += QStringLiteral(" Документ \"%1\" не открыт.").arg(QDir::toNativeSeparators(document));
    return Claim::Unreachable;
}

TSingleInstance::Hand TSingleInstance::handTo(const QString& path, const QByteArray& hello) {
    QLocalSocket peer;
    peer.connectToServer(path);
    if (!peer.waitForConnected(kWaitMs))
        return Hand::Nobody;
    peer.write(hello);
    peer.flush();
    peer.waitForBytesWritten(kWaitMs);
    const bool answered = peer.waitForReadyRead(kWaitMs) && peer.read(1) == "k";
    peer.disconnectFromServer();
    return answered ? Hand::Taken : Hand::Silent;
}

void TSingleInstance::listen(const QString& name) {
    for (const QString& folder : socketFolders()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (encoded(path).size() > kMaxSocketPath || !socketFolder(folder, true))
            continue;
        // This program holds the home: a socket under its name is one a killed run left.
        QLocalServer::removeServer(path);
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            qWarning("Cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
            delete server;
            continue;
        }
        server_ = server;
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = server_->nextPendingConnection()) {
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
                // A peer that never sends a whole message is dropped.
                QTimer::singleShot(kWaitMs * 2, s, [s] { s->abort(); });
                if (s->bytesAvailable() > 0)
                    readFrom(s);
            }
        });
        return;
    }
    // The home is still guarded by its lock; later starts say that they cannot reach this one.
    qWarning("No private place for the hand-over socket");
}

void TSingleInstance::readFrom(QLocalSocket* s) {
    if (s->bytesAvailable() > kMaxMessage) {
        s->abort();
        return;
    }
    QDataStream in(s);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    quint32 magic = 0;
    QString document;
    QStringList notices;
    in >> magic >> document >> notices;
    if (!in.commitTransaction())
        return;  // the rest is still on its way
    if (magic != kMagic) {
        s->abort();
        return;
    }
    s->write("k");
    s->flush();
    // Shown from the event loop, not inside this socket's signal.
    QTimer::singleShot(0, this, [this, document, notices] { Q_EMIT handed(document, notices); });
}
