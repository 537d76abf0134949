#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <functional>
#include <tuple>

namespace vort::stock::cash::ui {

// A grid over a list of fixed-width text rows the book keeps (no copy; a list that reads its rows
// on demand is asked only for those shown). Which cell takes an edit and how a cell looks are the
// grid's own; an edit is handed on, the book decides what it does.
template <class Row, class Rows = QVector<Row>>
class TRowListModel : public QAbstractTableModel {
public:
    struct TGrid {
        QStringList headers;
        std::function<bool(int row, int col)> editable;
        // Background, colour, font, alignment, and the text shown where it differs from the
        // row's (an invalid value: the row's own text).
        std::function<QVariant(const Row& r, int col, int role)> look;
    };

    TRowListModel(const Rows& rows, TGrid grid, QObject* parent)
        : QAbstractTableModel(parent), rows_(rows), grid_(std::move(grid)) {}

    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& p = {}) const override {
        return p.isValid() ? 0 : int(std::tuple_size_v<Row>);
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return grid_.headers.value(s);
        return {};
    }
    QVariant data(const QModelIndex& i, int role) const override {
        const Row& r = rows_[i.row()];
        if (role == Qt::DisplayRole && grid_.look)
            if (QVariant shown = grid_.look(r, i.column(), role); shown.isValid())
                return shown;
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return r[size_t(i.column())];
        return grid_.look ? grid_.look(r, i.column(), role) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (grid_.editable && grid_.editable(i.row(), i.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (role != Qt::EditRole || !edit)
            return false;
        edit(i.row(), i.column(), v.toString());
        return true;
    }
    // The book's rows changed under the grid.
    void reset() {
        beginResetModel();
        endResetModel();
    }

    std::function<void(int row, int col, const QString& text)> edit;

private:
    const Rows& rows_;
    TGrid grid_;
};

} // namespace vort::stock::cash::ui
