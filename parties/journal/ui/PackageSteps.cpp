/*
 * Makes the documents of a package one after another from the estimate open in the window, then
 * puts the window back. begin() copies the window's state, runStep() sends each request to the
 * contract, invoice or act branch, and end() restores from the copy, so they belong in that order.
 * Most branches judge success by the file on disk, noting its time before the output and comparing
 * it afterwards. Contracts and workbooks report through done before runStep() returns, while a
 * started PDF job reports later from the event loop by way of waitPdf().
 */
#include "parties/journal/ui/PackageSteps.h"

#include "sheetdocs/invoice/AccountInvoice.h"
#include "parties/contract/Contract.h"
#include "parties/journal/DocMove.h"
#include "estimate/files/DocNumbers.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/ui/Icons.h"
#include "sheetdocs/ks/Ks2Act.h"
#include "platform/ui/Launchers.h"
#include "dbstore/MainState.h"
#include "dbstore/Settings.h"
#include "dbstore/ModuleSQL_m.h"
#include "estimate/ui/DocumentWindow.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "platform/NumText.h"
#include "parties/journal/ui/Package_frame.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vort::journal;
using vort::AppError;
using vort::SqlDb;
using vort::SqlTransaction;

// ------------------------------------------------------------------------------ package steps

TPackageSteps::TPackageSteps(IPackageDocument& doc, QObject* parent) : QObject(parent), doc_(doc) {}

QString TPackageSteps::nameWork() const {
    return doc_.window().workName().trimmed();
}

void TPackageSteps::begin() {
    doc_.window().takeHeader();
    kind_ = doc_.kind();
    layout_ = doc_.layout();
    page_ = doc_.window().currentPage();
    number_ = doc_.window().number();
    numberWord_ = doc_.window().numberPrefix();
    docBaseName_ = doc_.baseName();
    saveOn_ = doc_.saveEnabled();
    // Read before the flag is switched on below; in the other order end() would restore true
    // whatever the user had.
    silent_ = doc_.silentPdf();
    doc_.setSilentPdf(true);
    try {
        // Ordered by id because end() inserts the rows in list order and carries over just name
        // and value.
        ks2_ = doc_.bases().FDConnectionSmeta.db().rows(QStringLiteral("SELECT name, value FROM ks2 ORDER BY id"));
    } catch (const std::exception&) {
        ks2_.clear();
    }
}

void TPackageSteps::end() {
    // The kind goes back before the number: a kind change proposes a number of its own, which
    // setNumber() below then replaces with the saved one.
    if (doc_.kind() != kind_) {
        setKind(kind_);
        if (!isKsAct(kind_))
            doc_.freeKsPage();
    }
    doc_.setLayout(layout_);
    doc_.setNumber(number_, numberWord_);
    try {
        SqlDb& w = doc_.bases().FDConnectionSmeta.db();
        // The delete and the inserts are committed together, so a half-filled table is not
        // committed.
        SqlTransaction tr(w);
        w.exec(QStringLiteral("DELETE FROM ks2"));
        for (const QStringList& r : ks2_)
            w.exec(QStringLiteral("INSERT INTO ks2 (name, value) VALUES (?, ?)"), {r.value(0), r.value(1)});
        tr.commit();
        doc_.writeHeader();
    } catch (const std::exception&) {
        // The window is back as it was; the working base is written again at the next save.
    }
    // The kind switches may have changed the set of pages, so a saved index outside the present
    // range leaves the current page showing.
    if (page_ >= 0 && page_ < doc_.window().pageCount())
        doc_.window().showPage(page_);
    doc_.setBaseName(docBaseName_);
    doc_.setSilentPdf(silent_);
    doc_.setSaveEnabled(saveOn_);
}

void TPackageSteps::setKind(DocKind kind) {
    doc_.window().chooseDocumentKind(kind);
}

// An invalid `before` means there was no file, so existence and size decide. Otherwise the time
// must differ: a file dated 10:00 that is still dated 10:00 after the step is a leftover, not a
// result.
bool TPackageSteps::written(const QString& file, const QDateTime& before) {
    const QFileInfo fi(file);
    return fi.isFile() && fi.size() > 0 && (!before.isValid() || fi.lastModified() != before);
}

void TPackageSteps::waitPdf(const QString& file, const std::function<void()>& start, std::function<void(bool)> done) {
    vort::sheet::TFCustomPreview* preview = doc_.pdfPreview();
    if (!preview) {
        done(false);
        return;
    }
    preview->PdfSaveDialog.InitialDir = QFileInfo(file).path();
    preview->PdfSaveDialog.FileName = file;
    // Tells this job from earlier ones. With 3 jobs started so far, a late finish of job 3 is
    // ignored and job 4 ends the wait.
    const int before = preview->pdfJobsStarted();
    // The handle is known after connect() returns, yet the lambda needs it to disconnect itself,
    // so both share it through a pointer.
    auto conn = std::make_shared<QMetaObject::Connection>();
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    // Connected before the start: a job cannot end unseen.
    *conn = connect(
        preview, &vort::sheet::TFCustomPreview::pdfJobFinished, this,
        [conn, finish, before](int job, bool ok, const QString&) {
            if (job <= before)
                return;
            QObject::disconnect(*conn);
            (*finish)(ok);
        },
        Qt::QueuedConnection);
    // The connection is queued, so even a job that ends inside start() reports after this method
    // has returned, and the count check below runs first.
    start();
    if (preview->pdfJobsStarted() == before) {
        // Refused before any job started (its own message was shown).
        QObject::disconnect(*conn);
        (*finish)(false);
    }
}

