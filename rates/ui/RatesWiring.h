#pragma once
#include "estimate/ui/DocumentWindow.h"
#include "estimate/ui/EstimateRates.h"

#include <QObject>

#include <functional>
#include <optional>

class QComboBox;
class QStatusBar;
class QWidget;
class TDocGrid;
class TEstimatePage;
class TModuleSQL;
class TRatesPanel;
struct TDocState;
struct TMainState;

namespace vort {
class IMessageService;
namespace rates::server {
class TServerRatesTools;
}
namespace estimate::tools {
class TRowTools;
class TBrigadeView;
class TBrigadePage;
struct TSmetaOptions;
}
}

// How the estimate sees the rates panel and its currency box (either may still be null).
TEstimateRates estimateRatesFor(std::function<TRatesPanel*()> panel, std::function<QComboBox*()> currencyBox);

// The document window and the data the rates panel's events use.
struct TRatesWindow {
    IDocumentWindow& doc;
    TMainState& State;
    TModuleSQL& ModuleSQL;
    std::function<void()> EnableSave;
};

// What the rates panel's events reach of the estimate; the main window fills it.
struct TRatesEnv {
    TRatesWindow form;
    TDocGrid& grid;
    TDocState& st;
    vort::IMessageService& messages;
    TEstimatePage* page = nullptr;
    vort::estimate::tools::TBrigadePage* brigPage = nullptr;
    vort::estimate::tools::TBrigadeView* brigView = nullptr;
    vort::estimate::tools::TRowTools* rowTools = nullptr;
    vort::estimate::tools::TSmetaOptions* options = nullptr;
    std::function<void()> reloadGrid;        // the grid shows the model again
    std::function<void()> refreshUndo;
    std::function<void()> openLiveSearch;
    std::function<void()> loadLanguage;      // the amount's words follow the currency
    std::function<void(int)> pageChanged;
    std::function<void(bool on)> editModeChanged;  // the window's views follow the edit mode
    std::function<bool()> eventsAlive;       // the parts the filter reaches still exist
};

// The rates panel in the main window: its context over the open estimate (rates taken into the
// document, brigade mode, the duplicate dialog, stored options), the currency box and the
// double-click or Space on the rate grid wrapped as one row command for undo.
class TRatesWiring : public QObject {
    Q_OBJECT
public:
    TRatesWiring(TRatesEnv env, QObject* parent = nullptr);

    TRatesPanel* panel() const { return rates_; }
    QComboBox* currencyBox() const { return EditValuta; }
    // The currency box drives the document's currency (after the panel's extras are attached).
    void connectCurrency();
    // From now on a rate taken on the grid is one row command.
    void wrapRateGrid();
    // The server rate list's tools on the panel; online tells whether the network is up.
    vort::rates::server::TServerRatesTools* addServerRates(std::function<bool()> online);
    // The kind rows painted for a light or a dark theme.
    void applyThemeColours(bool dark);
    // What the exit stores of the panel: brigade mode, currency, ticked rows.
    void exitSettings(bool& brigadeMode, int& currency, bool& checkRow) const;
    // The stored modes of the panel at start-up, then the own rate list.
    void applyStartSettings(bool brigadeMode, bool checkRowMat, bool matLiveSearch, int currency);

private:
    std::optional<long double> duplicateFound(int row);
    bool eventFilter(QObject* o, QEvent* e) override;
    void reloadGrid() { env_.reloadGrid(); }
    void refreshUndo() { env_.refreshUndo(); }
    void openLiveSearch() { env_.openLiveSearch(); }
    void loadLanguage() { env_.loadLanguage(); }
    void pageChanged(int index) { env_.pageChanged(index); }

    TRatesEnv env_;
    TRatesWindow& form_;
    TDocGrid& grid_;
    TDocState& st_;
    vort::IMessageService& messages_;
    TEstimatePage* page_;
    vort::estimate::tools::TBrigadePage* brigPage_;
    vort::estimate::tools::TBrigadeView* brigView_;
    vort::estimate::tools::TRowTools* rowTools_;
    vort::estimate::tools::TSmetaOptions* options_;
    TRatesPanel* rates_ = nullptr;
    QComboBox* EditValuta = nullptr;  // the panel's currency box
    QObject* ratesGrid_ = nullptr;
    QObject* ratesViewport_ = nullptr;
    bool wrapping_ = false;
};
