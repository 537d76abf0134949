/*
 * Text rules for parties that touch no base: finding the customer in a box text, comparing names,
 * tidying a street and building address and legal lines. Whoever needs a lookup passes it in as a
 * predicate. Names are brought to stored form first, so a predicate and a returned key both deal
 * in stored names.
 */
#include "parties/PartyRules.h"

#include "parties/PartiesSync.h"

namespace vort::parties {

// With "A, B, C" the candidates are "A, B, C", then "A, B", then "A", so a name that itself holds
// a comma wins over its shorter beginning. Without a predicate only the cut at the first comma is
// left.
QString customerKey(const QString& boxText, const std::function<bool(const QString& stored)>& isCustomer) {
    const QString whole = partyStored(boxText);
    if (isCustomer && !whole.trimmed().isEmpty() && isCustomer(whole))
        return whole;
    qsizetype comma = whole.lastIndexOf(QLatin1Char(','));
    // A comma at 0 has no name before it and ends the search. As comma is at least 1 here, the
    // next start is never negative, which Qt would count from the end.
    while (isCustomer && comma > 0) {
        const QString part = whole.left(comma);
        if (!part.trimmed().isEmpty() && isCustomer(part))
            return part;
        comma = whole.lastIndexOf(QLatin1Char(','), comma - 1);
    }
    const qsizetype first = whole.indexOf(QLatin1Char(','));
    return first < 0 ? whole : whole.left(first);
}

QString partyNameKey(const QString& name) {
    return partyStored(name).trimmed().toCaseFolded();
}

QString normaliseStreet(const QString& object) {
    const QString prefix = QStringLiteral("ул.");
    qsizetype at = 0;
    while ((at = object.indexOf(prefix, at, Qt::CaseInsensitive)) >= 0) {
        // The prefix must begin a word: in "аул.мира" it is found at 1 after a letter, so the
        // search goes on from 2.
        const bool boundary = at == 0 || object.at(at - 1) == QLatin1Char(' ') || object.at(at - 1) == QLatin1Char(',');
        if (boundary)
            break;
        ++at;
    }
    if (at < 0)
        return object;
    const QString before = object.left(at);
    QString rest = object.mid(at + prefix.size());
    // Only a name that directly follows the point gets the blank and the capital; after an
    // existing blank the rest stays as typed.
    if (!rest.isEmpty() && rest.at(0) != QLatin1Char(' '))
        rest = QLatin1Char(' ') + rest.left(1).toUpper() + rest.mid(1);
    return before + prefix + rest;
}

QString composeAddress(const TAddressParts& p, const TAddressTicks& t) {
    QString s;
    if (t.region && !p.region.isEmpty())
        s += p.region + QStringLiteral(" обл., ");
    if (t.area && !p.area.isEmpty())
        s += p.area + QStringLiteral(" р-он, ");
    if (t.city && !p.city.isEmpty())
        s += QStringLiteral("г.") + p.city + QStringLiteral(", ");
    if (t.street && !p.street.isEmpty())
        s += QStringLiteral("ул. ") + p.street + QStringLiteral(", ");
    if (t.house && !p.house.isEmpty())
        s += QStringLiteral("д.") + p.house + QStringLiteral(", ");
    if (t.apartment && !p.apartment.isEmpty())
        s += QStringLiteral("кв.") + p.apartment;
    // Every part but the apartment ends in ", ", so a separator is left over when the apartment is
    // missing: "г.Тула, д.5, " becomes "г.Тула, д.5".
    if (s.size() >= 2 && s.at(s.size() - 2) == QLatin1Char(','))
        s.chop(2);
    return s;
}

namespace {

// A ticked field is written even when its value is empty, unlike an address part. Each entry ends
// in ", ", so callers can append the address directly.
QString legalPart(const TLegalFields& f, const TLegalTicks& t) {
    QString s;
    auto add = [&s](bool ticked, const char* label, const QString& value) {
        if (ticked)
            s += QString::fromUtf8(label) + value + QStringLiteral(", ");
    };
    add(t.inn, "ИНН ", f.inn);
    add(t.ogrn, "ОГРН ", f.ogrn);
    add(t.bank, "Банк ", f.bank);
    add(t.account, "Расчетный счет ", f.account);
    add(t.korAccount, "Корр. счет ", f.korAccount);
    add(t.bik, "БИК ", f.bik);
    add(t.kpp, "КПП ", f.kpp);
    add(t.certificate, "Номер свидетельства ", f.certificate);
    add(t.pasport, "Паспорт ", f.pasport);
    return s;
}

} // namespace

QString customerLegalLine(const TLegalFields& f, const TLegalTicks& t, const QString& address) {
    return legalPart(f, t) + address;
}

QString contractorLegalLine(const TLegalFields& f, const TLegalTicks& t, const QString& address,
                            const QString& phone) {
    QString s = legalPart(f, t) + address + QStringLiteral(", ") + phone;
    if (s.endsWith(QStringLiteral(", ")))
        s.chop(2);
    return s;
}

} // namespace vort::parties
