#pragma once
#include "estimate/DocKind.h"
#include "estimate/ui/DocumentWindow.h"
#include "estimate/ui/EstimateRates.h"
#include "estimate/tools/LiveRateSearch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;
class TDocGrid;
class TEstimatePage;
class TFindForm;
class TInWord;
class TKoefPanel;
class TModuleSQL;
struct TDocState;
struct TMainState;

namespace vort {
class IMessageService;
namespace docfiles {
class TDocModelWindow;
struct TFolderInput;
}
namespace frames {
class TableViewFindGrid;
}
namespace estimate {
struct TLayoutChangeHooks;
}
namespace estimate::tools {
class TRowTools;
class TBrigadeView;
class TBrigadePage;
class TLivePriceList;
struct TSmetaOptions;
}
}

// What the estimate needs of the document window besides its face: the data, and where its page
// and side panels go.
struct TEstimateWindow {
    IDocumentWindow& doc;
    TMainState& State;
    TModuleSQL& ModuleSQL;
    std::function<void(QWidget*)> setDocLeftWidget;
    std::function<void(QWidget*)> setDocumentWidget;
    std::function<bool()> isActiveWindow;
    std::function<void()> EnableSave;
    // The window's title follows the document's caption (optional).
    std::function<void(const QString&)> showDocumentName;
};

// Options read at start-up that belong to the estimate.
struct TEstimateStartOptions {
    bool gotoFocus = false;
    bool liveSearch = false;
    bool controlPrice = false;
    bool sortWork = false;
    bool allControlPrice = false;
    bool dateNumberWord = false;
};

// What the estimate's wiring needs of the rest of the main window; the window fills it.
struct TEstimateEnv {
    TEstimateWindow form;
    TDocGrid& grid;
    TDocState& st;
    TInWord& words;
    QVector<QStringList>& brigadeRows;
    vort::IMessageService& messages;
    TEstimateRates rates;
    std::function<vort::docfiles::TDocModelWindow*()> docWindow;
    std::function<void()> spdDopOptionsClick;     // the extras page in its own window
    std::function<void()> takeExtras;             // the extras page into the document
    std::function<void()> leaveExtras;            // the extras page left: its sign-off choices kept
    std::function<void()> enterExtras;            // the extras page shown
    std::function<void()> showExtras;             // a document read: its extras page, when it has one
    std::function<void(vort::docfiles::TFolderInput&)> folderMenu;  // the menu's folder items
    std::function<void(bool createJournal, bool freeJournal)> journalPriceOption;
    std::function<void(QAction* liveSearch, QAction* noDuplicates, QAction* sortByRate)> optionsMenuShown;
    std::function<void(QMenu*)> showOptionsMenu;  // the options menu at the mouse
    std::function<bool()> eventsAlive;            // the parts the key filter reaches still exist
    std::function<void()> removeActsPage;         // layouts 1 and 2 take the KS page away
    std::function<void()> PopViewUserClick;       // the user view mode of the main window
};

// The estimate in the main window: the header strip (kind, number, date, totals), the estimate
// page with its coefficient panel, the row tools and undo, the brigade page, the live rate
// search under the grid and the estimate's options menu.
class TEstimatePageWiring : public QObject {
    Q_OBJECT
public:
    TEstimatePageWiring(TEstimateEnv env, QObject* parent = nullptr);
    ~TEstimatePageWiring() override;

    TEstimatePage* page() const { return page_; }
    TKoefPanel* koefPanel() const { return koef_; }
    vort::estimate::tools::TRowTools& rowTools() { return *rowTools_; }
    vort::estimate::tools::TBrigadeView& brigadeView() { return *brigView_; }
    vort::estimate::tools::TBrigadePage* brigadePage() const { return brigPage_; }
    vort::estimate::tools::TSmetaOptions& options() { return *options_; }
    vort::estimate::tools::TLivePriceList* livePriceList() const { return memoPrice_; }
    QMenu* optionsMenu() const { return PopupMenuSmeta; }
    bool showingHeader() const { return showingHeader_; }

