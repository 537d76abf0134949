/*
 * Carries the values of one edited row into other document rows in bulk. journalFor takes a
 * snapshot of the rows; replaceInRows later looks each one up again through locateListedRow,
 * because the grid may have changed in between, and writes only where the snapshot still matches.
 * The match is on cell text, so a number merely reformatted already counts as a change.
 */
#include "estimate/tools/JournalPrice.h"

#include "estimate/DocGrid.h"
#include "platform/NumText.h"

#include <cmath>

namespace vort::estimate::tools {

TJournalList journalFor(const TDocGrid& g, int n, const QVector<int>& rows)
{
    TJournalList l;
    l.edits.numRas = g.cell(TDocGrid::ColCode, n);
    l.edits.nameRas = g.cell(TDocGrid::ColName, n);
    l.edits.edizm = g.cell(TDocGrid::ColUnit, n);
    const auto p = numtext::parse(g.cell(TDocGrid::ColPrice, n));
    // A price that cannot be parsed is passed on as typed instead of being lost.
    l.edits.price = p ? numtext::fmt(*p) : g.cell(TDocGrid::ColPrice, n);
    for (int r : rows) {
        TJournalRow j;
        for (int c = TDocGrid::ColNum; c <= TDocGrid::ColSum; ++c)
            j.cells << g.cell(c, r);
        j.workId = g.cell(TDocGrid::ColIdDoc, r);
        j.gridRow = r;
        l.rows << j;
    }
    return l;
}

QString journalPriceText(const QString& edPrice)
{
    const auto v = numtext::parse(edPrice);
    if (!v)
        return edPrice;
    // Rounding comes before the whole-number test, so 11,999 becomes 12 and is written without
    // decimals.
    const long double r = numtext::roundTo(*v, 2);
    return r == std::floor(r) ? numtext::fmt(r, 0) : numtext::fmt(r);
}

namespace {

bool sameAsListed(const TDocGrid& g, int r, const TJournalRow& row)
{
    for (int c : {TDocGrid::ColCode, TDocGrid::ColName, TDocGrid::ColUnit, TDocGrid::ColQty, TDocGrid::ColPrice})
        if (g.cell(c, r) != row.cells.value(c))
            return false;
    return true;
}

} // namespace

int locateListedRow(const TDocGrid& g, const TJournalRow& row)
{
    const int n = g.rowCount();
    // The first row with the work id decides: if its cells differ from the listed ones the result
    // is -1, and no lookalike row is tried.
    if (!row.workId.isEmpty()) {
        for (int r = TDocGrid::FirstDataRow; r < n; ++r)
            if (g.cell(TDocGrid::ColIdDoc, r) == row.workId)
                return sameAsListed(g, r, row) ? r : -1;
        return -1;
    }
    // Without a work id: the nearest row still as listed, its old place first.
    for (int d = 0; d < n; ++d)
        for (int r : {row.gridRow - d, row.gridRow + d})
            if (r >= TDocGrid::FirstDataRow && r < n && g.cell(TDocGrid::ColIdDoc, r).isEmpty() &&
                sameAsListed(g, r, row))
                return r;
    return -1;
}

QVector<int> replaceInRows(TDocGrid& g, const QVector<TJournalRow>& rows, TJournalField field, const TJournalEdits& e)
{
    const QString price = journalPriceText(e.price);
    // Works from the cells as they now stand, so the sum agrees with the price text in the row:
    // quantity 3 and price 10,5 give 31,5. If either cannot be read, the sum is blanked rather
    // than left stale.
    auto resum = [&g](int d) {
        const auto q = numtext::parse(g.cell(TDocGrid::ColQty, d));
        const auto p = numtext::parse(g.cell(TDocGrid::ColPrice, d));
        g.setCell(TDocGrid::ColSum, d, q && p ? numtext::fmt(*q * *p) : QString());
    };
    QVector<int> written;
    for (const TJournalRow& row : rows) {
        // Under All an unticked row goes on, but only to have its sum worked out again; it still
        // counts among the written rows.
        if (!row.ticked && field != TJournalField::All)
            continue;
        const int d = locateListedRow(g, row);
        if (d < 0)
            continue;
        switch (field) {
        case TJournalField::All:
            if (row.ticked) {
                g.setCell(TDocGrid::ColName, d, e.nameRas);
                g.setCell(TDocGrid::ColUnit, d, e.edizm);
                g.setCell(TDocGrid::ColPrice, d, price);
            }
            resum(d);
            break;
        case TJournalField::NameWork:
            g.setCell(TDocGrid::ColName, d, e.nameRas);
            break;
        case TJournalField::Edizm:
            g.setCell(TDocGrid::ColUnit, d, e.edizm);
            break;
        case TJournalField::Price:
            g.setCell(TDocGrid::ColPrice, d, price);
            resum(d);
            break;
        }
        written << d;
    }
    return written;
}

} // namespace vort::estimate::tools
