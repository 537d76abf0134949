#pragma once
#include <QString>
#include <QStringList>

// The creating statements of every local base, in the order the bases run them when they connect.
// The texts are kept exactly as the files made by earlier versions were created.
namespace schema {

const QStringList& smeta();
const QStringList& price();
const QStringList& people();
const QStringList& cash();
const QStringList& cashMobail();
const QStringList& listMat();
const QStringList& myDoc();
const QStringList& mail();
const QStringList& shema();

// Indexes of the cash base, made at every connect so that files made before them get them too.
const QStringList& cashIndexes();
// The state the cash base and the phone last agreed on (the mobile cash exchange).
QString cashSync();
// The snapshot last sent to the phone and not yet confirmed by the server.
QString cashSent();
// Indexes of the journal base, made whenever the journal opens it.
const QStringList& myDocIndexes();

// Tables that routines create at run time.
QString returnAction();   // actions.db
QString popupMenuEdit();  // actions.db
QString sortWork();       // smeta.db
QString cheki();          // smeta.db
// The coefficient table as re-created after a move of a coefficient row ("Koef" spelling).
QString koefRecreate();
// A rate list table (price1, price2, brigade) and a resource table (resurs1, resurs2, resurs_s) of
// the price base, also when a list is re-created empty.
QString priceTableSql(const QString& name);
QString resourceTableSql(const QString& name);

// The table a CREATE statement makes ("CREATE TABLE [IF NOT EXISTS] name (...").
QString tableOf(const QString& createSql);

} // namespace schema
