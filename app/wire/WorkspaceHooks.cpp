#include "app/wire/Workspace.h"
#include "app/wire/WireHelpers.h"

#include "app/Form1_f.h"
#include "app/frames/Form1Frames.h"
#include "dbstore/Settings.h"
#include "dbstore/restore/ui/ExtractZip_frame.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/ui/EstimatePage.h"
#include "estimate/ui/EstimatePageWiring.h"
#include "parties/ui/ContractWiring.h"
#include "platform/richtext/RichText.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ui/RatesWiring.h"
#include "rates/ui/ServerRates_frame.h"
#include "sheetdocs/invoice/ui/AccountWiring.h"
#include "stock/cash/ui/KassaWiring.h"
#include "stock/ui/StockWiring.h"
#include "schemes/ui/SchemesWiring.h"
#include "estimate/tools/ui/EstimateAids.h"
#include "estimate/tools/ui/LivePriceList.h"
#include "estimate/files/DocFiles.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

// The workspace's hooks into the start-up, the exit and the settings window, and the look
// (theme, font size) it hands on to the parts.

using namespace vort;
using namespace vort::appwire;

// The settings frame's live changes that reach parts of this workspace.
void TWorkspace::wireSettingsHooks()
{
    SettingsHooks& sh = frames_->settingsHooks();
    sh.readRtf = vort::richtext::tryLoadFile;  // the signature kept as RTF beside its HTML
    sh.writeRtf = vort::richtext::trySaveFile;
    sh.openRestore = [this] {
        showRestore(&form_, form_.ModuleSQL, form_.State, messages_,
                    onPart(rates_, [](TRatesPanel& r) { r.tabMyPriceClick(); }));
    };
    // Optional buttons of parts that exist; the others are not part of the program yet.
    sh.setOptionalButton = [this](const QString& box, bool visible) {
        QAction* a = nullptr;
        if (box == QStringLiteral("CheckBoxActRequest"))
            a = spdActRequest;
        else if (box == QStringLiteral("CheckBoxPicture"))
            a = form_.findChild<QAction*>(QStringLiteral("spdOpenPicture"));
        else if (box == QStringLiteral("CheckBoxAccount"))
            a = invoice_ ? invoice_->spdAccount : nullptr;
        else if (box == QStringLiteral("CheckBoxContract"))
            a = contract_ ? contract_->spdContract : nullptr;
        else if (box == QStringLiteral("CheckBoxKassaBook") && kassa_)
            return kassa_->setButtonVisible(visible);
        if (a)
            a->setVisible(visible);
    };
    sh.setDraftsEnabled = [this](bool on) {
        for (QAction* a : docs_->draftActions())
            a->setVisible(on);
        if (!on && st_.TabSheet1Caption == QStringLiteral("Новый черновик")) {
            st_.TabSheet1Caption = QStringLiteral("Новый документ");
            form_.PageControl1->setTabText(0, st_.TabSheet1Caption);
        }
    };
    sh.setSaveDialogFolder = [this](const QString& folder) { docFiles_->saveDialogFolder = folder; };
    sh.numberFormatChanged = [this] { est_->numberFormatChanged(); };
    chain(sh.applyFontSize, [this] { applyGridFontSize(form_.State.viewOptions().tableFontSize()); });
}

void TWorkspace::applyGridFontSize(int size)
{
    est_->applyGridFontSize(size);
    rates_->setFontSize(size > 0 ? size : 9);
    if (stock_)
        stock_->refreshLook();
}

void TWorkspace::wireStartup()
{
    TStartupHooks& h = form_.hooks();
    h.loadRateList1 = [this] {
        const TStartupSettings& s = form_.startup().settings();
        // A document opened at start, before this, keeps its own currency.
        const int currency = form_.startup().startDocumentOpened() ? st_.EditValuta : s.Currency;
        ratesW_->applyStartSettings(s.spdRasBrig, s.CheckRowMat, s.CheckMatLiveSearch, currency);
        // The account key is known only now.
        if (serverRates_)
            serverRates_->refreshAvailability();
        est_->openLiveSearch();
    };
    h.newDocument = [this] { docs_->newDocument(); };
    h.openDocument = [this](const QString& path) {
        if (!schemes_->openSchemeFileLater(path))
            docs_->openDocument(path);
    };
    h.openStartDocument = [this](const QString& path) {
        if (!schemes_->openSchemeFileLater(path))
            docs_->openStartDocument(path);
    };
    h.rebuildKoefPanel = [this] { koef_->rebuild(); };
    chain(h.applyTableFontSize, [this](int size) {
        applyGridFontSize(size);
        // The options read at start-up take effect with the font, at the end of the start-up.
        applyStartupOptions();
        docs_->fillRecentMenu();
    });
    form_.setSaveHook([this] { return docs_->spdSaveClick(); });
    // Before the connections close: the own rate tab is pressed, so that rate edits are written back
    // or refused as a tab switch does it.
    chain(h.beforeShutdown, [this] {
        memoPrice_->hide();
        rates_->tabMyPriceClick();
    });

    chain(form_.onFirstActivation, [this](const TActivationSettings& a) {
        est_->setBrigadeSettings(a.RadioButtonKoefBrig, a.EditKoefBrig);
    });
    chain(form_.collectExitSettings, [this](TExitSettings& x) {
        est_->brigadeSettings(x.RadioButtonKoefBrig, x.EditKoefBrig);
        ratesW_->exitSettings(x.spdRasBrig, x.Currency, x.ToolCheckRow);
    });
}

// Settings read by the show handler that belong to parts of this workspace; applied once the
// start-up has read them.
void TWorkspace::applyStartupOptions()
{
    const TStartupSettings& s = form_.startup().settings();
    est_->applyStartOptions({s.CheckBoxGotoFocus, s.CheckBoxLiveSearch, s.CheckBoxControlPrice, s.CheckBoxSortWork,
                             s.CheckBoxAllControlPrice, s.spdDateNumericSmetaWord});
    for (QAction* a : docs_->draftActions())
        a->setVisible(s.CheckBoxDraft);
    spdActRequest->setVisible(s.CheckBoxActRequest);
    if (invoice_)
        invoice_->setButtonVisible(s.CheckBoxAccount);
    if (QAction* picture = form_.findChild<QAction*>(QStringLiteral("spdOpenPicture")))
        picture->setVisible(s.CheckBoxPicture);
    applyRatesThemeColours();
}

bool TWorkspace::darkThemeActive() const
{
    return frames_ && vort::frames::themeColors(frames_->views().activeTheme()).dark;
}

bool TWorkspace::storedThemeDark() const { return vort::frames::storedThemeDark(*settingsOf(form_.State)); }

void TWorkspace::applyRatesThemeColours()
{
    // The rate list paints its kind rows for light or dark themes; the theme in force is the stored one.
    ratesW_->applyThemeColours(storedThemeDark());
    if (stock_)
        stock_->refreshLook();
}
