/*
 * Builds the program's parts for one main window and ties them together with callbacks. The
 * constructor runs the build steps in a fixed order, since some parts receive finished widgets
 * from earlier ones, while links to later parts are lambdas that look the pointer up when called.
 * Those that may fire too early test for null or use onPart. Document events from docWin_ fan out
 * to the estimate, schemes and output, and most parts report changes back through the form's
 * EnableSave. The destructor takes the parts down before the data they refer to.
 */
#include "app/wire/Workspace.h"
#include "app/wire/DocumentWindow.h"
#include "app/wire/PackageDocument.h"
#include "app/wire/WireHelpers.h"

#include "sheetdocs/invoice/AccountSheet.h"
#include "sheetdocs/invoice/ui/AccountWiring.h"
#include "app/frames/ActRequest.h"
#include "platform/ui/AfterFirstExposure.h"
#include "estimate/tools/ui/BrigadeGrid.h"
#include "parties/ui/ContractWiring.h"
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/files/DocModelWindow.h"
#include "sheetdocs/writers/ui/EditFromAktSmeta_frame.h"
#include "platform/Errors.h"
#include "estimate/tools/ui/EstimateAids.h"
#include "estimate/ui/EstimatePage.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/ui/EstimatePageWiring.h"
#include "estimate/tools/ui/ExpenseMix_frame.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "dbstore/restore/ui/ExtractZip_frame.h"
#include "platform/ui/FindForm_f.h"
#include "app/Form1_f.h"
#include "app/frames/Form1Frames.h"
#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "online/InternetState.h"
#include "parties/journal/ui/JournalWiring.h"
#include "sheetdocs/cashreport/KassaSheet.h"
#include "stock/cash/ui/KassaWiring.h"
#include "sheetdocs/ks/ui/KsWiring.h"
#include "sheetdocs/ks/ui/FormKS2_frame.h"
#include "estimate/tools/ui/LivePriceList.h"
#include "online/mail/ui/MailPackageWiring.h"
#include "online/mail/ui/MailWiring.h"
#include "dbstore/ModuleSQL_m.h"
#include "online/ui/OnlineServices.h"
#include "online/ui/OnlineServicesWiring.h"
#include "online/ui/OnlineWiring.h"
#include "sheetdocs/writers/ui/OutputWiring.h"
#include "parties/ui/PartiesWiring.h"
#include "rates/RatesModel.h"
#include "parties/PartyStore.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ui/RatesWiring.h"
#include "rates/tools/ui/RateTools.h"
#include "rates/ui/Resurse_frame.h"
#include "platform/richtext/RichText.h"
#include "schemes/ui/SchemesWiring.h"
#include "rates/ui/ServerRates_frame.h"
#include "stock/ui/StockWiring.h"
#include "sheetdocs/writers/Templates.h"
#include "platform/ui/Icons.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace vort;
using namespace vort::estimate::tools;
using namespace vort::appwire;
using vort::docfiles::TDocFiles;
using vort::docfiles::TDocModelWindow;

