/*
 * Connects the document commands to the main form: it builds the menu and toolbar actions, feeds
 * dialogs and form state to TDocModelWindow through callbacks, and runs TDocFiles. User commands
 * call takeHeader, then the TDocFiles method, then showHeader, also when the user cancels. A large
 * start document is read in steps: a timer fetches rows in the background while an
 * application-wide event filter watches for input that needs the whole document and completes the
 * rows before that input is delivered.
 */
#include "estimate/files/ui/DocFilesWiring.h"
#include "platform/ui/CommandBoundary.h"

#include "estimate/files/ui/DocFileDialogs.h"
#include "estimate/files/DocFiles.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/files/DocNumbers.h"
#include "estimate/DocGrid.h"
#include "platform/Errors.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"

#include "platform/Failure.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QScrollBar>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

using vort::docfiles::TDocFiles;
using vort::docfiles::TDocModelWindow;

// The order counts: the window adapter and its callbacks come first because TDocFiles is
// constructed on them, and the actions last because their slots use docFiles_.
TDocFilesWiring::TDocFilesWiring(TDocFilesEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), form_(env_.form)
{
    setObjectName(QStringLiteral("DocFilesWiring"));
    TModuleSQL& m = form_.ModuleSQL;
    docWin_ = std::make_unique<TDocModelWindow>(m, env_.grid, env_.st, env_.words);
    docWin_->brigade = &env_.brigadeRows;
    docWin_->header.ComboBoxPodryad = form_.doc.contractor();
    // Asked at each call rather than stored, so it follows the button; without a button nothing
    // counts as savable.
    docWin_->saveButton = [this] { return form_.spdSave && form_.spdSave->isEnabled(); };
    docWin_->saveDialog = [this](const QString& folder, const QString& name, const QString& title) {
        return vort::docfiles::askSaveDocument(form_.doc.window(), folder, name, title);
    };
    docWin_->openDialog = [this](const QString& folder, const QString& filter, const QString& title) {
        return vort::docfiles::askOpenDocument(form_.doc.window(), folder, filter, title);
    };
    docWin_->folderMenu = [this] {
        vort::docfiles::TFolderInput in;
        in.bossDir = form_.CheckBossDir->isChecked();
        return in;
    };
    docWin_->onStopAutosave = [this] { form_.TimerAutosave->stop(); };
    // MRecent is read when the list arrives and is created further down, so no list may be
    // delivered before the menu exists. The full name is needed because this class has its own
    // fillRecentMenu.
    docWin_->onRecentList = [this](const QStringList& list) {
        vort::docfiles::fillRecentMenu(MRecent, list, [this](const QString& caption) {
            takeHeader();
            docFiles_->openRecent(caption);
            showHeader();
        });
    };

    docFiles_ = std::make_unique<TDocFiles>(m, form_.State, env_.messages, *docWin_, *env_.parties);
    // What is typed survives a program that has to end after an error.
    vort::ui::setRescue([this] { return docFiles_->writeRecoveryCopy(QDateTime::currentDateTime()); });

    // File menu: the document commands before "Сохранить".
    QMenu* f = form_.doc.fileMenu();
    // Null for an empty menu, and insertAction with a null position appends.
    QAction* first = f->actions().value(0);
    // Each action goes directly before the same first item, so they appear in the order of the
    // calls.
    auto add = [&](const QString& caption, const QString& name, auto slot) {
        auto* a = new QAction(caption, f);
        a->setObjectName(name);
        f->insertAction(first, a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* create = add(QStringLiteral("Создать"), QStringLiteral("MCreate"), [this] { spdCreateClick(); });
    QAction* open = add(QStringLiteral("Открыть"), QStringLiteral("MOpen"), [this] { spdOpenClick(); });
    // The desktop's standard keys; the menu shows them.
    create->setShortcut(QKeySequence::New);
    open->setShortcut(QKeySequence::Open);
    QAction* draftNew = add(QStringLiteral("Новый черновик"), QStringLiteral("MNewDraft"), [this] { spdNewDdaftClick(); });
    QAction* draftOpen =
        add(QStringLiteral("Открыть черновик"), QStringLiteral("MOpenDraft"), [this] { spdOpenDdaftClick(); });
    MRecent = new QMenu(QStringLiteral("Последние"), f);
    MRecent->setObjectName(QStringLiteral("MLastDoc"));
    f->insertMenu(first, MRecent);
    QAction* saveAs = new QAction(QStringLiteral("Сохранить как..."), f);
    saveAs->setObjectName(QStringLiteral("MSaveKak"));
    saveAs->setShortcut(QKeySequence::SaveAs);
    // Placed right behind the save item. If that is the last one, value() returns null and the
    // action is appended.
    f->insertAction(f->actions().value(f->actions().indexOf(form_.MSave) + 1), saveAs);
    connect(saveAs, &QAction::triggered, this, [this] { spdSaveKakClick(); });
    connect(form_.MSave, &QAction::triggered, this, [this] { spdSaveClick(); });
    connect(form_.spdSave, &QAction::triggered, this, [this] { spdSaveClick(); });

    // Toolbar: document buttons in front of "Сохранить".
    QToolBar* tb = form_.doc.toolBar();
    // The toolbar gets its own action that triggers the menu's, so the command is connected once.
    // Visibility is not shared between the two, which is why the draft list below holds both of
    // each pair.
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
    // The position behind the save button is looked up at this moment, after the other buttons
    // have shifted the indexes.
    tb->insertAction(tb->actions().value(tb->actions().indexOf(form_.spdSave) + 1), kak);
    connect(kak, &QAction::triggered, saveAs, &QAction::trigger);
    // Drafts only when the settings ask for them.
    draftActions_ = {draftNew, draftOpen, spdNewDraft, spdOpenDraft};
    for (QAction* a : draftActions_)
        a->setVisible(false);

    // The recent list is read once the people base is up; autosave and its clean-up.
    TimerDelAutosave = new QTimer(this);
    // Runs once, five seconds after construction.
    TimerDelAutosave->setSingleShot(true);
    TimerDelAutosave->setInterval(5000);
    connect(TimerDelAutosave, &QTimer::timeout, this, [this] {
        // Exceptions must not pass from a slot into the Qt event loop.
        try {
            docFiles_->TimerDelAutosaveTimer();
        } catch (const std::exception&) {
            // The clean-up is tried again at the next start.
        }
    });
    TimerDelAutosave->start();
}

// The rescue callback captures this and uses docFiles_. It is taken back here, while the members
// still exist, and the application filter is removed with the loading.
TDocFilesWiring::~TDocFilesWiring()
{
    stopRowsLoading();
    vort::ui::setRescue({});
}

// Shows the new document only on success; after a cancelled command the header is still put back.
bool TDocFilesWiring::spdCreateClick()
{
    takeHeader();
    const bool ok = docFiles_->createDocument();
    showHeader();
    if (ok)
        newDocumentShown();
    return ok;
}

bool TDocFilesWiring::spdNewDdaftClick()
{
    takeHeader();
    const bool ok = docFiles_->createDraft();
    showHeader();
    if (ok)
        newDocumentShown();
    return ok;
}

bool TDocFilesWiring::spdOpenClick()
{
    takeHeader();
    const bool ok = docFiles_->openDocument();
    showHeader();
    return ok;
}

bool TDocFilesWiring::spdOpenDdaftClick()
{
    takeHeader();
    const bool ok = docFiles_->openDraft();
    showHeader();
    return ok;
}

bool TDocFilesWiring::spdSaveClick()
{
    takeHeader();
    const bool ok = docFiles_->save();
    showHeader();
    return ok;
}

bool TDocFilesWiring::spdSaveKakClick()
{
    takeHeader();
    const bool ok = docFiles_->saveAs();
    showHeader();
    return ok;
}

// False means that the caller must not go on and replace the document.
bool TDocFilesWiring::askSaveChanges()
{
    takeHeader();
    const bool ok = docFiles_->saveQuestion();
    showHeader();
    return ok;
}

bool TDocFilesWiring::openDocument(const QString& path, bool asDraft)
{
    takeHeader();
    // The order of the operands is the rule: nothing is opened until the question about unsaved
    // changes has been settled with true.
    const bool ok = docFiles_->saveQuestion() && docFiles_->OpenMyFile(path, asDraft);
    showHeader();
    return ok;
}

namespace {
// The first screen of a large document, and how many rows each later step reads (a few
// milliseconds of work, so that the window answers between the steps).
constexpr int kFirstScreenRows = 200;
// A document of 5000 rows shows 200 at once and takes three steps for the rest, reaching 2200,
// 4200 and 5000.
constexpr int kRowsPerStep = 2000;
} // namespace

// Like openDocument, but reads only the first screen and leaves the rest to the timer. A loading
// still under way is stopped first, so its steps cannot run into the new document.
bool TDocFilesWiring::openStartDocument(const QString& path)
{
    stopRowsLoading();
    takeHeader();
    const bool ok = docFiles_->saveQuestion() && docFiles_->OpenMyFile(path, false, kFirstScreenRows);
    showHeader();
    if (ok && docWin_->rowsPending()) {
        // Created once and reused. A single shot with no delay fires when control is back in the
        // event loop, so waiting input and painting get their turn between two steps.
        if (!rowsTimer_) {
            rowsTimer_ = new QTimer(this);
            rowsTimer_->setSingleShot(true);
            rowsTimer_->setInterval(0);
            connect(rowsTimer_, &QTimer::timeout, this, &TDocFilesWiring::loadRowsStep);
        }
        // Installed on the application, because a command can arrive through any menu, button or
        // field, not just the grid.
        qApp->installEventFilter(this);
        filtering_ = true;
        rowsTimer_->start();
    }
    return ok;
}

bool TDocFilesWiring::rowsLoading() const { return docWin_->rowsPending(); }

void TDocFilesWiring::loadRowsStep()
{
    try {
        // True means that rows remain, so the next step is scheduled and the filter stays on. At
        // the end or after a failure control falls through to stopRowsLoading.
        if (docFiles_->loadMoreRows(kRowsPerStep)) {
            rowsTimer_->start();
            return;
        }
    } catch (const std::exception& e) {
        // The rows stay pending: a save or an output takes them in and says what fails.
        vort::logLine(QStringLiteral("Reading the document's rows: ") + QString::fromUtf8(e.what()));
    }
    stopRowsLoading();
}

// Ends the background reading but fetches nothing: rows not yet read stay pending. It may be
// called at any time, also when no loading was started.
void TDocFilesWiring::stopRowsLoading()
{
    if (rowsTimer_)
        rowsTimer_->stop();
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
}

// Scrolling, choosing a cell of the grid and typing into it keep to the rows on the screen;
// everything else may reshape or read the whole document.
bool TDocFilesWiring::commandNeedsAllRows(QObject* receiver, QEvent* e) const
{
    // Only input that can start a command is looked at; painting, mouse moves and the rest pass at
    // once.
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    auto* w = qobject_cast<QWidget*>(receiver);
    // Key and mouse events reach the native window before its widget. They are let through here
    // and judged when the widget receives them; a shortcut has no such second pass.
    if (!w)
        return e->type() == QEvent::Shortcut;
    if (qobject_cast<QScrollBar*>(w))
        return false;
    QWidget* view = env_.gridView ? env_.gridView() : nullptr;
    // Outside the grid, or with no grid view known, input counts as a command. Completing the rows
    // too early costs time, while missing a command would let it work on part of the document.
    if (!view || (w != view && !view->isAncestorOf(w)))
        return true;
    if (e->type() == QEvent::MouseButtonPress)
        return false;
    // A double click, context menu, drop or shortcut inside the grid needs the rows; a single
    // press was let through above.
    if (e->type() != QEvent::KeyPress)
        return true;
    const auto* k = static_cast<QKeyEvent*>(e);
    // Shift is left out on purpose: it belongs to capital letters and to extending a selection.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    switch (k->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F2:
        return false;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Inside an open cell editor they change its text only.
        if (auto* items = qobject_cast<QAbstractItemView*>(view); items && w == items->viewport())
            return true;
        return w == view;
    default:
        // Printable text is typing into a cell: "5" passes, while Enter, whose text is a control
        // character, and F5, which has none, need the rows.
        return k->text().isEmpty() || !k->text().at(0).isPrint();
    }
}

// The event itself is never swallowed; it goes on after the rows have been completed. Loading is
// stopped first, so neither a timer step nor this filter can interfere while the rows are read. A
// failure is logged, because an exception must not leave an event filter.
bool TDocFilesWiring::eventFilter(QObject* receiver, QEvent* e)
{
    if (filtering_ && commandNeedsAllRows(receiver, e)) {
        stopRowsLoading();
        try {
            env_.grid.completeRows();
        } catch (const std::exception& err) {
            vort::logLine(QStringLiteral("Reading the document's rows: ") + QString::fromUtf8(err.what()));
        }
    }
    return QObject::eventFilter(receiver, e);
}

// Opens without asking about unsaved changes, so the caller has to have settled that, unlike with
// openDocument.
bool TDocFilesWiring::reloadDocument(const QString& path, bool asDraft)
{
    takeHeader();
    const bool ok = docFiles_->OpenMyFile(path, asDraft);
    showHeader();
    return ok;
}

// Also asks nothing and replaces the current document outright; spdCreateClick is the way that
// lets the user decline.
void TDocFilesWiring::newDocument()
{
    takeHeader();
    docFiles_->CreateNewDoc();
    showHeader();
    newDocumentShown();
}

// Fills the menu only while it is empty. After a failure it stays empty, so the next call tries
// again. The items arrive through the onRecentList callback set in the constructor.
void TDocFilesWiring::fillRecentMenu()
{
    if (!MRecent || !MRecent->isEmpty())
        return;
    try {
        docFiles_->LastDoc();
    } catch (const std::exception&) {
    }
}

vort::docfiles::TFolderResult TDocFilesWiring::documentFolder()
{
    return vort::docfiles::SetDirectoryCustomerAndObject(env_.folderInput(), &form_.ModuleSQL.FDConnectionPeople.db(),
                                                      *env_.parties);
}

// Falls back only on the program's own errors, such as a folder that cannot be worked out; other
// exceptions pass to the caller.
QString TDocFilesWiring::docBaseName(const QString& fallback)
{
    try {
        return documentFolder().outputBase;
    } catch (const vort::AppError&) {
        return fallback;
    }
}

// The header is taken first, so that the base gets what is on the screen. Errors are passed on to
// the caller.
void TDocFilesWiring::writeWorkingBase()
{
    takeHeader();
    docFiles_->WriteSQLparams(false);
}

void TDocFilesWiring::autosaveTick()
{
    takeHeader();
    docFiles_->TimerAutosaveTimer(QDateTime::currentDateTime());
}
