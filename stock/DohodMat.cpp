/*
 * Turns sale rows of the cash base into text records and shapes them into the string rows of two
 * views. readSales builds a WHERE clause from the filter and gives SaleRecords; warehouseViewRow
 * or shopViewRow lays one out, and salesTotal adds up the resulting rows. Both layouts must keep
 * summa at index 4, because salesTotal reads that index whichever view it is given.
 */
#include "stock/DohodMat.h"
#include "platform/StoredName.h"

#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::stock {

namespace {

QString stored(const QString& s) { return vort::storedName(s); }
QString shown(const QString& s) { return vort::shownName(s); }

} // namespace

QVector<SaleRecord> readSales(SqlDb& cash, const SalesFilter& f)
{
    QString where;
    QVariantList values;
    switch (f.kind) {
    case SalesFilter::All: where = QStringLiteral("1"); break;
    case SalesFilter::Customer:
        where = QStringLiteral("customer=?");
        // Values are appended in the order their placeholders enter the clause, since bindAll
        // matches them by position; for a period the customer therefore comes before the two
        // dates.
        values << stored(f.customer);
        break;
    case SalesFilter::Object:
        where = QStringLiteral("object=?");
        values << stored(f.object);
        break;
    case SalesFilter::Period:
        if (!f.customer.isEmpty()) {
            where = QStringLiteral("customer=? and ");
            values << stored(f.customer);
        }
        // Both bounds always: a one-day period lists that day only.
        where += QStringLiteral("date_compare>=? and date_compare<=?");
        values << numtext::dateKey(f.begin) << numtext::dateKey(f.end);
        break;
    }
    QVector<SaleRecord> out;
    SqlStmt st = cash.prepare(QStringLiteral("SELECT id, namemat, edizm, kolvo, price, summa, dataoffs, customer, object "
                                             "FROM storage WHERE ") +
                              where + QStringLiteral(" ORDER BY id"));
    st.bindAll(values);
    // The fields are filled by position, so the SELECT list and the members of SaleRecord must
    // stay in the same order.
    while (st.step())
        out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6),
                       shown(st.text(7)), shown(st.text(8))});
    return out;
}

QString markupPerUnit(const QString& summa, const QString& kolvo)
{
    // An unreadable or zero quantity gives empty text instead of a division; 100 over 8 gives
    // 12.5.
    const auto q = numtext::parse(kolvo);
    if (!q || *q == 0)
        return {};
    return numtext::fmtShort(numtext::roundTo(numtext::toNum(summa) / *q, 9));
}

QStringList warehouseViewRow(const SaleRecord& r)
{
    return {r.name, r.unit, r.kolvo, r.price, r.summa, r.date, r.customer, r.id};
}

QStringList shopViewRow(const SaleRecord& r)
{
    return {r.name, r.unit, r.kolvo, markupPerUnit(r.summa, r.kolvo), r.summa, r.date, r.customer, r.id, r.object};
}

QString salesTotal(const QVector<QStringList>& rows)
{
    long double sum = 0;
    for (const QStringList& r : rows)
        sum += numtext::toNum(r.value(4));
    return numtext::fmt(sum, 2);
}

void deleteSale(SqlDb& cash, const QString& id)
{
    cash.exec(QStringLiteral("DELETE FROM storage WHERE id=?"), {id});
}

void clearSales(SqlDb& cash)
{
    cash.exec(QStringLiteral("DELETE FROM storage"));
}

} // namespace vort::stock