TWorkspace::TWorkspace(TForm1& form, TForm1Frames* frames, IMessageService& messages, IShellService& shell)
    : QObject(&form), form_(form), messages_(messages), shell_(shell), frames_(frames)
{
    setObjectName(QStringLiteral("Workspace"));
    // Files the document parts read from the home folder; a missing one is written once. On a
    // first start writing them takes a while, so they wait until the window is on the screen;
    // anything that reads them is started from the window later.
    new vort::ui::AfterFirstExposure(&form_, [this] { installHomeFiles(); });
    // The list starts with its header row and is sized from the estimate grid. This comes before
    // buildEstimate, which passes the rows on to the page.
    brigadeRows_ = {brigadeHeader()};
    resizeBrigade(brigadeRows_, grid_.rowCount() - 2);
    pages_ = form_.PageControl1;
    // Made before the other parts, because nearly every environment below is given *win_ or win_.
    win_ = new TDocumentWindow(form_, this);
    // Most pointers listed here are still unset. Parts stores references to the members, so
    // assignments made later in this constructor are seen; copies would stay as they are now. The
    // order must match the fields of Parts.
    packageDoc_ = std::make_unique<TPackageDocument>(TPackageDocument::Parts{
        win_, form_.State, form_.ModuleSQL, st_, grid_, words_, docWin_, docFiles_, output_, preview_, parties_,
        invoice_, ks_, contract_, [this](vort::docfiles::TFolderInput& in) { folderMenu(in); }});
    // Safe to hand over now because docs_ and est_ are read only when a command runs, but no
    // command may run before buildEstimate and buildDocFiles.
    win_->setCommands({[this] { return docs_->spdSaveClick(); },
                       [this](const QString& path, bool asDraft) { return docs_->openDocument(path, asDraft); },
                       [this] { est_->takeHeader(); }, [this] { est_->showHeader(); }});

    // The order matters from here on. buildRates takes the page, brigade view, row tools and
    // options that buildEstimate makes, and buildFrames reads widgets of both the page and the
    // rates panel.
    buildEstimate();
    buildRates();
    buildDocFiles();
    buildOutput();
    buildFrames();
    est_->buildOptionsMenu();
    output_->addExtrasPage();
    buildLaunchers();
    buildOnline();
    // Parties come this late, so callbacks set up earlier either test parties_ or go through
    // onPart.
    parties_ = new TPartiesWiring({win_, &form_.ModuleSQL, &form_.State, form_.CheckBossDir,
                                   [this] { form_.EnableSave(); }},
                                  messages_,
                                  {docWin_, [this] { est_->proposeNumber(); }, [this] { return st_.isNewDocument(); }},
                                  nullptr, this);
    vort::online::TOnlineServicesPlaces onlinePlaces{&form_.State, &form_.ModuleSQL,
                                                     [p = form_.PanelErrorServer](bool on) { p->setVisible(on); },
                                                     form_.MAutosaveServer, win_};
    // Captures the form instead of this, so the callback does not reach through the workspace.
    onlinePlaces.setAfterShutdown = [&form = form_](std::function<void()> work) {
        form.hooks().afterShutdown = std::move(work);
    };
    onlinePlaces.exitArchive = [&form = form_] {
        // The paths are read when the archive is asked for, so values settled after start-up are
        // used.
        const TExitPaths& p = form.startup().exitPaths();
        return vort::online::TExitArchive{p.Contract, p.ZipBase, p.CheckBoxCopyZipToServer};
    };
    // docWin_ is dereferenced on the spot, so buildDocFiles must have run.
    services_ = vort::online::makeOnlineServices(onlinePlaces, messages_,
                                                 *docWin_, [this] { parties_->env().WriteCustomerAndObject(); }, this);
    buildInvoice();
    // The last callback recomputes the base name from the current one and stores the result back
    // into the document state.
    contract_ = new TContractWiring(
        {win_, [this] { return st_.documentTotal; }, [this] { return st_.EditValuta; },
         [this] { form_.State.document().setBaseName(docs_->docBaseName(form_.State.document().baseName())); }},
        form_.ModuleSQL, form_.State, words_, messages_, shell_, this);
    buildSchemes();
    buildKs();
    buildStock();
    // The estimate's option callback and the hook below both go through aids_, so neither may fire
    // before this assignment.
    aids_ = new TEstimateAids(aidsEnv(), messages_, this);
    form_.hooks().createJournalPrice = [this] { aids_->CreateJournalPrice(); };
    journal_ = new TJournalWiring(*packageDoc_, messages_, shell_, this);
    vort::rates::tools::attachRateTools(*rates_, form_.ModuleSQL, form_.State, messages_, shell_, preview_);
    wireStartup();
    est_->refreshUndo();
    vort::icons::apply(&form_);
    // Tracked from now on, so that the destructor knows which of them the window already freed.
    for (QObject* o : std::initializer_list<QObject*>{rates_, page_, koef_, brigPage_, memoPrice_, output_->extrasPage(), preview_})
        owned_ << QPointer<QObject>(o);
}

