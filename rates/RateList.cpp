/*
 * Loads a local rate list into rows, numbers them, writes them back, and keeps the resource keys
 * and brigade prices of the price base. Reading splits stored values into shown and hidden fields
 * by row kind, and writing joins them again, so the two must agree on which fields are hidden. Row
 * ids link the rows to the stored values that were not loaded. Table and column names pass the
 * checked functions before they enter SQL text, while values are bound.
 */
#include "rates/RateList.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

#include <QHash>

#include <utility>

namespace vort::rates {

// Must be used with params() of the same filter: the text has one placeholder exactly when
// params() gives one value.
QString RasFilter::sql() const
{
    if (all())
        return QStringLiteral("1");
    // Only the two known columns reach the text; the prefix is bound.
    const QString col = (column == QStringLiteral("Rascenka") || column == QStringLiteral("nummat"))
                            ? column
                            : QStringLiteral("edras");
    return col + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QVariantList RasFilter::params() const
{
    if (all())
        return {};
    QString p = prefix;
    // The backslash is escaped first, otherwise the backslashes added for % and _ would be
    // doubled. The prefix "1_2" becomes "1\_2%".
    p.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return {p + u'%'};
}

// The material tab leaves both table names as they were, and the server tab leaves PriceTable. The
// currency column is set on every tab.
void TRatesPanelState::fixTables()
{
    ValutaColumn = valutaColumnFor(currency);
    if (tab == RatesTab::MyPrice || tab == RatesTab::Price2) {
        PriceTable = priceTableFor(tab, brigadeMode);
        ResTable = resTableFor(tab, brigadeMode);
    } else if (tab == RatesTab::Server) {
        ResTable = QStringLiteral("resurs_s");
    }
}

RateListData readRateList(SqlDb& price, const TRatesPanelState& state, bool buildSections)
{
    const QString& table = checkedPriceTable(state.PriceTable);
    const QString& valuta = checkedValutaColumn(state.ValutaColumn);
    const bool p1 = table == QStringLiteral("price1");
    const bool withLink = state.linkVisible();
    // The other currencies are read only to know whether the row has a price in any of them.
    QStringList others = currencyColumns();
    // The shown currency is dropped from this list because it is already read as column 4.
    others.removeAll(valuta);
    // Column positions are fixed for the reads below: an empty literal holds the place of koef for
    // a table other than price1, so the other currencies start at 9 either way.
    const QString sql = QStringLiteral("SELECT id, edras, nameras, edizm, ") + valuta +
                        QStringLiteral(", rec, link, mat, ") + (p1 ? QStringLiteral("koef") : QStringLiteral("''")) +
                        u',' + others.join(u',') + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
                        state.filter.sql() + QStringLiteral(" ORDER BY id");
    RateListData out;
    SqlStmt st = price.prepare(sql);
    st.bindAll(state.filter.params());
    // Points into out.sections, whose append may move the nodes, so it is set again after each
    // kind is appended.
    SectionNode* lastKind = nullptr;
    while (st.step()) {
        RateRow r;
        r.id = st.text(0);
        r.number = st.text(1);
        r.name = st.text(2);
        r.rec = st.text(5);
        if (p1)
            r.koef = st.text(8);
        // Any non-blank price in another currency sets the flag.
        for (int c = 0; c < others.size(); ++c)
            r.pricedElsewhere = r.pricedElsewhere || !st.text(9 + c).trimmed().isEmpty();
        r.unit = st.text(3);
        r.price = st.text(4);
        // kind() looks at the unit, the price and pricedElsewhere, so all three must be filled by
        // now. A "пв" row with a price in any currency comes out as a rate.
        const RateKind kind = r.kind();
        if (kind == RateKind::Kind) {
            // The values move to the hidden fields, so the grid shows none while writeRateList can
            // still store them.
            r.hiddenUnit = std::exchange(r.unit, QString());
            r.hiddenPrice = std::exchange(r.price, QString());
            r.hiddenLink = st.text(6);
        }
        switch (kind) {
        case RateKind::Rate:
            if (withLink)
                r.link = st.text(6);
            break;
        case RateKind::SubKind:
            r.hiddenLink = st.text(6);
            if (buildSections) {
                SectionNode n{r.number, r.name, {}};
                // A sub-kind met before any kind has no parent and becomes a top-level node.
                if (lastKind)
                    lastKind->children.append(n);
                else
                    out.sections.append(n), lastKind = nullptr;
            }
            break;
        case RateKind::Kind:
            if (buildSections) {
                out.sections.append(SectionNode{r.number, r.name, {}});
                lastKind = &out.sections.last();
            }
            break;
        }
        out.rows.append(std::move(r));
    }
    return out;
}

// Kind "1" accepts "1-5" but neither "10-1" nor the heading "1" itself.
bool SectionFilter::accepts(const QString& number) const
{
    switch (mode) {
    case All:
        return true;
    case Kind:
        return number.startsWith(code + u'-');
    case SubKind:
        return number == code || number.startsWith(code + u'-');
    }
    return true;
}

NodeChoice parseSectionNode(const QString& text)
{
    NodeChoice c;
    const QString t = text.trimmed();
    // The code ends at the first blank. Text without a blank is all code, with an empty name.
    const int blank = t.indexOf(u' ');
    c.code = blank >= 0 ? t.left(blank) : t;
    c.name = blank >= 0 ? t.mid(blank + 1) : QString();
    // The code decides: a kind whose name holds "-" is still a kind.
    c.isSubKind = c.code.contains(u'-');
    if (c.isSubKind) {
        bool ok = false;
        // Only a sub-kind gets a kindNumber: "1-2" gives 1, while for a kind it stays 0.
        c.kindNumber = c.code.left(c.code.indexOf(u'-')).toInt(&ok);
        if (!ok)
            throw AppError(notANumberMessage(c.code.left(c.code.indexOf(u'-'))));
    }
    return c;
}

// The node "2-3 name" gives item 2, the prefix "2-3-" and a grid filter on "2-3". A plain group
// takes its item from rootIndex, not from its text, and leaves the load filter at all rows. Item 0
// or below shows everything in the grid.
MatGroupChoice listBoxMatChoice(const QString& nodeText, int rootIndex)
{
    MatGroupChoice m;
    const NodeChoice c = parseSectionNode(nodeText);
    m.code = c.code;
    m.name = c.name;
    if (c.isSubKind) {
        m.subGroup = true;
        m.comboIndex = c.kindNumber;
        m.filter = RasFilter::startingWith(QStringLiteral("nummat"), c.code + u'-');
        m.gridFilter = m.comboIndex > 0 ? SectionFilter::subKind(c.code) : SectionFilter::all();
    } else {
        m.comboIndex = qMax(0, rootIndex);
        m.gridFilter = m.comboIndex > 0 ? SectionFilter::kind(m.comboIndex) : SectionFilter::all();
    }
    return m;
}

void renumberRates(QVector<RateRow>& rows)
{
    // j counts kinds, i the sub-kinds within a kind and n the rates within the innermost section.
    // The order kind, "пв", rate, rate, kind, rate gives 1, 1-1, 1-1-1, 1-1-2, 2, 2-1. A rate
    // before any kind gets 0-1.
    int j = 0, i = 0, n = 0;
    for (RateRow& r : rows) {
        // Nameless rows keep their number and do not advance the counters.
        if (r.name.trimmed().isEmpty())
            continue;
        // The hidden unit counts too, so a kind row that has a stored unit is not taken for a
        // heading merely because the grid shows none.
        const QString unit = r.unit.trimmed().isEmpty() ? r.hiddenUnit.trimmed() : r.unit.trimmed();
        // A price in any currency, not only the one shown, makes a rate.
        const bool priced = r.hasPrice();
        if (unit.isEmpty() && !priced) {
            ++j;
            i = n = 0;
            r.number = QString::number(j);
        } else if (unit.toLower() == QStringLiteral("пв") && !priced) {
            ++i;
            n = 0;
            r.number = QString::number(j) + u'-' + QString::number(i);
        } else {
            ++n;
            r.number = i > 0 ? QString::number(j) + u'-' + QString::number(i) + u'-' + QString::number(n)
                             : QString::number(j) + u'-' + QString::number(n);
        }
    }
}

// Values are parsed here as text, so those that are not integers are skipped. With nothing above
// zero the result is 0, which makes the first key 1.
static qint64 maxIntOf(SqlDb& db, const QString& sql)
{
    qint64 best = 0;
    SqlStmt st = db.prepare(sql);
    while (st.step()) {
        bool ok = false;
        const qint64 v = st.text(0).trimmed().toLongLong(&ok);
        if (ok && v > best)
            best = v;
    }
    return best;
}

// If the largest rec is 40 and the largest ras is 57, the result is 58. The number is not
// reserved: until it is stored, another call returns the same one.
qint64 nextRec(SqlDb& price, const QString& priceTable)
{
    const QString& t = checkedPriceTable(priceTable);
    qint64 best = maxIntOf(price, QStringLiteral("SELECT rec FROM ") + t);
    const QString res = resTableOfPrice(t);
    if (price.tableExists(res))
        best = qMax(best, maxIntOf(price, QStringLiteral("SELECT ras FROM ") + res));
    return best + 1;
}

NewRate insertRateRow(SqlDb& price, const QString& priceTable)
{
    const QString& t = checkedPriceTable(priceTable);
    NewRate r;
    r.rec = QString::number(nextRec(price, t));
    price.exec(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (rec) values(?)"), {r.rec});
    // The id must be read before another insert on this connection replaces it.
    r.id = QString::number(price.lastInsertId());
    return r;
}

QString assignRateKey(SqlDb& price, const QString& priceTable, const QString& id)
{
    const QString& t = checkedPriceTable(priceTable);
    const QString rec = QString::number(nextRec(price, t));
    price.exec(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET rec=? WHERE id=?"), {rec, id});
    return rec;
}

void deleteRateRow(SqlDb& price, const QString& priceTable, const QString& id)
{
    price.exec(QStringLiteral("DELETE FROM ") + checkedPriceTable(priceTable) + QStringLiteral(" WHERE id=?"), {id});
}

QString priceTableCreateSql(const QString& table)
{
    return schema::priceTableSql(table);
}

QString resourceTableCreateSql(const QString& table)
{
    return schema::resourceTableSql(table);
}

void writeRateList(SqlDb& price, const QString& priceTable, const QString& valutaColumn, bool linkVisible,
                   QVector<RateRow>& rows, const Progress& progress)
{
    const QString& t = checkedPriceTable(priceTable);
    const QString& valuta = checkedValutaColumn(valutaColumn);
    const bool p1 = t == QStringLiteral("price1");
    // Stored columns in this order; the grid overrides some of them below.
    static const QStringList cols = {QStringLiteral("rub"), QStringLiteral("dol"), QStringLiteral("grn"),
                                     QStringLiteral("br"), QStringLiteral("tenge"), QStringLiteral("link"),
                                     QStringLiteral("mat"), QStringLiteral("koef")};
    // Stored values by row id, with null kept apart from empty text. They have to be read before
    // the table is dropped, and the inner block ends the reading statement by then.
    QHash<QString, QVector<QVariant>> old;
    {
        SqlStmt st = price.prepare(QStringLiteral("SELECT id, ") + cols.join(u',') + QStringLiteral(" FROM ") + t);
        while (st.step()) {
            QVector<QVariant> v(cols.size());
            for (int c = 0; c < cols.size(); ++c)
                v[c] = st.isNull(c + 1) ? QVariant() : QVariant(st.text(c + 1));
            old.insert(st.text(0), std::move(v));
        }
    }
    // Always found, because checkedValutaColumn accepts just the five currencies and "link", all
    // of which are in cols.
    const int valutaIdx = int(cols.indexOf(valuta));
    const int linkIdx = 5, koefIdx = 7;
    // Resources are bound to a rate by its key: a rate stored without one could never have any.
    qint64 next = 0;
    for (RateRow& r : rows)
        if (r.rec.trimmed().isEmpty() && !r.isBlank()) {
            // The table is asked once, while it still exists. Further keys are counted up in
            // memory, since none of them is stored yet.
            if (next == 0)
                next = nextRec(price, t);
            r.rec = QString::number(next++);
        }

    // Dropping, creating and filling stand or fall together, so an exception midway brings back
    // the old table.
    SqlTransaction tx(price);
    price.exec(QStringLiteral("DROP TABLE ") + t);
    price.exec(priceTableCreateSql(t));
    // Prepared after the table is created, as it refers to the new one. The twelve placeholders
    // are four row fields plus the eight names of cols.
    SqlStmt ins = price.prepare(QStringLiteral("INSERT INTO ") + t +
                                QStringLiteral(" (edras,nameras,edizm,rec,") + cols.join(u',') +
                                QStringLiteral(") values (?,?,?,?,?,?,?,?,?,?,?,?)"));
    QVector<QString> newIds(rows.size());
    const int total = int(rows.size());
    // A value the grid did not show stays as stored unless one was typed over it.
    const auto shownOr = [](const QString& shown, const QString& hidden) {
        return shown.trimmed().isEmpty() ? hidden.trimmed() : shown.trimmed();
    };
    for (int i = 0; i < total; ++i) {
        const RateRow& r = rows[i];
        // With 4500 rows it reports 1, 2001, 4001 and 4500.
        if (progress && (i % 2000 == 0 || i + 1 == total))
            progress(i + 1, total);
        if (r.isBlank())
            continue;
        // A row whose id was not stored starts with all nulls.
        QVector<QVariant> v = old.value(r.id, QVector<QVariant>(cols.size()));
        // For a rate the hidden price is empty, so clearing the shown price clears the stored one.
        // A kind row falls back to its hidden price.
        v[valutaIdx] = shownOr(r.price, r.hiddenPrice);
        // For price2 the stored koef and link go through unchanged. While the link column is not
        // visible, readRateList does not load a rate's link, so it must come from the old table.
        if (p1) {
            v[koefIdx] = r.koef.trimmed();
            if (linkVisible)
                v[linkIdx] = shownOr(r.link, r.hiddenLink);
        }
        ins.reset();
        ins.bind(1, r.number.trimmed())
            .bind(2, r.name.trimmed())
            .bind(3, shownOr(r.unit, r.hiddenUnit))
            .bind(4, r.rec.trimmed());
        for (int c = 0; c < cols.size(); ++c) {
            // Null is bound as null, so a column that held nothing does not turn into empty text.
            if (v[c].isNull())
                ins.bindNull(5 + c);
            else
                ins.bind(5 + c, v[c].toString());
        }
        ins.exec();
        newIds[i] = QString::number(price.lastInsertId());
    }
    tx.commit();
    // The ids change only after the commit. Had a write failed, the rows would still match the ids
    // of the old table.
    for (int i = 0; i < total; ++i)
        rows[i].id = newIds[i];
}

void clearRateList(SqlDb& price, const QString& priceTable, const QString& resTable)
{
    const QString& t = checkedPriceTable(priceTable);
    const QString& r = checkedResourceTable(resTable);
    {
        SqlTransaction tx(price);
        price.exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
        price.exec(QStringLiteral("DROP TABLE IF EXISTS ") + r);
        price.exec(priceTableCreateSql(t));
        price.exec(resourceTableCreateSql(r));
        tx.commit();
    }
    // Runs after the transaction has ended, since VACUUM is not allowed inside one.
    price.exec(QStringLiteral("VACUUM;"));
}

bool resourceTableHasRows(SqlDb& price, const QString& resTable)
{
    const QString& r = checkedResourceTable(resTable);
    // The existence test comes first, because counting a missing table would fail.
    return price.tableExists(r) && price.scalar(QStringLiteral("SELECT count(*) FROM ") + r).toLongLong() > 0;
}

QString brigadePrice(const QString& price, const QString& koef)
{
    // 5 x 0.5 = 2.5 gives 2 and 7 x 0.5 = 3.5 gives 4.
    const long double p = numtext::parse(priceNumberText(price)).value_or(0.0L);
    const long double k = requireNumber(numtext::normalize(koef));
    return QString::number(qint64(numtext::roundHalfEven(p * k)));
}

void updateSqlPriceBrig(SqlDb& price, const QString& valutaColumn, const QString& defaultKoef)
{
    const QString& valuta = checkedValutaColumn(valutaColumn);
    struct Upd {
        bool koef;
        QString value, keyCol, key;
    };
    // All changes are worked out before the first write, so brigadePrice can throw on a
    // coefficient while the table is still untouched.
    QVector<Upd> queue;
    {
        SqlStmt st = price.prepare(QStringLiteral("SELECT id, edizm, ") + valuta +
                                   QStringLiteral(", rec, koef, link FROM price1 ORDER BY id"));
        while (st.step()) {
            const QString p = st.text(2);
            // Rows without a price in this currency are left alone, and so are rows with the unit
            // "пв", priced or not.
            if (p.trimmed().isEmpty() || isSubKindUnit(st.text(1)))
                continue;
            const QString rec = st.text(3);
            const QString keyCol = rec.isEmpty() ? QStringLiteral("id") : QStringLiteral("rec");
            const QString key = rec.isEmpty() ? st.text(0) : rec;
            QString k = st.text(4);
            // With price 100, no koef, no link and a default of 0.5, two changes are queued: koef
            // 0.5 and link 50. A filled link stays even when koef was empty.
            if (k.isEmpty()) {
                k = defaultKoef;
                queue.append({true, k, keyCol, key});
            }
            if (st.text(5).isEmpty())
                queue.append({false, brigadePrice(p, k), keyCol, key});
        }
    }
    if (queue.isEmpty())
        return;
    SqlTransaction tx(price);
    for (const Upd& u : queue)
        price.exec(QStringLiteral("UPDATE price1 SET ") + (u.koef ? QStringLiteral("koef") : QStringLiteral("link")) +
                       QStringLiteral("=? WHERE ") + u.keyCol + QStringLiteral("=?"),
                   {u.value, u.key});
    tx.commit();
}

// The reverse of brigadePrice: 200 and 130 give 0.65. Both texts must read even if one of them is
// zero, as the zero test comes after the conversion.
QString koefFromBrigadePrice(const QString& customerPrice, const QString& brigadePriceText)
{
    const long double c = requireNumber(numtext::normalize(customerPrice));
    const long double b = requireNumber(numtext::normalize(brigadePriceText));
    if (c == 0 || b == 0)
        return {};
    return numtext::fmtShort(b / c);
}

} // namespace vort::rates
