/*
 * Reads and edits customers, their objects and contractors, whose data is spread over a people
 * base and a cash base. TPartyRows reads from a base handed to it, while TPartyStore works on the
 * pair held by its module. Adding, saving, renaming and deleting go through writeBoth, which joins
 * both bases in one transaction, so the SQL there says main or cashdb. Objects and cash rows point
 * to a customer by stored name, but requisites point to it by key written as text, so a change of
 * a customer has to follow both links.
 */
#include "parties/PartyStore.h"

#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "parties/PartyRules.h"

#include <QHash>
#include <QSet>

using vort::SqlDb;
using vort::SqlStmt;
using vort::SqlTransaction;

namespace vort::parties {

namespace {

// A SET list whose ?1 to ?14 follow the order of cardValues; statements that use it number their
// own parameters from ?15. A new column has to be added to both at the same place.
const QString kCardColumns = QStringLiteral(
    "fio = ?1, email = ?2, phone = ?3, fax = ?4, okpo = ?5, address = ?6, Region = ?7, City = ?8, Area = ?9, "
    "Street = ?10, House = ?11, numroom = ?12, note = ?13, Agent = ?14");

// Only fio is brought to stored form, the other fields go in as given. addCustomerCard relies on
// this order too, with its own column list.
QVariantList cardValues(const TCustomerCard& c) {
    return {partyStored(c.fio), c.email, c.phone, c.fax, c.okpo, c.address, c.region, c.city,
            c.area, c.street, c.house, c.numroom, c.note, c.agent};
}

// Goes by position: the indexes follow kReqColumns, so the two must change together. value() gives
// an empty string for a position the list lacks.
TRequisites requisitesFrom(const QStringList& r) {
    TRequisites q;
    q.certificate = r.value(0);
    q.pasport = r.value(1);
    q.adres = r.value(2);
    q.inn = r.value(3);
    q.kpp = r.value(4);
    q.boss = r.value(5);
    q.glavbuh = r.value(6);
    q.account = r.value(7);
    q.bank = r.value(8);
    q.bik = r.value(9);
    q.koraccount = r.value(10);
    q.fax = r.value(11);
    q.okpo = r.value(12);
    q.note = r.value(13);
    return q;
}

const QString kReqColumns = QStringLiteral(
    "certificate, pasport, adres, inn, kpp, boss, glavbuh, account, bank, bik, koraccount, fax, okpo, note");

// The values are bound in order, the first to ?1. No matching row gives an empty list.
QStringList firstColumn(SqlDb& db, const QString& sql, const QVariantList& values = {}) {
    QStringList out;
    auto st = db.prepare(sql);
    st.bindAll(values);
    while (st.step())
        out << st.text(0);
    return out;
}

// The first row of the table whose column holds value, by lower-case column name; nullopt when the
// base is missing or closed, or lacks the table or the row.
std::optional<QHash<QString, QString>> firstRecord(SqlDb* db, const QString& table, const QString& column,
                                                   const QString& value) {
    if (!db || !db->isOpen() || !db->tableExists(table))
        return std::nullopt;
    // Table and column are pasted into the SQL, so they must be fixed names from the code; only
    // value is bound. Of several matching rows the one with the lowest rowid is taken.
    auto st = db->prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?1 ORDER BY rowid LIMIT 1").arg(table, column));
    st.bind(1, value);
    if (!st.step())
        return std::nullopt;
    QHash<QString, QString> r;
    // Column names are lowered so that a field is found however the table spells it, for instance
    // "Region" under "region".
    for (int i = 0; i < st.columnCount(); ++i)
        r.insert(st.columnName(i).toLower(), st.text(i));
    return r;
}

// The names in kReqColumns are all lower case, like the keys of the record. A column that the
// table lacks becomes an empty string, but keeps its place in the list.
TRequisites requisitesFrom(const QHash<QString, QString>& r) {
    QStringList v;
    for (const QString& c : kReqColumns.split(QStringLiteral(", ")))
        v << r.value(c);
    return requisitesFrom(v);
}

// The values follow the field order of TPartyObject, and a column the table lacks gives an empty
// field. Names stay in stored form.
TPartyObject objectFrom(const QHash<QString, QString>& r) {
    return {r.value(QStringLiteral("object")), r.value(QStringLiteral("fio")), r.value(QStringLiteral("namebuild")),
            r.value(QStringLiteral("addressbuild")), r.value(QStringLiteral("note"))};
}

TPartyContractor contractorFrom(const QHash<QString, QString>& r) {
    return {r.value(QStringLiteral("id")), r.value(QStringLiteral("shotname")), r.value(QStringLiteral("longname")),
            r.value(QStringLiteral("phone"))};
}

} // namespace

// The match on fio is exact, so case and outer blanks count here, unlike in customerNamesake. The
// returned names are in stored form.
std::optional<TPartyCustomer> TPartyRows::customerNamed(SqlDb* people, const QString& storedFio) const {
    const auto r = firstRecord(people, QStringLiteral("Customer"), QStringLiteral("fio"), storedFio);
    if (!r)
        return std::nullopt;
    // Keys must be given in lower case, as firstRecord files them.
    auto v = [&r](const char* c) { return r->value(QLatin1String(c)); };
    return TPartyCustomer{v("_id"),     v("fio"),    v("email"), v("phone"), v("object"), v("note"),
                          v("address"), v("fax"),    v("okpo"),  v("function"), v("numroom"),
                          v("region"),  v("city"),   v("area"),  v("street"), v("house"), v("agent")};
}

// Objects are tied to their customer by name, so this needs the stored fio and not a key.
std::optional<TPartyObject> TPartyRows::firstObjectOf(SqlDb* people, const QString& storedFio) const {
    const auto r = firstRecord(people, QStringLiteral("Object"), QStringLiteral("fio"), storedFio);
    return r ? std::optional(objectFrom(*r)) : std::nullopt;
}

// Looks by object name alone: when two customers have an object of that name, the row with the
// lower rowid is returned.
std::optional<TPartyObject> TPartyRows::objectNamed(SqlDb* people, const QString& storedObject) const {
    const auto r = firstRecord(people, QStringLiteral("Object"), QStringLiteral("object"), storedObject);
    return r ? std::optional(objectFrom(*r)) : std::nullopt;
}

std::optional<TPartyContractor> TPartyRows::contractorNamed(SqlDb* people, const QString& storedShort) const {
    const auto r = firstRecord(people, QStringLiteral("Contractor"), QStringLiteral("shotname"), storedShort);
    return r ? std::optional(contractorFrom(*r)) : std::nullopt;
}

// longname is compared as given, with no change of form, so it must be written exactly as the
// column holds it.
std::optional<TPartyContractor> TPartyRows::contractorByLongName(SqlDb* people, const QString& longname) const {
    const auto r = firstRecord(people, QStringLiteral("Contractor"), QStringLiteral("longname"), longname);
    return r ? std::optional(contractorFrom(*r)) : std::nullopt;
}

// customerId is the customer's _id from the people base, written as text.
std::optional<TRequisites> TPartyRows::customerRequisites(SqlDb* cash, const QString& customerId) const {
    const auto r = firstRecord(cash, QStringLiteral("RequisiteZak"), QStringLiteral("id"), customerId);
    return r ? std::optional(requisitesFrom(*r)) : std::nullopt;
}

std::optional<TRequisites> TPartyRows::contractorRequisites(SqlDb* cash, const QString& contractorId,
                                                            bool makeMissing) const {
    if (const auto r = firstRecord(cash, QStringLiteral("Requisite"), QStringLiteral("id"), contractorId))
        return requisitesFrom(*r);
    // firstRecord answers nullopt for a closed base or an absent table as well as for an absent
    // row, so these are ruled out again before the insert.
    if (!makeMissing || !cash || !cash->isOpen() || !cash->tableExists(QStringLiteral("Requisite")))
        return std::nullopt;
    cash->exec(QStringLiteral("INSERT INTO Requisite (id) VALUES (?1)"), {contractorId});
    // The new row holds nothing but its id, so empty requisites are returned without reading it
    // back.
    return TRequisites{};
}

QStringList TPartyRows::customerNames(SqlDb& db) const {
    QStringList out;
    for (const QString& s : firstColumn(db, QStringLiteral("SELECT fio FROM customer ORDER BY rowid")))
        out << partyShown(s);
    return out;
}

// Takes the customer in display form and converts it for the query; the object names come back in
// display form.
QStringList TPartyRows::objectNames(SqlDb& db, const QString& customer) const {
    QStringList out;
    for (const QString& s : firstColumn(db, QStringLiteral("SELECT object FROM Object WHERE fio = ?1 ORDER BY rowid"),
                                        {partyStored(customer)}))
        out << partyShown(s);
    return out;
}

// Reads the names once into a set of folded keys, then lets customerKey try its candidates against
// it. A customer is thus recognised despite other case or outer blanks, but the result keeps the
// spelling of the box text and not that of the base.
QString customerKeyIn(SqlDb& db, const QString& boxText) {
    QSet<QString> names;
    for (const QString& n : TPartyRows().customerNames(db))
        names.insert(partyNameKey(n));
    return customerKey(boxText, [&names](const QString& stored) { return names.contains(partyNameKey(stored)); });
}

// The one object is made on the first call and lives until the program ends, so the reference may
// be kept.
const vort::TPartyReader& partyRows() {
    static const TPartyRows rows;
    return rows;
}

// Runs f on the people connection with the cash base attached as cashdb, and commits once f
// returns. Whatever f throws reaches the caller after the detach. f must not call writeBoth
// itself, since the name cashdb is already taken.
void TPartyStore::writeBoth(const std::function<void(SqlDb&)>& f) {
    SqlDb& people = m_.FDConnectionPeople.db();
    m_.FDConnectionCash.db();  // opened (and made plain) before it is attached
    people.attach(m_.FDConnectionCash.workFileName(), QStringLiteral("cashdb"));
    try {
        // The transaction has to end before the detach, which SQLite refuses while one is open;
        // the try block's scope sees to that on both paths.
        SqlTransaction tr(people);
        f(people);
        tr.commit();
    } catch (...) {
        people.exec(QStringLiteral("DETACH DATABASE cashdb"));
        throw;
    }
    people.exec(QStringLiteral("DETACH DATABASE cashdb"));
}

// Works only inside writeBoth, as it reads cashdb. sqlite_sequence remembers keys of rows since
// deleted: with highest keys 7 and 8 and sequences 9 and 8 the result is 10. Each coalesce is
// needed because an empty table gives NULL, and SQLite's max of several values is NULL if one of
// them is. NOCASE covers the bases' different spellings of a table name.
qint64 TPartyStore::nextId(SqlDb& db, const QString& table) {
    // Both bases give the new row the same key, above every key either base has used.
    const QString sql = QStringLiteral(
                            "SELECT max(coalesce((SELECT max(_id) FROM main.%1), 0), "
                            "coalesce((SELECT max(seq) FROM main.sqlite_sequence WHERE name = ?1 COLLATE NOCASE), 0), "
                            "coalesce((SELECT max(_id) FROM cashdb.%1), 0), "
                            "coalesce((SELECT max(seq) FROM cashdb.sqlite_sequence WHERE name = ?1 COLLATE NOCASE), 0)) + 1")
                            .arg(table);
    // The table name is used twice: pasted in as %1 where it names a table, and bound as ?1 where
    // it is compared with the sequence entries.
    return db.scalar(sql, {table}).toLongLong();
}

// Customers and objects ---------------------------------------------------------------------------

QVector<TCustomerRow> TPartyStore::customers() {
    QVector<TCustomerRow> out;
    auto st = m_.FDConnectionPeople.db().prepare(QStringLiteral("SELECT _id, fio FROM Customer ORDER BY rowid"));
    while (st.step())
        out.push_back({st.int64(0), partyShown(st.text(1))});
    return out;
}

std::optional<TCustomerCard> TPartyStore::customer(qint64 id) {
    const auto rows = m_.FDConnectionPeople.db().rows(
        QStringLiteral("SELECT fio, email, phone, fax, okpo, address, Region, City, Area, Street, House, numroom, "
                       "note, Agent FROM Customer WHERE _id = ?1"),
        {id});
    if (rows.isEmpty())
        return std::nullopt;
    // The indexes follow the SELECT list above, so a column added there in the middle shifts those
    // after it.
    const QStringList& r = rows[0];
    TCustomerCard c;
    c.fio = partyShown(r[0]);
    c.email = r[1];
    c.phone = r[2];
    c.fax = r[3];
    c.okpo = r[4];
    c.address = r[5];
    c.region = r[6];
    c.city = r[7];
    c.area = r[8];
    c.street = r[9];
    c.house = r[10];
    c.numroom = r[11];
    c.note = r[12];
    c.agent = r[13];
    return c;
}

// Matches the stored spelling exactly and returns the earliest row when several customers share
// the name.
std::optional<qint64> TPartyStore::customerIdByName(const QString& name) {
    const QVariant v = m_.FDConnectionPeople.db().scalar(
        QStringLiteral("SELECT _id FROM Customer WHERE fio = ?1 ORDER BY rowid LIMIT 1"), {partyStored(name)});
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

bool TPartyStore::customerExists(qint64 id) {
    return m_.FDConnectionPeople.db().scalar(QStringLiteral("SELECT 1 FROM Customer WHERE _id = ?1"), {id}).isValid();
}

// Requisites are kept in the cash base under the people base's key, so the number is turned into
// text for the lookup.
std::optional<TRequisites> TPartyStore::customerRequisites(qint64 id) {
    return TPartyRows().customerRequisites(&m_.FDConnectionCash.db(), QString::number(id));
}

QStringList TPartyStore::objectsOf(const QString& customer) {
    return TPartyRows().objectNames(m_.FDConnectionPeople.db(), customer);
}

// Gives the keys along with the names, so that one of several objects with the same name can be
// picked out for renameObject or deleteObject.
QVector<TObjectRow> TPartyStore::objectRowsOf(const QString& customer) {
    QVector<TObjectRow> out;
    auto st = m_.FDConnectionPeople.db().prepare(
        QStringLiteral("SELECT _id, object FROM Object WHERE fio = ?1 ORDER BY rowid"));
    st.bind(1, partyStored(customer));
    while (st.step())
        out.push_back({st.int64(0), partyShown(st.text(1))});
    return out;
}

// Compares in code instead of SQL because SQLite's own case folding covers only ASCII letters,
// while partyNameKey folds Cyrillic too. except leaves out the customer being renamed, which would
// otherwise be its own namesake.
std::optional<TCustomerRow> TPartyStore::customerNamesake(const QString& name, qint64 except) {
    const QString key = partyNameKey(name);
    for (const TCustomerRow& c : customers())
        if (c.id != except && partyNameKey(c.name) == key)
            return c;
    return std::nullopt;
}

// Only this customer's objects are compared, so two customers may each have an object of one name.
// except is a name, not a key: when "Дом" is renamed to "дом", the row "Дом" is skipped and the
// change of case is allowed.
std::optional<QString> TPartyStore::objectNamesake(const QString& customer, const QString& object,
                                                   const std::optional<QString>& except) {
    const QString key = partyNameKey(object);
    const QString skip = except ? partyStored(*except) : QString();
    for (const QString& o : objectsOf(customer))
        if (!(except && partyStored(o) == skip) && partyNameKey(o) == key)
            return o;
    return std::nullopt;
}

namespace {

// Always throws. Callers use it before they open writeBoth, so a refused name leaves both bases
// unchanged.
void refuseCustomer(const TCustomerRow& namesake) {
    throw TNameTaken(QStringLiteral("Заказчик с таким именем уже имеется: ") + namesake.name);
}

void refuseObject(const QString& customer, const QString& namesake) {
    throw TNameTaken(QStringLiteral("У заказчика ") + customer +
                     QStringLiteral(" уже имеется объект с таким именем: ") + namesake);
}

} // namespace

// True when no row other than id bears exactly this stored name. Callers need this because objects
// and cash rows are linked by name, and with a namesake left they cannot be assigned to one
// customer.
bool TPartyStore::onlyOneNamed(SqlDb& db, const QString& storedName, qint64 id) {
    return !db.scalar(QStringLiteral("SELECT 1 FROM main.Customer WHERE fio = ?1 AND _id <> ?2 LIMIT 1"),
                      {storedName, id})
                .isValid();
}

// The same question for an object, asked within one customer: an object of that name under another
// customer does not count.
bool TPartyStore::onlyOneObject(SqlDb& db, const QString& storedCustomer, const QString& storedObject, qint64 id) {
    return !db.scalar(QStringLiteral("SELECT 1 FROM main.Object WHERE fio = ?1 AND object = ?2 AND _id <> ?3 LIMIT 1"),
                      {storedCustomer, storedObject, id})
                .isValid();
}

// Covers every customer, so a name used by two of them appears twice.
QStringList TPartyStore::allObjects() {
    QStringList out;
    for (const QString& s :
         firstColumn(m_.FDConnectionPeople.db(), QStringLiteral("SELECT object FROM Object ORDER BY rowid")))
        out << partyShown(s);
    return out;
}

// An absent object and an empty note both give an empty string.
QString TPartyStore::objectNote(const QString& customer, const QString& object) {
    return m_.FDConnectionPeople.db()
        .scalar(QStringLiteral("SELECT note FROM Object WHERE fio = ?1 AND object = ?2 ORDER BY rowid LIMIT 1"),
                {partyStored(customer), partyStored(object)})
        .toString();
}

// When several customers have an object of this name, the one on the earliest row is named.
std::optional<QString> TPartyStore::objectOwner(const QString& object) {
    const QVariant v = m_.FDConnectionPeople.db().scalar(
        QStringLiteral("SELECT fio FROM Object WHERE object = ?1 ORDER BY rowid LIMIT 1"), {partyStored(object)});
    if (!v.isValid())
        return std::nullopt;
    return partyShown(v.toString());
}

// The namesake check comes first and throws TNameTaken. The key is then found and used within one
// transaction, and both bases store the customer under it.
qint64 TPartyStore::addCustomer(const QString& name) {
    if (const auto other = customerNamesake(name))
        refuseCustomer(*other);
    qint64 id = 0;
    writeBoth([&](SqlDb& db) {
        id = nextId(db, QStringLiteral("Customer"));
        db.exec(QStringLiteral("INSERT INTO main.Customer (_id, fio) VALUES (?1, ?2)"), {id, partyStored(name)});
        db.exec(QStringLiteral("INSERT INTO cashdb.customer (_id, fio) VALUES (?1, ?2)"), {id, partyStored(name)});
    });
    return id;
}

qint64 TPartyStore::addCustomerCard(const TCustomerCard& card, const TRequisites& req) {
    if (const auto other = customerNamesake(card.fio))
        refuseCustomer(*other);
    qint64 id = 0;
    writeBoth([&](SqlDb& db) {
        id = nextId(db, QStringLiteral("Customer"));
        QVariantList v = cardValues(card);
        // The key becomes ?1 and moves the 14 card values to ?2 to ?15, which is the order of
        // cols.
        v.prepend(id);
        const QString cols = QStringLiteral(
            "_id, fio, email, phone, fax, okpo, address, Region, City, Area, Street, House, numroom, note, Agent");
        const QString marks = QStringLiteral("?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15");
        db.exec(QStringLiteral("INSERT INTO main.Customer (%1) VALUES (%2)").arg(cols, marks), v);
        db.exec(QStringLiteral("INSERT INTO cashdb.customer (%1) VALUES (%2)").arg(cols, marks), v);
        // Requisites have no row in the people base; they are tied to the customer by the new key
        // as text.
        db.exec(QStringLiteral("INSERT INTO cashdb.RequisiteZak (id, certificate, pasport, inn, kpp, boss, glavbuh, "
                               "account, bank, bik, koraccount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
                {QString::number(id), req.certificate, req.pasport, req.inn, req.kpp, req.boss, req.glavbuh,
                 req.account, req.bank, req.bik, req.koraccount});
    });
    return id;
}

qint64 TPartyStore::addObject(const QString& customer, const QString& object) {
    // The trip through stored form and back puts the customer's name in display form for the
    // message, whichever form was passed in.
    if (const auto other = objectNamesake(customer, object))
        refuseObject(partyShown(partyStored(customer)), *other);
    qint64 id = 0;
    writeBoth([&](SqlDb& db) {
        id = nextId(db, QStringLiteral("Object"));
        const QVariantList v{id, partyStored(customer), partyStored(object)};
        db.exec(QStringLiteral("INSERT INTO main.Object (_id, fio, object) VALUES (?1, ?2, ?3)"), v);
        db.exec(QStringLiteral("INSERT INTO cashdb.Object (_id, fio, object) VALUES (?1, ?2, ?3)"), v);
    });
    return id;
}

// Throws TNameTaken when another customer has the name by partyNameKey. A change of case alone
// counts as a new name here, but is compared only with the other customers.
void TPartyStore::checkCustomerName(qint64 id, const QString& name) {
    const QVariant stored =
        m_.FDConnectionPeople.db().scalar(QStringLiteral("SELECT fio FROM Customer WHERE _id = ?1"), {id});
    // A base that already holds namesakes keeps working: only a new name is checked.
    if (stored.isValid() && stored.toString() == partyStored(name))
        return;
    if (const auto other = customerNamesake(name, id))
        refuseCustomer(*other);
}

// Returns false with nothing written when the customer is gone, and throws TNameTaken before the
// transaction when the new name is taken. Otherwise the card, the name in linked rows and the
// requisites change together.
bool TPartyStore::saveCard(qint64 id, const TCustomerCard& card, const TRequisites& req,
                           const std::optional<TSelectedObject>& selected) {
    const QVariant stored =
        m_.FDConnectionPeople.db().scalar(QStringLiteral("SELECT fio FROM Customer WHERE _id = ?1"), {id});
    if (!stored.isValid())
        return false;
    // Has to be read before the update, since objects and cash rows are still found by the old
    // name.
    const QString oldKey = stored.toString();
    const QString newKey = partyStored(card.fio);
    checkCustomerName(id, card.fio);
    writeBoth([&](SqlDb& db) {
        // Objects and cash rows know their customer by name alone: while a namesake keeps the old
        // name, they are its as much as this one's, and they stay.
        const bool sole = onlyOneNamed(db, oldKey, id);
        // The name the objects bear once the next statement has run. If "A" becomes "B" with no
        // other "A" left, the note is looked up under "B"; with another "A" the objects were not
        // renamed and it is looked up under "A".
        const QString owner = sole ? newKey : oldKey;
        if (sole)
            db.exec(QStringLiteral("UPDATE main.Object SET fio = ?1 WHERE fio = ?2"), {newKey, oldKey});
        if (selected)
            db.exec(QStringLiteral("UPDATE main.Object SET note = ?1 WHERE object = ?2 AND fio = ?3"),
                    {selected->note, partyStored(selected->name), owner});
        QVariantList v = cardValues(card);
        // kCardColumns uses ?1 to ?14, so the key lands on ?15.
        v << id;
        db.exec(QStringLiteral("UPDATE main.Customer SET %1 WHERE _id = ?15").arg(kCardColumns), v);

        if (sole) {
            // Cash rows hold the customer's name as text, so without this they would stay under a
            // name that no customer has any more.
            db.exec(QStringLiteral("UPDATE cashdb.Object SET fio = ?1 WHERE fio = ?2"), {newKey, oldKey});
            db.exec(QStringLiteral("UPDATE cashdb.cash SET customer = ?1 WHERE customer = ?2"), {newKey, oldKey});
        }
        // The cash copy has the same key; rows of the old name under other keys are this customer's
        // older copies unless a namesake is left.
        QVariantList c = cardValues(card);
        // These become ?15 to ?17. With 1 in ?17 every cash row of the old name is updated; with 0
        // only the one that also has this key.
        c << oldKey << id << (sole ? 1 : 0);
        db.exec(QStringLiteral("UPDATE cashdb.customer SET %1 WHERE fio = ?15 AND (_id = ?16 OR ?17)").arg(kCardColumns),
                c);

        const QString rid = QString::number(id);
        // A customer may have no requisites row yet, so the row is looked for first and either
        // updated or inserted. In the update the address, fax and okpo come from the card and not
        // from req.
        if (db.scalar(QStringLiteral("SELECT 1 FROM cashdb.RequisiteZak WHERE id = ?1"), {rid}).isValid()) {
            db.exec(QStringLiteral("UPDATE cashdb.RequisiteZak SET certificate = ?1, pasport = ?2, adres = ?3, "
                                   "inn = ?4, kpp = ?5, boss = ?6, glavbuh = ?7, account = ?8, bank = ?9, bik = ?10, "
                                   "koraccount = ?11, fax = ?12, okpo = ?13 WHERE id = ?14"),
                    {req.certificate, req.pasport, card.address, req.inn, req.kpp, req.boss, req.glavbuh,
                     req.account, req.bank, req.bik, req.koraccount, card.fax, card.okpo, rid});
        } else {
            db.exec(QStringLiteral("INSERT INTO cashdb.RequisiteZak (id, certificate, pasport, inn, kpp, boss, "
                                   "glavbuh, account, bank, bik, koraccount, okpo) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"),
                    {rid, req.certificate, req.pasport, req.inn, req.kpp, req.boss, req.glavbuh, req.account,
                     req.bank, req.bik, req.koraccount, card.okpo});
        }
    });
    return true;
}

// With id 0, or when no other object shares the name, the object is found by name and its cash
// rows follow. The old name is passed to the check so that the object does not count as its own
// namesake.
void TPartyStore::renameObject(const QString& customer, const QString& oldName, const QString& newName,
                               qint64 id) {
    if (const auto other = objectNamesake(customer, newName, oldName))
        refuseObject(partyShown(partyStored(customer)), *other);
    // New name, old name, customer: the lambda reads v[1] and v[2] by these places, and every
    // statement numbers its parameters by them.
    const QVariantList v{partyStored(newName), partyStored(oldName), partyStored(customer)};
    writeBoth([&](SqlDb& db) {
        if (id != 0 && !onlyOneObject(db, v[2].toString(), v[1].toString(), id)) {
            // One of several objects of that name: its cash rows cannot be told apart and stay.
            db.exec(QStringLiteral("UPDATE main.Object SET object = ?1 WHERE object = ?2 AND fio = ?3 AND _id = ?4"),
                    v + QVariantList{id});
            db.exec(QStringLiteral("UPDATE cashdb.Object SET object = ?1 WHERE object = ?2 AND fio = ?3 AND _id = ?4"),
                    v + QVariantList{id});
            // Leaves only the lambda; writeBoth still commits the two updates.
            return;
        }
        db.exec(QStringLiteral("UPDATE main.Object SET object = ?1 WHERE object = ?2 AND fio = ?3"), v);
        // Cash rows refer to an object by its name and its customer's name, so both are needed to
        // leave other customers' rows alone.
        db.exec(QStringLiteral("UPDATE cashdb.cash SET object = ?1 WHERE object = ?2 AND customer = ?3"), v);
        db.exec(QStringLiteral("UPDATE cashdb.Object SET object = ?1 WHERE object = ?2 AND fio = ?3"), v);
    });
}

// Chooses between one row and the whole name as renameObject does. When the name is the customer's
// only one, or id is 0, the cash rows of that object are deleted with it.
void TPartyStore::deleteObject(const QString& customer, const QString& object, qint64 id) {
    const QVariantList v{partyStored(object), partyStored(customer)};
    writeBoth([&](SqlDb& db) {
        // Another object of the same name remains, so only the row with this key goes and the cash
        // rows stay for the one that is left.
        if (id != 0 && !onlyOneObject(db, v[1].toString(), v[0].toString(), id)) {
            db.exec(QStringLiteral("DELETE FROM main.Object WHERE object = ?1 AND fio = ?2 AND _id = ?3"),
                    v + QVariantList{id});
            db.exec(QStringLiteral("DELETE FROM cashdb.Object WHERE object = ?1 AND fio = ?2 AND _id = ?3"),
                    v + QVariantList{id});
            return;
        }
        db.exec(QStringLiteral("DELETE FROM main.Object WHERE object = ?1 AND fio = ?2"), v);
        db.exec(QStringLiteral("DELETE FROM cashdb.Object WHERE object = ?1 AND fio = ?2"), v);
        db.exec(QStringLiteral("DELETE FROM cashdb.cash WHERE object = ?1 AND customer = ?2"), v);
    });
}

// Deletes the object under every customer that has it. Cash rows that mention it stay.
void TPartyStore::deleteObjectEverywhere(const QString& object) {
    const QVariantList v{partyStored(object)};
    writeBoth([&](SqlDb& db) {
        db.exec(QStringLiteral("DELETE FROM main.Object WHERE object = ?1"), v);
        db.exec(QStringLiteral("DELETE FROM cashdb.Object WHERE object = ?1"), v);
    });
}

// The name is read before anything is deleted, as the objects and cash rows can be found only by
// it. While a namesake is left they stay, and only the customer's own row and requisites go.
void TPartyStore::deleteCustomer(qint64 id) {
    const QVariant stored =
        m_.FDConnectionPeople.db().scalar(QStringLiteral("SELECT fio FROM Customer WHERE _id = ?1"), {id});
    writeBoth([&](SqlDb& db) {
        if (stored.isValid()) {
            const QVariantList v{stored};
            const bool sole = onlyOneNamed(db, stored.toString(), id);
            if (sole && db.scalar(QStringLiteral("SELECT 1 FROM main.Object WHERE fio = ?1 LIMIT 1"), v).isValid()) {
                db.exec(QStringLiteral("DELETE FROM main.Object WHERE fio = ?1"), v);
                db.exec(QStringLiteral("DELETE FROM cashdb.Object WHERE fio = ?1"), v);
            }
            db.exec(QStringLiteral("DELETE FROM main.Customer WHERE _id = ?1"), {id});
            // The flag works as in saveCard: 1 takes every cash copy of that name, 0 only the one
            // with this key.
            db.exec(QStringLiteral("DELETE FROM cashdb.customer WHERE fio = ?1 AND (_id = ?2 OR ?3)"),
                    {stored, id, sole ? 1 : 0});
            if (sole)
                db.exec(QStringLiteral("DELETE FROM cashdb.cash WHERE customer = ?1"), v);
        }
        // Stands outside the check because it needs only the key, so requisites are removed even
        // when the customer row is already gone.
        db.exec(QStringLiteral("DELETE FROM cashdb.RequisiteZak WHERE id = ?1"), {QString::number(id)});
    });
}

// Cash rows are kept unless withCashBook is set. Contractors and their requisites are not touched.
void TPartyStore::clearCustomers(bool withCashBook) {
    QStringList cashTables{QStringLiteral("customer"), QStringLiteral("Object"), QStringLiteral("RequisiteZak")};
    if (withCashBook)
        cashTables << QStringLiteral("cash");
    resetTables(m_.FDConnectionCash, cashTables);
    resetTables(m_.FDConnectionPeople, {QStringLiteral("Customer"), QStringLiteral("Object")});
}

QString TPartyStore::customerKeyOf(const QString& boxText) {
    return customerKeyIn(m_.FDConnectionPeople.db(), boxText);
}

// Returns true only when a customer was added; an empty key or an exact match gives false. The key
// must be in stored form, and TNameTaken can come out of addCustomer.
bool TPartyStore::ensureCustomer(const QString& storedKey) {
    if (storedKey.isEmpty())
        return false;
    if (m_.FDConnectionPeople.db()
            .scalar(QStringLiteral("SELECT 1 FROM Customer WHERE fio = ?1 LIMIT 1"), {storedKey})
            .isValid())
        return false;
    addCustomer(partyShown(storedKey));  // a namesake by case or blanks is refused there
    return true;
}

// Returns true only when an object was added. The customer key is in stored form but the object
// name is not, so only the latter is converted for the query. Whether the customer itself exists
// is not checked here.
bool TPartyStore::ensureObject(const QString& storedCustomerKey, const QString& object) {
    if (storedCustomerKey.isEmpty() || object.isEmpty())
        return false;
    if (m_.FDConnectionPeople.db()
            .scalar(QStringLiteral("SELECT 1 FROM Object WHERE fio = ?1 AND object = ?2 LIMIT 1"),
                    {storedCustomerKey, partyStored(object)})
            .isValid())
        return false;
    addObject(partyShown(storedCustomerKey), object);  // likewise
    return true;
}

// Contractors -------------------------------------------------------------------------------------

QVector<TContractor> TPartyStore::contractors() {
    QVector<TContractor> out;
    auto st = m_.FDConnectionPeople.db().prepare(
        QStringLiteral("SELECT id, shotname, longname, phone FROM Contractor ORDER BY rowid"));
    while (st.step())
        out.push_back({st.int64(0), st.text(1), st.text(2), st.text(3)});
    return out;
}

std::optional<TContractor> TPartyStore::contractor(qint64 id) {
    auto st = m_.FDConnectionPeople.db().prepare(
        QStringLiteral("SELECT id, shotname, longname, phone FROM Contractor WHERE id = ?1"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    return TContractor{st.int64(0), st.text(1), st.text(2), st.text(3)};
}

// The short name is converted to stored form and matched exactly; of several equal ones the
// earliest row counts.
std::optional<qint64> TPartyStore::contractorIdByName(const QString& shown) {
    const QVariant v = m_.FDConnectionPeople.db().scalar(
        QStringLiteral("SELECT id FROM Contractor WHERE shotname = ?1 ORDER BY rowid LIMIT 1"), {partyStored(shown)});
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

// A lookup that may write: when the contractor has no requisites row, an empty one is inserted for
// it, so later calls find a row.
TRequisites TPartyStore::contractorRequisites(qint64 id) {
    SqlDb& cash = m_.FDConnectionCash.db();
    const QString rid = QString::number(id);
    // Selecting by kReqColumns keeps the columns in the order that requisitesFrom reads by
    // position.
    auto rows = cash.rows(
        QStringLiteral("SELECT %1 FROM Requisite WHERE id = ?1 ORDER BY rowid LIMIT 1").arg(kReqColumns), {rid});
    if (rows.isEmpty()) {
        cash.exec(QStringLiteral("INSERT INTO Requisite (id) VALUES (?1)"), {rid});
        return {};
    }
    return requisitesFrom(rows[0]);
}

std::optional<TRequisites> TPartyStore::findContractorRequisites(qint64 id) {
    return TPartyRows().contractorRequisites(&m_.FDConnectionCash.db(), QString::number(id));
}

// An exact match, so a name that differs only in case is not reported, unlike with customers.
// addContractor makes no such check itself.
bool TPartyStore::contractorNameTaken(const QString& shown) {
    return m_.FDConnectionPeople.db()
        .scalar(QStringLiteral("SELECT 1 FROM Contractor WHERE shotname = ?1 LIMIT 1"), {partyStored(shown)})
        .isValid();
}

// The key is assigned by the people base's insert and then used, as text, for the requisites row
// in the cash base.
qint64 TPartyStore::addContractor(const QString& shown) {
    qint64 id = 0;
    writeBoth([&](SqlDb& db) {
        db.exec(QStringLiteral("INSERT INTO main.Contractor (shotname) VALUES (?1)"), {partyStored(shown)});
        // Must be read before the next insert: SQLite keeps one last row id for the whole
        // connection, attached bases included, so the Requisite insert would replace it.
        id = db.lastInsertId();
        const QString rid = QString::number(id);
        // A requisites row already stored under this id is kept as it is, and no second one is
        // added.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM cashdb.Requisite WHERE id = ?1"), {rid}).isValid())
            db.exec(QStringLiteral("INSERT INTO cashdb.Requisite (id) VALUES (?1)"), {rid});
    });
    return id;
}

// The names and the phone go to the people base and the requisites to the cash base, in one
// transaction.
void TPartyStore::saveContractor(qint64 id, const QString& shown, const QString& longname, const QString& phone,
                                 const TRequisites& r) {
    const QString rid = QString::number(id);
    writeBoth([&](SqlDb& db) {
        db.exec(QStringLiteral("UPDATE main.Contractor SET shotname = ?1, longname = ?2, phone = ?3 WHERE id = ?4"),
                {partyStored(shown), longname, phone, id});
        // Without a row the update below would match nothing and the requisites would be lost
        // without an error.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM cashdb.Requisite WHERE id = ?1"), {rid}).isValid())
            db.exec(QStringLiteral("INSERT INTO cashdb.Requisite (id) VALUES (?1)"), {rid});
        // Outer blanks are cut from every requisite, and the fax is also put in lower case;
        // longname and phone above are stored as given.
        db.exec(QStringLiteral("UPDATE cashdb.Requisite SET certificate = ?1, pasport = ?2, adres = ?3, inn = ?4, "
                               "kpp = ?5, boss = ?6, glavbuh = ?7, account = ?8, bank = ?9, bik = ?10, "
                               "koraccount = ?11, fax = ?12, okpo = ?13, note = ?14 WHERE id = ?15"),
                {r.certificate.trimmed(), r.pasport.trimmed(), r.adres.trimmed(), r.inn.trimmed(), r.kpp.trimmed(),
                 r.boss.trimmed(), r.glavbuh.trimmed(), r.account.trimmed(), r.bank.trimmed(), r.bik.trimmed(),
                 r.koraccount.trimmed(), r.fax.trimmed().toLower(), r.okpo.trimmed(), r.note.trimmed(), rid});
    });
}

// Both rows go in one transaction, so no requisites are left behind. An id that matches nothing is
// not an error.
void TPartyStore::deleteContractor(qint64 id) {
    writeBoth([&](SqlDb& db) {
        db.exec(QStringLiteral("DELETE FROM cashdb.Requisite WHERE id = ?1"), {QString::number(id)});
        db.exec(QStringLiteral("DELETE FROM main.Contractor WHERE id = ?1"), {id});
    });
}

// Requisite holds contractors' data only; customers' requisites are in RequisiteZak and stay.
void TPartyStore::clearContractors() {
    resetTables(m_.FDConnectionCash, {QStringLiteral("Requisite")});
    resetTables(m_.FDConnectionPeople, {QStringLiteral("Contractor")});
}

} // namespace vort::parties