// The parts' widgets hold references to the document model and hooks into this object; they
// go first when the workspace is destroyed before its window.
TWorkspace::~TWorkspace()
{
    // Pages removed below must not run the page-switch handlers over parts already gone.
    if (pages_)
        pages_->blockSignals(true);
    // These hook into this object and its preview: they go before anything of it does.
    drop(journal_);
    // drop also sets the member to null, so callbacks that test parties_ or were made with onPart
    // do nothing afterwards.
    drop(parties_);
    drop(invoice_);
    drop(ks_);
    // Goes after the invoice, which was built with this part's preview and asks it for the silent
    // PDF flag.
    drop(output_);
    // Set only when buildFrames made the frames itself. Frames passed to the constructor belong to
    // the caller and are not deleted here.
    owned_ << framesOwned_;
    // Objects that the window freed earlier, or that went with a parent deleted in a previous
    // pass, read as null here, and deleting null does nothing. Plain pointers would be deleted
    // twice.
    for (const QPointer<QObject>& p : owned_)
        delete p.data();
}

TEstimateAidsEnv TWorkspace::aidsEnv()
{
    TEstimateAidsEnv e{{*win_, form_.State, form_.ModuleSQL, [this] { form_.EnableSave(); }}};
    // The reference return types here and below are needed: a deduced type would copy the grid,
    // the state or the files object.
    e.grid = [this]() -> TDocGrid& { return grid_; };
    e.docState = [this]() -> TDocState& { return st_; };
    e.estimatePage = [this] { return page_; };
    // onPart keeps a reference to the member rates_, not its present value, and skips the call
    // while it is null.
    e.ReadSqlMAT = onPart(rates_, [](TRatesPanel& r) { r.ReadSqlMAT(); });
    e.docFiles = [this]() -> TDocFiles& { return *docFiles_; };
    e.spdSaveClick = [this] { return docs_->spdSaveClick(); };
    e.spdSaveKakClick = [this] { return docs_->spdSaveKakClick(); };
    // Goes to reloadDocument, unlike the window's open command, which uses openDocument.
    e.openDocument = [this](const QString& path, bool asDraft) { return docs_->reloadDocument(path, asDraft); };
    // buildFrames has already run when the constructor calls this, so frames_ is filled even if
    // none were passed in.
    if (frames_)
        e.darkTheme = [this] { return darkThemeActive(); };
    return e;
}

IDocumentWindow& TWorkspace::documentWindow() const { return *win_; }
TExportCommands& TWorkspace::exportCommands() { return output_->exportCommands(); }
TForm2* TWorkspace::form2() const { return output_->form2(); }

// ---------------------------------------------------------------- the estimate

void TWorkspace::buildEstimate()
{
    TEstimateEnv env{{*win_, form_.State, form_.ModuleSQL, [this](QWidget* w) { form_.setDocLeftWidget(w); },
                      [this](QWidget* w) { form_.setDocumentWidget(w); }, [this] { return form_.isActiveWindow(); },
                      [this] { form_.EnableSave(); }, [this](const QString& c) { form_.showDocumentName(c); }},
                     grid_, st_, words_, brigadeRows_, messages_};
    // Given as getters because buildRates sets the rates panel and the currency box only after
    // this step.
    env.rates = estimateRatesFor([this] { return rates_; }, [this] { return EditValuta; });
    env.docWindow = [this] { return docWin_; };
    env.spdDopOptionsClick = [this] { output_->spdDopOptionsClick(); };
    env.takeExtras = [this] { output_->takeExtras(); };
    env.leaveExtras = [this] { output_->leaveExtras(); };
    env.enterExtras = [this] { output_->enterExtras(); };
    env.showExtras = [this] { output_->showDocumentExtras(); };
    env.folderMenu = [this](vort::docfiles::TFolderInput& in) { folderMenu(in); };
    // aids_ is made near the end of the constructor, so the option must not be switched before
    // that.
    env.journalPriceOption = [this](bool create, bool free) { aids_->optionChanged(create, free); };
    env.optionsMenuShown = &TMainViews::PopupMenuSmetaPopup;
    env.showOptionsMenu = &TMainViews::spdMenuSmetaClick;
    // Stays false until buildFrames sets the last of the three, so handlers that ask this stay
    // idle during construction.
    env.eventsAlive = [this] { return ratesAlive_ && memoAlive_ && framesAlive_; };
    // Does nothing before buildKs has made the acts part, and again after the destructor has
    // dropped it.
    env.removeActsPage = onPart(ks_, [](TKsWiring& k) { k.freePage(); });
    env.PopViewUserClick = onPart(frames_, [](TForm1Frames& f) { f.views().PopViewUserClick(); });
    est_ = new TEstimatePageWiring(std::move(env), this);
    // The wiring's constructor has already made the header controls; they are copied here so that
    // other steps can use them directly.
    ComboBox3 = est_->ComboBox3;
    NumericSmetaWord = est_->NumericSmetaWord;
    NumericSmeta = est_->NumericSmeta;
    spdDateNumericSmetaWord = est_->spdDateNumericSmetaWord;
    DateEdit = est_->DateEdit;
    Edit5 = est_->Edit5;
    LabelEdit5 = est_->LabelEdit5;
    LabelSummaWord = est_->LabelSummaWord;
    EditNameWork = est_->EditNameWork;
    // Matched to THeader by position: kind, number prefix, number, date, total, work name.
    // Swapping the number fields would compile, since both are line edits.
    win_->attachHeader({ComboBox3, NumericSmetaWord, NumericSmeta, DateEdit, Edit5, EditNameWork});

    est_->buildEstimate();
    // The page and the coefficient panel are read only after buildEstimate() has returned, and the
    // tools below only after buildTools().
    page_ = est_->page();
    koef_ = est_->koefPanel();
    est_->buildTools();
    // Points into est_, as do brigView_ and options_, so these are valid only while est_ lives.
    rowTools_ = &est_->rowTools();
    brigView_ = &est_->brigadeView();
    brigPage_ = est_->brigadePage();
    options_ = &est_->options();
    memoPrice_ = est_->livePriceList();
    memoAlive_ = memoPrice_;
}

