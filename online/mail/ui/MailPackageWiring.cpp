/*
 * Turns the open document into a mail message: a frame asks which papers to attach, the recipient
 * is looked up, and a run makes the files and hands them to the compose window as they appear.
 * Control goes from open through create into the compose callback, which starts the run; the run
 * then comes back to runStep for its papers. Since a run can outlast the compose window, the two
 * are tied only by guarded pointers and a shared flag. The document's base name, save flag and
 * silent mode change on the way and are put back.
 */
#include "online/mail/ui/MailPackageWiring.h"
#include "parties/PartyStore.h"
#include "platform/StoredName.h"

#include "estimate/ui/DocumentWindow.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "online/mail/ui/EmailAttachment_frame.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/journal/ui/Package_frame.h"
#include "parties/journal/ui/PackageSteps.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

using namespace vort::mail;
using vort::journal::StepKind;
using vort::journal::TPackageSettings;
using vort::journal::TProgress;
using vort::journal::TStepOutcome;
using vort::journal::TStepRequest;

// The preview's hook is filled only if still empty. It captures the document, not this object, so
// it does not depend on this object's lifetime, but the document must outlive it.
TMailPackageWiring::TMailPackageWiring(IPackageDocument& doc, vort::IMessageService& msg, QObject* parent)
    : QObject(parent), doc_(doc), msg_(msg), steps_(std::make_unique<TPackageSteps>(doc)) {
    setObjectName(QStringLiteral("MailPackageWiring"));
    // The preview follows the main window's silent PDF mode (the PDF button's tag).
    if (vort::sheet::TFCustomPreview* p = doc_.pdfPreview(); p && !p->IsSilentPdf)
        p->IsSilentPdf = [d = &doc_] { return d->silentPdf(); };
}

TMailPackageWiring::~TMailPackageWiring() = default;

// Holds nest, and only the first saves the old mode; a second save would record true and leave the
// document silent for good. Example with the mode off: open takes the count to 1 and saves false,
// a run takes it to 2, and the two releases bring it to 1 and then 0, where false is restored.
void TMailPackageWiring::hold() {
    if (holds_++ == 0) {
        silentBefore_ = doc_.silentPdf();
        doc_.setSilentPdf(true);
    }
}

// Whichever holder lets go last restores the mode, so the frame and the run may end in either
// order. A call at zero does nothing.
void TMailPackageWiring::release() {
    if (holds_ > 0 && --holds_ == 0)
        doc_.setSilentPdf(silentBefore_);
}

void TMailPackageWiring::open(const QString& chosenCustomer, const ComposeOpener& compose) {
    if (!compose)
        return;
    hold();
    // Off again however the frame ends, unless a run's writer still works.
    struct Release {
        TMailPackageWiring* w;
        ~Release() { w->release(); }
    } released{this};
    IDocumentWindow& window = doc_.window();
    launchInHost(window.window(), QStringLiteral("FormEmailAttachment"), QStringLiteral("Новое сообщение"),
                 [&](TDynamic_Form* host) -> QWidget* {
                     auto* f = new TEmailAttachment(host);
                     TEmailAttachment::TEntry e;
                     e.numberWord = window.numberPrefix();
                     e.number = window.number();
                     e.total = window.totalText();
                     e.today = QDate::currentDate();
                     f->FrameEnter(e);
                     // Done after FrameEnter, so that this has the last word on the contract box.
                     if (!doc_.contractAvailable()) {
                         f->CheckBoxContract->setChecked(false);
                         f->CheckBoxContract->setEnabled(false);
                     }
                     // create runs before the host is accepted, so the frame is still alive while
                     // its settings are read, and the hold taken by open lasts until the compose
                     // window has closed.
                     connect(f, &TEmailAttachment::accepted, host, [this, f, host, chosenCustomer, compose] {
                         create(*f, chosenCustomer, compose);
                         host->accept();
                     });
                     connect(f, &TEmailAttachment::rejected, host, [host] { host->reject(); });
                     if (dialog) {
                         // Queued, because the host has not yet received the frame this function
                         // returns; the hook runs once the event loop turns.
                         QMetaObject::invokeMethod(host, [this, f] {
                             if (dialog(*f))
                                 f->btnOK->click();
                             else
                                 f->btnCancel->click();
                         }, Qt::QueuedConnection);
                     }
                     return f;
                 },
                 msg_);
}

