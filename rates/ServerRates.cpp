/*
 * Keeps a user's rate list in a MySQL table named after the account key and moves lists between
 * that table, the local price tables and the grid. prepareTable brings the table to the expected
 * columns before it is read or written; replaceList fills a second table and swaps it in, so an
 * upload that fails leaves the current list standing. Resources are not sent to the server: those
 * of the server list live in the local table resurs_s, tied to the rates by rec. The copy
 * functions therefore have to keep rec and ras matching on both sides.
 */
#include "rates/ServerRates.h"

#include <utility>

#include "dbstore/MySql.h"
#include "rates/RateKinds.h"
#include "platform/Sql.h"

#include <QHash>
#include <QSet>

namespace vort::rates::server {

namespace {

// Turns the account key into a table name and throws when the key is unusable, so the functions
// that go through it stop before sending SQL with such a name.
QString tableOf(const QString& accountKey) {
    const QString t = mysql::tableNameOf(accountKey);
    if (t.isEmpty())
        throw mysql::MySqlError(QStringLiteral("Ключ учётной записи может содержать только латинские буквы, цифры и "
                                               "знак подчёркивания (не более 64 знаков)"));
    return t;
}

// The swap partner of a user's table; kept short enough for a MySQL identifier.
QString shadowOf(const QString& accountKey) { return QLatin1Char('`') + accountKey.left(56) + QStringLiteral("__vnew`"); }
// The name the current list takes during the swap. 56 characters of the key plus the 6 of the
// suffix give 62, within MySQL's limit of 64.
QString oldOf(const QString& accountKey) { return QLatin1Char('`') + accountKey.left(56) + QStringLiteral("__vold`"); }

// The order is shared: insertRows appends its values in it, and checkFits uses the same position
// to find the caption in kColumnCaptions.
const QStringList kColumns = {QStringLiteral("Rascenka"), QStringLiteral("Name"), QStringLiteral("Edizm"),
                              QStringLiteral("Price"),    QStringLiteral("rec"),  QStringLiteral("link"),
                              QStringLiteral("mat"),      QStringLiteral("koef")};

QString str(const QByteArray& b) { return QString::fromUtf8(b); }

// What a TEXT column holds, in bytes of UTF-8.
constexpr int kTextBytes = 65535;
const QStringList kColumnCaptions = {QStringLiteral("Шифр"), QStringLiteral("Наименование"),
                                     QStringLiteral("Ед. изм."), QStringLiteral("Цена"),
                                     QStringLiteral("rec"), QStringLiteral("link"),
                                     QStringLiteral("mat"), QStringLiteral("koef")};

// A value the server cannot hold is named before anything is sent, with its rate.
void checkFits(const ServerRate& r, const QVariantList& values, int first)
{
    // `first` is where this rate's eight values begin in the batch. The size is counted in UTF-8
    // bytes, not characters: a Cyrillic letter takes two, so 32767 of them (65534 bytes) fit and
    // 32768 do not.
    for (int i = 0; i < kColumns.size(); ++i) {
        const qsizetype bytes = values[first + i].toString().toUtf8().size();
        if (bytes > kTextBytes)
            throw mysql::MySqlError(QStringLiteral("Расценка \"%1\": поле \"%2\" длиннее %3 байт, сервер его не примет")
                                        .arg(r.number.trimmed(), kColumnCaptions[i])
                                        .arg(kTextBytes));
    }
}

// Multi-row inserts keep the round trips few on a distant server.
void insertRows(mysql::Connection& c, const QString& table, const QVector<ServerRate>& rows, const Progress& progress) {
    // 450 rows go as 200, 200 and 50. A full batch binds 1600 values, well below the 65535
    // placeholders MySQL allows in one prepared statement.
    const int chunk = 200;
    const QString head = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + kColumns.join(u',') +
                         QStringLiteral(") VALUES ");
    const QString one = QStringLiteral("(?,?,?,?,?,?,?,?)");
    for (int start = 0; start < rows.size(); start += chunk) {
        const int n = std::min<int>(chunk, int(rows.size()) - start);
        QStringList groups;
        QVariantList values;
        values.reserve(n * 8);
        for (int i = 0; i < n; ++i) {
            const ServerRate& r = rows[start + i];
            groups << one;
            // Taken before the append, so it points at the first value of this row.
            const int first = int(values.size());
            values << r.number.trimmed() << r.name.trimmed() << r.unit.trimmed() << r.price.trimmed() << r.rec
                   << r.link << r.mat << r.koef;
            // The check runs while a batch is being built, so a value too long in a later batch
            // throws after the earlier ones were inserted. replaceList can afford that because it
            // fills the shadow table.
            checkFits(r, values, first);
        }
        try {
            c.prepare(head + groups.join(u',')).execute(values);
        } catch (const mysql::MySqlError& e) {
            // Say which rates did not go, with the server's own reason.
            throw mysql::MySqlError(QStringLiteral("Расценки \"%1\" - \"%2\" не записаны на сервер. %3")
                                        .arg(rows[start].number.trimmed(), rows[start + n - 1].number.trimmed(),
                                             e.message()));
        }
        // Reports rows written so far and the total, after each batch has been accepted.
        if (progress)
            progress(start + n, int(rows.size()));
    }
}

} // namespace

// Used for both the user's table and its shadow, so they have the same columns. On a table that
// already exists the statement changes nothing; bringing old columns up to date is left to
// prepareTable.
QString createSql(const QString& table) {
    // TEXT, not tinytext: rate names of real rate books run past 255 bytes.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table +
           QStringLiteral(" (id bigint(20) AUTO_INCREMENT NOT NULL PRIMARY KEY, Rascenka TEXT NOT NULL, Name "
                          "TEXT NOT NULL, Edizm TEXT NOT NULL, Price TEXT NOT NULL, rec TEXT NOT NULL, "
                          "link TEXT NOT NULL, mat TEXT NOT NULL, koef TEXT NOT NULL) "
                          "DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;");
}

PrepareResult prepareTable(mysql::Connection& c, const QString& database, const QString& accountKey) {
    const QString t = tableOf(accountKey);
    PrepareResult r;
    // Names are lowered because older tables may spell them differently. The bare accountKey is
    // bound as a value here, since information_schema stores names without quoting.
    auto columns = [&] {
        QSet<QString> have;
        for (const auto& row : c.rows(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                                     "TABLE_SCHEMA = ? AND TABLE_NAME = ?"),
                                      {database, accountKey}))
            have.insert(str(row.value(0)).toLower());
        return have;
    };
    QSet<QString> have = columns();
    // No columns means there is no such table. A table just created already has the full layout,
    // so the upgrade below is skipped.
    if (have.isEmpty()) {
        c.exec(createSql(t));
        r.created = true;
        return r;
    }
    // Adding id also numbers the rows already stored, which the ORDER BY id in readList and the
    // delete by id depend on.
    const QList<QPair<QString, QString>> wanted = {
        {QStringLiteral("id"), QStringLiteral("id bigint(20) AUTO_INCREMENT NOT NULL PRIMARY KEY FIRST")},
        {QStringLiteral("rec"), QStringLiteral("rec TEXT CHARACTER SET utf8mb4 NOT NULL")},
        {QStringLiteral("link"), QStringLiteral("link TEXT CHARACTER SET utf8mb4 NOT NULL")},
        {QStringLiteral("mat"), QStringLiteral("mat TEXT CHARACTER SET utf8mb4 NOT NULL")},
        {QStringLiteral("koef"), QStringLiteral("koef TEXT CHARACTER SET utf8mb4 NOT NULL")},
    };
    QStringList adds;
    for (const auto& w : wanted)
        if (!have.contains(w.first)) {
            adds << QStringLiteral("ADD COLUMN ") + w.second;
            r.added << w.first;
        }
    // Columns of an older table too narrow for ordinary names (tinytext: 255 bytes) or in a
    // character set short of utf8mb4 are widened in place; their rows stay.
    for (const auto& row : c.rows(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_SET_NAME FROM "
                                                 "information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?"),
                                  {database, accountKey})) {
        const QString name = str(row.value(0));
        int i = 0;
        // Finds the column's place in kColumns; i ends at the size for columns outside that list,
        // such as id, and those are left alone.
        while (i < kColumns.size() && kColumns[i].compare(name, Qt::CaseInsensitive) != 0)
            ++i;
        if (i == kColumns.size())
            continue;
        const QString type = str(row.value(1)).toLower();
        const bool narrow = type == QStringLiteral("tinytext") || type == QStringLiteral("varchar") ||
                            type == QStringLiteral("char");
        // Columns queued for adding are not in the table yet, so none is both added and modified
        // in the one ALTER.
        if (narrow || str(row.value(2)).toLower() != QStringLiteral("utf8mb4")) {
            adds << QStringLiteral("MODIFY COLUMN ") + kColumns[i] + QStringLiteral(" TEXT CHARACTER SET utf8mb4 NOT NULL");
            r.widened << kColumns[i];
        }
    }
    // The changes go in a single ALTER, and an up-to-date table gets none.
    if (!adds.isEmpty())
        c.exec(QStringLiteral("ALTER TABLE ") + t + QLatin1Char(' ') + adds.join(QStringLiteral(", ")));
    return r;
}