void TWorkspace::buildRates()
{
    // The page, brigade and tool pointers are passed by value, so they must be final by now; a
    // later change of these members would not reach the rates part.
    TRatesEnv env{{*win_, form_.State, form_.ModuleSQL, [this] { form_.EnableSave(); }},
                  grid_, st_, messages_, page_, brigPage_, brigView_, rowTools_, options_};
    env.reloadGrid = [this] { est_->reloadGrid(); };
    env.refreshUndo = [this] { est_->refreshUndo(); };
    env.openLiveSearch = [this] { est_->openLiveSearch(); };
    env.loadLanguage = [this] { est_->loadLanguage(); };
    env.pageChanged = [this](int index) { est_->pageChanged(index); };
    env.editModeChanged = [this](bool on) {
        // This part is wired before buildFrames, so the frames may still be missing; the view then
        // stays as it is. Otherwise edit mode shows the price view and leaving it shows the user
        // view.
        if (!frames_)
            return;
        if (on)
            frames_->views().PopViewPriceClick();
        else
            frames_->views().PopViewUserClick();
    };
    env.eventsAlive = [this] { return ratesAlive_ && memoAlive_ && framesAlive_; };
    ratesW_ = new TRatesWiring(std::move(env), this);
    rates_ = ratesW_->panel();
    // Shared with the lambda below, which keeps the object alive after this function returns.
    auto internet = std::make_shared<vort::online::TSystemInternetState>();
    serverRates_ = ratesW_->addServerRates([internet] { return internet->online(); });
    ratesW_->connectCurrency();
    EditValuta = ratesW_->currencyBox();
    form_.setRatesPanel(rates_);
    // The panel keeps its section tree and resources beside its grid; the window's own side
    // panels hold the materials lists' group tree and frame while they are open.
    form_.PanelRasLeft->hide();
    form_.PanelRasRight->hide();
    // The scheme link panel shows there while the document has schemes.
    form_.PanelDocRight->hide();
    form_.spdListMat->setVisible(false);
    // With this as context, the connection ends with the workspace, so a late status text cannot
    // reach a destroyed object.
    connect(rates_, &TRatesPanel::statusText, this, [this](const QString& t) { form_.statusBar()->showMessage(t); });

    ratesAlive_ = rates_;
    ratesW_->wrapRateGrid();
}

void TWorkspace::installHomeFiles()
{
    if (homeFilesInstalled_)
        return;
    // Set before the work starts, so a repeated call returns at once, even while the files are
    // still being written.
    homeFilesInstalled_ = true;
    est_->installLanguageFiles();
    output_->installTemplates();
}

