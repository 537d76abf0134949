/*
 * Joins the estimate page, the coefficient panel, the row tools, the brigade page and the live
 * rate search to the document window. Header widgets and TDocState are kept in step by takeHeader
 * and showHeader, one for each direction. An edit goes into the state or the grid, Calculated
 * works out the sums, and showTotals puts them into the header and the rates panel. The
 * constructor makes only the header; buildEstimate must come next, then buildTools, which needs
 * page_, and only then the calls that show a document or apply options. Grid changes also reach
 * the row tools, after which refreshUndo updates the undo button.
 */
#include "estimate/ui/EstimatePageWiring.h"

#include "estimate/tools/ui/BrigadeGrid.h"
#include "estimate/tools/BrigadeView.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/files/DocNumbers.h"
#include "estimate/DocState.h"
#include "platform/Errors.h"
#include "platform/ui/FindForm_f.h"
#include "estimate/ui/EstimatePage.h"
#include "estimate/tools/EstimateWiring.h"
#include "estimate/tools/ui/ExpenseMix_frame.h"
#include "estimate/InWord.h"
#include "dbstore/SettingKeys.h"
#include "estimate/ui/KoefEditor_frame.h"
#include "estimate/ui/KoefFrame.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/ui/Launchers.h"
#include "estimate/LayoutChoice.h"
#include "estimate/tools/ui/LivePriceList.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "estimate/tools/RowTools.h"
#include "estimate/Sections.h"
#include "platform/Services.h"
#include "estimate/Totals.h"

#include <QFileInfo>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vort;
using namespace vort::estimate::tools;

namespace {



} // namespace

// The references are taken from env_, because env is moved from by then; env_ therefore has to be
// initialised before them.
TEstimatePageWiring::TEstimatePageWiring(TEstimateEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), form_(env_.form), grid_(env_.grid), st_(env_.st), words_(env_.words),
      brigadeRows_(env_.brigadeRows), messages_(env_.messages), rates_(env_.rates)
{
    setObjectName(QStringLiteral("EstimatePageWiring"));
    buildHeader();
}

TEstimatePageWiring::~TEstimatePageWiring() = default;

// Down in the cell editor moves into the live-search list; Enter takes the highlighted rate.
bool TEstimatePageWiring::eventFilter(QObject* o, QEvent* e)
{
    // Asked before any widget is touched: when the answer is no, the event simply goes on to its
    // receiver.
    if (env_.eventsAlive && !env_.eventsAlive())
        return false;
    // Only the editor last picked up by onDocTextTyped counts, and only while the list is showing;
    // otherwise the keys keep their usual meaning in the cell.
    if (o == liveEditor_ && e->type() == QEvent::KeyPress && memoPrice_->isVisible()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down) {
            memoPrice_->takeFocusAndStepDown();
            return true;
        }
        // Escape hides the list but is not swallowed, so the editor receives it as well.
        if (key == Qt::Key_Escape)
            memoPrice_->hide();
        // Enter takes the highlighted rate, not the typed fragment.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onRateChosen(memoPrice_->highlighted());
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

// Runs from the constructor, before buildEstimate has made the page, which is why the kind handler
// tests page_.
void TEstimatePageWiring::buildHeader()
{
    QWidget* top = form_.doc.place(IDocumentWindow::Place::Top);
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(4, 2, 4, 2);
    auto* kindPanel = new QWidget(top);
    kindPanel->setObjectName(QStringLiteral("PanelKindNumberDate"));
    auto* k = new QHBoxLayout(kindPanel);
    k->setContentsMargins(0, 0, 0, 0);
    ComboBox3 = new QComboBox(kindPanel);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    // The index of the box is turned into a kind by docKindFromStored, so the captions have to
    // stand in stored order.
    ComboBox3->addItems(docKindCaptions());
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
    connect(spdDopOptions, &QAction::triggered, this, [this] { env_.spdDopOptionsClick(); });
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
    LabelEdit5 = new QLabel(st_.documentTotalLabel, top);
    LabelEdit5->setObjectName(QStringLiteral("LabelEdit5"));
    Edit5 = new QLineEdit(top);
    Edit5->setObjectName(QStringLiteral("Edit5"));
    Edit5->setReadOnly(true);
    Edit5->setAlignment(Qt::AlignRight);
    Edit5->setMaximumWidth(160);
    h->addWidget(LabelEdit5);
    h->addWidget(Edit5);

    LabelSummaWord = new QLabel(form_.doc.place(IDocumentWindow::Place::DocumentClient));
    LabelSummaWord->setObjectName(QStringLiteral("LabelSummaWord"));
    LabelSummaWord->setWordWrap(true);
    form_.doc.place(IDocumentWindow::Place::DocumentClient)->layout()->addWidget(LabelSummaWord);

    auto* nameBox = new QWidget(form_.doc.place(IDocumentWindow::Place::DocumentLeft));
    auto* nl = new QVBoxLayout(nameBox);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->addWidget(new QLabel(QStringLiteral("Наименование работ"), nameBox));
    EditNameWork = new QLineEdit(nameBox);
    EditNameWork->setObjectName(QStringLiteral("EditNameWork"));
    nl->addWidget(EditNameWork);
    form_.setDocLeftWidget(nameBox);

    // activated comes only from the user's pick, so showHeader and forceKindSmeta can set the
    // index without running this.
    connect(ComboBox3, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        // Kept before the state is overwritten: proposeNumber files the number on screen under the
        // kind that is being left.
        const DocKind from = st_.kind;
        st_.kind = docKindFromStored(i);
        st_.kindCaption = ComboBox3->itemText(i);
        // The layout is read from the box, applyDocKind may replace it to suit the kind, and the
        // box is set only if the two then differ.
        st_.layout = form_.doc.docLayout();
        vort::estimate::applyDocKind(st_, true);
        proposeNumber(from);
        if (st_.layout != form_.doc.docLayout())
            form_.doc.setDocLayout(st_.layout);
        if (!st_.DocLoading)
            form_.EnableSave();
        if (page_)
            page_->Calculated();
    });
    connect(DateEdit, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // setDate in showHeader raises this signal too; without the flag, showing a document would
        // count as editing its date.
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
        vort::estimate::toggleDateNumber(st_, down, numberFormat1());
        NumericSmetaWord->setText(st_.NumericSmetaWord);
        // A setting that cannot be written is ignored: the toggle has already taken effect for
        // this document.
        try {
            settingsOf(form_.State)->set(setting::dateNumber, down);
        } catch (const std::exception&) {
        }
        form_.EnableSave();
    });
    // textEdited stays silent on setText, so a number written by showHeader or proposeNumber does
    // not enable saving by itself.
    connect(NumericSmetaWord, &QLineEdit::textEdited, this, [this] { form_.EnableSave(); });
    connect(NumericSmeta, &QLineEdit::textEdited, this, [this] { form_.EnableSave(); });
    connect(EditNameWork, &QLineEdit::textEdited, this, [this] {
        // A typed name of works marks a saved document changed.
        if (!st_.isNewDocument())
            form_.EnableSave();
    });
}

