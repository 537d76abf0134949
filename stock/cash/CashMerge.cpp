/*
 * Brings the people, cash and mobile bases into step in one fixed sequence. Missing text columns
 * are added to the people and cash tables first, then people and cash are compared, and only then
 * are the mobile tables moved in by key. A scope guard owns the closing of the mobile connection,
 * whichever way the sequence ends.
 */
#include "CashMerge.h"

#include "BatchMove.h"
#include "ModuleSQL_m.h"
#include "PartiesSync.h"

namespace vort::stock::cash {

namespace {

// Pairs each name with TEXT in the given order: {"fax", "okpo"} becomes {("fax", "TEXT"), ("okpo",
// "TEXT")}.
QList<QPair<QString, QString>> textColumns(const QStringList& names)
{
    QList<QPair<QString, QString>> out;
    for (const QString& n : names)
        out.append({n, QStringLiteral("TEXT")});
    return out;
}

// Holds a reference, so the connection must outlive the guard.
struct CloseOnExit {
    TSqlConnection& c;
    ~CloseOnExit()
    {
        // The destructor may run while another exception unwinds; letting a second one out would
        // terminate the program.
        try {
            c.close();
        } catch (...) {
        }
    }
};

} // namespace

void CompareZakazAndObject(TModuleSQL& m)
{
    SqlDb& people = m.FDConnectionPeople.db();
    SqlDb& cash = m.FDConnectionCash.db();
    // Declared before db() is called on this connection, so a throw from that call also reaches
    // the close.
    CloseOnExit closeMobile{m.FDConnectionCashMobail};
    SqlDb& mobile = m.FDConnectionCashMobail.db();

    const auto address = textColumns({QStringLiteral("Region"), QStringLiteral("City"), QStringLiteral("Area"),
                                      QStringLiteral("Street"), QStringLiteral("House")});
    columnUpgrade(people, QStringLiteral("customer"), address);
    columnUpgrade(cash, QStringLiteral("customer"), address);
    columnUpgrade(cash, QStringLiteral("customer"),
                  textColumns({QStringLiteral("address"), QStringLiteral("fax"), QStringLiteral("okpo"),
                               QStringLiteral("function"), QStringLiteral("numroom")}));
    columnUpgrade(cash, QStringLiteral("Object"),
                  textColumns({QStringLiteral("namebuild"), QStringLiteral("addressbuild")}));
    columnUpgrade(cash, QStringLiteral("Requisite"), textColumns({QStringLiteral("fax"), QStringLiteral("okpo")}));
    columnUpgrade(cash, QStringLiteral("cash"), textColumns({QStringLiteral("cheki")}));

    ComparePeopleToCash(m);

    batchMoveByKey(mobile, cash, QStringLiteral("checks"), QStringLiteral("id"));
    batchMoveByKey(mobile, cash, QStringLiteral("storage"), QStringLiteral("id"));
    // Parties are matched by key and name, as the people and cash bases are kept in step: a key the
    // two sides gave to different parties leaves both parties as they are.
    const QStringList customerSame = {QStringLiteral("fio")};
    // An object needs both columns equal: the same object name under another fio counts as a
    // different party.
    const QStringList objectSame = {QStringLiteral("object"), QStringLiteral("fio")};
    batchMoveByKey(mobile, people, QStringLiteral("Customer"), QStringLiteral("_id"), customerSame);
    batchMoveByKey(mobile, cash, QStringLiteral("Customer"), QStringLiteral("_id"), customerSame);
    batchMoveByKey(mobile, cash, QStringLiteral("Object"), QStringLiteral("_id"), objectSame);
    batchMoveByKey(mobile, people, QStringLiteral("Object"), QStringLiteral("_id"), objectSame);
    // Matched by _id alone, with no name columns to compare; an exception in an earlier step skips
    // this move.
    batchMoveByKey(mobile, cash, QStringLiteral("cash"), QStringLiteral("_id"));
}

} // namespace vort::stock::cash