// Watches the main window, on which buildFrames installs it. A resize queues one more FormResize
// for the next pass of the event loop; because this is the timer's context, the queued call is
// dropped if the workspace is destroyed first.
bool TWorkspace::eventFilter(QObject* o, QEvent* e)
{
    // Once a watched part is gone, events pass through untouched. Returning false lets the window
    // handle them as usual.
    if (!ratesAlive_ || !memoAlive_ || !framesAlive_)
        return false;
    // The views size Panel6 on the window's resize, before the layout has given the splitter its
    // new height; once more afterwards, so that the rates part is not left collapsed.
    if (o == &form_ && e->type() == QEvent::Resize && frames_)
        QTimer::singleShot(0, this, [this] { frames_->views().FormResize(); });
    return QObject::eventFilter(o, e);
}

// ---------------------------------------------------------------- KS acts

void TWorkspace::buildKs()
{
    // The parts are given by position, so their order must follow TKsWiringParts. docWin_ is
    // dereferenced here and needs buildDocFiles, while the two party callbacks tolerate a missing
    // parties_.
    ks_ = new TKsWiring(
        TKsWiringParts{form_.State, form_.ModuleSQL, st_, words_, *docWin_, messages_, *win_, [this] { form_.EnableSave(); },
                       [this] { docs_->writeWorkingBase(); },
                       [this](int h) {
                           if (frames_)
                               frames_->views().setPanel6Height(h, true);
                       },
                       onPart(parties_, [](TPartiesWiring& p) { p.showZakazAndObject(); }),
                       onPart(parties_, [](TPartiesWiring& p) { p.showPodryadForKs(); }), vort::parties::partyRows()},
        this);
}

// ---------------------------------------------------------------- document files

void TWorkspace::buildDocFiles()
{
    TDocFilesEnv env{{*win_, form_.State, form_.ModuleSQL, form_.MSave, form_.spdSave, form_.CheckBossDir,
                      form_.TimerAutosave},
                     grid_, st_, words_, brigadeRows_, messages_};
    env.takeHeader = [this] { est_->takeHeader(); };
    env.showHeader = [this] { est_->showHeader(); };
    env.newDocumentShown = [this] { est_->newDocumentShown(); };
    env.parties = &vort::parties::partyRows();
    env.folderInput = [this] { return est_->folderInput(); };
    // Yields null while there is no page, so the caller has to be ready for that.
    env.gridView = [this]() -> QWidget* { return page_ ? page_->StringGridDoc : nullptr; };
    docs_ = new TDocFilesWiring(std::move(env), this);
    // Both pointers lead into docs_. The package document made earlier sees them from now on,
    // because it refers to these members.
    docWin_ = &docs_->docWindow();
    docFiles_ = &docs_->docFiles();
    // Fires after a document has been applied. The schemes are built later than this hook, hence
    // the test inside.
    docWin_->onApplied = [this] {
        est_->documentApplied();
        if (schemes_)
            schemes_->documentOpened();
    };
    // The working base may be closed while a new document is being made: the views only.
    docWin_->onReset = [this] {
        // The schemes let go of the old document first, then the output frees its form, and the
        // estimate's own reset runs last.
        if (schemes_)
            schemes_->newDocument();
        output_->freeForm2();
        est_->documentReset();
    };
    // A large document's later rows: the grid keeps the user's place; the totals follow at the end.
    docWin_->onRowsAppended = [this](int count, const std::function<void()>& append) {
        // With a page, the grid model runs append itself and is told the number of rows
        // beforehand. Without one, append runs directly, so the rows still reach the document.
        if (page_)
            page_->StringGridDoc->docModel()->appendRows(count, append);
        else
            append();
    };
    docWin_->onRowsComplete = [this] {
        // The page's own calculation is used when there is one; otherwise the document window
        // recalculates, so the totals are brought up to date either way.
        if (page_)
            page_->Calculated();
        else
            docWin_->recalculate();
    };
    docWin_->onSaveEnabled = [this](bool on) { on ? form_.EnableSave() : form_.DisableSave(); };
    docWin_->onCaption = [this](const QString& c) { est_->captionChanged(c); };
    docWin_->onKoefSetMoved = [this] { est_->koefSetMoved(); };
    form_.autosaveTick = [this] { docs_->autosaveTick(); };
}

// ---------------------------------------------------------------- output

void TWorkspace::folderMenu(vort::docfiles::TFolderInput& in)
{
    // Before the parties exist the input is left as the caller made it.
    if (parties_)
        parties_->fillFolderInput(in);
}

