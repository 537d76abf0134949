/*
 * Keeps the brigade page as a table that runs parallel to the document grid and works out brigade
 * prices, sums and income from it. Row 0 is the caption row and document row d is table row d - 1,
 * because the document has two header rows and this table one. Filling copies most columns anew
 * from the document, but the coefficients live here, so row inserts, removals and moves in the
 * document must be repeated here to keep each coefficient with its work. The view class runs these
 * functions, lets the hooks recalculate, and then reads the totals for its label.
 */
#include "estimate/tools/BrigadeView.h"

#include "estimate/DocGrid.h"
#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::estimate::tools {

namespace nt = vort::numtext;

namespace {

QStringList blankBrigRow()
{
    QStringList r;
    for (int i = 0; i < BColCount; ++i)
        r << QString();
    return r;
}

// Pads a short row so that the B… columns can be indexed directly; a longer row is left alone.
void normalizeRow(QStringList& r)
{
    while (r.size() < BColCount)
        r << QString();
}

} // namespace

// The captions stand in the order of the B… column indexes, so a new column has to be added in the
// same place here and in the widths.
QStringList brigadeHeader()
{
    return {QStringLiteral("№"),      QStringLiteral("№ рас."), QStringLiteral("Наименование работ"),
            QStringLiteral("Ед. изм."), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
            QStringLiteral("Сумма"),  QStringLiteral("idRas"),  QStringLiteral("k"),
            QStringLiteral("Цена (зак.)"), QStringLiteral("Сумма (зак.)")};
}

QVector<int> brigadeDesignWidths()
{
    // idRas has width 0: the column takes no room but still carries the key used for the price
    // lookup.
    return {35, 72, 164, 64, 64, 64, 64, 0, 54, 68, 77};
}

// Brings the table to one caption row plus dataRows rows, adding blanks or cutting at the end; a
// negative count is treated as 0. It cannot tell which row was inserted or removed, so those
// changes need the functions below.
void resizeBrigade(TBrigRows& b, int dataRows)
{
    if (b.isEmpty())
        b << brigadeHeader();
    dataRows = qMax(0, dataRows);
    while (b.size() < dataRows + 1)
        b << blankBrigRow();
    if (b.size() > dataRows + 1)
        b.resize(dataRows + 1);
    for (auto& r : b)
        normalizeRow(r);
}

// docRowCount is the document's row count after the insert, both header rows included. Inserting
// at document row 5 puts the new rows at table row 4; a position outside the table is clamped,
// never above the first data row. Rows beyond the end of ks get an empty coefficient.
void brigRowsInserted(TBrigRows& b, int docRowCount, int docAt, int count, const QStringList& ks)
{
    if (b.isEmpty())
        b << brigadeHeader();
    const int at = qBound(1, docAt - 1, int(b.size()));
    for (int i = 0; i < count; ++i) {
        QStringList r = blankBrigRow();
        r[BKoef] = ks.value(i);
        b.insert(at + i, r);
    }
    resizeBrigade(b, docRowCount - 2);
}

void brigRowsRemoved(TBrigRows& b, int docRowCount, int docFrom, int count)
{
    const int from = docFrom - 1;
    // The caption row cannot be removed, and the count is cut to the rows that exist from here on.
    if (from >= 1 && from < b.size())
        b.remove(from, qMin(count, int(b.size()) - from));
    resizeBrigade(b, docRowCount - 2);
}

void brigRowMoved(TBrigRows& b, int docRowCount, int docFrom, int docTo)
{
    // Sizing comes first, so that both ends of the move exist even if the table was shorter than
    // the document.
    resizeBrigade(b, docRowCount - 2);
    const int from = docFrom - 1, to = docTo - 1;
    if (from >= 1 && to >= 1 && from < b.size() && to < b.size() && from != to)
        b.move(from, to);
}

// Empty coefficients are kept in the list, so position i always belongs to data row i + 1, the
// order setBrigadeFactors reads back.
QStringList brigadeFactors(const TBrigRows& b)
{
    QStringList out;
    for (int r = 1; r < b.size(); ++r)
        out << b[r].value(BKoef);
    return out;
}

