#pragma once
#include <QObject>
#include <functional>

class QMenu;
class TForm1;

namespace vort {
class IMessageService;
namespace docfiles {
class TDocModelWindow;
}
} // namespace vort

namespace vort::online {

class TOnlineServices;

// Puts the server services into the main window: the "Файлы на сервере" button and menu items,
// the server copy after each save, the archive of the bases at exit and the error panel's timer.
// refreshParties refills the main window's customer and object boxes.
TOnlineServices* makeOnlineServices(TForm1& form, QMenu* menu, vort::IMessageService& messages,
                                    vort::docfiles::TDocModelWindow& docWindow, std::function<void()> refreshParties,
                                    QObject* parent);

} // namespace vort::online