void TWorkspace::buildOutput()
{
    TOutputEnv env{{*win_, form_.State, form_.ModuleSQL, form_.MExit, [this] { form_.EnableSave(); }},
                   grid_, st_, messages_, shell_};
    env.parties = &vort::parties::partyRows();
    env.showFirstPage = [this] {
        form_.PageControl1->setCurrentIndex(0);
        if (frames_)
            frames_->views().PopViewUserClick();
    };
    env.writeWorkingBase = [this] { docs_->writeWorkingBase(); };
    // The default name is built from a path in the documents folder: with DocumentsDir
    // "/home/u/docs", docBaseName receives "/home/u/docs/Документ.xlsx".
    env.buildDocBaseName = [this] { return docs_->docBaseName(form_.State.DocumentsDir + QStringLiteral("/Документ.xlsx")); };
    // Reports false while there is no parties part; the same holds for the contractor below.
    env.customerLegalData = [this] { return parties_ && parties_->customerLegalData(); };
    env.contractorLegalData = [this] { return parties_ && parties_->contractorLegalData(); };
    env.koefDb = [this]() -> SqlDb& { return page_->koefDb(); };
    // Returns the document window's own list, so that changes made by the output land in the
    // document and not in a copy.
    env.extrasRows = [this]() -> QStringList& { return docWin_->extrasRows; };
    env.takeHeader = [this] { est_->takeHeader(); };
    env.Calculated1 = [this] { page_->Calculated1(); };
    output_ = new TOutputWiring(std::move(env), this);
    // Kept as a member because the schemes, the invoice, the cash book and the rate tools are all
    // given this same preview.
    preview_ = output_->preview();
}

// ---------------------------------------------------------------- views, themes, settings, search

void TWorkspace::buildFrames()
{
    // Frames made here are noted in framesOwned_ as well, which is how the destructor knows that
    // it has to delete them.
    if (!frames_) {
        frames_ = new TForm1Frames(form_, messages_, shell_);
        framesOwned_ = frames_;
    }
    framesAlive_ = frames_;
    // Until this line the window's face returns null for both the service and the help menu.
    win_->setMenus(frames_->MService, frames_->MHelp);
    form_.installEventFilter(this);
    TMainViewParts& p = frames_->views().parts();
    // Found by object name, so renaming that widget would leave null here without a compile error.
    p.PanelKindNumberDate = form_.findChild<QWidget*>(QStringLiteral("PanelKindNumberDate"));
    p.Edit4 = page_->Edit4;
    p.Edit5 = Edit5;
    p.Edit6 = page_->Edit6;
    p.EditSumBrig = brigPage_->EditSumBrig;
    p.RadioGroupNDS = koef_->RadioGroupNDS;
    p.LabelHelpRazdel = page_->LabelHelpRazdel;
    // The three grids stay out of the views' parts: their models hold data rows only (the headers
    // are header views), while the views address the grids' first rows as header rows. Their font
    // size and the cursor on the return to the first page are set here.
    p.TreeRazdel = rates_->tree();
    p.rowTools = {page_->ToolDeleteRowDoc, page_->ToolAddRazdel, page_->ToolEndRazdel, page_->ToolInsertRowDoc,
                  page_->ToolAddRowDoc};
    p.LabelEdit6 = page_->LabelEdit6;
    // The estimate is the receiver, so the connection ends with est_. The rates environment calls
    // the same pageChanged through its own callback.
    connect(form_.PageControl1, &QTabWidget::currentChanged, est_, &TEstimatePageWiring::pageChanged);
    // A theme change rebuilds the coefficient panel in the new look (failures ignored).
    if (frames_->MThemes)
        connect(frames_->MThemes, &QMenu::triggered, this, [this] {
            applyRatesThemeColours();
            est_->rebuildKoefPanel();
        }, Qt::QueuedConnection);  // after the views have made the theme active and stored it

    // The find form is fetched from the frames when searching starts, not now.
    est_->addFindAction([this]() -> TFindForm& { return frames_->findForm(); });

    wireSettingsHooks();
}