// Starts from a cleared table, so only the coefficients are set; the other columns stay blank
// until fillBrigadeRows runs.
void setBrigadeFactors(TBrigRows& b, int docDataRows, const QStringList& ks)
{
    b.clear();
    resizeBrigade(b, docDataRows);
    for (int r = 1; r < b.size(); ++r)
        b[r][BKoef] = ks.value(r - 1);
}

// Both ends are included and a row outside the table gives an empty string, so the list has one
// entry per document row asked for.
QStringList brigCoefficients(const TBrigRows& b, int docTop, int docBottom)
{
    QStringList out;
    for (int d = docTop; d <= docBottom; ++d) {
        const int r = d - 1;
        out << (r >= 1 && r < b.size() ? b[r].value(BKoef) : QString());
    }
    return out;
}

// Resizing keeps the coefficients already entered; only an empty one takes the default from mode.
// The price is coefficient × customer price in koefMode, otherwise the link found in the price
// table. Rows without a quantity or customer price get neither price nor sum.
void fillBrigadeRows(TBrigRows& b, const TDocGrid& g, const TBrigadeMode& mode, SqlDb* priceDb)
{
    resizeBrigade(b, g.rowCount() - 2);
    b[0] = brigadeHeader();
    std::optional<SqlStmt> link;
    if (!mode.koefMode && priceDb)
        link.emplace(*priceDb, QStringLiteral("SELECT link FROM price1 WHERE rec=? ORDER BY id LIMIT 1"));
    for (int d = TDocGrid::FirstDataRow; d < g.rowCount(); ++d) {
        QStringList& r = b[d - 1];
        r[BCode] = g.cell(TDocGrid::ColCode, d);
        r[BName] = g.cell(TDocGrid::ColName, d);
        r[BUnit] = g.cell(TDocGrid::ColUnit, d);
        r[BQty] = g.cell(TDocGrid::ColQty, d);
        r[BIdRas] = g.cell(TDocGrid::ColIdRas, d);
        // Cleared before the early continue, so a row that lost its quantity does not keep an old
        // price.
        r[BPrice].clear();
        r[BSum].clear();
        r[BCustPrice] = g.cell(TDocGrid::ColPrice, d);
        r[BCustSum] = g.cell(TDocGrid::ColSum, d);
        if (r[BQty].isEmpty() || r[BCustPrice].isEmpty())
            continue;
        if (r[BKoef].isEmpty())
            r[BKoef] = mode.EditKoefBrig;
        if (mode.koefMode) {
            const auto k = nt::parse(r[BKoef]);
            const auto p = nt::parse(r[BCustPrice]);
            if (k && p)
                r[BPrice] = nt::fmt(*k * *p, 0);
        } else if (link) {
            // One prepared statement serves all rows; it must be reset before a new key can be
            // bound.
            link->reset();
            link->bind(1, r[BIdRas]);
            if (link->step())
                r[BPrice] = link->text(0);
        }
        // The sum uses the rounded price, so it agrees with what is shown: 0,7 × 104 = 72,8
        // becomes 73, and 3 units give 219, not 218.
        if (!r[BPrice].isEmpty()) {
            const auto q = nt::parse(r[BQty]);
            const auto p = nt::parse(r[BPrice]);
            if (q && p)
                r[BSum] = nt::fmt(*q * *p, 0);
        }
    }
}

bool brigCanEditCell(int col, int row)
{
    return row >= 1 && (col == BPrice || col == BKoef);
}

// A typed price first gives the coefficient, then price and sum are worked out from that
// coefficient. For 85 against a customer price of 120 it is 0,7083, and 84,996 rounds back to 85.
// False means the calculation stopped early, though cells may already have changed by then.
bool brigEditCellDone(TBrigRows& b, int col, int row)
{
    if (row < 1 || row >= b.size())
        return false;
    QStringList& r = b[row];
    normalizeRow(r);
    // A typed "." is a decimal comma.
    r[col].replace(u'.', u',');
    if (col == BPrice && !r[BPrice].isEmpty()) {
        const auto price = nt::parse(r[BPrice]);
        const auto cust = nt::parse(r[BCustPrice]);
        if (!price || !cust)
            return false;
        // A customer price of 0 gives no coefficient: the row keeps the one it had.
        if (*cust != 0)
            r[BKoef] = nt::fmt(*price / *cust, 4);
    }
    const auto k = nt::parse(r[BKoef]);
    const auto cust = nt::parse(r[BCustPrice]);
    if (!k || !cust)
        return false;
    r[BPrice] = nt::fmt(*k * *cust, 0);
    const auto q = nt::parse(r[BQty]);
    if (!q)
        return false;
    r[BSum] = nt::fmt(*q * nt::toNum(r[BPrice]), 0);
    return true;
}

