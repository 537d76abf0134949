/*
 * Finds rates by a fragment of their name and writes the chosen one into the document.
 * TLiveRateSearch loads the names once in open, and filter then scans them in memory. The option
 * functions keep live search and the sorting and price control items mutually exclusive. takeRate
 * works on the row in st.CurDocRow, fills it from the rate base, adds materials to the working
 * base and leaves the cursor on the following row, so repeated calls fill the document row by row.
 */
#include "estimate/tools/LiveRateSearch.h"

#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/RateTables.h"
#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::estimate::tools {

namespace nt = vort::numtext;

bool isRateTable(const QString& name)
{
    return isPriceTable(name);
}

bool isRateResourceTable(const QString& name)
{
    return name == QLatin1String("resurs1") || name == QLatin1String("resurs2");
}

void TLiveRateSearch::open(SqlDb& priceDb, const QString& priceTable)
{
    // Closing first means that a refused name or a failed query leaves the set closed, and filter
    // then returns nothing; open_ turns true only after the last name is read.
    close();
    // A table name cannot be a bound SQL parameter and goes into the query text through arg, so it
    // has to pass this check first.
    if (!isRateTable(priceTable))
        throw AppError(QStringLiteral("Неизвестный список расценок: %1").arg(priceTable));
    SqlStmt st = priceDb.prepare(QStringLiteral("SELECT nameras FROM %1 ORDER BY id").arg(priceTable));
    while (st.step()) {
        const QString n = st.text(0);
        names_ << n;
        lowered_ << n.toLower();
    }
    open_ = true;
}

void TLiveRateSearch::close()
{
    names_.clear();
    lowered_.clear();
    open_ = false;
}

QStringList TLiveRateSearch::filter(const QString& typed) const
{
    return filter(typed, 0);
}

QStringList TLiveRateSearch::filter(const QString& typed, int limit) const
{
    QStringList out;
    if (!open_ || typed.trimmed().isEmpty())
        return out;
    // Only the blank test trims; spaces around the typed text take part in the search. names_ and
    // lowered_ share their indexes, so a hit in the lowered text returns the name in its own
    // letter case.
    const QString needle = typed.toLower();
    const qsizetype n = lowered_.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (lowered_[i].contains(needle)) {
            out << names_[i];
            if (limit > 0 && out.size() >= limit)
                break;
        }
    }
    return out;
}

QString TSmetaOptions::componentName(SmetaOption o)
{
    switch (o) {
    case SmetaOption::GotoFocus: return QStringLiteral("CheckBoxGotoFocus");
    case SmetaOption::LiveSearch: return QStringLiteral("CheckBoxLiveSearch");
    case SmetaOption::AllControlPrice: return QStringLiteral("CheckBoxAllControlPrice");
    case SmetaOption::SortWork: return QStringLiteral("CheckBoxSortWork");
    case SmetaOption::ControlPrice: return QStringLiteral("CheckBoxControlPrice");
    }
    return {};
}

bool& TSmetaOptions::checked(SmetaOption o)
{
    switch (o) {
    case SmetaOption::GotoFocus: return CheckBoxGotoFocus;
    case SmetaOption::LiveSearch: return CheckBoxLiveSearch;
    case SmetaOption::AllControlPrice: return CheckBoxAllControlPrice;
    case SmetaOption::SortWork: return CheckBoxSortWork;
    // Leads to the return after the switch, so that every path has a reference to give back.
    case SmetaOption::ControlPrice: break;
    }
    return CheckBoxControlPrice;
}

void TSmetaOptions::applyPopupRule()
{
    // Switching live search off only enables the two items again; their ticks do not come back.
    if (CheckBoxLiveSearch) {
        CheckBoxControlPrice = false;
        CheckBoxSortWork = false;
    }
    controlPriceEnabled = !CheckBoxLiveSearch;
    sortWorkEnabled = !CheckBoxLiveSearch;
}

TOptionOutcome toggleSearchOption(TSmetaOptions& o, SmetaOption clicked)
{
    TOptionOutcome r;
    r.settingName = TSmetaOptions::componentName(clicked);
    r.settingValue = o.checked(clicked);
    // The other direction of the exclusion: while price control or sorting is ticked, live search
    // is disabled. The flags are read as they stand after the click.
    if (clicked != SmetaOption::LiveSearch) {
        o.liveSearchEnabled = !(o.CheckBoxControlPrice || o.CheckBoxSortWork);
    } else {
        o.applyPopupRule();
        r.openCandidates = o.CheckBoxLiveSearch;
        r.closeCandidates = !o.CheckBoxLiveSearch;
    }
    if (clicked == SmetaOption::AllControlPrice) {
        r.createJournalPrice = o.CheckBoxAllControlPrice;
        r.freeJournalPrice = !o.CheckBoxAllControlPrice;
    }
    return r;
}

