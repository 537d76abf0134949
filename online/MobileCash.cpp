#include "online/MobileCash.h"

#include "platform/BaseCipher.h"
#include "dbstore/BatchMove.h"
#include "platform/FileUtil.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/RuntimeDir.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "online/WebApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

} // namespace

void CompareZakazAndObject(TModuleSQL& m, const std::function<void()>& beforeCommit) {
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
        copyByKey(db, QStringLiteral("mob"), QStringLiteral("main"), QStringLiteral("checks"), QStringLiteral("id"));
        copyByKey(db, QStringLiteral("mob"), QStringLiteral("main"), QStringLiteral("storage"), QStringLiteral("id"));
        // The phone's parties: a phone row never overwrites a different party of the desktop; it
        // moves (in the exchange copy too, so that the next merge finds it there) to a free key.
        const QStringList desk{QStringLiteral("people"), QStringLiteral("main")};
        rekeyPartyConflicts(db, QStringLiteral("mob"), desk, customer, id, customerSame, all);
        rekeyPartyConflicts(db, QStringLiteral("mob"), desk, object, id, objectSame, all);
        copyByKey(db, QStringLiteral("mob"), QStringLiteral("people"), customer, id, customerSame);
        copyByKey(db, QStringLiteral("mob"), QStringLiteral("main"), customer, id, customerSame);
        copyByKey(db, QStringLiteral("mob"), QStringLiteral("main"), object, id, objectSame);
        copyByKey(db, QStringLiteral("mob"), QStringLiteral("people"), object, id, objectSame);
        copyByKey(db, QStringLiteral("mob"), QStringLiteral("main"), QStringLiteral("cash"), id);
        if (beforeCommit)
            beforeCommit();
        tr.commit();
    }
    db.exec(QStringLiteral("DETACH DATABASE mob"));
    db.exec(QStringLiteral("DETACH DATABASE people"));
    db.close();
    m.FDConnectionCash.sealNow();
    m.FDConnectionCashMobail.sealNow();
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

void TMobileCash::NGetMobailClick() {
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
        m.FDConnectionPeople.close();
        m.FDConnectionCash.close();
        m.FDConnectionCashMobail.close();
        // Written once the bases are closed: closing clears what killed runs left beside them.
        fileutil::writePrivateAtomic(temp, m.FDConnectionCashMobail.sealedBase() ? basecipher::encrypt(bytes, key) : bytes);
        // One rename puts the download in; the old copy stays linked aside until the merge has
        // gone through.
        swap.emplace(target);
        swap->swapIn(temp);
        CompareZakazAndObject(m);
        swap->keep();
        swap.reset();
        if (env_.afterMerge)
            env_.afterMerge();
        msg.info(QStringLiteral("Сделано"), QStringLiteral("Касса загружена"));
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

void TMobileCash::NPostAndroidClick() {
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
    try {
        if (!accountKeyUsable(key))
            throw AppError(QStringLiteral("Ключ учётной записи не задан"));
        m.FDConnectionCash.db().backupTo(snap);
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
        msg.info(QStringLiteral("Готово"), kUploadedPhrase);
        if (env_.basesChanged)
            env_.basesChanged();
    } else {
        msg.error(QStringLiteral("Касса не загружена"), QStringLiteral("Проблема с сервером"));
    }
}

} // namespace vort::online
