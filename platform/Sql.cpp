/*
 * Wraps SQLite connections, prepared statements and transactions, and turns failed calls into
 * SqlError. SqlDb owns the connection, and its value-taking helpers each build a short-lived
 * SqlStmt that binds, steps and is finalized on return or throw. Most failures pass through
 * SqlDb::fail(), which reads the connection's last error, so it must be called before anything
 * else touches that connection. A statement keeps a plain pointer to its SqlDb, which must
 * therefore outlive it.
 */
#include "platform/Sql.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

#include <stdexcept>

namespace vort {

namespace {

QString utf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// SQLite passes lengths in bytes and the text need not end in a zero, so both lengths are used.
// The order depends on this function, and statements that name the collation fail on a connection
// where it is not registered.
int compareNoCase(void*, int n1, const void* s1, int n2, const void* s2)
{
    const QString a = QString::fromUtf8(static_cast<const char*>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char*>(s2), n2);
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// SQLite's own lower()/upper() only fold ASCII; Cyrillic names must fold too.
void caseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool upper)
{
    // NULL stays NULL, as with SQLite's built-in versions.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(t, sqlite3_value_bytes(argv[0]));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    // out dies on return, so SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void lowerFn(sqlite3_context* c, int n, sqlite3_value** v) { caseFunction(c, n, v, false); }
void upperFn(sqlite3_context* c, int n, sqlite3_value** v) { caseFunction(c, n, v, true); }

// SQLite's unix layer takes paths up to this many bytes.
constexpr int kSqlitePathMax = 512;

FailCause causeOfSqlite(int rc, int sysErr, const QString& path)
{
    // Extended codes keep the primary code in the low byte: 266 (a failed read) & 0xff is 10,
    // SQLITE_IOERR.
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return FailCause::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailCause::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailCause::Damaged;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM: {
        // SQLite reports an overlong path as a plain CANTOPEN, so the length is measured here. It
        // counts UTF-8 bytes of the absolute path, where a Cyrillic letter takes two; 511 bytes
        // pass and 512 do not.
        if ((rc & 0xff) == SQLITE_CANTOPEN && QFileInfo(path).absoluteFilePath().toUtf8().size() >= kSqlitePathMax)
            return FailCause::PathTooLong;
        // These codes say little by themselves, so errno and the path decide. A READONLY code is
        // used as the cause only when they give none.
        FailCause c = resolveCause(sysErr, path);
        if (c == FailCause::Unknown && (rc & 0xff) == SQLITE_READONLY)
            c = FailCause::ReadOnly;
        return c;
    }
    default:
        return FailCause::Unknown;
    }
}

} // namespace

// Builds and logs the error but does not throw it; the caller does. The user's text gets the first
// line plus the cause, or a pointer to the log when no cause is known, while the library's text
// and the statement go only into the detail.
SqlError sqlFailure(const QString& firstLine, int rc, int sysErr, const QString& libraryText, const QString& path,
                    const QString& statement)
{
    const FailCause cause = causeOfSqlite(rc, sysErr, path);
    QString text = firstLine;
    const QString why = causeSentence(cause, path);
    if (!why.isEmpty())
        text += QStringLiteral("\n") + why;
    else if (!logFile().isEmpty())
        text += QStringLiteral("\nПодробности записаны в журнал «%1».").arg(QDir::toNativeSeparators(logFile()));
    // Gives for example "/x/a.db: disk I/O error (code 266, errno 5)"; the errno part is left out
    // when it is 0.
    QString detail = QStringLiteral("%1: %2 (code %3").arg(path, libraryText).arg(rc);
    if (sysErr != 0)
        detail += QStringLiteral(", errno %1").arg(sysErr);
    detail += QStringLiteral(")");
    if (!statement.isEmpty())
        detail += QStringLiteral("\n") + statement;
    logLine(QStringLiteral("SQLite: ") + detail);
    return SqlError(text, cause, rc, path, detail);
}

bool isSqliteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The header is 15 characters and a zero byte, so the length is given explicitly. A shorter
    // file yields fewer bytes and compares unequal.
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

SqlDb::~SqlDb()
{
    close();
}

void SqlDb::open(const QString& path, bool readOnly)
{
    // The object can be reused: an earlier connection is closed first, even if the new open then
    // fails.
    close();
    static std::atomic<quint64> opens{0};
    // The counter is shared by all SqlDb objects, so each open gets its own number within the
    // process; changeStamp() relies on it.
    openId_ = ++opens;
    path_ = path;
    {
        QFile f(path);
        // A missing or empty file passes, since SQLite treats an empty file as a new base. Other
        // content without the header is refused before SQLite touches it.
        if (f.exists() && f.size() > 0 && !isSqliteFile(path))
            throw sqlFailure(QStringLiteral("Файл \"%1\" не является базой данных или повреждён.").arg(path),
                             SQLITE_NOTADB, 0, QStringLiteral("no SQLite header"), path, {});
    }
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's lock on the connection, so one connection and its statements
    // must not be used by two threads at the same time.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The error is read from it
        // first, and then it must still be closed; it is null only when memory ran out.
        const QString msg = db ? utf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const int sysErr = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        throw sqlFailure(QStringLiteral("Не удалось открыть базу \"%1\".").arg(path), code, sysErr, msg, path, {});
    }
    db_ = db;
    // A lock held elsewhere is waited for up to 5000 ms before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    // The collation and both functions belong to the connection, not to the file, so they are
    // registered at each open.
    sqlite3_create_collation(db_, "systemnocase", SQLITE_UTF8, nullptr, compareNoCase);
    sqlite3_create_function(db_, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, lowerFn, nullptr, nullptr);
    sqlite3_create_function(db_, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, upperFn, nullptr, nullptr);
    // A damaged file may pass the header check; reading the schema finds most of them.
    char* err = nullptr;
    if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = utf8(err);
        sqlite3_free(err);
        // Code and errno live in the handle, so they are taken before it is closed. Setting db_ to
        // null then leaves the object plainly closed when the error is thrown.
        const int code = sqlite3_extended_errcode(db_);
        const int sysErr = sqlite3_system_errno(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        // Only the file itself makes a damaged base; a full disk, a read-only folder or a file
        // held elsewhere leaves a healthy base that could not be opened.
        const bool damaged = (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
        const QString first = damaged ? QStringLiteral("Файл \"%1\" не является базой данных или повреждён.").arg(path)
                                      : QStringLiteral("Не удалось открыть базу \"%1\".").arg(path);
        throw sqlFailure(first, code, sysErr, msg, path, {});
    }
}

void SqlDb::close()
{
    if (db_) {
        // With statements still unfinalized, close_v2 keeps the connection alive until the last of
        // them is finalized. path_ is kept, so a later fail() can still name the base.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void SqlDb::fail(const QString& what) const
{
    // Without a handle there is no error to read from SQLite, so a code and text are supplied
    // here.
    if (!db_)
        throw sqlFailure(QStringLiteral("База \"%1\" не открыта.").arg(path_), SQLITE_MISUSE, 0,
                         QStringLiteral("not open"), path_, what);
    throw sqlFailure(QStringLiteral("Ошибка базы \"%1\".").arg(path_), sqlite3_extended_errcode(db_),
                     sqlite3_system_errno(db_), utf8(sqlite3_errmsg(db_)), path_, what);
}

void SqlDb::exec(const QString& sql)
{
    if (!db_)
        fail(sql);
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = utf8(err);
        sqlite3_free(err);
        throw sqlFailure(QStringLiteral("Ошибка базы \"%1\".").arg(path_), sqlite3_extended_errcode(db_),
                         sqlite3_system_errno(db_), msg, path_, sql);
    }
}

void SqlDb::attach(const QString& fileOrUri, const QString& alias, const QString& path)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The alias is put into the statement's text, so only a plain word is let through: mail_1
    // passes, 1mail and "a b" throw.
    if (!word.match(alias).hasMatch())
        throw std::invalid_argument("attach: bad alias");
    const QString sql = QStringLiteral("ATTACH DATABASE ?1 AS ") + alias;
    const QString where = path.isEmpty() ? fileOrUri : path;
    if (!db_)
        fail(sql);
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    // A failed prepare is reported under this base's name; a failed step, below, under the
    // attached one's.
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        fail(sql);
    const QByteArray file = fileOrUri.toUtf8();
    sqlite3_bind_text(st, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    // Read before finalize, which may replace them.
    const int code = sqlite3_extended_errcode(db_);
    const int sysErr = sqlite3_system_errno(db_);
    const QString msg = utf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    // The failure is the attached base's, not this one's: its name and its folder are the cause.
    if (rc != SQLITE_DONE)
        throw sqlFailure(QStringLiteral("Не удалось открыть базу \"%1\".").arg(where), code, sysErr, msg, where, sql);
}

void SqlDb::exec(const QString& sql, const QVariantList& values)
{
    SqlStmt st(*this, sql);
    // Rows the statement returns are stepped over and dropped.
    st.bindAll(values);
    st.exec();
}

QVariant SqlDb::scalar(const QString& sql, const QVariantList& values)
{
    SqlStmt st(*this, sql);
    st.bindAll(values);
    // Only the first row is read. A NULL in it also gives an invalid QVariant, so a caller cannot
    // tell it from no row at all.
    if (st.step())
        return st.value(0);
    return {};
}

QVector<QStringList> SqlDb::rows(const QString& sql, const QVariantList& values)
{
    SqlStmt st(*this, sql);
    st.bindAll(values);
    QVector<QStringList> out;
    const int n = st.columnCount();
    while (st.step()) {
        QStringList r;
        r.reserve(n);
        // NULL and an empty string look the same in the result.
        for (int i = 0; i < n; ++i)
            r.append(st.text(i));
        out.append(std::move(r));
    }
    return out;
}

qint64 SqlDb::lastInsertId() const
{
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int SqlDb::changes() const
{
    return db_ ? sqlite3_changes(db_) : 0;
}

// Each of the four parts catches what the others miss: the open number a reopened base, total
// changes the rows written here, data_version commits by other connections, schema_version tables
// made or dropped. Inserting two rows turns 3:10:1:4 into 3:12:1:4. Stamps are for comparing for
// equality, not for ordering; a closed base gives an empty one.
QString SqlDb::changeStamp()
{
    if (!db_)
        return QString();
    const qint64 dataVersion = scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    const qint64 schemaVersion = scalar(QStringLiteral("PRAGMA schema_version")).toLongLong();
    return QStringLiteral("%1:%2:%3:%4")
        .arg(openId_)
        .arg(qint64(sqlite3_total_changes64(db_)))
        .arg(dataVersion)
        .arg(schemaVersion);
}

bool SqlDb::tableExists(const QString& table)
{
    // The query selects the constant 1, so a valid result means a row was found. Views do not
    // count, nor do tables of attached bases, as sqlite_master is the main base's. NOCASE folds
    // ASCII letters only.
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"),
                  {table})
        .isValid();
}

QStringList SqlDb::columns(const QString& table)
{
    QStringList out;
    SqlStmt st(*this, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step())
        out << st.text(0);
    return out;
}

bool SqlDb::inTransaction() const
{
    // SQLite turns autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
    return db_ && !sqlite3_get_autocommit(db_);
}

void SqlDb::backupTo(const QString& targetPath)
{
    if (!db_)
        fail(QStringLiteral("backup"));
    sqlite3* dst = nullptr;
    if (sqlite3_open_v2(targetPath.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString msg = dst ? utf8(sqlite3_errmsg(dst)) : QString();
        const int code = dst ? sqlite3_extended_errcode(dst) : SQLITE_CANTOPEN;
        const int sysErr = dst ? sqlite3_system_errno(dst) : 0;
        sqlite3_close(dst);
        throw sqlFailure(QStringLiteral("Не удалось создать файл \"%1\".").arg(targetPath), code, sysErr, msg,
                         targetPath, {});
    }
    // On failure this returns null and leaves the error in dst, which is why the messages below
    // are read from dst and not from db_.
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", db_, "main");
    int rc = SQLITE_ERROR;
    if (b) {
        // -1 copies all pages in one step, so no write can come between two parts of the copy.
        rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
    }
    // A copy of a base in WAL mode carries that mode in its header; a copy is one file.
    if (rc == SQLITE_DONE && sqlite3_exec(dst, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        rc = SQLITE_ERROR;
    const QString msg = utf8(sqlite3_errmsg(dst));
    // The step's own code says why (a full disk, a read-only folder); the handle's may not.
    const int code = rc != SQLITE_DONE && rc != SQLITE_ERROR ? rc : sqlite3_extended_errcode(dst);
    const int sysErr = sqlite3_system_errno(dst);
    // Closed before the check, so the handle is released on both paths.
    sqlite3_close(dst);
    if (rc != SQLITE_DONE)
        throw sqlFailure(QStringLiteral("Не удалось записать копию базы в \"%1\".").arg(targetPath), code, sysErr,
                         msg, targetPath, {});
}

void SqlDb::useWriteAheadLog()
{
    const QString mode = scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        fail(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

void SqlDb::checkpoint()
{
    // TRUNCATE also cuts the log file to zero bytes once its content is in the base. The null name
    // covers attached bases too.
    if (db_)
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

// --- SqlStmt ---

SqlStmt::SqlStmt(SqlDb& db, const QString& sql) : db_(&db)
{
    // When the constructor throws, the destructor does not run; nothing leaks, because a failed
    // prepare leaves st_ null. Only the first statement of sql is compiled, unlike
    // SqlDb::exec(sql), which runs them all.
    if (!db.handle())
        db.fail(sql);
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), u.constData(), int(u.size()), &st_, nullptr) != SQLITE_OK)
        db.fail(sql);
}

SqlStmt::~SqlStmt()
{
    if (st_)
        sqlite3_finalize(st_);
}

SqlStmt::SqlStmt(SqlStmt&& o) noexcept : db_(o.db_), st_(o.st_)
{
    // Only one object may finalize the statement, so the source gives it up.
    o.st_ = nullptr;
}

SqlStmt& SqlStmt::operator=(SqlStmt&& o) noexcept
{
    if (this != &o) {
        // The statement held until now is finalized first, or it would leak.
        if (st_)
            sqlite3_finalize(st_);
        db_ = o.db_;
        st_ = o.st_;
        o.st_ = nullptr;
    }
    return *this;
}

SqlStmt& SqlStmt::bind(int pos, const QString& v)
{
    const QByteArray u = v.toUtf8();
    // SQLite copies the bytes, so u may go. A null QString is bound as empty text, not as NULL;
    // use bindNull() for that. Binding to a statement that has been stepped and not reset fails.
    if (sqlite3_bind_text(st_, pos, u.constData(), int(u.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_->fail(QStringLiteral("bind"));
    return *this;
}

SqlStmt& SqlStmt::bind(int pos, qint64 v)
{
    if (sqlite3_bind_int64(st_, pos, v) != SQLITE_OK)
        db_->fail(QStringLiteral("bind"));
    return *this;
}

SqlStmt& SqlStmt::bind(int pos, double v)
{
    if (sqlite3_bind_double(st_, pos, v) != SQLITE_OK)
        db_->fail(QStringLiteral("bind"));
    return *this;
}

SqlStmt& SqlStmt::bindBlob(int pos, const QByteArray& v)
{
    if (sqlite3_bind_blob(st_, pos, v.constData(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_->fail(QStringLiteral("bind"));
    return *this;
}

SqlStmt& SqlStmt::bindNull(int pos)
{
    sqlite3_bind_null(st_, pos);
    return *this;
}

SqlStmt& SqlStmt::bind(int pos, const QVariant& v)
{
    // An invalid or nullptr variant becomes NULL. Whole numbers and bool are stored as integers,
    // so true is 1, and types not listed go in as their toString() text.
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return bindNull(pos);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return bind(pos, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(pos, v.toDouble());
    case QMetaType::QByteArray:
        return bindBlob(pos, v.toByteArray());
    default:
        return bind(pos, v.toString());
    }
}

SqlStmt& SqlStmt::bindAll(const QVariantList& values)
{
    // The list counts from 0 and SQLite from 1. On a fresh statement, parameters beyond the end of
    // the list read as NULL.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

bool SqlStmt::step()
{
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    // False means finished and nothing else, as errors throw. Do not step again after it without a
    // reason: SQLite would start the statement over.
    if (rc == SQLITE_DONE)
        return false;
    // sqlite3_sql() gives the text with its placeholders, so bound values do not get into the log.
    db_->fail(utf8(sqlite3_sql(st_)));
}

void SqlStmt::exec()
{
    while (step()) {
    }
}

void SqlStmt::reset()
{
    // The return code only repeats the error of the last step, which step() has already thrown.
    sqlite3_reset(st_);
}

int SqlStmt::columnCount() const
{
    return sqlite3_column_count(st_);
}

QString SqlStmt::columnName(int col) const
{
    return utf8(sqlite3_column_name(st_, col));
}

bool SqlStmt::isNull(int col) const
{
    // Ask before reading the column as text or blob: a conversion leaves the reported type
    // undefined.
    return sqlite3_column_type(st_, col) == SQLITE_NULL;
}

QString SqlStmt::text(int col) const
{
    // Text is fetched before its length: the first call may convert the value to UTF-8, and the
    // length must be that of the converted bytes.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    if (!t)
        return QString();
    return QString::fromUtf8(t, sqlite3_column_bytes(st_, col));
}

std::string_view SqlStmt::bytes(int col) const
{
    // The pointer belongs to the statement, so reading the same column as another type may also
    // invalidate the view.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    if (!t)
        return {};
    return {t, size_t(sqlite3_column_bytes(st_, col))};
}

qint64 SqlStmt::int64(int col) const
{
    return sqlite3_column_int64(st_, col);
}

double SqlStmt::real(int col) const
{
    return sqlite3_column_double(st_, col);
}

QByteArray SqlStmt::blob(int col) const
{
    const void* p = sqlite3_column_blob(st_, col);
    // SQLite gives a null pointer for NULL and for an empty blob alike, so both read as a null
    // QByteArray.
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st_, col)) : QByteArray();
}

QVariant SqlStmt::value(int col) const
{
    // Follows the type of the stored value, not the column's declared one, so two rows may give
    // different types for one column.
    switch (sqlite3_column_type(st_, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st_, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st_, col));
    case SQLITE_BLOB:
        return QVariant(blob(col));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(text(col));
    }
}

// --- SqlTransaction ---

SqlTransaction::SqlTransaction(SqlDb& db) : db_(db)
{
    // IMMEDIATE takes the write lock at once, so a busy base fails here and not halfway through
    // the work. SQLite refuses BEGIN inside a transaction, so these objects do not nest.
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqlTransaction::~SqlTransaction()
{
    if (!done_ && db_.isOpen()) {
        char* err = nullptr;
        // Called directly and not through exec(), which could throw from a destructor. An error is
        // ignored, since SQLite may have rolled back by itself already, for instance on a full
        // disk.
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, &err);
        sqlite3_free(err);
    }
}

void SqlTransaction::commit()
{
    db_.exec(QStringLiteral("COMMIT"));
    // Set only after COMMIT has succeeded; if it throws, the destructor still rolls back.
    done_ = true;
}

} // namespace vort