// Fills in a number for the kind now chosen. A number the document already knows for this kind,
// customer and object wins; otherwise it is the last stored one plus one, so 7 gives 8. fromKind
// is the kind left behind, or empty when only the parties may have changed.
void TEstimatePageWiring::proposeNumber(std::optional<DocKind> fromKind)
{
    const QString customer = form_.doc.customer(), object = form_.doc.object();
    const DocKind kind = docKindFromStored(ComboBox3->currentIndex());
    vort::docfiles::TDocModelWindow* doc = env_.docWindow ? env_.docWindow() : nullptr;
    if (!doc)
        return;
    auto& numbers = doc->kindNumbers;
    // The number shown belongs to the kind shown until now: a number typed for it stays with it.
    if (fromKind)
        numbers.shown(*fromKind, NumericSmeta->text(), customer, object, *fromKind != kind);
    else
        numbers.shown(kind, NumericSmeta->text(), customer, object, false);
    QString number;
    if (const auto known = numbers.known(kind, customer, object)) {
        number = *known;
    } else {
        // Stored numbers are looked up by customer and object, so with either one empty there is
        // nothing to count from and the field stays as it is.
        if (customer.isEmpty() || object.isEmpty())
            return;
        try {
            const int last = vort::docfiles::GetLastNumDoc(form_.ModuleSQL.FDConnectionPeople.db(), customer, object,
                                                           kind);
            number = QString::number(last + 1);
        } catch (const AppError&) {
            // No number proposed; the field keeps what it shows.
            return;
        }
        // Remembered, so that going to another kind and back finds this number again without
        // another query.
        numbers.drawn(kind, number, customer, object);
    }
    NumericSmeta->setText(number);
    // The model gets it as well; otherwise the next showHeader would bring back the old number.
    doc->header.NumericSmeta = number;
}

// Copies the document into the widgets. showingHeader_ is up throughout, so the date and template
// handlers do not take the values being filled in for edits.
void TEstimatePageWiring::showHeader()
{
    showingHeader_ = true;
    const auto& h = env_.docWindow()->header;
    NumericSmeta->setText(h.NumericSmeta);
    NumericSmetaWord->setText(st_.NumericSmetaWord);
    // A layout without an item in the box is not selected: stored number 3 needs at least four
    // items, 0 to 3.
    if (storedNumber(st_.layout) < form_.doc.templateCount())
        form_.doc.setDocLayout(st_.layout);
    EditNameWork->setText(h.EditNameWork);
    form_.doc.setPartyText(IDocumentWindow::Party::Customer, h.ComboBoxZakaz);
    form_.doc.setPartyText(IDocumentWindow::Party::Object, h.ComboBoxObject);
    // A new document without a contractor keeps the one in the box, while a saved one shows its
    // empty contractor as it was stored.
    if (!h.ComboBoxPodryad.isEmpty() || st_.isNewDocument() == false)
        form_.doc.setPartyText(IDocumentWindow::Party::Contractor, h.ComboBoxPodryad);
    ComboBox3->setCurrentIndex(storedNumber(st_.kind));
    // Today stands in for a missing date on screen only. The handler returns early, so the state
    // keeps its invalid date until takeHeader reads the box.
    DateEdit->setDate(st_.DateEdit.isValid() ? st_.DateEdit : QDate::currentDate());
    form_.doc.setPageCaption(0, st_.TabSheet1Caption);
    if (form_.showDocumentName)
        form_.showDocumentName(st_.TabSheet1Caption);
    showingHeader_ = false;
    // The document commands go back to the first page by the state alone.
    if (st_.shownPage == 0 && form_.doc.currentPage() != 0)
        form_.doc.showPage(0);
}

