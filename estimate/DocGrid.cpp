/*
 * Holds the document's cells and keeps a journal of written rows, so that the figure passes can
 * look again only at what changed. Cell writes add their row to the journal; changes to the row
 * structure go through reshaped, which voids the marks readers hold. Rows still pending from a
 * file are taken in by completeRows or dropped when the data is reset.
 */
#include "estimate/DocGrid.h"

#include "estimate/DocFigures.h"

#include <QtGlobal>
#include <utility>

// DocFigures.h repeats the value instead of including the grid; were they to differ, a pass that
// never ran would not be recognised as such.
static_assert(TDocFigures::kNoMark == TDocGrid::NoMark);

static QStringList blankRow()
{
    QStringList r;
    r.reserve(TDocGrid::ColCount);
    for (int i = 0; i < TDocGrid::ColCount; ++i)
        r.append(QString());
    return r;
}

TDocGrid::TDocGrid()
{
    // Three rows: two headers and one data row.
    rows_.fill(blankRow(), FirstDataRow + 1);
}

TDocGrid::TDocGrid(const TDocGrid& o) : rows_(o.rows_), pending_(o.pending_) {}

TDocGrid& TDocGrid::operator=(const TDocGrid& o)
{
    if (this != &o) {
        rows_ = o.rows_;
        pending_ = o.pending_;
        // The marks readers hold describe the old cells, so they must not match the new ones.
        reshaped();
        figures_.reset();
    }
    return *this;
}

TDocGrid::TDocGrid(TDocGrid&&) noexcept = default;
TDocGrid& TDocGrid::operator=(TDocGrid&&) noexcept = default;
TDocGrid::~TDocGrid() = default;

bool TDocGrid::rowsWrittenSince(Mark since, std::vector<int>& rows) const
{
    rows.clear();
    if (since == NoMark || since < journalBase_ || since > journalEnd())
        return false;
    // With base 100 and three entries, mark 101 gives the last two and mark 103 gives an empty
    // list, still true.
    rows.assign(journal_.begin() + std::ptrdiff_t(since - journalBase_), journal_.end());
    return true;
}

void TDocGrid::reshaped()
{
    // One step past the end, so that no reader's mark still points into the journal.
    journalBase_ = journalBase_ + journal_.size() + 1;
    journal_.clear();
    sealed_ = 0;
}

TDocFigures& TDocGrid::figures() const
{
    if (!figures_)
        figures_ = std::make_unique<TDocFigures>();
    return *figures_;
}

void TDocGrid::forgetFigures()
{
    figures_.reset();
}

const QString& TDocGrid::cell(int col, int row) const
{
    static const QString empty;
    if (row < 0 || row >= rows_.size() || col < 0 || col >= ColCount)
        return empty;
    return rows_[row][col];
}

void TDocGrid::setCell(int col, int row, const QString& text)
{
    Q_ASSERT(row >= 0 && row < rows_.size() && col >= 0 && col < ColCount);
    QString& c = rows_[row][col];
    // Equal text is not journalled, so rewriting a figure unchanged causes no further work.
    if (c == text)
        return;
    c = text;
    written(row);
}

QString& TDocGrid::cellRef(int col, int row)
{
    Q_ASSERT(row >= 0 && row < rows_.size() && col >= 0 && col < ColCount);
    // Journalled before the caller writes. Use the reference at once: a write made after a reader
    // takes its mark would go unseen.
    written(row);
    return rows_[row][col];
}

void TDocGrid::setRow(int r, const QStringList& cells)
{
    QStringList c = cells.mid(0, ColCount);
    while (c.size() < ColCount)
        c.append(QString());
    rows_[r] = c;
    written(r);
}

void TDocGrid::insertRow(int at)
{
    rows_.insert(qBound(0, at, int(rows_.size())), blankRow());
    reshaped();
}

void TDocGrid::appendRow()
{
    rows_.append(blankRow());
    reshaped();
}

void TDocGrid::removeRows(int from, int count)
{
    if (from < 0 || count <= 0 || from >= rows_.size())
        return;
    // With 10 rows, from 8 and count 5, only 2 are removed.
    rows_.remove(from, qMin(count, int(rows_.size()) - from));
    reshaped();
}

void TDocGrid::moveRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= rows_.size() || to >= rows_.size())
        return;
    rows_.move(from, to);
    reshaped();
}

void TDocGrid::clearRow(int r)
{
    if (r >= 0 && r < rows_.size()) {
        rows_[r] = blankRow();
        written(r);
    }
}

void TDocGrid::completeRows() const
{
    // Taken out first: the reader appends through this grid and ends the loading itself. A read
    // that fails leaves the rows pending, so that a save cannot write the document without them.
    if (auto takeIn = std::exchange(pending_, nullptr)) {
        try {
            takeIn();
        } catch (...) {
            // A reader that set new pending rows before failing keeps those.
            if (!pending_)
                pending_ = std::move(takeIn);
            throw;
        }
    }
}

void TDocGrid::appendLoadedRows(int count)
{
    for (int i = 0; i < count; ++i)
        rows_.append(blankRow());
    reshaped();
}

void TDocGrid::setDataRowCount(int n)
{
    pending_ = nullptr;
    // Zero or less still leaves one data row.
    n = qMax(1, n);
    rows_.resize(FirstDataRow + n, blankRow());
    for (auto& r : rows_)
        if (r.size() != ColCount)
            r = blankRow();
    reshaped();
}

void TDocGrid::clearData()
{
    pending_ = nullptr;
    rows_.resize(FirstDataRow);
    rows_.append(blankRow());
    reshaped();
}
