/*
 * Keeps the resources of rates in one local table and words the refusals and questions shown
 * around them. The constructor fixes the table, load fetches the rows of one rate by its key, and
 * update and remove then address single rows by the id that load or an add returned.
 */
#include "rates/Resources.h"

#include "rates/RateList.h"
#include "platform/Sql.h"

namespace vort::rates {

QString ResourceRow::shownName() const
{
    return name.isEmpty() ? PriceRowName : name;
}

// SQL cannot bind a table name, so the name is checked once here and the statements below join
// table_ into their text. The database is held by reference and must outlive the store.
ResourceStore::ResourceStore(SqlDb& price, const QString& table) : db_(price), table_(checkedResourceTable(table)) {}

QVector<ResourceRow> ResourceStore::load(const QString& rec)
{
    QVector<ResourceRow> out;
    // The column order must follow the field order of ResourceRow, which is filled by position
    // below.
    SqlStmt st = db_.prepare(QStringLiteral("SELECT ras, name, edizm, norma, cena, id, val FROM ") + table_ +
                             QStringLiteral(" WHERE ras=? ORDER BY id"));
    st.bind(1, rec);
    while (st.step())
        out.append({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6)});
    return out;
}

QString ResourceStore::add(const QString& rec)
{
    db_.exec(QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (ras) values(?)"), {rec});
    // The id has to be read before another insert runs on this connection.
    return QString::number(db_.lastInsertId());
}

QString ResourceStore::add(const ResourceRow& r)
{
    db_.exec(QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (ras, name, edizm, norma, cena) values(?,?,?,?,?)"),
             {r.ras, r.name, r.edizm, r.norma, r.cena});
    return QString::number(db_.lastInsertId());
}

QString ResourceStore::addFromList(const QString& rec, const QString& name, const QString& edizm,
                                   const QString& cena, const QString& val)
{
    db_.exec(QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (name, edizm, cena, ras, val) values(?,?,?,?,?)"),
             {name, edizm, cena, rec, val});
    return QString::number(db_.lastInsertId());
}

void ResourceStore::update(const ResourceRow& r)
{
    // The grid shows PriceRowName for an empty name, so an edited row may come back carrying that
    // caption. Writing only cena keeps the caption out of the name column.
    if (r.isPriceRow() || r.name == PriceRowName)
        db_.exec(QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET cena=? WHERE id=?"), {r.cena, r.id});
    else
        db_.exec(QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET name=?,edizm=?,cena=?,norma=? WHERE id=?"),
                 {r.name, r.edizm, r.cena, r.norma, r.id});
}

void ResourceStore::remove(const QString& id)
{
    db_.exec(QStringLiteral("DELETE FROM ") + table_ + QStringLiteral(" WHERE id=?"), {id});
}

void ResourceStore::clear()
{
    {
        SqlTransaction tx(db_);
        db_.exec(QStringLiteral("DROP TABLE IF EXISTS ") + table_);
        db_.exec(resourceTableCreateSql(table_));
        tx.commit();
    }
    // VACUUM cannot run inside a transaction, hence the inner block that ends the transaction
    // first.
    db_.exec(QStringLiteral("VACUUM;"));
}

QString resourceAddRefusal(bool materialsTab, const QString& number, const QString& unit, const QString& name)
{
    if (materialsTab)
        return QStringLiteral("Откройте вкладку \"Расценки\"");
    // The order of the checks decides the text: "12" is reported as a kind, "12-3" with unit "пв"
    // as a sub-kind.
    if (number.size() == 1 || number.size() == 2)
        return QStringLiteral("Выбран вид работ");
    if (unit.toLower().contains(QStringLiteral("пв")))
        return QStringLiteral("Выбран подвид работ");
    // Lengths 1 and 2 have already returned, so the size test catches only an empty number here.
    if (name.trimmed().isEmpty() || number.size() <= 2)
        return QStringLiteral("Пустая расценка");
    return {};
}

QString clearResourcesQuestion(const QString& table, const QString& price2Caption)
{
    QString list = QStringLiteral("Мои расценки");
    if (table == QStringLiteral("resurs2"))
        list = price2Caption;
    else if (table == QStringLiteral("resurs_s"))
        list = QStringLiteral("Расценки на сервере Ворт");
    return QStringLiteral("Удалить ресурсы для ") + list + u'?';
}

QString deleteResourceQuestion(const QString& name)
{
    return QStringLiteral("Удалить материал ") + name + u'?';
}

} // namespace vort::rates