// Sets one coefficient on all rows that have a quantity and a customer price, and throws AppError
// for text that is not a number. The second loop can use toNum because the first has parsed the
// same cells.
void brigReplaceKoef(TBrigRows& b, const QString& koefText)
{
    const auto conversion = [](const QString& s) {
        return AppError(QStringLiteral("«%1» не является числом").arg(s));
    };
    const auto k = nt::parse(koefText);
    if (!k)
        throw conversion(koefText);
    // Every number is read before any row changes, so a bad cell leaves the page as it was.
    for (int r = 1; r < b.size(); ++r) {
        const QStringList& row = b[r];
        if (row.value(BQty).isEmpty() || row.value(BCustPrice).isEmpty())
            continue;
        if (!nt::parse(row.value(BCustPrice)))
            throw conversion(row.value(BCustPrice));
        if (!nt::parse(row.value(BQty)))
            throw conversion(row.value(BQty));
    }
    for (int r = 1; r < b.size(); ++r) {
        QStringList& row = b[r];
        normalizeRow(row);
        if (row[BQty].isEmpty() || row[BCustPrice].isEmpty())
            continue;
        row[BKoef] = koefText;
        row[BPrice] = nt::fmt(*k * nt::toNum(row[BCustPrice]), 0);
        row[BSum] = nt::fmt(nt::toNum(row[BQty]) * nt::toNum(row[BPrice]), 0);
    }
}

QString incomeText(long double workTotal, long double brigadeTotal, bool afterEdit)
{
    return (afterEdit ? QStringLiteral("Доход:  ") : QStringLiteral("Доход: ")) +
           nt::fmtGrouped(workTotal - brigadeTotal, 2);
}

long double brigadeRowsTotal(const TBrigRows& b)
{
    long double s = 0;
    for (int r = 1; r < b.size(); ++r) {
        // Total rows repeat the works above them, so a sum in one would be counted twice.
        if (b[r].value(BName).contains(QStringLiteral("Итого")))
            continue;
        s += nt::toNum(b[r].value(BSum));
    }
    return s;
}

// The recalculation hook runs before the totals are read, since they may depend on it. Hooks that
// are not set are skipped: the work total is then 0 and the brigade total is added up from the
// rows.
void TBrigadeView::fillPage(const TDocGrid& g, SqlDb* priceDb)
{
    fillBrigadeRows(b_, g, mode, priceDb);
    if (h_.Calculated3)
        h_.Calculated3();
    const long double w = h_.workTotal ? h_.workTotal() : 0;
    const long double s = h_.brigadeTotal ? h_.brigadeTotal() : brigadeRowsTotal(b_);
    CalcLabel = incomeText(w, s, false);
}

// The result of the cell edit is not needed: totals and label are refreshed either way. An
// AppError from the hooks turns into the label text, so saving is still enabled after it.
void TBrigadeView::StringGridBrigEditCellDone(int col, int row)
{
    brigEditCellDone(b_, col, row);
    try {
        if (h_.Calculated3)
            h_.Calculated3();
        const long double w = h_.workTotal ? h_.workTotal() : 0;
        const long double s = h_.brigadeTotal ? h_.brigadeTotal() : brigadeRowsTotal(b_);
        CalcLabel = incomeText(w, s, true);
    } catch (const AppError&) {
        CalcLabel = QStringLiteral("Ошибка");
    }
    if (h_.EnableSave)
        h_.EnableSave();
}

void TBrigadeView::applyBrigadeKoef()
{
    // If the coefficient or a cell is not a number this throws, and the label and the save state
    // stay as they were.
    brigReplaceKoef(b_, mode.EditKoefBrig);
    if (h_.Calculated3)
        h_.Calculated3();
    const long double w = h_.workTotal ? h_.workTotal() : 0;
    const long double s = h_.brigadeTotal ? h_.brigadeTotal() : brigadeRowsTotal(b_);
    CalcLabel = incomeText(w, s, true);
    if (h_.EnableSave)
        h_.EnableSave();
}

} // namespace vort::estimate::tools
