#pragma once
#include "rates/RateKinds.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

namespace vort {
class SqlDb;
}

namespace vort::rates {

// Condition of the next list load. Either all rows or the rows whose column starts with a prefix;
// the prefix is always bound, never put into the SQL text.
struct RasFilter {
    QString column;  // "edras" (local lists), "Rascenka" (server list), "nummat" (materials lists); empty = all
    QString prefix;
    bool all() const { return column.isEmpty(); }
    static RasFilter allRows() { return {}; }
    static RasFilter startingWith(const QString& column, const QString& prefix) { return {column, prefix}; }
    // SQL condition with one '?' when not all; "1" otherwise.
    QString sql() const;
    QVariantList params() const;
};

// State of the rates panel that several operations read before their SQL.
struct TRatesPanelState {
    RatesTab tab = RatesTab::MyPrice;
    bool brigadeMode = false;   // spdRasBrig down
    bool editMode = false;      // ToolEditRasRight down
    bool multiRow = false;      // CheckRowMat: tick column shown
    int currency = 0;           // EditValuta item

    QString PriceTable = QStringLiteral("price1");
    QString ValutaColumn = QStringLiteral("rub");
    QString ResTable = QStringLiteral("resurs1");
    QString ExportResTable;
    RasFilter filter;           // RasFilter
    bool RebuildRasTree = true;
    int RasRow = 1, RasCol = 0;
    bool RasChanged = false;

    // PriceTable, ResTable and ValutaColumn by the rule of the current tab and currency.
    void fixTables();
    // Column 7 (brigade price) is shown only on the "Для бригады" tab.
    bool linkVisible() const { return brigadeMode && tab == RatesTab::Price2; }
};

// One line of a rate list as the grid holds it (columns 0..7 and the tick of column 9).
struct RateRow {
    QString number, name, unit, price, rec, koef, id, link;
    bool ticked = false;
    // Stored values a kind row does not show; a rewrite keeps them unless a value was typed.
    QString hiddenUnit, hiddenPrice, hiddenLink;
    // A price is stored in a currency other than the one shown.
    bool pricedElsewhere = false;

    // A price in any currency: what makes a row with the unit "пв" (or none) a rate.
    bool hasPrice() const
    {
        return !price.trimmed().isEmpty() || !hiddenPrice.trimmed().isEmpty() || pricedElsewhere;
    }
    // Kind of works by its number; a sub-kind is a row with "пв" and no price in any currency.
    RateKind kind() const
    {
        const RateKind k = rateKind(number, unit);
        return k == RateKind::SubKind && hasPrice() ? RateKind::Rate : k;
    }
    // Nothing the user typed or stored: such a row is not kept.
    bool isBlank() const
    {
        return name.trimmed().isEmpty() && unit.trimmed().isEmpty() && hiddenUnit.trimmed().isEmpty() &&
               !hasPrice() && link.trimmed().isEmpty() && hiddenLink.trimmed().isEmpty();
    }
};

// A node of the section tree: a kind of works with its sub-kinds.
struct SectionNode {
    QString code, name;
    QVector<SectionNode> children;
    QString text() const { return code + u' ' + name; }
};

struct RateListData {
    QVector<RateRow> rows;
    QVector<SectionNode> sections;  // built only when asked
};

// ReadSqlRAS: the list of state.PriceTable in table order with state.filter. Rows are set up by
// kind (kinds keep number and name only, sub-kinds no price). withLink: column 7 is loaded.
RateListData readRateList(SqlDb& price, const TRatesPanelState& state, bool buildSections);

// Which rows a section choice shows in a local list.
struct SectionFilter {
    enum Mode { All, Kind, SubKind } mode = All;
    QString code;
    // Kind n: numbers starting "n-". Sub-kind k: the number k itself and numbers starting "k-"
    // (so 1-1 does not also show 1-10 .. 1-19).
    bool accepts(const QString& number) const;
    static SectionFilter all() { return {}; }
    static SectionFilter kind(int n) { return {Kind, QString::number(n)}; }
    static SectionFilter subKind(const QString& code) { return {SubKind, code}; }
};

// Parses a tree node text: "1-2 Name" -> sub-kind "1-2" of kind 1; "3 Name" -> kind. Throws
// AppError on a kind number that does not read.
struct NodeChoice {
    bool isSubKind = false;
    QString code;
    int kindNumber = 0;
    QString name;
};
NodeChoice parseSectionNode(const QString& text);

// ListBoxMatClick: a node of the materials lists' group tree ("k-j name" a sub-group, else a
// group or the root). The sub-group reads its list with nummat starting "k-j-" (bound) and
// filters the list grid on its code; a group selects drop-down item rootIndex.
struct MatGroupChoice {
    bool subGroup = false;
    QString code, name;
    int comboIndex = 0;
    RasFilter filter;
    SectionFilter gridFilter;
};
MatGroupChoice listBoxMatChoice(const QString& nodeText, int rootIndex);

// PereschetNomeraRascenok: numbers of column 0 from the order and kinds of the rows.
void renumberRates(QVector<RateRow>& rows);

// Next resource key of a list: one more than the largest integer among the list's rec and its
// resource table's ras, so a new rate never picks up the resources left by a deleted one.
qint64 nextRec(SqlDb& price, const QString& priceTable);

struct NewRate {
    QString id, rec;
};
// The row tools "Добавить строку"/"Вставить строку": inserts a row holding only its rec.
NewRate insertRateRow(SqlDb& price, const QString& priceTable);
// A stored row without a resource key gets the next one; returns it.
QString assignRateKey(SqlDb& price, const QString& priceTable, const QString& id);
void deleteRateRow(SqlDb& price, const QString& priceTable, const QString& id);

// WriteSqlPrice (local): rewrites the table from the rows in one transaction. The grid's columns
// are written (edras, nameras, edizm, the current currency, rec; for price1 also koef and link
// while linkVisible); every other column keeps its stored value for the row with the same id.
// A blank row (RateRow::isBlank) is left out. A row without a resource key gets a new one. A
// failure leaves the old list. Row ids are updated to the new ones (empty for a row left out).
using Progress = std::function<void(int done, int total)>;
void writeRateList(SqlDb& price, const QString& priceTable, const QString& valutaColumn, bool linkVisible,
                   QVector<RateRow>& rows, const Progress& progress = {});

// "Удалить расценки" of a local list: the list and its resource table emptied in one transaction.
void clearRateList(SqlDb& price, const QString& priceTable, const QString& resTable);
bool resourceTableHasRows(SqlDb& price, const QString& resTable);

// Brigade price Round(p x k): p the price (range -> first number, unreadable -> 0), k the
// coefficient (stored or default). Halves go to the even neighbour. Throws on a k that does
// not read.
QString brigadePrice(const QString& price, const QString& koef);
// UpdateSqlPriceBrig: fills empty koef and link of price1; never overwrites. One transaction;
// a coefficient that does not read stops it with nothing written.
void updateSqlPriceBrig(SqlDb& price, const QString& valutaColumn, const QString& defaultKoef);
// Coefficient after the brigade price was edited: brigade / customer; empty when one is zero.
// Throws the conversion message when either does not read.
QString koefFromBrigadePrice(const QString& customerPrice, const QString& brigadePrice);

// Creating statements of the price base tables, as the base makes them.
QString priceTableCreateSql(const QString& table);
QString resourceTableCreateSql(const QString& table);

} // namespace vort::rates
