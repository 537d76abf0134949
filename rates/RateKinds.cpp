/*
 * Classifies rate rows by number and unit, and maps tabs and currency items to table names, column
 * names and grid layouts. The text rules are plain functions with no shared state. The checked
 * functions let a name through only if it is on a fixed list, so they must run before a name is
 * joined into SQL text.
 */
#include "rates/RateKinds.h"

#include "platform/Errors.h"
#include "platform/NumText.h"

namespace vort::rates {

bool isSubKindUnit(const QString& unit)
{
    return unit.trimmed().toLower() == QStringLiteral("пв");
}

// The hyphen is tested first, so an empty number counts as a kind too. For example "12" is a kind,
// "1-2" with "пв" a sub-kind and "1-2" with any other unit a rate.
RateKind rateKind(const QString& number, const QString& unit)
{
    if (!number.contains(u'-'))
        return RateKind::Kind;
    return isSubKindUnit(unit) ? RateKind::SubKind : RateKind::Rate;
}

bool isKindHeading(const QString& number)
{
    // This goes by length, unlike rateKind: "100" has no hyphen and is a kind there, yet is no
    // heading here.
    return !number.isEmpty() && number.size() < 3;
}

bool canCarryResources(const QString& number, const QString& unit)
{
    // The unit is searched for "пв" anywhere, which is wider than the exact match of
    // isSubKindUnit.
    return number.size() > 2 && !unit.toLower().contains(QStringLiteral("пв"));
}

QString priceTableFor(RatesTab tab, bool brigadeMode)
{
    return (tab == RatesTab::Price2 && !brigadeMode) ? QStringLiteral("price2") : QStringLiteral("price1");
}

QString resTableFor(RatesTab tab, bool brigadeMode)
{
    if (tab == RatesTab::Server)
        return QStringLiteral("resurs_s");
    return (tab == RatesTab::Price2 && !brigadeMode) ? QStringLiteral("resurs2") : QStringLiteral("resurs1");
}

QString resTableOfPrice(const QString& priceTable)
{
    return priceTable == QStringLiteral("price2") ? QStringLiteral("resurs2") : QStringLiteral("resurs1");
}

const QStringList& currencyColumns()
{
    // The order must match currencyItems, because valutaColumnFor uses the item's index here.
    static const QStringList c = {QStringLiteral("rub"), QStringLiteral("dol"), QStringLiteral("grn"),
                                  QStringLiteral("br"), QStringLiteral("tenge")};
    return c;
}

const QStringList& currencyItems()
{
    static const QStringList c = {QStringLiteral("Рубль РФ"), QStringLiteral("Доллар США"),
                                  QStringLiteral("Гривна"), QStringLiteral("Белорусский рубль"),
                                  QStringLiteral("Тенге")};
    return c;
}

bool isValutaColumn(const QString& c)
{
    return currencyColumns().contains(c) || c == QStringLiteral("link");
}

// Returns the argument itself, so the caller's string must outlive the result.
static const QString& checkedName(const QString& name, bool ok)
{
    if (!ok)
        throw AppError(QStringLiteral("Недопустимое имя таблицы: ") + name);
    return name;
}

const QString& checkedPriceTable(const QString& t) { return checkedName(t, isPriceTable(t)); }
const QString& checkedResourceTable(const QString& t) { return checkedName(t, isResourceTable(t)); }
const QString& checkedValutaColumn(const QString& c) { return checkedName(c, isValutaColumn(c)); }

QString valutaColumnFor(int currencyItem)
{
    if (currencyItem < 0 || currencyItem >= currencyColumns().size())
        return currencyColumns().first();
    return currencyColumns().at(currencyItem);
}

ColumnLayout rateColumnLayout(RatesTab tab, bool brigadeMode, bool multiRow)
{
    ColumnLayout l;
    const bool brigadeTab = brigadeMode && tab == RatesTab::Price2;
    l.headings = {QStringLiteral("№ рас."), QStringLiteral("Наименование работ"), QStringLiteral("Ед. изм."),
                  brigadeTab ? QStringLiteral("Цена (зак.)") : QStringLiteral("Цена"),
                  QString(), QString(), QString(),
                  brigadeTab ? QStringLiteral("Цена") : QString(), QString(), QString()};
    // A width of 0 takes no room and -1 marks the rest column.
    l.widths = {65, -1, 70, 80, 0, 0, 0, brigadeTab ? 80 : 0, 0, multiRow ? 18 : 0};
    return l;
}

ColumnLayout materialsColumnLayout()
{
    ColumnLayout l;
    l.headings = {QStringLiteral("№ п/п"), QStringLiteral("Наименование материала"), QStringLiteral("Ед. изм."),
                  QStringLiteral("Кол-во"), QString(), QStringLiteral("Цена"), QStringLiteral("Сумма"),
                  QString(), QString(), QString()};
    l.widths = {35, -1, 70, 60, 0, 75, 80, 0, 0, 0};
    return l;
}

int restWidth(const ColumnLayout& l, int clientWidth)
{
    // The materials layout uses 35+70+60+75+80 = 320, so a client width of 800 leaves 479. The
    // result never falls below 40.
    int used = 0;
    for (int i = 0; i < l.widths.size(); ++i)
        if (i != l.restColumn)
            used += qMax(0, l.widths[i]);
    return qMax(40, clientWidth - used - 1);
}

} // namespace vort::rates