// Copies the widgets into the model and the state, and has to run before code that reads the
// header from there. It is more than a copy: loadLanguage at the end may load other words and
// recompute the totals.
void TEstimatePageWiring::takeHeader()
{
    // Unsaved changes are what the save button shows (every edit enables it through TForm1).
    env_.docWindow()->saveOn = form_.doc.saveEnabled();
    auto& h = env_.docWindow()->header;
    h.NumericSmeta = NumericSmeta->text();
    st_.NumericSmetaWord = NumericSmetaWord->text();
    h.EditNameWork = EditNameWork->text();
    h.ComboBoxZakaz = form_.doc.customer();
    h.ComboBoxObject = form_.doc.object();
    h.ComboBoxPodryad = form_.doc.contractor();
    st_.kind = docKindFromStored(ComboBox3->currentIndex());
    st_.kindCaption = ComboBox3->currentText();
    st_.DateEdit = DateEdit->date();
    st_.layout = form_.doc.docLayout();
    env_.takeExtras();
    loadLanguage();
}

// Takes the currency from the rates panel, where a negative value means none and leaves the
// document's own, and loads the matching words for sums. Calling it often is cheap, as it stops
// when the currency has not changed.
void TEstimatePageWiring::loadLanguage()
{
    if (rates_.currency && rates_.currency() >= 0)
        st_.EditValuta = rates_.currency();
    if (st_.EditValuta == languageLoaded_)
        return;
    // Noted before loading, so a file that cannot be read is not tried again until the currency
    // changes.
    languageLoaded_ = st_.EditValuta;
    const QString file = form_.State.home().dir() + QStringLiteral("/Language/") +
                         vort::estimate::languageFileName(st_.EditValuta);
    try {
        words_.LoadFromFile(file);
    } catch (const AppError&) {
    }
    // The words are part of what Calculated1 works with, so the totals are redone, but only once
    // there is a page and an open base to read.
    if (page_ && form_.ModuleSQL.FDConnectionSmeta.connected())
        page_->Calculated();
}

void TEstimatePageWiring::showTotals()
{
    Edit5->setText(numtext::fmtGrouped(st_.documentTotal));
    LabelEdit5->setText(st_.documentTotalLabel);
    LabelSummaWord->setText(st_.SummaWord);
    // In the other layouts an empty list is sent instead of nothing, so the panel is not left with
    // rows from an earlier layout.
    if (rates_.present())
        rates_.totalsChanged(st_.hasMaterialsInRows() ? vort::estimate::materialsSummaryRows(st_)
                                                      : QVector<QStringList>{});
}

// Makes the page and the coefficient panel. The template handler is connected before the page
// exists and therefore tests for it. The row hooks use rowTools_ without a test, so buildTools has
// to follow before a row command can run.
void TEstimatePageWiring::buildEstimate()
{
    connect(&form_.doc, &IDocumentWindow::templateChanged, this, [this](int i) {
        st_.layout = docLayoutFromStored(i);
        if (!page_)
            return;
        // A document being shown brings its own layout and totals; before the working base is
        // open (the settings read at start) there are no totals yet.
        if (showingHeader_ || !form_.ModuleSQL.FDConnectionSmeta.connected()) {
            page_->StringGridDoc->applyLayout(st_.hasMaterialsInRows());
            return;
        }
        vort::estimate::ComboBoxShablonChange(st_, form_.State.viewOptions().tableFontSize(), layoutHooks());
    });
    // A pick from the list closes it: the user view comes back unless the extras page is shown.
    connect(&form_.doc, &IDocumentWindow::templateChosen, this,
            [this] { vort::estimate::ComboBoxShablonCloseUp(st_, layoutHooks()); });
    TModuleSQL& m = form_.ModuleSQL;
    TEstimateHooks hooks;
    hooks.EnableSave = [this] { form_.EnableSave(); };
    hooks.ReadSqlMAT = [this] {
        if (rates_.present())
            rates_.ReadSqlMAT();
    };
    // Once this is set, the page leaves the deletion to the row tools, which journal it. As with
    // the other row hooks, the undo button is refreshed straight afterwards because the journal
    // may have grown.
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
        // The list belongs to the name column; moving up or down within that column does not hide
        // it here.
        if (memoPrice_ && memoPrice_->isVisible() && col != TDocGrid::ColName)
            memoPrice_->hide();
        form_.doc.statusBar()->showMessage(grid_.cell(TDocGrid::ColName, gridRow));
    };
    // The page takes the hooks by value, so assigning to the local object after this line would
    // have no effect on it.
    page_ = new TEstimatePage(m.FDConnectionSmeta.db(), m.FDConnectionPrice.db(), m.FDConnectionPeople.db(), grid_,
                              st_, words_, messages_, hooks);
    page_->setObjectName(QStringLiteral("EstimatePage"));
    form_.setDocumentWidget(page_);
    connect(page_, &TEstimatePage::totalsChanged, this, &TEstimatePageWiring::showTotals);

    koef_ = new TKoefPanel(m.FDConnectionPeople.db(), m.FDConnectionSmeta.db(), st_, messages_);
    koef_->setObjectName(QStringLiteral("KoefPanel"));
    form_.setDocLeftWidget(koef_);
    connect(koef_, &TKoefPanel::koefChanged, this, [this](bool markChanged, bool recompute) {
        if (markChanged)
            form_.EnableSave();
        // Both totals steps read the coefficient base, so the full Calculated is needed.
        if (recompute)
            page_->Calculated();
    });

    // Context menu of the grid: copy and paste of rates, delete.
    QTableView* g = page_->StringGridDoc;
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is made afresh each time and its items are enabled by what the row tools report at
    // that moment. A menu closed without a choice returns null, which matches none of the actions.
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
            rowTools_->copyRates(rows.first, rows.second);
        } else if (chosen == paste) {
            // The paste goes into the grid without the view's knowledge, so the view is reloaded
            // here. Deletion needs no such step, since the page's own command reloads and also
            // asks the question.
            rowTools_->pasteRates();
            reloadGrid();
            form_.EnableSave();
        } else if (chosen == del) {
            page_->ToolDeleteRowDocClick();
        }
        refreshUndo();
    });
}

