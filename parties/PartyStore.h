#pragma once
#include "platform/Errors.h"
#include "dbstore/PartyReader.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class TModuleSQL;

namespace vort {
class SqlDb;
}

// Customers, objects and contractors in the people and cash bases. Names are taken and given in
// display form (double quotes); they are stored with back-quotes. A change that reaches both bases
// runs in one transaction over the people connection with the cash base attached, people base
// first: both bases change or neither does.
namespace vort::parties {

// A customer or object name that another one already has: the change is refused, nothing written.
class TNameTaken : public vort::AppError {
public:
    explicit TNameTaken(const QString& message) : AppError(message, QStringLiteral("Предупреждение")) {}
};

struct TCustomerRow {
    qint64 id = 0;
    QString name;  // display form
};

struct TObjectRow {
    qint64 id = 0;
    QString name;  // display form
};

// The customer's own columns (people `Customer`, cash `customer`).
struct TCustomerCard {
    QString fio;  // display form
    QString email, phone, fax, okpo, address, agent;
    QString region, city, area, street, house, numroom, note;
};

// A requisites row (`RequisiteZak` of a customer, `Requisite` of a contractor) without its keys.
using TRequisites = vort::TPartyRequisites;

struct TContractor {
    qint64 id = 0;
    QString shotname;  // as stored
    QString longname, phone;
};

class TPartyStore {
public:
    explicit TPartyStore(TModuleSQL& m) : m_(m) {}

    // Customers and objects ------------------------------------------------------------------
    QVector<TCustomerRow> customers();
    std::optional<TCustomerCard> customer(qint64 id);
    // The first customer of that name (table order).
    std::optional<qint64> customerIdByName(const QString& name);
    bool customerExists(qint64 id);
    std::optional<TRequisites> customerRequisites(qint64 id);
    QStringList objectsOf(const QString& customer);
    QVector<TObjectRow> objectRowsOf(const QString& customer);
    // The customer, other than `except`, whose name the directory takes for `name` (partyNameKey).
    std::optional<TCustomerRow> customerNamesake(const QString& name, qint64 except = 0);
    // The customer's object, other than those named exactly `except`, whose name matches `object`.
    std::optional<QString> objectNamesake(const QString& customer, const QString& object,
                                          const std::optional<QString>& except = std::nullopt);
    QStringList allObjects();
    QString objectNote(const QString& customer, const QString& object);
    // The customer of the first object of that name (table order), display form.
    std::optional<QString> objectOwner(const QString& object);

    // Adding or renaming to a name another customer (or another object of the same customer) has
    // throws TNameTaken naming the one that has it.
    // Throws TNameTaken when customer id may not take that name (another customer has it and it is
    // not the name id already carries).
    void checkCustomerName(qint64 id, const QString& name);
    // A new customer (name only) with one _id for both bases; returns it.
    qint64 addCustomer(const QString& name);
    // A new customer with its card and requisites (the older card's save of an unknown customer).
    qint64 addCustomerCard(const TCustomerCard& card, const TRequisites& req);
    qint64 addObject(const QString& customer, const QString& object);

    // Saves a card under id: the customer's objects and cash rows move to the card's name, the
    // customer rows (people by id, cash by id or name) take the card, the selected object its note,
    // the requisites row is updated or made. Objects and cash rows name their customer by name
    // only: while another customer still carries the old name they stay with that name.
    // Returns false when the customer no longer exists (nothing written).
    struct TSelectedObject {
        QString name, note;
    };
    bool saveCard(qint64 id, const TCustomerCard& card, const TRequisites& req,
                  const std::optional<TSelectedObject>& selected);
    // The customer's object of that name with its cash rows. With id, where the customer has
    // several objects of that name, only the row of that id, and the cash rows stay.
    void renameObject(const QString& customer, const QString& oldName, const QString& newName, qint64 id = 0);
    void deleteObject(const QString& customer, const QString& object, qint64 id = 0);
    // Every object of that name whatever its customer; cash rows stay.
    void deleteObjectEverywhere(const QString& object);
    // The customer of that id with its requisites, objects and cash rows; the objects and cash rows
    // stay while another customer still carries its name.
    void deleteCustomer(qint64 id);
    // Customers, objects and customer requisites emptied; the cash book too when withCashBook.
    void clearCustomers(bool withCashBook);

    // The customer a box text names (customerKey over the people base's customers, compared as the
    // directory compares names), in stored form.
    QString customerKeyOf(const QString& boxText);

    // The main window's boxes: a key not yet in the base is added to both (false: nothing added);
    // one that differs from a name in the base only by case or outer blanks throws TNameTaken.
    bool ensureCustomer(const QString& storedKey);
    bool ensureObject(const QString& storedCustomerKey, const QString& object);

    // Contractors ----------------------------------------------------------------------------
    QVector<TContractor> contractors();
    std::optional<TContractor> contractor(qint64 id);
    std::optional<qint64> contractorIdByName(const QString& shown);
    // The contractor's requisites; a row with only the id is made when missing.
    TRequisites contractorRequisites(qint64 id);
    // The same without making anything: nullopt when the row is missing.
    std::optional<TRequisites> findContractorRequisites(qint64 id);
    bool contractorNameTaken(const QString& shown);
    qint64 addContractor(const QString& shown);
    void saveContractor(qint64 id, const QString& shown, const QString& longname, const QString& phone,
                        const TRequisites& req);
    void deleteContractor(qint64 id);
    void clearContractors();

    // Runs f on the people connection with the cash base attached as "cashdb", in one transaction.
    void writeBoth(const std::function<void(vort::SqlDb&)>& f);

private:
    // No other customer than id is stored under exactly that name.
    bool onlyOneNamed(vort::SqlDb& db, const QString& storedName, qint64 id);
    // No other object of that customer than id is stored under exactly that name.
    bool onlyOneObject(vort::SqlDb& db, const QString& storedCustomer, const QString& storedObject, qint64 id);
    qint64 nextId(vort::SqlDb& db, const QString& table);

    TModuleSQL& m_;
};

// The rows the estimate and the document writers print, over the bases they are handed.
class TPartyRows final : public vort::TPartyReader {
public:
    std::optional<vort::TPartyCustomer> customerNamed(vort::SqlDb* people, const QString& storedFio) const override;
    std::optional<vort::TPartyObject> firstObjectOf(vort::SqlDb* people, const QString& storedFio) const override;
    std::optional<vort::TPartyObject> objectNamed(vort::SqlDb* people, const QString& storedObject) const override;
    std::optional<vort::TPartyContractor> contractorNamed(vort::SqlDb* people,
                                                          const QString& storedShort) const override;
    std::optional<vort::TPartyContractor> contractorByLongName(vort::SqlDb* people,
                                                               const QString& longname) const override;
    std::optional<TRequisites> customerRequisites(vort::SqlDb* cash, const QString& customerId) const override;
    std::optional<TRequisites> contractorRequisites(vort::SqlDb* cash, const QString& contractorId,
                                                    bool makeMissing = false) const override;

    // Every customer of the people or the cash base, and a customer's objects there, in table
    // order and display form.
    QStringList customerNames(vort::SqlDb& db) const;
    QStringList objectNames(vort::SqlDb& db, const QString& customer) const;
};

// customerKey over the customers of a people or cash base, compared as the directory compares names.
QString customerKeyIn(vort::SqlDb& db, const QString& boxText);

// The one reader the wiring hands to the floors below.
const vort::TPartyReader& partyRows();

} // namespace vort::parties
