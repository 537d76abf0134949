/*
 * Presents the estimate grid to Qt views without copying it: data and headers are read from grid_
 * on each request, and only the marks, theme and font size are kept here. An edit passes through
 * setData, which refuses bad numbers, stores the text through onEditText and then announces it
 * with cellEdited. Code that changes the grid directly has to tell the views through reload,
 * appendRows or rowsChanged. Public row arguments and signals use grid rows, while QModelIndex
 * rows are view rows.
 */
#include "estimate/ui/DocGridModel.h"

#include "estimate/GridEdit.h"
#include "platform/NumText.h"

#include <QBrush>
#include <QColor>
#include <QFont>

TDocGridModel::TDocGridModel(TDocGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {}

// A valid parent means a cell, and cells in a table have no children.
int TDocGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_.dataRowCount();
}

int TDocGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TDocGrid::ColCount;
}

QVariant TDocGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column();
    const int row = gridRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Money reads as the total boxes write it; the cell keeps its stored text for editing.
        if (col == TDocGrid::ColPrice || col == TDocGrid::ColSum || (col >= TDocGrid::ColMat && col <= TDocGrid::ColItogo))
            return vort::numtext::moneyText(grid_.cell(col, row));
        return grid_.cell(col, row);
    case Qt::EditRole:
        return grid_.cell(col, row);
    case Qt::TextAlignmentRole: {
        // The name decides the alignment of the whole row: a section total is centred in every
        // column except the first, even in money columns.
        const QString& name = grid_.cell(TDocGrid::ColName, row);
        if (col > 0 && name.contains(QStringLiteral("Итого по разделу ")))
            return int(Qt::AlignCenter);
        if (col == TDocGrid::ColUnit || col == TDocGrid::ColQty)
            return int(Qt::AlignCenter);
        if (col >= TDocGrid::ColPrice)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole: {
        // Every colour reads at 4.5 : 1 or better on the grid of a light and of a dark theme.
        if (marked_.contains(row))
            return QBrush(Qt::black);  // on the red of a marked row
        // Compares the stored text exactly, so an empty cell or a plain "0" is not coloured. The
        // test precedes the heading colours and wins over them in this column.
        if (col == TDocGrid::ColSum && grid_.cell(col, row) == QStringLiteral("0,00"))
            return QBrush(dark_ ? QColor(0xFF, 0xA0, 0xA0) : QColor(0xC0, 0x00, 0x00));
        if (col == 0)
            return {};
        const QString& name = grid_.cell(TDocGrid::ColName, row);
        if (name.contains(QStringLiteral("Итого по разделу ")) || name.contains(QStringLiteral("РАЗДЕЛ ")) ||
            name.contains(QStringLiteral("Раздел ")))
            return QBrush(dark_ ? QColor(0xF4, 0xF9, 0xC8) : QColor(0x08, 0x72, 0x72));
        if (name.contains(QStringLiteral("§ ")))
            return QBrush(dark_ ? QColor(0xD8, 0xDA, 0xC3) : QColor(0x03, 0x76, 0x76));
        return {};
    }
    case Qt::BackgroundRole:
        if (marked_.contains(row))
            return QBrush(Qt::red);
        return {};
    case Qt::FontRole: {
        QFont f;
        f.setPointSize(fontSize_);
        return f;
    }
    default:
        return {};
    }
}

// False means nothing was stored, either because the text is unchanged or because it was refused;
// only a refusal emits entryRefused. On success cellEdited comes last, so its listeners already
// find the new text in the grid.
bool TDocGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const int row = gridRow(index.row());
    const QString text = value.toString();
    if (grid_.cell(index.column(), row) == text)
        return false;
    if (const auto refusal = vort::estimate::numberEntryRefusal(index.column(), text)) {
        Q_EMIT entryRefused(*refusal);
        return false;
    }
    vort::estimate::onEditText(grid_, index.column(), row, text);
    // The whole row is announced because storing one cell may alter others in it.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), TDocGrid::ColCount - 1));
    Q_EMIT cellEdited(index.column(), row);
    return true;
}

Qt::ItemFlags TDocGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (vort::estimate::canEditCell(grid_, index.column(), gridRow(index.row())))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDocGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return grid_.cell(section, 0);
    return grid_.cell(TDocGrid::ColNum, gridRow(section));
}

// A reset makes views drop their selection and current cell, so callers that need the cursor must
// set it again. For changed texts alone, rowsChanged is gentler.
void TDocGridModel::reload()
{
    beginResetModel();
    endResetModel();
}

// The count must equal the number of rows the callback adds. With 100 data rows and a count of 50,
// view rows 100 to 149 are announced.
void TDocGridModel::appendRows(int count, const std::function<void()>& append)
{
    // Qt does not accept an empty insert range, so the callback runs without an announcement.
    if (count <= 0) {
        append();
        return;
    }
    // Has to be read before the callback runs, since rowCount follows the grid live.
    const int first = rowCount();
    beginInsertRows({}, first, first + count - 1);
    append();
    endInsertRows();
}

void TDocGridModel::rowsChanged(int firstGridRow, int lastGridRow)
{
    // Clamping lets callers pass header rows or rows past the end: grid row 0 gives view row -2,
    // raised to 0. In an empty document b is -1 and nothing is emitted.
    const int a = qMax(0, viewRow(firstGridRow));
    const int b = qMin(rowCount() - 1, viewRow(lastGridRow));
    if (a <= b)
        Q_EMIT dataChanged(index(a, 0), index(b, TDocGrid::ColCount - 1));
}

void TDocGridModel::setMarkedRows(const QSet<int>& gridRows)
{
    marked_ = gridRows;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, TDocGrid::ColCount - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

void TDocGridModel::setDarkTheme(bool dark)
{
    dark_ = dark;
    reload();
}

// Row heights are not touched here; they follow when the view next runs fitRowHeights, which reads
// fontSize.
void TDocGridModel::setFontSize(int pt)
{
    fontSize_ = pt;
    reload();
}
