#include "online/MobileCash.h"

#include "platform/BaseCipher.h"
#include "dbstore/BatchMove.h"
#include "platform/FileUtil.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/Schema.h"
#include "platform/RuntimeDir.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "online/WebApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

namespace vort::online {

namespace {

const QString kWarn = QStringLiteral("Предупреждение");
const QString kErr = QStringLiteral("Ошибка");
const QString kOffline = QStringLiteral("Отсутствует подключение к интернету");
const QString kNoKey = QStringLiteral("Обмен с мобильной кассой возможен только с ключом учётной записи "
                                      "(латинские буквы, цифры и подчёркивание). Задайте его в установках.");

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

// Append-or-update by key between two schemas of one connection. With sameColumns a row of the
// same key is overwritten only when it describes the same party (bases that gave one key to two
// different parties keep both).
void copyByKey(SqlDb& db, const QString& from, const QString& to, const QString& table, const QString& key,
               const QStringList& sameColumns = {}) {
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

bool hasTable(SqlDb& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                     {table})
               .toInt() > 0;
}

// The state both sides last agreed on lives in the cash base, one row per phone row as the phone
// held it when last merged (or as it was sent to the phone), with the desktop row it stands for.
// Its presence says that an agreed state exists; an empty table is an agreed empty phone.
const QString kAgreed = QStringLiteral("mobile_sync");
const QString kAgreedCreate = schema::cashSync();

// A table the exchange merges: its key, the desktop schemas that hold it (the first one judges
// what the desktop changed) and, for parties, the columns that name the party.
struct SyncTable {
    QString table, key;
    QStringList desk, same;
};

const QList<SyncTable>& syncTables() {
    static const QList<SyncTable> t{
        {QStringLiteral("checks"), QStringLiteral("id"), {QStringLiteral("main")}, {}},
        {QStringLiteral("storage"), QStringLiteral("id"), {QStringLiteral("main")}, {}},
        {QStringLiteral("customer"), QStringLiteral("_id"), {QStringLiteral("main"), QStringLiteral("people")},
         {QStringLiteral("fio")}},
        {QStringLiteral("Object"), QStringLiteral("_id"), {QStringLiteral("main"), QStringLiteral("people")},
         {QStringLiteral("object"), QStringLiteral("fio")}},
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

// One table of the exchange copy against the state last agreed and the desktop. With adopt, the
// copy itself becomes the agreed state (a copy merged before the agreed state was kept). Returns
// the rows changed on both sides, where the desktop's were kept.
int mergeTable(SqlDb& db, const SyncTable& t, bool adopt) {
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
        return 0;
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
    };
    auto remove = [&](qint64 deskKey) {
        for (const QString& s : t.desk)
            db.exec(QStringLiteral("DELETE FROM %1.%2 WHERE %3 = ?1").arg(s, q(t.table), q(t.key)), {deskKey});
        desk.remove(deskKey);
    };

    int conflicts = 0;
    QMap<qint64, Agreed> next;
    for (auto it = agreed.begin(); it != agreed.end(); ++it) {
        const Agreed& a = *it;
        const auto d = desk.constFind(a.desk);
        const bool deskChanged = d == desk.cend() || !sameRow(a.row, *d);
        const auto p = phone.constFind(it.key());
        if (p == phone.cend()) {
            // Deleted on the phone: the desktop row goes only when the desktop left it as agreed.
            if (!deskChanged)
                remove(a.desk);
            else if (d != desk.cend())
                ++conflicts;
            continue;
        }
        if (!sameRow(a.row, *p)) {
            if (!deskChanged)
                write(a.desk, *p, false);
            else if (d == desk.cend() || !sameRow(*p, *d))
                ++conflicts;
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
                    ++conflicts;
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
    return conflicts;
}

// The agreed state exists in the cash base open on db (schema main).
bool agreedStateIn(SqlDb& db) { return db.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE name = ?1"), {kAgreed}).toInt() > 0; }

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

bool hasAgreedState(TModuleSQL& m) { return agreedStateIn(m.FDConnectionCash.db()); }

QList<AgreedRow> agreedRowsOf(const QString& snapshot) {
    SqlDb db;
    db.open(snapshot, true);
    QList<AgreedRow> out;
    for (const SyncTable& t : syncTables()) {
        QStringList cols;
        for (const QString& c : columnsOf(db, QStringLiteral("main"), t.table))
            if (c.toLower() != t.key.toLower())
                cols << c.toLower();
        if (cols.isEmpty())
            continue;
        const QMap<qint64, Row> rows = readRows(db, QStringLiteral("main"), t.table, t.key, cols);
        for (auto it = rows.begin(); it != rows.end(); ++it)
            out.append({t.table, it.key(), rowText(*it)});
    }
    return out;
}

void recordAgreedState(SqlDb& cash, const QList<AgreedRow>& rows) {
    SqlTransaction tr(cash);
    cash.exec(kAgreedCreate);
    cash.exec(QStringLiteral("DELETE FROM main.mobile_sync"));
    auto ins = cash.prepare(QStringLiteral("INSERT INTO main.mobile_sync (tbl, phone_id, desk_id, row) VALUES (?1, ?2, ?2, ?3)"));
    for (const AgreedRow& r : rows) {
        ins.reset();
        ins.bind(1, r.table).bind(2, r.key).bind(3, r.row);
        ins.exec();
    }
    tr.commit();
}

void dropAgreedState(const QString& snapshot) {
    SqlDb db;
    db.open(snapshot);
    db.exec(QStringLiteral("DROP TABLE IF EXISTS mobile_sync"));
}

int CompareZakazAndObject(TModuleSQL& m, const std::function<void()>& beforeCommit) {
    // The connections make missing files and tables and unseal sealed bases (into their working
    // copies); then they let go, so that one connection can change all three in one transaction.
    for (TSqlConnection* c : {&m.FDConnectionPeople, &m.FDConnectionCash, &m.FDConnectionCashMobail}) {
        c->open();
        c->release();
    }
    SqlDb db;
    db.open(m.FDConnectionCash.workFileName());
    db.exec(QStringLiteral("ATTACH DATABASE ? AS people"), {m.FDConnectionPeople.workFileName()});
    db.exec(QStringLiteral("ATTACH DATABASE ? AS mob"), {m.FDConnectionCashMobail.workFileName()});
    int conflicts = 0;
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
        if (hasTable(db, QStringLiteral("RequisiteZak")))
            for (const auto& [was, now] : moved) {
                db.exec(QStringLiteral("DELETE FROM main.RequisiteZak WHERE id = ?1"), {QString::number(now)});
                db.exec(QStringLiteral("UPDATE main.RequisiteZak SET id = ?2 WHERE id = ?1"),
                        {QString::number(was), QString::number(now)});
            }
        // The people base's parties into the cash base first.
        copyByKey(db, QStringLiteral("people"), QStringLiteral("main"), QStringLiteral("Customer"), id, customerSame);
        copyByKey(db, QStringLiteral("people"), QStringLiteral("main"), QStringLiteral("Object"), id, objectSame);
        // The phone's rows against the state both sides last agreed on: what the phone changed
        // since comes in, what the desktop changed stays. Without an agreed state the copy in
        // place is taken as it when the book holds movements (it was merged when it came); a
        // book without any takes the copy whole.
        const bool adopt = !agreedStateIn(db) &&
                           db.scalar(QStringLiteral("SELECT count(*) FROM main.cash")).toLongLong() > 0;
        db.exec(kAgreedCreate);
        for (const SyncTable& t : syncTables())
            conflicts += mergeTable(db, t, adopt);
        if (beforeCommit)
            beforeCommit();
        tr.commit();
    }
    db.exec(QStringLiteral("DETACH DATABASE mob"));
    db.exec(QStringLiteral("DETACH DATABASE people"));
    db.close();
    m.FDConnectionCash.sealNow();
    m.FDConnectionCashMobail.sealNow();
    return conflicts;
}

void checkMobileBase(const QString& path, const QString& accountKey) {
    const QString bad = QStringLiteral("Полученный файл не является базой кассы или повреждён");
    if (basecipher::isEncrypted(path)) {
        try {
            // The download is a temporary of ours: opened in place, readable by its owner only.
            basecipher::decryptTo(path, path, accountKey);
        } catch (const AppError&) {
            throw AppError(bad + QStringLiteral(" (не расшифровывается ключом учётной записи)"));
        }
    }
    if (!isSqliteFile(path))
        throw AppError(bad);
    try {
        SqlDb db;
        db.open(path, true);
        if (db.scalar(QStringLiteral("PRAGMA quick_check")).toString() != QStringLiteral("ok"))
            throw AppError(bad);
        for (const char* t : {"cash", "customer", "Object", "checks", "storage"})
            if (!hasTable(db, QString::fromLatin1(t)))
                throw AppError(bad);
    } catch (const SqlError&) {
        throw AppError(bad);
    }
}

bool TMobileCash::available() const {
    if (!env_.accountKey)
        return false;
    const QString key = env_.accountKey();
    return accountKeyPresent(key) && accountKeyUsable(key);
}

void TMobileCash::loadMobileCash() {
    IMessageService& msg = *env_.msg;
    // Without a key the base would go to a folder every key-less user shares.
    if (!available()) {
        msg.warning(kNoKey);
        return;
    }
    if (env_.online && !env_.online()) {
        msg.warning(kOffline);
        return;
    }
    if (msg.ask(QStringLiteral("Загрузить мобильную кассу"), QStringLiteral("Синхронизировать кассу с мобильной?")) !=
        Answer::Yes)
        return;
    const QString key = env_.accountKey ? env_.accountKey() : QString();
    const TWebApi api(env_.http());
    ExistsOutcome exists;
    env_.wait([&] { exists = api.existsCashbase(key); });
    if (!exists.ok) {
        msg.error(QStringLiteral("Ошибка запроса к серверу"));
        return;
    }
    if (!exists.exists) {
        msg.warning(QStringLiteral("Отсутствует база кассы на сервере"));
        return;
    }
    TModuleSQL& m = *env_.module;
    const QString target = m.FDConnectionCashMobail.fileName();
    // Downloads a killed run left beside the exchange copy go first.
    fileutil::removeStaleTemps(target);
    const QString temp = fileutil::tempPathFor(target);
    // The download is checked in the clear in the private runtime folder, never in the home.
    QString plain;
    std::optional<fileutil::FileSwap> swap;
    try {
        plain = fileutil::tempPathFor(runtimedir::path() + QStringLiteral("/mobile-download.db"));
        WebOutcome got;
        env_.wait([&] { got = api.downloadMobileCash(key, plain); });
        if (!got.ok)
            throw AppError(QStringLiteral("Файл не получен: ") + got.error);
        checkMobileBase(plain, key);
        const QByteArray bytes = fileutil::readAll(plain);
        QFile::remove(plain);
        // A cash base from before the agreed state was kept takes the copy it merged last as it.
        if (!hasAgreedState(m))
            CompareZakazAndObject(m);
        m.FDConnectionPeople.close();
        m.FDConnectionCash.close();
        m.FDConnectionCashMobail.close();
        // Written once the bases are closed: closing clears what killed runs left beside them.
        fileutil::writePrivateAtomic(temp, m.FDConnectionCashMobail.sealedBase() ? basecipher::encrypt(bytes, key) : bytes);
        // One rename puts the download in; the old copy stays linked aside until the merge has
        // gone through.
        swap.emplace(target);
        swap->swapIn(temp);
        const int conflicts = CompareZakazAndObject(m);
        swap->keep();
        swap.reset();
        if (env_.afterMerge)
            env_.afterMerge();
        msg.info(conflicts ? QStringLiteral("Сделано\n") + conflictNote(conflicts) : QStringLiteral("Сделано"),
                 QStringLiteral("Касса загружена"));
        if (env_.basesChanged)
            env_.basesChanged();
    } catch (const std::exception& e) {
        QFile::remove(temp);
        if (!plain.isEmpty())
            QFile::remove(plain);
        if (swap) {
            m.FDConnectionCashMobail.close();
            swap->undo();
            swap.reset();
        }
        try {
            m.FDConnectionCash.open();
        } catch (...) {
        }
        m.FDConnectionCashMobail.close();
        const auto* app = dynamic_cast<const AppError*>(&e);
        msg.error(QStringLiteral("Ошибка при загрузке базы") +
                  (app ? QStringLiteral("\n") + app->message() : QString()));
        if (env_.clearCustomer)
            env_.clearCustomer();
    }
}

void TMobileCash::postForAndroid() {
    IMessageService& msg = *env_.msg;
    // Without a key the base would go to a folder every key-less user shares.
    if (!available()) {
        msg.warning(kNoKey);
        return;
    }
    if (env_.online && !env_.online()) {
        msg.warning(kOffline);
        return;
    }
    if (msg.ask(QStringLiteral("Сохранить мобильную кассу"),
                QStringLiteral("Заменить мобильную кассу на базу с компьютера?")) != Answer::Yes)
        return;
    const QString key = env_.accountKey ? env_.accountKey() : QString();
    TModuleSQL& m = *env_.module;
    // A snapshot of the live base, sealed with the key, under the name the phone asks for.
    QString runtime;
    try {
        runtime = runtimedir::path();
    } catch (const AppError& e) {
        msg.error(e.message());
        return;
    }
    QTemporaryDir dir(runtime + QStringLiteral("/post-XXXXXX"));
    const QString snap = dir.filePath(QStringLiteral("cashbase.db"));
    WebOutcome sent;
    QList<AgreedRow> agreed;
    try {
        if (!accountKeyUsable(key))
            throw AppError(QStringLiteral("Ключ учётной записи не задан"));
        m.FDConnectionCash.db().backupTo(snap);
        // What the phone gets is what both sides agree on once it is on the server.
        agreed = agreedRowsOf(snap);
        dropAgreedState(snap);
        basecipher::encryptFile(snap, key);
        const TWebApi api(env_.http());
        env_.wait([&] { sent = api.postFile(key, snap); });
    } catch (const std::exception&) {
        sent = {};
    }
    if (!sent.ok && !sent.answered) {
        msg.error(QStringLiteral("Файл не отправлен"));
        return;
    }
    if (sent.ok) {
        try {
            recordAgreedState(m.FDConnectionCash.db(), agreed);
        } catch (const AppError& e) {
            msg.error(e.message());
        }
        msg.info(QStringLiteral("Готово"), kUploadedPhrase);
        if (env_.basesChanged)
            env_.basesChanged();
    } else {
        msg.error(QStringLiteral("Касса не загружена"), QStringLiteral("Проблема с сервером"));
    }
}

} // namespace vort::online
