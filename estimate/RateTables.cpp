/*
 * Reads the resource rows of one rate from the price base and copies the named ones into the
 * materials table of the estimate. Table names become part of the SQL text, so they are checked
 * against fixed lists, while values are bound as parameters. A list read from the first database
 * can be handed straight to the insert into the second.
 */
#include "estimate/RateTables.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::estimate {

bool isPriceTable(const QString& name)
{
    return name == QStringLiteral("price1") || name == QStringLiteral("price2");
}

bool isResourceTable(const QString& name)
{
    return name == QStringLiteral("resurs1") || name == QStringLiteral("resurs2") ||
           name == QStringLiteral("resurs_s");
}

QString priceNumberText(const QString& price)
{
    QString t = numtext::normalize(price);
    // The cut follows the normalizing, so "12.5-14" becomes "12,5-14" and then "12,5".
    const int dash = t.indexOf(u'-');
    if (dash >= 0)
        t = t.left(dash);
    return t;
}

QVector<RateResource> readRateResources(SqlDb& priceDb, const QString& resTable, const QString& ras)
{
    // A table name cannot be bound as a parameter, so this check must run before the name joins
    // the query.
    if (!isResourceTable(resTable))
        throw AppError(QStringLiteral("Недопустимое имя таблицы: ") + resTable);
    QVector<RateResource> out;
    // A row with nothing in it (left by an older version's "Добавить ресурс") is no material price.
    SqlStmt q = priceDb.prepare(QStringLiteral("SELECT name, edizm, cena FROM ") + resTable +
                                QStringLiteral(" WHERE ras=? AND (trim(ifnull(name,'')) <> '' OR trim(ifnull(edizm,'')) <> '' "
                                               "OR trim(ifnull(cena,'')) <> '' OR trim(ifnull(norma,'')) <> '') ORDER BY id"));
    q.bind(1, ras);
    while (q.step())
        out.append({q.text(0), q.text(1), q.text(2)});
    return out;
}

int addMissingMaterials(SqlDb& smetaDb, const QVector<RateResource>& resources)
{
    int added = 0;
    SqlTransaction tx(smetaDb);
    SqlStmt exists = smetaDb.prepare(QStringLiteral("SELECT 1 FROM materials WHERE namemat=? LIMIT 1"));
    SqlStmt ins = smetaDb.prepare(QStringLiteral("INSERT INTO materials (namemat, edizm, price) values(?,?,?)"));
    for (const RateResource& r : resources) {
        if (r.name.isEmpty())
            continue;
        // The lookup also sees rows inserted earlier in this transaction, so a name that comes
        // twice in resources is added once, with the unit and price of its first row.
        exists.reset();
        exists.bind(1, r.name);
        const bool has = exists.step();
        exists.reset();
        if (has)
            continue;
        ins.reset();
        ins.bind(1, r.name).bind(2, r.edizm).bind(3, r.cena);
        ins.exec();
        ++added;
    }
    tx.commit();
    return added;
}

} // namespace vort::estimate
