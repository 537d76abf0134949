#pragma once
#include "stock/CalcMat.h"
#include "stock/ui/CalcMat_frame.h"
#include "platform/Errors.h"
#include "stock/ListMat.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vort {
class IMessageService;
class IShellService;
class SqlDb;
}

namespace vort::stock {

// Rows of a sheet as the grid shows them: the group filter narrows the visible rows; column 6 is
// the tick of multi-row mode.
class TListMatModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& = {}) const override { return int(visible_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 7; }
    QVariant data(const QModelIndex& i, int role) const override;
    bool setData(const QModelIndex& i, const QVariant& v, int role) override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // Replaces the rows (an empty list shows one empty row) and clears filter and ticks.
    void setRows(QVector<ListMatRow> rows);
    const QVector<ListMatRow>& rows() const { return rows_; }
    QVector<ListMatRow>& rowsMut() { return rows_; }
    // Source row of a visible row, -1 when out of range.
    int sourceRow(int visibleRow) const { return visibleRow >= 0 && visibleRow < visible_.size() ? visible_[visibleRow] : -1; }
    int visibleRowOf(int sourceRow) const { return int(visible_.indexOf(sourceRow)); }
    void setVisibleRows(QVector<int> rows);
    void showAll();
    void refreshAll();
    void insertBlank(int sourceAt);
    void removeSourceRows(QVector<int> sourceRows);
    QVector<int> tickedSourceRows() const;
    void untickAll();
    void toggleTick(int visibleRow);

    bool editable = false;
    bool multiRow = false;
    bool warehouse = false;
    bool dark = false;
    int fontSize = 9;

Q_SIGNALS:
    void cellEdited();

private:
    QVector<ListMatRow> rows_;
    QVector<int> visible_;
    QVector<bool> ticks_;
};

// What the frame needs of the main window.
struct TListMatContext {
    std::function<SqlDb&()> db;  // listmat.db
    IMessageService& msg;
    IShellService& shell;
    QString homeDir;
    QTreeWidget* tree = nullptr;  // ListBoxMat, filled by the frame
    std::function<int()> fontSize;
    std::function<bool()> darkStyle;
    std::function<void()> basesChanged;
    std::function<StoreMode()> storeMode;  // the price the warehouse sheet shows follows it
    // File dialogs: (caption, initial folder or file) -> chosen path, empty when cancelled.
    std::function<QString(const QString&)> chooseOpenFile;
    std::function<QString(const QString&)> chooseSaveFile;
    std::function<void(bool)> showTree;            // "Группы и подгруппы материалов"
    std::function<void(QTableView*, std::function<void()>)> find;  // the search window on the grid
    std::function<void()> closed;                  // after spdCloseClick
};

// The materials list frame of the right panel: three list sheets and the warehouse sheet.
class TListMat : public QWidget, public IMatRecalc {
    Q_OBJECT
public:
    enum class Sheet { List1, List2, List3, Sklad };

    explicit TListMat(TListMatContext ctx, QWidget* parent = nullptr);
    ~TListMat() override;

    Sheet sheet() const { return sheet_; }
    const QString& MatListTable() const { return table_; }
    // The table the live material search reads: the list shown, or the stock.
    QString liveSearchTable() const { return sheet_ == Sheet::Sklad ? QStringLiteral("storage") : table_; }
    TListMatModel* model() const { return model_; }
    QTableView* grid() const { return StringGridListMat; }
    bool editMode() const;
    bool multiRow() const;
    bool warehouseDown() const { return sheet_ == Sheet::Sklad; }
    int MatListRow() const { return matListRow_; }

    // Opening: the stored multi-row and warehouse choices.
    void openWith(bool multiRow, bool warehouse);
    void tabList1Click() { showList(Sheet::List1); }
    void tabList2Click() { showList(Sheet::List2); }
    void tabList3Click() { showList(Sheet::List3); }
    void tabSkladClick();
    void ReadSqlMat();
    void ReadSqlSklad();
    // A stock row changed elsewhere (the estimate's materials tab): the warehouse sheet, when
    // shown, shows it as stored now (updated, appended when new, removed when gone).
    void stockRowChanged(qint64 id);
    void ComboBoxSelect(int index);
    void ListBoxMatClick(QTreeWidgetItem* node);
    void SpdOKFilterClick();
    void cmbFilterRasEnter();
    void SpdEditClick();
    void ToolCheckRowClick(bool down);
    void toolFirstClick();
    void toolLastClick();
    void ToolFindClick();
    void spb_Vid_matClick(bool down);
    // Leaves edit mode first, so nothing typed is lost.
    void spdCloseClick();
    void setResourcesShown(bool shown);
    // Font size and theme colours again (settings changed).
    void refreshLook();

    // Edit mode and its commands.
    void ToolEditClick(bool down);
    void ToolInsertClick();
    void ToolAddRowClick();
    void ToolClearMatClick();
    void ToolDelRowClick();
    void ToolImportClick();
    void ToolSaveClick();
    void toolCalcClick();

    // The recalculation dialog's two phases.
    bool recalcFirstPhase(const QString& koefText) override;
    void recalcWrite() override;
    void recalcCancel() override;
    bool recalcReady() const override { return plan_.has_value(); }

    QComboBox* ComboBox = nullptr;
    QComboBox* cmbFilterRas = nullptr;
    QToolButton* tabList1 = nullptr;
    QToolButton* tabList2 = nullptr;
    QToolButton* tabList3 = nullptr;
    QToolButton* tabSklad = nullptr;
    QToolButton* ToolEdit = nullptr;
    QToolButton* ToolCheckRow = nullptr;
    QToolButton* spb_Vid_mat = nullptr;
    QToolButton* ToolImport = nullptr;
    QToolButton* ToolSave = nullptr;
    QToolButton* toolCalc = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

Q_SIGNALS:
    void statusText(const QString& text);
    // StringGridListMatDblClick: a double-click outside edit mode, or Space without an open editor.
    void materialChosen();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void showList(Sheet s);
    void applySheetMode();
    void fillTree(const GroupTree& t);
    void resetTree();
    void StringGridListMatResize();
    void goToRow(int visibleRow, int col, bool middle = false);
    void focusRow1();
    void showError(const AppError& e);
    QToolButton* sheetButton(Sheet s) const;
    int currentVisibleRow() const;

    TListMatContext ctx_;
    TListMatModel* model_ = nullptr;
    QTableView* StringGridListMat = nullptr;
    QWidget* editBar_ = nullptr;
    QWidget* sheetBar_ = nullptr;
    QWidget* groupPanel_ = nullptr;
    QWidget* wordPanel_ = nullptr;
    QToolButton* ToolDelRow = nullptr;
    Sheet sheet_ = Sheet::List1;
    QString table_ = QStringLiteral("list1");
    bool treeRebuild_ = true;
    bool sheetEdited_ = false;
    bool resourcesShown_ = false;
    int matListRow_ = 0;
    QString editRowNumber_;
    QString cmbFilterRasWord_;  // the word of the read under way, empty for the whole sheet
    bool wordsLoaded_ = false;
    std::optional<RecalcPlan> plan_;
    QWidget* calcHost_ = nullptr;
};

} // namespace vort::stock
