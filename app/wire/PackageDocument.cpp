/*
 * Carries out what the journal and the packages ask of the open document by passing each request
 * to the workspace part that does the work. The parts are reached through references to the
 * workspace's pointers, so every call sees the current value. The invoice, acts, contract and
 * parties pointers are tested for null before use, while the window, document files and output are
 * used directly and must exist by then. Where a step depends on the header, the header controls
 * are read first.
 */
#include "app/wire/PackageDocument.h"

#include <QMenu>
#include <QToolBar>

#include "app/wire/DocumentWindow.h"
#include "estimate/DocState.h"
#include "estimate/DocGrid.h"
#include "estimate/InWord.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/Settings.h"
#include "estimate/files/DocFiles.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/files/DocNumbers.h"
#include "parties/PartyStore.h"
#include "parties/contract/Contract.h"
#include "parties/ui/ContractWiring.h"
#include "parties/ui/PartiesWiring.h"
#include "platform/Errors.h"
#include "platform/richtext/RichText.h"
#include "sheetdocs/invoice/AccountInvoice.h"
#include "sheetdocs/invoice/ui/AccountWiring.h"
#include "sheetdocs/ks/ui/FormKS2_frame.h"
#include "sheetdocs/ks/ui/KsWiring.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
#include "sheetdocs/writers/ui/OutputWiring.h"

#include <QFileInfo>

IDocumentWindow& TPackageDocument::window() { return *p_.win; }
TMainState& TPackageDocument::state() { return p_.state; }
TModuleSQL& TPackageDocument::bases() { return p_.bases; }

QString TPackageDocument::baseName() const { return p_.state.document().baseName(); }
void TPackageDocument::setBaseName(const QString& name) { p_.state.document().setBaseName(name); }

QString TPackageDocument::exportBaseName() {
    // An unset name builder gives an empty name instead of an exception from calling an empty
    // function.
    const auto& ctx = p_.output->exportCommands().context();
    return ctx.buildDocBaseName ? ctx.buildDocBaseName() : QString();
}

bool TPackageDocument::saveEnabled() const { return p_.docWin->saveEnabled(); }
void TPackageDocument::setSaveEnabled(bool on) { p_.docWin->setSaveEnabled(on); }

DocKind TPackageDocument::kind() const { return p_.st.kind; }
DocLayout TPackageDocument::layout() const { return p_.st.layout; }
void TPackageDocument::setLayout(DocLayout layout) { p_.st.layout = layout; }

// Number and prefix word each live in two places, the window's controls and the document's stored
// state. Both are set together, so that a later read of either side agrees.
void TPackageDocument::setNumber(const QString& number, const QString& word) {
    p_.win->setNumber(number);
    p_.docWin->header.NumericSmeta = number;
    p_.win->setNumberPrefix(word);
    p_.st.NumericSmetaWord = word;
}

bool TPackageDocument::numberFromDate() const { return p_.st.spdDateNumericSmetaWord; }

void TPackageDocument::writeHeader() {
    // Must precede the write, so that the parameters include what is currently typed in the header
    // controls.
    p_.win->takeHeader();
    p_.docFiles->WriteSQLparams(false);
}

void TPackageDocument::fileMoved(const QString& path, bool draft) {
    // Changes the places that remember the path, caption or draft mark, without touching the file
    // itself. For "/work/a/Plan.xlsx" both captions become "Plan.xlsx" and the next save dialog
    // starts in "/work/a".
    p_.docFiles->documentMoved(path);
    TMainState& s = p_.state;
    // The outputs keep their names: only the document's own file moved.
    s.document().setFile(path, s.document().baseName());
    s.document().setDraft(draft);
    p_.docWin->setTabCaption(QFileInfo(path).fileName());
    p_.st.TabSheet1Caption = QFileInfo(path).fileName();
    p_.docWin->setDraftIcons(draft);
    p_.docFiles->saveDialogFolder = QFileInfo(path).path();
}

QString TPackageDocument::documentFolder(const QString& customer, const QString& object) {
    vort::docfiles::TFolderInput in;
    // The menu's values go in first, and the caller's customer and object then overwrite them.
    // Reversing this would let the main window's current party win over the requested one.
    p_.folderMenu(in);
    in.customer = customer;
    in.object = object;
    // Forced off, so the folder is worked out as for a normal document even while the open one is
    // a draft.
    in.isDraft = false;
    vort::SqlDb* people = nullptr;
    // A people database that cannot be opened is not fatal: the pointer stays null and the folder
    // is worked out without it.
    try {
        people = &p_.bases.FDConnectionPeople.db();
    } catch (const std::exception&) {
    }
    const auto r = vort::docfiles::SetDirectoryCustomerAndObject(in, people, vort::parties::partyRows());
    if (r.captions && p_.parties)
        p_.parties->setAddressCaptions(*r.captions);
    // Besides returning the save folder, the call moves the start folders of both file dialogs.
    p_.docFiles->saveDialogFolder = r.saveFolder;
    p_.docFiles->openDialogFolder = r.openFolder;
    return r.saveFolder;
}

