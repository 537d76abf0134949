/*
 * Builds the print and export commands of a document window and manages its extras page. The
 * constructor makes the preview, a context of callbacks and the commands, then hangs each command
 * on the toolbar and in the file menu; a click stores the current page and takes the header before
 * the command runs. The extras page is made on first need inside a scroll box that addExtrasPage
 * creates, so that call has to come before whatever reaches ensureForm2. Its values travel between
 * the page and the document's extras rows: showDocumentExtras loads them, takeExtras stores them.
 */
#include "sheetdocs/writers/ui/OutputWiring.h"
#include "platform/Failure.h"
#include "platform/StoredName.h"

#include "estimate/DocState.h"
#include "sheetdocs/writers/ui/EditFromAktSmeta_frame.h"
#include "platform/Errors.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "sheetdocs/writers/ExportInputs.h"
#include "sheetdocs/writers/ExtrasRows.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "sheetdocs/writers/ui/Form2_frame.h"
#include "dbstore/Settings.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/ui/Launchers.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "sheetdocs/writers/Templates.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vort;

namespace {


} // namespace

// The references bind to what the member env_ holds, not to the parameter it was moved from, so
// env_ has to stay declared before them.
TOutputWiring::TOutputWiring(TOutputEnv env, QObject* parent)
    : QObject(parent), env_(std::move(env)), form_(env_.form), messages_(env_.messages), shell_(env_.shell),
      grid_(env_.grid), st_(env_.st)
{
    setObjectName(QStringLiteral("OutputWiring"));
    buildOutput();
}

// The commands hold the preview, which the window may free after this object.
TOutputWiring::~TOutputWiring() = default;

void TOutputWiring::showDocumentExtras()
{
    // The reader makes the extras page when the document has one.
    if (st_.Form2Exists) {
        // A page made by this very call is already filled; setValues matters for a page left from
        // an earlier document.
        if (TForm2* f = ensureForm2())
            f->setValues(vort::wire::extrasFromRows(env_.extrasRows()));
    }
}

void TOutputWiring::installTemplates()
{
    try {
        vort::writers::installTemplates(form_.State.home().dir());
    } catch (const std::exception&) {
        // The output commands report the missing template themselves.
    }
}

void TOutputWiring::addTemplatesEditor(QComboBox* layouts)
{
    QAction* editAkt = form_.doc.toolBar()->addAction(QStringLiteral("Шаблоны"));
    editAkt->setObjectName(QStringLiteral("spdEditAktSmeta"));
    editAkt->setToolTip(QStringLiteral("Редактирование. Замена нименований в шаблонах"));
    // The settings are fetched at the click, not when the button is made, so the editor works with
    // those current at that moment.
    connect(editAkt, &QAction::triggered, this, [this, layouts] {
        const std::shared_ptr<TAppSettings> ini = settingsOf(form_.State);
        runLauncher(form_.doc.window(), QStringLiteral("spdEditAktSmeta"),
                    [ini, layouts](TDynamic_Form* host) -> QWidget* { return new TEditFromAktSmeta(ini, layouts, host); },
                    messages_);
    });
}

void TOutputWiring::leaveExtras()
{
    // A page not yet made has nothing to leave, so none is created here. A failure is swallowed so
    // that it can't stop the change of tab.
    if (form2_) {
        try {
            form2_->FrameExit();
        } catch (const std::exception&) {
        }
    }
}

void TOutputWiring::enterExtras()
{
    if (TForm2* f = ensureForm2()) {
        f->setFocus();
        f->FrameEnter();
    }
}

void TOutputWiring::takeExtras()
{
    // Without a page the stored rows and the document state stay as they are, so a document whose
    // extras were not opened keeps them.
    if (form2_) {
        vort::wire::extrasIntoRows(form2_->values(), env_.extrasRows());
        form2_->pushToState();
    }
}

