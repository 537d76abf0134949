/*
 * Searches material names in memory, so that typing needs no database query. open loads the names
 * of one table with their keys and a lower-case copy, filter scans that copy, and readLiveRow
 * fetches the full row by the key of a hit. The loaded names are a snapshot: changes in the table
 * show up after the next open, and a row deleted meanwhile comes back from readLiveRow with
 * present false.
 */
#include "stock/LiveMatSearch.h"

#include "platform/Errors.h"
#include "stock/ListMat.h"
#include "platform/Sql.h"

namespace vort::stock {

static const QString& checkedSource(const QString& table)
{
    if (table == QStringLiteral("storage"))
        return table;
    return checkedListTable(table);
}

void TLiveMatSearch::open(SqlDb& listmat, const QString& table)
{
    const QString& t = checkedSource(table);
    if (t == QStringLiteral("storage"))
        upgradeStorage(listmat);
    // Filled as locals and moved into the members at the end, so an error while reading leaves the
    // previous list usable.
    QStringList names, lowered;
    QVector<qint64> ids;
    SqlStmt st = listmat.prepare(QStringLiteral("SELECT id, namemat, edizm FROM ") + t + QStringLiteral(" ORDER BY ") +
                                 (t == QStringLiteral("storage") ? QStringLiteral("rowid") : QStringLiteral("numpos, id")));
    while (st.step()) {
        const QString name = st.text(1);
        if (name.isEmpty() || isSubGroupUnit(st.text(2)))
            continue;
        ids << st.int64(0);
        names << name;
        // The three lists grow together, as filter uses one index for all of them.
        lowered << name.toLower();
    }
    table_ = t;
    names_ = std::move(names);
    lowered_ = std::move(lowered);
    ids_ = std::move(ids);
    open_ = true;
}

void TLiveMatSearch::close()
{
    names_.clear();
    lowered_.clear();
    ids_.clear();
    open_ = false;
}

TLiveMatSearch::Hit TLiveMatSearch::filter(const QString& typed, int limit) const
{
    Hit h;
    const QString t = typed.trimmed().toLower();
    if (t.isEmpty())
        return h;
    for (int i = 0; i < lowered_.size(); ++i) {
        if (!lowered_[i].contains(t))
            continue;
        h.names << names_[i];
        h.ids << ids_[i];
        if (limit > 0 && h.ids.size() >= limit)
            break;
    }
    return h;
}

LiveRow readLiveRow(SqlDb& listmat, const QString& table, qint64 id, StoreMode mode)
{
    const QString& t = checkedSource(table);
    LiveRow r;
    const bool stock = t == QStringLiteral("storage");
    // The list tables have no kolvo or sale, so two empty strings take their places and columns 3
    // and 4 can be read for either source.
    SqlStmt st = listmat.prepare(QStringLiteral("SELECT namemat, edizm, price, ") +
                                 (stock ? QStringLiteral("kolvo, sale") : QStringLiteral("'', ''")) +
                                 QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE id=?"));
    st.bind(1, id);
    if (st.step()) {
        r.present = true;
        r.name = st.text(0);
        r.unit = st.text(1);
        r.price = stock ? stockPriceText(st.text(2), st.text(4), mode) : st.text(2);
        r.kolvo = st.text(3);
    }
    return r;
}

} // namespace vort::stock
