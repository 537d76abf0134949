/*
 * Sets up the connections to the program's bases: gives them their files under the home's Sp
 * folder, their sealing delays and the account key, and closes or encrypts them together. The
 * constructor calls DataModuleCreate, so file names are set from the start, while the key comes
 * later through setAccountKey and the encrypting methods do nothing to the bases before that. The
 * free functions at the end change tables of an open base; they check names first, make the change
 * in one transaction and then compact the file.
 */
#include "dbstore/ModuleSQL_m.h"

#include "platform/RuntimeDir.h"
#include "dbstore/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using vort::AppError;

namespace {

// Table and column names cannot be bound as SQL parameters and are put into the statement text, so
// they are limited to this form: "numpos" passes, "1a" and "a-b" do not.
bool isIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// The comparison is exact, so "text" in small letters is refused.
bool isColumnType(const QString& s) {
    return s == QLatin1String("TEXT") || s == QLatin1String("INTEGER") || s == QLatin1String("DATE") ||
           s == QLatin1String("BLOB");
}

void compact(vort::SqlDb& db) {
    // Only shrinks the file; the content is already committed, so a failure here loses nothing.
    try {
        // SQLite refuses VACUUM inside a transaction, which is why callers close the block holding
        // theirs before calling this.
        db.exec(QStringLiteral("VACUUM;"));
    } catch (const AppError&) {
    }
}

} // namespace

// FDConnectionReturnAction gets no table statements here; createActionTables makes its tables.
TModuleSQL::TModuleSQL(const QString& homeDir)
    : FDConnectionSmeta(QStringLiteral("FDConnectionSmeta"), schema::smeta()),
      FDConnectionPrice(QStringLiteral("FDConnectionPrice"), schema::price()),
      FDConnectionPeople(QStringLiteral("FDConnectionPeople"), schema::people()),
      FDConnectionCash(QStringLiteral("FDConnectionCash"), schema::cash(),
                       TSqlConnection::Cipher::DecryptOnConnect),
      FDConnectionCashMobail(QStringLiteral("FDConnectionCashMobail"), schema::cashMobail(),
                             TSqlConnection::Cipher::DecryptOnConnect),
      FDConnectionMat(QStringLiteral("FDConnectionMat"), schema::listMat()),
      FDConnectionMyDoc(QStringLiteral("FDConnectionMyDoc"), schema::myDoc()),
      FDConnectionShema(QStringLiteral("FDConnectionShema"), schema::shema()),
      FDConnectionReturnAction(QStringLiteral("FDConnectionReturnAction"), {}),
      FDConnectionMail(QStringLiteral("FDConnectionMail"), schema::mail(),
                       TSqlConnection::Cipher::DecryptOnConnectEncryptOnClose) {
    DataModuleCreate(homeDir);
}

void TModuleSQL::DataModuleCreate(const QString& homeDir) {
    homeDir_ = homeDir;
    vort::runtimedir::setFallback(homeDir + QStringLiteral("/Temp"));
    // The cash book is sealed a moment after each change; the mail, which can be fetched again,
    // every few minutes.
    FDConnectionCash.setSealDelays(1000, 3000);
    FDConnectionCash.setIndexes(schema::cashIndexes());
    FDConnectionCashMobail.setSealDelays(1000, 3000);
    FDConnectionMail.setSealDelays(30000, 180000);
    // The document file is written whole on save and autosave; its working copy and the undo
    // journal need not wait for the disk at every edit.
    FDConnectionSmeta.setScratch(true);
    FDConnectionReturnAction.setScratch(true);
    const QString sp = homeDir + QStringLiteral("/Sp/");
    FDConnectionPrice.setFileName(sp + QStringLiteral("price.db"));
    FDConnectionSmeta.setFileName(sp + QStringLiteral("smeta.db"));
    FDConnectionPeople.setFileName(sp + QStringLiteral("peoplebase.db"));
    // Goes through setCashBasePath so that FDConnectionCashMobail gets its file in the same
    // folder.
    setCashBasePath(sp + QStringLiteral("cashbase.db"));
    FDConnectionMat.setFileName(sp + QStringLiteral("listmat.db"));
    FDConnectionMyDoc.setFileName(sp + QStringLiteral("mydoc.db"));
    FDConnectionShema.setFileName(sp + QStringLiteral("schema.db"));
    FDConnectionReturnAction.setFileName(sp + QStringLiteral("actions.db"));
    FDConnectionMail.setFileName(sp + QStringLiteral("mail.db"));
}

// The second base follows the folder of the first under a fixed name: "/data/book.db" puts it at
// "/data/cashbasemobail.db".
void TModuleSQL::setCashBasePath(const QString& path) {
    FDConnectionCash.setFileName(path);
    FDConnectionCashMobail.setFileName(QFileInfo(path).absolutePath() + QStringLiteral("/cashbasemobail.db"));
}

// The connections built with a cipher mode share this key. The copy in accountKey_ is what
// sealLeftBases passes on.
void TModuleSQL::setAccountKey(const QString& key) {
    accountKey_ = key;
    FDConnectionCash.setPassword(key);
    FDConnectionCashMobail.setPassword(key);
    FDConnectionMail.setPassword(key);
}

// Both bases are closed before their files are encrypted and stay closed afterwards. The mail base
// is not handled here but in sealLeftBases and closeAll.
void TModuleSQL::encryptCashBases() {
    if (!hasAccountKey())
        return;
    for (TSqlConnection* c : {&FDConnectionCash, &FDConnectionCashMobail}) {
        c->close();
        c->encryptFile();
    }
}

