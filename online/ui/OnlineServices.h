#pragma once
#include "online/Background.h"
#include "online/HttpClient.h"
#include "online/MobileCash.h"
#include "dbstore/MySql.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class IDocumentWindow;
class QTimer;
class TModuleSQL;
struct TMainState;

namespace vort {
class IMessageService;
}

namespace vort::online {

class IInternetState;
struct TServerSmetaEnv;

struct TOnlineServicesContext {
    // The window: the parent of dialogs; its status bar, its tool bar (gets spdServerSave) and
    // its "Сервис" menu (gets MServerFiles). Null: none of these.
    const IDocumentWindow* doc = nullptr;
    TMainState* state = nullptr;
    TModuleSQL* module = nullptr;
    vort::IMessageService* messages = nullptr;
    std::function<void(bool)> showErrorPanel;  // the window's "Сервер недоступен" shown or hidden
    QAction* MAutosaveServer = nullptr;   // "Автосохранение на сервер"
    std::function<QStringList()> customers;       // the main window's customer list
    std::function<QString()> currentCustomer;
    std::function<QString()> documentFolder;      // the current document's folder
    std::function<void()> readCustomerAndObject;  // the main window's party boxes
    IInternetState* internet = nullptr;           // null: the system's state
};

// Runs work on a thread of its own and waits for it with the window still painting.
void waitOffThread(const std::function<void()>& work);

// The server side of the main window: the file window "Файлы на сервере Ворт", the copy of each
// saved document, the archive of the bases at exit, the "Сервер недоступен" panel, and the two
// mobile cash commands for the cash book.
class TOnlineServices : public QObject {
    Q_OBJECT
public:
    explicit TOnlineServices(const TOnlineServicesContext& ctx, QObject* parent = nullptr);
    ~TOnlineServices() override;

    QAction* spdServerSave = nullptr;  // tool button "Файлы на сервере"
    QAction* MServerFiles = nullptr;   // menu item "Файлы на сервере"
    QAction* MServerFilesSettings = nullptr;  // "Сервер файлов..." (where the server is)
    QTimer* TimerErrorServer = nullptr;

    void spdServerSaveClick();
    // After a successful save, when the option is on and an account key is set.
    void ThreadServerSave(const QString& docPath, const QString& customer);
    // At exit, after the bases were closed: the archive and its server copy when the option is
    // on, a base changed and an account key is set; returns when done.
    void ThreadServerZipSave(const QString& contractPath, const QString& zipFolder, bool option);
    // The server file connection failed: the panel for 5 seconds.
    void showServerError();
    void TimerErrorServerTimer();

    // The mobile cash exchange of the cash book ("Мобильная касса").
    // afterMerge and clearCustomer are the cash book's reload after a download and its filter reset.
    TMobileCash mobileCash(std::function<void()> afterMerge = {}, std::function<void()> clearCustomer = {});
    bool busy() const { return jobs_.busy(); }

    // Settings: Param/WebServer for the web server, section ServerFiles for the MySQL server
    // (its password in a 0600 file outside the home folder).
    HttpSettings httpSettings() const;
    mysql::Settings serverSettings() const;
    TServerSmetaEnv frameEnv();

    // Tests replace the dialogs and the window.
    std::function<QString(const QString& folder)> openFile;
    std::function<QString(const QString& folder, const QString& name, const QString& filter)> saveFile;
    std::function<void(TServerSmetaEnv)> showWindow;
    std::function<void(const std::function<void()>&)> wait = waitOffThread;

private:
    // The parent of dialogs: the document window (null: none).
    QWidget* window() const;
    bool online() const;

    TOnlineServicesContext ctx_;
    std::unique_ptr<IInternetState> ownInternet_;
    TBackgroundJobs jobs_;
};

} // namespace vort::online
