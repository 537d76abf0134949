#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One program per home folder: the first start on a home listens on a local socket named after
// the home; a later start on the same home hands its document (or nothing) to it and ends. The
// socket lives in a folder of the user's runtime folder that only the user can enter (0700, owned
// by the user, not a link), so another user can neither connect nor put a socket there first.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;

    enum class Claim {
        First,      // this start keeps the home: it listens for later starts
        Handed,     // a running program took the document: this start ends
        Unchecked,  // no private place for the socket: this start runs on its own
    };
    // Hands `document` and `notices` to a program already running on `homeDir`, else starts
    // listening. Starts racing each other are put in order by a lock beside the socket.
    Claim claim(const QString& homeDir, const QString& document, const QStringList& notices);

    // The socket's path for a home folder under a runtime folder; empty when the folder for it
    // cannot be made private. The name is a hash of the home's canonical path.
    static QString socketPath(const QString& runtimeDir, const QString& homeDir);
    // The user's runtime folder ($XDG_RUNTIME_DIR, else what Qt makes private for the user).
    static QString runtimeDir();

Q_SIGNALS:
    // A later start's document (empty: none) and what that start wanted the user told.
    void handed(const QString& document, const QStringList& notices);

private:
    void readFrom(QLocalSocket* s);

    QLocalServer* server_ = nullptr;
};
