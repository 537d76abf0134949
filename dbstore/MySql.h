#pragma once
#include "platform/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct st_mysql;
struct st_mysql_stmt;

class QIODevice;
class TAppSettings;
struct TKeyFamily;

namespace vort::mysql {

class MySqlError : public AppError {
public:
    using AppError::AppError;
};

// One server connection's settings. The password is never kept in the settings store (which
// travels in the bases' archive) but in a file of mode 0600 outside the home folder.
struct Settings {
    QString host;
    int port = 3306;
    QString user;
    QString password;
    QString database;
    QString caFile;  // empty: the system's CA store
    int connectTimeoutS = 10;
    int readTimeoutS = 30;
    int writeTimeoutS = 30;

    bool complete() const { return !host.isEmpty() && !user.isEmpty() && !database.isEmpty(); }
};

// The server's section of the settings store: Host, Port, User, Database, CA. The password comes
// from passwordFile(<its section>).
Settings readSettings(const TAppSettings& ini, const TKeyFamily& server);
void writeSettings(TAppSettings& ini, const TKeyFamily& server, const Settings& s);
QString passwordFile(const QString& section);  // $XDG_CONFIG_HOME/vort/<section>.pass
QString readPassword(const QString& section);
void writePassword(const QString& section, const QString& password);  // 0600, atomic

// The account key names the user's server tables. Only letters, digits and underscore, at most
// 64 characters, are accepted; the result is back-quoted. Empty when the key is not acceptable.
QString tableNameOf(const QString& accountKey);

class Connection;

// A prepared statement; every value is bound.
class Stmt {
public:
    Stmt(Connection& c, const QString& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Runs with these values (QString, QByteArray as blob, integers, null QVariant as NULL).
    void execute(const QVariantList& values = {});
    // The same, but the value at streamIndex is read from source and sent in pieces.
    void executeStreaming(const QVariantList& values, int streamIndex, QIODevice& source);
    // After execute: the next row, false at the end. Values as sent by the server (text).
    bool fetch(QVector<QByteArray>& row);
    // After execute: the next row's column written to out in pieces (no second copy of a large
    // value); false at the end.
    bool fetchColumnTo(int column, QIODevice& out);

private:
    void executeImpl(const QVariantList& values, int streamIndex, QIODevice* source);

    Connection& c_;
    st_mysql_stmt* st_ = nullptr;
    int resultColumns_ = 0;
    bool resultBound_ = false;
};

// A MariaDB/MySQL connection over TLS with the server certificate and host name verified.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open(const Settings& s);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    void exec(const QString& sql);  // statements without values
    Stmt prepare(const QString& sql);
    // Convenience: every row of a query, values bound in order.
    QVector<QVector<QByteArray>> rows(const QString& sql, const QVariantList& values = {});
    void begin() { exec(QStringLiteral("START TRANSACTION")); }
    void commit() { exec(QStringLiteral("COMMIT")); }
    void rollback();

    st_mysql* handle() { return db_; }
    [[noreturn]] void fail(const QString& what);

private:
    st_mysql* db_ = nullptr;
};

} // namespace vort::mysql
