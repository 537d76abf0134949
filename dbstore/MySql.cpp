/*
 * Connects to a MariaDB or MySQL server over TLS and runs SQL on it, turning client library
 * failures into MySqlError. Settings come from the settings store and the password from a file of
 * its own; Connection::open takes the two together and holds the handle that statements are made
 * on. A Stmt is prepared once, then executed with bound values, and its rows are fetched
 * afterwards in two steps, lengths first and bytes second. That second step lets a large column be
 * written to a device in pieces, as executeStreaming sends one in pieces.
 */
#include "dbstore/MySql.h"

#include "platform/FileUtil.h"
#include "dbstore/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <mysql.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace vort::mysql {

namespace {
QString configDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vort");
}
} // namespace

// A missing port reads as 3306. The three timeouts are not in the store, so they keep the defaults
// of the structure. The password file is named after the same section as the other keys, so
// renaming a section loses the link to its password.
Settings readSettings(const TAppSettings& ini, const TKeyFamily& server) {
    Settings s;
    s.host = ini.text(server, QStringLiteral("Host"), {}).trimmed();
    s.port = int(ini.number(server, QStringLiteral("Port"), 3306));
    s.user = ini.text(server, QStringLiteral("User"), {}).trimmed();
    s.database = ini.text(server, QStringLiteral("Database"), {}).trimmed();
    s.caFile = ini.text(server, QStringLiteral("CA"), {}).trimmed();
    s.password = readPassword(QString::fromUtf8(server.section));
    return s;
}

// The password in s is not written here; a caller that changes it must call writePassword as well.
void writeSettings(TAppSettings& ini, const TKeyFamily& server, const Settings& s) {
    ini.writeText(server, QStringLiteral("Host"), s.host);
    ini.writeNumber(server, QStringLiteral("Port"), s.port);
    ini.writeText(server, QStringLiteral("User"), s.user);
    ini.writeText(server, QStringLiteral("Database"), s.database);
    ini.writeText(server, QStringLiteral("CA"), s.caFile);
}

QString passwordFile(const QString& section) { return configDir() + QLatin1Char('/') + section + QStringLiteral(".pass"); }

// A file that cannot be opened reads as an empty password, so callers cannot tell the two apart.
// The bytes are taken whole: a line break at the end of the file would become part of the
// password.
QString readPassword(const QString& section) {
    QFile f(passwordFile(section));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Writes a temporary file and then commits it over the real one, so a failed write leaves the
// former password in place.
void writePassword(const QString& section, const QString& password) {
    const QString path = passwordFile(section);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmp = fileutil::tempPathFor(path);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw MySqlError(QStringLiteral("Не удалось сохранить пароль сервера"));
    // The permissions are narrowed before the first byte is written, so the password does not lie
    // in a file with wider access even for a moment.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = password.toUtf8();
    // The flush is part of the test because write() may only fill the buffer of QFile; a full disk
    // can show up only when the buffer is written out.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.close();
        QFile::remove(tmp);
        throw MySqlError(QStringLiteral("Не удалось сохранить пароль сервера"));
    }
    // Closed before the commit, so the file that takes the final name is complete.
    f.close();
    fileutil::commitAtomic(tmp, path);
}

// A table name cannot be bound as a statement value, so it has to go into the SQL text, and this
// check stands in for binding. The key ab_1 comes back in back quotes, while a-b gives an empty
// string that the caller must test for. The quotes also let a name made only of digits work.
QString tableNameOf(const QString& accountKey) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    if (!re.match(accountKey).hasMatch())
        return {};
    return QLatin1Char('`') + accountKey + QLatin1Char('`');
}

// Connection ----------------------------------------------------------------------------------

Connection::~Connection() { close(); }

// The server's message is read from the handle, so call this straight after the failing call,
// before another call on the same handle replaces the text.
void Connection::fail(const QString& what) {
    const QString detail = db_ ? QString::fromUtf8(mysql_error(db_)) : QString();
    throw MySqlError(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail);
}

