#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The dry-mix calculator: bags of a mix needed for an area. Stores nothing.
namespace vort::estimate::tools {

enum TMixColumn { MixName = 0, MixBag = 1, MixLayer = 2, MixConsumption = 3, MixArea = 4, MixBags = 5 };

struct TMixRow {
    QString name;
    QString bag;
    QString layer;
    QString consumption;
};

// Rows 1-7 of the calculator as every opening starts them.
const QVector<TMixRow>& expenseMixTable();
const QStringList& mixBagChoices();   // "15 кг" ... "40 кг"
const QStringList& mixTileSides();    // "200 мм", "600 мм"
constexpr int MixPuttyRow = 4;
constexpr int MixTileRow = 5;

// Consumption of tile glue for the chosen tile side.
QString tileConsumption(const QString& side);

// Whole bags for grid row `row` (1-7); nullopt when a value cannot be read.
std::optional<long long> mixBags(int row, const QString& bag, const QString& layer, const QString& consumption,
                                 const QString& area);

// What a typed character becomes in an editable cell: "." turns into ",", digits and "," pass,
// anything else printable is refused (nullopt).
std::optional<QChar> mixKeyFilter(QChar c);

} // namespace vort::estimate::tools
