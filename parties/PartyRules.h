#pragma once
#include <QString>
#include <functional>

// Text rules of customers, objects and contractors that every window uses alike.
namespace vort::parties {

// The customer a box text names, in stored form (double quotes as back-quotes). A customer's name
// may hold a comma, and the box may carry ", " and more after the name: the whole text when it names
// a customer, else the longest part before a comma that names one, else the text before the first
// comma (a name typed with more after it). isCustomer tells whether a stored name names a customer.
// Empty when nothing stands before the comma.
QString customerKey(const QString& boxText, const std::function<bool(const QString& stored)>& isCustomer);

// Two names that the directory takes for one: compared as stored, without outer blanks and without
// case (Unicode case folding, so Cyrillic letters fold too).
QString partyNameKey(const QString& name);

// An object typed as a street: a street prefix "ул." at the start or after a blank or comma is
// written in lower case with one blank after the point and the next letter in upper case
// ("ул.мира" gives "ул. Мира"); what stands before it stays, and other words are left alone.
QString normaliseStreet(const QString& object);

// Address parts of a customer and which of them the user ticked.
struct TAddressParts {
    QString region, area, city, street, house, apartment;
};
struct TAddressTicks {
    bool region = false, area = false, city = false, street = false, house = false, apartment = false;
};
// "Тульская обл., г.Тула, ул. Мира, д.5, кв.7": every ticked, non-empty part, no trailing separator.
QString composeAddress(const TAddressParts& parts, const TAddressTicks& ticks);

// Legal fields of a party and which of them go into its legal-data line.
struct TLegalFields {
    QString inn, ogrn, bank, account, korAccount, bik, kpp, certificate, pasport;
};
struct TLegalTicks {
    bool inn = false, ogrn = false, bank = false, account = false, korAccount = false, bik = false, kpp = false,
         certificate = false, pasport = false;
};
// The customer's line: each ticked field as "label value, ", then the address as it stands.
QString customerLegalLine(const TLegalFields& f, const TLegalTicks& t, const QString& address);
// The contractor's line: the same fields, then address, ", " and phone; a trailing ", " removed.
QString contractorLegalLine(const TLegalFields& f, const TLegalTicks& t, const QString& address,
                            const QString& phone);

} // namespace vort::parties