// Only displays what the grid and the state hold. Anything that changes the sums must have
// recomputed them before calling it.
void TEstimatePageWiring::reloadGrid()
{
    page_->StringGridDoc->reloadDocument();
    page_->showTotals();
    showTotals();
}

// Uses page_ and so must run after buildEstimate. The coefficient base is given to the tools as a
// function, so they follow the document when it moves to another set.
void TEstimatePageWiring::buildTools()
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
    // The undo base is handed over as a function too, so creating the tools does not ask for it.
    // The captured m refers to the form's own module, not to a local object, and stays valid after
    // this method returns.
    rowTools_ = std::make_unique<TRowTools>([&m]() -> SqlDb& { return m.FDConnectionReturnAction.db(); }, grid_, st_,
                                            brigadeRows_, estimateHooks(ctx));
    brigView_ = std::make_unique<TBrigadeView>(brigadeRows_, brigadeHooks(ctx));

    // Undo, search and the options stand before the first/last row tools, which a narrow window
    // pushes into the toolbar's overflow first.
    ToolReturn = new QAction(QStringLiteral("Отменить"), page_->ToolBar2);
    page_->ToolBar2->insertAction(page_->ToolFirstRowDoc, ToolReturn);
    ToolReturn->setObjectName(QStringLiteral("ToolReturn"));
    // Ctrl+Z undoes in the grid (a cell editor undoes its own typing first).
    ToolReturn->setShortcut(QKeySequence::Undo);
    ToolReturn->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With this shortcut context the keys work only inside widgets that own the action. The grid
    // is not a child of the toolbar, so the page has to own it as well.
    page_->addAction(ToolReturn);
    connect(ToolReturn, &QAction::triggered, this, &TEstimatePageWiring::ToolReturnClick);

    brigPage_ = new TBrigadePage(*brigView_, messages_);
    brigPage_->setObjectName(QStringLiteral("TabSheet2"));
    form_.doc.addPage(brigPage_, QStringLiteral("Для бригады"));
    connect(brigPage_, &TBrigadePage::koefModeChosen, this, [this] {
        if (rates_.present())
            rates_.koefModeChosen();
        // Passing the page already shown runs its branch again and so refills the brigade grid in
        // the new mode.
        pageChanged(form_.doc.currentPage());
    });
    connect(brigPage_, &TBrigadePage::rateModeChosen, this, [this] {
        if (rates_.present())
            rates_.rateModeChosen();
        // In an inactive window nothing is refilled now; the mode is picked up when the brigade
        // page is next entered.
        if (form_.isActiveWindow())
            pageChanged(form_.doc.currentPage());
    });

    live_ = std::make_unique<TLiveRateSearch>();
    options_ = std::make_unique<TSmetaOptions>();
    // A child of the window and not of the grid, so it can reach beyond the grid's edges;
    // onDocTextTyped converts its position to match.
    memoPrice_ = new TLivePriceList(form_.doc.window());
    memoPrice_->setObjectName(QStringLiteral("MemoPrice"));
    memoPrice_->hide();
    connect(memoPrice_, &TLivePriceList::rateChosen, this, &TEstimatePageWiring::onRateChosen);
    // With a delegate of another type there is no text signal, and the live search simply does not
    // start.
    if (auto* d = qobject_cast<TDocCellDelegate*>(page_->StringGridDoc->itemDelegate()))
        connect(d, &TDocCellDelegate::editText, this, &TEstimatePageWiring::onDocTextTyped);
}

