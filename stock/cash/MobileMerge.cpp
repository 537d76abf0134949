#include "stock/cash/MobileMerge.h"

#include "dbstore/BatchMove.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/Schema.h"
#include "platform/Errors.h"
#include "platform/Sql.h"
#include "platform/StoredName.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vort::stock::cash {

namespace {

QString q(const QString& ident) { return QLatin1Char('"') + ident + QLatin1Char('"'); }

QStringList columnsOf(SqlDb& db, const QString& schema, const QString& table) {
    QStringList out;
    auto st = db.prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, q(table)));
    while (st.step())
        out << st.text(1);
    return out;
}

bool hasColumn(const QStringList& cols, const QString& c) {
    for (const QString& x : cols)
        if (x.compare(c, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Adds the missing columns of a group (TEXT) to schema.table.
void upgrade(SqlDb& db, const QString& schema, const QString& table, const QStringList& columns) {
    const QStringList have = columnsOf(db, schema, table);
    if (have.isEmpty())
        return;
    for (const QString& c : columns)
        if (!hasColumn(have, c))
            db.exec(QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN %3 TEXT;").arg(schema, q(table), c));
}

bool hasTable(SqlDb& db, const QString& schema, const QString& table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type='table' AND name=? COLLATE NOCASE")
                         .arg(schema),
                     {table})
               .toInt() > 0;
}

// Append-or-update by key between two schemas of one connection. With sameColumns a row of the
// same key is overwritten only when it describes the same party (bases that gave one key to two
// different parties keep both).
void copyByKey(SqlDb& db, const QString& from, const QString& to, const QString& table, const QString& key,
               const QStringList& sameColumns) {
    const QStringList src = columnsOf(db, from, table), dst = columnsOf(db, to, table);
    if (src.isEmpty() || dst.isEmpty())
        throw AppError(QStringLiteral("Таблица %1 отсутствует в базе").arg(table));
    QStringList dstCols, srcCols, updates, differs, same;
    QString keyCol;
    for (const QString& d : dst)
        for (const QString& s : src)
            if (s.compare(d, Qt::CaseInsensitive) == 0) {
                dstCols << q(d);
                srcCols << q(s);
                if (d.compare(key, Qt::CaseInsensitive) == 0) {
                    keyCol = q(d);
                } else {
                    updates << q(d) + QStringLiteral(" = excluded.") + q(d);
                    differs << q(d) + QStringLiteral(" IS NOT excluded.") + q(d);
                }
                for (const QString& c : sameColumns)
                    if (c.compare(d, Qt::CaseInsensitive) == 0)
                        same << QStringLiteral("%1.%2 IS excluded.%2").arg(q(table), q(d));
                break;
            }
    if (keyCol.isEmpty())
        throw AppError(QStringLiteral("В таблице %1 нет ключа %2").arg(table, key));
    QString sql = QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %4 FROM %5.%2 WHERE true ORDER BY rowid ON CONFLICT (%6) DO ")
                      .arg(to, q(table), dstCols.join(QStringLiteral(", ")), srcCols.join(QStringLiteral(", ")), from,
                           keyCol);
    if (updates.isEmpty()) {
        sql += QStringLiteral("NOTHING");
    } else {
        sql += QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", ")) + QStringLiteral(" WHERE (") +
               differs.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        if (!same.isEmpty())
            sql += QStringLiteral(" AND ") + same.join(QStringLiteral(" AND "));
    }
    db.exec(sql);
}

// The agreed state: one row per phone row as the phone held it when last merged (or as it was
// sent), with the desktop row it stands for; and, under the empty table name, the snapshot id it
// descends from (phone_id 0) and the digests of the copies merged or sent (desk_id: 0 merged,
// 1 sent). A table without rows is no agreed state.
const QString kAgreedCreate = schema::cashSync();
// The snapshot sent last and not yet confirmed: its rows, and under the empty table name its id
// (phone_id 0) and digest (phone_id 1).
const QString kSentCreate = schema::cashSent();
// The mark an uploaded snapshot carries, kept by the phone in its base.
const QString kMark = QStringLiteral("mobile_snapshot");
constexpr qint64 kLineage = 0;
constexpr int kKeptDigests = 200;

// A table the exchange merges: its key, the desktop schemas that hold it (the first one judges
// what the desktop changed) and, for parties, the columns that name the party.
struct SyncTable {
    QString table, key;
    QStringList desk, same;
    bool party = false;
};

const QList<SyncTable>& syncTables() {
    static const QList<SyncTable> t{
        {QStringLiteral("checks"), QStringLiteral("id"), {QStringLiteral("main")}, {}},
        {QStringLiteral("storage"), QStringLiteral("id"), {QStringLiteral("main")}, {}},
        {QStringLiteral("customer"), QStringLiteral("_id"), {QStringLiteral("main"), QStringLiteral("people")},
         {QStringLiteral("fio")}, true},
        {QStringLiteral("Object"), QStringLiteral("_id"), {QStringLiteral("main"), QStringLiteral("people")},
         {QStringLiteral("object"), QStringLiteral("fio")}, true},
        {QStringLiteral("cash"), QStringLiteral("_id"), {QStringLiteral("main")}, {}},
    };
    return t;
}

// A row by lower-case column name; NULL stays apart from the empty text.
using Row = QMap<QString, std::optional<QString>>;

QString rowText(const Row& r) {
    QJsonObject o;
    for (auto it = r.begin(); it != r.end(); ++it)
        o.insert(it.key(), it.value() ? QJsonValue(*it.value()) : QJsonValue(QJsonValue::Null));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

Row rowFromText(const QString& text) {
    Row r;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        r.insert(it.key(), it.value().isNull() ? std::optional<QString>() : std::optional<QString>(it.value().toString()));
    return r;
}

// Equal in every column both rows know.
bool sameRow(const Row& a, const Row& b) {
    for (auto it = a.begin(); it != a.end(); ++it)
        if (b.contains(it.key()) && b.value(it.key()) != it.value())
            return false;
    return true;
}

bool sameParty(const Row& a, const Row& b, const QStringList& same) {
    for (const QString& c : same)
        if (a.value(c.toLower()) != b.value(c.toLower()))
            return false;
    return true;
}

// The rows of schema.table by key, over the given columns (lower-case names).
QMap<qint64, Row> readRows(SqlDb& db, const QString& schema, const QString& table, const QString& key,
                           const QStringList& cols) {
    QStringList sel{q(key)};
    for (const QString& c : cols)
        sel << q(c);
    QMap<qint64, Row> out;
    auto st = db.prepare(QStringLiteral("SELECT %1 FROM %2.%3 WHERE %4 IS NOT NULL ORDER BY rowid")
                             .arg(sel.join(QStringLiteral(", ")), schema, q(table), q(key)));
    while (st.step()) {
        Row r;
        for (int i = 0; i < cols.size(); ++i)
            r.insert(cols[i], st.isNull(i + 1) ? std::optional<QString>() : std::optional<QString>(st.text(i + 1)));
        out.insert(st.int64(0), r);
    }
    return out;
}

QStringList lowerColumns(SqlDb& db, const QString& schema, const QString& table) {
    QStringList out;
    for (const QString& c : columnsOf(db, schema, table))
        out << c.toLower();
    return out;
}

// The rows of every exchanged table of schema (all columns but the key).
struct TableRows {
    const SyncTable* t;
    QMap<qint64, Row> rows;
};
QList<TableRows> exchangedRows(SqlDb& db, const QString& schema) {
    QList<TableRows> out;
    for (const SyncTable& t : syncTables()) {
        QStringList cols;
        for (const QString& c : lowerColumns(db, schema, t.table))
            if (c != t.key.toLower())
                cols << c;
        out.append({&t, cols.isEmpty() ? QMap<qint64, Row>() : readRows(db, schema, t.table, t.key, cols)});
    }
    return out;
}

// What a copy holds, told apart from every other whatever its file layout or seal.
QString digestOf(const QList<TableRows>& tables) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const TableRows& t : tables)
        for (auto it = t.rows.begin(); it != t.rows.end(); ++it)
            h.addData((t.t->table + QChar(0x1f) + QString::number(it.key()) + QChar(0x1f) + rowText(*it) +
                       QLatin1Char('\n'))
                          .toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

struct Agreed {
    qint64 desk = 0;
    Row row;
};

QMap<qint64, Agreed> readAgreed(SqlDb& db, const QString& table) {
    QMap<qint64, Agreed> out;
    auto st = db.prepare(QStringLiteral("SELECT phone_id, desk_id, row FROM main.mobile_sync WHERE tbl = ?1"));
    st.bind(1, table);
    while (st.step())
        out.insert(st.int64(0), {st.int64(1), rowFromText(st.text(2))});
    return out;
}

void writeAgreed(SqlDb& db, const QString& table, const QMap<qint64, Agreed>& rows) {
    db.exec(QStringLiteral("DELETE FROM main.mobile_sync WHERE tbl = ?1"), {table});
    auto ins = db.prepare(QStringLiteral("INSERT INTO main.mobile_sync (tbl, phone_id, desk_id, row) VALUES (?1, ?2, ?3, ?4)"));
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        ins.reset();
        ins.bind(1, table).bind(2, it.key()).bind(3, it.value().desk).bind(4, rowText(it.value().row));
        ins.exec();
    }
}

// What the cash base keeps of the exchange besides the agreed rows.
struct ExchangeState {
    bool agreed = false;               // mobile_sync holds rows
    std::optional<QString> lineage;    // the snapshot the agreed state descends from
    QMap<QString, int> seen;           // digest -> 0 merged, 1 sent
    std::optional<QString> sentId, sentDigest;
};

ExchangeState readState(SqlDb& db) {
    ExchangeState s;
    s.agreed = db.scalar(QStringLiteral("SELECT count(*) FROM main.mobile_sync")).toLongLong() > 0;
    {
        auto st = db.prepare(QStringLiteral("SELECT phone_id, desk_id, row FROM main.mobile_sync WHERE tbl = '' ORDER BY phone_id"));
        while (st.step()) {
            if (st.int64(0) == kLineage)
                s.lineage = st.text(2);
            else
                s.seen.insert(st.text(2), int(st.int64(1)));
        }
    }
    auto st = db.prepare(QStringLiteral("SELECT phone_id, row FROM main.mobile_sent WHERE tbl = '' ORDER BY phone_id"));
    while (st.step())
        (st.int64(0) == 0 ? s.sentId : s.sentDigest) = st.text(1);
    return s;
}

void setLineage(SqlDb& db, const std::optional<QString>& id) {
    db.exec(QStringLiteral("DELETE FROM main.mobile_sync WHERE tbl = '' AND phone_id = 0"));
    if (id)
        db.exec(QStringLiteral("INSERT INTO main.mobile_sync (tbl, phone_id, desk_id, row) VALUES ('', 0, 0, ?1)"), {*id});
}

// Remembers a copy as merged (0) or sent (1); the oldest digests beyond a few hundred go.
void rememberDigest(SqlDb& db, const QString& digest, int kind) {
    db.exec(QStringLiteral("DELETE FROM main.mobile_sync WHERE tbl = '' AND phone_id > 0 AND row = ?1"), {digest});
    const qint64 next =
        db.scalar(QStringLiteral("SELECT coalesce(max(phone_id), 0) + 1 FROM main.mobile_sync WHERE tbl = ''")).toLongLong();
    db.exec(QStringLiteral("INSERT INTO main.mobile_sync (tbl, phone_id, desk_id, row) VALUES ('', ?1, ?2, ?3)"),
            {std::max<qint64>(next, 1), kind, digest});
    db.exec(QStringLiteral("DELETE FROM main.mobile_sync WHERE tbl = '' AND phone_id > 0 AND phone_id <= "
                           "(SELECT max(phone_id) FROM main.mobile_sync WHERE tbl = '') - ?1"),
            {kKeptDigests});
}

// The snapshot sent and not confirmed becomes the agreed state.
void promoteSent(SqlDb& db, const ExchangeState& s) {
    if (!s.sentId)
        return;
    db.exec(QStringLiteral("DELETE FROM main.mobile_sync WHERE tbl <> ''"));
    db.exec(QStringLiteral("INSERT INTO main.mobile_sync (tbl, phone_id, desk_id, row) "
                           "SELECT tbl, phone_id, phone_id, row FROM main.mobile_sent WHERE tbl <> '' ORDER BY rowid"));
    setLineage(db, s.sentId);
    if (s.sentDigest)
        rememberDigest(db, *s.sentDigest, 1);
    db.exec(QStringLiteral("DELETE FROM main.mobile_sent"));
}

// Names in use that keep a party the phone deleted. A name matches in its stored or shown form,
// also with the legal-data line appended after ", ".
struct NamesInUse {
    bool unknown = false;  // the journal could not be read: every party stays
    QList<QPair<QString, QString>> pairs;  // customer, object (either may be empty)

    static bool sameName(const QString& used, const QString& stored) {
        if (stored.isEmpty())
            return used.isEmpty();
        for (const QString& n : {stored, shownName(stored)})
            if (used == n || used.startsWith(n + QStringLiteral(", ")))
                return true;
        return false;
    }
    bool namesCustomer(const QString& fio) const {
        for (const auto& p : pairs)
            if (!p.first.isEmpty() && sameName(p.first, fio))
                return true;
        return false;
    }
    bool namesObject(const QString& object, const QString& fio) const {
        for (const auto& p : pairs)
            if (!p.second.isEmpty() && sameName(p.second, object) && sameName(p.first, fio))
                return true;
        return false;
    }
};

NamesInUse namesOutsideTheCashBase(TModuleSQL& m, const TDocParties& doc) {
    NamesInUse n;
    n.pairs.append({doc.customer, doc.object});
    try {
        SqlDb& j = m.FDConnectionMyDoc.db();
        for (const char* t : {"documents", "drafts"}) {
            if (j.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
                         {QString::fromLatin1(t)})
                    .toInt() == 0)
                continue;
            for (const QStringList& r :
                 j.rows(QStringLiteral("SELECT coalesce(client, ''), coalesce(object, '') FROM %1 ORDER BY id").arg(QString::fromLatin1(t))))
                n.pairs.append({r.value(0), r.value(1)});
        }
    } catch (const std::exception&) {
        n.unknown = true;
    }
    return n;
}

