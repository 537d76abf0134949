#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/InWord.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QStringList>
#include <QTabWidget>
#include <QVector>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTimer;
class QScrollArea;
class TForm2;
struct TForm2Env;
class TEstimatePage;
class TExportCommands;
class TOutputWiring;
class TRatesWiring;
class TEstimatePageWiring;
class TDocFilesWiring;
class TDocumentWindow;
class IDocumentWindow;
class TForm1;
class TForm1Frames;
class TKoefPanel;
class TPartiesWiring;
class TKsWiring;
class TRatesPanel;
class TAccountWiring;
class TEstimateAids;
class TJournalWiring;
class TContractWiring;
class TPackageDocument;
struct TEstimateAidsEnv;

namespace vort {
class IMessageService;
class IShellService;
namespace sheet {
class TFCustomPreview;
}
namespace docfiles {
class TDocFiles;
class TDocModelWindow;
struct TFolderInput;
struct TFolderResult;
}
namespace estimate::tools {
class TRowTools;
class TBrigadeView;
class TBrigadePage;
class TLiveRateSearch;
class TLivePriceList;
struct TSmetaOptions;
}
namespace frames {
class TableViewFindGrid;
}
namespace online {
class TOnlineWiring;
class TOnlineServices;
}
namespace schemes::ui {
class TSchemesWiring;
}
namespace rates::server {
class TServerRatesTools;
}
namespace stock {
class TStockWiring;
namespace cash {
class TKassaWiring;
}
}
}

// The whole workspace of the main window: the document model shared by every part, the estimate
// page, the coefficient panel, the row tools, the brigade page, the rates panel, the document
// files, the output commands, the print preview and the frames of the views, each put into its
// place in TForm1 and connected to the others. Made once, right after the main window.
class TWorkspace : public QObject {
    Q_OBJECT
public:
    // frames: the views, menus and launchers already made for the window; null makes them here.
    TWorkspace(TForm1& form, TForm1Frames* frames, vort::IMessageService& messages, vort::IShellService& shell);
    TWorkspace(TForm1& form, vort::IMessageService& messages, vort::IShellService& shell)
        : TWorkspace(form, nullptr, messages, shell)
    {
    }
    ~TWorkspace() override;

    TDocGrid& grid() { return grid_; }
    TDocState& docState() { return st_; }
    TInWord& words() { return words_; }
    QVector<QStringList>& brigadeRows() { return brigadeRows_; }

    // The document window as the parts see it.
    IDocumentWindow& documentWindow() const;
    TEstimatePage* estimatePage() const { return page_; }
    TKoefPanel* koefPanel() const { return koef_; }
    TRatesPanel* ratesPanel() const { return rates_; }
    vort::estimate::tools::TBrigadePage* brigadePage() const { return brigPage_; }
    vort::docfiles::TDocFiles& docFiles() { return *docFiles_; }
    vort::docfiles::TDocModelWindow& docWindow() { return *docWin_; }
    TExportCommands& exportCommands();
    vort::sheet::TFCustomPreview* preview() const { return preview_; }
    TForm2* form2() const;
    TPartiesWiring* parties() const { return parties_; }
    // The payment invoice: launchers, the frame held for the preview, the invoice without a window.
    TAccountWiring* invoice() const { return invoice_; }
    vort::schemes::ui::TSchemesWiring* schemes() const { return schemes_; }
    TKsWiring* ks() const { return ks_; }
    // Sum fitting and the bulk-replacement window.
    TEstimateAids* aids() const { return aids_; }
    TJournalWiring* journal() const { return journal_; }
    vort::stock::cash::TKassaWiring* kassa() const { return kassa_; }
    vort::stock::TStockWiring* stock() const { return stock_; }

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

    // The document-file commands and the estimate's header, page and options.
    TDocFilesWiring& documentFiles() const { return *docs_; }
    TEstimatePageWiring& estimate() const { return *est_; }
    // Language files and templates into the home folder where missing (done once the window is shown;
    // at once when called earlier).
    void installHomeFiles();

private:
    // What the menu's folder items and the documents folder give a document's folder, as a save uses them.
    void folderMenu(vort::docfiles::TFolderInput& in);
    void buildEstimate();
    void buildRates();
    void buildDocFiles();
    void buildOutput();
    void buildFrames();
    void wireSettingsHooks();
    void buildLaunchers();
    void buildOnline();
    void buildInvoice();
    TEstimateAidsEnv aidsEnv();
    void buildSchemes();
    void buildKs();
    void buildStock();
    void buildKassa();
    void applyStartupOptions();
    void applyRatesThemeColours();
    // The theme in force in the window (the views' choice), and the one stored in the settings.
    bool darkThemeActive() const;
    bool storedThemeDark() const;
    void wireStartup();
    void applyGridFontSize(int size);
    bool eventFilter(QObject* o, QEvent* e) override;

    TForm1& form_;
    TDocumentWindow* win_ = nullptr;
    bool homeFilesInstalled_ = false;
    vort::IMessageService& messages_;
    vort::IShellService& shell_;

    TDocGrid grid_;
    TDocState st_;
    TInWord words_;
    QVector<QStringList> brigadeRows_;

    TEstimatePage* page_ = nullptr;
    TKoefPanel* koef_ = nullptr;
    TRatesPanel* rates_ = nullptr;
    TForm1Frames* frames_ = nullptr;
    QPointer<QObject> framesOwned_;
    QPointer<QTabWidget> pages_;  // the window's page control; gone first when the window closes
    QList<QPointer<QObject>> owned_;  // the parts' widgets, freed with the workspace
    // The parts the event filter reaches; the window may destroy them before this object.
    QPointer<QObject> ratesAlive_, memoAlive_, framesAlive_;
    TRatesWiring* ratesW_ = nullptr;  // the rates panel and its events
    vort::estimate::tools::TBrigadePage* brigPage_ = nullptr;
    TEstimatePageWiring* est_ = nullptr;  // header, page, tools, live search, options
    vort::estimate::tools::TRowTools* rowTools_ = nullptr;
    vort::estimate::tools::TBrigadeView* brigView_ = nullptr;
    vort::estimate::tools::TSmetaOptions* options_ = nullptr;
    vort::estimate::tools::TLivePriceList* memoPrice_ = nullptr;
    TDocFilesWiring* docs_ = nullptr;  // the document-file commands
    vort::docfiles::TDocModelWindow* docWin_ = nullptr;
    vort::docfiles::TDocFiles* docFiles_ = nullptr;
    TOutputWiring* output_ = nullptr;  // output commands, preview, extras page
    vort::online::TOnlineWiring* online_ = nullptr;  // news and the update check
    vort::online::TOnlineServices* services_ = nullptr;  // server files and copies, mobile cash
    vort::rates::server::TServerRatesTools* serverRates_ = nullptr;  // the server rate list
    vort::stock::TStockWiring* stock_ = nullptr;
    vort::stock::cash::TKassaWiring* kassa_ = nullptr;  // the cash book
    vort::sheet::TFCustomPreview* preview_ = nullptr;
    vort::schemes::ui::TSchemesWiring* schemes_ = nullptr;

    TPartiesWiring* parties_ = nullptr;
    TKsWiring* ks_ = nullptr;
    TEstimateAids* aids_ = nullptr;
    TJournalWiring* journal_ = nullptr;
    QAction* spdActRequest = nullptr;
    TAccountWiring* invoice_ = nullptr;
    TContractWiring* contract_ = nullptr;
    // The open document as the journal and the packages see it.
    std::unique_ptr<TPackageDocument> packageDoc_;
    QComboBox* EditValuta = nullptr;  // the rates panel's currency box
};