void TWorkspace::buildOnline()
{
    vort::online::TOnlineContext c;
    c.doc = win_;
    c.homeDir = form_.State.home().dir();
    // The settings and the home folder are taken once here, unlike the mail callbacks below, which
    // read the window each time.
    c.settings = settingsOf(form_.State);
    c.programVersion = QStringLiteral(VORT_VERSION);
    c.ownExecutable = QCoreApplication::applicationFilePath();
    // The helper is expected beside the program: for "/opt/app" the path is "/opt/app/pullkit".
    c.downloaderPath = QCoreApplication::applicationDirPath() + QStringLiteral("/pullkit");
    c.messages = &messages_;
    online_ = new vort::online::TOnlineWiring(c, this);

    vort::mail::TMailPlaces m;
    m.doc = win_;
    m.homeDir = form_.State.home().dir();
    m.settings = settingsOf(form_.State);
    m.module = &form_.ModuleSQL;
    m.messages = &messages_;
    m.shell = &shell_;
    // Read from the party box at each call, so customers added later are included.
    m.customers = [this] { return win_->partyItems(IDocumentWindow::Party::Customer); };
    m.currentCustomer = [this] { return form_.ComboBoxZakaz->currentText(); };
    m.estimateTotalNonZero = [this] { return st_.documentTotal != 0; };
    m.openSettings = onPart(frames_, [](TForm1Frames& f) { f.spdSettengsClick(); });
    // The package wiring is created once, with this as parent, while the lambda is being made;
    // each call then reuses that one object.
    m.openAttachmentPackage = [w = new TMailPackageWiring(*packageDoc_, messages_, this)](const QString& c,
                                  const vort::mail::ComposeOpener& o) { w->open(c, o); };
    // No member keeps this object; it receives this as its parent.
    new vort::mail::TMailWiring(m, this);
}

void TWorkspace::buildLaunchers()
{
    est_->addKoefEditor();

    output_->addTemplatesEditor(form_.ComboBoxShablon);

    est_->addCalculators();

    // The act-request form in the print preview; shown by the settings.
    spdActRequest = form_.ToolBar1->addAction(QStringLiteral("Акт-Заявка"));
    spdActRequest->setObjectName(QStringLiteral("spdActRequest"));
    spdActRequest->setVisible(false);
    // preview_ is dereferenced when the action is triggered, so it has to be valid then and not
    // merely now.
    connect(spdActRequest, &QAction::triggered, this,
            [this] { spdActRequestClick(form_.State.home().dir(), *preview_, messages_); });
}

void TWorkspace::buildInvoice()
{
    // The template is put into the home folder before the invoice part that works with it is made.
    TAccountWiring::installTemplate(form_.State.home().dir());
    TInvoicePlaces p{win_, &form_.ModuleSQL, &form_.State, &st_, &words_, &messages_, &shell_};
    p.takeHeader = [this] { est_->takeHeader(); };
    p.koef = [this]() -> SqlDb& { return page_->koefDb(); };
    p.saveFolder = [this] { return docs_->documentFolder().saveFolder; };
    // Answers false once output_ has been dropped, instead of reaching into a deleted part.
    p.silentPdf = [this] { return output_ && output_->exportCommands().context().silentPdf; };
    p.parties = &vort::parties::partyRows();
    // The lambda holds its own copy of the places and builds a fresh environment at each call, so
    // nothing may be added to p after this line and still take effect.
    invoice_ = new TAccountWiring(*win_, [p] { return invoiceEnvFor(p); }, preview_, messages_);
    // buildKassa copies this function later, so it must be set before buildStock runs.
    invoice_->darkTheme = [this] { return darkThemeActive(); };
    invoice_->addLaunchers();
}

// Room schemes: the window and its launcher, the link panel beside the grid, the document's schemes.
void TWorkspace::buildSchemes()
{
    vort::schemes::ui::TSchemesPlaces p;
    p.doc = win_;
    p.shema = &form_.ModuleSQL.FDConnectionShema;
    p.homeDir = form_.State.home().dir();
    p.page = page_;
    p.st = &st_;
    p.messages = &messages_;
    p.EnableSave = [this] { form_.EnableSave(); };
    p.state = &form_.State;
    p.preview = preview_;
    p.shell = &shell_;
    p.saveFolder = [this] { return docFiles_->dialogFolder(); };
    // Tab 0 is the estimate's page; its caption is read at each call because it changes with the
    // document.
    p.tabCaption = [this] { return form_.PageControl1->tabText(0); };
    schemes_ = new vort::schemes::ui::TSchemesWiring(p, this);
    // Set only once schemes_ exists, which is why these two skip the null test that onApplied and
    // onReset make.
    docWin_->hasSchemes = [this] { return schemes_->hasSchemes(); };
    docWin_->keptSchemeRows = [this] { return schemes_->keptRows(); };
}