bool liveSearchApplies(const TDocGrid& g, int col, int row, bool liveSearchOn)
{
    return liveSearchOn && col == TDocGrid::ColName && row >= TDocGrid::FirstDataRow && row < g.rowCount() &&
           g.isWork(row);
}

TRateTables rateTablesFor(bool myRatesDown, bool rates2Down, bool brigadeDown, const QString& currentPriceTable)
{
    if (myRatesDown || brigadeDown)
        return {QStringLiteral("price1"), QStringLiteral("resurs1")};
    if (rates2Down)
        return {QStringLiteral("price2"), QStringLiteral("resurs2")};
    // Without a resource table takeRate still fills the row but looks up no materials.
    return {currentPriceTable, QString()};
}

QString valutaColumn(int item)
{
    static const char* const cols[] = {"rub", "dol", "grn", "br", "tenge"};
    // The index is clamped, -1 giving rub and 9 giving tenge, so the column name that takeRate
    // puts into its query text is one of these five.
    return QString::fromLatin1(cols[qBound(0, item, 4)]);
}

QString ratePriceText(const QString& stored)
{
    const QString t = priceNumberText(stored);
    const auto v = nt::parse(t);
    // An empty result makes takeRate leave the row's price and work cells as they were.
    return v && *v > 0 ? t : QString();
}

TTakeRateResult takeRate(TDocGrid& g, TDocState& st, SqlDb& priceDb, SqlDb& smetaDb, const TTakeRateInput& in,
                         const std::function<void(int, int)>& onRowsInserted)
{
    TTakeRateResult res;
    const int row = st.CurDocRow;
    if (row < TDocGrid::FirstDataRow || row >= g.rowCount())
        return res;
    // Written before the lookup, so the name stays in the row even when the list has no such rate.
    g.setCell(TDocGrid::ColName, row, in.name);

    if (isRateTable(in.tables.priceTable)) {
        const QString col = valutaColumn(in.valuta);
        // If several rates share the name, the one with the lowest id is taken.
        SqlStmt q = priceDb.prepare(
            QStringLiteral("SELECT edras, edizm, rec, %1 FROM %2 WHERE nameras=? ORDER BY id LIMIT 1")
                .arg(col, in.tables.priceTable));
        q.bind(1, in.name);
        if (q.step()) {
            res.found = true;
            const QString rec = q.text(2);
            g.setCell(TDocGrid::ColNum, row, QString::number(row - 1));
            g.setCell(TDocGrid::ColCode, row, q.text(0));
            g.setCell(TDocGrid::ColUnit, row, q.text(1));
            // Quantity and sum belonged to whatever the row held before, so they are emptied
            // together with the change of rate.
            g.setCell(TDocGrid::ColQty, row, QString());
            g.setCell(TDocGrid::ColSum, row, QString());
            g.setCell(TDocGrid::ColIdRas, row, rec);
            g.setCell(TDocGrid::ColNamePrice, row, in.tables.resTable);
            const QString price = ratePriceText(q.text(3));
            if (!price.isEmpty()) {
                g.setCell(TDocGrid::ColPrice, row, price);
                g.setCell(TDocGrid::ColWork, row, price);
            }
            if (!rec.isEmpty() && isRateResourceTable(in.tables.resTable)) {
                const QVector<RateResource> resources = readRateResources(priceDb, in.tables.resTable, rec);
                if (!resources.isEmpty()) {
                    if (!resources.first().name.isEmpty()) {
                        res.materialsAdded += addMissingMaterials(smetaDb, resources);
                    } else {
                        // A nameless first row carries the rate's material cost per unit.
                        QString mat = nt::normalize(resources.first().cena);
                        if (!nt::isNumber(mat))
                            mat.clear();
                        g.setCell(TDocGrid::ColMat, row, mat);
                        // The total follows the new material part: machine 0, material 120 and
                        // work 300 give 420.
                        const long double total = nt::toNum(g.cell(TDocGrid::ColMachine, row)) + nt::toNum(mat) +
                                                  nt::toNum(g.cell(TDocGrid::ColWork, row));
                        g.setCell(TDocGrid::ColTotal, row, nt::fmt(total, 2));
                    }
                }
            }
        }
    }

    // On to the next row, ready for the next name.
    int next = row + 1;
    if (row == g.lastRow()) {
        g.appendRow();
        next = g.lastRow();
        res.appended = true;
        if (onRowsInserted)
            onRowsInserted(next, 1);
    }
    st.CurDocRow = next;
    // A following row that already has a number is left untouched; one without is wiped and
    // numbered, row 5 getting 4.
    if (g.cell(TDocGrid::ColNum, next).isEmpty()) {
        g.clearRow(next);
        g.setCell(TDocGrid::ColNum, next, QString::number(next - 1));
    }
    st.CurDocCol = TDocGrid::ColName;
    return res;
}

} // namespace vort::estimate::tools
