#include "CalcMat.h"

#include "NumText.h"
#include "Sql.h"

#include <cmath>

namespace vort::stock {

namespace {

// Digits and at most one comma; the value as an integer and its count of decimals.
bool parseDecimal(const QString& t, __int128& value, int& decimals)
{
    value = 0;
    decimals = 0;
    bool comma = false, digits = false;
    for (QChar c : t) {
        if (c == u',') {
            if (comma)
                return false;
            comma = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        if (comma)
            ++decimals;
        // Longer numbers are no prices; refuse them rather than overflow.
        if (value > (__int128(1) << 90))
            return false;
        value = value * 10 + (c.unicode() - u'0');
        digits = true;
    }
    return digits;
}

__int128 pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

std::optional<qint64> parseKoef(const QString& text)
{
    const auto v = numtext::parse(text);
    if (!v || *v < 0 || *v > 1e12L)
        return std::nullopt;
    return static_cast<qint64>(std::llround(static_cast<double>(*v * 10000.0L)));
}

QString recalcPrice(const QString& price, qint64 koef4)
{
    QString t;
    t.reserve(price.size());
    for (QChar c : price)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x2009) && c != QChar(0x202F))
            t += c;
    t.replace(u'.', u',');
    int n = 0;
    while (n < t.size() && ((t[n] >= u'0' && t[n] <= u'9') || t[n] == u','))
        ++n;
    t.truncate(n);
    __int128 v = 0;
    int dec = 0;
    if (!parseDecimal(t, v, dec))
        return QStringLiteral("0");
    // value * koef4 / 10^(dec+4) in cents, half away from zero.
    const __int128 num = v * koef4;
    const int shift = dec + 2;
    __int128 cents = 0;
    if (shift >= 0) {
        const __int128 den = pow10(shift);
        cents = (num + den / 2) / den;
    }
    const __int128 whole = cents / 100;
    const int frac = int(cents % 100);
    auto toText = [](__int128 x) {
        QString s;
        if (x == 0)
            return QStringLiteral("0");
        while (x > 0) {
            s.prepend(QChar(u'0' + int(x % 10)));
            x /= 10;
        }
        return s;
    };
    if (frac == 0)
        return toText(whole);
    return toText(whole) + u',' + QStringLiteral("%1").arg(frac, 2, 10, QChar(u'0'));
}

RecalcPlan planRecalc(const QString& table, const QVector<MatRow>& rows, qint64 koef4,
                      const std::function<void(int)>& progress)
{
    RecalcPlan plan;
    plan.table = checkedListTable(table);
    int done = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].price.isEmpty())
            continue;
        plan.items.push_back({i, rows[i].id, recalcPrice(rows[i].price, koef4)});
        if (progress)
            progress(++done);
    }
    return plan;
}

void applyToRows(const RecalcPlan& plan, QVector<MatRow>& rows)
{
    for (const auto& it : plan.items)
        if (it.row >= 0 && it.row < rows.size() && rows[it.row].id == it.id)
            rows[it.row].price = it.price;
}

void writeRecalc(SqlDb& db, const RecalcPlan& plan, const std::function<void(int)>& progress)
{
    const QString& t = checkedListTable(plan.table);
    SqlTransaction tx(db);
    SqlStmt upd = db.prepare(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET price=? WHERE id=?"));
    int done = 0;
    for (const auto& it : plan.items) {
        if (it.id > 0) {
            upd.reset();
            upd.bind(1, it.price.trimmed()).bind(2, it.id);
            upd.exec();
        }
        if (progress)
            progress(++done);
    }
    tx.commit();
}

} // namespace vort::stock