void TOutputWiring::buildOutput()
{
    preview_ = new vort::sheet::TFCustomPreview(messages_, shell_, form_.doc.window());
    preview_->setObjectName(QStringLiteral("FCustomPreview"));

    vort::writers::TExportContext ctx;
    ctx.homeDir = form_.State.home().dir();
    ctx.document = &form_.State.document();
    ctx.msgs = &messages_;
    ctx.shell = &shell_;
    ctx.showFirstPage = env_.showFirstPage;
    ctx.writeWorkingBase = env_.writeWorkingBase;
    auto buildName = env_.buildDocBaseName;
    ctx.buildDocBaseName = buildName;
    // After a page switch the output is named after the last opened file; a document never saved
    // has none, and its output would land in the working folder under the bare extension.
    ctx.lastOpenedFile = [this, buildName] {
        return form_.State.document().fileName().isEmpty() ? buildName() : form_.State.document().fileName();
    };
    // The workbook command takes seconds: its stages show in a small window over the document.
    ctx.progress = [this, box = QPointer<QProgressDialog>()](int step, int steps, const QString& text) mutable {
        if (step >= steps) {
            delete box.data();
            return;
        }
        if (!box) {
            box = new QProgressDialog(form_.doc.window());
            box->setObjectName(QStringLiteral("ExcelProgress"));
            box->setWindowTitle(QStringLiteral("Экспорт в формат Excel"));
            box->setCancelButton(nullptr);
            box->setWindowModality(Qt::WindowModal);
            // Without this Qt holds the dialog back for its default delay, and the first stages
            // would pass unseen.
            box->setMinimumDuration(0);
            box->setRange(0, steps);
        }
        box->setLabelText(text);
        box->setValue(step);
        box->show();
        // The export runs in the GUI thread, so the box repaints just when events are processed
        // here. User input is left out, or a click could start a second command inside the running
        // one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Collects the data when a command asks for it, so each call reflects the window and databases
    // as they are then.
    ctx.sources = [this] {
        TModuleSQL& m = form_.ModuleSQL;
        vort::writers::TExportSources s;
        SqlDb& working = m.FDConnectionSmeta.db();
        try {
            s.rows = vort::writers::readSmetaRows(working);
        } catch (const AppError&) {
            // When the working base can't be read, the rows come from the grid on screen, and the
            // output still has its contents.
            s.rows = vort::writers::smetaRowsFromGrid(grid_);
        }
        // The state goes in first; the fields set below then take the window's current values over
        // whatever it held.
        s.header.takeFrom(st_);
        s.header.NumericSmeta = form_.doc.number();
        s.header.EditNameWork = form_.doc.workName();
        // Sheets print the parties in display form (the contractor box lists stored names);
        // their lookups turn the names back.
        auto shown = [](const QString& stored) { return vort::shownName(stored); };
        s.header.ComboBoxZakaz = shown(form_.doc.customer());
        s.header.ComboBoxObject = shown(form_.doc.object());
        s.header.ComboBoxPodryad = shown(form_.doc.contractor());
        // The two callbacks are expected as a pair: the test of the customer's one stands for
        // both.
        if (env_.customerLegalData) {
            s.header.ZCheckBoxUridDan = env_.customerLegalData();
            s.header.MPCheckBoxUridDan = env_.contractorLegalData();
        }
        // Unreadable settings don't stop the output; s.settings then keeps its initial values.
        try {
            s.settings = vort::writers::readSheetSettings(*settingsOf(form_.State));
        } catch (const std::exception&) {
        }
        // A live page goes first, since it may hold edits takeExtras has not yet stored. The rows
        // serve when no page was made, and a document without extras leaves them at their
        // defaults.
        if (form2_)
            s.extras = form2_->values();
        else if (st_.Form2Exists)
            s.extras = vort::wire::extrasFromRows(env_.extrasRows());
        // These are pointers to databases owned elsewhere, so the sources must not be used after
        // the connections go.
        s.working = &working;
        s.koef = &env_.koefDb();
        s.price = &m.FDConnectionPrice.db();
        s.people = &m.FDConnectionPeople.db();
        s.parties = env_.parties;
        // The cash base is optional: a failure gives null here, while an exception from the price
        // or people base goes up to the caller.
        try {
            s.cash = &m.FDConnectionCash.db();
        } catch (const std::exception&) {
            s.cash = nullptr;
        }
        return s;
    };
    export_ = std::make_unique<TExportCommands>(std::move(ctx), grid_, preview_);

    QToolBar* tb = form_.doc.toolBar();
    tb->addSeparator();
    // Each command is a toolbar button and an item of the "Файл" menu above "Выход".
    const QList<QAction*> fileItems = form_.doc.fileMenu()->actions();
    // New items go above the item that precedes "Выход": with "Выход" at index 5 they land before
    // item 4. When "Выход" is first or not found, MExit itself is the mark.
    const int exitAt = int(fileItems.indexOf(form_.MExit));
    QAction* beforeExit = exitAt > 0 ? fileItems[exitAt - 1] : form_.MExit;
    QAction* firstItem = nullptr;
    auto add = [&](const QString& caption, const QString& name, const QString& menuName, const QString& hint,
                   auto slot) {
        // One handler serves the button and the menu item. The page index and the header are
        // refreshed before the command, because both may have changed since the last one.
        auto run = [this, slot] {
            export_->context().pageIndex = form_.doc.currentPage();
            env_.takeHeader();
            (export_.get()->*slot)();
        };
        QAction* a = tb->addAction(caption);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, run);
        auto* m = new QAction(hint, form_.doc.fileMenu());
        m->setObjectName(menuName);
        // Each item is inserted before the same mark, so the menu keeps the order of the add
        // calls.
        form_.doc.fileMenu()->insertAction(beforeExit, m);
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
    // The shortcut sits on the menu item alone; on the toolbar action too, Qt would find it
    // ambiguous and trigger neither. The lookup works because the item is a child of the file
    // menu.
    if (auto* print = form_.doc.fileMenu()->findChild<QAction*>(QStringLiteral("MPrint")))
        print->setShortcut(QKeySequence::Print);
    add(QStringLiteral("PDF"), QStringLiteral("spdPDF"), QStringLiteral("MPDF"), QStringLiteral("Сохранить в PDF"),
        &TExportCommands::spdPDFClick);
    // Placed last because firstItem is known after the first add; the separator sets the group off
    // from the items above.
    form_.doc.fileMenu()->insertSeparator(firstItem);
}

void TOutputWiring::addExtrasPage()
{
    TabSheet3 = new QWidget(form_.doc.window());
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* l = new QVBoxLayout(TabSheet3);
    l->setContentsMargins(0, 0, 0, 0);
    ScrollBoxForm2 = new QScrollArea(TabSheet3);
    ScrollBoxForm2->setObjectName(QStringLiteral("ScrollBoxForm2"));
    // The page stretches with the tab, and scrolling starts once the tab is lower than the page's
    // minimum height.
    ScrollBoxForm2->setWidgetResizable(true);
    l->addWidget(ScrollBoxForm2);
    form_.doc.addPage(TabSheet3, QStringLiteral("Дополнительно"));
}

TForm2Env TOutputWiring::form2Env()
{
    TForm2Env env;
    env.st = &st_;
    env.settings = settingsOf(form_.State);
    env.Calculated1 = env_.Calculated1;
    env.EnableSave = [this] { form_.EnableSave(); };
    // A missing row, a NULL value and a failed query all give nullopt; the page can't tell them
    // apart.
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
    env.documentTab = [this] { return form_.doc.currentPage(); };
    return env;
}

TForm2* TOutputWiring::ensureForm2()
{
    if (form2_)
        return form2_;
    try {
        form2_ = new TForm2(form2Env());
        form2_->setMinimumHeight(470);
        // The scroll box takes ownership of the page here; form2_ is a plain pointer to it.
        ScrollBoxForm2->setWidget(form2_);
        form2_->setValues(vort::wire::extrasFromRows(env_.extrasRows()));
    } catch (const std::exception& e) {
        messages_.error(vort::failureText(e), QStringLiteral("Ошибка"));
        // Cleared so that the next call tries again. If the page had already reached the scroll
        // box, the next setWidget deletes it.
        form2_ = nullptr;
    }
    return form2_;
}

// The extras page in its own window; it returns to its tab afterwards.
void TOutputWiring::spdDopOptionsClick()
{
    TForm2* f = ensureForm2();
    if (!f)
        return;
    // Takes the page out of the scroll box, which would otherwise still count it as its own while
    // the window shows it.
    ScrollBoxForm2->takeWidget();
    showForm2Window(form_.doc.window(), form2_, form2Env());
    // form2_ went by reference, so it is tested again before the scroll box takes the page back.
    if (form2_)
        ScrollBoxForm2->setWidget(form2_);
}

void TOutputWiring::freeForm2()
{
    if (!form2_)
        return;
    // Deletion waits for the event loop, so a handler of the page still running can finish. Values
    // not stored by takeExtras are lost; the next ensureForm2 fills a new page from the rows.
    if (QWidget* w = ScrollBoxForm2->takeWidget())
        w->deleteLater();
    form2_ = nullptr;
}
