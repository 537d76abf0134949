#include "Workspace.h"

#include "AccountSheet.h"
#include "AccountWiring.h"
#include "ActRequest.h"
#include "ui/Icons.h"
#include "BrigadeGrid.h"
#include "CalcDocKolvo_frame.h"
#include "Dynamic_Form_f.h"
#include "EditFromAktSmeta_frame.h"
#include "ExtrasRows.h"
#include "Form2_frame.h"
#include "KoefEditor_frame.h"
#include "DocFileDialogs.h"
#include "DocFiles.h"
#include "DocNumbers.h"
#include "DocGridModel.h"
#include "DocGridView.h"
#include "DocModelWindow.h"
#include "DocNumbers.h"
#include "Errors.h"
#include "EstimatePage.h"
#include "EstimateWiring.h"
#include "EstimateAids.h"
#include "ExpenseMix_frame.h"
#include "ExtractZip_frame.h"
#include "MailWiring.h"
#include "MailPackageWiring.h"
#include "OnlineWiring.h"
#include "OnlineServicesWiring.h"
#include "InternetState.h"
#include "ServerRates_frame.h"
#include "JournalWiring.h"
#include "RateTools.h"
#include "KsWiring.h"
#include "ExportCommands.h"
#include "ExportInputs.h"
#include "FCustomPreview_f.h"
#include "FindForm_f.h"
#include "Form1Frames.h"
#include "Form1_f.h"
#include "IniFile.h"
#include <QAbstractItemView>
#include "ViewState.h"
#include "RatesModel.h"
#include "KoefFrame.h"
#include "LivePriceList.h"
#include "LiveRateSearch.h"
#include "ModuleSQL_m.h"
#include "NumText.h"
#include "PartiesWiring.h"
#include "PartiesSync.h"
#include "ContractWiring.h"
#include "RichText.h"
#include "RatesModule.h"
#include "RatesPanel_frame.h"
#include "SchemesWiring.h"
#include "Sections.h"
#include "Services.h"
#include "StockWiring.h"
#include "KassaSheet.h"
#include "MobileCash.h"
#include "OnlineServices.h"
#include "KassaWiring.h"
#include "Templates.h"
#include "LayoutChoice.h"
#include "Totals.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <QTreeWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QToolButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollArea>

using namespace vort;
using namespace vort::estimate::tools;
using vort::docfiles::TDocFiles;
using vort::docfiles::TDocModelWindow;

namespace {

const QStringList kKinds = {QStringLiteral("СМЕТА"), QStringLiteral("АКТ"), QStringLiteral("АКТ КС-2"),
                            QStringLiteral("АКТ КС-3")};

QString iniPath(const TMainState& s) { return s.HomeDir + QStringLiteral("/IniFile.db"); }

// Runs a piece of start-up work once the window is on the screen: after its first exposure has
// been handled (so it is mapped and painted first), or a second after it was shown when no
// exposure comes (a window started minimized).
class AfterFirstExposure : public QObject {
public:
    AfterFirstExposure(QWidget* window, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == window_ && e->type() == QEvent::Show && window_->windowHandle() && !watching_) {
            watching_ = true;
            window_->windowHandle()->installEventFilter(this);
            QTimer::singleShot(1000, this, [this] { run(); });
        } else if (o == window_->windowHandle() && e->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run()
    {
        if (done_)
            return;
        done_ = true;
        window_->removeEventFilter(this);
        if (window_->windowHandle())
            window_->windowHandle()->removeEventFilter(this);
        work_();
    }

    QWidget* window_;
    std::function<void()> work_;
    bool watching_ = false;
    bool done_ = false;
};

} // namespace

TWorkspace::TWorkspace(TForm1& form, TForm1Frames* frames, IMessageService& messages, IShellService& shell)
    : QObject(&form), form_(form), messages_(messages), shell_(shell), frames_(frames)
{
    setObjectName(QStringLiteral("Workspace"));
    // Files the document parts read from the home folder; a missing one is written once. On a
    // first start writing them takes a while, so they wait until the window is on the screen;
    // anything that reads them is started from the window later.
    new AfterFirstExposure(&form_, [this] { installHomeFiles(); });
    brigadeRows_ = {brigadeHeader()};
    resizeBrigade(brigadeRows_, grid_.rowCount() - 2);

    buildHeader();
    buildEstimate();
    buildTools();
    buildRates();
    buildDocFiles();
    buildOutput();
    buildFrames();
    buildOptionsMenu();
    buildExtras();
    buildLaunchers();
    buildOnline();
    parties_ = new TPartiesWiring(form_, messages_,
                                  {NumericSmeta, ComboBox3, docWin_.get(), [this] { proposeNumber(); },
                                   [this] { return st_.isNewDocument(); }},
                                  nullptr, this);
    services_ = vort::online::makeOnlineServices(form_, frames_ ? frames_->MService : nullptr, messages_, *docWin_,
                                                 [this] { parties_->env().WriteCustomerAndObject(); }, this);
    buildInvoice();
    contract_ = new TContractWiring(
        {&form_, form_.ToolBar1, frames_ ? frames_->MService : nullptr, form_.ComboBoxZakaz, form_.ComboBoxObject,
         form_.ComboBoxPodryad, EditNameWork, Edit5, DateEdit, [this] { return st_.Edit5; },
         [this] { return st_.EditValuta; },
         [this] {
             try {
                 form_.State.DocBaseName = vort::docfiles::SetDirectoryCustomerAndObject(
                     folderInput(), &form_.ModuleSQL.FDConnectionPeople.db()).DocBaseName;
             } catch (const AppError&) {
             }
         }},
        form_.ModuleSQL, form_.State, words_, messages_, shell_, this);
    buildSchemes();
    buildKs();
    buildStock();
    aids_ = new TEstimateAids(*this, messages_);
    journal_ = new TJournalWiring(*this, messages_, shell_, this);
    vort::rates::tools::attachRateTools(*rates_, form_.ModuleSQL, form_.State, messages_, shell_, preview_, &form_);
    wireStartup();
    refreshUndo();
    vort::icons::apply(&form_);
    // Tracked from now on, so that the destructor knows which of them the window already freed.
    for (QObject* o : std::initializer_list<QObject*>{rates_, page_, koef_, brigPage_, memoPrice_, TabSheet3, preview_})
        owned_ << QPointer<QObject>(o);
}

// The parts' widgets hold references to the document model and hooks into this object; they
// go first when the workspace is destroyed before its window.
TWorkspace::~TWorkspace()
{
    // Pages removed below must not run the page-switch handlers over parts already gone.
    form_.PageControl1->blockSignals(true);
    // These hook into this object and its preview: they go before anything of it does.
    delete journal_;
    journal_ = nullptr;
    delete parties_;
    parties_ = nullptr;
    delete invoice_;
    invoice_ = nullptr;
    delete ks_;
    ks_ = nullptr;
    export_.reset();
    owned_ << framesOwned_;
    for (const QPointer<QObject>& p : owned_)
        delete p.data();
}

// ---------------------------------------------------------------- header strip

void TWorkspace::buildHeader()
{
    QWidget* top = form_.PanelTop;
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(4, 2, 4, 2);
    auto* kindPanel = new QWidget(top);
    kindPanel->setObjectName(QStringLiteral("PanelKindNumberDate"));
    auto* k = new QHBoxLayout(kindPanel);
    k->setContentsMargins(0, 0, 0, 0);
    ComboBox3 = new QComboBox(kindPanel);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->addItems(kKinds);
    NumericSmetaWord = new QLineEdit(kindPanel);
    NumericSmetaWord->setObjectName(QStringLiteral("NumericSmetaWord"));
    NumericSmetaWord->setMaximumWidth(90);
    auto* dateWord = new QToolButton(kindPanel);
    spdDateNumericSmetaWord = new QAction(QStringLiteral("Д"), dateWord);
    spdDateNumericSmetaWord->setObjectName(QStringLiteral("spdDateNumericSmetaWord"));
    spdDateNumericSmetaWord->setCheckable(true);
    spdDateNumericSmetaWord->setToolTip(QStringLiteral("Использовать дату для номера документа"));
    dateWord->setDefaultAction(spdDateNumericSmetaWord);
    NumericSmeta = new QLineEdit(kindPanel);
    NumericSmeta->setObjectName(QStringLiteral("NumericSmeta"));
    NumericSmeta->setMaximumWidth(70);
    DateEdit = new QDateEdit(QDate::currentDate(), kindPanel);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto* dop = new QToolButton(kindPanel);
    auto* spdDopOptions = new QAction(QStringLiteral("…"), dop);
    spdDopOptions->setObjectName(QStringLiteral("spdDopOptions"));
    spdDopOptions->setToolTip(QStringLiteral("Дополнительные данные сметы/акта"));
    dop->setDefaultAction(spdDopOptions);
    connect(spdDopOptions, &QAction::triggered, this, [this] { spdDopOptionsClick(); });
    k->addWidget(dop);
    k->addWidget(ComboBox3);
    k->addWidget(new QLabel(QStringLiteral("№"), kindPanel));
    k->addWidget(dateWord);
    k->addWidget(NumericSmetaWord);
    k->addWidget(new QLabel(QStringLiteral("-"), kindPanel));
    k->addWidget(NumericSmeta);
    k->addWidget(new QLabel(QStringLiteral("от"), kindPanel));
    k->addWidget(DateEdit);
    h->addWidget(kindPanel);
    h->addStretch(1);
    LabelEdit5 = new QLabel(st_.Edit5Label, top);
    LabelEdit5->setObjectName(QStringLiteral("LabelEdit5"));
    Edit5 = new QLineEdit(top);
    Edit5->setObjectName(QStringLiteral("Edit5"));
    Edit5->setReadOnly(true);
    Edit5->setAlignment(Qt::AlignRight);
    Edit5->setMaximumWidth(160);
    h->addWidget(LabelEdit5);
    h->addWidget(Edit5);

    LabelSummaWord = new QLabel(form_.PanelDocClient);
    LabelSummaWord->setObjectName(QStringLiteral("LabelSummaWord"));
    LabelSummaWord->setWordWrap(true);
    form_.PanelDocClient->layout()->addWidget(LabelSummaWord);

    auto* nameBox = new QWidget(form_.PanelDocLeft);
    auto* nl = new QVBoxLayout(nameBox);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->addWidget(new QLabel(QStringLiteral("Наименование работ"), nameBox));
    EditNameWork = new QLineEdit(nameBox);
    EditNameWork->setObjectName(QStringLiteral("EditNameWork"));
    nl->addWidget(EditNameWork);
    form_.setDocLeftWidget(nameBox);

    connect(ComboBox3, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        st_.ComboBox3 = i;
        st_.ComboBox3Text = ComboBox3->itemText(i);
        st_.ComboBoxShablon = std::max(0, form_.ComboBoxShablon->currentIndex());
        vort::estimate::applyDocKind(st_, true);
        proposeNumber();
        if (st_.ComboBoxShablon != form_.ComboBoxShablon->currentIndex())
            form_.ComboBoxShablon->setCurrentIndex(st_.ComboBoxShablon);
        if (!st_.DocLoading)
            form_.EnableSave();
        if (page_)
            page_->Calculated();
    });
    connect(DateEdit, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (showingHeader_)
            return;
        st_.DateEdit = d;
        // The number word follows the date while its toggle is down; that alone changes nothing.
        if (st_.spdDateNumericSmetaWord) {
            vort::estimate::DateEditChange(st_, numberFormat1());
            NumericSmetaWord->setText(st_.NumericSmetaWord);
        }
        if (!st_.DocLoading)
            form_.EnableSave();
    });
    connect(spdDateNumericSmetaWord, &QAction::triggered, this, [this](bool down) {
        st_.DateEdit = DateEdit->date();
        vort::estimate::spdDateNumericSmetaWordClick(st_, down, numberFormat1());
        NumericSmetaWord->setText(st_.NumericSmetaWord);
        try {
            TSQLiteIniFile ini(iniPath(form_.State));
            ini.WriteBool(QStringLiteral("View"), QStringLiteral("spdDateNumericSmetaWord"), down);
        } catch (const std::exception&) {
        }
        form_.EnableSave();
    });
    connect(NumericSmetaWord, &QLineEdit::textEdited, this, [this] { form_.EnableSave(); });
    connect(NumericSmeta, &QLineEdit::textEdited, this, [this] { form_.EnableSave(); });
    connect(EditNameWork, &QLineEdit::textEdited, this, [this] {
        // A typed name of works marks a saved document changed.
        if (!st_.isNewDocument())
            form_.EnableSave();
    });
    connect(form_.ComboBoxShablon, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        st_.ComboBoxShablon = std::max(0, i);
        if (!page_)
            return;
        // A document being shown brings its own layout and totals; before the working base is
        // open (the settings read at start) there are no totals yet.
        if (showingHeader_ || !form_.ModuleSQL.FDConnectionSmeta.connected()) {
            page_->StringGridDoc->applyLayout(st_.isZadavaridazeduv());
            return;
        }
        vort::writers::ComboBoxShablonChange(st_, form_.State.TableFontSize, layoutHooks());
    });
}

