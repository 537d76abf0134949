#pragma once
#include "rates/RateList.h"

#include <QString>
#include <QVector>
#include <functional>

namespace vort {
class SqlDb;
namespace mysql {
class Connection;
}
} // namespace vort

// The user's rate list on the shared MySQL server: one table named by the account key, the
// resources of its rates kept locally in resurs_s of the price base, linked by `rec`.
namespace vort::rates::server {

// The creating statement of a user's table (table: the back-quoted name of mysql::tableNameOf).
QString createSql(const QString& table);

struct PrepareResult {
    bool created = false;
    QStringList added;    // columns added to an older table
    QStringList widened;  // columns of an older table made TEXT in utf8mb4
};
// Creates the table when missing and adds the columns an older table lacks (read from
// information_schema, so that a table missing only some of them gains exactly those); columns
// too narrow for ordinary rate names are widened to TEXT in utf8mb4.
PrepareResult prepareTable(mysql::Connection& c, const QString& database, const QString& accountKey);

struct ServerRate {
    QString id, number, name, unit, price, rec, link, mat, koef;
};
// ReadMySqlRAS: the rows in `id` order, all or those whose number is the prefix or starts with
// prefix + "-" (bound values only).
QVector<ServerRate> readList(mysql::Connection& c, const QString& accountKey, const RasFilter& filter);
bool isEmpty(mysql::Connection& c, const QString& accountKey);

using Progress = std::function<void(int done, int total)>;
// Replaces the whole list: a shadow table is filled and then swapped in with RENAME TABLE, so
// a failure (or a dropped connection) leaves the previous list whole.
void replaceList(mysql::Connection& c, const QString& accountKey, const QVector<ServerRate>& rows,
                 const Progress& progress = {});
void deleteRate(mysql::Connection& c, const QString& accountKey, const QString& id);
// "Удалить расценки" on the server tab: the table goes, resurs_s of the price base is emptied.
void clearList(mysql::Connection& c, const QString& accountKey, SqlDb& price);

// Copies between the lists. Every direction keeps each rate's resources on it.
// Local → local: every column of the rates and of their resources, in one transaction.
void copyLocalToLocal(SqlDb& price, const QString& fromTable, const QString& toTable);
// Local → server: number, name, unit, the price of the shown currency and the key; the source's
// resources become resurs_s.
void copyLocalToServer(SqlDb& price, const QString& fromTable, const QString& valutaColumn,
                       mysql::Connection& c, const QString& accountKey);
// Server → local: keys 1..n in server order, resurs_s brought along with its keys moved to match.
// Returns false (nothing changed) when the server list is empty.
bool copyServerToLocal(mysql::Connection& c, const QString& accountKey, SqlDb& price, const QString& toTable,
                       const QString& valutaColumn);

// The resource table of a local rate table (price1 → resurs1, price2 → resurs2).
QString resourceTableOf(const QString& priceTable);

// Server rows as the rates grid shows them (kinds keep number and name, sub-kinds no price),
// with the section tree when asked.
RateListData toRateList(const QVector<ServerRate>& rows, bool buildSections);
QVector<ServerRate> fromRateRows(const QVector<RateRow>& rows);
// The next free rate key over the grid's rows and the server resources.
QString nextRec(const QVector<RateRow>& rows, SqlDb& price);

// What the rates panel asks of the server list while its tab is shown.
class IServerRateList {
public:
    virtual ~IServerRateList() = default;
    virtual bool available() const = 0;  // an account key names the user's table
    virtual bool connected() const = 0;
    virtual RateListData read(const RasFilter& filter, bool buildSections) = 0;
    virtual void write(const QVector<RateRow>& rows, const Progress& progress) = 0;
    virtual void deleteRate(const QString& id) = 0;
    // "Удалить расценки": asks, drops the list and its resources, reconnects.
    virtual void clearList() = 0;
};

} // namespace vort::rates::server
