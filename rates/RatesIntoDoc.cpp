/*
 * Puts chosen rates into the document grid at the current row and fills in their price, work and
 * resource data. addChosen picks the ticked rows or the current one and hands them to addRate,
 * which looks for a duplicate, fills a row, may move it into key order and then writes its
 * resources. These steps share st_.CurDocRow, which follows the row being filled, and
 * sectionStart_, which is reset at the start of an action and lasts through a multi-row add. Hooks
 * are optional and are tested before each call.
 */
#include "rates/RatesIntoDoc.h"

#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "estimate/RateTables.h"

#include <algorithm>
#include <cmath>

namespace vort::rates {

namespace {

bool opensSection(const QString& k) { return k == QStringLiteral("br") || k == QStringLiteral("bp"); }
bool closesSection(const QString& k) { return k == QStringLiteral("ir") || k == QStringLiteral("ip"); }

// A key as the SortWork column of INTEGER affinity keeps it: integers as numbers, the rest as text.
struct SortKey {
    bool numeric = false;
    qint64 n = 0;
    QString text;
    // " 007 " becomes the number 7 with the text "7", while "12a" stays text exactly as given.
    static SortKey of(const QString& s)
    {
        SortKey k;
        bool ok = false;
        const qint64 v = s.trimmed().toLongLong(&ok);
        if (ok && !s.trimmed().isEmpty()) {
            k.numeric = true;
            k.n = v;
            k.text = QString::number(v);
        } else {
            k.text = s;
        }
        return k;
    }
    bool operator<(const SortKey& o) const
    {
        if (numeric != o.numeric)
            return numeric;  // numbers before text
        if (numeric)
            return n < o.n;
        // Compares UTF-8 bytes, so the order does not depend on the locale.
        return text.toUtf8() < o.text.toUtf8();
    }
};

} // namespace

TRatesIntoDoc::TRatesIntoDoc(TDocGrid& doc, TDocState& st, SqlDb& price, SqlDb& smeta, IntoDocOptions opt,
                             IntoDocHooks hooks)
    : doc_(doc), st_(st), price_(price), smeta_(smeta), opt_(opt), hooks_(std::move(hooks))
{
}

QVector<AddOutcome> TRatesIntoDoc::addChosen(const TRatesPanelState& panel, QVector<RateRow>& rows, int row,
                                            IMessageService& msg)
{
    if (panel.tab == RatesTab::Material)
        return {};
    if (panel.editMode) {
        msg.warning(AddInEditModeRefusal);
        return {};
    }
    st_.shownPage = 0;
    // Rates from the server tab get an empty table name, which makes addRate skip the resource
    // step.
    const QString resTable = panel.tab == RatesTab::Server ? QString() : resTableFor(panel.tab, panel.brigadeMode);
    if (hooks_.enableSave)
        hooks_.enableSave();
    // Ticked rows take precedence over the current row. With multiRow on but nothing ticked, the
    // current row is added.
    if (panel.multiRow && std::any_of(rows.begin(), rows.end(), [](const RateRow& r) { return r.ticked; }))
        return addMultiRow(rows, resTable);
    if (row < 0 || row >= rows.size())
        return {};
    sectionStart_ = -1;
    return {addRate(RateToAdd::fromRow(rows[row]), resTable)};
}

// Searches up from the current row to the line that opens the section, then down to the line that
// closes it. The match is on the exact name, and one above the current row wins over one below.
int TRatesIntoDoc::findDuplicate(const QString& name) const
{
    const int c = st_.CurDocRow;
    for (int r = qMin(c, doc_.lastRow()); r >= TDocGrid::FirstDataRow; --r) {
        if (opensSection(doc_.kind(r)))
            break;
        if (doc_.cell(TDocGrid::ColName, r) == name)
            return r;
    }
    for (int r = qMax(c, int(TDocGrid::FirstDataRow)); r <= doc_.lastRow(); ++r) {
        if (closesSection(doc_.kind(r)))
            break;
        if (doc_.cell(TDocGrid::ColName, r) == name)
            return r;
    }
    return -1;
}

// Sets quantity and sum together, so 2.5 at a price of 100 gives a sum of 250. The hook comes last
// and finds both cells up to date.
void TRatesIntoDoc::topUp(int row, long double total)
{
    const long double whole = std::floor(total);
    doc_.setCell(TDocGrid::ColQty, row, total == whole ? numtext::fmt(total, 0) : numtext::fmt(total, 2));
    const long double price = numtext::toNum(doc_.cell(TDocGrid::ColPrice, row));
    doc_.setCell(TDocGrid::ColSum, row, numtext::fmt(total * price, 2));
    if (hooks_.quantityChanged)
        hooks_.quantityChanged(row);
}

AddOutcome TRatesIntoDoc::addRate(const RateToAdd& rate, const QString& resTable)
{
    // The current row may lie outside the grid, so it is brought back to the nearest data row
    // before any cell is read.
    if (st_.CurDocRow < TDocGrid::FirstDataRow || st_.CurDocRow > doc_.lastRow())
        st_.CurDocRow = qBound(int(TDocGrid::FirstDataRow), st_.CurDocRow, doc_.lastRow());

    if (opt_.controlPrice) {
        const int r = findDuplicate(rate.name);
        if (r >= 0) {
            // The cursor goes to the found row even when the hook returns no total. Either way no
            // new row is added.
            st_.CurDocRow = r;
            st_.CurDocCol = TDocGrid::ColQty;
            if (hooks_.duplicateFound) {
                if (const auto total = hooks_.duplicateFound(r))
                    topUp(r, *total);
            }
            return {AddOutcome::Duplicate, r};
        }
    }

    int t = st_.CurDocRow;
    // The name alone decides whether a row is free. A used row is never overwritten: the rate goes
    // to a new last row.
    if (!doc_.cell(TDocGrid::ColName, t).isEmpty()) {
        doc_.appendRow();
        t = doc_.lastRow();
        st_.CurDocRow = t;
    }
    st_.CurDocCol = TDocGrid::ColQty;
    doc_.setCell(TDocGrid::ColName, t, rate.name);
    // A sub-kind is a heading in the document, so it gets no number, price or resources.
    if (rate.isSubKind())
        return {AddOutcome::Added, t};

    doc_.setCell(TDocGrid::ColNum, t, QString::number(t - 1));
    doc_.setCell(TDocGrid::ColCode, t, rate.number);
    doc_.setCell(TDocGrid::ColUnit, t, rate.unit);
    doc_.setCell(TDocGrid::ColQty, t, QString());
    doc_.setCell(TDocGrid::ColSum, t, QString());
    doc_.setCell(TDocGrid::ColIdRas, t, rate.rec);
    doc_.setCell(TDocGrid::ColNamePrice, t, resTable);

    const QString p = priceNumberText(rate.price);
    // A zero or unreadable price leaves the cell as it was, and the work value below is taken from
    // the cell, not from the rate.
    if (numtext::parse(p).value_or(0) > 0)
        doc_.setCell(TDocGrid::ColPrice, t, p);
    const auto work = numtext::parse(doc_.cell(TDocGrid::ColPrice, t));
    doc_.setCell(TDocGrid::ColWork, t, work ? numtext::fmtShort(*work) : QString());

    // Sorting needs the key already stored in ColIdRas. The row may move, so t is read again
    // before resources are written to it.
    if (opt_.sortWork) {
        place(t, rate.rec);
        t = st_.CurDocRow;
    }
    if (!rate.rec.isEmpty() && !resTable.isEmpty())
        writeResources(t, rate.rec, resTable);
    st_.CurDocCol = TDocGrid::ColQty;
    return {AddOutcome::Added, t};
}

// Finds the row where the key belongs among the keys of its section. With the opening line at row
// 4 and keys 10, 30, 20 in rows 5 to 7, key 20 sorts to index 1 and goes to row 4 + 1 + 1 = 6.
int TRatesIntoDoc::placementTarget(int t, const QString& rec)
{
    // The start used when the scan meets no opening line. With 1, the first sorted key lands on
    // row 2.
    if (sectionStart_ < 0)
        sectionStart_ = opensSection(doc_.kind(TDocGrid::FirstDataRow)) ? 2 : 1;
    QVector<SortKey> keys;
    // The scan starts at t itself, so after the stable sort this row stands ahead of others with
    // an equal key.
    for (int r = t; r >= TDocGrid::FirstDataRow; --r) {
        if (opensSection(doc_.kind(r))) {
            sectionStart_ = r;
            break;
        }
        keys.append(SortKey::of(doc_.cell(TDocGrid::ColIdRas, r)));
    }
    for (int r = t + 1; r <= doc_.lastRow(); ++r) {
        if (closesSection(doc_.kind(r)))
            break;
        keys.append(SortKey::of(doc_.cell(TDocGrid::ColIdRas, r)));
    }
    std::stable_sort(keys.begin(), keys.end());
    for (int q = 0; q < keys.size(); ++q)
        if (keys[q].text == rec)
            return sectionStart_ + q + 1;
    // Without a matching key the row stays where it is.
    return t;
}

void TRatesIntoDoc::place(int t, const QString& rec)
{
    const int target = placementTarget(t, rec);
    if (target != t && target >= TDocGrid::FirstDataRow && target <= doc_.lastRow()) {
        doc_.moveRow(t, target);
        st_.CurDocRow = target;
    }
}

void TRatesIntoDoc::writeResources(int row, const QString& rec, const QString& resTable)
{
    const QVector<estimate::RateResource> res =
        estimate::readRateResources(price_, checkedResourceTable(resTable), rec);
    if (res.isEmpty())
        return;
    // A first resource without a name carries a material cost for the whole rate, not a material.
    // It goes into the row, and the total is machine + material + work, with an unreadable cost
    // counted as 0.
    if (res.first().name.isEmpty()) {
        const auto mat = numtext::parse(res.first().cena);
        doc_.setCell(TDocGrid::ColMat, row, mat ? numtext::fmtShort(*mat) : QString());
        const long double total = numtext::toNum(doc_.cell(TDocGrid::ColMachine, row)) + mat.value_or(0) +
                                  numtext::toNum(doc_.cell(TDocGrid::ColWork, row));
        doc_.setCell(TDocGrid::ColTotal, row, numtext::fmtShort(total));
        return;
    }
    // Named resources are materials, and the hook is called only if at least one was missing and
    // got added.
    if (estimate::addMissingMaterials(smeta_, res) > 0 && hooks_.materialsChanged)
        hooks_.materialsChanged();
}

QVector<AddOutcome> TRatesIntoDoc::addMultiRow(QVector<RateRow>& rows, const QString& resTable)
{
    QVector<AddOutcome> out;
    sectionStart_ = -1;
    for (RateRow& r : rows) {
        if (!r.ticked)
            continue;
        out.append(addRate(RateToAdd::fromRow(r), resTable));
        // Cleared after the add, so if addRate throws, the failed row and those after it are still
        // ticked.
        r.ticked = false;
        // Steps to the next row, which is filled if free. On the last row the cursor stays, and
        // the next addRate appends because the name there is taken.
        if (st_.CurDocRow < doc_.lastRow())
            ++st_.CurDocRow;
    }
    return out;
}

} // namespace vort::rates