// The next number for the customer, object and kind shown.
void TWorkspace::proposeNumber()
{
    const QString customer = form_.ComboBoxZakaz->currentText(), object = form_.ComboBoxObject->currentText();
    if (customer.isEmpty() || object.isEmpty())
        return;
    try {
        const int last = vort::docfiles::GetLastNumDoc(form_.ModuleSQL.FDConnectionPeople.db(), customer, object,
                                                       ComboBox3->currentIndex());
        NumericSmeta->setText(QString::number(last + 1));
        docWin_->header.NumericSmeta = NumericSmeta->text();
    } catch (const AppError&) {
        // No number proposed; the field keeps what it shows.
    }
}

void TWorkspace::showHeader()
{
    showingHeader_ = true;
    const auto& h = docWin_->header;
    NumericSmeta->setText(h.NumericSmeta);
    NumericSmetaWord->setText(st_.NumericSmetaWord);
    if (st_.ComboBoxShablon >= 0 && st_.ComboBoxShablon < form_.ComboBoxShablon->count())
        form_.ComboBoxShablon->setCurrentIndex(st_.ComboBoxShablon);
    EditNameWork->setText(h.EditNameWork);
    form_.ComboBoxZakaz->setEditText(h.ComboBoxZakaz);
    form_.ComboBoxObject->setEditText(h.ComboBoxObject);
    if (!h.ComboBoxPodryad.isEmpty() || st_.isNewDocument() == false)
        form_.ComboBoxPodryad->setEditText(h.ComboBoxPodryad);
    ComboBox3->setCurrentIndex(std::clamp(st_.ComboBox3, 0, int(kKinds.size()) - 1));
    DateEdit->setDate(st_.DateEdit.isValid() ? st_.DateEdit : QDate::currentDate());
    form_.PageControl1->setTabText(0, st_.TabSheet1Caption);
    showingHeader_ = false;
    // The document commands go back to the first page by the state alone.
    if (st_.PageControl1 == 0 && form_.PageControl1->currentIndex() != 0)
        form_.PageControl1->setCurrentIndex(0);
}

void TWorkspace::takeHeader()
{
    // Unsaved changes are what the save button shows (every edit enables it through TForm1).
    docWin_->saveOn = form_.spdSave->isEnabled();
    auto& h = docWin_->header;
    h.NumericSmeta = NumericSmeta->text();
    st_.NumericSmetaWord = NumericSmetaWord->text();
    h.EditNameWork = EditNameWork->text();
    h.ComboBoxZakaz = form_.ComboBoxZakaz->currentText();
    h.ComboBoxObject = form_.ComboBoxObject->currentText();
    h.ComboBoxPodryad = form_.ComboBoxPodryad->currentText();
    st_.ComboBox3 = ComboBox3->currentIndex();
    st_.ComboBox3Text = ComboBox3->currentText();
    st_.DateEdit = DateEdit->date();
    st_.ComboBoxShablon = std::max(0, form_.ComboBoxShablon->currentIndex());
    if (form2_) {
        vort::wire::extrasIntoRows(form2_->values(), docWin_->extrasRows);
        form2_->pushToState();
    }
    loadLanguage();
}

// The words of the amount follow the document's currency from its language file; the built-in
// (rouble) list stays when the file cannot be read.
void TWorkspace::loadLanguage()
{
    if (EditValuta)
        st_.EditValuta = std::max(0, EditValuta->currentIndex());
    if (st_.EditValuta == languageLoaded_)
        return;
    languageLoaded_ = st_.EditValuta;
    const QString file = form_.State.HomeDir + QStringLiteral("/Language/") +
                         vort::estimate::languageFileName(st_.EditValuta);
    try {
        words_.LoadFromFile(file);
    } catch (const AppError&) {
    }
    if (page_ && form_.ModuleSQL.FDConnectionSmeta.connected())
        page_->Calculated();
}

void TWorkspace::showTotals()
{
    Edit5->setText(numtext::fmtGrouped(st_.Edit5));
    LabelEdit5->setText(st_.Edit5Label);
    LabelSummaWord->setText(st_.SummaWord);
    if (rates_)
        rates_->totalsChanged(st_.isZadavaridazeduv() ? vort::estimate::materialsSummaryRows(st_)
                                                      : QVector<QStringList>{});
}

// The layout choice: grid columns, the kind it forces and the totals at once.
vort::writers::TLayoutChangeHooks TWorkspace::layoutHooks()
{
    vort::writers::TLayoutChangeHooks h;
    h.applyGrid = [this](const vort::writers::TLayoutGrid&) {
        page_->StringGridDoc->applyLayout(st_.isZadavaridazeduv());
    };
    h.forceKindSmeta = [this] {
        ComboBox3->setCurrentIndex(0);
        vort::estimate::applyDocKind(st_, false);
    };
    h.fitNameColumn = [this] { page_->StringGridDoc->ColWidthDocName(); };
    h.materialsShown = [this] { return rates_ && rates_->state().tab == vort::rates::RatesTab::Material; };
    h.ReadSqlMAT = [this] { rates_->ReadSqlMAT(); };
    h.Calculated1 = [this] { page_->Calculated(); };
    h.EnableSave = [this] { form_.EnableSave(); };
    return h;
}

// ---------------------------------------------------------------- estimate page and coefficients

void TWorkspace::buildEstimate()
{
    TModuleSQL& m = form_.ModuleSQL;
    TEstimateHooks hooks;
    hooks.EnableSave = [this] { form_.EnableSave(); };
    hooks.ReadSqlMAT = [this] {
        if (rates_)
            rates_->ReadSqlMAT();
    };
    hooks.deleteRows = [this](int top, int bottom) {
        rowTools_->deleteRows(top, bottom);
        refreshUndo();
    };
    hooks.rowMoved = [this](int from, int to) {
        rowTools_->rowMoved(from, to);
        refreshUndo();
    };
    hooks.rowsInserted = [this](int at, int count) {
        rowTools_->noteRowsInserted(at, count);
        refreshUndo();
    };
    hooks.rowsRemoved = [this](int from, int count) {
        rowTools_->noteRowsRemoved(from, count);
        refreshUndo();
    };
    hooks.cellSelected = [this](int col, int gridRow) {
        form_.State.CurDocRow = gridRow;
        form_.State.CurDocCol = col;
        if (memoPrice_ && memoPrice_->isVisible() && col != TDocGrid::ColName)
            memoPrice_->hide();
        form_.statusBar()->showMessage(grid_.cell(TDocGrid::ColName, gridRow));
    };
    page_ = new TEstimatePage(m.FDConnectionSmeta.db(), m.FDConnectionPrice.db(), m.FDConnectionPeople.db(), grid_,
                              st_, words_, messages_, hooks);
    page_->setObjectName(QStringLiteral("EstimatePage"));
    form_.setDocumentWidget(page_);
    connect(page_, &TEstimatePage::totalsChanged, this, &TWorkspace::showTotals);

    koef_ = new TKoefPanel(m.FDConnectionPeople.db(), m.FDConnectionSmeta.db(), st_, messages_);
    koef_->setObjectName(QStringLiteral("KoefPanel"));
    form_.setDocLeftWidget(koef_);
    connect(koef_, &TKoefPanel::koefChanged, this, [this](bool markChanged, bool recompute) {
        if (markChanged)
            form_.EnableSave();
        if (recompute)
            page_->Calculated();
    });

    // Context menu of the grid: copy and paste of rates, delete.
    QTableView* g = page_->StringGridDoc;
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& pos) {
        const TEditMenuState s = rowTools_->PopupMenuEditPopup();
        QMenu menu;
        QAction* copy = menu.addAction(QStringLiteral("Копировать расценку"));
        QAction* paste = menu.addAction(QStringLiteral("Вставить расценку"));
        menu.addSeparator();
        QAction* del = menu.addAction(QStringLiteral("Удалить строку"));
        copy->setEnabled(s.copyEnabled);
        paste->setEnabled(s.pasteEnabled);
        del->setEnabled(s.deleteEnabled);
        QAction* chosen = menu.exec(g->viewport()->mapToGlobal(pos));
        if (chosen == copy) {
            const auto rows = page_->StringGridDoc->selectedGridRows();
            rowTools_->NCopyRasClick(rows.first, rows.second);
        } else if (chosen == paste) {
            rowTools_->NInsertRasClick();
            reloadGrid();
            form_.EnableSave();
        } else if (chosen == del) {
            page_->ToolDeleteRowDocClick();
        }
        refreshUndo();
    });
}