bool cashBaseNames(SqlDb& db, const QString& customer, const std::optional<QString>& object) {
    for (const char* t : {"cash", "storage"}) {
        const QString table = QString::fromLatin1(t);
        if (!hasTable(db, QStringLiteral("main"), table))
            continue;
        const QVariant hit =
            object ? db.scalar(QStringLiteral("SELECT count(*) FROM main.%1 WHERE customer = ?1 AND object = ?2").arg(table),
                               {customer, *object})
                   : db.scalar(QStringLiteral("SELECT count(*) FROM main.%1 WHERE customer = ?1").arg(table), {customer});
        if (hit.toLongLong() > 0)
            return true;
    }
    if (!object)
        for (const char* s : {"main", "people"})
            if (db.scalar(QStringLiteral("SELECT count(*) FROM %1.Object WHERE fio = ?1").arg(QString::fromLatin1(s)), {customer})
                    .toLongLong() > 0)
                return true;
    return false;
}

// A party row the phone deleted while the desktop left it as agreed: removed after every table
// is merged, unless something still names it.
struct PendingRemoval {
    const SyncTable* t;
    qint64 deskKey;
    Row row;
};

struct MergeResult {
    int conflicts = 0;
    int changes = 0;
};

// One table of the exchange copy against the state last agreed and the desktop. With adopt, the
// copy itself becomes the agreed state. Party rows the phone deleted go to removals.
MergeResult mergeTable(SqlDb& db, const SyncTable& t, bool adopt, QList<PendingRemoval>& removals) {
    const QStringList phoneCols = lowerColumns(db, QStringLiteral("mob"), t.table);
    const QStringList deskCols = lowerColumns(db, t.desk.first(), t.table);
    if (phoneCols.isEmpty() || deskCols.isEmpty())
        throw AppError(QStringLiteral("Таблица %1 отсутствует в базе").arg(t.table));
    const QString key = t.key.toLower();
    QStringList cols;
    for (const QString& c : phoneCols)
        if (c != key && deskCols.contains(c))
            cols << c;
    const QMap<qint64, Row> phone = readRows(db, QStringLiteral("mob"), t.table, t.key, cols);
    QMap<qint64, Row> desk = readRows(db, t.desk.first(), t.table, t.key, cols);
    MergeResult res;
    if (adopt) {
        QMap<qint64, Agreed> agreed;
        for (auto it = phone.begin(); it != phone.end(); ++it) {
            // A party that the desktop holds under another name at this key was never this row.
            const auto d = desk.constFind(it.key());
            if (!t.same.isEmpty() && d != desk.cend() && !sameParty(*d, *it, t.same))
                continue;
            agreed.insert(it.key(), {it.key(), *it});
        }
        writeAgreed(db, t.table, agreed);
        return res;
    }
    const QMap<qint64, Agreed> agreed = readAgreed(db, t.table);
    QSet<qint64> taken;  // desktop keys in use or standing for a phone row
    for (const Agreed& a : agreed)
        taken.insert(a.desk);
    QMap<QString, QStringList> schemaCols;
    for (const QString& s : t.desk) {
        schemaCols[s] = lowerColumns(db, s, t.table);
        auto st = db.prepare(QStringLiteral("SELECT %1 FROM %2.%3 WHERE %1 IS NOT NULL").arg(q(t.key), s, q(t.table)));
        while (st.step())
            taken.insert(st.int64(0));
    }
    auto write = [&](qint64 deskKey, const Row& r, bool insert) {
        for (const QString& s : t.desk) {
            QStringList names, marks, sets;
            QVariantList values{deskKey};
            for (const QString& c : cols)
                if (schemaCols[s].contains(c)) {
                    names << q(c);
                    values << (r.value(c) ? QVariant(*r.value(c)) : QVariant());
                    marks << QStringLiteral("?%1").arg(values.size());
                    sets << q(c) + QStringLiteral(" = ?%1").arg(values.size());
                }
            const bool exists =
                db.scalar(QStringLiteral("SELECT count(*) FROM %1.%2 WHERE %3 = ?1").arg(s, q(t.table), q(t.key)), {deskKey})
                    .toInt() > 0;
            if (exists && !insert)
                db.exec(QStringLiteral("UPDATE %1.%2 SET %3 WHERE %4 = ?1")
                            .arg(s, q(t.table), sets.join(QStringLiteral(", ")), q(t.key)),
                        values);
            else if (!exists)
                db.exec(QStringLiteral("INSERT INTO %1.%2 (%3, %4) VALUES (?1, %5)")
                            .arg(s, q(t.table), q(t.key), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                        values);
        }
        desk[deskKey] = r;
        taken.insert(deskKey);
        ++res.changes;
    };

    QMap<qint64, Agreed> next;
    for (auto it = agreed.begin(); it != agreed.end(); ++it) {
        const Agreed& a = *it;
        const auto d = desk.constFind(a.desk);
        const bool deskChanged = d == desk.cend() || !sameRow(a.row, *d);
        const auto p = phone.constFind(it.key());
        if (p == phone.cend()) {
            // Deleted on the phone: the desktop row goes only when the desktop left it as agreed.
            if (!deskChanged) {
                if (t.party) {
                    removals.append({&t, a.desk, *d});
                } else {
                    db.exec(QStringLiteral("DELETE FROM main.%1 WHERE %2 = ?1").arg(q(t.table), q(t.key)), {a.desk});
                    desk.remove(a.desk);
                    ++res.changes;
                }
            } else if (d != desk.cend()) {
                ++res.conflicts;
            }
            continue;
        }
        if (!sameRow(a.row, *p)) {
            if (!deskChanged)
                write(a.desk, *p, false);
            else if (d == desk.cend() || !sameRow(*p, *d))
                ++res.conflicts;
        }
        next.insert(it.key(), {a.desk, *p});
    }
    // Rows new on the phone are added; they never take the place of a desktop row.
    QList<qint64> fresh;
    QSet<qint64> used;
    for (const Agreed& a : next)
        used.insert(a.desk);
    for (auto it = phone.begin(); it != phone.end(); ++it) {
        if (agreed.contains(it.key()))
            continue;
        // The same row under the same key on both sides (both had it before any agreed state).
        const auto d = desk.constFind(it.key());
        if (d != desk.cend() && !used.contains(it.key()) && sameRow(*it, *d)) {
            next.insert(it.key(), {it.key(), *it});
            used.insert(it.key());
            continue;
        }
        // A new party of a name the desktop already has is that party.
        if (!t.same.isEmpty()) {
            std::optional<qint64> match;
            for (auto dk = desk.begin(); dk != desk.end() && !match; ++dk)
                if (!used.contains(dk.key()) && sameParty(*dk, *it, t.same))
                    match = dk.key();
            if (match) {
                if (!sameRow(*it, desk[*match]))
                    ++res.conflicts;
                next.insert(it.key(), {*match, *it});
                used.insert(*match);
                continue;
            }
        }
        fresh << it.key();
    }
    qint64 top = 0;
    for (qint64 k : taken)
        top = std::max(top, k);
    for (qint64 k : phone.keys())
        top = std::max(top, k);
    for (const QString& s : t.desk)
        if (db.scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = 'sqlite_sequence'").arg(s)).toInt() > 0)
            top = std::max(top, db.scalar(QStringLiteral("SELECT coalesce(max(seq), 0) FROM %1.sqlite_sequence "
                                                         "WHERE name = ?1 COLLATE NOCASE")
                                              .arg(s),
                                          {t.table})
                                    .toLongLong());
    QList<qint64> moved;
    for (qint64 k : fresh)
        if (!taken.contains(k)) {
            write(k, phone[k], true);
            next.insert(k, {k, phone[k]});
        } else {
            moved << k;
        }
    for (qint64 k : moved) {
        write(++top, phone[k], true);
        next.insert(k, {top, phone[k]});
    }
    writeAgreed(db, t.table, next);
    return res;
}

// Objects first, so that an object kept keeps its customer.
int applyRemovals(SqlDb& db, QList<PendingRemoval> removals, const NamesInUse& names, int& changes) {
    std::stable_sort(removals.begin(), removals.end(), [](const PendingRemoval& a, const PendingRemoval& b) {
        return a.t->same.size() > b.t->same.size();
    });
    int kept = 0;
    for (const PendingRemoval& r : removals) {
        const QString fio = r.row.value(QStringLiteral("fio")).value_or(QString());
        const bool object = r.t->same.size() > 1;
        const QString name = r.row.value(QStringLiteral("object")).value_or(QString());
        const bool named =
            names.unknown ||
            (object ? names.namesObject(name, fio) || cashBaseNames(db, fio, name)
                    : names.namesCustomer(fio) || cashBaseNames(db, fio, std::nullopt));
        if (named) {
            ++kept;
            continue;
        }
        for (const QString& s : r.t->desk)
            db.exec(QStringLiteral("DELETE FROM %1.%2 WHERE %3 = ?1").arg(s, q(r.t->table), q(r.t->key)), {r.deskKey});
        ++changes;
    }
    return kept;
}

std::optional<QString> markOf(SqlDb& db, const QString& schema) {
    if (!hasTable(db, schema, kMark))
        return std::nullopt;
    auto st = db.prepare(QStringLiteral("SELECT id FROM %1.%2 ORDER BY rowid LIMIT 1").arg(schema, kMark));
    if (!st.step() || st.isNull(0) || st.text(0).isEmpty())
        return std::nullopt;
    return st.text(0);
}

bool noRows(const QList<TableRows>& tables) {
    for (const TableRows& t : tables)
        if (!t.rows.isEmpty())
            return false;
    return true;
}

} // namespace

QString conflictNote(int conflicts) {
    if (conflicts <= 0)
        return {};
    const int n10 = conflicts % 10, n100 = conflicts % 100;
    const bool one = n10 == 1 && n100 != 11;
    const bool few = n10 >= 2 && n10 <= 4 && (n100 < 12 || n100 > 14);
    return QStringLiteral("%1 %2 и на телефоне, и на компьютере: оставлены данные компьютера")
        .arg(conflicts)
        .arg(one ? QStringLiteral("запись изменена") : few ? QStringLiteral("записи изменены")
                                                           : QStringLiteral("записей изменены"));
}

QString mergeNote(const TMergeOutcome& o, MergeCall call) {
    QStringList lines;
    if (o.conflicts)
        lines << conflictNote(o.conflicts);
    if (o.keptNamed)
        lines << QStringLiteral("Удалённых на телефоне заказчиков и объектов оставлено, так как на них ссылаются "
                                "документы, журнал или касса: %1")
                     .arg(o.keptNamed);
    if (call == MergeCall::Download) {
        switch (o.verdict) {
        case CopyVerdict::Merged:
        case CopyVerdict::Taken:
            if (!o.changes && !o.conflicts && !o.keptNamed)
                lines << QStringLiteral("Нового в мобильной кассе нет");
            break;
        case CopyVerdict::Adopted:
            lines << QStringLiteral("Касса компьютера уже ведётся: мобильная касса принята как общее состояние, "
                                    "записи не изменены");
            break;
        case CopyVerdict::Empty:
            lines << QStringLiteral("Мобильная касса пуста: записи не изменены");
            break;
        case CopyVerdict::Seen:
            lines << QStringLiteral("Эта мобильная касса уже загружена: нового нет");
            break;
        case CopyVerdict::OwnUpload:
            lines << QStringLiteral("На сервере касса, отправленная с компьютера: нового с телефона нет");
            break;
        case CopyVerdict::Stale:
            lines << QStringLiteral("Мобильная касса старше кассы, отправленной с компьютера последней, или сделана "
                                    "из другой кассы: записи не изменены");
            break;
        case CopyVerdict::Unmarked:
            lines << QStringLiteral("Мобильная касса сделана не из кассы, отправленной с компьютера последней: "
                                    "записи не изменены");
            break;
        case CopyVerdict::NotHere:
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

TSnapshot prepareSnapshot(SqlDb& cash, const QString& file) {
    cash.backupTo(file);
    TSnapshot s;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<TableRows> rows;
    {
        SqlDb db;
        db.open(file);
        SqlTransaction tr(db);
        // The agreed state is the desktop's own: the phone gets the rows and the mark.
        db.exec(QStringLiteral("DROP TABLE IF EXISTS mobile_sync"));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS mobile_sent"));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kMark);
        db.exec(QStringLiteral("CREATE TABLE ") + kMark + QStringLiteral(" (id TEXT)"));
        db.exec(QStringLiteral("INSERT INTO ") + kMark + QStringLiteral(" (id) VALUES (?1)"), {s.id});
        rows = exchangedRows(db, QStringLiteral("main"));
        tr.commit();
    }
    s.digest = digestOf(rows);
    SqlTransaction tr(cash);
    cash.exec(kSentCreate);
    cash.exec(QStringLiteral("DELETE FROM main.mobile_sent"));
    auto ins = cash.prepare(QStringLiteral("INSERT INTO main.mobile_sent (tbl, phone_id, row) VALUES (?1, ?2, ?3)"));
    auto put = [&](const QString& tbl, qint64 key, const QString& row) {
        ins.reset();
        ins.bind(1, tbl).bind(2, key).bind(3, row);
        ins.exec();
    };
    put(QString(), 0, s.id);
    put(QString(), 1, s.digest);
    for (const TableRows& t : rows)
        for (auto it = t.rows.begin(); it != t.rows.end(); ++it)
            put(t.t->table, it.key(), rowText(*it));
    tr.commit();
    return s;
}

void confirmSnapshot(SqlDb& cash, const QString& id) {
    SqlTransaction tr(cash);
    cash.exec(kAgreedCreate);
    cash.exec(kSentCreate);
    const ExchangeState s = readState(cash);
    if (s.sentId != id)
        return;
    promoteSent(cash, s);
    tr.commit();
}

TMergeOutcome mergeMobileCopy(TModuleSQL& m, MergeCall call, const TDocParties& doc,
                              const std::function<void()>& beforeCommit) {
    const NamesInUse names = namesOutsideTheCashBase(m, doc);
    // The connections make missing files and tables and unseal sealed bases (into their working
    // copies); then they let go, so that one connection can change all three in one transaction.
    for (TSqlConnection* c : {&m.FDConnectionPeople, &m.FDConnectionCash, &m.FDConnectionCashMobail}) {
        c->open();
        c->release();
    }
    SqlDb db;
    db.open(m.FDConnectionCash.workFileName());
    db.attach(m.FDConnectionPeople.workFileName(), QStringLiteral("people"));
    db.attach(m.FDConnectionCashMobail.workFileName(), QStringLiteral("mob"));
    TMergeOutcome out;
    {
        SqlTransaction tr(db);
        const QStringList address{QStringLiteral("Region"), QStringLiteral("City"), QStringLiteral("Area"),
                                  QStringLiteral("Street"), QStringLiteral("House")};
        upgrade(db, QStringLiteral("people"), QStringLiteral("customer"), address);
        upgrade(db, QStringLiteral("main"), QStringLiteral("customer"), address);
        upgrade(db, QStringLiteral("main"), QStringLiteral("customer"),
                {QStringLiteral("address"), QStringLiteral("fax"), QStringLiteral("okpo"), QStringLiteral("function"),
                 QStringLiteral("numroom")});
        upgrade(db, QStringLiteral("main"), QStringLiteral("Object"),
                {QStringLiteral("namebuild"), QStringLiteral("addressbuild")});
        upgrade(db, QStringLiteral("main"), QStringLiteral("Requisite"), {QStringLiteral("fax"), QStringLiteral("okpo")});
        upgrade(db, QStringLiteral("main"), QStringLiteral("cash"), {QStringLiteral("cheki")});

        const QString id = QStringLiteral("_id");
        const QStringList customerSame{QStringLiteral("fio")}, objectSame{QStringLiteral("object"), QStringLiteral("fio")};
        const QStringList all{QStringLiteral("main"), QStringLiteral("people"), QStringLiteral("mob")};
        const QString customer = QStringLiteral("Customer"), object = QStringLiteral("Object");
        // A party whose key holds a different party on the other side moves to a key free in all
        // three bases before it is copied: nothing is overwritten by a namesake key.
        const auto moved =
            rekeyPartyConflicts(db, QStringLiteral("people"), {QStringLiteral("main")}, customer, id, customerSame, all);
        rekeyPartyConflicts(db, QStringLiteral("people"), {QStringLiteral("main")}, object, id, objectSame, all);
        if (hasTable(db, QStringLiteral("main"), QStringLiteral("RequisiteZak")))
            for (const auto& [was, now] : moved) {
                db.exec(QStringLiteral("DELETE FROM main.RequisiteZak WHERE id = ?1"), {QString::number(now)});
                db.exec(QStringLiteral("UPDATE main.RequisiteZak SET id = ?2 WHERE id = ?1"),
                        {QString::number(was), QString::number(now)});
            }
        // The people base's parties into the cash base first.
        copyByKey(db, QStringLiteral("people"), QStringLiteral("main"), customer, id, customerSame);
        copyByKey(db, QStringLiteral("people"), QStringLiteral("main"), object, id, objectSame);

        db.exec(kAgreedCreate);
        db.exec(kSentCreate);
        ExchangeState state = readState(db);
        const std::optional<QString> mark = markOf(db, QStringLiteral("mob"));
        const QList<TableRows> copyRows = exchangedRows(db, QStringLiteral("mob"));
        const QString digest = digestOf(copyRows);
        const bool movements = db.scalar(QStringLiteral("SELECT count(*) FROM main.cash")).toLongLong() > 0;

        // What may be done with the copy: merge against the agreed state, start the exchange
        // with it, or nothing.
        enum class Way { Nothing, Merge, Start } way = Way::Nothing;
        if (!mark && noRows(copyRows)) {
            out.verdict = CopyVerdict::Empty;
        } else if (call == MergeCall::BeforeDownload) {
            // A cash base from before the agreed state was kept takes the copy it merged last
            // as that state, so that the download is merged against it.
            if (!state.agreed && !mark && movements)
                way = Way::Start;
        } else {
            // A copy of the snapshot sent last proves the phone got it.
            if (mark && state.sentId && *mark == *state.sentId) {
                promoteSent(db, state);
                state = readState(db);
            }
            if (state.agreed) {
                if (mark && state.lineage && *mark == *state.lineage)
                    way = Way::Merge;
                else if (!mark && !state.lineage && call == MergeCall::Download)
                    way = Way::Merge;  // an exchange from before snapshots were marked
                else
                    out.verdict = mark ? CopyVerdict::Stale : CopyVerdict::Unmarked;
            } else if (call == MergeCall::Download) {
                way = Way::Start;
            }
            if (way != Way::Nothing && state.seen.contains(digest)) {
                out.verdict = state.seen.value(digest) == 1 ? CopyVerdict::OwnUpload : CopyVerdict::Seen;
                way = Way::Nothing;
            }
        }
        if (way != Way::Nothing) {
            // Without an agreed state a book with movements takes the copy as that state (its
            // rows and the phone's cannot be told apart); a book without any takes its rows.
            const bool adopt = way == Way::Start && movements;
            out.verdict = way == Way::Merge ? CopyVerdict::Merged : adopt ? CopyVerdict::Adopted : CopyVerdict::Taken;
            QList<PendingRemoval> removals;
            for (const SyncTable& t : syncTables()) {
                const MergeResult r = mergeTable(db, t, adopt, removals);
                out.conflicts += r.conflicts;
                out.changes += r.changes;
            }
            out.keptNamed = applyRemovals(db, removals, names, out.changes);
            if (way == Way::Start)
                setLineage(db, mark);
            rememberDigest(db, digest, 0);
        }
        if (beforeCommit)
            beforeCommit();
        tr.commit();
    }
    db.exec(QStringLiteral("DETACH DATABASE mob"));
    db.exec(QStringLiteral("DETACH DATABASE people"));
    db.close();
    m.FDConnectionCash.sealNow();
    m.FDConnectionCashMobail.sealNow();
    return out;
}

} // namespace vort::stock::cash
