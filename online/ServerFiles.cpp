/*
 * Keeps a user's files as rows of a MySQL table whose name comes from the account key, and holds
 * the helpers that map extensions to tree nodes and times to the table's text form. The
 * constructor rejects a key that yields no table name, and prepareTable has to run before the row
 * methods can rely on the table and its later columns. A row is addressed by its name and upload
 * time text, so find, saveTo and remove need these strings exactly as stored. File bytes are
 * streamed in both directions.
 */
#include "online/ServerFiles.h"
#include "platform/StoredName.h"

#include "platform/FileUtil.h"
#include "dbstore/MySql.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace vort::online {

namespace {

const QString kWarn = QStringLiteral("Предупреждение");

struct NodeInfo {
    FileNode node;
    const char* caption;
    QStringList types;
};

// The order of entries matters: iconOfType pairs position i here with icons[i], so a node added
// here needs an entry there too, or the lookup reads past that array.
const QVector<NodeInfo>& nodes() {
    static const QVector<NodeInfo> n = {
        {FileNode::All, "Все файлы", {}},
        {FileNode::Smeta, "Сметы", {".sim"}},
        {FileNode::Excel, "Excel", {".xls", ".xlsx"}},
        {FileNode::Text, "Текст", {".doc", ".docx", ".rtf", ".txt"}},
        {FileNode::Pdf, "PDF", {".pdf"}},
        {FileNode::Zip, "Архивы ZIP", {".zip"}},
        {FileNode::Rar, "Архивы RAR", {".rar"}},
        {FileNode::Db, "Базы DB", {".db"}},
        {FileNode::Images, "Изображения", {".jpg", ".jpeg", ".bmp", ".gif", ".png"}},
    };
    return n;
}

// The column limits count bytes, not characters: "смета.sim" has 9 characters but takes 14 bytes,
// as each Cyrillic letter takes two.
int utf8Size(const QString& s) { return int(s.toUtf8().size()); }

// Writing, filtering and length checks all go through this one form; a search with the raw name
// could miss rows stored under the converted one.
QString storedCustomer(const QString& customer) { return vort::storedName(customer); }

} // namespace

QString nodeCaption(FileNode n) {
    for (const NodeInfo& i : nodes())
        if (i.node == n)
            return QString::fromUtf8(i.caption);
    return {};
}

QStringList nodeTypes(FileNode n) {
    for (const NodeInfo& i : nodes())
        if (i.node == n)
            return i.types;
    return {};
}

int iconOfType(const QString& type) {
    const QString t = type.toLower();
    // Answered before the table, where the Text node would give 2 as it does for ".docx".
    if (t == QStringLiteral(".txt"))
        return 10;
    if (t == QStringLiteral(".exe"))
        return 8;
    // Indexed by position in nodes(): ".pdf" is found at 4 and gives 9. The -1 only fills the
    // place of All, which has no types and is skipped by the loop.
    static const int icons[] = {-1, 0, 1, 2, 9, 3, 4, 5, 6};
    for (int i = 1; i < nodes().size(); ++i)
        if (nodes()[i].types.contains(t))
            return icons[i];
    return 7;
}

bool isPictureType(const QString& type) { return nodeTypes(FileNode::Images).contains(type.toLower()); }

// Only the part after the last dot counts: "a.tar.gz" gives ".gz".
QString typeOfName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

QString dateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")); }

// The form dateTimeText writes is tried first, then looser ones: "05.03.2024 9:07" has no seconds
// and is read by the third.
std::optional<QDateTime> parseDateTimeText(const QString& text) {
    for (const QString& f : {QStringLiteral("dd.MM.yyyy H:mm:ss"), QStringLiteral("d.M.yyyy H:mm:ss"),
                             QStringLiteral("dd.MM.yyyy H:mm")}) {
        const QDateTime t = QDateTime::fromString(text.trimmed(), f);
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

QString FileDateText(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists())
        return {};
    return dateTimeText(fi.lastModified());
}

// Opens the file instead of only asking for its size, so one that exists but cannot be read gives
// -1 and is told apart from an empty one, which gives 0.
qint64 FileSizeOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.size();
}

// The table name is pasted into the SQL text, since a placeholder cannot stand for an identifier,
// so each statement below relies on this check. The connection is held by reference and must
// outlive the store.
TServerFileStore::TServerFileStore(mysql::Connection& c, const QString& accountKey)
    : c_(c), key_(accountKey), table_(mysql::tableNameOf(accountKey)) {
    if (table_.isEmpty())
        throw ServerFileError(QStringLiteral("Ключ учётной записи не задан или содержит недопустимые знаки "
                                             "(допустимы латинские буквы, цифры и подчёркивание)."),
                              kWarn);
}

