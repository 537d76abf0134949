#pragma once
#include "online/mail/ui/ComposeApi.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class IDocumentWindow;
class TModuleSQL;

class TAppSettings;

namespace vort {
class IMessageService;
class IShellService;
}
namespace vort::online {
class IInternetState;
}

namespace vort::mail {

struct TMailPlaces {
    // The window: the parent of the mail window; its tool bar gets spdMail, its menu bar the
    // menu "Документ" with "Почта". Null: none of these.
    IDocumentWindow* doc = nullptr;
    QString homeDir;
    std::shared_ptr<TAppSettings> settings;  // the program's settings
    TModuleSQL* module = nullptr;
    vort::IMessageService* messages = nullptr;
    vort::IShellService* shell = nullptr;  // null: the desktop's
    vort::online::IInternetState* internet = nullptr;
    std::function<QStringList()> customers;
    std::function<QString()> currentCustomer;
    std::function<bool()> estimateTotalNonZero;
    std::function<void()> openSettings;
    // "Отправить документы" (see TMailContext); null: the button is not offered.
    std::function<void(const QString& chosenCustomer, const ComposeOpener& compose)> openAttachmentPackage;
};

// The mail window's launchers (toolbar button "Почта" and the item "Почта" of the menu
// "Документ"), and the closing of the mail base when the window has closed.
class TMailWiring : public QObject {
    Q_OBJECT
public:
    TMailWiring(const TMailPlaces& places, QObject* parent = nullptr);
    ~TMailWiring() override;

    QAction* spdMail = nullptr;
    QAction* MMail = nullptr;
    void spdMailClick();

private:
    // The parent of the mail window: the document window (null: none).
    QWidget* window() const;
    TMailPlaces p_;
    std::unique_ptr<vort::online::IInternetState> ownInternet_;  // the system's, when none is given
};

} // namespace vort::mail