void TWorkspace::reloadGrid()
{
    page_->StringGridDoc->reloadDocument();
    page_->showTotals();
    showTotals();
}

// ---------------------------------------------------------------- undo, clipboard, brigade, live search

void TWorkspace::buildTools()
{
    TModuleSQL& m = form_.ModuleSQL;
    TEstimateContext ctx{grid_,
                         st_,
                         m.FDConnectionSmeta.db(),
                         m.FDConnectionPrice.db(),
                         [this]() -> SqlDb& { return page_->koefDb(); },
                         words_,
                         brigadeRows_,
                         [this] { form_.EnableSave(); },
                         [this] { showTotals(); }};
    rowTools_ = std::make_unique<TRowTools>([&m]() -> SqlDb& { return m.FDConnectionReturnAction.db(); }, grid_, st_,
                                            brigadeRows_, estimateHooks(ctx));
    brigView_ = std::make_unique<TBrigadeView>(brigadeRows_, brigadeHooks(ctx));

    // Undo, search and the options stand before the first/last row tools, which a narrow window
    // pushes into the toolbar's overflow first.
    ToolReturn = new QAction(QStringLiteral("Отменить"), page_->ToolBar2);
    page_->ToolBar2->insertAction(page_->ToolFirstRowDoc, ToolReturn);
    ToolReturn->setObjectName(QStringLiteral("ToolReturn"));
    connect(ToolReturn, &QAction::triggered, this, &TWorkspace::ToolReturnClick);

    brigPage_ = new TBrigadePage(*brigView_, messages_);
    brigPage_->setObjectName(QStringLiteral("TabSheet2"));
    form_.PageControl1->addTab(brigPage_, QStringLiteral("Для бригады"));
    connect(brigPage_, &TBrigadePage::koefModeChosen, this, [this] {
        if (rates_) {
            if (rates_->state().brigadeMode && rates_->state().tab == vort::rates::RatesTab::Price2)
                rates_->spdRasBrigClick(false);
            else
                rates_->setBrigadeMode(false);
        }
        pageChanged(form_.PageControl1->currentIndex());
    });
    connect(brigPage_, &TBrigadePage::rateModeChosen, this, [this] {
        if (rates_)
            rates_->spdRasBrigClick(true);
        if (form_.isActiveWindow())
            pageChanged(form_.PageControl1->currentIndex());
    });

    live_ = std::make_unique<TLiveRateSearch>();
    options_ = std::make_unique<TSmetaOptions>();
    memoPrice_ = new TLivePriceList(&form_);
    memoPrice_->setObjectName(QStringLiteral("MemoPrice"));
    memoPrice_->hide();
    memoAlive_ = memoPrice_;
    connect(memoPrice_, &TLivePriceList::rateChosen, this, &TWorkspace::onRateChosen);
    if (auto* d = qobject_cast<TDocCellDelegate*>(page_->StringGridDoc->itemDelegate()))
        connect(d, &TDocCellDelegate::editText, this, &TWorkspace::onDocTextTyped);
}

void TWorkspace::refreshUndo()
{
    if (!ToolReturn || !rowTools_)
        return;
    try {
        const TUndoButton b = rowTools_->undoButton();
        ToolReturn->setEnabled(b.enabled);
        ToolReturn->setToolTip(b.hint);
    } catch (const std::exception&) {
        ToolReturn->setEnabled(false);
    }
}

void TWorkspace::ToolReturnClick()
{
    try {
        if (!rowTools_->ToolReturnClick())
            QApplication::beep();
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
    }
    reloadGrid();
    // An undone delete brings the rows' materials back into the materials list.
    if (rates_)
        rates_->ReadSqlMAT();
    refreshUndo();
}

void TWorkspace::pageChanged(int index)
{
    // The views have switched the layout for the page already (their handler is connected first).
    // Leaving the extras page keeps its sign-off choices for the next document.
    if (st_.PageControl1 == 2 && index != 2 && form2_) {
        try {
            form2_->FrameExit();
        } catch (const std::exception&) {
        }
    }
    st_.PageControl1 = index;
    if (index == 1) {
        page_->setBrigadeGrid(&brigadeRows_);
        // The brigade grid follows the document's columns; its name column leaves room for the
        // coefficient and customer columns the document grid does not have.
        QTableView* d = page_->StringGridDoc;
        const QVector<int> bw = brigadeDesignWidths();
        const int extra = bw.value(BKoef) + bw.value(BCustPrice) + bw.value(BCustSum);
        brigPage_->StringGridBrig->followDocWidths(d->columnWidth(TDocGrid::ColCode),
                                                   std::max(150, d->columnWidth(TDocGrid::ColName) - extra),
                                                   d->columnWidth(TDocGrid::ColUnit), d->columnWidth(TDocGrid::ColQty),
                                                   d->columnWidth(TDocGrid::ColPrice), d->columnWidth(TDocGrid::ColSum));
        try {
            brigPage_->fillPage(grid_, &form_.ModuleSQL.FDConnectionPrice.db(), st_.CurDocRow);
        } catch (const AppError& e) {
            messages_.error(e.message(), e.caption());
        }
        showTotals();
    } else if (index == 0) {
        // Back on the document: the cursor on the row the brigade grid stood on.
        const int t = brigPage_->StringGridBrig->currentRow();
        if (t >= 0 && TDocGrid::FirstDataRow + t <= grid_.lastRow())
            page_->StringGridDoc->goToCell(TDocGrid::ColName, TDocGrid::FirstDataRow + t);
        page_->StringGridDoc->setFocus();
        page_->setBrigadeGrid(nullptr);
        page_->Calculated();
    } else if (index == 2) {
        if (TForm2* f = ensureForm2()) {
            f->setFocus();
            f->FrameEnter();
        }
    }
}

void TWorkspace::openLiveSearch()
{
    if (!options_->CheckBoxLiveSearch || !rates_)
        return;
    // Other lists (server list, materials) keep the candidates of the last rate list.
    if (!isRateTable(rates_->state().PriceTable) && live_->isOpen())
        return;
    try {
        liveTable_ = rates_->state().PriceTable;
        live_->open(form_.ModuleSQL.FDConnectionPrice.db(), liveTable_);
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
    }
}

void TWorkspace::onDocTextTyped(int col, int viewRow, const QString& text)
{
    const int r = TDocGridModel::gridRow(viewRow);
    if (!liveSearchApplies(grid_, col, r, options_->CheckBoxLiveSearch)) {
        memoPrice_->hide();
        return;
    }
    // The candidates follow the list the rates panel loaded last.
    if (!live_->isOpen() || (liveTable_ != rates_->state().PriceTable && isRateTable(rates_->state().PriceTable)))
        openLiveSearch();
    // Down in the cell editor moves into the list; Enter takes the highlighted rate.
    QWidget* editor = page_->StringGridDoc->indexWidget(page_->StringGridDoc->model()->index(viewRow, col));
    if (!editor)
        editor = QApplication::focusWidget();
    if (editor && editor != liveEditor_ && page_->StringGridDoc->isAncestorOf(editor)) {
        liveEditor_ = editor;
        editor->installEventFilter(this);
    }
    st_.CurDocRow = r;
    QTableView* g = page_->StringGridDoc;
    QRect cell = g->visualRect(g->model()->index(viewRow, TDocGrid::ColName));
    cell.moveTopLeft(g->viewport()->mapTo(&form_, cell.topLeft()));
    memoPrice_->placeUnder(cell, std::max(cell.width(), 300));
    memoPrice_->showFor(*live_, text);
}

void TWorkspace::onRateChosen(const QString& name)
{
    memoPrice_->hide();
    if (name.isEmpty() || !rates_)
        return;
    const auto& ps = rates_->state();
    TTakeRateInput in;
    in.name = name;
    in.tables = rateTablesFor(ps.tab == vort::rates::RatesTab::MyPrice, ps.tab == vort::rates::RatesTab::Price2,
                              ps.brigadeMode, ps.PriceTable);
    in.valuta = st_.EditValuta;
    TTakeRateResult res;
    TModuleSQL& m = form_.ModuleSQL;
    try {
        // Close the editor first so that the typed text does not overwrite the rate's name.
        page_->StringGridDoc->discardEditor();
        page_->StringGridDoc->setFocus();
        rowTools_->runRowCommand([&] {
            res = takeRate(grid_, st_, m.FDConnectionPrice.db(), m.FDConnectionSmeta.db(), in);
        });
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
    }
    if (!res.found)
        return;
    if (res.materialsAdded > 0)
        rates_->ReadSqlMAT();
    form_.EnableSave();
    page_->Calculated();
    reloadGrid();
    page_->StringGridDoc->goToCell(TDocGrid::ColName, st_.CurDocRow);
    refreshUndo();
}

// ---------------------------------------------------------------- rates panel

