#pragma once
// A material of the lists put into the estimate's materials or a rate's resources.
#include <QString>

#include <optional>

namespace vort {
class SqlDb;
}

namespace vort::stock {

enum class TransferTarget { Nothing, Resources, Materials };
// "СМЕТА" and "АКТ КС-2" take materials, or resources while the resources panel is shown;
// "АКТ" and "АКТ КС-3" take resources only.
TransferTarget transferTarget(const QString& docKind, bool resourcesShown);

// Why a material cannot go into the selected rate's resources, tested in this order; empty when it can.
QString resourceRefusal(bool materialsShown, const QString& rateName, const QString& rateNumber, const QString& rateUnit);

// The first estimate material (numpos order) with this name that is not a customer's ("z"):
// its _id, or nullopt.
std::optional<QString> matchingMaterial(SqlDb& smeta, const QString& name);
// From the warehouse sheet only a material sold from that very stock row matches: any other
// row of the same name carries no sale of it, and adding to it would move no stock.
std::optional<QString> matchingSoldMaterial(SqlDb& smeta, const QString& name, const QString& stockId);

struct ListMaterial {
    QString name, unit, price;
};
struct TakenMaterial {
    QString id, price, note;
};
// Writes the material into the estimate: into the row `reuseId` when given (a row without a
// name), else a new row at `numpos`; either way without quantity and sum. A customer's material
// gets price "0" and note "z", any other the list price cleaned.
TakenMaterial takeIntoEstimate(SqlDb& smeta, const QString& numpos, const ListMaterial& m, bool customers,
                               const QString& reuseId = {});

// Sets a material's quantity (no sale involved): quantity and sum (quantity × price, "%.2f").
void setMaterialQuantity(SqlDb& smeta, const QString& id, long double qty);

} // namespace vort::stock