// Called from many places, some of which can run before the tools are built, hence the first test.
void TEstimatePageWiring::refreshUndo()
{
    if (!ToolReturn || !rowTools_)
        return;
    // A home without the undo base has nothing to undo: the base is made by the first action the
    // journal keeps, not by asking (a first start does not wait for it before its first paint).
    const TSqlConnection& undoBase = form_.ModuleSQL.FDConnectionReturnAction;
    if (!undoBase.connected() && !QFileInfo::exists(undoBase.fileName())) {
        ToolReturn->setEnabled(false);
        ToolReturn->setToolTip(HintIdle);
        return;
    }
    // A journal that cannot be read switches the button off and does not break into the edit that
    // led here.
    try {
        const TUndoButton b = rowTools_->undoButton();
        ToolReturn->setEnabled(b.enabled);
        ToolReturn->setToolTip(b.hint);
    } catch (const std::exception&) {
        ToolReturn->setEnabled(false);
    }
}

// An undo with nothing to take back only beeps. The view is reloaded in each case, also after an
// error, so it shows what the grid really holds.
void TEstimatePageWiring::ToolReturnClick()
{
    try {
        if (!rowTools_->undo())
            QApplication::beep();
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
    }
    reloadGrid();
    // An undone delete brings the rows' materials back into the materials list.
    if (rates_.present())
        rates_.ReadSqlMAT();
    refreshUndo();
}

// st_.shownPage still names the page being left when this starts, which is how leaving the extras
// page is noticed. The index may equal the page shown, when a brigade mode change asks for a
// refill.
void TEstimatePageWiring::pageChanged(int index)
{
    // The views have switched the layout for the page already (their handler is connected first).
    // Leaving the extras page keeps its sign-off choices for the next document.
    if (st_.shownPage == 2 && index != 2)
        env_.leaveExtras();
    st_.shownPage = index;
    if (index == 1) {
        // From now on Calculated1 is given the brigade rows, until the return to the document
        // withdraws them.
        page_->setBrigadeGrid(&brigadeRows_);
        // The brigade grid follows the document's columns; its name column leaves room for the
        // coefficient and customer columns the document grid does not have.
        QTableView* d = page_->StringGridDoc;
        const QVector<int> bw = brigadeDesignWidths();
        // The three extra columns are paid for by the name column, down to 150. If they take 180
        // together, a name column of 400 becomes 220, while one of 300 would become 120 and is
        // held at 150.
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
        // Withdrawn before the totals run, so they are worked out for the document without the
        // brigade rows.
        page_->setBrigadeGrid(nullptr);
        page_->Calculated();
    } else if (index == 2) {
        env_.enterExtras();
    }
}

// Loads the candidates from the table the rates panel shows and keeps its name in liveTable_, by
// which onDocTextTyped notices that the panel has moved to another list.
void TEstimatePageWiring::openLiveSearch()
{
    if (!options_->CheckBoxLiveSearch || !rates_.present())
        return;
    // Other lists (server list, materials) keep the candidates of the last rate list.
    if (!isRateTable(rates_.priceTable()) && live_->isOpen())
        return;
    try {
        liveTable_ = rates_.priceTable();
        live_->open(form_.ModuleSQL.FDConnectionPrice.db(), liveTable_);
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
    }
}

// Runs at each change of text in a cell editor. The row it receives is the view's and is converted
// first, because the grid and the state count rows differently from the model.
void TEstimatePageWiring::onDocTextTyped(int col, int viewRow, const QString& text)
{
    const int r = TDocGridModel::gridRow(viewRow);
    if (!liveSearchApplies(grid_, col, r, options_->CheckBoxLiveSearch)) {
        memoPrice_->hide();
        return;
    }
    // The candidates follow the list the rates panel loaded last.
    if (!live_->isOpen() || (liveTable_ != rates_.priceTable() && isRateTable(rates_.priceTable())))
        openLiveSearch();
    // Down in the cell editor moves into the list; Enter takes the highlighted rate.
    QWidget* editor = page_->StringGridDoc->indexWidget(page_->StringGridDoc->model()->index(viewRow, col));
    // If the view has no widget for this cell, the focused one is tried; the test below accepts it
    // only when it lies inside the grid.
    if (!editor)
        editor = QApplication::focusWidget();
    // An editor already being watched is skipped, so the filter is installed once and not at each
    // keystroke.
    if (editor && editor != liveEditor_ && page_->StringGridDoc->isAncestorOf(editor)) {
        liveEditor_ = editor;
        editor->installEventFilter(this);
    }
    // takeRate works on the state, so the row being typed in is made current before a rate can be
    // chosen.
    st_.CurDocRow = r;
    QTableView* g = page_->StringGridDoc;
    QRect cell = g->visualRect(g->model()->index(viewRow, TDocGrid::ColName));
    // visualRect answers in viewport coordinates, while the list is placed in those of the window.
    cell.moveTopLeft(g->viewport()->mapTo(form_.doc.window(), cell.topLeft()));
    // A cell 180 wide gets a list of 300, and one of 420 a list of 420.
    memoPrice_->placeUnder(cell, std::max(cell.width(), 300));
    memoPrice_->showFor(*live_, text);
}

