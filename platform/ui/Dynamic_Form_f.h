#pragma once
#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>

namespace vort {
class IMessageService;
}

// The one window class that hosts every frame created at run time. A launcher names it after its
// task, sizes it to its frame and shows it modally.
class TDynamic_Form : public QDialog {
    Q_OBJECT
public:
    explicit TDynamic_Form(QWidget* mainWindow);

    // Hosts with these names free themselves when closed; every other host is only hidden and
    // freed by its launcher.
    static bool freesItselfOnClose(const QString& name);
    // Places the host at the centre of the main window; when shown, it is centred on the screen's
    // work area (over a maximized main window the same place). A host placed otherwise keeps its
    // place, moved only as far as needed to be on the screen.
    void centreOnOwner();

protected:
    void closeEvent(QCloseEvent* e) override;
    // Every host fits its screen's work area and opens centred in it; a frame that needs more room
    // than the screen has scrolls.
    void showEvent(QShowEvent* e) override;

private:
    void scrollIfTooBig();
    bool centred_ = false;
};

struct HostOptions {
    bool resizable = false;
    QSize extra;        // client area larger than the frame by this much
    QSize fixedClient;  // client size regardless of the frame's own (when valid)
};

// Launching a frame in a host: the host (owned by the main window, named and captioned), the frame
// made by makeFrame with the host as parent, the host's client sized to the frame, shown modally,
// then frame and host freed. A failure while creating either frees what was made and is reported.
// Returns the dialog's result, or -1 when nothing could be shown.
int launchInHost(QWidget* mainWindow, const QString& name, const QString& caption,
                 const std::function<QWidget*(TDynamic_Form* host)>& makeFrame, vort::IMessageService& messages,
                 const HostOptions& options = {});

// Finds a host by its name among the main window's children (for example "FormTextHtml").
TDynamic_Form* findHost(QWidget* mainWindow, const QString& name);
