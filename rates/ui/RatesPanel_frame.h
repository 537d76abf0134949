#pragma once
#include "platform/Errors.h"
#include "estimate/materials/Materials.h"
#include "rates/RateList.h"
#include "rates/RatesIntoDoc.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TRatesModel;
class TRatesFilterProxy;
class TResurse;

namespace vort::materials {
class TMaterialsTabView;
}

namespace vort::rates::server {
class IServerRateList;
}

namespace vort {
class IMessageService;
class SqlDb;
}

// What the rates panel needs of the main window. The bases are reached through getters, so a
// connection the data module closed and opened again (or opens on first use) is picked up.
struct TRatesContext {
    using DbGetter = std::function<vort::SqlDb&()>;
    using OptDbGetter = std::function<vort::SqlDb*()>;  // null while the base is not available

    TRatesContext(DbGetter price, DbGetter smeta, OptDbGetter listmat, OptDbGetter cash, TDocGrid& doc,
                  TDocState& docState, vort::IMessageService& msg)
        : price(std::move(price)), smeta(std::move(smeta)), listmat(std::move(listmat)), cash(std::move(cash)),
          doc(doc), docState(docState), msg(msg)
    {
    }
    // Fixed connections (tests, tools).
    TRatesContext(vort::SqlDb& priceDb, vort::SqlDb& smetaDb, vort::SqlDb* listmatDb, vort::SqlDb* cashDb,
                  TDocGrid& doc, TDocState& docState, vort::IMessageService& msg)
        : TRatesContext([&priceDb]() -> vort::SqlDb& { return priceDb; },
                        [&smetaDb]() -> vort::SqlDb& { return smetaDb; }, [listmatDb] { return listmatDb; },
                        [cashDb] { return cashDb; }, doc, docState, msg)
    {
    }

    DbGetter price;
    DbGetter smeta;
    OptDbGetter listmat;
    OptDbGetter cash;
    TDocGrid& doc;
    TDocState& docState;
    vort::IMessageService& msg;

    std::function<QString()> typeStore;     // TypeStore "Склад" / "Магазин" as it is now
    std::function<void()> enableSave;       // EnableSave
    std::function<void()> recalcTotals;     // Calculated2 then Calculated1
    std::function<void()> basesChanged;     // BasesChanged := true
    std::function<void()> docGridChanged;   // the document grid shows the model again
    std::function<void()> focusDocument;    // first document page, document grid focused
    std::function<std::optional<long double>(int row)> duplicateFound;  // "Найдено совпадение"
    std::function<void(int row)> quantityChanged;  // totals and the row's materials
    std::function<QString()> defaultBrigadeKoef;  // EditKoefBrig of the brigade page
    std::function<void()> brigadeViewChanged;     // brigade page rereads the brigade prices
    std::function<void(bool)> editModeChanged;    // views "Расценки максимум" / "Пользовательский"
    std::function<void(bool)> brigadeModeChanged; // brigade page: "Расценки" / "Коэффициент"
    std::function<void()> rateListLoaded;         // every load of the rate list (live search candidates)
    // An option of the options menu clicked: stored under its own name in section View.
    std::function<void(const QString& name, bool on)> storeOption;
};

