/*
 * Ties the stock windows to the main window: it builds the materials list on demand, hands it its
 * databases and settings as callbacks, and takes it down again when it closes. The host widget and
 * the group tree are made once and stay, while the list frame comes and goes, so code that needs
 * the list looks at frame_ at the moment of use. The warehouse and sales windows open through
 * launchInHost with a context filled just before. The kind of store is shared through the view
 * options, which the windows and the list read and the warehouse window also writes. Closing the
 * list stores its view, and the next opening restores it.
 */
#include "stock/ui/StockWiring.h"
#include "estimate/ui/DocumentWindow.h"

#include "stock/ui/DohodMat_frame.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/ui/Icons.h"
#include "platform/ui/FindForm_f.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"
#include "platform/Services.h"
#include "stock/ui/SkladMat_frame.h"
#include "stock/ui/ListMatTake.h"
#include "stock/ui/MemoMat.h"
#include "stock/ui/ListMat_frame.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vort::stock {

using namespace vort::materials;

namespace {

const QString kFilter = QStringLiteral("Файлы Excel (*.xls *.xlsx)");

} // namespace

TStockWiring::TStockWiring(TStockPlaces places, TModuleSQL& module, TMainState& state, IMessageService& msg,
                           IShellService& shell, QObject* parent)
    : QObject(parent), places_(std::move(places)), module_(module), state_(state), msg_(msg), shell_(shell)
{
    setObjectName(QStringLiteral("StockWiring"));
    // One function object serves the list, the warehouse window and the sales report opened from
    // it, so a search from any of these goes through find and its single findGrid_.
    findFn_ = [this](QTableView* grid, std::function<void()> firstRow) { find(grid, std::move(firstRow)); };
    host_ = new QWidget;
    host_->setObjectName(QStringLiteral("ListMatHost"));
    auto* lay = new QVBoxLayout(host_);
    lay->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("ListBoxMat"));
    tree_->setHeaderHidden(true);
    tree_->hide();
    if (places_.spdListMat)
        places_.spdListMat->setVisible(true);
    if (materials::TMaterialsTabView* tab = places_.materialsTab) {
        TLiveMatContext c;
        c.tab = tab;
        c.msg = &msg_;
        // The frame is asked for at each call instead of being stored: the live search is made
        // here, before a list exists, and outlives each list the user closes.
        c.list = [this]() -> TListMat* { return frame_.data(); };
        c.customer = [this] { return places_.doc ? places_.doc->customer() : QString(); };
        c.object = [this] { return places_.doc ? places_.doc->object() : QString(); };
        c.typeStore = [this] { return state_.viewOptions().storeKind(); };
        c.docDate = places_.docDate;
        c.basesChanged = [this] { state_.document().markBasesChanged(); };
        c.askQuantity = [this](const QString& preset) { return askQuantity(preset); };
        live_ = new TLiveMatPick(std::move(c), this);
        TLiveMatPick* live = live_;
        connect(tab, &materials::TMaterialsTabView::nameEditorOpened, live, &TLiveMatPick::onEditor);
        // The list's warehouse sheet follows the stock the materials tab moves.
        connect(tab, &materials::TMaterialsTabView::stockMoved, this, [this](const QString& stockId) {
            // frame_ is null while the list is closed. Nothing needs to be caught up then, since
            // open builds a new frame.
            if (frame_)
                frame_->stockRowChanged(stockId.toLongLong());
        });
        connect(tab, &materials::TMaterialsTabView::liveSearchSwitched, live, &TLiveMatPick::setOption);
    }
    if (QToolBar* bar = places_.doc ? places_.doc->toolBar() : nullptr) {
        QAction* a = bar->addAction(QStringLiteral("Склад"));
        a->setObjectName(QStringLiteral("ToolRasSklad"));
        a->setToolTip(QStringLiteral("Склад материалов"));
        connect(a, &QAction::triggered, this, &TStockWiring::openSklad);
    }
    if (places_.doc) {
        places_.doc->putIntoSide(IDocumentWindow::Side::RatesLeft, tree_);
        places_.doc->putIntoSide(IDocumentWindow::Side::RatesRight, host_);
    }
}

QWidget* TStockWiring::window() const
{
    return places_.doc ? places_.doc->window() : nullptr;
}

