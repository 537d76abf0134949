/*
 * Connects the scheme window, the side panel with its totals, the estimate page and the document
 * window. Scheme changes arrive through the form's hooks: refillLink creates, refills or frees the
 * panel, and the panel reads its figures back from the form. In the other direction a clicked
 * figure goes through pushQuantity into the current estimate row. newDocument and documentOpened
 * reset this state when the document changes, and kept_ carries rows of a scheme file that failed
 * to read. The panel exists only while there are schemes, so its users check link_ first.
 */
#include "schemes/ui/SchemesWiring.h"
#include "estimate/ui/DocumentWindow.h"
#include "dbstore/MainState.h"

#include "estimate/DocGrid.h"
#include "estimate/ui/DocGridModel.h"
#include "estimate/ui/DocGridView.h"
#include "estimate/DocState.h"
#include "schemes/ElectroSheet.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "workbook/Workbook.h"
#include "estimate/ui/EstimatePage.h"
#include "schemes/ui/FormShem_f.h"
#include "estimate/GridEdit.h"
#include "schemes/ui/LinkShem_frame.h"
#include "schemes/SchemeStore.h"
#include "platform/Services.h"
#include "dbstore/SqlConnection.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <utility>
#include <QMenu>
#include <QTabBar>
#include <QToolBar>