// Puts the chosen rate into the current row. The name is empty when nothing was highlighted, and
// then only the list is closed.
void TEstimatePageWiring::onRateChosen(const QString& name)
{
    memoPrice_->hide();
    if (name.isEmpty() || !rates_.present())
        return;
    TTakeRateInput in;
    in.name = name;
    in.tables = rates_.rateTables();
    in.valuta = st_.EditValuta;
    TTakeRateResult res;
    TModuleSQL& m = form_.ModuleSQL;
    try {
        // Close the editor first so that the typed text does not overwrite the rate's name.
        page_->StringGridDoc->discardEditor();
        page_->StringGridDoc->setFocus();
        // Taking the rate goes through the row tools, like the other row commands, and not
        // directly to the grid.
        rowTools_->runRowCommand([&] {
            res = takeRate(grid_, st_, m.FDConnectionPrice.db(), m.FDConnectionSmeta.db(), in);
        });
    } catch (const AppError& e) {
        messages_.error(e.message(), e.caption());
    }
    if (!res.found)
        return;
    // The materials list is read again only if the rate brought materials with it.
    if (res.materialsAdded > 0)
        rates_.ReadSqlMAT();
    form_.EnableSave();
    // The sums come before reloadGrid, which displays them but does not compute them.
    page_->Calculated();
    reloadGrid();
    page_->StringGridDoc->goToCell(TDocGrid::ColName, st_.CurDocRow);
    refreshUndo();
}

// Does nothing while the toggle is up, so a number word typed by hand is kept.
void TEstimatePageWiring::numberWordFromDate()
{
    if (!st_.spdDateNumericSmetaWord)
        return;
    st_.DateEdit = DateEdit->date();
    vort::estimate::DateEditChange(st_, numberFormat1());
    NumericSmetaWord->setText(st_.NumericSmetaWord);
}

// Brings the views to a new document. The columns are laid out before documentLoaded fills them
// and runs the totals, and showTotals comes after that. A coefficient panel that cannot be rebuilt
// does not keep the document from being shown.
void TEstimatePageWiring::newDocumentShown()
{
    numberWordFromDate();
    try {
        koef_->rebuild();
    } catch (const std::exception&) {
    }
    page_->StringGridDoc->applyLayout(st_.hasMaterialsInRows());
    page_->documentLoaded();
    if (rates_.present())
        rates_.ReadSqlMAT();
    showTotals();
    refreshUndo();
}

// Answers true when the settings cannot be read, so a date can still be turned into a number word.
bool TEstimatePageWiring::numberFormat1() const
{
    try {
        return settingsOf(form_.State)->get(setting::dayMonthYearNumber);
    } catch (const std::exception&) {
        return true;
    }
}

void TEstimatePageWiring::buildOptionsMenu()
{
    PopupMenuSmeta = new QMenu(QStringLiteral("Смета"), form_.doc.window());
    PopupMenuSmeta->setObjectName(QStringLiteral("PopupMenuSmeta"));
    struct Item {
        SmetaOption o;
        QString caption;
    };
    // The order counts: the menu handler below picks the live search, duplicate and sorting items
    // by their positions 1, 2 and 3. A new option belongs at the end, or those positions have to
    // be changed with it.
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
        // triggered is raised by the user and not by setChecked, so putting the ticks in place
        // before the menu opens does not run optionClicked.
        connect(a, &QAction::triggered, this, [this, a](bool on) { optionClicked(a->data().toInt(), on); });
        optionItems_ << a;
    }
    connect(PopupMenuSmeta, &QMenu::aboutToShow, this, [this] {
        // Applied before the ticks are read, since it may change the options they show.
        options_->applyPopupRule();
        for (QAction* a : optionItems_) {
            const auto o = SmetaOption(a->data().toInt());
            a->setChecked(options_->checked(o));
        }
        QAction* live = optionItems_.value(1);
        QAction* dup = optionItems_.value(2);
        QAction* sort = optionItems_.value(3);
        env_.optionsMenuShown(live, dup, sort);
    });
    // Goes in front of the second menu. With fewer than two menus value(1) is null, and insertMenu
    // then appends.
    form_.doc.menuBar()->insertMenu(form_.doc.menuBar()->actions().value(1), PopupMenuSmeta);
    auto* b = new QAction(QStringLiteral("Параметры"), page_->ToolBar2);
    page_->ToolBar2->insertAction(page_->ToolFirstRowDoc, b);
    b->setObjectName(QStringLiteral("spdMenuSmeta"));
    connect(b, &QAction::triggered, this, [this] { env_.showOptionsMenu(PopupMenuSmeta); });
}

// Stores the new value first, because toggleSearchOption reads the whole set of options to decide
// what to write and which candidates or price journal to open or close.
void TEstimatePageWiring::optionClicked(int option, bool checked)
{
    const auto o = SmetaOption(option);
    options_->checked(o) = checked;
    const TOptionOutcome r = toggleSearchOption(*options_, o);
    try {
        settingsOf(form_.State)->writeSwitch(setting::viewOptions, r.settingName, r.settingValue);
    } catch (const std::exception&) {
        // The option works for this run all the same.
    }
    if (r.openCandidates)
        openLiveSearch();
    if (r.closeCandidates) {
        live_->close();
        memoPrice_->hide();
    }
    // The page works with its own copies of these two switches, so they are copied after each
    // change, here and in applyStartOptions.
    page_->CheckBoxGotoFocus = options_->CheckBoxGotoFocus;
    page_->CheckBoxAllControlPrice = options_->CheckBoxAllControlPrice;
    optionsApplied();
    env_.journalPriceOption(r.createJournalPrice, r.freeJournalPrice);
}

