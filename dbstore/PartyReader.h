#pragma once
#include <QString>
#include <optional>

namespace vort {

class SqlDb;

// A customer row of the people base (`Customer`), every column as stored.
struct TPartyCustomer {
    QString id, fio, email, phone, object, note, address, fax, okpo, function, numroom;
    QString region, city, area, street, house, agent;
};

// An object row (`Object`), as stored.
struct TPartyObject {
    QString object, fio, namebuild, addressbuild, note;
};

// A contractor row of the people base (`Contractor`), as stored.
struct TPartyContractor {
    QString id, shotname, longname, phone;
};

// A requisites row of the cash base (`RequisiteZak` of a customer, `Requisite` of a contractor)
// without its keys.
struct TPartyRequisites {
    QString certificate, pasport, adres, inn, kpp, boss, glavbuh, account, bank, bik, koraccount, fax, okpo, note;
};

// How the estimate and the document writers read the parties: the parties' store implements it
// and the wiring hands it in, since the parties stand above both. Names are matched as stored
// (see storedName); of several rows the first in table order is given. A missing base (null or
// closed), table or row gives nullopt; a column the table lacks reads as empty.
class TPartyReader {
public:
    virtual ~TPartyReader() = default;

    virtual std::optional<TPartyCustomer> customerNamed(SqlDb* people, const QString& storedFio) const = 0;
    // The customer's first object.
    virtual std::optional<TPartyObject> firstObjectOf(SqlDb* people, const QString& storedFio) const = 0;
    // The first object of that name, whatever its customer.
    virtual std::optional<TPartyObject> objectNamed(SqlDb* people, const QString& storedObject) const = 0;
    virtual std::optional<TPartyContractor> contractorNamed(SqlDb* people, const QString& storedShort) const = 0;
    virtual std::optional<TPartyContractor> contractorByLongName(SqlDb* people, const QString& longname) const = 0;
    virtual std::optional<TPartyRequisites> customerRequisites(SqlDb* cash, const QString& customerId) const = 0;
    // With makeMissing, a row holding only the id is made when the contractor has none (the
    // requisites card then finds it), and an empty row is given.
    virtual std::optional<TPartyRequisites> contractorRequisites(SqlDb* cash, const QString& contractorId,
                                                                 bool makeMissing = false) const = 0;
};

} // namespace vort
