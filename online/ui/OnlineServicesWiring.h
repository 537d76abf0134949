#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class IDocumentWindow;
class QComboBox;
class TModuleSQL;
struct TMainState;

namespace vort {
class IMessageService;
namespace docfiles {
class TDocModelWindow;
}
} // namespace vort

namespace vort::online {

class TOnlineServices;

// Where the bases' archive at exit goes, as start-up read it.
struct TExitArchive {
    QString contractPath;
    QString zipFolder;
    bool copyToServer = false;
};

// Where the server services meet the main window.
struct TOnlineServicesPlaces {
    TMainState* state = nullptr;
    TModuleSQL* module = nullptr;
    std::function<void(bool)> showErrorPanel;  // the window's "Сервер недоступен" shown or hidden
    QAction* MAutosaveServer = nullptr;
    // The window: the parent of dialogs, its status bar, tool bar, "Сервис" menu and customer box.
    const IDocumentWindow* doc = nullptr;
    // The last step of the main window's close takes the given work (the archive of the bases).
    std::function<void(std::function<void()>)> setAfterShutdown;
    std::function<TExitArchive()> exitArchive;
};

// Puts the server services into the main window: the "Файлы на сервере" button and menu items,
// the server copy after each save, the archive of the bases at exit and the error panel's timer.
// refreshParties refills the main window's customer and object boxes.
TOnlineServices* makeOnlineServices(const TOnlineServicesPlaces& places, vort::IMessageService& messages,
                                    vort::docfiles::TDocModelWindow& docWindow, std::function<void()> refreshParties,
                                    QObject* parent);

} // namespace vort::online
