#pragma once
#include "estimate/RateTables.h"
#include "platform/NumText.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Row kinds of a rate list, the tables a list works on and the panel's column layouts.
namespace vort::rates {

enum class RateKind { Kind, SubKind, Rate };

// Kind of works: a number without "-"; sub-kind: "-" and the unit "пв" (any case); else a rate.
RateKind rateKind(const QString& number, const QString& unit);
bool isSubKindUnit(const QString& unit);
// Display rule of the grid: a number of 1 or 2 characters is a heading of a kind of works.
bool isKindHeading(const QString& number);
// A row that can carry resources: number longer than 2 characters, unit without "пв".
bool canCarryResources(const QString& number, const QString& unit);

enum class RatesTab { MyPrice, Price2, Material, Server };

// "price1" for "Мои расценки" or brigade mode, "price2" for "Расценки 2" without brigade mode.
QString priceTableFor(RatesTab tab, bool brigadeMode);
// "resurs1", "resurs2", "resurs_s" by the same rule (the server tab has its own).
QString resTableFor(RatesTab tab, bool brigadeMode);
QString resTableOfPrice(const QString& priceTable);

// Table and column names that reach SQL text are taken only from these fixed lists.
using vort::estimate::isPriceTable;
using vort::estimate::isResourceTable;
bool isValutaColumn(const QString& c);
// Throws AppError when the name is not one of the list.
const QString& checkedPriceTable(const QString& t);
const QString& checkedResourceTable(const QString& t);
const QString& checkedValutaColumn(const QString& c);

// Currency item 0..4 -> "rub", "dol", "grn", "br", "tenge" (out of range -> "rub").
QString valutaColumnFor(int currencyItem);
const QStringList& currencyItems();
const QStringList& currencyColumns();

using vort::estimate::priceNumberText;

// Headings and widths of the ten rate columns (-1 = rest of the width) in the current mode.
struct ColumnLayout {
    QStringList headings;
    QVector<int> widths;
    int restColumn = 1;
};
ColumnLayout rateColumnLayout(RatesTab tab, bool brigadeMode, bool multiRow);
ColumnLayout materialsColumnLayout();
// Width of the rest column: client width minus the other columns minus 1.
int restWidth(const ColumnLayout& l, int clientWidth);

// The typed-number refusal is shared with the document's materials, so it lives in numtext.
using numtext::notANumberMessage;
using numtext::requireNumber;

} // namespace vort::rates
