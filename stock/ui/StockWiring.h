#pragma once
#include "stock/ui/ListMat_frame.h"
#include "estimate/materials/ui/MaterialsTabView.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class TAppSettings;
class IDocumentWindow;
class QComboBox;
class QTableView;
class QTreeWidget;
class QWidget;
class TFindForm;
class TModuleSQL;
struct TMainState;

namespace vort {
class IMessageService;
class IShellService;
namespace frames {
class TableViewFindGrid;
}
}

namespace vort::stock {

class TListMatTake;
class TLiveMatPick;

// Where the materials list goes in the main window and what it uses there.
struct TStockPlaces {
    QAction* spdListMat = nullptr;   // "Список материалов", hidden while the list is open
    std::function<bool()> darkStyle;
    std::function<TFindForm*()> findForm;  // the shared search window; null: none
    // The window: the parent of dialogs; its tool bar gets "Склад материалов" (ToolRasSklad); the
    // group tree ListBoxMat goes into the side left of the rates, the list frame into the right
    // one; the search window opens above the rates, at the right end; the customer and object
    // shown and their lists. Null: none of these.
    IDocumentWindow* doc = nullptr;
    std::function<QDate()> docDate;     // the document date
    QPointer<materials::TMaterialsTabView> materialsTab;  // where list materials go; null: nowhere
    std::function<QString()> docKind;   // ComboBox3
};

// "Доход с продаж материалов" in its modal host "DohodMat" over the main window, with the
// window's customer and object lists. The warehouse and the cash book's "Проданный материал"
// open it; closeCash closes the cash connection afterwards (the cash book keeps it open).
void openDohodMat(QWidget* mainWindow, TModuleSQL& module, const TAppSettings& settings, IMessageService& msg,
                  const QStringList& customers,
                  const QStringList& objects, bool closeCash,
                  const std::function<void(QTableView*, std::function<void()>)>& find = {});

// The materials lists in the main window: the launcher, the frame's lifetime, the group tree,
// the stored view and the tie to the rates panel's resources frame.
class TStockWiring : public QObject {
    Q_OBJECT
public:
    TStockWiring(TStockPlaces places, TModuleSQL& module, TMainState& state, IMessageService& msg,
                 IShellService& shell, QObject* parent = nullptr);
    ~TStockWiring() override;

    QWidget* host() const { return host_; }   // put into the right panel
    QTreeWidget* groupTree() const { return tree_; }  // ListBoxMat, put into the left panel
    TListMat* frame() const { return frame_; }
    TLiveMatPick* liveSearch() const { return live_; }

    // spdListMatClick and the start-up hook.
    void open();
    // What the exit stores while the frame is open; edit mode is left first (its edits written).
    void beforeExit(std::optional<bool>& toolCheckRow, std::optional<bool>& tabSklad);
    // The rates panel's resources frame shown or closed.
    void setResourcesShown(bool shown);
    // "Проданный материал" of the cash book, over owner.
    void openSoldMaterials(QWidget* owner);
    // A theme change: the group rows' colours follow.
    void refreshLook();
    // ToolRasSkladClick: the warehouse window, modal; then the list's warehouse sheet again.
    void openSklad();
    // The sale's input box "Введите количество" (tests answer it through the hook).
    std::optional<QString> askQuantity(const QString& preset);
    std::function<std::optional<QString>(const QString&)> askQuantityHook;

private:
    // The parent of dialogs and hosts: the document window (null: none).
    QWidget* window() const;
    void closeFrame();
    void showTree(bool on);
    void find(QTableView* grid, std::function<void()> firstRow);

    TStockPlaces places_;
    TModuleSQL& module_;
    TMainState& state_;
    IMessageService& msg_;
    IShellService& shell_;
    QWidget* host_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPointer<TListMat> frame_;
    TListMatTake* take_ = nullptr;
    TLiveMatPick* live_ = nullptr;
    bool resourcesShown_ = false;
    std::function<void(QTableView*, std::function<void()>)> findFn_;
    std::unique_ptr<vort::frames::TableViewFindGrid> findGrid_;
};

} // namespace vort::stock