// Defined here and not in the header, because destroying findGrid_ needs the complete type of
// TableViewFindGrid, which the header only declares.
TStockWiring::~TStockWiring() = default;

// An empty optional means the box was cancelled. An empty string is a different answer: the user
// confirmed without text, and it is up to the caller to judge it.
std::optional<QString> TStockWiring::askQuantity(const QString& preset)
{
    if (askQuantityHook)
        return askQuantityHook(preset);
    bool ok = false;
    const QString v = QInputDialog::getText(window(), QStringLiteral("Склад материалов"),
                                            QStringLiteral("Введите количество"), QLineEdit::Normal, preset, &ok);
    return ok ? std::optional<QString>(v) : std::nullopt;
}

static QStringList itemsOf(const IDocumentWindow* doc, IDocumentWindow::Party p)
{
    return doc ? doc->partyItems(p) : QStringList();
}

void openDohodMat(QWidget* mainWindow, TModuleSQL& module, const TAppSettings& settings, IMessageService& msg,
                  const QStringList& customers,
                  const QStringList& objects, bool closeCash,
                  const std::function<void(QTableView*, std::function<void()>)>& find)
{
    // The built-in default stands if reading the setting throws, so the report still opens with a
    // usable store kind.
    QString typeStore = QString::fromUtf8(setting::storeKind.def);
    try {
        typeStore = settings.get(setting::storeKind);
    } catch (const std::exception&) {
    }
    launchInHost(mainWindow, QStringLiteral("DohodMat"), QStringLiteral("Доход с продаж материалов"),
                 [&](TDynamic_Form* host) -> QWidget* {
                     TDohodMatContext ctx{[&module]() -> SqlDb& { return module.FDConnectionCash.db(); },
                                          [&module]() -> SqlDb* { return &module.FDConnectionPeople.db(); }, msg};
                     ctx.typeStore = typeStore;
                     ctx.customers = customers;
                     ctx.objects = objects;
                     ctx.find = find;
                     return new TDohodMat(std::move(ctx), host);
                 },
                 msg, HostOptions{true, {}, {}});
    // Runs after launchInHost has returned, because the window's context reaches the cash database
    // through this same connection. A caller that goes on using the connection passes false, as
    // openSoldMaterials does.
    if (closeCash)
        module.FDConnectionCash.close();
}

void TStockWiring::openSklad()
{
    launchInHost(window(), QStringLiteral("FormSkladMat"), QStringLiteral("Склад материалов"),
                 [this](TDynamic_Form* host) -> QWidget* {
                     // The braces fill the two databases and the message service in the order
                     // TSkladMatContext declares them, so reordering those members would break
                     // this call. The service is a reference and has to be bound here; the
                     // remaining members are set by name.
                     TSkladMatContext ctx{[this]() -> SqlDb& { return module_.FDConnectionMat.db(); },
                                          [this]() -> SqlDb& { return module_.FDConnectionSmeta.db(); }, msg_};
                     ctx.homeDir = state_.home().dir();
                     // The store kind of this run is the starting value. A stored setting replaces
                     // it below, and if the settings cannot be read this value remains.
                     ctx.typeStore = state_.viewOptions().storeKind();
                     try {
                         // Unset, the mode of this run holds.
                         const auto settings = settingsOf(state_);
                         if (settings->has(setting::storeKind))
                             ctx.typeStore = settings->get(setting::storeKind);
                     } catch (const std::exception&) {
                     }
                     ctx.storeModeChanged = [this](const QString& mode) {
                         // The running state changes before the setting is written, so a failed
                         // write loses only the memory for the next start. The list's storeMode
                         // callback reads this same state.
                         state_.viewOptions().setStoreKind(mode);
                         try {
                             settingsOf(state_)->set(setting::storeKind, mode);
                         } catch (const std::exception&) {
                             // The mode holds for this run all the same.
                         }
                     };
                     ctx.docDate = places_.docDate;
                     ctx.customer = [this] { return places_.doc ? places_.doc->customer() : QString(); };
                     ctx.basesChanged = [this] { state_.document().markBasesChanged(); };
                     ctx.chooseOpenFile = [host](const QString& folder) {
                         return QFileDialog::getOpenFileName(host, QString(), folder, kFilter);
                     };
                     ctx.chooseSaveFile = [host](const QString& file) {
                         return QFileDialog::getSaveFileName(host, QString(), file, kFilter);
                     };
                     ctx.openFile = [this](const QString& path) { shell_.open(path); };
                     // The report is parented to the warehouse window's host, not to the main
                     // window. It passes true for closeCash, so the cash connection is closed once
                     // the report is done.
                     ctx.openReport = [this, host] {
                         openDohodMat(host, module_, *settingsOf(state_), msg_, itemsOf(places_.doc, IDocumentWindow::Party::Customer),
                                     itemsOf(places_.doc, IDocumentWindow::Party::Object), true,
                                      findFn_);
                     };
                     ctx.find = findFn_;
                     return new TSkladMat(std::move(ctx), host);
                 },
                 msg_, HostOptions{true, {}, {}});
    // The list's warehouse sheet shows what the window changed.
    try {
        // Reached when the warehouse window has been launched and launchInHost has returned.
        // Acting as if the sheet's tab were clicked is needed only if that sheet is the one in
        // view; an error here does not reach the caller.
        if (frame_ && frame_->warehouseDown())
            frame_->tabSkladClick();
    } catch (const std::exception&) {
    }
}