QVector<ServerRate> readList(mysql::Connection& c, const QString& accountKey, const RasFilter& filter) {
    const QString t = tableOf(accountKey);
    QString sql = QStringLiteral("SELECT id, Rascenka, Name, Edizm, Price, rec, link, mat, koef FROM ") + t;
    QVariantList values;
    // A filter without a prefix reads the whole list, just as the filter for all rows does.
    if (!filter.all() && !filter.prefix.isEmpty()) {
        // A kind "1" lists 1 and 1-…, never 10 or 11.
        QString like = filter.prefix;
        // The backslash must be escaped first; done last, it would double the ones just put before
        // % and _. A prefix "1_2" becomes "1\_2" and matches a real underscore only.
        like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        sql += QStringLiteral(" WHERE Rascenka = ? OR Rascenka LIKE ?");
        values << filter.prefix << like + QStringLiteral("-%");
    }
    sql += QStringLiteral(" ORDER BY id");
    QVector<ServerRate> out;
    // The fields are filled by position, so the SELECT list and ServerRate have to keep the same
    // order.
    for (const auto& row : c.rows(sql, values))
        out.push_back({str(row[0]), str(row[1]), str(row[2]), str(row[3]), str(row[4]), str(row[5]), str(row[6]),
                       str(row[7]), str(row[8])});
    return out;
}

