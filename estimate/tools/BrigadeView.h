#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class TDocGrid;

namespace vort {
class SqlDb;
}

// The brigade page: the document's work items with what the crew is paid against the customer
// prices. Rows as the grid holds them: row 0 the header, brigade row r mirrors document row r + 1.
namespace vort::estimate::tools {

enum BrigCol {
    BNum = 0,        // "№"
    BCode = 1,       // "№ рас."
    BName = 2,       // "Наименование работ"
    BUnit = 3,       // "Ед. изм."
    BQty = 4,        // "Кол-во"
    BPrice = 5,      // "Цена": brigade price per unit, whole number
    BSum = 6,        // "Сумма": brigade sum, whole number
    BIdRas = 7,      // rate key (hidden)
    BKoef = 8,       // "k": brigade coefficient, 4 decimals (stored with the document)
    BCustPrice = 9,  // "Цена (зак.)"
    BCustSum = 10,   // "Сумма (зак.)"
    BColCount = 11
};

using TBrigRows = QVector<QStringList>;

QStringList brigadeHeader();
// Design widths of the 11 columns (column 7 hidden).
QVector<int> brigadeDesignWidths();

// Brigade grid with n data rows: the header row, existing rows kept, blank rows added.
void resizeBrigade(TBrigRows& b, int dataRows);

// The coefficient column follows its work row: document rows inserted at docAt, removed from
// docFrom, or dragged. The grid ends with one row fewer than the document (docRowCount).
void brigRowsInserted(TBrigRows& b, int docRowCount, int docAt, int count, const QStringList& ks = {});
void brigRowsRemoved(TBrigRows& b, int docRowCount, int docFrom, int count);
void brigRowMoved(TBrigRows& b, int docRowCount, int docFrom, int docTo);
// Brigade coefficient of each document data row, for the document writer (KoefBrig).
QStringList brigadeFactors(const TBrigRows& b);
// After a document was read: the brigade rows of its data rows with their stored coefficients
// (everything else is refilled when the page is shown).
void setBrigadeFactors(TBrigRows& b, int docDataRows, const QStringList& ks);
// Coefficients of document rows top..bottom (for the undo journal).
QStringList brigCoefficients(const TBrigRows& b, int docTop, int docBottom);

// Price mode of the page: "Коэффициент" (coefficient × customer price) or "Расценки" (the brigade
// price kept with each rate of rate list 1).
struct TBrigadeMode {
    bool koefMode = true;                      // RadioButtonKoefBrig checked
    QString EditKoefBrig = QStringLiteral("0,7000");
};

// Steps 1, 3 and 4 of the page fill (the window sets captions and disables the row commands):
// rows copied from the document, brigade prices and sums from the coefficients or rate list 1.
// priceDb is read only in "Расценки" mode.
void fillBrigadeRows(TBrigRows& b, const TDocGrid& g, const TBrigadeMode& mode, SqlDb* priceDb);

// StringGridBrigCanEditCell: the brigade price and the coefficient.
bool brigCanEditCell(int col, int row);

// StringGridBrigEditCellDone (steps 1-3). False when a number could not be read (the rest of the
// steps skipped). A customer price of 0 leaves the coefficient as it was.
bool brigEditCellDone(TBrigRows& b, int col, int row);

// applyBrigadeKoef without the totals: the coefficient text into every row with a quantity and a
// customer price. Throws AppError when a number cannot be read.
void brigReplaceKoef(TBrigRows& b, const QString& koefText);

// CalcLabel: "Доход: " (page fill) or "Доход:  " (after an edit) + the income as "%.2n".
QString incomeText(long double workTotal, long double brigadeTotal, bool afterEdit);

// Brigade total of the rows' sums (what Calculated3 puts into EditSumBrig before coefficients).
long double brigadeRowsTotal(const TBrigRows& b);

// The page as the window drives it. Calculated3 is the totals routine of the estimate (it writes
// the row numbers and EditSumBrig); workTotal/brigadeTotal read worksTotal and EditSumBrig after it.
struct TBrigadeHooks {
    std::function<void()> Calculated3;
    std::function<long double()> workTotal;
    std::function<long double()> brigadeTotal;
    std::function<void()> EnableSave;
};

class TBrigadeView {
public:
    TBrigadeView(TBrigRows& rows, TBrigadeHooks hooks) : b_(rows), h_(std::move(hooks)) {}

    TBrigRows& rows() { return b_; }
    // EditSumBrig as the totals left it.
    long double brigadeTotal() const { return h_.brigadeTotal ? h_.brigadeTotal() : brigadeRowsTotal(b_); }
    TBrigadeMode mode;
    QString CalcLabel;

    // The brigade page shown: rows, Calculated3, income line.
    void fillPage(const TDocGrid& g, SqlDb* priceDb);
    // StringGridBrigEditCellDone.
    void StringGridBrigEditCellDone(int col, int row);
    // applyBrigadeKoef. Throws AppError (conversion) without changing the totals.
    void applyBrigadeKoef();

private:
    TBrigRows& b_;
    TBrigadeHooks h_;
};

} // namespace vort::estimate::tools
