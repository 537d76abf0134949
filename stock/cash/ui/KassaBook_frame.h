#pragma once
#include "stock/cash/CashBook.h"

#include <QWidget>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace vort {
class IMessageService;
}

namespace vort::stock::cash::ui {
template <class Row, class Rows>
class TRowListModel;
}

// What the frame asks of its surroundings besides the book itself.
struct TKassaFrameHooks {
    // File dialogs (tests answer them): the open dialog (folder) and the save dialog (proposed file).
    std::function<QString(const QString& folder)> chooseCashBase;
    std::function<QString(const QString& file)> chooseCopy;
    std::function<void(const QString& caption)> setHostCaption;
    // Commands of other parts; their buttons are disabled while unset.
    std::function<void()> soldMaterials;                                   // "Проданный материал"
    std::function<void(vort::stock::cash::TCashBook&)> getMobile;         // "Загрузить мобильную кассу"
    std::function<void(vort::stock::cash::TCashBook&)> postMobile;        // "Сохранить кассу для Android"
    std::function<bool()> darkTheme;
};

// The cash book frame "Касса": party lists, filters, the movement and receipt grids, totals and
// the toolbar. Every handler runs the book's logic and shows the book again.
class TKassaBook : public QWidget {
    Q_OBJECT
public:
    TKassaBook(vort::stock::cash::TKassaEnv env, TKassaFrameHooks hooks, QWidget* parent = nullptr);
    ~TKassaBook() override;

    vort::stock::cash::TCashBook& book() { return book_; }

    void FrameEnter();
    // Shows the book's state in the widgets.
    void showBook();
    // Runs a handler; a failure is shown and what the book holds is shown again.
    void run(const std::function<void()>& handler);

    void ToolOpenClick();
    void ToolSaveClick();
    void ToolExcelClick();
    void ToolPrintClick();
    void ToolPDFClick();

    // Controls (named as the form names them).
    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr;
    QLabel *LabelZakaz = nullptr, *LabelObject = nullptr, *lbDohodMat = nullptr;
    QDateEdit *DateBegin = nullptr, *DateEnd = nullptr, *DateEdit = nullptr;
    QComboBox *ComboBoxMonth = nullptr, *ComboBoxYear = nullptr, *EditValuta = nullptr;
    QButtonGroup* FiltrCategory = nullptr;
    QPushButton *ButtonFilterP = nullptr, *ButtonFirstDay = nullptr, *ButtonNextMonth = nullptr,
                *ButtonPreviorMonth = nullptr, *ButtonClearZakaz = nullptr, *ButtonFilterMY = nullptr,
                *ButtonNextMon = nullptr, *ButtonPrevMon = nullptr, *ButtonCurrentMon = nullptr,
                *ButtonAdd = nullptr, *ButtonDel = nullptr, *ButtonFirst = nullptr, *ButtonLast = nullptr,
                *ButtonDateRefresh = nullptr, *ButtonAddCheki = nullptr, *ButtonDelCheki = nullptr,
                *ButtonAddZakupka = nullptr, *spdAddRow = nullptr, *spdDelRow = nullptr;
    QLineEdit *EditZakupka = nullptr, *EditLastBalance = nullptr, *EditCheki = nullptr;
    QSpinBox* SpinEditZakupka = nullptr;
    QCheckBox* CheckBoxCheki = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTableView *GridRashod = nullptr, *GridCheki = nullptr;
    QTableWidget* StrGridItigo = nullptr;
    QAction *ToolTresh = nullptr, *ToolOpen = nullptr, *ToolSave = nullptr, *ToolPrint = nullptr, *ToolPDF = nullptr,
            *ToolExcel = nullptr, *ToolDohodMat = nullptr, *ToolAndroid = nullptr;
    QMenu* PopupMenuAndroid = nullptr;
    QAction *NGetMobail = nullptr, *NPostAndroid = nullptr;
    QWidget *PanelFilter = nullptr, *PanelRows = nullptr, *PanelLists = nullptr;
    QGroupBox* CategoryBox = nullptr;

private:
    void build();
    void buildToolBar(QVBoxLayout* root);
    void buildPartyLists(QHBoxLayout* body);
    void buildFilters(QVBoxLayout* right);
    void buildRowCommands(QVBoxLayout* right);
    void buildMovementPage();
    void buildReceiptsPage();
    void connectHandlers();
    void showCursor();
    void edit(const std::function<void()>& handler);
    void refresh();
    void pageShown(int page);

    vort::IMessageService* msgs_ = nullptr;
    vort::stock::cash::TCashBook book_;
    TKassaFrameHooks hooks_;
    vort::stock::cash::ui::TRowListModel<vort::stock::cash::CashRow, vort::stock::cash::TCashRows>* cashModel_ = nullptr;
    vort::stock::cash::ui::TRowListModel<vort::stock::cash::ChekRow, QVector<vort::stock::cash::ChekRow>>* chekModel_ = nullptr;
    bool showing_ = false;
    bool inEdit_ = false, refreshQueued_ = false;
};
