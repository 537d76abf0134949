#pragma once
#include <string_view>
#include "platform/Errors.h"
#include "platform/Failure.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vort {

// A failure of SQLite: the Russian text names the base and the cause; the library's own text and
// the statement are kept apart for the log.
class SqlError : public CausedError {
public:
    explicit SqlError(const QString& message, const QString& caption = QStringLiteral("Ошибка"))
        : CausedError(message, FailCause::Unknown, {}, {}, caption) {}
    SqlError(const QString& message, FailCause cause, int code, QString path, QString detail)
        : CausedError(message, cause, std::move(path), std::move(detail), QStringLiteral("Ошибка базы данных")),
          code_(code) {}
    int code() const { return code_; }  // SQLite's extended result code

private:
    int code_ = 0;
};

class SqlDb;

// The error for a failed SQLite call: firstLine, then the cause the code and errno name (or a look
// at the file's folder finds); the library's text and the statement go to the log.
SqlError sqlFailure(const QString& firstLine, int rc, int sysErr, const QString& libraryText, const QString& path,
                    const QString& statement);

// A prepared statement. Values are always bound, never spliced into the text.
class SqlStmt {
public:
    SqlStmt() = default;
    SqlStmt(SqlDb& db, const QString& sql);
    ~SqlStmt();
    SqlStmt(SqlStmt&& o) noexcept;
    SqlStmt& operator=(SqlStmt&& o) noexcept;
    SqlStmt(const SqlStmt&) = delete;
    SqlStmt& operator=(const SqlStmt&) = delete;

    // 1-based positions, as SQLite counts them.
    SqlStmt& bind(int pos, const QString& v);
    SqlStmt& bind(int pos, const char* v) { return bind(pos, QString::fromUtf8(v)); }
    SqlStmt& bind(int pos, qint64 v);
    SqlStmt& bind(int pos, int v) { return bind(pos, qint64(v)); }
    SqlStmt& bind(int pos, double v);
    SqlStmt& bindBlob(int pos, const QByteArray& v);
    SqlStmt& bindNull(int pos);
    SqlStmt& bind(int pos, const QVariant& v);
    // Binds every value in order from position 1.
    SqlStmt& bindAll(const QVariantList& values);

    bool step();   // true while a row is available
    void exec();   // runs to completion
    void reset();  // ready to run again, bindings kept

    int columnCount() const;
    QString columnName(int col) const;
    bool isNull(int col) const;
    QString text(int col) const;   // NULL reads as an empty string
    // The column's UTF-8 bytes without a copy; valid until the next step or reset.
    std::string_view bytes(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    QByteArray blob(int col) const;
    QVariant value(int col) const;

private:
    SqlDb* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

// One SQLite connection. Opening creates a missing file.
class SqlDb {
public:
    SqlDb() = default;
    ~SqlDb();
    SqlDb(const SqlDb&) = delete;
    SqlDb& operator=(const SqlDb&) = delete;

    // Opens the file; refuses (SqlError naming the file) a file that is not a SQLite database.
    void open(const QString& path, bool readOnly = false);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const QString& path() const { return path_; }

    void exec(const QString& sql);  // one or more statements, no values
    SqlStmt prepare(const QString& sql) { return SqlStmt(*this, sql); }
    // Convenience: runs sql with values bound in order.
    void exec(const QString& sql, const QVariantList& values);
    // First column of the first row, or an empty QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // Every row as text, in the statement's order.
    QVector<QStringList> rows(const QString& sql, const QVariantList& values = {});

    // Attaches another base as `alias` (a fixed word of the program); fileOrUri is bound, and a
    // failure names the attached base (path, or fileOrUri when empty) and its place.
    void attach(const QString& fileOrUri, const QString& alias, const QString& path = {});

    qint64 lastInsertId() const;
    int changes() const;
    bool tableExists(const QString& table);
    QStringList columns(const QString& table);  // PRAGMA table_info order
    bool inTransaction() const;
    // Differs from the last value whenever the base may have changed since: rows written or
    // tables made or dropped through this connection, a commit by any other connection to the
    // file, or the base closed and opened again. For caches of what was read from it.
    QString changeStamp();

    sqlite3* handle() const { return db_; }
    [[noreturn]] void fail(const QString& what) const;

    // Copies the whole base into a new file (SQLite backup API), for consistent snapshots. The
    // copy is one self-contained file with a rollback journal, whatever the journal of this base.
    void backupTo(const QString& targetPath);

    // For a scratch base that is rewritten at every edit and copied out whole when kept: a
    // write-ahead log synced at checkpoints, not at every commit. A crash may lose the last
    // commits but never leaves the base inconsistent.
    void useWriteAheadLog();
    // Moves everything in the write-ahead log into the base file (no-op with a rollback journal).
    void checkpoint();

private:
    sqlite3* db_ = nullptr;
    QString path_;
    quint64 openId_ = 0;
};

// Begins on construction, rolls back on destruction unless committed.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlDb& db);
    ~SqlTransaction();
    void commit();

private:
    SqlDb& db_;
    bool done_ = false;
};

// True when the file starts with the SQLite header (an empty or missing file counts as new, so false).
bool isSqliteFile(const QString& path);

} // namespace vort