void TStockWiring::find(QTableView* grid, std::function<void()> firstRow)
{
    TFindForm* ff = places_.findForm ? places_.findForm() : nullptr;
    if (!ff)
        return;
    // The target carries only a raw pointer to this adapter. It lives in a member because the
    // search window goes on using it after this function has returned.
    findGrid_ = std::make_unique<vort::frames::TableViewFindGrid>(grid, 0);
    vort::frames::TFindTarget t;
    t.grid = findGrid_.get();
    t.firstRowTool = std::move(firstRow);
    // Over the right end of the lower panel, just above the splitter.
    QWidget* w = window();
    // This test also covers places_.doc used below: window returns null when there is no document
    // window.
    if (!w)
        return;
    const int above = places_.doc->lowerAreaTop();
    // With the main window at x 100 and 1200 wide and a search form 300 wide, x is 100 + 1200 -
    // 300 - 2 = 998, two pixels short of the right edge. With the lower area starting at 600 and a
    // form 150 high, y is 600 - 150 + 40 = 490, so the form's frame position reaches 40 pixels
    // past that line.
    const QPoint at(w->x() + w->width() - ff->width() - 2, above - ff->height() + 40);
    ff->showFor(t, &at);
}

void TStockWiring::openSoldMaterials(QWidget* owner)
{
    openDohodMat(owner, module_, *settingsOf(state_), msg_, itemsOf(places_.doc, IDocumentWindow::Party::Customer),
                 itemsOf(places_.doc, IDocumentWindow::Party::Object), false);
}