void TModuleSQL::sealLeftBases() {
    // Without a key the ended runs' folders still go (opened attachments and their run locks).
    TSqlConnection::sealBackLeftCopies(accountKey_);
    if (!hasAccountKey())
        return;
    // A connected base is in use and is passed over.
    for (TSqlConnection* c : {&FDConnectionCash, &FDConnectionCashMobail, &FDConnectionMail})
        if (!c->connected())
            c->encryptFile();
}

// Whatever the two tables held is dropped on each call. SQLite rolls back table changes too, so a
// failure before the commit leaves the old tables in place.
void TModuleSQL::createActionTables() {
    vort::SqlDb& db = FDConnectionReturnAction.db();
    {
        vort::SqlTransaction tr(db);
        db.exec(QStringLiteral("DROP TABLE IF EXISTS ReturnAction;"));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS PopupMenuEdit;"));
        db.exec(schema::returnAction());
        db.exec(schema::popupMenuEdit());
        tr.commit();
    }
    compact(db);
}

// The pointers refer to members of this object and must not outlive it. The two server connections
// are not in the list; closeAll closes them first.
QList<TSqlConnection*> TModuleSQL::connectionsInCloseOrder() {
    return {&FDConnectionSmeta, &FDConnectionPrice,     &FDConnectionPeople,       &FDConnectionCash,
            &FDConnectionCashMobail, &FDConnectionMat, &FDConnectionShema, &FDConnectionReturnAction,
            &FDConnectionMyDoc, &FDConnectionMail};
}

void TModuleSQL::closeAll() {
    FDConnectionServer.close();
    FDConnectionServerFile.close();
    // One base that fails to close must not keep the rest open, so the loop goes on and the first
    // exception is rethrown at the end; later ones are dropped.
    std::exception_ptr first;
    for (TSqlConnection* c : connectionsInCloseOrder()) {
        try {
            c->close();
            // Also a mail base left plain by a killed run, when the mail was not opened since.
            if (c == &FDConnectionMail)
                c->encryptFile();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// Adds the columns the table lacks and returns true when it added at least one. Names are compared
// in lower case, as SQLite ignores their case: a table with "IdWork" needs no "idwork".
bool columnUpgrade(vort::SqlDb& db, const QString& table, const QList<QPair<QString, QString>>& columns) {
    if (!isIdentifier(table))
        throw AppError(QStringLiteral("Недопустимое имя таблицы: %1").arg(table));
    QSet<QString> have;
    for (const QString& c : db.columns(table))
        have.insert(c.toLower());
    // An SQLite table has at least one column, so an empty set means there is no such table.
    if (have.isEmpty())
        throw AppError(QStringLiteral("В базе \"%1\" нет таблицы %2")
                           .arg(QDir::toNativeSeparators(db.path()), table));
    QStringList alters;
    // The whole list is checked before the first ALTER runs. A new column may be listed once: have
    // is not updated here, and SQLite rejects adding the same name twice.
    for (const auto& [name, type] : columns) {
        if (!isIdentifier(name) || !isColumnType(type))
            throw AppError(QStringLiteral("Недопустимый столбец: %1 %2").arg(name, type));
        if (!have.contains(name.toLower()))
            alters << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, name, type);
    }
    // An up-to-date base costs one look at its columns, with no transaction and no VACUUM.
    if (alters.isEmpty())
        return false;
    {
        vort::SqlTransaction tr(db);
        for (const QString& sql : alters)
            db.exec(sql);
        tr.commit();
    }
    compact(db);
    return true;
}

bool upgradeWorkingBase(vort::SqlDb& db) {
    // Both results are stored before they are combined. With the calls written directly around ||,
    // a change to smeta would skip the upgrade of materials.
    const bool a = columnUpgrade(db, QStringLiteral("smeta"), {{QStringLiteral("idwork"), QStringLiteral("TEXT")}});
    const bool b = columnUpgrade(db, QStringLiteral("materials"), {{QStringLiteral("numpos"), QStringLiteral("INTEGER")}});
    return a || b;
}

void resetTables(TSqlConnection& conn, const QStringList& tables) {
    // All statements are looked up before anything is dropped, so one unknown table name leaves
    // the base unchanged.
    QStringList creates;
    for (const QString& t : tables) {
        const QString sql = conn.createStatementOf(t);
        if (sql.isEmpty())
            throw AppError(QStringLiteral("Таблица %1 не относится к базе %2").arg(t, conn.name()));
        creates << sql;
    }
    vort::SqlDb& db = conn.db();
    {
        vort::SqlTransaction tr(db);
        for (int i = 0; i < tables.size(); ++i) {
            // The name to drop is taken from the creating statement, so the table dropped is the
            // one made again on the next line.
            db.exec(QStringLiteral("DROP TABLE IF EXISTS %1;").arg(schema::tableOf(creates[i])));
            db.exec(creates[i]);
        }
        // Dropping a table drops its indexes as well, so they are made again within the same
        // transaction.
        conn.makeIndexes();
        tr.commit();
    }
    compact(db);
}

// With an empty createSql the connection's own statement for the table is used; otherwise the
// caller's statement defines it.
void resetTable(TSqlConnection& conn, const QString& table, const QString& createSql) {
    if (createSql.isEmpty()) {
        resetTables(conn, {table});
        return;
    }
    // A run-time table: its statement must make exactly the table named.
    const QString made = schema::tableOf(createSql);
    // If the names differed, one table would be dropped and another created. Case does not matter,
    // as SQLite treats "Report" and "report" as one table.
    if (!isIdentifier(table) || made.compare(table, Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("Недопустимое имя таблицы: %1").arg(table));
    vort::SqlDb& db = conn.db();
    {
        vort::SqlTransaction tr(db);
        db.exec(QStringLiteral("DROP TABLE IF EXISTS %1;").arg(table));
        db.exec(createSql);
        tr.commit();
    }
    compact(db);
}
