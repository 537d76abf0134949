#pragma once
#include "stock/DohodMat.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace vort {
class IMessageService;
class SqlDb;
}

namespace vort::stock {

class TStockGridModel;

struct TDohodMatContext {
    std::function<SqlDb&()> cash;
    std::function<SqlDb*()> people;  // null when the people base is not at hand
    IMessageService& msg;
    QString typeStore;               // Param/TypeStore as read on entry
    QStringList customers, objects;  // the main window's lists
    std::function<void(QTableView*, std::function<void()>)> find;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// "Доход с продаж материалов": the sales of the cash base in the warehouse or the shop view.
class TDohodMat : public QWidget {
    Q_OBJECT
public:
    explicit TDohodMat(TDohodMatContext ctx, QWidget* parent = nullptr);

    bool shopView() const { return shop_; }
    TStockGridModel* model() const;
    QTableView* grid() const;

    void ComboBoxZakazSelect(int index);
    void ComboBoxObjectSelect(int index);
    void ButtonFilterPClick();
    void ButtonClearZakazClick();
    void DateBeginChange();
    void DateEndChange();
    void ToolClearClick();
    void ToolRasDelRowClick();
    void ToolFindClick();
    void ToolRasFirstRowClick();
    void ToolRasLastRowClick();

    QComboBox* ComboBoxZakaz = nullptr;
    QComboBox* ComboBoxObject = nullptr;
    QDateEdit* DateBegin = nullptr;
    QDateEdit* DateEnd = nullptr;
    QPushButton* ButtonFilterP = nullptr;
    QPushButton* ButtonClearZakaz = nullptr;
    QLineEdit* EditSumSklad = nullptr;
    QLabel* LabelSum = nullptr;
    QTableView* GridSklad = nullptr;
    QTableView* GridShop = nullptr;

private:
    void showSales(const SalesFilter& f);
    void totals();

    TDohodMatContext ctx_;
    bool shop_ = false;
    bool settingDates_ = false;
    TStockGridModel* skladModel_ = nullptr;
    TStockGridModel* shopModel_ = nullptr;
};

} // namespace vort::stock
