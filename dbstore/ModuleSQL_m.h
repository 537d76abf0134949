#pragma once
#include "dbstore/MySql.h"
#include "dbstore/SqlConnection.h"

#include <QList>
#include <QPair>
#include <QString>

// The data module: the single owner of every local base connection. Frames get it passed in.
class TModuleSQL {
public:
    // DataModuleCreate: assigns the file names below the home folder, opens nothing.
    explicit TModuleSQL(const QString& homeDir);
    void DataModuleCreate(const QString& homeDir);

    TSqlConnection FDConnectionSmeta;
    TSqlConnection FDConnectionPrice;
    TSqlConnection FDConnectionPeople;
    TSqlConnection FDConnectionCash;
    TSqlConnection FDConnectionCashMobail;
    TSqlConnection FDConnectionMat;
    TSqlConnection FDConnectionMyDoc;
    TSqlConnection FDConnectionShema;
    TSqlConnection FDConnectionReturnAction;
    TSqlConnection FDConnectionMail;
    // The shared MySQL server of the user's rate list (opened by the rates panel's server tools).
    vort::mysql::Connection FDConnectionServer;
    // The user's file table on the server (the server file window and the server copies).
    vort::mysql::Connection FDConnectionServerFile;

    // The base the coefficient query works on: the people base, or the working base while a
    // saved document is open.
    TSqlConnection* FDQueryKoefConnection = &FDConnectionPeople;

    const QString& homeDir() const { return homeDir_; }

    // The cash base (a full path) and the mobile-cash base beside it.
    void setCashBasePath(const QString& path);
    // Password of the three encryptable bases; empty or "no" means none.
    void setAccountKey(const QString& key);
    bool hasAccountKey() const { return accountKeyPresent(accountKey_); }

    // Encrypts each closed cash base that is still plain (exit, cash-base folder change).
    void encryptCashBases();
    // At start, before any base opens: seals back with the account key the working copies a
    // killed run left in the runtime folder, then each closed encryptable base still plain in
    // the home.
    void sealLeftBases();

    // The undo base's two tables, dropped and made anew in one transaction (new document).
    void createActionTables();

    // Every local connection in the order the main window closes them at exit.
    QList<TSqlConnection*> connectionsInCloseOrder();
    // Closes every local connection in that order; the mail base is encrypted as it closes.
    // Every connection is tried; the first failure is raised afterwards.
    void closeAll();

private:
    QString homeDir_;
    QString accountKey_;
};

// Column upgrade: adds to `table` each column of the group that it lacks, all in one transaction,
// and compacts the base afterwards. Returns true when a column was added. An older table keeps
// its rows.
bool columnUpgrade(vort::SqlDb& db, const QString& table, const QList<QPair<QString, QString>>& columns);

// The working base or a document of an older shape: `smeta` gains `idwork`, `materials` gains
// `numpos`. Returns true when a column was added.
bool upgradeWorkingBase(vort::SqlDb& db);

// Table reset: the table is dropped and made again empty from its creating statement (the
// connection's own, or `createSql` for a table made at run time) in one transaction, so a failure
// leaves the old table; then the base is compacted.
void resetTable(TSqlConnection& conn, const QString& table, const QString& createSql = {});
// Several tables of one base at once, in one transaction.
void resetTables(TSqlConnection& conn, const QStringList& tables);