// An open connection is closed first, and a failure at any later step leaves the object closed.
// The options have to be set between mysql_init and mysql_real_connect, since they take effect
// while connecting.
void Connection::open(const Settings& s) {
    close();
    static std::once_flag once;
    // The library's global setup is not thread-safe, so it runs once for the process, whichever
    // connection opens first.
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
    // Host, user and database are required; an empty password passes this test and is left to the
    // server to judge.
    if (!s.complete())
        throw MySqlError(QStringLiteral("Не заданы параметры подключения к серверу"));
    db_ = mysql_init(nullptr);
    if (!db_)
        throw MySqlError(QStringLiteral("Нет памяти для подключения к серверу"));
    const unsigned ct = unsigned(s.connectTimeoutS), rt = unsigned(s.readTimeoutS), wt = unsigned(s.writeTimeoutS);
    mysql_optionsv(db_, MYSQL_OPT_CONNECT_TIMEOUT, &ct);
    mysql_optionsv(db_, MYSQL_OPT_READ_TIMEOUT, &rt);
    mysql_optionsv(db_, MYSQL_OPT_WRITE_TIMEOUT, &wt);
    // TLS is required and the server must prove its name with a trusted certificate.
    const my_bool on = 1;
    mysql_optionsv(db_, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(db_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    const QByteArray ca = s.caFile.toLocal8Bit();
    if (!ca.isEmpty())
        mysql_optionsv(db_, MYSQL_OPT_SSL_CA, ca.constData());
    // Matches the toUtf8 and fromUtf8 conversions used throughout; another connection character
    // set would garble Cyrillic text.
    mysql_optionsv(db_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = s.host.toUtf8(), user = s.user.toUtf8(), pw = s.password.toUtf8(),
                     dbn = s.database.toUtf8();
    // The multi-statement flag lets exec take several statements separated by semicolons, and is
    // the reason exec has to drain more than one result.
    if (!mysql_real_connect(db_, host.constData(), user.constData(), pw.constData(), dbn.constData(),
                            unsigned(s.port), nullptr, CLIENT_MULTI_STATEMENTS)) {
        // The message is copied before mysql_close, which frees the handle that owns it.
        const QString detail = QString::fromUtf8(mysql_error(db_));
        mysql_close(db_);
        db_ = nullptr;
        throw MySqlError(QStringLiteral("Не удалось подключиться к серверу: ") + detail);
    }
}

void Connection::close() {
    if (db_) {
        mysql_close(db_);
        db_ = nullptr;
    }
}

// Runs a text of one or more statements and discards their rows. If the second of two statements
// fails, the first has already taken effect unless the caller opened a transaction.
void Connection::exec(const QString& sql) {
    if (!db_)
        throw MySqlError(QStringLiteral("Нет подключения к серверу"));
    const QByteArray q = sql.toUtf8();
    if (mysql_real_query(db_, q.constData(), q.size()) != 0)
        fail(QStringLiteral("Ошибка сервера"));
    // Drain every result of a multi-statement text so the connection stays usable.
    do {
        // A null result has two meanings: with no columns the statement simply returns no rows, as
        // an UPDATE does, but with columns the rows could not be read.
        if (MYSQL_RES* r = mysql_store_result(db_))
            mysql_free_result(r);
        else if (mysql_field_count(db_) != 0)
            fail(QStringLiteral("Ошибка сервера"));
    } while (mysql_next_result(db_) == 0);
    // The loop ends both when no result is left and when a later statement fails, so the error
    // number is needed to tell these apart.
    if (mysql_errno(db_) != 0)
        fail(QStringLiteral("Ошибка сервера"));
}

// Errors are ignored and a closed connection is accepted, so this can be called while another
// exception is being handled without replacing it.
void Connection::rollback() {
    if (db_)
        mysql_rollback(db_);
}

Stmt Connection::prepare(const QString& sql) { return Stmt(*this, sql); }

// Holds the complete result in memory, so a large value is better read through fetchColumnTo.
QVector<QVector<QByteArray>> Connection::rows(const QString& sql, const QVariantList& values) {
    Stmt st(*this, sql);
    st.execute(values);
    QVector<QVector<QByteArray>> out;
    QVector<QByteArray> row;
    while (st.fetch(row))
        out.push_back(row);
    return out;
}

// Stmt ----------------------------------------------------------------------------------------

Stmt::Stmt(Connection& c, const QString& sql) : c_(c) {
    if (!c.handle())
        throw MySqlError(QStringLiteral("Нет подключения к серверу"));
    st_ = mysql_stmt_init(c.handle());
    const QByteArray q = sql.toUtf8();
    // The destructor does not run when a constructor throws, so the half-made statement is closed
    // here, after its message has been copied.
    if (!st_ || mysql_stmt_prepare(st_, q.constData(), q.size()) != 0) {
        const QString detail = st_ ? QString::fromUtf8(mysql_stmt_error(st_)) : QString();
        if (st_)
            mysql_stmt_close(st_);
        st_ = nullptr;
        throw MySqlError(QStringLiteral("Ошибка сервера: ") + detail);
    }
}

Stmt::~Stmt() {
    if (st_) {
        mysql_stmt_free_result(st_);
        mysql_stmt_close(st_);
    }
}

void Stmt::execute(const QVariantList& values) { executeImpl(values, -1, nullptr); }

void Stmt::executeStreaming(const QVariantList& values, int streamIndex, QIODevice& source) {
    executeImpl(values, streamIndex, &source);
}

// The binds hold only pointers into the parallel vectors, which are sized up front so that no
// element moves and which live until the statement has executed. A wrong number of values is
// refused first, because the library would otherwise read past the end of the binds.
void Stmt::executeImpl(const QVariantList& values, int streamIndex, QIODevice* source) {
    const int n = int(mysql_stmt_param_count(st_));
    if (n != values.size())
        throw MySqlError(QStringLiteral("Ошибка сервера: неверное число значений"));
    const size_t count = static_cast<size_t>(n);
    std::vector<MYSQL_BIND> binds(count);
    std::vector<QByteArray> data(count);
    std::vector<long long> ints(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count);
    for (int i = 0; i < n; ++i) {
        MYSQL_BIND& b = binds[size_t(i)];
        std::memset(&b, 0, sizeof b);
        const QVariant& v = values[i];
        // A null QString is not sent as NULL: it falls through to the default branch and arrives
        // as an empty string. To store NULL, pass an empty QVariant.
        if (v.isNull() && v.typeId() != QMetaType::QString) {
            nulls[size_t(i)] = 1;
            b.buffer_type = MYSQL_TYPE_NULL;
            b.is_null = &nulls[size_t(i)];
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            ints[size_t(i)] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &ints[size_t(i)];
            break;
        case QMetaType::QByteArray:
            data[size_t(i)] = v.toByteArray();
            b.buffer_type = MYSQL_TYPE_BLOB;
            break;
        // Other types travel as text for the server to convert; a double of 2.5 goes as "2.5".
        default:
            data[size_t(i)] = v.toString().toUtf8();
            b.buffer_type = MYSQL_TYPE_STRING;
            break;
        }
        if (b.buffer_type != MYSQL_TYPE_LONGLONG) {
            b.buffer = const_cast<char*>(data[size_t(i)].constData());
            lengths[size_t(i)] = static_cast<unsigned long>(data[size_t(i)].size());
            b.buffer_length = lengths[size_t(i)];
            b.length = &lengths[size_t(i)];
        }
    }
    // The entry given for the streamed parameter is discarded; it only keeps the count right. The
    // binding is cleared to a plain blob, a type that accepts data in pieces.
    if (source && streamIndex >= 0 && streamIndex < n) {
        MYSQL_BIND& b = binds[size_t(streamIndex)];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_BLOB;
    }
    if (n > 0 && mysql_stmt_bind_param(st_, binds.data()) != 0)
        throw MySqlError(QStringLiteral("Ошибка сервера: ") + QString::fromUtf8(mysql_stmt_error(st_)));
    if (source && streamIndex >= 0 && streamIndex < n) {
        // The value goes in pieces, so neither side holds it whole in one packet.
        QByteArray chunk;
        bool any = false;
        while (!source->atEnd()) {
            // Pieces are at most 1 MiB, so a source of 2.5 MiB goes in three calls: 1, 1 and 0.5
            // MiB.
            chunk = source->read(1 << 20);
            if (chunk.isEmpty())
                break;
            any = true;
            if (mysql_stmt_send_long_data(st_, unsigned(streamIndex), chunk.constData(), chunk.size()) != 0)
                throw MySqlError(QStringLiteral("Ошибка сервера: ") + QString::fromUtf8(mysql_stmt_error(st_)));
        }
        if (!any && mysql_stmt_send_long_data(st_, unsigned(streamIndex), "", 0) != 0)
            throw MySqlError(QStringLiteral("Ошибка сервера: ") + QString::fromUtf8(mysql_stmt_error(st_)));
    }
    mysql_stmt_free_result(st_);
    resultBound_ = false;
    if (mysql_stmt_execute(st_) != 0)
        throw MySqlError(QStringLiteral("Ошибка сервера: ") + QString::fromUtf8(mysql_stmt_error(st_)));
    // An INSERT or UPDATE has no columns, and fetch then returns false at once. Otherwise the rows
    // are stored on the client, which frees the connection for other statements while they are
    // being read.
    resultColumns_ = int(mysql_stmt_field_count(st_));
    if (resultColumns_ > 0 && mysql_stmt_store_result(st_) != 0)
        throw MySqlError(QStringLiteral("Ошибка сервера: ") + QString::fromUtf8(mysql_stmt_error(st_)));
}

namespace {

[[noreturn]] void throwStmtError(MYSQL_STMT* st) {
    throw MySqlError(QStringLiteral("Ошибка сервера: ") + QString::fromUtf8(mysql_stmt_error(st)));
}

// Fetches the next row with no buffers bound, so only each column's length and null mark arrive;
// the values are read after with readColumn. False at the end.
bool fetchLengths(MYSQL_STMT* st, size_t n, std::vector<unsigned long>& lengths, std::vector<my_bool>& nulls) {
    std::vector<MYSQL_BIND> binds(n);
    lengths.assign(n, 0);
    nulls.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        std::memset(&binds[i], 0, sizeof(MYSQL_BIND));
        binds[i].buffer_type = MYSQL_TYPE_STRING;
        binds[i].length = &lengths[i];
        binds[i].is_null = &nulls[i];
    }
    // Bound anew for each row, because the pointers from the previous call lead to vectors that
    // may be gone.
    if (mysql_stmt_bind_result(st, binds.data()) != 0)
        throwStmtError(st);
    // With no buffers the library may report truncated data; that code counts as a row, and only 1
    // is an error.
    const int rc = mysql_stmt_fetch(st);
    if (rc == MYSQL_NO_DATA)
        return false;
    if (rc == 1)
        throwStmtError(st);
    return true;
}

// Works on the row that fetchLengths has just reached. The buffer must have room for length bytes,
// and no closing zero is to be relied on.
void readColumn(MYSQL_STMT* st, unsigned column, char* buffer, unsigned long length, unsigned long offset) {
    MYSQL_BIND b;
    std::memset(&b, 0, sizeof b);
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = buffer;
    b.buffer_length = length;
    unsigned long got = 0;
    b.length = &got;
    if (mysql_stmt_fetch_column(st, &b, column, offset) != 0)
        throwStmtError(st);
}

} // namespace

// NULL and an empty value both come back as an empty QByteArray. At the end of the rows, row keeps
// its former content.
bool Stmt::fetch(QVector<QByteArray>& row) {
    if (resultColumns_ == 0)
        return false;
    const size_t n = size_t(resultColumns_);
    std::vector<unsigned long> lengths;
    std::vector<my_bool> nulls;
    if (!fetchLengths(st_, n, lengths, nulls))
        return false;
    row.resize(int(n));
    for (size_t i = 0; i < n; ++i) {
        if (nulls[i] || lengths[i] == 0) {
            row[int(i)] = QByteArray();
            continue;
        }
        QByteArray value(qsizetype(lengths[i]), Qt::Uninitialized);
        readColumn(st_, unsigned(i), value.data(), lengths[i], 0);
        row[int(i)] = value;
    }
    return true;
}

// Uses up a complete row: its other columns cannot be read afterwards through this class. A NULL
// or empty value writes nothing and still returns true, whereas a column number out of range
// returns false without moving on.
bool Stmt::fetchColumnTo(int column, QIODevice& out) {
    if (resultColumns_ == 0 || column < 0 || column >= resultColumns_)
        return false;
    std::vector<unsigned long> lengths;
    std::vector<my_bool> nulls;
    if (!fetchLengths(st_, size_t(resultColumns_), lengths, nulls))
        return false;
    const unsigned long total = nulls[size_t(column)] ? 0 : lengths[size_t(column)];
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // A value of 2621440 bytes is read at offsets 0, 1048576 and 2097152, the last piece being
    // 524288 bytes. A failed write leaves the earlier pieces in out.
    for (unsigned long offset = 0; offset < total;) {
        const unsigned long want = std::min<unsigned long>(total - offset, static_cast<unsigned long>(chunk.size()));
        readColumn(st_, unsigned(column), chunk.data(), want, offset);
        if (out.write(chunk.constData(), qint64(want)) != qint64(want))
            throw MySqlError(QStringLiteral("Не удалось записать файл"));
        offset += want;
    }
    return true;
}

} // namespace vort::mysql
