#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 kMagic = 0x56525438;  // "VRT8"
constexpr qint64 kMaxMessage = 1 << 20;
constexpr int kWaitMs = 5000;

// The folder holding the sockets: made 0700 by us, or already ours, a real folder and private.
bool privateFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

QByteArray message(const QString& document, const QStringList& notices) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << document << notices;
    return out;
}

} // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::runtimeDir() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString TSingleInstance::socketPath(const QString& runtimeDir, const QString& homeDir) {
    if (runtimeDir.isEmpty() || homeDir.isEmpty())
        return {};
    const QString folder = QDir(runtimeDir).filePath(QStringLiteral("vort-8"));
    if (!privateFolder(folder))
        return {};
    // The same home however it was named (a link, "..", a trailing slash).
    const QFileInfo home(homeDir);
    const QString canonical = home.exists() ? home.canonicalFilePath() : QDir::cleanPath(home.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".sock");
}

TSingleInstance::Claim TSingleInstance::claim(const QString& homeDir, const QString& document,
                                              const QStringList& notices) {
    const QString path = socketPath(runtimeDir(), homeDir);
    if (path.isEmpty())
        return Claim::Unchecked;
    // Two starts at once: the second waits until the first listens, then hands over to it.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(15000))
        return Claim::Unchecked;

    QLocalSocket peer;
    peer.connectToServer(path);
    if (peer.waitForConnected(kWaitMs)) {
        peer.write(message(document, notices));
        peer.flush();
        peer.waitForBytesWritten(kWaitMs);
        // The running program says it has the document; one too busy to say so reads it later.
        peer.waitForReadyRead(kWaitMs);
        peer.disconnectFromServer();
        return Claim::Handed;
    }
    // No program listens: a socket a killed run left goes.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        delete server_;
        server_ = nullptr;
        return Claim::Unchecked;
    }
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
    return Claim::First;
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
