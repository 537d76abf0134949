/*
 * Puts the journal's launchers into the document window, opens the journal in a modal host and
 * runs the document package asked for from it. A click gathers the databases, settings and
 * callbacks into a TJournalEnv, so the journal reaches the open document only through these hooks.
 * A package request comes back through one of them: the dialog yields settings, a TPackageRun
 * works through steps_ while a progress window shows, and its end refreshes the journal and opens
 * the folder. The journal and the progress window are held by QPointer, as either may be closed
 * before a run finishes.
 */
#include "parties/journal/ui/JournalWiring.h"
#include "parties/PartyStore.h"

#include "sheetdocs/invoice/AccountInvoice.h"
#include "parties/contract/Contract.h"
#include "parties/journal/DocMove.h"
#include "estimate/files/DocNumbers.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/ui/Icons.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/Settings.h"
#include "sheetdocs/ks/Ks2Act.h"
#include "platform/ui/Launchers.h"
#include "dbstore/MainState.h"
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

namespace {

// A setting that cannot be read counts as its key's default, so a failing settings store does not
// keep the journal or the package dialog from opening.
bool readSwitch(IPackageDocument& doc, const TSwitchKey& key) {
    try {
        return settingsOf(doc.state())->get(key);
    } catch (const std::exception&) {
        return key.def;
    }
}

} // namespace

// ------------------------------------------------------------------------------ journal

TJournalWiring::TJournalWiring(IPackageDocument& doc, vort::IMessageService& msg, vort::IShellService& shell,
                               QObject* parent)
    : QObject(parent), doc_(doc), msg_(msg), shell_(shell), steps_(std::make_unique<TPackageSteps>(doc)) {
    setObjectName(QStringLiteral("JournalWiring"));
    IDocumentWindow& window = doc_.window();
    spdMyDoc = new QAction(QStringLiteral("Мои документы"), this);
    spdMyDoc->setObjectName(QStringLiteral("spdMyDoc"));
    spdMyDoc->setToolTip(QStringLiteral("Мои документы"));
    if (QToolBar* bar = window.toolBar())
        bar->addAction(spdMyDoc);
    connect(spdMyDoc, &QAction::triggered, this, [this] { spdMyDocClick(); });
    // The service menu comes first and the file menu is the fallback. With neither, MMyDocuments
    // stays null and the tool bar action is the way in, so users of the pointer must test it.
    QMenu* menu = window.serviceMenu() ? window.serviceMenu() : window.fileMenu();
    if (menu) {
        MMyDocuments = menu->addAction(QStringLiteral("Мои документы"));
        MMyDocuments->setObjectName(QStringLiteral("MMyDocuments"));
        connect(MMyDocuments, &QAction::triggered, this, [this] { spdMyDocClick(); });
    }
    // The preview follows the main window's silent PDF mode (the PDF button's tag).
    if (vort::sheet::TFCustomPreview* p = doc_.pdfPreview(); p && !p->IsSilentPdf)
        p->IsSilentPdf = [d = &doc_] { return d->silentPdf(); };
}

void TJournalWiring::spdMyDocClick() {
    TModuleSQL& m = doc_.bases();
    TJournalEnv env;
    try {
        // The journal's own database is required: without it the error is shown and nothing opens.
        env.mydoc = &m.FDConnectionMyDoc.db();
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
        return;
    }
    // The people database is optional. It serves the customer list, and FrameEnter tests the
    // pointer before using it.
    try {
        env.people = &m.FDConnectionPeople.db();
    } catch (const std::exception&) {
    }
    env.msg = &msg_;
    env.shell = &shell_;
    env.documentsDir = doc_.state().DocumentsDir;
    env.showDrafts = readSwitch(doc_, setting::draftsShown);
    env.mainCustomer = doc_.window().customer();
    // Asked at call time, not stored now, because the open file changes while the journal is up.
    env.openFile = [s = &doc_.state()] { return s->document().fileName(); };
    env.open = [this](const QString& path, bool draft) { return doc_.window().openAsking(path, draft); };
    env.openMoved = [this](const QString& path, bool draft, qint64 id) { openMoved(path, draft, id); };
    env.documentFolder = [this](const QString& c, const QString& o) { return doc_.documentFolder(c, o); };
    env.output = [this](int command) {
        switch (command) {
        case 0:
            doc_.preview();
            break;
        case 1:
            doc_.print();
            break;
        case 2:
            doc_.writePdf();
            break;
        case 3:
            doc_.writeWorkbook();
            break;
        case 4:
            doc_.showInvoice();
            break;
        case 5:
            // The journal sets its contract button once, when it is built, so availability is
            // asked again when the command arrives.
            if (doc_.contractAvailable())
                doc_.showContract();
            break;
        }
    };
    env.contractAvailable = [this] { return doc_.contractAvailable(); };
    env.package = [this](qint64 id, const QString& file) { return showPackage(id, file); };
    // env is captured by value, so the builder does not depend on this function's local. The
    // journal pointer is set before FrameEnter fills the frame.
    runLauncher(doc_.window().window(), QStringLiteral("spdMyDoc"),
                [this, env](TDynamic_Form* host) -> QWidget* {
                    host->resize(1297, 572);
                    auto* f = new TMyDocuments(env, host);
                    vort::icons::apply(f);
                    journal = f;
                    f->FrameEnter();
                    return f;
                },
                msg_);
}