bool isEmpty(mysql::Connection& c, const QString& accountKey) {
    // Fetches at most one row, so the answer costs the same for a long list.
    return c.rows(QStringLiteral("SELECT 1 FROM ") + tableOf(accountKey) + QStringLiteral(" LIMIT 1")).isEmpty();
}

// Replaces the whole list by building it aside. MySQL commits on each CREATE, DROP and RENAME, so
// a transaction could not undo these steps. If insertRows throws, the user's table has not been
// touched and the half-filled shadow waits for the next call to drop it. The ids in `rows` are not
// written: the server numbers the new list in row order.
void replaceList(mysql::Connection& c, const QString& accountKey, const QVector<ServerRate>& rows,
                 const Progress& progress) {
    const QString t = tableOf(accountKey), shadow = shadowOf(accountKey), old = oldOf(accountKey);
    // Leftovers of an interrupted run have to go first: a surviving shadow would keep its rows
    // beneath the new ones, and RENAME fails when the old name is taken.
    c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + shadow + QStringLiteral("; DROP TABLE IF EXISTS ") + old +
           QLatin1Char(';'));
    c.exec(createSql(shadow));
    insertRows(c, shadow, rows, progress);
    // RENAME needs its source to exist, so a user without a list gets an empty one to swap out.
    c.exec(createSql(t));
    // One atomic statement: readers see the old list or the new one.
    c.exec(QStringLiteral("RENAME TABLE ") + t + QStringLiteral(" TO ") + old + QStringLiteral(", ") + shadow +
           QStringLiteral(" TO ") + t);
    c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + old);
}

void deleteRate(mysql::Connection& c, const QString& accountKey, const QString& id) {
    c.prepare(QStringLiteral("DELETE FROM ") + tableOf(accountKey) + QStringLiteral(" WHERE id = ?")).execute({id});
}

void clearList(mysql::Connection& c, const QString& accountKey, SqlDb& price) {
    // The server goes first: if this throws, the local resources are still there. The table is not
    // created again here; prepareTable or replaceList does that.
    c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + tableOf(accountKey));
    SqlTransaction tx(price);
    price.exec(QStringLiteral("DROP TABLE IF EXISTS resurs_s;"));
    price.exec(resourceTableCreateSql(QStringLiteral("resurs_s")));
    tx.commit();
}

QString resourceTableOf(const QString& priceTable) {
    // checkedPriceTable vets the name first; whatever it accepts besides price2 uses resurs1.
    return checkedPriceTable(priceTable) == QStringLiteral("price2") ? QStringLiteral("resurs2") : QStringLiteral("resurs1");
}

namespace {

// id is left out so that the target numbers its rows itself, in the order of the SELECT.
const QString kPriceCols = QStringLiteral("edras,nameras,edizm,rub,dol,grn,br,tenge,rec,link,mat,koef");
// copyServerToLocal reads these columns by position, with ras at index 3, so reordering them
// breaks that copy.
const QString kResCols = QStringLiteral("name,edizm,cena,ras,val,koef,norma");

// Replaces a local table by rows, in the caller's transaction.
void refill(SqlDb& price, const QString& table, bool resources) {
    price.exec(QStringLiteral("DROP TABLE IF EXISTS ") + table + QLatin1Char(';'));
    price.exec(resources ? resourceTableCreateSql(table) : priceTableCreateSql(table));
}

} // namespace

