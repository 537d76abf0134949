#pragma once
#include "platform/StoredName.h"

#include <QString>
#include <QStringList>
#include <optional>

class TModuleSQL;

// The parties' names in stored and display form (the rule is the platform's).
inline QString partyStored(const QString& shown) { return vort::storedName(shown); }
inline QString partyShown(const QString& stored) { return vort::shownName(stored); }

// The contractor box's items: every Contractor short name in table order, as stored; nullopt
// when the table is empty (the box is then left as it is).
std::optional<QStringList> WriteContractorBox(TModuleSQL& m);

// The customer box's and object box's items: every customer and every object of the people
// base in table order, in display form.
struct TCustomerAndObject {
    QStringList customers;
    QStringList objects;
};
TCustomerAndObject ReadCustomerAndObject(TModuleSQL& m);

// Brings the people and cash bases to the current columns, then copies the cash base's
// customers and objects into the people base (append, or update by _id a row of the same name; a
// row whose _id holds a different party on the other side is added under a key free in both).
void CompareCashToPeople(TModuleSQL& m);
// Copies the people base's customers and objects into the cash base, by the same rule.
void ComparePeopleToCash(TModuleSQL& m);
