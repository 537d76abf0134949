#pragma once
#include <QString>
#include <functional>

namespace vort::frames {

// What the search dialog needs of a grid. Rows count from 0 and include the header rows.
class IFindGrid {
public:
    virtual ~IFindGrid() = default;
    virtual int rowCount() const = 0;
    virtual int fixedRows() const = 0;  // header rows above the data
    virtual QString cellText(int row, int col) const = 0;
    virtual int currentRow() const = 0;
    virtual int visibleRowCount() const = 0;
    virtual void focusGrid() = 0;
    virtual void moveCursor(int row, int col) = 0;  // makes the cell current and scrolls to it
    virtual void selectRow(int row) = 0;
    // The row the caller stored before showing the dialog (the grid's tag).
    int tag = 0;
};

// The grid being searched and its own parts of the search.
struct TFindTarget {
    IFindGrid* grid = nullptr;
    std::function<int()> column;          // searched column; 0 when not set
    std::function<void()> firstRowTool;   // the grid's own "first row" tool, run before "Найти"
};

// The search of the dialog, without the dialog. FindStartRow and the target keep their values
// between uses, as the dialog lives for the whole run.
class TFindEngine {
public:
    enum class NextResult { Nothing, Searched, EndReached };

    TFindTarget FindTarget;
    int FindStartRow = 0;
    bool NextEnabled = false;  // state of "Найти далее"

    // "Найти": from the first data row (never the header); false when the text is empty.
    bool find(const QString& text);
    // "Найти далее": EndReached when the cursor already stands on the last row (the dialog asks
    // whether to go on); the button is then disabled.
    NextResult findNext(const QString& text);
    // "Отмена": back to the stored row, scrolled as a hit is.
    void cancel();

    // The common step; the row of the hit or -1.
    int search(const QString& text);

private:
    void showRow(int r);
};

} // namespace vort::frames
