#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/GridEdit.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

class TDocGridModel;

// Two header rows: columns 0-4 and 16 merged over both, "Стоимость за ед.изм." over 12-15
// with the cost parts below it.
class TDocHeaderView : public QHeaderView {
    Q_OBJECT
public:
    TDocHeaderView(TDocGrid& grid, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void paintCell(QPainter* p, const QRect& cell, const QRect& clip, const QString& text) const;
    TDocGrid& grid_;
};

// Editors of the estimate grid: the unit drop-down of column 3 and the number key filter.
class TDocCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    bool eventFilter(QObject* editor, QEvent* event) override;

Q_SIGNALS:
    // Text typed into a cell while editing (grid column, view row).
    void editText(int col, int viewRow, const QString& text) const;
};

// The document grid StringGridDoc: a view of TDocGrid that the main window embeds.
// The window connects editFinished/rowMoved/commands to the totals and the undo journal.
class TDocGridView : public QTableView {
    Q_OBJECT
public:
    TDocGridView(TDocGrid& grid, TDocState& st, QWidget* parent = nullptr);

    TDocGridModel* docModel() const { return model_; }
    TDocGrid& grid() { return grid_; }
    // Re-reads the whole document (after open, new document, bulk changes).
    void reloadDocument();
    // Columns of the layout: "Zadavaridazeduv" shows the cost parts and hides price and sum.
    void applyLayout(bool zadavaridazeduv);
    // Puts the cursor on a grid cell (CurDocRow/CurDocCol follow).
    void goToCell(int col, int gridRow);
    // Closes an open cell editor without taking its text.
    void discardEditor();
    // Opens the cell's editor with the caret after its text (nothing selected).
    void editAtEnd(int col, int gridRow);
    // Fits the name column to the client width (ColWidthDocName).
    void ColWidthDocName();
    // Row heights from the lines the name wraps to: one line TableFontSize + 14 pixels,
    // n lines n x (TableFontSize + 10). Without a range: the rows in view.
    void fitRowHeights(int firstGridRow = -1, int lastGridRow = -1);
    // First and last selected grid rows.
    QPair<int, int> selectedGridRows() const;

Q_SIGNALS:
    // An edited cell was finished; the grid already has its sums (editCellDone); the window runs
    // SearchAndWriteResurse when asked, Calculated1 and EnableSave.
    void editFinished(int col, int gridRow, const vort::estimate::EditDone& done);
    // A row was dragged from one grid row to another; headings are already renumbered.
    void rowMoved(int fromGridRow, int toGridRow);
    void currentCellChanged(int col, int gridRow);
    void insertRowRequested();
    void deleteRowsRequested();
    // Down on the filled last row appended a row; Up from an empty last row removed it.
    void rowAppendedByKey(int gridRow);
    void rowRemovedByKey(int gridRow);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void onCellEdited(int col, int gridRow);

    TDocGrid& grid_;
    TDocState& st_;
    TDocGridModel* model_;
    int dragFrom_ = -1;
};
