/*
 * Decides where a list material may go and writes it into the estimate's materials table. The
 * document kind picks the target, a refusal text explains why a rate cannot take it, and a name
 * lookup finds a row already there. Writing takes two steps in order: takeIntoEstimate stores the
 * row without a quantity and returns its id, then setMaterialQuantity works out the sum from the
 * price stored in that row.
 */
#include "stock/MatTransfer.h"

#include "platform/NumText.h"
#include "platform/Sql.h"
#include "estimate/materials/StockSale.h"

namespace vort::stock {

using namespace vort::materials;

TransferTarget transferTarget(const QString& docKind, bool resourcesShown)
{
    const QString k = docKind.trimmed();
    if (k == QStringLiteral("СМЕТА") || k == QStringLiteral("АКТ КС-2"))
        return resourcesShown ? TransferTarget::Resources : TransferTarget::Materials;
    if (k == QStringLiteral("АКТ") || k == QStringLiteral("АКТ КС-3"))
        return resourcesShown ? TransferTarget::Resources : TransferTarget::Nothing;
    return TransferTarget::Nothing;
}

QString resourceRefusal(bool materialsShown, const QString& rateName, const QString& rateNumber, const QString& rateUnit)
{
    if (materialsShown)
        return QStringLiteral("Откройте вкладку \"Расценки\"");
    if (rateName.trimmed().isEmpty())
        return QStringLiteral("Пустая расценка");
    // The length is taken untrimmed: a number such as "12" is refused as a kind of work, while
    // "1.1" passes.
    if (rateNumber.size() <= 2)
        return QStringLiteral("Выбран вид работ");
    if (rateUnit.toLower().contains(QStringLiteral("пв")))
        return QStringLiteral("Выбран подвид работ");
    return {};
}

std::optional<QString> matchingMaterial(SqlDb& smeta, const QString& name)
{
    // The first sort term is 0 for a numbered row and 1 for a null or empty numpos, so unnumbered
    // rows come last. Without ifnull a null note would compare as null and drop its row.
    const QVariant id = smeta.scalar(QStringLiteral("SELECT _id FROM materials WHERE namemat=? AND ifnull(note,'')<>'z' "
                                                    "ORDER BY numpos IS NULL OR numpos='', numpos, _id"),
                                     {name});
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toString();
}

std::optional<QString> matchingSoldMaterial(SqlDb& smeta, const QString& name, const QString& stockId)
{
    // edras is compared with the stock row's id, so of two sold materials with one name the one
    // drawn from this stock row is found.
    const QVariant id = smeta.scalar(QStringLiteral("SELECT _id FROM materials WHERE namemat=? AND note LIKE 's%' "
                                                    "AND edras=? ORDER BY numpos IS NULL OR numpos='', numpos, _id"),
                                     {name, stockId});
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toString();
}

TakenMaterial takeIntoEstimate(SqlDb& smeta, const QString& numpos, const ListMaterial& m, bool customers,
                               const QString& reuseId)
{
    TakenMaterial t;
    t.price = customers ? QStringLiteral("0") : cleanListPrice(m.price);
    t.note = customers ? QStringLiteral("z") : QString();
    if (!reuseId.isEmpty()) {
        // The row starts over without a quantity, so it has no sum either (a recompute may have
        // stored "0" for it before).
        smeta.exec(QStringLiteral("UPDATE materials SET numpos=?, namemat=?, edizm=?, kolvo='', price=?, summa='', note=? "
                                  "WHERE _id=?"),
                   {numpos, m.name, m.unit, t.price, t.note, reuseId});
        // No changed row means reuseId names nothing in the table; the material is then inserted
        // as a new row instead of being lost.
        if (smeta.changes() > 0) {
            t.id = reuseId;
            return t;
        }
    }
    smeta.exec(QStringLiteral("INSERT INTO materials (numpos, namemat, edizm, price, note) values(?,?,?,?,?)"),
               {numpos, m.name, m.unit, t.price, t.note});
    t.id = QString::number(smeta.lastInsertId());
    return t;
}

void setMaterialQuantity(SqlDb& smeta, const QString& id, long double qty)
{
    const QString price = smeta.scalar(QStringLiteral("SELECT price FROM materials WHERE _id=?"), {id}).toString();
    // The sum uses the unrounded quantity, while the stored quantity is cut to nine decimals: 2.5
    // at a price of 100 stores a sum of 250 with two decimals.
    smeta.exec(QStringLiteral("UPDATE materials SET kolvo=?, summa=? WHERE _id=?"),
               {numtext::fmtShort(numtext::roundTo(qty, 9)), numtext::fmt(qty * numtext::toNum(price), 2), id});
}

} // namespace vort::stock