void copyLocalToLocal(SqlDb& price, const QString& fromTable, const QString& toTable) {
    const QString from = checkedPriceTable(fromTable), to = checkedPriceTable(toTable);
    // Copying a table onto itself would drop the source before it is read.
    if (from == to)
        return;
    const QString fromRes = resourceTableOf(from), toRes = resourceTableOf(to);
    // The source tables are created beforehand so that the SELECTs find them even if nothing was
    // stored yet. An empty source then simply empties the target.
    price.exec(priceTableCreateSql(from));
    price.exec(resourceTableCreateSql(fromRes));
    SqlTransaction tx(price);
    refill(price, to, false);
    refill(price, toRes, true);
    // rec is copied as it stands, and so is ras in the next statement, so each resource still
    // finds its rate.
    price.exec(QStringLiteral("INSERT INTO ") + to + QStringLiteral(" (") + kPriceCols + QStringLiteral(") SELECT ") +
               kPriceCols + QStringLiteral(" FROM ") + from + QStringLiteral(" ORDER BY id;"));
    price.exec(QStringLiteral("INSERT INTO ") + toRes + QStringLiteral(" (") + kResCols + QStringLiteral(") SELECT ") +
               kResCols + QStringLiteral(" FROM ") + fromRes + QStringLiteral(" ORDER BY id;"));
    tx.commit();
}

void copyLocalToServer(SqlDb& price, const QString& fromTable, const QString& valutaColumn, mysql::Connection& c,
                       const QString& accountKey) {
    const QString from = checkedPriceTable(fromTable), valuta = checkedValutaColumn(valutaColumn);
    const QString fromRes = resourceTableOf(from);
    // Called only for its exception: a bad key stops the copy before the local database is
    // touched.
    tableOf(accountKey);
    price.exec(priceTableCreateSql(from));
    price.exec(resourceTableCreateSql(fromRes));
    QVector<ServerRate> rows;
    // Only the chosen currency column travels, because the server table has a single price.
    SqlStmt q = price.prepare(QStringLiteral("SELECT edras, nameras, edizm, ") + valuta +
                              QStringLiteral(", rec FROM ") + from + QStringLiteral(" ORDER BY id"));
    while (q.step())
        rows.push_back({QString(), q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), QString(), QString(), QString()});
    // An empty local list leaves the server list and resurs_s as they are.
    if (rows.isEmpty())
        return;
    // The server list is replaced first; resurs_s only after it succeeded.
    replaceList(c, accountKey, rows);
    SqlTransaction tx(price);
    refill(price, QStringLiteral("resurs_s"), true);
    price.exec(QStringLiteral("INSERT INTO resurs_s (") + kResCols + QStringLiteral(") SELECT ") + kResCols +
               QStringLiteral(" FROM ") + fromRes + QStringLiteral(" ORDER BY id;"));
    tx.commit();
}

bool copyServerToLocal(mysql::Connection& c, const QString& accountKey, SqlDb& price, const QString& toTable,
                       const QString& valutaColumn) {
    const QString to = checkedPriceTable(toTable), valuta = checkedValutaColumn(valutaColumn);
    const QString toRes = resourceTableOf(to);
    const QVector<ServerRate> rows = readList(c, accountKey, RasFilter::allRows());
    // An empty server list returns false before a local table is dropped.
    if (rows.isEmpty())
        return false;
    price.exec(resourceTableCreateSql(QStringLiteral("resurs_s")));
    // The copied rates are keyed 1..n; their resources follow their old keys to the new ones.
    QHash<QString, QString> newRec;
    // The first rate with a given rec gets its resources. Server recs 7, 9, 7 give the map 7 to 1
    // and 9 to 2; the third rate becomes key 3 without resources. Blank keys are not entered, so
    // resources with a blank ras match nothing.
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].rec.trimmed().isEmpty() && !newRec.contains(rows[i].rec.trimmed()))
            newRec.insert(rows[i].rec.trimmed(), QString::number(i + 1));
    SqlTransaction tx(price);
    refill(price, to, false);
    refill(price, toRes, true);
    // Prepared after refill, which drops and recreates the table it writes to. Columns not named
    // here, among them the other currencies, are not filled from the server.
    SqlStmt ins = price.prepare(QStringLiteral("INSERT INTO ") + to + QStringLiteral(" (nameras, edizm, ") + valuta +
                                QStringLiteral(", edras, rec) VALUES (?,?,?,?,?)"));
    for (int i = 0; i < rows.size(); ++i) {
        ins.bindAll({rows[i].name.trimmed(), rows[i].unit.trimmed(), rows[i].price.trimmed(),
                     rows[i].number.trimmed(), QString::number(i + 1)});
        ins.exec();
        ins.reset();
    }
    // resurs_s is only read: resourceTableOf yields resurs1 or resurs2, so the refill above cannot
    // have emptied it.
    SqlStmt res = price.prepare(QStringLiteral("SELECT ") + kResCols + QStringLiteral(" FROM resurs_s ORDER BY id"));
    SqlStmt put = price.prepare(QStringLiteral("INSERT INTO ") + toRes + QStringLiteral(" (") + kResCols +
                                QStringLiteral(") VALUES (?,?,?,?,?,?,?)"));
    while (res.step()) {
        const auto it = newRec.constFind(res.text(3).trimmed());
        if (it == newRec.constEnd())
            continue;  // a resource of no copied rate
        // Only ras is replaced by the new key; the other six values pass through unchanged.
        put.bindAll({res.text(0), res.text(1), res.text(2), it.value(), res.text(4), res.text(5), res.text(6)});
        put.exec();
        put.reset();
    }
    tx.commit();
    return true;
}

