#pragma once
#include "rates/RateKinds.h"

#include <QString>
#include <QVector>

namespace vort {
class SqlDb;
}

// Resources of a rate: the rows of resurs1/resurs2/resurs_s whose ras equals the rate's rec.
namespace vort::rates {

struct ResourceRow {
    QString ras, name, edizm, norma, cena, id, val;
    // A row without a name is the rate's material cost per unit.
    bool isPriceRow() const { return name.isEmpty(); }
    // What the grid shows in the name column.
    QString shownName() const;
};

inline const QString PriceRowName = QStringLiteral("Цена материала");

class ResourceStore {
public:
    ResourceStore(SqlDb& price, const QString& table);  // table checked against the fixed list
    const QString& table() const { return table_; }

    // ReadSqlRES: the rate's resources in table order.
    QVector<ResourceRow> load(const QString& rec);
    // A new row holding only ras; returns its id.
    QString add(const QString& rec);
    // A resource typed into the frame, stored once it holds something: all its fields; its id.
    QString add(const ResourceRow& r);
    // StringGridListMatEditCellDone: a "Цена материала" row changes only its price.
    void update(const ResourceRow& r);
    void remove(const QString& id);
    // ToolClearMatClick: this table emptied (the other resource tables stay).
    void clear();
    // A material chosen in the materials list while the frame is open.
    QString addFromList(const QString& rec, const QString& name, const QString& edizm, const QString& cena,
                        const QString& val);

private:
    SqlDb& db_;
    QString table_;
};

// The refusal text when a resource cannot be added to the selected rates row; empty when it can.
QString resourceAddRefusal(bool materialsTab, const QString& number, const QString& unit, const QString& name);
// "Удалить ресурсы для <list>?" by the tab that selects the table.
QString clearResourcesQuestion(const QString& table, const QString& price2Caption);
QString deleteResourceQuestion(const QString& name);

} // namespace vort::rates
