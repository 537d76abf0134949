/*
 * Reprices one column of a local table: convertRates reads the source texts, convertPrice turns
 * each into new text or drops it, and convertedAmount rounds what was multiplied. The writing
 * comes after the reading, row by row by id, inside a single transaction.
 */
#include "rates/tools/RateConvert.h"

#include "platform/NumText.h"
#include "rates/RateKinds.h"
#include "rates/RateList.h"
#include "platform/Sql.h"

#include <QVector>

namespace vort::rates::tools {

QString convertedAmount(long double v)
{
    // The unrounded amount decides, so 0.996 still gets two decimals.
    return v >= 1 ? numtext::fmt(v, 0) : numtext::fmt(v, 2);
}

std::optional<QString> convertPrice(const QString& value, long double rate)
{
    const QString t = value.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const int dash = t.indexOf(u'-');
    if (dash >= 0) {
        const long double a = numtext::toNum(t.left(dash), 0);
        const long double b = numtext::toNum(t.mid(dash + 1), 0);
        if (!(a > 0) && !(b > 0))
            return std::nullopt;
        QString v;
        if (a > 0)
            v += convertedAmount(a * rate);
        // A lone positive part stands without a dash: "0-200" at a rate of 0.5 gives "100".
        if (a > 0 && b > 0)
            v += u'-';
        if (b > 0)
            v += convertedAmount(b * rate);
        return v;
    }
    const auto n = numtext::parse(t);
    if (!n)
        return t;
    // Written as a negation so that a NaN is dropped too.
    if (!(*n > 0))
        return std::nullopt;
    return convertedAmount(*n * rate);
}

int convertRates(SqlDb& price, const QString& table, const QString& src, const QString& dst, long double rate)
{
    const QString& t = checkedPriceTable(table);
    const QString& s = checkedValutaColumn(src);
    const QString& d = checkedValutaColumn(dst);
    struct Change {
        qint64 id;
        QString value;
    };
    // Collected first, so that the reading statement is gone before the same table is updated.
    QVector<Change> changes;
    {
        // Placeholders cannot stand for table or column names, so the checked names are joined
        // into the SQL.
        SqlStmt q = price.prepare(QStringLiteral("SELECT id, ") + s + QStringLiteral(" FROM ") + t +
                                  QStringLiteral(" ORDER BY id"));
        while (q.step())
            if (auto v = convertPrice(q.text(1), rate))
                changes.push_back({q.int64(0), *v});
    }
    if (changes.isEmpty())
        return 0;
    SqlTransaction tx(price);
    SqlStmt up = price.prepare(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + d +
                               QStringLiteral(" = ? WHERE id = ?"));
    for (const Change& c : changes) {
        up.bind(1, c.value).bind(2, c.id);
        up.exec();
        up.reset();
    }
    tx.commit();
    return int(changes.size());
}

} // namespace vort::rates::tools
