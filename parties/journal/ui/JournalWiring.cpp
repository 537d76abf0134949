#include "parties/journal/ui/JournalWiring.h"
#include "parties/PartyStore.h"

#include "sheetdocs/invoice/AccountInvoice.h"
#include "parties/contract/Contract.h"
#include "parties/ui/ContractWiring.h"
#include "estimate/files/DocFiles.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/DocState.h"
#include "parties/journal/DocMove.h"
#include "estimate/files/DocNumbers.h"
#include "platform/ui/Dynamic_Form_f.h"
#include "platform/Errors.h"
#include "sheetdocs/writers/ui/ExportCommands.h"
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
#include "platform/richtext/RichText.h"
#include "parties/journal/ui/Package_frame.h"
#include "parties/ui/PartiesWiring.h"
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

bool readSwitch(TDocWindowEnv& ws, const TSwitchKey& key) {
    try {
        return settingsOf(ws.form().State)->get(key);
    } catch (const std::exception&) {
        return key.def;
    }
}

} // namespace

// ------------------------------------------------------------------------------ journal

TJournalWiring::TJournalWiring(TDocWindowEnv ws, vort::IMessageService& msg, vort::IShellService& shell, QObject* parent)
    : QObject(parent), ws_(std::move(ws)), msg_(msg), shell_(shell) {
    setObjectName(QStringLiteral("JournalWiring"));
    TDocWindowParts& form = ws_.form();
    spdMyDoc = new QAction(QStringLiteral("Мои документы"), this);
    spdMyDoc->setObjectName(QStringLiteral("spdMyDoc"));
    spdMyDoc->setToolTip(QStringLiteral("Мои документы"));
    if (QToolBar* bar = form.doc.toolBar())
        bar->addAction(spdMyDoc);
    connect(spdMyDoc, &QAction::triggered, this, [this] { spdMyDocClick(); });
    QMenu* menu = form.doc.serviceMenu() ? form.doc.serviceMenu() : form.doc.fileMenu();
    if (menu) {
        MMyDocuments = menu->addAction(QStringLiteral("Мои документы"));
        MMyDocuments->setObjectName(QStringLiteral("MMyDocuments"));
        connect(MMyDocuments, &QAction::triggered, this, [this] { spdMyDocClick(); });
    }
    steps_ = std::make_unique<TPackageSteps>(ws_, TContractWriter{});
    if (ws_.contract())
        setContract(contractWriter(ws_), [this] { ws_.contract()->spdContractClick(); });
    // The preview follows the main window's silent PDF mode (the PDF button's tag).
    if (vort::sheet::TFCustomPreview* p = ws_.preview(); p && !p->IsSilentPdf)
        p->IsSilentPdf = [out = ws_.exportCommands] { return out().context().silentPdf; };
}

void TJournalWiring::setContract(TContractWriter writer, std::function<void()> showComposer) {
    contract_ = std::move(writer);
    showComposer_ = std::move(showComposer);
    steps_ = std::make_unique<TPackageSteps>(ws_, contract_);
}