// ---------------------------------------------------------------- materials lists

void TWorkspace::buildStock()
{
    vort::stock::TStockPlaces p;
    p.spdListMat = form_.spdListMat;
    p.doc = win_;
    p.docDate = [this] { return DateEdit->date(); };
    // Taken from the panel now, so buildRates must come first. The date and the document kind are
    // read on demand instead.
    p.materialsTab = rates_->materialsTab();
    p.docKind = [this] { return ComboBox3->currentText(); };
    p.darkStyle = [this] { return storedThemeDark(); };
    p.findForm = [this] { return frames_ ? &frames_->findForm() : nullptr; };
    stock_ = new vort::stock::TStockWiring(std::move(p), form_.ModuleSQL, form_.State, messages_, shell_, this);
    form_.hooks().openListMat = [this] { stock_->open(); };
    // Looked up by object name; if the button is missing, the resources switch is simply not
    // followed.
    if (auto* res = rates_->findChild<QToolButton*>(QStringLiteral("ToolResurse")))
        connect(res, &QToolButton::toggled, stock_, &vort::stock::TStockWiring::setResourcesShown);
    // chain keeps the collectors registered earlier and runs them first; a plain assignment would
    // lose their settings. The stock part then writes its two values into the same struct, which
    // is passed by reference.
    chain(form_.collectExitSettings,
          [this](TExitSettings& x) { stock_->beforeExit(x.ToolCheckRowListMat, x.tabSkladListMat); });
    // Runs after stock_ is set, since the cash book's sales report is opened through it.
    buildKassa();
}

// The cash book: its launchers, the report's template and the preview's Excel button (code 5).
void TWorkspace::buildKassa()
{
    vort::stock::cash::TKassaPlaces k{win_, &form_.ModuleSQL, &form_.State, &messages_, &shell_, preview_};
    k.mainCustomer = [this] { return form_.ComboBoxZakaz->currentText(); };
    k.contractor = [this] { return form_.ComboBoxPodryad->currentText(); };
    k.nameWork = [this] { return EditNameWork->text(); };
    // Reads the folder at each call, so it follows a document that is moved or opened elsewhere.
    k.saveFolder = [this] { return docFiles_->saveDialogFolder; };
    k.docDate = [this] { return DateEdit->date(); };
    k.customersChanged = [this] { parties_->env().WriteCustomerAndObject(); };
    k.silentPdf = [this] { return output_ && output_->exportCommands().context().silentPdf; };
    // Copies the function itself, so the invoice must exist and have its darkTheme set; a later
    // change there would not show here.
    k.darkTheme = invoice_->darkTheme;
    kassa_ = new vort::stock::cash::TKassaWiring(std::move(k), this);
    // "Проданный материал": the sales report over the cash book, which keeps its connection open.
    kassa_->soldMaterials = [this] {
        // The open cash book window becomes the report's parent, or the main window if there is
        // none. The cast gives both branches of the conditional a common pointer type.
        stock_->openSoldMaterials(kassa_->ActiveHost ? static_cast<QWidget*>(kassa_->ActiveHost.data()) : &form_);
    };
    // "Мобильная касса": the online services' exchange, the book reloaded after a merge.
    auto mobile = [this](vort::stock::cash::TCashBook& b) {
        // Both callbacks hold the book by reference, so it must outlive the exchange they are
        // given to.
        return services_->mobileCash([&b] { b.mobileMerged(); }, [&b] { b.clearPartyFilter(); });
    };
    // The helper is copied into each of the two callbacks, because the local variable ends with
    // this function.
    kassa_->getMobile = [mobile](vort::stock::cash::TCashBook& b) { mobile(b).loadMobileCash(); };
    kassa_->postMobile = [mobile](vort::stock::cash::TCashBook& b) { mobile(b).postForAndroid(); };
    // Asks for the exchange without callbacks, as only its availability is needed and no book is
    // involved.
    kassa_->mobileAvailable = [this] { return services_->mobileCash().available(); };
}