void TWorkspace::buildRates()
{
    TRatesContext ctx = ratesContextFor(form_.ModuleSQL, grid_, st_, messages_);
    ctx.typeStore = form_.State.TypeStore;
    ctx.enableSave = [this] { form_.EnableSave(); };
    ctx.recalcTotals = [this] { page_->Calculated(); };
    ctx.basesChanged = [this] { form_.State.BasesChanged = true; };
    ctx.docGridChanged = [this] {
        reloadGrid();
        page_->StringGridDoc->goToCell(std::max(int(TDocGrid::ColName), st_.CurDocCol), st_.CurDocRow);
        refreshUndo();
    };
    ctx.focusDocument = [this] {
        form_.PageControl1->setCurrentIndex(0);
        page_->StringGridDoc->setFocus();
    };
    ctx.quantityChanged = [this](int) { page_->Calculated(); };
    // The live search candidates are read again with every load, so rates added since show too.
    ctx.rateListLoaded = [this] {
        if (options_ && options_->CheckBoxLiveSearch && rates_ && isRateTable(rates_->state().PriceTable))
            openLiveSearch();
    };
    ctx.duplicateFound = [this](int row) { return duplicateFound(row); };
    ctx.defaultBrigadeKoef = [this] {
        return brigPage_ && brigPage_->EditKoefBrig ? brigPage_->EditKoefBrig->text() : QStringLiteral("0,7000");
    };
    ctx.brigadeViewChanged = [this] {
        if (form_.PageControl1->currentIndex() == 1)
            pageChanged(1);
    };
    ctx.editModeChanged = [this](bool on) {
        if (!frames_)
            return;
        if (on)
            frames_->views().PopViewPriceClick();
        else
            frames_->views().PopViewUserClick();
    };
    ctx.brigadeModeChanged = [this](bool down) {
        if (!brigPage_)
            return;
        brigView_->mode.koefMode = !down;
        brigPage_->RadioButtonKoefBrig->setChecked(!down);
        brigPage_->RadioButtonRasBrig->setChecked(down);
        brigPage_->EditKoefBrig->setEnabled(!down);
        brigPage_->spdKoef->setEnabled(!down);
    };
    ctx.storeOption = [this](const QString& name, bool on) {
        try {
            TSQLiteIniFile ini(iniPath(form_.State));
            ini.WriteBool(QStringLiteral("View"), name, on);
        } catch (const std::exception&) {
            // The option works for this run all the same.
        }
    };
    rates_ = new TRatesPanel(std::move(ctx));
    rates_->setObjectName(QStringLiteral("RatesPanel"));
    buildServerRates();
    EditValuta = rates_->findChild<QComboBox*>(QStringLiteral("EditValuta"));
    if (EditValuta)
        connect(EditValuta, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this](int i) {
                    st_.EditValuta = std::max(0, i);
                    loadLanguage();
                });
    form_.setRatesPanel(rates_);
    // The panel keeps its section tree and resources beside its grid; the window's own side
    // panels hold the materials lists' group tree and frame while they are open.
    form_.PanelRasLeft->hide();
    form_.PanelRasRight->hide();
    // The scheme link panel shows there while the document has schemes.
    form_.PanelDocRight->hide();
    form_.spdListMat->setVisible(false);
    connect(rates_, &TRatesPanel::statusText, this, [this](const QString& t) { form_.statusBar()->showMessage(t); });

    // A rate taken by double-click or Space may add, move or sort rows: the undo journal and the
    // brigade coefficients follow through runRowCommand around the panel's own handling.
    ratesAlive_ = rates_;
    ratesGrid_ = rates_->grid();
    ratesViewport_ = rates_->grid()->viewport();
    rates_->grid()->installEventFilter(this);
    rates_->grid()->viewport()->installEventFilter(this);
}

void TWorkspace::installHomeFiles()
{
    if (homeFilesInstalled_)
        return;
    homeFilesInstalled_ = true;
    try {
        vort::estimate::installLanguageFiles(form_.State.HomeDir);
    } catch (const AppError&) {
        // The built-in word list stays.
    }
    try {
        vort::writers::installTemplates(form_.State.HomeDir);
    } catch (const std::exception&) {
        // The output commands report the missing template themselves.
    }
}

