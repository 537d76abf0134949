#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TDocFigures;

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
    // A copy holds the same cells and works out its figures afresh.
    TDocGrid(const TDocGrid& o);
    TDocGrid& operator=(const TDocGrid& o);
    TDocGrid(TDocGrid&&) noexcept;
    TDocGrid& operator=(TDocGrid&&) noexcept;
    ~TDocGrid();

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

    // Which rows were written since a reader last looked. A reader keeps the mark it had at the
    // end of its last pass; rowsWrittenSince gives the rows written after it (in write order,
    // possibly repeated), or false when the reader must look at the whole document: rows were
    // inserted, removed or moved since, or more rows were written than the journal keeps.
    using Mark = uint64_t;
    static constexpr Mark NoMark = ~Mark(0);  // a reader that never looked
    Mark journalEnd() const
    {
        sealed_ = journal_.size();  // a reader may keep this mark: later writes are listed anew
        return journalBase_ + journal_.size();
    }
    bool rowsWrittenSince(Mark since, std::vector<int>& rows) const;

    // What the figures (numbering, totals, the rates' quantities) last found in the rows, so
    // that an edit recomputes only what it changes. Made on first use; a copy starts without.
    TDocFigures& figures() const;
    // Forgets it: the next pass looks at the whole document again.
    void forgetFigures();

private:
    void written(int row)
    {
        if (journal_.size() == sealed_ || journal_.back() != row) {
            if (journal_.size() >= kJournalRows)
                reshaped();
            else
                journal_.push_back(row);
        }
    }
    void reshaped();  // rows inserted, removed or moved: every reader starts afresh

    static constexpr size_t kJournalRows = 512;
    QVector<QStringList> rows_;
    std::vector<int> journal_;  // rows written since journalBase_
    Mark journalBase_ = 0;
    mutable size_t sealed_ = 0;  // journal entries a mark may point past
    mutable std::unique_ptr<TDocFigures> figures_;
    mutable std::function<void()> pending_;
};
