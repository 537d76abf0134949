#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

// The open document as the grid holds it: text cells addressed (column, row) like the grid,
// rows 0 and 1 are the two header rows, data rows start at row 2, always at least one data row.
class TDocGrid {
public:
    enum Col {
        ColNum = 0,        // "№"
        ColCode = 1,       // "№ рас."
        ColName = 2,       // "Наименование работ"
        ColUnit = 3,       // "Ед. изм."
        ColQty = 4,        // "Кол-во"
        ColPrice = 5,      // "Цена"
        ColSum = 6,        // "Сумма"
        ColIdRas = 7,      // rate's resource key (rec)
        ColIdDoc = 8,      // row's work id
        ColNamePrice = 9,  // "resurs1"/"resurs2"
        ColSelect = 10,    // never filled
        ColKind = 11,      // row-kind marker: "", "br", "ir", "bp", "ip"
        ColMachine = 12,   // per-unit machine cost
        ColMat = 13,       // per-unit material cost
        ColWork = 14,      // per-unit work cost
        ColTotal = 15,     // per-unit full cost
        ColItogo = 16,     // quantity x column 15
        ColCount = 17
    };
    static constexpr int FirstDataRow = 2;

    TDocGrid();

    int rowCount() const { return int(rows_.size()); }  // header rows included
    int dataRowCount() const { return rowCount() - FirstDataRow; }
    int lastRow() const { return rowCount() - 1; }

    const QString& cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    QString& cellRef(int col, int row);
    const QStringList& row(int r) const { return rows_[r]; }
    void setRow(int r, const QStringList& cells);  // padded or cut to ColCount

    QString kind(int r) const { return cell(ColKind, r); }
    bool isWork(int r) const { return cell(ColKind, r).isEmpty(); }

    // Row operations keep the header rows and the "at least one data row" rule to the caller.
    void insertRow(int at);  // blank row at 'at'; row 'at' moves down
    void appendRow();
    void removeRows(int from, int count);
    void moveRow(int from, int to);  // as a grid drag: the row ends at index 'to'
    void clearRow(int r);
    void setDataRowCount(int n);  // grows with blank rows or cuts from the end (n >= 1)
    void clearData();             // one blank data row

    // Rows of the open file that arrive after the first screen (a large document read in steps).
    // Whatever reads or writes the document whole takes them in first; a new document drops them.
    void setPendingRows(std::function<void()> takeIn) { pending_ = std::move(takeIn); }
    bool hasPendingRows() const { return bool(pending_); }
    // The rows still to come belong to the document as it stands, hence const.
    void completeRows() const;
    // Appends rows the file still had (blank, filled by the reader); no pending check.
    void appendLoadedRows(int count);

    // What the totals pass last read and wrote on a row. The pass runs after every edit over the
    // whole document; text equal to what it saw before is not parsed or formatted again.
    struct TotalsMemo {
        QString sum;              // the row's sum as last read, and its value
        long double value = 0;
        QString name;             // the row's name as last classified, and what it holds
        uint8_t nameFlags = 0;
        long double total = 0;    // the running total last written on the row, and its text
        QString totalText;
        bool sumKnown = false, nameKnown = false, totalKnown = false;
        // The heading as numbering last found it and what it made of it, with the numbers used.
        QString headingIn, headingOut;
        int headingKind = -1, headingSection = 0, headingSub = 0;
    };
    std::vector<TotalsMemo>& totalsMemo() { return totalsMemo_; }

private:
    QVector<QStringList> rows_;
    std::vector<TotalsMemo> totalsMemo_;  // by row; rows moved since only miss
    mutable std::function<void()> pending_;
};