RateListData toRateList(const QVector<ServerRate>& rows, bool buildSections) {
    RateListData out;
    // Points into out.sections, which may move its elements when it grows. That holds because,
    // once a kind is found, only another kind appends there, and it resets the pointer at once.
    SectionNode* lastKind = nullptr;
    for (const ServerRate& s : rows) {
        RateRow r;
        r.id = s.id;
        r.number = s.number;
        r.name = s.name;
        r.rec = s.rec;
        r.koef = s.koef;
        r.unit = s.unit;
        r.price = s.price;
        const RateKind kind = r.kind();
        if (kind == RateKind::Kind) {
            // Kind rows show neither unit nor price. The values are moved aside, and fromRateRows
            // puts them back on saving.
            r.hiddenUnit = std::exchange(r.unit, QString());
            r.hiddenPrice = std::exchange(r.price, QString());
        }
        switch (kind) {
        case RateKind::Rate:
            break;
        case RateKind::SubKind:
            // Sub-kinds go under the latest kind: rows 1, 1-1 and 2, with 1-1 a sub-kind, give
            // section 1 holding 1-1, then section 2. A sub-kind before the first kind stands at
            // the top level.
            if (buildSections && lastKind)
                lastKind->children.append(SectionNode{r.number, r.name, {}});
            else if (buildSections)
                out.sections.append(SectionNode{r.number, r.name, {}});
            break;
        case RateKind::Kind:
            if (buildSections) {
                out.sections.append(SectionNode{r.number, r.name, {}});
                lastKind = &out.sections.last();
            }
            break;
        }
        out.rows.append(std::move(r));
    }
    return out;
}

QVector<ServerRate> fromRateRows(const QVector<RateRow>& rows) {
    QVector<ServerRate> out;
    out.reserve(rows.size());
    for (const RateRow& r : rows) {
        // Rows with neither number nor name are dropped, such as the blank one the grid shows for
        // an empty list.
        if (r.number.trimmed().isEmpty() && r.name.trimmed().isEmpty())
            continue;
        // What the grid did not show of a kind row goes back as it was stored.
        const QString unit = r.unit.trimmed().isEmpty() ? r.hiddenUnit : r.unit;
        // A value typed into the grid wins over the hidden one, which returns only while the cell
        // is blank.
        const QString price = r.price.trimmed().isEmpty() ? r.hiddenPrice : r.price;
        out.push_back({r.id, r.number, r.name, unit, price, r.rec, r.link, QString(), r.koef});
    }
    return out;
}

// Takes the highest key in use plus one: recs 3 and 12 with a ras of 15 give 16, and with no keys
// at all the result is 1. Text that is not a number converts to 0 and does not count. Nothing is
// reserved, so the new row must be in `rows` before the next call or the same key comes again.
QString nextRec(const QVector<RateRow>& rows, SqlDb& price) {
    qint64 top = 0;
    for (const RateRow& r : rows)
        top = std::max(top, r.rec.trimmed().toLongLong());
    price.exec(resourceTableCreateSql(QStringLiteral("resurs_s")));
    // Resources are searched too, since rows left behind by a removed rate would otherwise attach
    // themselves to the new one.
    SqlStmt q = price.prepare(QStringLiteral("SELECT ras FROM resurs_s"));
    while (q.step())
        top = std::max(top, q.text(0).trimmed().toLongLong());
    return QString::number(top + 1);
}

} // namespace vort::rates::server
