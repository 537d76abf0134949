/*
 * Keeps the act data in the SQLite table ks2 as name/value rows and converts them to and from
 * TKs2Record. ks2Columns ties each stored name to a record field, and the other functions take
 * names and order from it. CreateNewKS2 fills the table, after which values can be read by
 * position (readKs2, then ks2Record) or by name (ks2Value) and updated by name. The values are
 * plain text; ks2Bool and ks2Date interpret them when they are needed.
 */
#include "sheetdocs/writers/Ks2Table.h"

#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::writers {

namespace {
const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ks2 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, value TEXT);");
}

const std::array<TKs2Column, 24>& ks2Columns()
{
    // The stored names are the act page's control names of the documents already written.
    using R = TKs2Record;
    // Names and order are both part of the stored format. Rows are inserted in this order and
    // ks2Record assigns them back by index, so an entry put in the middle would shift the later
    // fields of existing documents. A renamed entry would no longer be found by ks2Value or the
    // updates.
    static const std::array<TKs2Column, 24> c{{
        {QStringLiteral("ComboBoxZakaz"), &R::customer},
        {QStringLiteral("ZEditAddress"), &R::customerAddress},
        {QStringLiteral("ZEditPhone"), &R::customerPhone},
        {QStringLiteral("ZEditFax"), &R::customerFax},
        {QStringLiteral("ComboBoxPodryad"), &R::contractor},
        {QStringLiteral("PEditAddress"), &R::contractorAddress},
        {QStringLiteral("PEditPhone"), &R::contractorPhone},
        {QStringLiteral("PEditFax"), &R::contractorEmail},
        {QStringLiteral("ComboBoxTypeWork"), &R::heading},
        {QStringLiteral("EditNameWork"), &R::workName},
        {QStringLiteral("AddressWork"), &R::workAddress},
        {QStringLiteral("ComboBoxObject"), &R::object},
        {QStringLiteral("EditNumDoc"), &R::contractNumber},
        {QStringLiteral("DateEditContract"), &R::contractDate},
        {QStringLiteral("EditSumSmet"), &R::estimateTotal},
        {QStringLiteral("EditSdal"), &R::handedOverBy},
        {QStringLiteral("EditDolSdal"), &R::handedOverPosition},
        {QStringLiteral("EditPrinal"), &R::acceptedBy},
        {QStringLiteral("EditDolPrinal"), &R::acceptedPosition},
        {QStringLiteral("EditNumKv"), &R::flatNumber},
        {QStringLiteral("DateEditPeriodS"), &R::periodFrom},
        {QStringLiteral("DateEditPeriodPo"), &R::periodTo},
        {QStringLiteral("RadioButton1"), &R::forOrganisations},
        {QStringLiteral("SummaWord"), &R::amountInWords},
    }};
    return c;
}

// Member pointers can be compared for equality but have no order, hence the linear search. A field
// without a row gives -1, which callers must check before indexing.
int ks2Position(QString TKs2Record::*field)
{
    const auto& c = ks2Columns();
    for (int i = 0; i < int(c.size()); ++i)
        if (c[i].field == field)
            return i;
    return -1;
}

TKs2Record ks2Defaults(const TKs2Defaults& d)
{
    TKs2Record r;
    r.customer = d.customer;
    r.contractor = d.contractor;
    // The heading's blank is a no-break space, as the stored documents have it.
    r.heading = QStringLiteral("Наименование") + QChar(0x00A0) + QStringLiteral("стройки");
    r.workName = d.workName;
    r.object = d.object;
    r.estimateTotal = d.documentTotal;
    // Both ends of the period start on the same day, so a new act covers the single day d.date
    // until the fields are edited.
    r.periodFrom = r.periodTo = numtext::shortDate(d.date);
    r.forOrganisations = QStringLiteral("-1");
    r.amountInWords = d.amountInWords;
    return r;
}

QVector<QPair<QString, QString>> ks2Rows(const TKs2Record& r)
{
    QVector<QPair<QString, QString>> rows;
    for (const TKs2Column& c : ks2Columns())
        rows.push_back({c.name, r.*(c.field)});
    return rows;
}

// The table is created if needed, but rows already in it are not looked for, so this is meant for
// a base whose ks2 is still empty.
void CreateNewKS2(SqlDb& working, const TKs2Defaults& d)
{
    SqlTransaction tr(working);
    working.exec(kCreate);
    // One prepared statement serves for all the rows. Resetting it after each execution lets the
    // next name and value be bound, and the commit is reached after the last row.
    SqlStmt st = working.prepare(QStringLiteral("INSERT INTO ks2 (name, value) values (?, ?)"));
    for (const auto& r : ks2Rows(ks2Defaults(d))) {
        st.bind(1, r.first).bind(2, r.second);
        st.exec();
        st.reset();
    }
    tr.commit();
}

QVector<QPair<QString, QString>> readKs2(SqlDb& working)
{
    QVector<QPair<QString, QString>> out;
    if (!working.tableExists(QStringLiteral("ks2")))
        return out;
    for (const QStringList& r : working.rows(QStringLiteral("SELECT name, value FROM ks2 ORDER BY id")))
        out.push_back({r.value(0), r.value(1)});
    return out;
}

// Stored names are ignored here: row 0 goes to the first column's field, row 1 to the second, and
// so on. The loop ends at the shorter of the two lists, so extra rows are dropped.
TKs2Record ks2Record(const QVector<QPair<QString, QString>>& rows)
{
    TKs2Record r;
    const auto& c = ks2Columns();
    for (int i = 0; i < int(c.size()) && i < rows.size(); ++i)
        r.*(c[i].field) = rows[i].second;
    return r;
}

QString ks2Value(SqlDb* working, QString TKs2Record::*field)
{
    const int at = ks2Position(field);
    // An unknown field, a null or closed base and a missing table all end in an empty string, so
    // callers need no checks of their own but cannot tell these cases from a stored blank.
    if (at < 0 || !working || !working->isOpen() || !working->tableExists(QStringLiteral("ks2")))
        return {};
    const auto rows = working->rows(QStringLiteral("SELECT value FROM ks2 WHERE name=? ORDER BY id LIMIT 1"),
                                    {ks2Columns()[at].name});
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

void updateKs2Rows(SqlDb& working, const QVector<QPair<QString, QString>>& rows)
{
    if (!working.tableExists(QStringLiteral("ks2")))
        return;
    SqlTransaction tr(working);
    // UPDATE changes existing rows and inserts none, so a name the table does not hold has no
    // effect.
    SqlStmt st = working.prepare(QStringLiteral("UPDATE ks2 SET value=? WHERE name=?"));
    for (const auto& r : rows) {
        st.bind(1, r.second).bind(2, r.first);
        st.exec();
        st.reset();
    }
    tr.commit();
}

void updateKs2(SqlDb& working, const TKs2Record& r)
{
    updateKs2Rows(working, ks2Rows(r));
}

bool ks2Bool(const QString& v)
{
    // Trimming and lower-casing let " True " count as true; other text must parse as a number, so
    // "-1" gives true and "0" gives false.
    const QString t = v.trimmed().toLower();
    if (t == QStringLiteral("true"))
        return true;
    const auto n = numtext::parse(t);
    return n && *n != 0;
}

QDate ks2Date(const QString& v)
{
    return numtext::fromShortDate(v.trimmed());
}

} // namespace vort::writers