void TJournalWiring::spdMyDocClick() {
    TDocWindowParts& form = ws_.form();
    TModuleSQL& m = form.ModuleSQL;
    TJournalEnv env;
    try {
        env.mydoc = &m.FDConnectionMyDoc.db();
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
        return;
    }
    try {
        env.people = &m.FDConnectionPeople.db();
    } catch (const std::exception&) {
    }
    env.msg = &msg_;
    env.shell = &shell_;
    env.documentsDir = form.State.DocumentsDir;
    env.showDrafts = readSwitch(ws_, setting::draftsShown);
    env.mainCustomer = form.doc.customer();
    env.openFile = [s = &form.State] { return s->DocFileName; };
    env.open = [this](const QString& path, bool draft) { return ws_.doc().openAsking(path, draft); };
    env.openMoved = [this](const QString& path, bool draft, qint64 id) { openMoved(path, draft, id); };
    env.documentFolder = [this](const QString& c, const QString& o) { return documentFolder(c, o); };
    env.output = [this](int command) {
        switch (command) {
        case 0:
            ws_.exportCommands().spdPreViewClick();
            break;
        case 1:
            ws_.exportCommands().spdPrintClick();
            break;
        case 2:
            ws_.exportCommands().spdPDFClick();
            break;
        case 3:
            ws_.exportCommands().spdExcelClick();
            break;
        case 4:
            if (ws_.spdAccountClick)
                ws_.spdAccountClick();
            break;
        case 5:
            if (showComposer_)
                showComposer_();
            break;
        }
    };
    env.contractAvailable = [this] { return bool(showComposer_); };
    env.package = [this](qint64 id, const QString& file) { return showPackage(id, file); };
    runLauncher(form.doc.window(), QStringLiteral("spdMyDoc"),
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

void TJournalWiring::openMoved(const QString& path, bool draft, qint64 id) {
    TDocWindowParts& form = ws_.form();
    ws_.docFiles().documentMoved(path);
    form.State.DocFileName = path;
    form.State.IsDraft = draft;
    ws_.docWindow().setTabCaption(QFileInfo(path).fileName());
    ws_.docState().TabSheet1Caption = QFileInfo(path).fileName();
    ws_.docWindow().setDraftIcons(draft);
    ws_.docFiles().saveDialogFolder = QFileInfo(path).path();
    try {
        relink(form.ModuleSQL.FDConnectionSmeta.db(), id, draft ? Table::Drafts : Table::Documents);
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
    }
}

QString TJournalWiring::documentFolder(const QString& customer, const QString& object) {
    // The folder a save of this document would choose.
    vort::docfiles::TFolderInput in;
    ws_.folderMenu(in);
    in.customer = customer;
    in.object = object;
    in.isDraft = false;
    SqlDb* people = nullptr;
    try {
        people = &ws_.form().ModuleSQL.FDConnectionPeople.db();
    } catch (const std::exception&) {
    }
    const auto r = vort::docfiles::SetDirectoryCustomerAndObject(in, people, vort::parties::partyRows());
    if (r.captions && ws_.parties())
        ws_.parties()->setAddressCaptions(*r.captions);
    ws_.docFiles().saveDialogFolder = r.saveFolder;
    ws_.docFiles().openDialogFolder = r.openFolder;
    return r.saveFolder;
}

bool TJournalWiring::showPackage(qint64 docId, const QString& file) {
    if (TPackageRun::running()) {
        msg_.warning(QStringLiteral("Пакет документов уже создаётся"));
        return false;
    }
    TDocWindowParts& form = ws_.form();
    TPackage::TOptions o;
    try {
        o.actNumber = QString::number(NextActNumber(form.ModuleSQL.FDConnectionPeople.db(),
                                                    form.doc.customer(), form.doc.object()));
    } catch (const std::exception&) {
        o.actNumber = QStringLiteral("1");
    }
    o.folder = QFileInfo(file).path();
    o.docId = docId;
    o.dateNumbers = ws_.docState().spdDateNumericSmetaWord;
    o.ddmmyyyy = readSwitch(ws_, setting::dayMonthYearNumber);
    TPackageSettings settings;
    bool accepted = false;
    const bool contractOn = bool(contract_);
    launchInHost(form.doc.window(), QStringLiteral("PackageForm"), QStringLiteral("Пакет документов"),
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
    if (!QDir().mkpath(settings.folder)) {
        msg_.error(QStringLiteral("Не удалось создать папку ") + settings.folder);
        return false;
    }
    auto* run = new TPackageRun(form.ModuleSQL.FDConnectionMyDoc.db(), *steps_, msg_, settings, this);
    auto* host = new TDynamic_Form(form.doc.window());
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
    connect(run, &TPackageRun::progress, wait, [wait](int done, int maximum) {
        wait->ProgressBar1->setMaximum(qMax(0, maximum));
        wait->ProgressBar1->setValue(done);
    });
    const QString folder = settings.folder;
    connect(run, &TPackageRun::finished, this, [this, folder] {
        if (progress)
            progress->window()->close();
        if (journal)
            journal->ReadFiles();
        shell_.open(folder);
    });
    host->show();
    run->start();
    return true;
}