// The customer chosen in the mail window wins over the document's own. With no name, no match or a
// database error, the request keeps its empty recipient and the message still opens.
void TMailPackageWiring::recipient(const QString& chosenCustomer, TComposeRequest& r) {
    QString name = chosenCustomer.trimmed();
    if (name.isEmpty())
        name = doc_.window().customer().trimmed();
    if (name.isEmpty())
        return;
    try {
        vort::SqlDb& people = doc_.bases().FDConnectionPeople.db();
        const auto c = vort::parties::partyRows().customerNamed(&people, vort::parties::customerKeyIn(people, name));
        if (c) {
            r.toEmail = c->email.trimmed();
            r.toName = c->fio;
        }
    } catch (const std::exception&) {
        // Without the people base the message simply has no recipient yet.
    }
}

void TMailPackageWiring::create(TEmailAttachment& f, const QString& chosenCustomer, const ComposeOpener& compose) {
    TAttachmentSettings s = f.settings();
    IDocumentWindow& window = doc_.window();
    // Read before readyForExport, so that every way out of here can put back the state found on
    // entry.
    const bool saveOn = doc_.saveEnabled();
    if (!doc_.readyForExport()) {
        doc_.setSaveEnabled(saveOn);
        return;
    }
    // A document never saved nor exported has no base name yet: name it as an export would.
    if (doc_.baseName().isEmpty())
        doc_.setBaseName(doc_.exportBaseName());
    s.baseName = doc_.baseName();
    // A base name of /docs/12 gives the folder /docs; one without a directory gives ".", the
    // current directory.
    s.folder = QFileInfo(s.baseName).path();
    s.date = window.date();
    s.kindText = window.documentKindCaption();

    TComposeRequest request;
    recipient(chosenCustomer, request);
    // Shared rather than a plain local, because the run's file callback may still be called after
    // create has returned.
    auto composeOpen = std::make_shared<bool>(true);
    QPointer<TAttachmentRun> run;
    // The callback captures locals by reference, so it is valid only while compose is executing.
    // The code after this call relies on compose returning only when the message window is closed.
    compose(request, [&](IComposeFrame& frame) {
        // A second call while the run object exists must not start another run over the same
        // document.
        if (run)
            return;
        frame.clearAttachments();
        QPointer<QWidget> alive(frame.widget());
        IComposeFrame* target = &frame;
        run = new TAttachmentRun(
            *this, msg_, s,
            [alive, target, composeOpen](const QString& file) {
                // A file finished after the message window closed has nowhere to go.
                if (*composeOpen && alive)
                    target->addAttachment(file);
            },
            this);
        run_ = run;
        // Matched by the release in the finished handler, which keeps the silent mode on even if
        // open returns while a writer still works.
        hold();
        // Owned by the message window, so that "Остановить" stays reachable while that window is modal.
        auto* host = new TDynamic_Form(alive ? alive->window() : window.window());
        host->setObjectName(QStringLiteral("FormProgress"));
        host->setWindowTitle(QStringLiteral("Вложить файлы"));
        host->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        auto* wait = new TProgress(host);
        host->layout()->addWidget(wait);
        host->resize(360, 135);
        progress = wait;
        TAttachmentRun* r = run;
        connect(wait, &TProgress::stopRequested, r, [r, host] {
            r->stop();
            host->close();
        });
        connect(r, &TAttachmentRun::stepStarted, wait, [wait](const QString& caption) { wait->Label->setText(caption); });
        connect(r, &TAttachmentRun::progress, wait, [wait](int done, int maximum) {
            // The maximum goes first, since QProgressBar ignores a value outside its range. A
            // negative maximum becomes 0, which with the default minimum of 0 shows a busy bar.
            wait->ProgressBar1->setMaximum(qMax(0, maximum));
            wait->ProgressBar1->setValue(done);
        });
        // May fire after create has returned, so the base name and save flag are captured by value
        // and the wait window through a guarded pointer, as the user may have closed it by then.
        connect(r, &TAttachmentRun::finished, this, [this, saveOn, base = s.baseName, wait = QPointer<TProgress>(wait)] {
            doc_.setBaseName(base);
            doc_.setSaveEnabled(saveOn);
            if (wait)
                wait->window()->close();
            release();
        });
        host->show();
        // Started last, so that signals sent from within start already find their handlers
        // connected.
        r->start();
    });
    *composeOpen = false;
    // The message is gone: the step under way may finish, no other starts.
    if (run)
        run->stop();
    else
        doc_.setSaveEnabled(saveOn);
}