// Builds the list frame, connects it and restores its stored view; while a list is open a further
// call does nothing. The frame is shown last, after its rows, tabs and side panel are set up, and
// the launcher action is hidden until closeFrame brings it back.
void TStockWiring::open()
{
    if (frame_)
        return;
    TListMatContext ctx{[this]() -> SqlDb& { return module_.FDConnectionMat.db(); }, msg_, shell_};
    ctx.homeDir = state_.home().dir();
    ctx.tree = tree_;
    ctx.fontSize = [this] { return state_.viewOptions().tableFontSize(); };
    ctx.darkStyle = places_.darkStyle;
    ctx.basesChanged = [this] { state_.document().markBasesChanged(); };
    ctx.storeMode = [this] { return storeModeOf(state_.viewOptions().storeKind()); };
    ctx.chooseOpenFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(window(), QString(), folder, kFilter);
    };
    ctx.chooseSaveFile = [this](const QString& file) {
        return QFileDialog::getSaveFileName(window(), QString(), file, kFilter);
    };
    ctx.showTree = [this](bool on) { showTree(on); };
    ctx.find = findFn_;
    // The frame reports its own closing through this callback, so closeFrame can run while a
    // method of the frame is still on the stack.
    ctx.closed = [this] { closeFrame(); };

    auto* f = new TListMat(std::move(ctx), host_);
    // Made after the main window was dressed: its tools take their icons now (as captions they
    // would wrap over several lines and leave the list little room).
    vort::icons::apply(f);
    const std::pair<const char*, const char*> listTools[] = {
        {"ToolEdit", "accessories-text-editor"}, {"ToolCheckRow", "format-justify-fill"}, {"spb_Vid_mat", "folder"},
        {"ToolImport", "document-open"},         {"ToolSave", "x-office-spreadsheet"},   {"toolCalc", "accessories-calculator"}};
    // Fills in only what the general icon pass left without an icon. A button name that the frame
    // does not have is skipped.
    for (const auto& [name, icon] : listTools)
        if (auto* b = f->findChild<QToolButton*>(QString::fromLatin1(name)); b && b->icon().isNull()) {
            b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    // The taker is made at the first opening and kept for later ones; setList then points it at
    // the new frame. The connection below is made anew each time, because Qt drops the earlier one
    // together with the deleted frame.
    if (!take_) {
        TListMatTakeContext t;
        t.tab = places_.materialsTab;
        t.msg = &msg_;
        t.docKind = places_.docKind;
        t.customer = [this] { return places_.doc ? places_.doc->customer() : QString(); };
        t.object = [this] { return places_.doc ? places_.doc->object() : QString(); };
        t.docDate = places_.docDate;
        t.typeStore = [this] { return state_.viewOptions().storeKind(); };
        t.basesChanged = [this] { state_.document().markBasesChanged(); };
        t.documentEdited = [this] {
            if (places_.doc)
                places_.doc->enableSave();
        };
        t.askQuantity = [this](const QString& preset) { return askQuantity(preset); };
        take_ = new TListMatTake(std::move(t), this);
    }
    take_->setList(f);
    connect(f, &TListMat::materialChosen, take_, &TListMatTake::take);
    host_->layout()->addWidget(f);
    frame_ = f;
    // The resources panel may have been opened or closed while there was no list.
    // setResourcesShown remembers the state for this moment.
    f->setResourcesShown(resourcesShown_);
    const auto settings = settingsOf(state_);
    const bool multi = settings->get(setting::materialsListRowOption);
    const bool sklad = settings->get(setting::materialsListStockTab);
    // These are the two values closeFrame saved from the previous list: the row option and whether
    // the warehouse sheet was down.
    f->openWith(multi, sklad);
    if (places_.doc)
        places_.doc->showSide(IDocumentWindow::Side::RatesRight, true, 450);
    f->show();
    if (places_.spdListMat)
        places_.spdListMat->setVisible(false);
}

void TStockWiring::closeFrame()
{
    if (!frame_)
        return;
    showTree(false);
    {
        // The view has to be read from the frame before frame_ is cleared below.
        const auto settings = settingsOf(state_);
        settings->set(setting::materialsListRowOption, frame_->multiRow());
        settings->set(setting::materialsListStockTab, frame_->warehouseDown());
    }
    frame_->hide();
    // The deletion is deferred because the call may come from the frame itself through ctx.closed;
    // deleting it at once would pull the object from under its running method.
    frame_->deleteLater();
    // The QPointer would clear itself only when the deferred deletion happens. Clearing it now
    // lets open build a new list straight away and keeps the other methods off the dying one.
    frame_ = nullptr;
    if (places_.doc)
        places_.doc->showSide(IDocumentWindow::Side::RatesRight, false);
    if (places_.spdListMat)
        places_.spdListMat->setVisible(true);
}

void TStockWiring::showTree(bool on)
{
    tree_->setVisible(on);
    if (places_.doc)
        places_.doc->showSide(IDocumentWindow::Side::RatesLeft, on, 370);
}

// With no list open both optionals stay as the caller passed them, so the caller can tell "nothing
// to store" from a stored false.
void TStockWiring::beforeExit(std::optional<bool>& toolCheckRow, std::optional<bool>& tabSklad)
{
    if (!frame_)
        return;
    if (frame_->editMode())
        frame_->ToolEditClick(false);
    toolCheckRow = frame_->multiRow();
    tabSklad = frame_->warehouseDown();
}

void TStockWiring::setResourcesShown(bool shown)
{
    // Remembered even without a frame, so that a list opened later starts in the right state.
    resourcesShown_ = shown;
    if (frame_)
        frame_->setResourcesShown(shown);
}

} // namespace vort::stock

namespace vort::stock {

void TStockWiring::refreshLook()
{
    if (frame_)
        frame_->refreshLook();
}

} // namespace vort::stock