bool TWorkspace::eventFilter(QObject* o, QEvent* e)
{
    if (!ratesAlive_ || !memoAlive_ || !framesAlive_)
        return false;
    // The views size Panel6 on the window's resize, before the layout has given the splitter its
    // new height; once more afterwards, so that the rates part is not left collapsed.
    if (o == &form_ && e->type() == QEvent::Resize && frames_)
        QTimer::singleShot(0, this, [this] { frames_->views().FormResize(); });
    if (o == liveEditor_ && e->type() == QEvent::KeyPress && memoPrice_->isVisible()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down) {
            memoPrice_->takeFocusAndStepDown();
            return true;
        }
        if (key == Qt::Key_Escape)
            memoPrice_->hide();
        // Enter takes the highlighted rate, not the typed fragment.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onRateChosen(memoPrice_->highlighted());
            return true;
        }
    }
    if (rates_ && !wrapping_) {
        const bool dbl = o == ratesViewport_ && e->type() == QEvent::MouseButtonDblClick;
        const bool space = o == ratesGrid_ && e->type() == QEvent::KeyPress &&
                           static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space;
        if (dbl || space) {
            wrapping_ = true;
            bool handled = false;
            try {
                rowTools_->runRowCommand([&] { handled = QCoreApplication::sendEvent(o, e); });
            } catch (const AppError& err) {
                messages_.error(err.message(), err.caption());
            }
            wrapping_ = false;
            reloadGrid();
            refreshUndo();
            (void)handled;
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

// ---------------------------------------------------------------- KS acts

void TWorkspace::buildKs()
{
    ks_ = new TKsWiring(
        TKsWiringParts{form_.State, form_.ModuleSQL, st_, words_, *docWin_, messages_, form_.PageControl1, ComboBox3,
                       form_.ComboBoxShablon, form_.ComboBoxZakaz, form_.ComboBoxObject, form_.ComboBoxPodryad,
                       EditNameWork, NumericSmeta, NumericSmetaWord, Edit5, DateEdit, [this] { form_.EnableSave(); },
                       [this] {
                           takeHeader();
                           docFiles_->WriteSQLparams(false);
                       },
                       [this](int h) {
                           if (frames_)
                               frames_->views().setPanel6Height(h, true);
                       },
                       [this] {
                           if (parties_)
                               parties_->showZakazAndObject();
                       },
                       [this] {
                           if (parties_)
                               parties_->showPodryadForKs();
                       }},
        this);
}

// ---------------------------------------------------------------- document files

void TWorkspace::buildDocFiles()
{
    TModuleSQL& m = form_.ModuleSQL;
    docWin_ = std::make_unique<TDocModelWindow>(m, grid_, st_, words_);
    docWin_->brigade = &brigadeRows_;
    docWin_->header.ComboBoxPodryad = form_.ComboBoxPodryad->currentText();
    docWin_->onApplied = [this] {
        if (EditValuta && st_.EditValuta >= 0 && st_.EditValuta < EditValuta->count())
            EditValuta->setCurrentIndex(st_.EditValuta);
        loadLanguage();
        showHeader();
        // The reader makes the extras page when the document has one.
        if (st_.Form2Exists) {
            if (TForm2* f = ensureForm2())
                f->setValues(vort::wire::extrasFromRows(docWin_->extrasRows));
        }
        page_->StringGridDoc->applyLayout(st_.isZadavaridazeduv());
        page_->documentLoaded();
        try {
            koef_->rebuild();
        } catch (const std::exception&) {
        }
        rowTools_->clearJournal();
        if (rates_)
            rates_->ReadSqlMAT();
        showTotals();
        refreshUndo();
        if (schemes_)
            schemes_->documentOpened();
    };
    // The working base may be closed while a new document is being made: the views only.
    docWin_->onReset = [this] {
        if (schemes_)
            schemes_->newDocument();
        freeForm2();
        showHeader();
        page_->StringGridDoc->reloadDocument();
        rowTools_->clearJournal();
    };
    docWin_->onSaveEnabled = [this](bool on) {
        if (on)
            form_.EnableSave();
        else
            form_.DisableSave();
    };
    docWin_->onCaption = [this](const QString& c) {
        form_.PageControl1->setTabText(0, c);
        try {
            koef_->followDocument();
        } catch (const std::exception&) {
        }
    };
    docWin_->onKoefSetMoved = [this] {
        try {
            koef_->rebuild();
        } catch (const std::exception&) {
        }
        page_->Calculated();
    };
    docWin_->saveDialog = [this](const QString& folder, const QString& name, const QString& title) {
        return vort::docfiles::askSaveDocument(&form_, folder, name, title);
    };
    docWin_->openDialog = [this](const QString& folder, const QString& filter, const QString& title) {
        return vort::docfiles::askOpenDocument(&form_, folder, filter, title);
    };
    docWin_->folderMenu = [this] {
        vort::docfiles::TFolderInput in;
        in.bossDir = form_.CheckBossDir->isChecked();
        return in;
    };
    docWin_->onStopAutosave = [this] { form_.TimerAutosave->stop(); };
    docWin_->onRecentList = [this](const QStringList& list) {
        vort::docfiles::fillRecentMenu(MRecent, list, [this](const QString& caption) {
            takeHeader();
            docFiles_->MLastDocFileOpenClick(caption);
            showHeader();
        });
    };

    docFiles_ = std::make_unique<TDocFiles>(m, form_.State, messages_, *docWin_);

    // File menu: the document commands before "Сохранить".
    QMenu* f = form_.MFile;
    QAction* first = f->actions().value(0);
    auto add = [&](const QString& caption, const QString& name, auto slot) {
        auto* a = new QAction(caption, f);
        a->setObjectName(name);
        f->insertAction(first, a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* create = add(QStringLiteral("Создать"), QStringLiteral("MCreate"), [this] { spdCreateClick(); });
    QAction* open = add(QStringLiteral("Открыть"), QStringLiteral("MOpen"), [this] { spdOpenClick(); });
    QAction* draftNew = add(QStringLiteral("Новый черновик"), QStringLiteral("MNewDraft"), [this] { spdNewDdaftClick(); });
    QAction* draftOpen =
        add(QStringLiteral("Открыть черновик"), QStringLiteral("MOpenDraft"), [this] { spdOpenDdaftClick(); });
    MRecent = new QMenu(QStringLiteral("Последние"), f);
    MRecent->setObjectName(QStringLiteral("MLastDoc"));
    f->insertMenu(first, MRecent);
    QAction* saveAs = new QAction(QStringLiteral("Сохранить как..."), f);
    saveAs->setObjectName(QStringLiteral("MSaveKak"));
    f->insertAction(f->actions().value(f->actions().indexOf(form_.MSave) + 1), saveAs);
    connect(saveAs, &QAction::triggered, this, [this] { spdSaveKakClick(); });
    connect(form_.MSave, &QAction::triggered, this, [this] { spdSaveClick(); });
    connect(form_.spdSave, &QAction::triggered, this, [this] { spdSaveClick(); });

    // Toolbar: document buttons in front of "Сохранить".
    QToolBar* tb = form_.ToolBar1;
    auto button = [&](QAction* menuAction, const QString& name) {
        auto* b = new QAction(menuAction->text(), tb);
        b->setObjectName(name);
        tb->insertAction(form_.spdSave, b);
        connect(b, &QAction::triggered, menuAction, &QAction::trigger);
        return b;
    };
    button(create, QStringLiteral("spdCreate"));
    button(open, QStringLiteral("spdOpen"));
    QAction* spdNewDraft = button(draftNew, QStringLiteral("spdNewDdaft"));
    QAction* spdOpenDraft = button(draftOpen, QStringLiteral("spdOpenDdaft"));
    QAction* kak = new QAction(QStringLiteral("Сохранить как"), tb);
    kak->setObjectName(QStringLiteral("spdSaveKak"));
    tb->insertAction(form_.spdSave, kak);
    tb->removeAction(kak);
    tb->insertAction(tb->actions().value(tb->actions().indexOf(form_.spdSave) + 1), kak);
    connect(kak, &QAction::triggered, saveAs, &QAction::trigger);
    // Drafts only when the settings ask for them.
    draftActions_ = {draftNew, draftOpen, spdNewDraft, spdOpenDraft};
    for (QAction* a : draftActions_)
        a->setVisible(false);

    // The recent list is read once the people base is up; autosave and its clean-up.
    form_.autosaveTick = [this] {
        takeHeader();
        docFiles_->TimerAutosaveTimer(QDateTime::currentDateTime());
    };
    TimerDelAutosave = new QTimer(this);
    TimerDelAutosave->setSingleShot(true);
    TimerDelAutosave->setInterval(5000);
    connect(TimerDelAutosave, &QTimer::timeout, this, [this] {
        try {
            docFiles_->TimerDelAutosaveTimer();
        } catch (const std::exception&) {
            // The clean-up is tried again at the next start.
        }
    });
    TimerDelAutosave->start();
}

bool TWorkspace::spdCreateClick()
{
    takeHeader();
    const bool ok = docFiles_->spdCreateClick();
    showHeader();
    if (ok)
        newDocumentShown();
    return ok;
}

bool TWorkspace::spdNewDdaftClick()
{
    takeHeader();
    const bool ok = docFiles_->spdNewDdaftClick();
    showHeader();
    if (ok)
        newDocumentShown();
    return ok;
}

bool TWorkspace::spdOpenClick()
{
    takeHeader();
    const bool ok = docFiles_->spdOpenClick();
    showHeader();
    return ok;
}

bool TWorkspace::spdOpenDdaftClick()
{
    takeHeader();
    const bool ok = docFiles_->spdOpenDdaftClick();
    showHeader();
    return ok;
}

bool TWorkspace::spdSaveClick()
{
    takeHeader();
    const bool ok = docFiles_->spdSaveClick();
    showHeader();
    return ok;
}

bool TWorkspace::spdSaveKakClick()
{
    takeHeader();
    const bool ok = docFiles_->spdSaveKakClick();
    showHeader();
    return ok;
}

bool TWorkspace::openDocument(const QString& path, bool asDraft)
{
    takeHeader();
    const bool ok = docFiles_->OpenMyFile(path, asDraft);
    showHeader();
    return ok;
}

void TWorkspace::newDocument()
{
    takeHeader();
    docFiles_->CreateNewDoc();
    showHeader();
    newDocumentShown();
}

void TWorkspace::numberWordFromDate()
{
    if (!st_.spdDateNumericSmetaWord)
        return;
    st_.DateEdit = DateEdit->date();
    vort::estimate::DateEditChange(st_, numberFormat1());
    NumericSmetaWord->setText(st_.NumericSmetaWord);
}

void TWorkspace::newDocumentShown()
{
    numberWordFromDate();
    try {
        koef_->rebuild();
    } catch (const std::exception&) {
    }
    page_->StringGridDoc->applyLayout(st_.isZadavaridazeduv());
    page_->documentLoaded();
    if (rates_)
        rates_->ReadSqlMAT();
    showTotals();
    refreshUndo();
}

// ---------------------------------------------------------------- output

vort::docfiles::TFolderInput TWorkspace::folderInput()
{
    takeHeader();
    vort::docfiles::TFolderInput in;
    in.kind = st_.ComboBox3;
    in.numberWord = st_.NumericSmetaWord;
    in.number = NumericSmeta->text();
    in.date = st_.DateEdit;
    in.nameWork = EditNameWork->text();
    in.customer = form_.ComboBoxZakaz->currentText();
    in.object = form_.ComboBoxObject->currentText();
    in.isDraft = form_.State.IsDraft;
    folderMenu(in);
    return in;
}

void TWorkspace::folderMenu(vort::docfiles::TFolderInput& in)
{
    in.documentsDir = form_.State.DocumentsDir;
    in.bossDir = form_.CheckBossDir->isChecked();
    if (parties_)
        parties_->fillFolderInput(in);
}

void TWorkspace::buildOutput()
{
    preview_ = new vort::sheet::TFCustomPreview(messages_, shell_, &form_);
    preview_->setObjectName(QStringLiteral("FCustomPreview"));

    vort::writers::TExportContext ctx;
    ctx.homeDir = form_.State.HomeDir;
    ctx.state = &form_.State;
    ctx.msgs = &messages_;
    ctx.shell = &shell_;
    ctx.showFirstPage = [this] {
        form_.PageControl1->setCurrentIndex(0);
        if (frames_)
            frames_->views().PopViewUserClick();
    };
    ctx.writeWorkingBase = [this] {
        takeHeader();
        docFiles_->WriteSQLparams(false);
    };
    auto buildName = [this] {
        try {
            return vort::docfiles::SetDirectoryCustomerAndObject(folderInput(), &form_.ModuleSQL.FDConnectionPeople.db())
                .DocBaseName;
        } catch (const AppError&) {
            return QString(form_.State.DocumentsDir + QStringLiteral("/Документ.xlsx"));
        }
    };
    ctx.buildDocBaseName = buildName;
    // After a page switch the output is named after the last opened file; a document never saved
    // has none, and its output would land in the working folder under the bare extension.
    ctx.lastOpenedFile = [this, buildName] {
        return form_.State.DocFileName.isEmpty() ? buildName() : form_.State.DocFileName;
    };
    ctx.sources = [this] {
        TModuleSQL& m = form_.ModuleSQL;
        vort::writers::TExportSources s;
        SqlDb& working = m.FDConnectionSmeta.db();
        try {
            s.rows = vort::writers::readSmetaRows(working);
        } catch (const AppError&) {
            s.rows = vort::writers::smetaRowsFromGrid(grid_);
        }
        s.header.takeFrom(st_);
        s.header.NumericSmeta = NumericSmeta->text();
        s.header.EditNameWork = EditNameWork->text();
        // Sheets print the parties in display form (the contractor box lists stored names);
        // their lookups turn the names back.
        s.header.ComboBoxZakaz = partyShown(form_.ComboBoxZakaz->currentText());
        s.header.ComboBoxObject = partyShown(form_.ComboBoxObject->currentText());
        s.header.ComboBoxPodryad = partyShown(form_.ComboBoxPodryad->currentText());
        if (parties_) {
            s.header.ZCheckBoxUridDan = parties_->customerLegalData();
            s.header.MPCheckBoxUridDan = parties_->contractorLegalData();
        }
        try {
            TSQLiteIniFile ini(iniPath(form_.State));
            s.settings = vort::writers::readSheetSettings(ini);
        } catch (const std::exception&) {
        }
        if (form2_)
            s.extras = form2_->values();
        else if (st_.Form2Exists)
            s.extras = vort::wire::extrasFromRows(docWin_->extrasRows);
        s.working = &working;
        s.koef = &page_->koefDb();
        s.price = &m.FDConnectionPrice.db();
        s.people = &m.FDConnectionPeople.db();
        try {
            s.cash = &m.FDConnectionCash.db();
        } catch (const std::exception&) {
            s.cash = nullptr;
        }
        return s;
    };
    export_ = std::make_unique<TExportCommands>(std::move(ctx), grid_, preview_);

    QToolBar* tb = form_.ToolBar1;
    tb->addSeparator();
    // Each command is a toolbar button and an item of the "Файл" menu above "Выход".
    const QList<QAction*> fileItems = form_.MFile->actions();
    const int exitAt = int(fileItems.indexOf(form_.MExit));
    QAction* beforeExit = exitAt > 0 ? fileItems[exitAt - 1] : form_.MExit;
    QAction* firstItem = nullptr;
    auto add = [&](const QString& caption, const QString& name, const QString& menuName, const QString& hint,
                   auto slot) {
        auto run = [this, slot] {
            export_->context().pageIndex = form_.PageControl1->currentIndex();
            takeHeader();
            (export_.get()->*slot)();
        };
        QAction* a = tb->addAction(caption);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, run);
        auto* m = new QAction(hint, form_.MFile);
        m->setObjectName(menuName);
        form_.MFile->insertAction(beforeExit, m);
        connect(m, &QAction::triggered, this, run);
        if (!firstItem)
            firstItem = m;
    };
    add(QStringLiteral("Excel"), QStringLiteral("spdExcel"), QStringLiteral("MExcel"),
        QStringLiteral("Экспорт в формат Excel"), &TExportCommands::spdExcelClick);
    add(QStringLiteral("Просмотр"), QStringLiteral("spdPreView"), QStringLiteral("MPreview"),
        QStringLiteral("Предварительный просмотр"), &TExportCommands::spdPreViewClick);
    add(QStringLiteral("Печать"), QStringLiteral("spdPrint"), QStringLiteral("MPrint"), QStringLiteral("Печать"),
        &TExportCommands::spdPrintClick);
    add(QStringLiteral("PDF"), QStringLiteral("spdPDF"), QStringLiteral("MPDF"), QStringLiteral("Сохранить в PDF"),
        &TExportCommands::spdPDFClick);
    form_.MFile->insertSeparator(firstItem);
}

// ---------------------------------------------------------------- views, themes, settings, search

void TWorkspace::buildFrames()
{
    if (!frames_) {
        frames_ = new TForm1Frames(form_, messages_, shell_);
        framesOwned_ = frames_;
    }
    framesAlive_ = frames_;
    form_.installEventFilter(this);
    TMainViewParts& p = frames_->views().parts();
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
    for (QLabel* l : form_.findChildren<QLabel*>())
        if (l->parent() == page_ && l->text().contains(QStringLiteral("Стоимость")))
            p.LabelEdit6 = l;
    connect(form_.PageControl1, &QTabWidget::currentChanged, this, &TWorkspace::pageChanged);
    // A theme change rebuilds the coefficient panel in the new look (failures ignored).
    if (frames_->MThemes)
        connect(frames_->MThemes, &QMenu::triggered, this, [this] {
            applyRatesThemeColours();
            try {
                koef_->rebuild();
            } catch (const std::exception&) {
            }
        });

    // The shared search dialog on the estimate grid.
    findGrid_ = std::make_unique<vort::frames::TableViewFindGrid>(page_->StringGridDoc, 0);
    auto* find = new QAction(QStringLiteral("Найти"), page_->ToolBar2);
    page_->ToolBar2->insertAction(page_->ToolFirstRowDoc, find);
    find->setObjectName(QStringLiteral("spdFind"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        vort::frames::TFindTarget t;
        t.grid = findGrid_.get();
        t.column = [] { return int(TDocGrid::ColName); };
        t.firstRowTool = [this] { page_->ToolFirstRowDocClick(); };
        frames_->findForm().showFor(t);
    });

    // The settings frame's live changes that reach parts of this workspace.
    SettingsHooks& sh = frames_->settingsHooks();
    sh.readRtf = vort::richtext::tryLoadFile;  // the signature kept as RTF beside its HTML
    sh.writeRtf = vort::richtext::trySaveFile;
    sh.openRestore = [this] {
        showRestore(&form_, form_.ModuleSQL, form_.State, messages_, [this] {
            if (rates_)
                rates_->tabMyPriceClick();
        });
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
        if (a)
            a->setVisible(visible);
    };
    sh.setDraftsEnabled = [this](bool on) {
        for (QAction* a : draftActions_)
            a->setVisible(on);
        if (!on && st_.TabSheet1Caption == QStringLiteral("Новый черновик")) {
            st_.TabSheet1Caption = QStringLiteral("Новый документ");
            form_.PageControl1->setTabText(0, st_.TabSheet1Caption);
        }
    };
    sh.setSaveDialogFolder = [this](const QString& folder) { docFiles_->saveDialogFolder = folder; };
    sh.numberFormatChanged = [this] {
        st_.DateEdit = DateEdit->date();
        vort::estimate::DateEditChange(st_, numberFormat1());
        NumericSmetaWord->setText(st_.NumericSmetaWord);
    };
    auto fontSize = sh.applyFontSize;
    sh.applyFontSize = [this, fontSize] {
        if (fontSize)
            fontSize();
        applyGridFontSize(form_.State.TableFontSize);
    };
}

bool TWorkspace::numberFormat1() const
{
    try {
        TSQLiteIniFile ini(iniPath(form_.State));
        return ini.ReadBool(QStringLiteral("Param"), QStringLiteral("RadioButtonFormat1"), true);
    } catch (const std::exception&) {
        return true;
    }
}

void TWorkspace::applyGridFontSize(int size)
{
    if (size <= 0)
        size = 9;
    TDocGridView* doc = page_->StringGridDoc;
    QFont f = doc->font();
    f.setPointSize(size);
    doc->setFont(f);
    doc->verticalHeader()->setDefaultSectionSize(size + 14);
    doc->fitRowHeights();
    doc->viewport()->update();
    rates_->setFontSize(size);
    brigPage_->StringGridBrig->setTableFontSize(size);
    if (stock_)
        stock_->refreshLook();
}

void TWorkspace::buildOptionsMenu()
{
    PopupMenuSmeta = new QMenu(QStringLiteral("Смета"), &form_);
    PopupMenuSmeta->setObjectName(QStringLiteral("PopupMenuSmeta"));
    struct Item {
        SmetaOption o;
        QString caption;
    };
    const QList<Item> items = {
        {SmetaOption::GotoFocus, QStringLiteral("Переводить фокус (Кол-во) в строку ниже")},
        {SmetaOption::LiveSearch, QStringLiteral("Живой поиск расценок")},
        {SmetaOption::ControlPrice, QStringLiteral("Исключить дублирование в подразделах/разделах")},
        {SmetaOption::SortWork, QStringLiteral("Сортировка работ по номеру расценок")},
        {SmetaOption::AllControlPrice, QStringLiteral("Контроллер редактирования работ")},
    };
    for (const Item& it : items) {
        QAction* a = PopupMenuSmeta->addAction(it.caption);
        a->setObjectName(TSmetaOptions::componentName(it.o));
        a->setCheckable(true);
        a->setData(int(it.o));
        connect(a, &QAction::triggered, this, [this, a](bool on) { optionClicked(a->data().toInt(), on); });
        optionItems_ << a;
    }
    connect(PopupMenuSmeta, &QMenu::aboutToShow, this, [this] {
        options_->applyPopupRule();
        for (QAction* a : optionItems_) {
            const auto o = SmetaOption(a->data().toInt());
            a->setChecked(options_->checked(o));
        }
        QAction* live = optionItems_.value(1);
        QAction* dup = optionItems_.value(2);
        QAction* sort = optionItems_.value(3);
        TMainViews::PopupMenuSmetaPopup(live, dup, sort);
    });
    form_.menuBar()->insertMenu(form_.menuBar()->actions().value(1), PopupMenuSmeta);
    auto* b = new QAction(QStringLiteral("Параметры"), page_->ToolBar2);
    page_->ToolBar2->insertAction(page_->ToolFirstRowDoc, b);
    b->setObjectName(QStringLiteral("spdMenuSmeta"));
    connect(b, &QAction::triggered, this, [this] { TMainViews::spdMenuSmetaClick(PopupMenuSmeta); });
}

void TWorkspace::optionClicked(int option, bool checked)
{
    const auto o = SmetaOption(option);
    options_->checked(o) = checked;
    const TOptionClick r = CheckBoxLiveSearchClick(*options_, o);
    try {
        TSQLiteIniFile ini(iniPath(form_.State));
        ini.WriteBool(QStringLiteral("View"), r.settingName, r.settingValue);
    } catch (const std::exception&) {
        // The option works for this run all the same.
    }
    if (r.openCandidates)
        openLiveSearch();
    if (r.closeCandidates) {
        live_->close();
        memoPrice_->hide();
    }
    page_->CheckBoxGotoFocus = options_->CheckBoxGotoFocus;
    page_->CheckBoxAllControlPrice = options_->CheckBoxAllControlPrice;
    rates_->setControlPrice(options_->CheckBoxControlPrice);
    rates_->setSortWork(options_->CheckBoxSortWork);
    aids_->optionChanged(r.createJournalPrice, r.freeJournalPrice);
}

// ---------------------------------------------------------------- start-up and exit

void TWorkspace::wireStartup()
{
    TStartupHooks& h = form_.hooks();
    h.loadRateList1 = [this] {
        const TStartupSettings& s = form_.startup().settings();
        rates_->setBrigadeMode(s.spdRasBrig);
        rates_->setCheckRowMat(s.CheckRowMat);
        rates_->checkMatLiveSearch()->setChecked(s.CheckMatLiveSearch);
        if (EditValuta && s.Currency >= 0 && s.Currency < EditValuta->count())
            EditValuta->setCurrentIndex(s.Currency);
        rates_->tabMyPriceClick();
        // The account key is known only now.
        if (serverRates_)
            serverRates_->refreshAvailability();
        openLiveSearch();
    };
    h.newDocument = [this] { newDocument(); };
    h.openDocument = [this](const QString& path) {
        // A scheme file opened from the file manager goes to the scheme window once the start-up
        // has finished; everything else is a document.
        if (path.endsWith(QLatin1String(".schm"), Qt::CaseInsensitive)) {
            QTimer::singleShot(0, this, [this, path] { schemes_->openSchemeFile(path); });
            return;
        }
        openDocument(path);
    };
    h.rebuildKoefPanel = [this] { koef_->rebuild(); };
    auto fontSize = h.applyTableFontSize;
    h.applyTableFontSize = [this, fontSize](int size) {
        if (fontSize)
            fontSize(size);
        applyGridFontSize(size);
        // The options read at start-up take effect with the font, at the end of the start-up.
        applyStartupOptions();
        if (MRecent && MRecent->isEmpty()) {
            try {
                docFiles_->LastDoc();
            } catch (const std::exception&) {
            }
        }
    };
    form_.setSaveHook([this] { return spdSaveClick(); });
    // Before the connections close: the own rate tab is pressed, so that rate edits are written back
    // or refused as a tab switch does it.
    auto before = h.beforeShutdown;
    h.beforeShutdown = [this, before] {
        if (before)
            before();
        memoPrice_->hide();
        rates_->tabMyPriceClick();
    };

    auto first = form_.onFirstActivation;
    form_.onFirstActivation = [this, first](const TActivationSettings& a) {
        if (first)
            first(a);
        brigView_->mode.koefMode = a.RadioButtonKoefBrig;
        brigView_->mode.EditKoefBrig = a.EditKoefBrig;
        brigPage_->RadioButtonKoefBrig->setChecked(a.RadioButtonKoefBrig);
        brigPage_->RadioButtonRasBrig->setChecked(!a.RadioButtonKoefBrig);
        brigPage_->EditKoefBrig->setText(a.EditKoefBrig);
    };
    auto collect = form_.collectExitSettings;
    form_.collectExitSettings = [this, collect](TExitSettings& x) {
        if (collect)
            collect(x);
        x.RadioButtonKoefBrig = brigPage_->RadioButtonKoefBrig->isChecked();
        x.EditKoefBrig = brigPage_->EditKoefBrig->text();
        x.spdRasBrig = rates_->state().brigadeMode;
        x.Currency = EditValuta ? std::max(0, EditValuta->currentIndex()) : rates_->state().currency;
        x.ToolCheckRow = rates_->checkRowMat();
        // Side panels that stay hidden (their frames are not part of the program) keep their widths.
        const TStartupSettings& s = form_.startup().settings();
        if (form_.PanelDocRight->isHidden())
            x.PanelDocRight = s.PanelDocRight;
        if (form_.PanelRasLeft->isHidden())
            x.PanelRasLeft = s.PanelRasLeft;
        if (form_.PanelRasRight->isHidden())
            x.PanelRasRight = s.PanelRasRight;
    };
}

// ---------------------------------------------------------------- extras page and launchers

void TWorkspace::buildExtras()
{
    TabSheet3 = new QWidget(form_.PageControl1);
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* l = new QVBoxLayout(TabSheet3);
    l->setContentsMargins(0, 0, 0, 0);
    ScrollBoxForm2 = new QScrollArea(TabSheet3);
    ScrollBoxForm2->setObjectName(QStringLiteral("ScrollBoxForm2"));
    ScrollBoxForm2->setWidgetResizable(true);
    l->addWidget(ScrollBoxForm2);
    form_.PageControl1->addTab(TabSheet3, QStringLiteral("Дополнительно"));
}

TForm2Env TWorkspace::form2Env()
{
    TForm2Env env;
    env.st = &st_;
    env.settingsFile = iniPath(form_.State);
    env.Calculated1 = [this] { page_->Calculated1(); };
    env.EnableSave = [this] { form_.EnableSave(); };
    env.readParam = [this](const QString& name) -> std::optional<QString> {
        try {
            const QVariant v = form_.ModuleSQL.FDConnectionSmeta.db().scalar(
                QStringLiteral("SELECT value FROM parametrs WHERE name=?"), {name});
            if (v.isValid() && !v.isNull())
                return v.toString();
        } catch (const std::exception&) {
        }
        return std::nullopt;
    };
    env.documentTab = [this] { return form_.PageControl1->currentIndex(); };
    return env;
}

TForm2* TWorkspace::ensureForm2()
{
    if (form2_)
        return form2_;
    try {
        form2_ = new TForm2(form2Env());
        form2_->setMinimumHeight(470);
        ScrollBoxForm2->setWidget(form2_);
        form2_->setValues(vort::wire::extrasFromRows(docWin_->extrasRows));
    } catch (const std::exception& e) {
        messages_.error(QString::fromUtf8(e.what()), QStringLiteral("Ошибка"));
        form2_ = nullptr;
    }
    return form2_;
}

// The extras page in its own window; it returns to its tab afterwards.
void TWorkspace::spdDopOptionsClick()
{
    TForm2* f = ensureForm2();
    if (!f)
        return;
    ScrollBoxForm2->takeWidget();
    showForm2Window(&form_, form2_, form2Env());
    if (form2_)
        ScrollBoxForm2->setWidget(form2_);
}

void TWorkspace::freeForm2()
{
    if (!form2_)
        return;
    if (QWidget* w = ScrollBoxForm2->takeWidget())
        w->deleteLater();
    form2_ = nullptr;
}

std::optional<long double> TWorkspace::duplicateFound(int row)
{
    // The frame writes the quantity itself; the totals follow each write.
    launchInHost(
        &form_, QStringLiteral("CalcDocKolvo"), QStringLiteral("Найдено совпадение"),
        [this, row](TDynamic_Form* host) -> QWidget* {
            auto* f = new TCalcDocKolvo(grid_, st_, host);
            f->setMatch(row);
            connect(f, &TCalcDocKolvo::quantityWritten, this, [this](int r) { page_->quantityToppedUp(r); });
            connect(f, &TCalcDocKolvo::closeRequested, host, [host](bool accepted) {
                accepted ? host->accept() : host->reject();
            });
            return f;
        },
        messages_);
    return std::nullopt;
}

void TWorkspace::buildServerRates()
{
    namespace srv = vort::rates::server;
    srv::TServerRatesEnv env;
    env.connection = &form_.ModuleSQL.FDConnectionServer;
    const QString ini = form_.State.HomeDir + QStringLiteral("/IniFile.db");
    env.settings = [ini] { return vort::mysql::readSettings(TSQLiteIniFile(ini), QStringLiteral("ServerRates")); };
    env.saveSettings = [ini](const vort::mysql::Settings& s) {
        TSQLiteIniFile f(ini);
        vort::mysql::writeSettings(f, QStringLiteral("ServerRates"), s);
        vort::mysql::writePassword(QStringLiteral("ServerRates"), s.password);
    };
    env.accountKey = [this] { return form_.State.AccountKey; };
    auto internet = std::make_shared<vort::online::TSystemInternetState>();
    env.online = [internet] { return internet->online(); };
    env.price = [this]() -> vort::SqlDb& { return form_.ModuleSQL.FDConnectionPrice.db(); };
    env.msg = &messages_;
    env.basesChanged = [this] { form_.State.BasesChanged = true; };
    serverRates_ = new srv::TServerRatesTools(*rates_, std::move(env));
}

void TWorkspace::buildOnline()
{
    vort::online::TOnlineContext c;
    c.window = &form_;
    c.helpMenu = frames_ ? frames_->MHelp : nullptr;
    c.homeDir = form_.State.HomeDir;
    c.programVersion = QStringLiteral(VORT_VERSION);
    c.ownExecutable = QCoreApplication::applicationFilePath();
    c.downloaderPath = QCoreApplication::applicationDirPath() + QStringLiteral("/pullkit");
    c.messages = &messages_;
    online_ = new vort::online::TOnlineWiring(c, this);

    vort::mail::TMailPlaces m;
    m.window = &form_;
    m.toolBar = form_.ToolBar1;
    m.homeDir = form_.State.HomeDir;
    m.module = &form_.ModuleSQL;
    m.messages = &messages_;
    m.shell = &shell_;
    m.customers = [this] {
        QStringList l;
        for (int i = 0; i < form_.ComboBoxZakaz->count(); ++i)
            l << form_.ComboBoxZakaz->itemText(i);
        return l;
    };
    m.currentCustomer = [this] { return form_.ComboBoxZakaz->currentText(); };
    m.estimateTotalNonZero = [this] { return st_.Edit5 != 0; };
    m.openSettings = [this] {
        if (frames_)
            frames_->spdSettengsClick();
    };
    m.openAttachmentPackage = [w = new TMailPackageWiring(*this, messages_, this)](const QString& c,
                                  const vort::mail::ComposeOpener& o) { w->open(c, o); };
    new vort::mail::TMailWiring(m, this);
}

void TWorkspace::buildLaunchers()
{
    // Coefficient editor under the coefficient panel.
    auto* editKoef = new QPushButton(QStringLiteral("Редактировать коэффициенты"));
    editKoef->setObjectName(QStringLiteral("spdEditorKoef"));
    form_.setDocLeftWidget(editKoef);
    connect(editKoef, &QPushButton::clicked, this, [this] {
        TKoefEditorContext c;
        c.koefDb = &page_->koefDb();
        c.msg = &messages_;
        auto rows = std::make_shared<int>(0);
        c.AddNewKoef = [this, rows](QWidget* parent) -> QWidget* {
            auto* f = new TKoefFrame(page_->koefDb(), st_.isNewDocument(), true, messages_, parent);
            f->AddNewKoef();
            *rows = int(f->rows().size());
            connect(f, &TKoefFrame::koefChanged, this, [this](bool mark, bool recompute) {
                if (mark)
                    form_.EnableSave();
                if (recompute)
                    page_->Calculated();
            });
            return f;
        };
        c.panelRowCount = [rows] { return *rows; };
        c.recalcTotals = [this] { page_->Calculated(); };
        c.markChanged = [this] {
            if (!st_.isNewDocument())
                form_.EnableSave();
        };
        c.afterDeleteAll = [this] { koef_->RadioGroupNDSClick(1); };
        showKoefEditor(&form_, c);
        try {
            koef_->rebuild();
        } catch (const std::exception&) {
        }
        page_->Calculated();
    });

    // Template heading texts.
    QAction* editAkt = form_.ToolBar1->addAction(QStringLiteral("Шаблоны"));
    editAkt->setObjectName(QStringLiteral("spdEditAktSmeta"));
    editAkt->setToolTip(QStringLiteral("Редактирование. Замена нименований в шаблонах"));
    connect(editAkt, &QAction::triggered, this, [this] {
        runLauncher(&form_, QStringLiteral("spdEditAktSmeta"),
                    [this](TDynamic_Form* host) -> QWidget* {
                        return new TEditFromAktSmeta(iniPath(form_.State), form_.ComboBoxShablon, host);
                    },
                    messages_);
    });

    // Calculators: the dry-mix calculator.
    QMenu* calc = new QMenu(QStringLiteral("Калькуляторы"), &form_);
    form_.menuBar()->insertMenu(frames_ && frames_->MHelp ? frames_->MHelp->menuAction() : nullptr, calc);
    QAction* mix = calc->addAction(QStringLiteral("Расчет строительных смесей"));
    mix->setObjectName(QStringLiteral("MExpenseMix"));
    connect(mix, &QAction::triggered, this, [this] {
        runLauncher(&form_, QStringLiteral("FExpenseMix"),
                    [this](TDynamic_Form* h) -> QWidget* { return new vort::estimate::tools::TExpenseMix(messages_, h); },
                    messages_);
    });

    // The act-request form in the print preview; shown by the settings.
    spdActRequest = form_.ToolBar1->addAction(QStringLiteral("Акт-Заявка"));
    spdActRequest->setObjectName(QStringLiteral("spdActRequest"));
    spdActRequest->setVisible(false);
    connect(spdActRequest, &QAction::triggered, this,
            [this] { spdActRequestClick(form_.State.HomeDir, *preview_, messages_); });
}

void TWorkspace::buildInvoice()
{
    try {
        vort::invoice::installAccountTemplate(form_.State.HomeDir);
    } catch (const std::exception&) {
        // The invoice reports the missing template itself.
    }
    invoice_ = new TAccountWiring(&form_, [this] { return invoiceEnv(); }, preview_, messages_);
    invoice_->darkTheme = [this] {
        const QString t = frames_ ? frames_->views().activeTheme() : QString();
        return t == QStringLiteral("Windows10 SlateGray") || t == QStringLiteral("Charcoal Dark Slate");
    };
    invoice_->addLaunchers(form_.ToolBar1, frames_ ? frames_->MService : nullptr);
}

vort::invoice::TInvoiceEnv TWorkspace::invoiceEnv()
{
    TModuleSQL& m = form_.ModuleSQL;
    vort::invoice::TInvoiceEnv e;
    e.homeDir = form_.State.HomeDir;
    e.settingsFile = iniPath(form_.State);
    e.documentsDir = form_.State.DocumentsDir;
    e.working = [&m]() -> SqlDb& { return m.FDConnectionSmeta.db(); };
    e.koef = [this]() -> SqlDb& { return page_->koefDb(); };
    auto base = [](TSqlConnection& c) -> SqlDb* {
        try {
            return &c.db();
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    e.people = [&m, base] { return base(m.FDConnectionPeople); };
    e.cash = [&m, base] { return base(m.FDConnectionCash); };
    e.source = [this] {
        takeHeader();
        vort::invoice::TInvoiceSource s;
        s.date = st_.DateEdit;
        s.numberWord = st_.NumericSmetaWord;
        s.number = NumericSmeta->text();
        auto items = [](QComboBox* b) {
            QStringList l;
            for (int i = 0; i < b->count(); ++i)
                l << b->itemText(i);
            return l;
        };
        s.contractorItems = items(form_.ComboBoxPodryad);
        s.contractorText = form_.ComboBoxPodryad->currentText();
        s.customerItems = items(form_.ComboBoxZakaz);
        s.customerText = form_.ComboBoxZakaz->currentText();
        s.objectText = form_.ComboBoxObject->currentText();
        // The legal-data menu items when the window has them, else their stored state.
        auto legal = [this](const QString& item, const QString& key) {
            if (auto* a = form_.findChild<QAction*>(item))
                return a->isChecked();
            try {
                return TSQLiteIniFile(iniPath(form_.State)).ReadBool(QStringLiteral("View"), key, false);
            } catch (const std::exception&) {
                return false;
            }
        };
        s.contractorLegal = legal(QStringLiteral("MPCheckBoxUridDan"), QStringLiteral("PodryadCheckBoxUridDan"));
        s.customerLegal = legal(QStringLiteral("ZCheckBoxUridDan"), QStringLiteral("ZCheckBoxUridDan"));
        s.radioGroupNDS = st_.RadioGroupNDS;
        s.Edit4 = st_.Edit4;
        s.Edit5 = st_.Edit5;
        s.Edit6 = st_.Edit6;
        s.SummaNDS = st_.SummaNDS;
        s.words = words_;
        return s;
    };
    e.setMainCustomer = [this](const QString& c) { form_.ComboBoxZakaz->setCurrentText(c); };
    e.saveFolder = [this, &m] {
        try {
            return vort::docfiles::SetDirectoryCustomerAndObject(folderInput(), &m.FDConnectionPeople.db()).saveFolder;
        } catch (const std::exception&) {
            return form_.State.DocumentsDir;
        }
    };
    e.silentPdf = [this] { return export_ && export_->context().silentPdf; };
    e.msgs = &messages_;
    e.shell = &shell_;
    e.state = &form_.State;
    return e;
}

// Room schemes: the window and its launcher, the link panel beside the grid, the document's schemes.
void TWorkspace::buildSchemes()
{
    vort::schemes::ui::TSchemesPlaces p;
    p.mainWindow = &form_;
    p.toolBar = form_.ToolBar1;
    p.menu = frames_ ? frames_->MService : nullptr;
    p.docRightPanel = form_.PanelDocRight;
    p.setDocRightWidget = [this](QWidget* w) { form_.setDocRightWidget(w); };
    p.shema = &form_.ModuleSQL.FDConnectionShema;
    p.homeDir = form_.State.HomeDir;
    p.page = page_;
    p.st = &st_;
    p.messages = &messages_;
    p.EnableSave = [this] { form_.EnableSave(); };
    p.clearDocLoading = [this] {
        st_.DocLoading = false;
        form_.State.DocLoading = false;
    };
    p.preview = preview_;
    p.shell = &shell_;
    p.customer = [this] { return form_.ComboBoxZakaz->currentText(); };
    p.object = [this] { return form_.ComboBoxObject->currentText(); };
    p.saveFolder = [this] {
        return docFiles_->saveDialogFolder.isEmpty() ? docFiles_->firstDialogFolder() : docFiles_->saveDialogFolder;
    };
    p.tabCaption = [this] { return form_.PageControl1->tabText(0); };
    schemes_ = new vort::schemes::ui::TSchemesWiring(p, this);
    docWin_->hasSchemes = [this] { return schemes_->hasSchemes(); };
    docWin_->keptSchemeRows = [this] { return schemes_->keptRows(); };
}

// Settings read by the show handler that belong to parts of this workspace; applied once the
// start-up has read them.
void TWorkspace::applyStartupOptions()
{
    const TStartupSettings& s = form_.startup().settings();
    options_->CheckBoxGotoFocus = s.CheckBoxGotoFocus;
    options_->CheckBoxLiveSearch = s.CheckBoxLiveSearch;
    options_->CheckBoxControlPrice = s.CheckBoxControlPrice;
    options_->CheckBoxSortWork = s.CheckBoxSortWork;
    options_->CheckBoxAllControlPrice = s.CheckBoxAllControlPrice;
    options_->applyPopupRule();
    page_->CheckBoxGotoFocus = options_->CheckBoxGotoFocus;
    page_->CheckBoxAllControlPrice = options_->CheckBoxAllControlPrice;
    rates_->setControlPrice(options_->CheckBoxControlPrice);
    rates_->setSortWork(options_->CheckBoxSortWork);
    for (QAction* a : draftActions_)
        a->setVisible(s.CheckBoxDraft);
    spdDateNumericSmetaWord->setChecked(s.spdDateNumericSmetaWord);
    st_.spdDateNumericSmetaWord = s.spdDateNumericSmetaWord;
    numberWordFromDate();
    spdActRequest->setVisible(s.CheckBoxActRequest);
    if (invoice_)
        invoice_->setButtonVisible(s.CheckBoxAccount);
    if (QAction* picture = form_.findChild<QAction*>(QStringLiteral("spdOpenPicture")))
        picture->setVisible(s.CheckBoxPicture);
    applyRatesThemeColours();
}

void TWorkspace::applyRatesThemeColours()
{
    // The rate list paints its kind rows for light or dark themes; the theme in force is the stored one.
    QString theme;
    try {
        TSQLiteIniFile ini(iniPath(form_.State));
        theme = vort::frames::readTheme(ini);
    } catch (const std::exception&) {
        return;
    }
    if (rates_ && rates_->model()) {
        rates_->model()->setDarkStyle(vort::frames::themeColors(theme).dark);
        if (QAbstractItemView* v = rates_->findChild<QAbstractItemView*>())
            v->viewport()->update();
    }
    if (stock_)
        stock_->refreshLook();
}

// ---------------------------------------------------------------- materials lists

void TWorkspace::buildStock()
{
    vort::stock::TStockPlaces p;
    p.window = &form_;
    p.spdListMat = form_.spdListMat;
    p.splitter = form_.SplitterRas;
    p.leftPanel = form_.PanelRasLeft;
    p.rightPanel = form_.PanelRasRight;
    p.toolBar = form_.ToolBar1;
    p.customers = form_.ComboBoxZakaz;
    p.objects = form_.ComboBoxObject;
    p.docDate = [this] { return DateEdit->date(); };
    p.rates = rates_;
    p.docKind = [this] { return ComboBox3->currentText(); };
    p.darkStyle = [this] {
        try {
            TSQLiteIniFile ini(iniPath(form_.State));
            return vort::frames::themeColors(vort::frames::readTheme(ini)).dark;
        } catch (const std::exception&) {
            return false;
        }
    };
    p.find = [this](QTableView* grid, std::function<void()> firstRow) {
        if (!frames_)
            return;
        findMatGrid_ = std::make_unique<vort::frames::TableViewFindGrid>(grid, 0);
        vort::frames::TFindTarget t;
        t.grid = findMatGrid_.get();
        t.firstRowTool = std::move(firstRow);
        TFindForm& ff = frames_->findForm();
        // Over the right end of the lower panel, just above the splitter.
        const QPoint at(form_.x() + form_.width() - ff.width() - 2,
                        form_.mapToGlobal(form_.AdvSplitter3->geometry().topLeft()).y() - ff.height() + 40);
        ff.showFor(t, &at);
    };
    stock_ = new vort::stock::TStockWiring(std::move(p), form_.ModuleSQL, form_.State, messages_, shell_, this);
    form_.setRasLeftWidget(stock_->groupTree());
    form_.setRasRightWidget(stock_->host());
    form_.hooks().openListMat = [this] { stock_->open(); };
    if (auto* res = rates_->findChild<QToolButton*>(QStringLiteral("ToolResurse")))
        connect(res, &QToolButton::toggled, stock_, &vort::stock::TStockWiring::setResourcesShown);
    auto collect = form_.collectExitSettings;
    form_.collectExitSettings = [this, collect](TExitSettings& x) {
        if (collect)
            collect(x);
        stock_->beforeExit(x.ToolCheckRowListMat, x.tabSkladListMat);
    };
    buildKassa();
}

// The cash book: its launchers, the report's template and the preview's Excel button (code 5).
void TWorkspace::buildKassa()
{
    try {
        vort::cashreport::installKassaTemplate(form_.State.HomeDir);
    } catch (const std::exception&) {
        // The report names the missing template itself.
    }
    vort::stock::cash::TKassaPlaces k{&form_, form_.ToolBar1, frames_ ? frames_->MService : nullptr, &form_.ModuleSQL,
                                      &form_.State, &messages_, &shell_, preview_};
    k.mainCustomer = [this] { return form_.ComboBoxZakaz->currentText(); };
    k.contractor = [this] { return form_.ComboBoxPodryad->currentText(); };
    k.nameWork = [this] { return EditNameWork->text(); };
    k.saveFolder = [this] { return docFiles_->saveDialogFolder; };
    k.docDate = [this] { return DateEdit->date(); };
    k.customersChanged = [this] { parties_->env().WriteCustomerAndObject(); };
    k.silentPdf = [this] { return export_ && export_->context().silentPdf; };
    k.darkTheme = invoice_->darkTheme;
    k.mergeMobile = [this] { vort::online::CompareZakazAndObject(form_.ModuleSQL); };
    kassa_ = new vort::stock::cash::TKassaWiring(std::move(k), this);
    // "Проданный материал": the sales report over the cash book, which keeps its connection open.
    kassa_->soldMaterials = [this] {
        auto items = [](QComboBox* b) {
            QStringList l;
            for (int i = 0; i < b->count(); ++i)
                l << b->itemText(i);
            return l;
        };
        QWidget* owner = kassa_->ActiveHost ? static_cast<QWidget*>(kassa_->ActiveHost.data()) : &form_;
        vort::stock::openDohodMat(owner, form_.ModuleSQL, messages_, items(form_.ComboBoxZakaz),
                                  items(form_.ComboBoxObject), false);
    };
    // "Мобильная касса": the online services' exchange, the book reloaded after a merge.
    auto mobile = [this](vort::stock::cash::TKassaBook& b) {
        return services_->mobileCash(
            [&b] {
                b.LabelZakaz.clear();
                b.LabelObject.clear();
                b.ReadSQL();
                b.ButtonClearZakazClick();
            },
            [&b] { b.ButtonClearZakazClick(); });
    };
    kassa_->getMobile = [mobile](vort::stock::cash::TKassaBook& b) { mobile(b).NGetMobailClick(); };
    kassa_->postMobile = [mobile](vort::stock::cash::TKassaBook& b) { mobile(b).NPostAndroidClick(); };
    kassa_->mobileAvailable = [this] { return services_->mobileCash().available(); };
    if (frames_) {
        auto optional = frames_->settingsHooks().setOptionalButton;
        frames_->settingsHooks().setOptionalButton = [this, optional](const QString& box, bool visible) {
            if (box == QStringLiteral("CheckBoxKassaBook"))
                kassa_->setButtonVisible(visible);
            else if (optional)
                optional(box, visible);
        };
    }
}
