#pragma once
#include "rates/RateList.h"

#include "estimate/DocGrid.h"
#include "estimate/DocState.h"

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace vort {
class SqlDb;
class IMessageService;
}

// Rates of the rates panel written into the open document (double-click, Space, ticked rates).
namespace vort::rates {

struct RateToAdd {
    QString number, name, unit, price, rec;
    bool pricedElsewhere = false;  // a price in a currency other than the one shown
    static RateToAdd fromRow(const RateRow& r)
    {
        return {r.number, r.name, r.unit, r.price, r.rec, r.hasPrice() && r.price.trimmed().isEmpty()};
    }
    // A sub-kind heading: "пв" without a price in any currency (with one it is a rate, as the grid shows).
    bool isSubKind() const { return isSubKindUnit(unit) && price.trimmed().isEmpty() && !pricedElsewhere; }
};

struct IntoDocOptions {
    bool controlPrice = false;  // CheckBoxControlPrice: no duplicates within a section
    bool sortWork = false;      // CheckBoxSortWork: place by rate key within the section
};

// What the window does around the document model.
struct IntoDocHooks {
    std::function<void()> enableSave;
    // A row of the same name stands in the section: the top-up dialog ("Найдено совпадение") on that
    // row; returns the new total quantity, or nothing when it was closed without a change.
    std::function<std::optional<long double>(int row)> duplicateFound;
    // The quantity of a row changed (totals and the row's materials follow).
    std::function<void(int row)> quantityChanged;
    // Materials of the document changed (the materials view reloads when shown).
    std::function<void()> materialsChanged;
};

struct AddOutcome {
    enum Kind { Added, Duplicate } kind = Added;
    int row = -1;  // the new row, or the matching row
};

class TRatesIntoDoc {
public:
    TRatesIntoDoc(TDocGrid& doc, TDocState& st, SqlDb& price, SqlDb& smeta, IntoDocOptions opt = {},
                  IntoDocHooks hooks = {});

    // StringGridRasDblClickCell: refuses in edit mode (warning) and does nothing on the materials
    // tab; with ticked rows in multi-row mode adds them all. Returns what happened to each rate.
    QVector<AddOutcome> addChosen(const TRatesPanelState& panel, QVector<RateRow>& rows, int row,
                                 IMessageService& msg);

    // One rate (steps after the document is marked changed). resTable: the resource table of
    // the source list, empty for the server list.
    AddOutcome addRate(const RateToAdd& rate, const QString& resTable);
    // AddMultiRow: every ticked row top to bottom, each unticked after it.
    QVector<AddOutcome> addMultiRow(QVector<RateRow>& rows, const QString& resTable);

    // Target row of the placement by rate key for row t (without moving it).
    int placementTarget(int t, const QString& rec);

private:
    int findDuplicate(const QString& name) const;
    void topUp(int row, long double total);
    void place(int t, const QString& rec);
    void writeResources(int row, const QString& rec, const QString& resTable);

    TDocGrid& doc_;
    TDocState& st_;
    SqlDb& price_;
    SqlDb& smeta_;
    IntoDocOptions opt_;
    IntoDocHooks hooks_;
    int sectionStart_ = -1;  // kept between the rates of one multi-row add
};

inline const QString AddInEditModeRefusal = QStringLiteral("Нельзя добавить во время редактирования");

} // namespace vort::rates
