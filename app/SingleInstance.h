#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One program per home folder. The home itself decides: a lock (flock) on a file inside the home,
// taken before anything of the home is touched and held for the whole run, admits one program
// whatever path reaches the folder (a link, a bind mount, a folder made only now). The program
// that holds it listens on a local socket so that a later start can hand it its document (or
// nothing) and end; the socket is only the messenger. Its short name comes from the home's
// identity (device and inode) and it lives in a folder only the user can enter: the runtime folder
// when it is the user's own and private, else a folder of our own in the temporary folder or the
// user's cache. A later start that cannot reach the running program says so and ends.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;

    enum class Claim {
        First,        // this start holds the home (and listens for later starts where it can)
        Handed,       // a running program took the document: this start ends
        Unreachable,  // another program holds the home and does not answer: this start ends
        Unusable,     // the home's lock cannot be made: this start ends
    };
    // Takes the home's lock, else hands `document` and `notices` to the program that holds it.
    // A program that holds the lock but does not listen yet (it has just started) is waited for
    // up to waitMs.
    Claim claim(const QString& homeDir, const QString& document, const QStringList& notices, int waitMs = 5000);
    // Why the start ends without running (Unreachable, Unusable), for the user.
    QString refusal() const { return refusal_; }
    // The socket this program listens on; empty when it holds no home or found no place for it.
    QString listening() const;

    // The lock file inside a home folder.
    static QString lockPath(const QString& homeDir);
    // The places for the socket, in the order they are tried.
    static QStringList socketFolders();

Q_SIGNALS:
    // A later start's document (empty: none) and what that start wanted the user told.
    void handed(const QString& document, const QStringList& notices);

private:
    enum class Hand { Taken, Nobody, Silent };
    Hand handTo(const QString& path, const QByteArray& message);
    void listen(const QString& name);
    void readFrom(QLocalSocket* s);

    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    QString refusal_;
};