void TPackageSteps::runStep(const TStepRequest& r, const TPackageSettings& s, Done done) {
    switch (r.kind) {
    case StepKind::Contract: {
        TStepOutcome o;
        if (!doc_.contractAvailable())
            throw AppError(QStringLiteral("Составление договора недоступно"));
        TContractJob job;
        job.templatePath = vort::contract::templatePath(*settingsOf(doc_.state()), doc_.state().home().dir());
        job.number = s.numContract;
        job.endDate = s.contractEnd;
        job.pdf = r.pdf;
        job.file = r.file;
        // Must be taken before writeContract(), or an old file of the same name could not be told
        // from a new one.
        const QDateTime before = QFileInfo(r.file).lastModified();
        const TContractResult c = doc_.writeContract(job);
        o.ok = written(r.file, before);
        o.avans = c.avans;
        o.allsum = c.allsum;
        done(o);
        return;
    }
    case StepKind::Account:
        invoiceStep(r, s, std::move(done));
        return;
    default:
        actStep(r, s, std::move(done));
        return;
    }
}

void TPackageSteps::invoiceStep(const TStepRequest& r, const TPackageSettings& s, Done done) {
    std::shared_ptr<vort::invoice::TAccountInvoice> inv = doc_.headlessInvoice();
    if (!inv)
        throw AppError(QStringLiteral("Счёт недоступен"));
    inv->edNumber = s.numAccount;
    inv->DateEdit = s.date;
    inv->SaveFolder = s.folder;
    TStepOutcome o;
    if (!r.pdf) {
        inv->OutputFile = r.file;
        // The export returns the name it used, and an empty name means failure; this branch
        // therefore passes the name on in the outcome and does not call written().
        const QString file = inv->exportWorkbook();
        o.ok = !file.isEmpty();
        o.file = file;
        o.allsum = inv->edSumma;
        done(o);
        return;
    }
    const QDateTime before = QFileInfo(r.file).lastModified();
    // The lambdas hold the invoice and a copy of the request, because both are needed when the job
    // ends, after this call has returned.
    waitPdf(r.file, [inv] { inv->exportPdf(); }, [inv, r, before, done](bool ok) {
        TStepOutcome out;
        out.ok = ok && written(r.file, before);
        out.allsum = inv->edSumma;
        done(out);
    });
}

void TPackageSteps::actStep(const TStepRequest& r, const TPackageSettings& s, Done done) {
    // Any step kind other than Ks2 and Ks3 becomes the plain act, which has no KS data to fill
    // below.
    const DocKind kind = r.kind == StepKind::Ks2 ? DocKind::Ks2 : r.kind == StepKind::Ks3 ? DocKind::Ks3 : DocKind::Act;
    setKind(kind);
    if (vort::ks::TKs2Act* act = kind != DocKind::Act ? doc_.ksAct() : nullptr) {
        act->FrameEnter();
        act->f.EditNumDoc = s.numContract;
        act->f.DateEditContract = s.date;
        act->f.DateEditPeriodPo = s.ksEnd;
        // With word "12", number "5" and contract "77" the name reads "Смета № 12-5, договор №
        // 77"; without a word it starts "Смета № 5". Both parts come from begin(), which must have
        // run.
        if (act->f.ComboBoxTypeWork == 1) {
            // The estimate's own number, not the act number the kind change proposed.
            act->f.EditNameWork = QStringLiteral("Смета № ") +
                                  (numberWord_.isEmpty() ? QString() : numberWord_ + QStringLiteral("-")) + number_ +
                                  QStringLiteral(", договор № ") + s.numContract;
        }
        act->FrameExit();
        doc_.ksActShown();
    }
    // The base name gets .xlsx even for a PDF request: "/p/Act 1.2.pdf" gives "/p/Act 1.2.xlsx",
    // since completeBaseName() cuts off the last suffix alone.
    doc_.setBaseName(QFileInfo(r.file).path() + QLatin1Char('/') + QFileInfo(r.file).completeBaseName() +
                     QStringLiteral(".xlsx"));
    const QDateTime before = QFileInfo(r.file).lastModified();
    // Read after the kind switch and before the output, so that both formats report the total of
    // the act being made.
    const QString allsum = doc_.window().totalText();
    if (!r.pdf) {
        doc_.writeWorkbook();
        TStepOutcome o;
        o.ok = written(r.file, before);
        o.allsum = allsum;
        done(o);
        return;
    }
    waitPdf(r.file, [this] { doc_.writePdf(); }, [r, before, allsum, done](bool ok) {
        TStepOutcome o;
        o.ok = ok && written(r.file, before);
        o.allsum = allsum;
        done(o);
    });
}
