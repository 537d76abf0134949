#pragma once
#include "stock/SkladMat.h"

#include <QWidget>
#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QAction;
class QToolBar;
class QVBoxLayout;

namespace vort {
class IMessageService;
class SqlDb;
}

namespace vort::stock {

class TStockGridModel;
class TCalcMatKolvo;

struct TSkladMatContext {
    std::function<SqlDb&()> listmat;
    std::function<SqlDb&()> smeta;
    IMessageService& msg;
    QString homeDir;
    QString typeStore = QStringLiteral("Склад");       // Param/TypeStore on entry
    std::function<void(const QString&)> storeModeChanged;  // writes the setting and StoreMode
    std::function<QDate()> docDate;
    std::function<QString()> customer;
    std::function<void()> basesChanged;
    // (proposed path) -> chosen path, empty when cancelled.
    std::function<QString(const QString&)> chooseOpenFile;
    std::function<QString(const QString&)> chooseSaveFile;
    std::function<void(const QString&)> openFile;  // the shell's "open"
    std::function<void()> openReport;              // "Проданный материал"
    std::function<void(QTableView*, std::function<void()>)> find;
    // Shows the quantity dialog modally (tests drive it instead).
    std::function<void(TCalcMatKolvo&)> showQuantityDialog;
};

// "Склад материалов": the stock in the warehouse or the shop view, with the estimate's materials.
class TSkladMat : public QWidget {
    Q_OBJECT
public:
    explicit TSkladMat(TSkladMatContext ctx, QWidget* parent = nullptr);

    StoreMode mode() const { return mode_; }
    TStockGridModel* stockModel() const;
    TStockGridModel* smetaModel() const { return smetaModel_; }
    QTableView* stockGrid() const;

    void N1Click();  // "Склад"
    void N2Click();  // "Магазин"
    void Calculated();
    void GridSmetaDblClickCell(int row);
    void btnAddMatClick();
    void ToolDelRowClick();
    void ToolClearMatClick();
    void spdOpenXLSClick();
    void spdSaveXLSClick();
    void toolFirstClick();
    void toolLastClick();
    void ToolFindClick();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void btnDetailSaleClick();

    QToolButton* btnType = nullptr;
    QToolButton* btnDetailSale = nullptr;
    QWidget* Panel2 = nullptr;
    QLineEdit* EditSumSklad = nullptr;
    QLabel* LabelSum = nullptr;
    QLabel* LabelSklad = nullptr;
    QDateEdit* DateEditAdd = nullptr;
    QPushButton* btnAddMat = nullptr;
    QTableView* GridSmeta = nullptr;
    QTableView* GridSklad = nullptr;
    QTableView* GridShop = nullptr;
    QLabel* StatusBar1 = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    // Typing into the empty row of an empty stock adds nothing: the user is told how stock comes in.
    void sayHowStockIsAdded(QTableView* grid);

private:
    QAction* addTool(QToolBar* bar, const QString& name, const QString& text, void (TSkladMat::*fn)());
    void buildTopBar(QVBoxLayout* v);
    void buildEstimatePanel(QVBoxLayout* v);
    void buildStockBar(QVBoxLayout* v);
    void buildStockGrids(QVBoxLayout* v);
    void buildStatusLine(QVBoxLayout* v);
    void setMode(StoreMode m);
    void readView();
    void stockEdited(int row, int col, const QString& text);
    void readSmeta();
    void goTo(QTableView* g, int row, int col = 0);

    TSkladMatContext ctx_;
    StoreMode mode_ = StoreMode::Warehouse;
    TStockGridModel* smetaModel_ = nullptr;
    TStockGridModel* skladModel_ = nullptr;
    TStockGridModel* shopModel_ = nullptr;
};

} // namespace vort::stock