// The open document learns its new path first, then its stored link is pointed at the new id in
// the table it moved to. A failed relink is reported, but the new path stays.
void TJournalWiring::openMoved(const QString& path, bool draft, qint64 id) {
    doc_.fileMoved(path, draft);
    try {
        relink(doc_.bases().FDConnectionSmeta.db(), id, draft ? Table::Drafts : Table::Documents);
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
    }
}

bool TJournalWiring::showPackage(qint64 docId, const QString& file) {
    // One run at a time: the check is static, so it also sees a run started by another wiring.
    if (TPackageRun::running()) {
        msg_.warning(QStringLiteral("Пакет документов уже создаётся"));
        return false;
    }
    IDocumentWindow& window = doc_.window();
    TPackage::TOptions o;
    // The next act number depends on the customer and object of the open document. When it cannot
    // be found, the dialog starts with 1.
    try {
        o.actNumber = QString::number(NextActNumber(doc_.bases().FDConnectionPeople.db(), window.customer(),
                                                    window.object()));
    } catch (const std::exception&) {
        o.actNumber = QStringLiteral("1");
    }
    o.folder = QFileInfo(file).path();
    o.docId = docId;
    o.dateNumbers = doc_.numberFromDate();
    o.ddmmyyyy = readSwitch(doc_, setting::dayMonthYearNumber);
    TPackageSettings settings;
    bool accepted = false;
    const bool contractOn = doc_.contractAvailable();
    // The callbacks write to settings and accepted by reference, and both are read right after
    // this call. That works only because the launch returns once the dialog is closed.
    launchInHost(window.window(), QStringLiteral("PackageForm"), QStringLiteral("Пакет документов"),
                 [&](TDynamic_Form* host) -> QWidget* {
                     auto* f = new TPackage(o, host);
                     f->FrameEnter();
                     if (!contractOn) {
                         f->CheckBoxContract->setChecked(false);
                         f->CheckBoxContract->setEnabled(false);
                     }
                     connect(f, &TPackage::accepted, host, [host, f, &settings, &accepted] {
                         settings = f->settings();
                         accepted = true;
                         host->accept();
                     });
                     connect(f, &TPackage::rejected, host, [host] { host->reject(); });
                     if (packageDialog) {
                         // Queued so that the answer arrives when the host's event loop is
                         // running. Accepting before the loop starts would not end it.
                         QMetaObject::invokeMethod(host, [this, f, host, &settings, &accepted] {
                             if (packageDialog(*f)) {
                                 settings = f->settings();
                                 accepted = true;
                                 host->accept();
                             } else {
                                 host->reject();
                             }
                         }, Qt::QueuedConnection);
                     }
                     return f;
                 },
                 msg_);
    if (!accepted)
        return false;
    // mkpath also succeeds when the folder already exists, so a repeated package into the same
    // folder goes on.
    if (!QDir().mkpath(settings.folder)) {
        msg_.error(QStringLiteral("Не удалось создать папку ") + settings.folder);
        return false;
    }
    auto* run = new TPackageRun(doc_.bases().FDConnectionMyDoc.db(), *steps_, msg_, settings, this);
    auto* host = new TDynamic_Form(window.window());
    host->setObjectName(QStringLiteral("FormProgress"));
    host->setWindowTitle(QStringLiteral("Пакет документов"));
    host->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* wait = new TProgress(host);
    host->layout()->addWidget(wait);
    host->resize(360, 135);
    progress = wait;
    connect(wait, &TProgress::stopRequested, run, [run, host] {
        run->stop();
        host->close();
    });
    connect(run, &TPackageRun::stepStarted, wait, [wait](const QString& caption) { wait->Label->setText(caption); });
    // The maximum goes first because QProgressBar ignores a value outside its range: going from 10
    // to 40 steps, a value of 25 would be lost the other way round. A maximum of 0 shows the busy
    // bar.
    connect(run, &TPackageRun::progress, wait, [wait](int done, int maximum) {
        wait->ProgressBar1->setMaximum(qMax(0, maximum));
        wait->ProgressBar1->setValue(done);
    });
    const QString folder = settings.folder;
    // The folder is copied for this late call. The journal reads its file lists again here because
    // the run has made files since they were last shown.
    connect(run, &TPackageRun::finished, this, [this, folder] {
        if (progress)
            progress->window()->close();
        if (journal)
            journal->ReadFiles();
        shell_.open(folder);
    });
    // Shown and started last, with the signals already connected, so the first step's caption is
    // not missed.
    host->show();
    run->start();
    return true;
}
