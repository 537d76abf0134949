#pragma once
// A plain text grid model for the warehouse and sales windows: rows of cell texts, at least one
// (empty) row shown, colours and alignment by callbacks, edits handed to the frame.
#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace vort::stock {

class TStockGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TStockGridModel(QStringList heads, QObject* parent = nullptr) : QAbstractTableModel(parent), heads_(std::move(heads)) {}

    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(std::max<qsizetype>(1, rows_.size())); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(heads_.size()); }
    QVariant data(const QModelIndex& i, int role) const override;
    bool setData(const QModelIndex& i, const QVariant& v, int role) override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void setRows(QVector<QStringList> rows);
    const QVector<QStringList>& rows() const { return rows_; }
    QVector<QStringList>& rowsMut() { return rows_; }
    QString cell(int row, int col) const { return row >= 0 && row < rows_.size() ? rows_[row].value(col) : QString(); }
    bool hasData() const { return !rows_.isEmpty(); }
    void appendRow(QStringList r);
    void removeRowAt(int row);
    void refresh();

    std::function<std::optional<QColor>(int row, int col)> background;
    std::function<Qt::Alignment(int row, int col)> alignment;
    std::function<bool(int row, int col)> editable;
    // The hint of the empty row an empty grid shows (how rows come into it).
    QString emptyRowHint;
    // An edit of an existing row (the frame writes it and refreshes).
    std::function<void(int row, int col, const QString& text)> edited;

private:
    QStringList heads_;
    QVector<QStringList> rows_;
};

} // namespace vort::stock
