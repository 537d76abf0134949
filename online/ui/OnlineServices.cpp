/*
 * Connects the document window with the file server: it adds the actions, opens the file window,
 * copies saved documents and sends the archive of the bases at exit. Both copying methods first
 * test that the web server can be reached and then use the module's shared FDConnectionServerFile,
 * which the file window's click handler also closes when it is done. Settings are read anew for
 * each operation, so a change in the settings dialog takes effect without a restart. A failed
 * document copy only raises the error panel for a while, whereas a failed archive is reported in a
 * message box.
 */
#include "online/ui/OnlineServices.h"
#include "estimate/ui/DocumentWindow.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "platform/FileUtil.h"
#include "dbstore/Settings.h"
#include "dbstore/SettingKeys.h"
#include "online/InternetState.h"
#include "platform/ui/Launchers.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "online/ServerCopies.h"
#include "online/ServerFiles.h"
#include "rates/ui/ServerRates_frame.h"
#include "online/ui/ServerSmeta_frame.h"
#include "platform/Services.h"
#include "online/WebApi.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

namespace vort::online {

namespace {
const QString kSection = QStringLiteral("ServerFiles");
const QString kUnreachable = QStringLiteral("Сервер недоступен");
} // namespace

// The calling thread runs a nested event loop until work has ended, so variables of the caller may
// be captured by reference. work has to catch its own exceptions, as none are passed back to the
// caller.
void waitOffThread(const std::function<void()>& work) {
    QEventLoop loop;
    QThread* t = QThread::create(work);
    // The signal comes from the worker, so quit reaches the loop as a queued event. A thread that
    // ends just before exec() therefore still ends the loop: the event is already waiting there.
    QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit);
    t->start();
    // Input stays blocked by the caller's modal state; the window keeps painting meanwhile.
    if (!t->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal is emitted slightly before the thread has really ended, and deleting a
    // QThread that still runs aborts the program.
    t->wait();
    delete t;
}

TOnlineServices::TOnlineServices(const TOnlineServicesContext& ctx, QObject* parent)
    : QObject(parent), ctx_(ctx), jobs_(this) {
    // ownInternet_ holds the object and ctx_.internet only points to it; a state supplied by the
    // caller stays the caller's.
    if (!ctx_.internet) {
        ownInternet_ = std::make_unique<TSystemInternetState>();
        ctx_.internet = ownInternet_.get();
    }
    spdServerSave = new QAction(QStringLiteral("Файлы на сервере"), this);
    spdServerSave->setObjectName(QStringLiteral("spdServerSave"));
    // Without a tool bar or menu the actions still exist as children of this object and can be
    // triggered from code.
    if (QToolBar* bar = ctx_.doc ? ctx_.doc->toolBar() : nullptr)
        bar->addAction(spdServerSave);
    MServerFiles = new QAction(QStringLiteral("Файлы на сервере"), this);
    MServerFiles->setObjectName(QStringLiteral("MServerFiles"));
    MServerFilesSettings = new QAction(QStringLiteral("Сервер файлов..."), this);
    MServerFilesSettings->setObjectName(QStringLiteral("MServerFilesSettings"));
    if (QMenu* menu = ctx_.doc ? ctx_.doc->serviceMenu() : nullptr) {
        menu->addSeparator();
        menu->addAction(MServerFiles);
        menu->addAction(MServerFilesSettings);
    }
    connect(spdServerSave, &QAction::triggered, this, &TOnlineServices::spdServerSaveClick);
    connect(MServerFiles, &QAction::triggered, this, &TOnlineServices::spdServerSaveClick);
    connect(MServerFilesSettings, &QAction::triggered, this, [this] {
        // The dialog starts from the stored values, and nothing is written unless it is accepted.
        vort::rates::server::TServerSettingsDialog d(serverSettings(), window());
        d.setWindowTitle(QStringLiteral("Сервер файлов"));
        if (d.exec() != QDialog::Accepted)
            return;
        try {
            // The password is stored by a separate call under the section name. If writing the
            // other settings throws, the password is not written either.
            mysql::writeSettings(*settingsOf(*ctx_.state), setting::filesServer, d.settings());
            mysql::writePassword(kSection, d.settings().password);
        } catch (const AppError& e) {
            ctx_.messages->error(e.message(), e.caption());
        }
    });
    TimerErrorServer = new QTimer(this);
    TimerErrorServer->setInterval(5000);
    TimerErrorServer->setSingleShot(true);
    connect(TimerErrorServer, &QTimer::timeout, this, &TOnlineServices::TimerErrorServerTimer);
    if (ctx_.MAutosaveServer)
        ctx_.MAutosaveServer->setEnabled(true);
}

QWidget* TOnlineServices::window() const { return ctx_.doc ? ctx_.doc->window() : nullptr; }

// The jobs' completions use this object, so they are stopped here, while the members and the child
// timer still exist.
TOnlineServices::~TOnlineServices() { jobs_.stopAll(5000); }

bool TOnlineServices::online() const { return !ctx_.internet || ctx_.internet->online(); }

// Settings that cannot be read give default values instead of an exception, so callers need no
// catch.
HttpSettings TOnlineServices::httpSettings() const {
    try {
        return readHttpSettings(*settingsOf(*ctx_.state));
    } catch (const std::exception&) {
        return {};
    }
}

mysql::Settings TOnlineServices::serverSettings() const {
    try {
        return mysql::readSettings(*settingsOf(*ctx_.state), setting::filesServer);
    } catch (const std::exception&) {
        return {};
    }
}

void TOnlineServices::showServerError() {
    if (ctx_.showErrorPanel)
        ctx_.showErrorPanel(true);
    // start() on a running timer begins the interval again: failures at 0 s and 3 s hide the panel
    // at 8 s, not at 5 s.
    TimerErrorServer->start();
}

void TOnlineServices::TimerErrorServerTimer() {
    if (ctx_.showErrorPanel)
        ctx_.showErrorPanel(false);
    TimerErrorServer->stop();
}

// The account key, the folders and the customer names are taken as they are now, while online,
// serverSettings and http ask this object at each call. The result therefore belongs to one
// opening of the window, and its functions must not be called after this object is gone.
TServerSmetaEnv TOnlineServices::frameEnv() {
    TServerSmetaEnv e;
    e.module = ctx_.module;
    e.msg = ctx_.messages;
    e.homeDir = ctx_.state->home().dir();
    e.accountKey = ctx_.state->AccountKey;
    e.cashBasePath = ctx_.state->CashBasePath;
    // Without the hook, the folder is Sm under the home folder.
    e.documentFolder = ctx_.documentFolder ? ctx_.documentFolder() : ctx_.state->home().dir() + QStringLiteral("/Sm");
    e.customers = ctx_.customers ? ctx_.customers() : QStringList();
    e.currentCustomer = ctx_.currentCustomer ? ctx_.currentCustomer() : QString();
    e.online = [this] { return online(); };
    e.serverSettings = [this] { return serverSettings(); };
    e.http = [this] { return httpSettings(); };
    e.serverFailed = [this] { showServerError(); };
    e.wait = wait;
    QWidget* w = window();
    e.openFile = openFile ? openFile : [w](const QString& folder) {
        return QFileDialog::getOpenFileName(w, QString(), folder);
    };
    e.saveFile = saveFile ? saveFile : [w](const QString& folder, const QString& name, const QString& filter) {
        // The first character of filter is cut off before Qt gets it, so callers must put one
        // extra character in front. A replacement saveFile receives the filter whole.
        return QFileDialog::getSaveFileName(w, QString(), QDir(folder).filePath(name), filter.mid(1));
    };
    e.now = [] { return QDateTime::currentDateTime(); };
    TModuleSQL* m = ctx_.module;
    auto refresh = ctx_.readCustomerAndObject;
    e.comparePeopleToCash = [m] { ComparePeopleToCash(*m); };
    e.compareCashToPeople = [m] { CompareCashToPeople(*m); };
    // Wrapped so that the window can call it unconditionally: calling an empty std::function would
    // throw.
    e.readCustomerAndObject = [refresh] {
        if (refresh)
            refresh();
    };
    return e;
}

void TOnlineServices::spdServerSaveClick() {
    // A fresh environment for each click, so the window sees the current customer and folder.
    TServerSmetaEnv env = frameEnv();
    if (showWindow) {
        showWindow(env);
    } else {
        runLauncher(
            window(), QStringLiteral("spdServerSave"),
            [env](TDynamic_Form* host) {
                auto* f = new TServerSmeta(env, host);
                connect(f, &TServerSmeta::closeRequested, host, &QDialog::accept);
                // Deferred to the next turn of the event loop, when this function has already
                // handed f to the host. With f as the context, the call is dropped if f is deleted
                // first.
                QTimer::singleShot(0, f, &TServerSmeta::FrameEnter);
                return f;
            },
            *ctx_.messages);
    }
    // Both ways of showing the window end here, so a connection it left open is closed before the
    // next save uses it.
    ctx_.module->FDConnectionServerFile.close();
}

// Does nothing unless the autosave action exists and is checked and an account key is present.
// Only the reachability test goes to the background function, which works on its own copy of the
// settings; the connection and the panel are touched in the completion.
void TOnlineServices::ThreadServerSave(const QString& docPath, const QString& customer) {
    if (!ctx_.MAutosaveServer || !ctx_.MAutosaveServer->isChecked() || !accountKeyPresent(ctx_.state->AccountKey))
        return;
    const HttpSettings hs = httpSettings();
    const QString key = ctx_.state->AccountKey;
    jobs_.run<bool>([hs](const std::atomic<bool>* cancel) { return TWebApi(hs).testInternet(cancel); },
                    [this, docPath, customer, key](bool reachable) {
                        if (!reachable)
                            return;
                        // Never reported: a failed copy leaves the server row as it was.
                        mysql::Connection& c = ctx_.module->FDConnectionServerFile;
                        // The connection may already be in use by the file window. It is then used
                        // as it is and left open, since closing it would cut that window off.
                        const bool wasOpen = c.isOpen();
                        try {
                            if (!wasOpen)
                                c.open(serverSettings());
                            storeDocumentCopy(c, key, docPath, customer, QDateTime::currentDateTime());
                        } catch (const mysql::MySqlError&) {
                            // Only a database error raises the panel; other exceptions, such as
                            // one from reading the document, pass silently.
                            showServerError();
                        } catch (const std::exception&) {
                        }
                        if (!wasOpen)
                            c.close();
                    });
}

// Unlike ThreadServerSave, this returns only when the work is finished, because the program is
// about to end. It needs the option, a changed base and an account key.
void TOnlineServices::ThreadServerZipSave(const QString& contractPath, const QString& zipFolder, bool option) {
    TMainState& st = *ctx_.state;
    if (!option || !st.document().basesChanged() || !accountKeyPresent(st.AccountKey))
        return;
    try {
        // Done before the archive is written, so that the settings copy under Sp is up to date by
        // then.
        fileutil::copyAtomic(TAppSettings::pathIn(st.home().dir()), TAppSettings::pathIn(st.home().dir() + QStringLiteral("/Sp")));
    } catch (const std::exception&) {
        // The archive then holds the copy of an earlier exit.
    }
    const HttpSettings hs = httpSettings();
    bool reachable = false;
    // reachable is captured by reference, so a replacement for wait must also return only after
    // the work is done.
    wait([&] { reachable = TWebApi(hs).testInternet(); });
    // Leaving here means that no new mybase.zip is written either.
    if (!reachable) {
        ctx_.messages->show(QStringLiteral("Ошибка"), kUnreachable, Icon::Warning, Buttons::Ok);
        return;
    }
    if (ctx_.doc)
        ctx_.doc->statusBar()->showMessage(QStringLiteral("Копирование на сервер архива \"mybase.zip\""), 3000);
    const QString zip = QDir(QDir::fromNativeSeparators(zipFolder)).filePath(QStringLiteral("mybase.zip"));
    mysql::Connection& c = ctx_.module->FDConnectionServerFile;
    try {
        // The archive is written before the connection is opened, so a database failure still
        // leaves the local file in zipFolder.
        writeMybaseZip(zip, basesArchiveSources(st.home().dir(), contractPath, st.CashBasePath));
        c.open(serverSettings());
        storeArchiveCopy(c, st.AccountKey, zip, QDateTime::currentDateTime());
    } catch (const mysql::MySqlError&) {
        ctx_.messages->show(QStringLiteral("Ошибка"), kUnreachable, Icon::Warning, Buttons::Ok);
    } catch (const AppError& e) {
        // The archive's own problems are named; the server's are "unreachable".
        ctx_.messages->show(QStringLiteral("Ошибка"), e.message(), Icon::Warning, Buttons::Ok);
    }
    c.close();
}

// The returned object calls back into this one for the online state, the settings and the account
// key at the time of use, so it must not outlive these services. Either argument may be empty.
TMobileCash TOnlineServices::mobileCash(std::function<void()> afterMerge, std::function<void()> clearCustomer) {
    TMobileCashEnv e;
    e.module = ctx_.module;
    e.msg = ctx_.messages;
    e.online = [this] { return online(); };
    e.http = [this] { return httpSettings(); };
    e.accountKey = [this] { return ctx_.state->AccountKey; };
    e.wait = wait;
    auto refresh = ctx_.readCustomerAndObject;
    e.afterMerge = [refresh, afterMerge] {
        // The cash book's own reload comes first, then the refill of the main window's party
        // boxes; each is skipped when not given.
        if (afterMerge)
            afterMerge();
        if (refresh)
            refresh();
    };
    e.clearCustomer = std::move(clearCustomer);
    e.basesChanged = [this] { ctx_.state->document().markBasesChanged(); };
    // Without a document window both parties are empty.
    e.docParties = [doc = ctx_.doc] {
        return doc ? stock::cash::TDocParties{doc->customer(), doc->object()} : stock::cash::TDocParties{};
    };
    return TMobileCash(e);
}

} // namespace vort::online
