/*
 * Turns the texts of a calculator row into a count of whole bags. The lists supply starting values
 * and choices; mixBags strips the units, parses the numbers and divides the need by the bag
 * weight. Nothing is kept between calls: the lists are built once and handed out as const
 * references.
 */
#include "estimate/tools/ExpenseMix.h"

#include "platform/NumText.h"

#include <cmath>
#include <limits>

namespace vort::estimate::tools {

// Index 0 is grid row 1, so MixPuttyRow and MixTileRow stand for indexes 3 and 4; inserting or
// moving a row above them means changing those constants too.
const QVector<TMixRow>& expenseMixTable() {
    static const QVector<TMixRow> t = {
        {QStringLiteral("Универсальная сухая смесь М150"), QStringLiteral("40 кг"), QStringLiteral("1"), QStringLiteral("18")},
        {QStringLiteral("Гипсовая штукатурка"), QStringLiteral("25 кг"), QStringLiteral("1"), QStringLiteral("8,7")},
        {QStringLiteral("Декоративная штукатурка"), QStringLiteral("25 кг"), QStringLiteral("1"), QStringLiteral("8")},
        {QStringLiteral("Шпатлевка"), QStringLiteral("25 кг"), QStringLiteral("0,1"), QStringLiteral("0,9")},
        {QStringLiteral("Клей плиточный (сторона плитки)"), QStringLiteral("25 кг"), QStringLiteral("200 мм"),
         QStringLiteral("3,2")},
        {QStringLiteral("Стяжка для пола"), QStringLiteral("25 кг"), QStringLiteral("1"), QStringLiteral("20")},
        {QStringLiteral("Стяжка цементная легкая"), QStringLiteral("25 кг"), QStringLiteral("1"), QStringLiteral("10")},
    };
    return t;
}

const QStringList& mixBagChoices() {
    static const QStringList l = {QStringLiteral("15 кг"), QStringLiteral("25 кг"), QStringLiteral("30 кг"),
                                  QStringLiteral("40 кг")};
    return l;
}

const QStringList& mixTileSides() {
    static const QStringList l = {QStringLiteral("200 мм"), QStringLiteral("600 мм")};
    return l;
}

QString tileConsumption(const QString& side) {
    // Any text other than exactly "200 мм" gets 3,5, an unknown side included.
    return side == QStringLiteral("200 мм") ? QStringLiteral("3,2") : QStringLiteral("3,5");
}

std::optional<long long> mixBags(int row, const QString& bag, const QString& layer, const QString& consumption,
                                 const QString& area) {
    QString b = bag;
    b.remove(QStringLiteral(" кг"));
    bool ok = false;
    const long long kg = b.trimmed().toLongLong(&ok);
    QString l = layer;
    l.remove(QStringLiteral(" мм"));
    const auto lay = numtext::parse(l);
    const auto cons = numtext::parse(consumption);
    const auto ar = numtext::parse(area);
    if (!ok || kg <= 0 || !lay || !cons || !ar)
        return std::nullopt;
    // Layer 1, consumption 18 and area 10 need 180, which is 4,5 bags of 40 kg, so 5. The tile row
    // leaves the layer out because that cell holds the tile side, yet the side must still parse.
    long double need = row == MixTileRow ? *cons * *ar : *lay * *cons * *ar;
    // The listed putty consumption goes with a layer of 0,1, and ten times that layer is 1: 0,1 ×
    // 0,9 × 100 × 10 = 90, or 3,6 bags of 25 kg, giving 4.
    if (row == MixPuttyRow)
        need *= 10;
    // Binary fractions leave 225 as 225.00000000000003; round the quotient before taking the ceiling.
    const long double q = std::ceil(numtext::roundTo(need / (long double)kg, 9));
    // A count that is not a finite whole number within range cannot be shown: treat it as unreadable.
    if (!std::isfinite(q) || q < 0 || q > (long double)std::numeric_limits<long long>::max())
        return std::nullopt;
    return (long long)q;
}

std::optional<QChar> mixKeyFilter(QChar c) {
    if (c == QLatin1Char('.') || c == QLatin1Char(','))
        return QLatin1Char(',');
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c;
    return std::nullopt;
}

} // namespace vort::estimate::tools
