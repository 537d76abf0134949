/*
 * Works out two sums from text fields; both functions return nullopt, not zero, when a text does
 * not parse or is not positive.
 */
#include "sheetdocs/writers/ExtrasLogic.h"

#include "platform/NumText.h"

namespace vort::writers {

std::optional<long double> purchaseFromReceipts(const QString& receipts, double spin, bool autoOn)
{
    const auto r = numtext::parse(receipts);
    if (!autoOn || !r || *r <= 0)
        return std::nullopt;
    // Takes spin percent of the receipts: 5 of 2000 gives 100.
    return (long double)spin * *r / 100;
}

std::optional<long double> liftingAmount(const QString& amount, const QString& price, const QString& floors)
{
    const auto a = numtext::parse(amount), p = numtext::parse(price), f = numtext::parse(floors);
    if (!a || !p || !f || *a <= 0 || *p <= 0 || *f <= 0)
        return std::nullopt;
    return *a * *p * *f;
}

} // namespace vort::writers
