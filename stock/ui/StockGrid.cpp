/*
 * Feeds rows of cell texts to the stock table views and keeps one empty placeholder row on show
 * while there is no data. Since rowCount never falls below 1, an empty list and a list of one row
 * look equally long to a view, and adding or removing rows must allow for that. Colour, alignment,
 * editability and the handling of edits come from callbacks the owner sets.
 */
#include "stock/ui/StockGrid.h"

namespace vort::stock {

QVariant TStockGridModel::data(const QModelIndex& i, int role) const
{
    if (!i.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cell(i.row(), i.column());
    case Qt::BackgroundRole:
        if (background && i.row() < rows_.size())
            if (auto c = background(i.row(), i.column()))
                return *c;
        return {};
    case Qt::ToolTipRole:
        if (i.row() >= rows_.size() && !emptyRowHint.isEmpty())
            return emptyRowHint;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment ? alignment(i.row(), i.column()) : Qt::Alignment(Qt::AlignCenter));
    default: return {};
    }
}

bool TStockGridModel::setData(const QModelIndex& i, const QVariant& v, int role)
{
    if (role != Qt::EditRole || !i.isValid() || i.row() >= rows_.size())
        return false;
    // With an edited callback the model stores nothing itself: the callback has to change the row.
    // The whole row is then announced, since other cells may depend on the edited one.
    if (edited)
        edited(i.row(), i.column(), v.toString());
    else
        rows_[i.row()][i.column()] = v.toString();
    Q_EMIT dataChanged(index(i.row(), 0), index(i.row(), columnCount() - 1));
    return true;
}

Qt::ItemFlags TStockGridModel::flags(const QModelIndex& i) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (i.isValid() && i.row() < rows_.size() && editable && editable(i.row(), i.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TStockGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return heads_.value(section);
    return QAbstractTableModel::headerData(section, o, role);
}

void TStockGridModel::setRows(QVector<QStringList> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // Short rows are padded to the header's width, so the indexed write in setData finds a cell in
    // each column.
    for (QStringList& r : rows_)
        while (r.size() < heads_.size())
            r << QString();
    endResetModel();
}

void TStockGridModel::appendRow(QStringList r)
{
    while (r.size() < heads_.size())
        r << QString();
    // The placeholder already counts as row 0, so the first real row takes its place. The count
    // stays 1, and announcing an insertion would make views expect a second row.
    if (rows_.isEmpty()) {
        rows_ << r;
        Q_EMIT dataChanged(index(0, 0), index(0, columnCount() - 1));
        return;
    }
    beginInsertRows({}, int(rows_.size()), int(rows_.size()));
    rows_ << r;
    endInsertRows();
}

void TStockGridModel::removeRowAt(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    // Removing the only row brings the placeholder back: the count goes from 1 to 1, so just the
    // contents are announced as changed.
    if (rows_.size() == 1) {
        rows_.clear();
        Q_EMIT dataChanged(index(0, 0), index(0, columnCount() - 1));
        return;
    }
    beginRemoveRows({}, row, row);
    rows_.remove(row);
    endRemoveRows();
}

void TStockGridModel::refresh()
{
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

} // namespace vort::stock
