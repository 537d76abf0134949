#pragma once
#include <functional>
#include "estimate/DocGrid.h"

#include <QAbstractTableModel>
#include <QSet>

// Table model over the open document: view row i is grid row i + 2; the two grid header rows
// give the header texts.
class TDocGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDocGridModel(TDocGrid& grid, QObject* parent = nullptr);

    TDocGrid& grid() { return grid_; }
    static int gridRow(int viewRow) { return viewRow + TDocGrid::FirstDataRow; }
    static int viewRow(int gridRow) { return gridRow - TDocGrid::FirstDataRow; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // After the grid was changed outside the model.
    void reload();
    // Rows put at the grid's end by `append` (a large document's later rows): the view keeps its
    // place, its selection and an editor open on a row.
    void appendRows(int count, const std::function<void()>& append);
    void rowsChanged(int firstGridRow, int lastGridRow);
    // Rows painted red by the rate control.
    void setMarkedRows(const QSet<int>& gridRows);
    // Text colours for the dark themes.
    void setDarkTheme(bool dark);
    void setFontSize(int pt);
    int fontSize() const { return fontSize_; }

Q_SIGNALS:
    // A cell was changed through the view (grid column and row).
    void cellEdited(int col, int gridRow);
    // Text for a number cell that is not a number was refused; the cell keeps its value.
    void entryRefused(const QString& message);

private:
    TDocGrid& grid_;
    QSet<int> marked_;
    bool dark_ = false;
    int fontSize_ = 9;
};
