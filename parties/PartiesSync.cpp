#include "PartiesSync.h"

#include "BatchMove.h"
#include "ModuleSQL_m.h"

namespace {

QList<QPair<QString, QString>> textColumns(const QStringList& names) {
    QList<QPair<QString, QString>> out;
    for (const QString& n : names)
        out.append({n, QStringLiteral("TEXT")});
    return out;
}

QStringList firstColumn(vort::SqlDb& db, const QString& sql) {
    QStringList out;
    auto st = db.prepare(sql);
    while (st.step())
        out << st.text(0);
    return out;
}

// Rows are matched by _id, but bases filled before both gave one key to a new row can hold two
// different parties under one key: such a row is left alone on both sides.
QStringList customerSame() {
    return {QStringLiteral("fio")};
}
QStringList objectSame() {
    return {QStringLiteral("object"), QStringLiteral("fio")};
}

} // namespace

QString partyStored(const QString& shown) {
    QString s = shown;
    return s.replace(QLatin1Char('"'), QLatin1Char('`'));
}

QString partyShown(const QString& stored) {
    QString s = stored;
    return s.replace(QLatin1Char('`'), QLatin1Char('"'));
}

std::optional<QStringList> WriteContractorBox(TModuleSQL& m) {
    const QStringList names =
        firstColumn(m.FDConnectionPeople.db(), QStringLiteral("SELECT shotname FROM Contractor ORDER BY rowid"));
    if (names.isEmpty())
        return std::nullopt;
    return names;
}

TCustomerAndObject ReadCustomerAndObject(TModuleSQL& m) {
    vort::SqlDb& db = m.FDConnectionPeople.db();
    TCustomerAndObject r;
    for (const QString& s : firstColumn(db, QStringLiteral("SELECT fio FROM customer ORDER BY rowid")))
        r.customers << partyShown(s);
    for (const QString& s : firstColumn(db, QStringLiteral("SELECT object FROM object ORDER BY rowid")))
        r.objects << partyShown(s);
    return r;
}

void CompareCashToPeople(TModuleSQL& m) {
    vort::SqlDb& people = m.FDConnectionPeople.db();
    vort::SqlDb& cash = m.FDConnectionCash.db();
    const auto agent = textColumns({QStringLiteral("Agent")});
    const auto address = textColumns({QStringLiteral("Region"), QStringLiteral("City"), QStringLiteral("Area"),
                                      QStringLiteral("Street"), QStringLiteral("House")});
    columnUpgrade(people, QStringLiteral("customer"), agent);
    columnUpgrade(cash, QStringLiteral("customer"), agent);
    columnUpgrade(people, QStringLiteral("customer"), address);
    columnUpgrade(cash, QStringLiteral("customer"), address);
    columnUpgrade(cash, QStringLiteral("customer"),
                  textColumns({QStringLiteral("address"), QStringLiteral("fax"), QStringLiteral("okpo"),
                               QStringLiteral("function"), QStringLiteral("numroom")}));
    columnUpgrade(cash, QStringLiteral("Object"),
                  textColumns({QStringLiteral("namebuild"), QStringLiteral("addressbuild")}));
    columnUpgrade(cash, QStringLiteral("Requisite"), textColumns({QStringLiteral("fax"), QStringLiteral("okpo")}));
    columnUpgrade(cash, QStringLiteral("cash"), textColumns({QStringLiteral("cheki")}));

    batchMoveByKey(cash, people, QStringLiteral("Customer"), QStringLiteral("_id"), customerSame());
    batchMoveByKey(cash, people, QStringLiteral("Object"), QStringLiteral("_id"), objectSame());
}

void ComparePeopleToCash(TModuleSQL& m) {
    vort::SqlDb& people = m.FDConnectionPeople.db();
    vort::SqlDb& cash = m.FDConnectionCash.db();
    batchMoveByKey(people, cash, QStringLiteral("Customer"), QStringLiteral("_id"), customerSame());
    batchMoveByKey(people, cash, QStringLiteral("Object"), QStringLiteral("_id"), objectSame());
}
