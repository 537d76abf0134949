#pragma once
#include <QString>
#include <optional>

// Figures of the extras page derived from other fields.
namespace vort::writers {

// The purchase of materials as a percentage of the receipts: spin x receipts / 100, when the
// receipts are above 0 and "Включить" is ticked; nullopt leaves the field as it is.
std::optional<long double> purchaseFromReceipts(const QString& receipts, double spin, bool autoOn);
// The lifting of materials: amount x price x floors, when all three are above 0.
std::optional<long double> liftingAmount(const QString& amount, const QString& price, const QString& floors);

} // namespace vort::writers
