/*
 * Multiplies the prices of a material list by a coefficient and stores the results. The
 * coefficient is held as an integer in ten-thousandths, and prices are multiplied as strings of
 * digits, so no binary rounding enters the price. planRecalc works out the new texts once;
 * applyToRows puts them into the rows in memory and writeRecalc into the database, so both get the
 * same plan.
 */
#include "stock/CalcMat.h"

#include "platform/NumText.h"
#include "platform/Sql.h"

#include <cmath>

namespace vort::stock {

namespace {

// Digits and at most one comma: the digits without the comma and the count of decimals.
bool parseDecimal(const QString& t, QString& digits, int& decimals)
{
    digits.clear();
    decimals = 0;
    bool comma = false;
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
        digits += c;
    }
    // "12,5" gives digits "125" and one decimal; an empty text or a lone comma fails.
    return !digits.isEmpty();
}

// Decimal digits (most significant first) times a non-negative factor, exactly, at any length.
QString multiplyDigits(const QString& digits, qint64 factor)
{
    QVector<int> out;  // least significant first
    out.reserve(digits.size() + 20);
    // 128 bits hold nine times any qint64 factor plus the carry. For "25" times 12: 60 leaves 0
    // and carries 6, 24 + 6 = 30 leaves 0 and carries 3, giving "300".
    unsigned __int128 carry = 0;
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        carry += static_cast<unsigned __int128>(digits[i].unicode() - u'0') * static_cast<unsigned __int128>(factor);
        out.push_back(int(carry % 10));
        carry /= 10;
    }
    while (carry > 0) {
        out.push_back(int(carry % 10));
        carry /= 10;
    }
    QString s;
    s.reserve(out.size());
    for (int i = int(out.size()) - 1; i >= 0; --i)
        s += QChar(u'0' + out[i]);
    return s;
}

// Adds one to a string of decimal digits.
QString incremented(QString d)
{
    // Trailing nines turn to zeros until a smaller digit takes the one: "199" becomes "200". When
    // all are nines a digit is added: "99" becomes "100".
    int i = int(d.size()) - 1;
    while (i >= 0 && d[i] == u'9')
        d[i--] = u'0';
    if (i < 0)
        d.prepend(u'1');
    else
        d[i] = QChar(d[i].unicode() + 1);
    return d;
}

} // namespace

std::optional<qint64> parseKoef(const QString& text)
{
    const auto v = numtext::parse(text);
    // The upper limit keeps the scaled value within 1e16, which fits qint64. A value of 1.23456
    // becomes 12346.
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
    // Text after the number is cut off: "1 250.5 руб" leaves "1250,5". A leading minus leaves
    // nothing and two separators fail to parse; both give "0".
    while (n < t.size() && ((t[n] >= u'0' && t[n] <= u'9') || t[n] == u','))
        ++n;
    t.truncate(n);
    QString digits;
    int dec = 0;
    if (!parseDecimal(t, digits, dec))
        return QStringLiteral("0");
    // value * koef4 / 10^(dec+4) rounded to cents, half away from zero, in exact decimal digits
    // whatever the length of the price.
    QString product = multiplyDigits(digits, koef4);
    const int drop = dec + 2;  // digits below the cents
    // Zeros in front leave at least one digit for the cents: "500" with drop 4 becomes "00500",
    // cents "0".
    if (product.size() <= drop)
        product = QString(drop + 1 - product.size(), u'0') + product;
    QString cents = product.left(product.size() - drop);
    if (drop > 0 && product[product.size() - drop] >= u'5')
        cents = incremented(cents);
    // Three digits guarantee a whole part. "0,05" at 11000 gives product "55000", cents "5"
    // rounded up to "6", then "006" and finally "0,06".
    if (cents.size() < 3)
        cents = QString(3 - cents.size(), u'0') + cents;
    QString whole = cents.left(cents.size() - 2);
    const QString frac = cents.right(2);
    int lead = 0;
    while (lead + 1 < whole.size() && whole[lead] == u'0')
        ++lead;
    whole = whole.mid(lead);
    if (frac == QStringLiteral("00"))
        return whole;
    return whole + u',' + frac;
}

RecalcPlan planRecalc(const QString& table, const QVector<ListMatRow>& rows, qint64 koef4,
                      const std::function<void(int)>& progress)
{
    RecalcPlan plan;
    plan.table = checkedListTable(table);
    int done = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // Rows without a price stay out of the plan and out of the progress count.
        if (rows[i].price.isEmpty())
            continue;
        plan.items.push_back({i, rows[i].id, recalcPrice(rows[i].price, koef4)});
        if (progress)
            progress(++done);
    }
    return plan;
}

void applyToRows(const RecalcPlan& plan, QVector<ListMatRow>& rows)
{
    // Both index and id must match, so a row moved or removed since the plan was made is not given
    // another row's price.
    for (const auto& it : plan.items)
        if (it.row >= 0 && it.row < rows.size() && rows[it.row].id == it.id)
            rows[it.row].price = it.price;
}

void writeRecalc(SqlDb& db, const RecalcPlan& plan, const std::function<void(int)>& progress)
{
    // A table name can't be bound as a parameter and goes into the SQL text, hence the check is
    // repeated here.
    const QString& t = checkedListTable(plan.table);
    SqlTransaction tx(db);
    SqlStmt upd = db.prepare(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET price=? WHERE id=?"));
    int done = 0;
    for (const auto& it : plan.items) {
        // Rows without a positive id are not written but still count as progress.
        if (it.id > 0) {
            upd.reset();
            upd.bind(1, it.price.trimmed()).bind(2, it.id);
            upd.exec();
        }
        if (progress)
            progress(++done);
    }
    // All updates share one transaction, committed after the last row.
    tx.commit();
}

} // namespace vort::stock