void TEstimatePageWiring::installLanguageFiles()
{
    try {
        vort::estimate::installLanguageFiles(form_.State.home().dir());
    } catch (const AppError&) {
        // The built-in word list stays.
    }
}

// The options that the parts outside the estimate follow.
void TEstimatePageWiring::optionsApplied()
{
    if (rates_.present() && rates_.optionsChanged)
        rates_.optionsChanged(options_->CheckBoxControlPrice, options_->CheckBoxSortWork);
}

// The panel reports an AppError from loading its rows by itself. What arrives here comes from
// outside that step, such as finding the coefficient base, and is dropped so that the caller can
// finish showing the document.
void TEstimatePageWiring::rebuildKoefPanel()
{
    try {
        koef_->rebuild();
    } catch (const std::exception&) {
    }
}

void TEstimatePageWiring::captionChanged(const QString& caption)
{
    form_.doc.setPageCaption(0, caption);
    if (form_.showDocumentName)
        form_.showDocumentName(caption);
    // A new caption can come with a first save or a save under another name, after which the
    // document has a coefficient set of its own. If the set is the same, followDocument returns at
    // once.
    try {
        koef_->followDocument();
    } catch (const std::exception&) {
    }
}

void TEstimatePageWiring::koefSetMoved()
{
    // The panel changes over first, so that it edits the set which the totals then read.
    rebuildKoefPanel();
    page_->Calculated();
}

// Brings the views to a document that has just been put into the state and the grid. The steps
// build on each other: currency, header, columns, rows with totals, and then the panels around
// them.
void TEstimatePageWiring::documentApplied()
{
    // Has to precede loadLanguage, which reads the currency back from the panel; the other way
    // round, the previous document's currency would end up in this one.
    if (rates_.setCurrency)
        rates_.setCurrency(st_.EditValuta);
    loadLanguage();
    showHeader();
    if (env_.showExtras)
        env_.showExtras();
    page_->StringGridDoc->applyLayout(st_.hasMaterialsInRows());
    page_->documentLoaded();
    rebuildKoefPanel();
    // The journal describes rows of the document before this one, so undoing from it would change
    // the wrong document.
    rowTools_->clearJournal();
    if (rates_.present())
        rates_.ReadSqlMAT();
    showTotals();
    refreshUndo();
}

// Shows only the header and the bare grid. Totals, coefficients, materials and the undo button are
// left to newDocumentShown.
void TEstimatePageWiring::documentReset()
{
    showHeader();
    page_->StringGridDoc->reloadDocument();
    rowTools_->clearJournal();
}

// The layout choice: grid columns, the kind it forces and the totals at once.
vort::estimate::TLayoutChangeHooks TEstimatePageWiring::layoutHooks()
{
    vort::estimate::TLayoutChangeHooks h;
    // The description passed in is not used; the view works out its columns from the state.
    h.applyGrid = [this](const vort::estimate::TLayoutGrid&) {
        page_->StringGridDoc->applyLayout(st_.hasMaterialsInRows());
    };
    h.forceKindSmeta = [this] {
        // Setting the index does not raise activated, so the kind's handler does not run and the
        // rules of the kind are applied directly.
        ComboBox3->setCurrentIndex(storedNumber(DocKind::Estimate));
        vort::estimate::applyDocKind(st_, false);
    };
    h.pageCount = [this] { return form_.doc.pageCount(); };
    h.removeKsPage = [this] {
        if (env_.removeActsPage)
            env_.removeActsPage();
    };
    h.fitNameColumn = [this] { page_->StringGridDoc->ColWidthDocName(); };
    h.materialsShown = [this] { return rates_.present() && rates_.materialsShown(); };
    h.ReadSqlMAT = [this] { rates_.ReadSqlMAT(); };
    h.Calculated2 = [this] { page_->Calculated2(); };
    h.Calculated1 = [this] { page_->Calculated1(); };
    h.showUserView = [this] {
        if (env_.PopViewUserClick)
            env_.PopViewUserClick();
    };
    h.EnableSave = [this] { form_.EnableSave(); };
    return h;
}

// A size of zero or less becomes 9. Rows are 14 higher than the font size, so 9 gives 23 and 12
// gives 26. The default height is set before fitRowHeights adjusts the rows, and the brigade grid
// gets the same size.
void TEstimatePageWiring::applyGridFontSize(int size)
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
    brigPage_->StringGridBrig->setTableFontSize(size);
}

// Takes over the stored options at start without writing them back, so it does not go through
// optionClicked.
void TEstimatePageWiring::applyStartOptions(const TEstimateStartOptions& o)
{
    options_->CheckBoxGotoFocus = o.gotoFocus;
    options_->CheckBoxLiveSearch = o.liveSearch;
    options_->CheckBoxControlPrice = o.controlPrice;
    options_->CheckBoxSortWork = o.sortWork;
    options_->CheckBoxAllControlPrice = o.allControlPrice;
    // The rule may change the options, so it comes before the copies handed to the page and the
    // rates panel.
    options_->applyPopupRule();
    page_->CheckBoxGotoFocus = options_->CheckBoxGotoFocus;
    page_->CheckBoxAllControlPrice = options_->CheckBoxAllControlPrice;
    optionsApplied();
    // setChecked does not raise triggered, so the flag in the state is set by hand on the next
    // line and the number word is then worked out from it.
    spdDateNumericSmetaWord->setChecked(o.dateNumberWord);
    st_.spdDateNumericSmetaWord = o.dateNumberWord;
    numberWordFromDate();
}