// The lower panel of the main window: the two rate lists, the brigade rates tab and the
// document's materials, with the section tree, the resources frame and the row tools.
class TRatesPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRatesPanel(TRatesContext ctx, QWidget* parent = nullptr);

    vort::rates::TRatesPanelState& state() { return st_; }
    TRatesModel* model() const { return model_; }
    QTableView* grid() const { return StringGridRas; }
    QTreeWidget* tree() const { return ListBox1; }
    // The right panel that also hosts the materials-list frame, and the resources frame when open.
    QWidget* panelRasRight() const { return PanelRasRight; }
    TResurse* resurse() const { return resurse_; }

    // Options of the document menu and of the panel (stored by the main window).
    void setControlPrice(bool on) { opt_.controlPrice = on; }
    void setSortWork(bool on) { opt_.sortWork = on; }
    void setCheckRowMat(bool on);
    bool checkRowMat() const { return st_.multiRow; }
    // "Живой поиск материалов" of the options menu (the live material search reads it).
    QAction* checkMatLiveSearch() const { return CheckMatLiveSearch; }
    void setBrigadeMode(bool on);  // start-up: restored before the first load
    void setFontSize(int pt);

    void tabMyPriceClick();
    void tabPrice2Click();
    // The server tab "Расценки на сервере Ворт": shown once a server list is attached.
    void setServerList(vort::rates::server::IServerRateList* server);
    void tabPriceServerClick();
    QToolButton* serverTabButton() const { return tabPriceServer; }
    QWidget* listToolBar() const { return ToolBarRas; }
    // The tab bar, for the tools that stand beside the tabs (note, search).
    QHBoxLayout* tabBarLayout() const { return tabBar_; }
    vort::rates::server::IServerRateList* serverList() const { return server_; }
    QComboBox* currencyBox() const { return EditValuta; }
    // Cut to the heading and one empty row (the server tab without a connection).
    void showEmptyList();
    void tabMaterialClick();
    void ReadSqlRAS();
    void ReadSqlMAT() { loadMaterials(true); }
    // After the document's totals changed: the materials total, and on the materials tab the
    // summary rows of the layout with cost parts (empty: that layout is not chosen).
    void totalsChanged(const QVector<QStringList>& materialsSummary);
    void ColWidthRasName();

    void ComboBox2Select(int index, bool fromTree = false);
    void ListBox1Click(QTreeWidgetItem* node);

    void ToolEditRasRightClick(bool down);
    void ToolClearClick();
    void ToolRasAddRowClick();
    void ToolRasInsRowClick();
    void ToolRasDelRowClick();
    void ToolRasFirstRowClick();
    void ToolRasLastRowClick();
    void spdRasBrigClick(bool down);
    void ToolResurseClick(bool down);

    // Down on the last materials row with a name appends an empty row; Up removes an empty
    // last row (rates in edit mode, materials).
    void StringGridRasKeyDown(int key);
    void StringGridRasKeyUp(int key);

    // Double-click or Space on a rates row (a source row of the model).
    void StringGridRasDblClickCell(int row);

    // What the materials lists need to put a material into the document or a rate.
    const TRatesContext& context() const { return ctx_; }
    // The materials tab as the materials lists use it.
    vort::materials::TMaterialsTabView* materialsTab() const;
    bool materialsShown() const { return st_.tab == vort::rates::RatesTab::Material; }
    bool resourcesShown() const;
    bool customersMaterials() const;  // "Материалы заказчика"
    // The selected rate (an empty row when none), and the selected row of the materials view.
    vort::rates::RateRow selectedRate() const;
    int selectedRow() const { return currentSourceRow(); }
    // The materials view changed in the bases: read it again, select the row's cell, totals.
    // Without totals for a row just taken in with no quantity yet: the recompute would store a
    // sum "0" for it while a sale that may still be refused is pending.
    void materialsWritten(int row, int col, bool totals = true);
    void selectCell(int row, int col) { selectSourceRow(row, col); }

Q_SIGNALS:
    void statusText(const QString& text);
    // A name cell of the materials view is being edited (the live material search follows it).
    void materialNameEditor(int row, QLineEdit* editor);
    // The tools were enabled anew for the tab and mode now shown.
    void toolsUpdated();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildTabBar(QVBoxLayout* v);
    void buildListTools(QVBoxLayout* v);
    void buildListArea(QVBoxLayout* v);
    void buildRowTools(QVBoxLayout* v);
    void connectHandlers();
    void loadMaterials(bool totals);
    // A local rate list with no rate says in its grid how to fill it.
    void updateEmptyHint();
    QLabel* emptyHint_ = nullptr;
    void switchToRates(vort::rates::RatesTab tab);
    void showMaterialsTotal();
    void onCellEdited(int row, int col, const QString& text);
    void onCurrentChanged();
    int currentSourceRow() const;
    void selectSourceRow(int row, int col);
    void scrollToName(const QString& name);
    void updateTools();
    void showError(const vort::AppError& e);
    void closeResources();
    void refreshResources();
    vort::materials::TMaterialsStore materialsStore();
    // A new empty rate in the current price table (its rec and id), not yet shown in the model.
    vort::rates::RateRow newRateRow();
    // Edit mode on, as the pencil turns it on, for a row tool pressed outside it; false when the
    // list cannot be edited.
    bool enterEditMode();

    vort::materials::TMaterialsTabView* materialsTab_ = nullptr;
    TRatesContext ctx_;
    vort::rates::TRatesPanelState st_;
    vort::rates::IntoDocOptions opt_;
    bool loading_ = false;
    bool movingBack_ = false;

    TRatesModel* model_ = nullptr;
    TRatesFilterProxy* proxy_ = nullptr;
    QHBoxLayout* tabBar_ = nullptr;
    QToolButton* tabMyPrice = nullptr;
    QToolButton* tabPrice2 = nullptr;
    QToolButton* tabMaterial = nullptr;
    QToolButton* tabPriceServer = nullptr;
    vort::rates::server::IServerRateList* server_ = nullptr;
    QToolButton* spdRasBrig = nullptr;
    QToolButton* ToolResurse = nullptr;
    QWidget* ToolBarRas = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* EditValuta = nullptr;
    QTreeWidget* ListBox1 = nullptr;
    QTableView* StringGridRas = nullptr;
    QWidget* PanelRasRight = nullptr;
    TResurse* resurse_ = nullptr;
    QToolButton* ToolCheckRow = nullptr;
    QAction* CheckRowMat = nullptr;
    QAction* CheckMatLiveSearch = nullptr;
    QToolButton* ToolEditRasRight = nullptr;
    QToolButton* ToolClear = nullptr;
    QToolButton* ToolRasDelRow = nullptr;
    QToolButton* ToolRasInsRow = nullptr;
    QToolButton* ToolRasAddRow = nullptr;
    QCheckBox* CheckBoxMatZakaz = nullptr;
    QLabel* labSumMat = nullptr;
    QLineEdit* Edit4 = nullptr;
};