    // Header controls of the strip above the pages and of the left document panel.
    QComboBox* ComboBox3 = nullptr;      // document kind
    QLineEdit* NumericSmetaWord = nullptr;  // number prefix
    QLineEdit* NumericSmeta = nullptr;
    QAction* spdDateNumericSmetaWord = nullptr;
    QDateEdit* DateEdit = nullptr;
    QLineEdit* Edit5 = nullptr;          // document total
    QLabel* LabelEdit5 = nullptr;
    QLabel* LabelSummaWord = nullptr;    // amount in words
    QLineEdit* EditNameWork = nullptr;

    // The page, the coefficient panel, the tools, the brigade page and the options menu.
    void buildEstimate();
    void buildTools();
    void buildOptionsMenu();

    // The number for the kind shown: the document's own for a kind it was saved as or already had,
    // else the next free one. fromKind: the kind shown before a change of kind (-1: none).
    void proposeNumber(std::optional<DocKind> fromKind = std::nullopt);
    void showHeader();
    void takeHeader();
    void loadLanguage();
    void showTotals();
    void reloadGrid();
    void refreshUndo();
    void ToolReturnClick();
    void pageChanged(int index);
    void openLiveSearch();
    void onRateChosen(const QString& name);
    void numberWordFromDate();
    void newDocumentShown();
    bool numberFormat1() const;
    void optionClicked(int option, bool checked);

    // A document read into the model: the header, the grid, the coefficient panel and the totals follow it.
    void documentApplied();
    // The model emptied for a new document: the views only.
    void documentReset();
    void applyGridFontSize(int size);
    void applyStartOptions(const TEstimateStartOptions& o);
    void setBrigadeSettings(bool koefMode, const QString& koef);
    void brigadeSettings(bool& koefMode, QString& koef) const;
    // The number prefix again after the settings changed the number format.
    void numberFormatChanged();
    // The currencies' language files into the home folder where missing (the built-in list stays on failure).
    void installLanguageFiles();
    // The coefficient panel built again; failures leave the old one.
    void rebuildKoefPanel();
    // The document's caption on the first tab; the coefficient panel follows the document.
    void captionChanged(const QString& caption);
    // A coefficient set moved between the document and the lists: the panel and the totals again.
    void koefSetMoved();
    // The coefficient editor's button under the coefficient panel.
    void addKoefEditor();
    // The menu "Калькуляторы" (the dry-mix calculator) in the menu bar, before "Помощь".
    void addCalculators();
    // "Найти" on the estimate toolbar: the shared search dialog over the grid.
    void addFindAction(std::function<TFindForm&()> findForm);
    // The header's fields for the document's folder, with the menu's folder items.
    vort::docfiles::TFolderInput folderInput();

private:
    vort::estimate::TLayoutChangeHooks layoutHooks();
    void optionsApplied();
    void buildHeader();
    void onDocTextTyped(int col, int viewRow, const QString& text);
    bool eventFilter(QObject* o, QEvent* e) override;

    TEstimateEnv env_;
    TEstimateWindow& form_;
    TDocGrid& grid_;
    TDocState& st_;
    TInWord& words_;
    QVector<QStringList>& brigadeRows_;
    vort::IMessageService& messages_;
    TEstimateRates& rates_;

    TEstimatePage* page_ = nullptr;
    TKoefPanel* koef_ = nullptr;
    vort::estimate::tools::TBrigadePage* brigPage_ = nullptr;
    std::unique_ptr<vort::estimate::tools::TRowTools> rowTools_;
    std::unique_ptr<vort::estimate::tools::TBrigadeView> brigView_;
    std::unique_ptr<vort::estimate::tools::TLiveRateSearch> live_;
    std::unique_ptr<vort::estimate::tools::TSmetaOptions> options_;
    std::unique_ptr<vort::frames::TableViewFindGrid> findGrid_;
    vort::estimate::tools::TLivePriceList* memoPrice_ = nullptr;
    QAction* ToolReturn = nullptr;
    QMenu* PopupMenuSmeta = nullptr;
    QList<QAction*> optionItems_;
    QPointer<QWidget> liveEditor_;
    QString liveTable_;  // rate list the live search candidates come from
    int languageLoaded_ = -1;         // currency whose word list InWord holds (-1: the built-in list)
    bool showingHeader_ = false;
};