// Called by the run for one paper; done must be called when that paper is finished, whether it
// worked or not. Any kind other than Estimate and Account is handled as the contract.
void TMailPackageWiring::runStep(AttachmentStep k, const TAttachmentSettings& s, Done done) {
    if (k == AttachmentStep::Estimate) {
        estimateStep(s, std::move(done));
        return;
    }
    TStepRequest r;
    TPackageSettings ps;
    ps.folder = s.folder;
    ps.date = s.date;
    ps.numAccount = s.numAccount;
    ps.numContract = s.numContract;
    ps.contractEnd = s.contractEnd;
    if (k == AttachmentStep::Account) {
        r.kind = StepKind::Account;
        r.pdf = s.accountPdf;
        // Only the PDF name is known beforehand; otherwise the path has to come from the step's
        // outcome, which is preferred below in either case.
        r.file = r.pdf ? mailInvoicePdfFile(s.folder, s.numAccount, s.date) : QString();
    } else {
        r.kind = StepKind::Contract;
        r.pdf = s.contractPdf;
        r.file = mailContractFile(s.folder, r.pdf);
    }
    // The settings, request and done are copied into the handler, because the step may finish
    // after this call has returned.
    steps_->runStep(r, ps, [this, r, s, done](const TStepOutcome& o) {
        // The invoice leaves its file as the base name; the next step and the window want the document's.
        doc_.setBaseName(s.baseName);
        TAttachmentOutcome a;
        a.ok = o.ok;
        a.file = o.file.isEmpty() ? r.file : o.file;
        a.error = o.error;
        done(a);
    });
}

// Success is judged by the file and not by the writer's word: its modification time is taken
// before writing and compared afterwards, so an old file left from an earlier export does not
// count as a new one. The workbook is reported before returning, the PDF through the wait
// callback.
void TMailPackageWiring::estimateStep(const TAttachmentSettings& s, Done done) {
    const QString base = s.baseName;
    doc_.setBaseName(base);
    if (!s.smetaPdf) {
        const QString file = vort::writers::outputPath(base, QStringLiteral("xlsx"));
        const QDateTime before = QFileInfo(file).lastModified();
        doc_.writeWorkbook(false);
        done({TPackageSteps::written(file, before), file, {}});
        return;
    }
    const QString file = vort::writers::outputPath(base, QStringLiteral("pdf"));
    const QDateTime before = QFileInfo(file).lastModified();
    steps_->waitPdf(
        file,
        [this] { doc_.writePdf(true); },
        [this, file, before, done](bool ok) {
            // Holds copies only, so the hook may keep it and call it later; the file is checked
            // when the report runs, not when the job ends.
            auto report = [file, before, done, ok] { done({ok && TPackageSteps::written(file, before), file, {}}); };
            if (pdfReported)
                pdfReported(report);
            else
                report();
        });
}
