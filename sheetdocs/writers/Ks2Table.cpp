#include "sheetdocs/writers/Ks2Table.h"

#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::writers {

namespace {
const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ks2 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, value TEXT);");
}

const QStringList& ks2Names()
{
    static const QStringList n{
        QStringLiteral("ComboBoxZakaz"),    QStringLiteral("ZEditAddress"),    QStringLiteral("ZEditPhone"),
        QStringLiteral("ZEditFax"),         QStringLiteral("ComboBoxPodryad"), QStringLiteral("PEditAddress"),
        QStringLiteral("PEditPhone"),       QStringLiteral("PEditFax"),        QStringLiteral("ComboBoxTypeWork"),
        QStringLiteral("EditNameWork"),     QStringLiteral("AddressWork"),     QStringLiteral("ComboBoxObject"),
        QStringLiteral("EditNumDoc"),       QStringLiteral("DateEditContract"), QStringLiteral("EditSumSmet"),
        QStringLiteral("EditSdal"),         QStringLiteral("EditDolSdal"),     QStringLiteral("EditPrinal"),
        QStringLiteral("EditDolPrinal"),    QStringLiteral("EditNumKv"),       QStringLiteral("DateEditPeriodS"),
        QStringLiteral("DateEditPeriodPo"), QStringLiteral("RadioButton1"),    QStringLiteral("SummaWord"),
    };
    return n;
}

QVector<QPair<QString, QString>> ks2DefaultRows(const TKs2Defaults& d)
{
    const QString date = numtext::shortDate(d.DateEdit);
    // The heading's blank is a no-break space, as the stored documents have it.
    const QString heading = QStringLiteral("Наименование") + QChar(0x00A0) + QStringLiteral("стройки");
    const QStringList values{d.ComboBoxZakaz, {}, {}, {}, d.ComboBoxPodryad, {}, {}, {},
                             heading, d.EditNameWork, {}, d.ComboBoxObject, {}, {}, d.documentTotal,
                             {}, {}, {}, {}, {}, date, date, QStringLiteral("-1"), d.SummaWord};
    QVector<QPair<QString, QString>> rows;
    for (int i = 0; i < ks2Names().size(); ++i)
        rows.push_back({ks2Names()[i], values[i]});
    return rows;
}

void CreateNewKS2(SqlDb& working, const TKs2Defaults& d)
{
    SqlTransaction tr(working);
    working.exec(kCreate);
    SqlStmt st = working.prepare(QStringLiteral("INSERT INTO ks2 (name, value) values (?, ?)"));
    for (const auto& r : ks2DefaultRows(d)) {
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

QString ks2Value(SqlDb* working, const QString& name)
{
    if (!working || !working->isOpen() || !working->tableExists(QStringLiteral("ks2")))
        return {};
    const auto rows =
        working->rows(QStringLiteral("SELECT value FROM ks2 WHERE name=? ORDER BY id LIMIT 1"), {name});
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

void updateKs2Rows(SqlDb& working, const QVector<QPair<QString, QString>>& rows)
{
    if (!working.tableExists(QStringLiteral("ks2")))
        return;
    SqlTransaction tr(working);
    SqlStmt st = working.prepare(QStringLiteral("UPDATE ks2 SET value=? WHERE name=?"));
    for (const auto& r : rows) {
        st.bind(1, r.second).bind(2, r.first);
        st.exec();
        st.reset();
    }
    tr.commit();
}

bool ks2Bool(const QString& v)
{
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
