#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class TDocGrid;
struct TDocState;

namespace vort {
class SqlDb;
}

// Live rate search: while a work name is typed into an item row, the rate names of the current
// rate list that contain the text; taking one fills the row and adds the rate's materials.
namespace vort::estimate::tools {

// Rate lists the search may read, and their resource tables.
bool isRateTable(const QString& name);
bool isRateResourceTable(const QString& name);

// The candidate set (FDQueryFindPrice): every name of the list in table order, lower-cased once
// per load so that each keystroke is a plain substring scan.
class TLiveRateSearch {
public:
    // Opens the set over table priceTable ("price1"/"price2"); AppError for any other name.
    void open(SqlDb& priceDb, const QString& priceTable);
    void close();
    bool isOpen() const { return open_; }
    int size() const { return int(names_.size()); }

    // Names containing the typed text in any letter case, in table order; empty for blank text.
    QStringList filter(const QString& typed) const;
    // As filter, capped (for a list that shows only so many lines); 0 = no cap.
    QStringList filter(const QString& typed, int limit) const;

private:
    QStringList names_;
    QStringList lowered_;
    bool open_ = false;
};

// Options of the estimate menu PopupMenuSmeta (check items stored under their own names in section
// "View" of the settings). Live search excludes sorting and duplicate control of added rates.
enum class SmetaOption { GotoFocus, LiveSearch, AllControlPrice, SortWork, ControlPrice };

struct TSmetaOptions {
    bool CheckBoxGotoFocus = false;
    bool CheckBoxLiveSearch = false;
    bool CheckBoxAllControlPrice = false;
    bool CheckBoxSortWork = false;
    bool CheckBoxControlPrice = false;
    bool liveSearchEnabled = true;
    bool sortWorkEnabled = true;
    bool controlPriceEnabled = true;

    static QString componentName(SmetaOption o);
    bool& checked(SmetaOption o);
    // The menu's popup rule: live search on unticks and disables the two others; off enables them.
    void applyPopupRule();
};

// What the window does after an option click besides storing the setting.
struct TOptionOutcome {
    QString settingName;  // key in section "View"
    bool settingValue = false;
    bool openCandidates = false;   // open the candidate set over PriceTable
    bool closeCandidates = false;
    bool createJournalPrice = false;  // CreateJournalPrice
    bool freeJournalPrice = false;    // free "JournalPrice" and "FormJournalPrice"
};

// An option of the live search clicked (already toggled by the menu).
TOptionOutcome toggleSearchOption(TSmetaOptions& o, SmetaOption clicked);

// Whether the typed text shows the list: live search on, an item row of column 2.
bool liveSearchApplies(const TDocGrid& g, int col, int row, bool liveSearchOn);

// Tables of a taken rate by the rates panel's buttons: "Мои расценки" or brigade mode down:
// price1/resurs1; "Расценки 2" down (brigade up): price2/resurs2; otherwise the price table stays
// and there is no resource table.
struct TRateTables {
    QString priceTable, resTable;
};
TRateTables rateTablesFor(bool myRatesDown, bool rates2Down, bool brigadeDown, const QString& currentPriceTable);

// Price column of the currency item 0..4 ("rub", "dol", "grn", "br", "tenge").
QString valutaColumn(int item);

// The price text of a rate for the row: blanks out, "." as ",", a range's first number; empty when
// it is not a number above 0.
QString ratePriceText(const QString& stored);

struct TTakeRateInput {
    QString name;  // highlighted list item
    TRateTables tables;
    int valuta = 0;  // EditValuta item
};

struct TTakeRateResult {
    bool found = false;            // the rate was in the list
    int materialsAdded = 0;        // rows inserted into materials (redisplay when > 0)
    bool appended = false;         // a row was appended to move on
};

// MemoPriceDblClick: fills CurDocRow from the rate, adds its missing materials (without
// quantities) to table materials of smetaDb, then moves the cursor to the next row (appending one
// on the last row; onRowsInserted reports it). Values are bound, table names checked.
TTakeRateResult takeRate(TDocGrid& g, TDocState& st, SqlDb& priceDb, SqlDb& smetaDb, const TTakeRateInput& in,
                         const std::function<void(int at, int count)>& onRowsInserted = {});

} // namespace vort::estimate::tools
