#include "estimate/DocGrid.h"

#include <QtGlobal>
#include <utility>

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
    rows_.fill(blankRow(), FirstDataRow + 1);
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
    rows_[row][col] = text;
}

QString& TDocGrid::cellRef(int col, int row)
{
    Q_ASSERT(row >= 0 && row < rows_.size() && col >= 0 && col < ColCount);
    return rows_[row][col];
}

void TDocGrid::setRow(int r, const QStringList& cells)
{
    QStringList c = cells.mid(0, ColCount);
    while (c.size() < ColCount)
        c.append(QString());
    rows_[r] = c;
}

void TDocGrid::insertRow(int at)
{
    rows_.insert(qBound(0, at, int(rows_.size())), blankRow());
}

void TDocGrid::appendRow()
{
    rows_.append(blankRow());
}

void TDocGrid::removeRows(int from, int count)
{
    if (from < 0 || count <= 0 || from >= rows_.size())
        return;
    rows_.remove(from, qMin(count, int(rows_.size()) - from));
}

void TDocGrid::moveRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= rows_.size() || to >= rows_.size())
        return;
    rows_.move(from, to);
}

void TDocGrid::clearRow(int r)
{
    if (r >= 0 && r < rows_.size())
        rows_[r] = blankRow();
}

void TDocGrid::completeRows() const
{
    // Taken out first: the reader appends through this grid and ends the loading itself. A read
    // that fails leaves the rows pending, so that a save cannot write the document without them.
    if (auto takeIn = std::exchange(pending_, nullptr)) {
        try {
            takeIn();
        } catch (...) {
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
}

void TDocGrid::setDataRowCount(int n)
{
    pending_ = nullptr;
    n = qMax(1, n);
    rows_.resize(FirstDataRow + n, blankRow());
    for (auto& r : rows_)
        if (r.size() != ColCount)
            r = blankRow();
}

void TDocGrid::clearData()
{
    pending_ = nullptr;
    rows_.resize(FirstDataRow);
    rows_.append(blankRow());
}