namespace vort::schemes::ui {

namespace {
const QString kFilter = QStringLiteral("Файлы схем (*.schm)");
}

// p_.shema and p_.messages are dereferenced here and must be set. The document window, page and
// preview may be null, and what depends on them is then left out.
TSchemesWiring::TSchemesWiring(TSchemesPlaces places, QObject* parent) : QObject(parent), p_(std::move(places)) {
    setObjectName(QStringLiteral("SchemesWiring"));
    askOpenFile = [this](const QString& file) {
        return QFileDialog::getOpenFileName(p_.doc ? p_.doc->window() : nullptr, QString(), file, kFilter);
    };
    // A dialog object is used so that the default suffix can be set: a typed name without an
    // extension gets .schm. Cancelling gives an empty string.
    askSaveFile = [this](const QString& file) {
        QFileDialog d(form_, QString(), file, kFilter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("schm"));
        d.selectFile(file);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    // nullopt means cancelled, which keeps it apart from an empty text confirmed with OK.
    askText = [this](const QString& caption, const QString& prompt, const QString& text) -> std::optional<QString> {
        bool ok = false;
        const QString t = QInputDialog::getText(form_, caption, prompt, QLineEdit::Normal, text, &ok);
        return ok ? std::optional<QString>(t) : std::nullopt;
    };

    TFormShemHooks h;
    h.EnableSave = [this] {
        if (p_.EnableSave)
            p_.EnableSave();
    };
    // The hooks look up the ask functions at each call instead of copying them, so a function
    // replaced later takes effect. openSchemeFile depends on this.
    h.askOpenFile = [this](const QString& f) { return askOpenFile(f); };
    h.askSaveFile = [this](const QString& f) { return askSaveFile(f); };
    h.askText = [this](const QString& c, const QString& pr, const QString& t) { return askText(c, pr, t); };
    h.electroOutput = [this](int action) { electroOutput(action); };
    h.schemesChanged = [this](const QStringList& names, int item) { refillLink(names, item); };
    // While kept_ has rows, the document still carries schemes that could not be read. Once the
    // form reports them replaced, they are dropped.
    h.keepsRows = [this] { return !kept_.isEmpty(); };
    h.rowsReplaced = [this] { kept_.clear(); };
    h.activeChanged = [this](int item) {
        if (!link_)
            return;
        // setCurrentIndex does not emit the list's activated signal, so the figures are refreshed
        // by the explicit call after it.
        link_->ComboBoxGiper->setCurrentIndex(item);
        link_->ComboBoxGiperCloseUp();
    };
    form_ = new TFormShem(*p_.shema, p_.homeDir, *p_.messages, h, p_.doc ? p_.doc->window() : nullptr);
    // The form's parent is the document window, which may delete it before this object goes. The
    // destructor therefore deletes through formAlive_, not through form_.
    formAlive_ = form_;
    // The preview's Excel button with code 4 writes the list again and opens it.
    preview_ = p_.preview;
    if (preview_)
        preview_->setExcelAction(4, [this] { electroOutput(2); });
    form_->hide();

    if (p_.page) {
        // The panel's section button goes with the estimate's own: enabled together, same mode.
        connect(p_.page->ToolAddRazdel, &QAction::changed, this,
                [this] { setSectionEnabled(p_.page->ToolAddRazdel->isEnabled()); });
        connect(p_.page, &TEstimatePage::addModeChanged, this, &TSchemesWiring::setSectionHint);
    }
    if (QToolBar* bar = p_.doc ? p_.doc->toolBar() : nullptr) {
        spdShema = bar->addAction(QStringLiteral("Схемы"));
        spdShema->setObjectName(QStringLiteral("spdShema"));
        spdShema->setToolTip(QStringLiteral("Схемы помещений"));
        connect(spdShema, &QAction::triggered, this, &TSchemesWiring::spdShemaClick);
    }
    if (QMenu* menu = p_.doc ? p_.doc->serviceMenu() : nullptr) {
        QAction* m = menu->addAction(QStringLiteral("Схемы помещений"));
        m->setObjectName(QStringLiteral("MShem"));
        connect(m, &QAction::triggered, this, &TSchemesWiring::spdShemaClick);
    }
}

// The window's and the panel's hooks point here: both go with the wiring.
TSchemesWiring::~TSchemesWiring() {
    // From here refillLink ignores the form, so a hook called during the deletions below cannot
    // build a new panel.
    dying_ = true;
    // The workspace may free the preview before this object.
    if (preview_)
        preview_->setExcelAction(4, nullptr);
    // The panel goes before the form, because its hooks call into form_.
    delete link_.data();
    delete formAlive_.data();
}

TLinkShem* TSchemesWiring::linkPanel() const { return link_.data(); }

void TSchemesWiring::spdShemaClick() {
    // Both loading flags are lowered before exec, which returns only after the window is closed.
    if (p_.st)
        p_.st->DocLoading = false;
    if (p_.state)
        p_.state->document().setLoading(false);
    form_->exec();
}

// True means the name was accepted as a scheme file, not that it has been opened; "Plan.SCHM"
// passes too. The opening waits for the event loop because it ends in a modal window, which would
// otherwise hold up the caller.
bool TSchemesWiring::openSchemeFileLater(const QString& file) {
    if (!file.endsWith(QLatin1String(".schm"), Qt::CaseInsensitive))
        return false;
    QTimer::singleShot(0, this, [this, file] { openSchemeFile(file); });
    return true;
}

void TSchemesWiring::openSchemeFile(const QString& file) {
    // The form's own open command runs with an ask function that answers with this file, so no
    // dialog appears. The real one is put back before the window is shown, so its open button asks
    // again.
    auto ask = std::exchange(askOpenFile, [file](const QString&) { return file; });
    form_->spdOpenShemClick();
    askOpenFile = std::move(ask);
    spdShemaClick();
}

bool TSchemesWiring::hasSchemes() {
    // Asking must not create the base of a document that has no schemes.
    if (!p_.shema->connected() && !QFile::exists(p_.shema->fileName()))
        return false;
    try {
        return form_->store().count() > 0;
    } catch (const AppError&) {
        // A base that cannot be read counts as having no schemes.
        return false;
    }
}

void TSchemesWiring::newDocument() {
    // Rows kept from the previous document must not get into the new one.
    kept_.clear();
    freeLinkPanel();
    form_->clearTabs();
}

void TSchemesWiring::documentOpened() {
    form_->clearTabs();
    kept_.clear();
    const QString file = p_.shema->fileName();
    if (!QFile::exists(file))
        return;
    // The store lets go of the file first, as below it is read directly and may be rewritten or
    // removed.
    p_.shema->close();
    TCheckedRows read;
    try {
        read = readSchemeFile(file);
        // Capped rows are written back before OpenShem runs, so the store opens on the checked
        // values.
        if (read.capped)
            writeStoreFile(file, read.rows);
    } catch (const AppError& e) {
        // The document opens without its schemes, but they are not lost: the rows go back into
        // the document as they came until the user replaces them.
        try {
            for (const TShemaRow& r : readRawSchemeFile(file))
                kept_ << r.toList();
        } catch (const AppError&) {
        }
        // Removed only after the raw rows were read from it. With the store closed and no file,
        // hasSchemes then answers false.
        QFile::remove(file);
        p_.messages->error(e.message(), e.caption());
        return;
    }
    form_->OpenShem();
    // Tested after OpenShem, since a schemesChanged call may have created or freed the panel
    // meanwhile.
    if (link_) {
        link_->setSectionHint(QStringLiteral("Создать раздел"));
        link_->ComboBoxGiperCloseUp();
    }
    if (read.capped)
        p_.messages->warning(cappedText(), QStringLiteral("Предупреждение"));
}

void TSchemesWiring::ensureLinkPanel() {
    if (link_)
        return;
    // Created without a parent; the document window, if there is one, takes it into its right side
    // below. The hooks and the remembered button state are set before that.
    link_ = new TLinkShem(*p_.messages);
    link_->valuesFor = [this](int item) { return form_->linkValues(item); };
    link_->selectScheme = [this](int item) {
        // Items count from 1 and tabs from 0, so item 3 activates tab 2. Item 0 and items past the
        // last tab change nothing.
        if (item >= 1 && item <= form_->TabControl1->count())
            form_->TabControl1->setCurrentIndex(item - 1);
    };
    link_->push = [this](const QString& text) { pushQuantity(text); };
    link_->addSection = [this](const QString& name) {
        if (p_.page)
            p_.page->ToolAddRazdelClick(name);
    };
    link_->spdAddRazdel->setEnabled(sectionEnabled_);
    link_->setSectionHint(sectionHint_);
    if (p_.doc) {
        p_.doc->putIntoSide(IDocumentWindow::Side::DocumentRight, link_);
        p_.doc->showSide(IDocumentWindow::Side::DocumentRight, true);
    }
}

// Also works when there is no panel: deleting null does nothing, and the side is still hidden.
void TSchemesWiring::freeLinkPanel() {
    delete link_.data();
    link_ = nullptr;
    if (p_.doc)
        p_.doc->showSide(IDocumentWindow::Side::DocumentRight, false);
}

void TSchemesWiring::refillLink(const QStringList& names, int item) {
    if (dying_)
        return;
    if (names.isEmpty()) {
        freeLinkPanel();
        return;
    }
    ensureLinkPanel();
    // setSchemes only fills the list, so the figures need the second call.
    link_->setSchemes(names, item);
    link_->ComboBoxGiperCloseUp();
}

void TSchemesWiring::setSectionEnabled(bool on) {
    // Remembered even without a panel, so that ensureLinkPanel can give a later one the same
    // state; sectionHint_ works likewise.
    sectionEnabled_ = on;
    if (link_)
        link_->spdAddRazdel->setEnabled(on);
}

void TSchemesWiring::setSectionHint(const QString& hint) {
    sectionHint_ = hint;
    if (link_)
        link_->setSectionHint(hint);
}

// Returns true only if the model took the text. A quantity already entered is never overwritten:
// the cell must be editable and empty, in a data row.
bool TSchemesWiring::pushQuantity(const QString& text) {
    if (!p_.page || !p_.st)
        return false;
    TDocGridView* view = p_.page->StringGridDoc;
    const TDocGrid& g = view->grid();
    const int row = p_.st->CurDocRow;
    bool written = false;
    if (row >= TDocGrid::FirstDataRow && row < g.rowCount() && vort::estimate::canEditCell(g, TDocGrid::ColQty, row) &&
        g.cell(TDocGrid::ColQty, row).isEmpty()) {
        // Through the model, as the cell editor commits: sum, cost parts, the rate's materials,
        // totals and the changed mark follow as after typing.
        QAbstractItemModel* m = view->model();
        written = m->setData(m->index(TDocGridModel::viewRow(row), TDocGrid::ColQty), text, Qt::EditRole);
    }
    // The cell is selected whether or not it was written, so the user sees where the figure went
    // or which cell refused it.
    view->goToCell(TDocGrid::ColQty, row);
    return written;
}

// Writes the list of electrical devices to a file, then previews it (0), exports it to PDF (1) or
// opens it in its own program (any other action). Returns the file's path, or an empty string if
// reading or saving failed.
QString TSchemesWiring::electroOutput(int action) {
    const QString folder = p_.saveFolder ? p_.saveFolder() : p_.homeDir;
    const QString file = electroListFile(folder, p_.tabCaption ? p_.tabCaption() : QStringLiteral("Новый документ"));
    try {
        QDir().mkpath(folder);
        electroWorkbook(electroLists(form_->store().readAll()), p_.doc ? p_.doc->customer() : QString(),
                        p_.doc ? p_.doc->object() : QString())
            .save(file);
    } catch (const AppError& e) {
        if (p_.messages)
            p_.messages->error(QStringLiteral("Ошибка в модуле \"Список электрики\".\n") + e.message(),
                               QStringLiteral("Список электрики"));
        return {};
    }
    switch (action) {
    case 0:
        if (preview_) {
            preview_->LoadFile(file);
            // Code 4 ties the preview's Excel button to the action set in the constructor.
            preview_->setExcelCode(4);
            preview_->exec();
        }
        break;
    case 1:
        if (preview_) {
            preview_->LoadFile(file);
            preview_->PdfSaveDialog.InitialDir = QFileInfo(file).path();
            // completeBaseName cuts only the last suffix, so dots in the caption survive:
            // "Flat.2.xlsx" would give "Flat.2.pdf".
            preview_->PdfSaveDialog.FileName = QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
            preview_->ActionPdfExecute();
        }
        break;
    default:
        if (p_.shell)
            p_.shell->open(file);
        break;
    }
    return file;
}

} // namespace vort::schemes::ui