void TServerFileStore::prepareTable() {
    c_.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (data tinytext NOT NULL, name tinytext NOT NULL, "
                           "type tinytext NOT NULL, datefile tinytext NOT NULL, address tinytext NOT NULL, "
                           "user tinytext NOT NULL,  file mediumblob NOT NULL);")
                .arg(table_));
    try {
        // IF NOT EXISTS leaves an existing table as it is, so this query probes for address, which
        // stands for all three later columns.
        c_.exec(QStringLiteral("SELECT address FROM %1 WHERE 1").arg(table_));
    } catch (const mysql::MySqlError&) {
        // A table of an older version: its rows stay, the three columns are added.
        c_.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN datefile tinytext NOT NULL;"
                               "ALTER TABLE %1 ADD COLUMN address tinytext NOT NULL;"
                               "ALTER TABLE %1 ADD COLUMN user tinytext NOT NULL;")
                    .arg(table_));
    }
}

QVector<ServerFileRow> TServerFileStore::list(FileNode node, const QString& customer) const {
    // "WHERE 1" lets each condition be appended with AND, whichever are present. For Excel with a
    // customer the text ends "WHERE 1 AND type IN (?, ?) AND address=?", and values must be filled
    // in that same order.
    QString sql = QStringLiteral("SELECT data, name, type, address FROM %1 WHERE 1").arg(table_);
    QVariantList values;
    const QStringList types = nodeTypes(node);
    if (!types.isEmpty()) {
        QStringList marks;
        for (const QString& t : types) {
            marks << QStringLiteral("?");
            values << t;
        }
        sql += QStringLiteral(" AND type IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (!customer.isEmpty()) {
        sql += QStringLiteral(" AND address=?");
        values << storedCustomer(customer);
    }
    QVector<ServerFileRow> out;
    for (const auto& r : c_.rows(sql, values))
        out.push_back({QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                       QString::fromUtf8(r[3]), {}});
    // The server gives rows in no defined order: by upload time, unreadable times first.
    QVector<std::pair<qint64, int>> keys;
    keys.reserve(out.size());
    for (int i = 0; i < out.size(); ++i) {
        // Compared as times because the texts sort wrongly: "02.01.2024" would come before
        // "15.12.2023". The index kept beside the time leads back to the row.
        const auto t = parseDateTimeText(out[i].data);
        keys.push_back({t ? t->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QVector<ServerFileRow> sorted;
    sorted.reserve(out.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(out[k.second]));
    return sorted;
}

// Unlike list, this also reads datefile. If several rows share the name and time, one of them is
// returned.
std::optional<ServerFileRow> TServerFileStore::find(const QString& name, const QString& data) const {
    const auto rows = c_.rows(
        QStringLiteral("SELECT data, name, type, address, datefile FROM %1 WHERE name=? AND data=? LIMIT 1").arg(table_),
        {name, data});
    if (rows.isEmpty())
        return std::nullopt;
    const auto& r = rows.first();
    return ServerFileRow{QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                         QString::fromUtf8(r[3]), QString::fromUtf8(r[4])};
}

// Touches no server, hence static. insertFile does not repeat these checks, so they belong before
// it.
void TServerFileStore::checkUpload(const QString& filePath, const QString& customer) {
    const qint64 size = FileSizeOf(filePath);
    if (size == 0)
        throw ServerFileError(QStringLiteral("Не могу сохранить, файл повреждён"));
    if (size < 0)
        throw ServerFileError(QStringLiteral("Не могу сохранить, возможно файл повреждён"));
    // This limit lies below kMaxBlob, so a file that passes also fits the mediumblob column.
    if (size > kMaxServerFile)
        throw ServerFileError(QStringLiteral("Размер файла больше 15 Мб"), kWarn);
    const QString name = QFileInfo(filePath).fileName();
    if (utf8Size(name) > kMaxTinyText)
        throw ServerFileError(QStringLiteral("Имя файла \"%1\" слишком длинное для сервера (больше %2 байт). "
                                             "Сократите имя файла.")
                                  .arg(name)
                                  .arg(kMaxTinyText),
                              kWarn);
    if (utf8Size(storedCustomer(customer)) > kMaxTinyText)
        throw ServerFileError(QStringLiteral("Имя заказчика слишком длинное для сервера (больше %1 байт).")
                                  .arg(kMaxTinyText),
                              kWarn);
}

void TServerFileStore::insertFile(const ServerFileRow& row, const QString& filePath) {
    const QString sql =
        QStringLiteral("INSERT INTO %1 (data, name, type, datefile, address, user, file) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(table_);
    // QByteArray("") is empty but not null, which suits the NOT NULL column; it holds the place of
    // the file's bytes.
    const QVariantList values{row.data, row.name, row.type, row.datefile, storedCustomer(row.address), key_,
                              QByteArray("")};
    auto st = c_.prepare(sql);
    if (filePath.isEmpty()) {
        st.execute(values);
        return;
    }
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        throw ServerFileError(QStringLiteral("Не могу сохранить, возможно файл повреждён"));
    // 6 is the zero-based position of file among the seven parameters; it must follow any change
    // to the column order.
    st.executeStreaming(values, 6, f);
}

void TServerFileStore::saveTo(const QString& name, const QString& data, const QString& target) const {
    // The bytes go to a temporary file first, so a broken download does not leave a half-written
    // target.
    const QString tmp = fileutil::tempPathFor(target);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ServerFileError(QStringLiteral("Не удалось записать файл \"%1\"").arg(target));
    try {
        // Written out in pieces: the value is not copied a second time on this side.
        auto st = c_.prepare(QStringLiteral("SELECT file FROM %1 WHERE name=? AND data=? LIMIT 1").arg(table_));
        st.execute({name, data});
        if (!st.fetchColumnTo(0, out))
            throw ServerFileError(QStringLiteral("Файл \"%1\" на сервере не найден").arg(name));
        // Closing flushes buffered bytes to disk before the file is moved to its final name.
        out.close();
        fileutil::commitAtomic(tmp, target);
    } catch (...) {
        // Closed before removal, since some systems refuse to delete an open file; the caller
        // still gets the original exception.
        out.close();
        QFile::remove(tmp);
        throw;
    }
}

void TServerFileStore::remove(const QString& name, const QString& data) {
    // There is no LIMIT, so rows sharing both name and time go together.
    c_.prepare(QStringLiteral("DELETE FROM %1 WHERE name=? AND data=?").arg(table_)).execute({name, data});
}

// Empties the table but keeps it, so no new prepareTable is needed.
void TServerFileStore::removeAll() { c_.exec(QStringLiteral("DELETE FROM %1 WHERE 1").arg(table_)); }

void TServerFileStore::storeCopy(const QString& filePath, const QString& customer, const QDateTime& now,
                                 bool byNameOnly) {
    const QString name = QFileInfo(filePath).fileName();
    const QString address = byNameOnly ? QString() : storedCustomer(customer);
    // The limits differ from checkUpload: an empty file is accepted, and one of 16000000 bytes
    // passes here though it is refused there.
    const qint64 size = FileSizeOf(filePath);
    if (size < 0)
        throw ServerFileError(QStringLiteral("Не удалось прочитать файл \"%1\"").arg(name));
    if (size > kMaxBlob)
        throw ServerFileError(QStringLiteral("Файл \"%1\" больше 16 Мб: сервер не может его хранить").arg(name));
    if (utf8Size(name) > kMaxTinyText || utf8Size(address) > kMaxTinyText)
        throw ServerFileError(QStringLiteral("Имя файла \"%1\" или заказчика слишком длинное для сервера").arg(name));
    // The same condition and values serve the existence query and the UPDATE, so both see the same
    // rows; if several match, the UPDATE changes them all.
    QString where = QStringLiteral(" WHERE name=?");
    QVariantList whereValues{name};
    if (!byNameOnly) {
        // Without a customer only customer-less rows are the copy's own.
        where += QStringLiteral(" AND address=?");
        whereValues << address;
    }
    const bool exists = !c_.rows(QStringLiteral("SELECT name FROM %1").arg(table_) + where + QStringLiteral(" LIMIT 1"),
                                 whereValues)
                             .isEmpty();
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        throw ServerFileError(QStringLiteral("Не удалось прочитать файл \"%1\"").arg(name));
    const QString stamp = dateTimeText(now), datefile = FileDateText(filePath);
    if (exists) {
        auto st = c_.prepare(QStringLiteral("UPDATE %1 SET data=?, datefile=?, file=?").arg(table_) + where);
        // Here file is the third parameter, index 2, and the WHERE values come after it: the name,
        // then the address unless byNameOnly is set. The columns name, type, address and user keep
        // their old values.
        st.executeStreaming(QVariantList{stamp, datefile, QByteArray("")} + whereValues, 2, f);
    } else {
        auto st = c_.prepare(
            QStringLiteral("INSERT INTO %1 (data, name, type, datefile, address, user, file) VALUES (?, ?, ?, ?, ?, ?, ?)")
                .arg(table_));
        // With byNameOnly the new row gets an empty address.
        st.executeStreaming({stamp, name, typeOfName(name), datefile, address, key_, QByteArray("")}, 6, f);
    }
}

} // namespace vort::online
