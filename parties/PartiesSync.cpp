/*
 * Copies customers and objects between the people base and the cash base, and reads the name lists
 * that fill the party boxes. Either copy first gives a new key to source rows whose _id belongs to
 * a different party on the other side, then moves Customer and Object by _id. For the rekeying the
 * cash base is attached to the people connection as cashdb, so that both bases change in one
 * transaction; the copy itself works through the two separate connections after the detach.
 */
#include "parties/PartiesSync.h"

#include "dbstore/BatchMove.h"
#include "dbstore/ModuleSQL_m.h"

namespace {

// Pairs each name with the type TEXT, the form in which columnUpgrade takes its columns.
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
// different parties under one key: the copy never overwrites a different party.
QStringList customerSame() {
    return {QStringLiteral("fio")};
}
// An object is known by its name and its customer together, so one object name under two customers
// counts as two parties.
QStringList objectSame() {
    return {QStringLiteral("object"), QStringLiteral("fio")};
}

// A source row whose key holds a different party in the other base moves to a key free in both
// first, so that the copy adds it there under the same key. A people-base customer's requisites
// (cash base, RequisiteZak.id = its key as text) move with it.
void rekeyConflicts(TModuleSQL& m, bool fromPeople) {
    vort::SqlDb& people = m.FDConnectionPeople.db();
    m.FDConnectionCash.db();  // opened (and made plain) before it is attached
    people.attach(m.FDConnectionCash.workFileName(), QStringLiteral("cashdb"));
    // SQLite refuses to detach inside a transaction, so tr lives within the try block and has
    // ended before either DETACH runs. A failure must detach too, or the next attach under the
    // name cashdb would fail.
    try {
        vort::SqlTransaction tr(people);
        const QString from = fromPeople ? QStringLiteral("main") : QStringLiteral("cashdb");
        const QStringList to{fromPeople ? QStringLiteral("cashdb") : QStringLiteral("main")};
        const QStringList both{QStringLiteral("main"), QStringLiteral("cashdb")};
        // Pairs of old and new customer keys, needed below to carry the requisites along.
        const auto moved = rekeyPartyConflicts(people, from, to, QStringLiteral("Customer"), QStringLiteral("_id"),
                                               customerSame(), both);
        rekeyPartyConflicts(people, from, to, QStringLiteral("Object"), QStringLiteral("_id"), objectSame(), both);
        const bool requisites =
            people.scalar(QStringLiteral("SELECT count(*) FROM cashdb.sqlite_master WHERE name = 'RequisiteZak'"))
                .toInt() > 0;
        if (fromPeople && requisites) {
            for (const auto& [was, now] : moved) {
                // A row left under the new key would become a second one with the same id, so it
                // goes first. For the pair 5 and 12, row '12' is deleted and then row '5' becomes
                // '12'.
                people.exec(QStringLiteral("DELETE FROM cashdb.RequisiteZak WHERE id = ?1"), {QString::number(now)});
                people.exec(QStringLiteral("UPDATE cashdb.RequisiteZak SET id = ?2 WHERE id = ?1"),
                            {QString::number(was), QString::number(now)});
            }
        }
        tr.commit();
    } catch (...) {
        people.exec(QStringLiteral("DETACH DATABASE cashdb"));
        throw;
    }
    people.exec(QStringLiteral("DETACH DATABASE cashdb"));
}

} // namespace

// Unlike the names in ReadCustomerAndObject, these do not pass through partyShown.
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
    // Columns are brought up before any row is rekeyed or copied, so that both steps meet the
    // tables in their current shape.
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

    rekeyConflicts(m, false);
    // Objects name their customer by fio and not by key, so a customer that was just given a new
    // key keeps its objects.
    batchMoveByKey(cash, people, QStringLiteral("Customer"), QStringLiteral("_id"), customerSame());
    batchMoveByKey(cash, people, QStringLiteral("Object"), QStringLiteral("_id"), objectSame());
}

// Adds no columns, unlike the copy the other way: it works on the tables as they stand.
void ComparePeopleToCash(TModuleSQL& m) {
    vort::SqlDb& people = m.FDConnectionPeople.db();
    vort::SqlDb& cash = m.FDConnectionCash.db();
    rekeyConflicts(m, true);
    batchMoveByKey(people, cash, QStringLiteral("Customer"), QStringLiteral("_id"), customerSame());
    batchMoveByKey(people, cash, QStringLiteral("Object"), QStringLiteral("_id"), objectSame());
}