// The view gets the mode before the buttons are set, so whatever they set off already finds it in
// place.
void TEstimatePageWiring::setBrigadeSettings(bool koefMode, const QString& koef)
{
    brigView_->mode.koefMode = koefMode;
    brigView_->mode.EditKoefBrig = koef;
    brigPage_->RadioButtonKoefBrig->setChecked(koefMode);
    brigPage_->RadioButtonRasBrig->setChecked(!koefMode);
    brigPage_->EditKoefBrig->setText(koef);
}

void TEstimatePageWiring::brigadeSettings(bool& koefMode, QString& koef) const
{
    koefMode = brigPage_->RadioButtonKoefBrig->isChecked();
    koef = brigPage_->EditKoefBrig->text();
}

// The toggle is not asked here: the field shows whatever word DateEditChange leaves in the state.
void TEstimatePageWiring::numberFormatChanged()
{
    st_.DateEdit = DateEdit->date();
    vort::estimate::DateEditChange(st_, numberFormat1());
    NumericSmetaWord->setText(st_.NumericSmetaWord);
}

void TEstimatePageWiring::addKoefEditor()
{
    auto* editKoef = new QPushButton(QStringLiteral("Редактировать коэффициенты"));
    editKoef->setObjectName(QStringLiteral("spdEditorKoef"));
    form_.setDocLeftWidget(editKoef);
    // The context is filled at each click and not once, so the editor gets the base of the
    // document open at that time.
    connect(editKoef, &QPushButton::clicked, this, [this] {
        TKoefEditorContext c;
        c.koefDb = &page_->koefDb();
        c.msg = &messages_;
        // Shared by the two callbacks below: the one that builds the frame writes the number of
        // rows, the other reads it. As a shared pointer it outlives this handler's local
        // variables.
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
            // A document that was never saved is not marked changed by this callback.
            if (!st_.isNewDocument())
                form_.EnableSave();
        };
        // 1 is the id of the "В том числе" button.
        c.afterDeleteAll = [this] { koef_->RadioGroupNDSClick(1); };
        showKoefEditor(form_.doc.window(), c);
        // The document's panel shows rows it read before the editor opened, so it is rebuilt, and
        // the totals follow from the same set.
        rebuildKoefPanel();
        page_->Calculated();
    });
}

void TEstimatePageWiring::addCalculators()
{
    QMenu* calc = new QMenu(QStringLiteral("Калькуляторы"), form_.doc.window());
    QMenu* help = form_.doc.helpMenu();
    // Without a help menu the place is null, and insertMenu then puts the calculators at the end.
    form_.doc.menuBar()->insertMenu(help ? help->menuAction() : nullptr, calc);
    QAction* mix = calc->addAction(QStringLiteral("Расчет строительных смесей"));
    mix->setObjectName(QStringLiteral("MExpenseMix"));
    connect(mix, &QAction::triggered, this, [this] {
        runLauncher(form_.doc.window(), QStringLiteral("FExpenseMix"),
                    [this](TDynamic_Form* h) -> QWidget* { return new TExpenseMix(messages_, h); }, messages_);
    });
}

void TEstimatePageWiring::addFindAction(std::function<TFindForm&()> findForm)
{
    // Kept as a member because the search target below holds only a bare pointer to it.
    findGrid_ = std::make_unique<vort::frames::TableViewFindGrid>(page_->StringGridDoc, 0);
    auto* find = new QAction(QStringLiteral("Найти"), page_->ToolBar2);
    page_->ToolBar2->insertAction(page_->ToolFirstRowDoc, find);
    find->setObjectName(QStringLiteral("spdFind"));
    find->setShortcut(QKeySequence::Find);
    // The form is asked for at each use, not when the action is made. The search starts from the
    // name column.
    connect(find, &QAction::triggered, this, [this, findForm = std::move(findForm)] {
        vort::frames::TFindTarget t;
        t.grid = findGrid_.get();
        t.column = [] { return int(TDocGrid::ColName); };
        t.firstRowTool = [this] { page_->ToolFirstRowDocClick(); };
        findForm().showFor(t);
    });
}

// takeHeader comes first so that the kind, the number word and the date read from the state are
// those on screen. Through it this call may also recompute the totals.
vort::docfiles::TFolderInput TEstimatePageWiring::folderInput()
{
    takeHeader();
    vort::docfiles::TFolderInput in;
    in.kind = st_.kind;
    in.numberWord = st_.NumericSmetaWord;
    in.number = NumericSmeta->text();
    in.date = st_.DateEdit;
    in.nameWork = EditNameWork->text();
    in.customer = form_.doc.customer();
    in.object = form_.doc.object();
    in.isDraft = form_.State.document().isDraft();
    // The hook receives the input last, with the header fields already filled in.
    if (env_.folderMenu)
        env_.folderMenu(in);
    return in;
}