bool TPackageDocument::silentPdf() const { return p_.output->exportCommands().context().silentPdf; }
// The flag is kept in the export context, which the invoice and the cash book also consult, so
// switching it here affects them too.
void TPackageDocument::setSilentPdf(bool on) { p_.output->exportCommands().context().silentPdf = on; }

bool TPackageDocument::readyForExport() {
    TExportCommands& out = p_.output->exportCommands();
    vort::writers::TExportContext& ctx = out.context();
    ctx.pageIndex = p_.win->currentPage();
    // Taken before the sources are asked for, because the layout and kind text checked below come
    // from those sources. Without a source function a default-made set is checked instead.
    p_.win->takeHeader();
    const vort::writers::TExportSources probe = ctx.sources ? ctx.sources() : vort::writers::TExportSources{};
    return vort::writers::BeforeSmetaXLS(ctx, p_.grid, probe.header.layout, probe.header.kindText);
}

void TPackageDocument::writeWorkbook(bool check) {
    TExportCommands& out = p_.output->exportCommands();
    // With check the export goes the way of the Excel button; otherwise ExportExcel is called
    // directly.
    if (check)
        out.spdExcelClick();
    else
        out.ExportExcel();
}

void TPackageDocument::writePdf(bool fromShownPage) {
    TExportCommands& out = p_.output->exportCommands();
    // When false, the export keeps the page index last stored in the context and the header is not
    // read again.
    if (fromShownPage) {
        out.context().pageIndex = p_.win->currentPage();
        p_.win->takeHeader();
    }
    out.spdPDFClick();
}

void TPackageDocument::preview() { p_.output->exportCommands().spdPreViewClick(); }
void TPackageDocument::print() { p_.output->exportCommands().spdPrintClick(); }
vort::sheet::TFCustomPreview* TPackageDocument::pdfPreview() { return p_.preview; }

std::unique_ptr<vort::invoice::TAccountInvoice> TPackageDocument::headlessInvoice() {
    // The caller owns the returned invoice; null means that the invoice part does not exist.
    return p_.invoice ? p_.invoice->makeHeadless() : nullptr;
}

void TPackageDocument::showInvoice() {
    if (p_.invoice)
        p_.invoice->spdAccountClick();
}

vort::ks::TKs2Act* TPackageDocument::ksAct() { return p_.ks ? p_.ks->act() : nullptr; }

void TPackageDocument::ksActShown() {
    // The acts part can exist without its frame, so both are tested.
    if (p_.ks && p_.ks->frame())
        p_.ks->frame()->load();
}

void TPackageDocument::freeKsPage() {
    if (p_.ks)
        p_.ks->freePage();
}

bool TPackageDocument::contractAvailable() const { return p_.contract != nullptr; }

TContractResult TPackageDocument::writeContract(const TContractJob& job) {
    TContractWiring* cw = p_.contract;
    if (!cw)
        throw vort::AppError(QStringLiteral("Составление договора недоступно"));
    TMainState& s = p_.state;
    vort::contract::TContractComposer c(p_.bases, p_.words);
    // A template that cannot be loaded fails the step instead of giving an empty contract.
    if (!c.loadTemplate(job.templatePath, nullptr))
        throw vort::AppError(vort::contract::loadFailedText());
    // The wiring's inputs are the base; the stored percent and the job's end date then replace
    // theirs.
    vort::contract::TContractInputs in = cw->inputs();
    in.percent = vort::contract::storedPercent(*settingsOf(s));
    in.endDate = job.endDate;
    c.createContract(in, s.document().baseName());
    // Runs after the text is composed and touches only the first match: with number "17" the first
    // "№" becomes "№ 17".
    vort::richtext::replaceFirst(c.document(), QStringLiteral("№"), QStringLiteral("№ ") + job.number);
    if (job.pdf)
        c.savePdf(job.file);
    else
        c.save(job.file);
    // Both values are read from the composer after createContract, so they belong to the contract
    // just written.
    return TContractResult{c.EditAvans, c.totalText};
}

void TPackageDocument::showContract() {
    if (p_.contract)
        p_.contract->spdContractClick();
}
