#pragma once
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;
class TDynamic_Form;

namespace vort {
class IMessageService;
}

// One launcher of the main window: the host's name, caption and size rules.
struct LauncherInfo {
    QString command;  // button or menu item
    QString hostName;
    QString caption;
    bool resizable = false;
    QSize extra;        // client larger than the frame
    QSize fixedClient;  // fixed client size
};
// The launchers that open a host with a frame of another part of the program.
const QList<LauncherInfo>& launcherTable();
const LauncherInfo* findLauncher(const QString& command);

// Runs a launcher: the table's host with the frame made by makeFrame (caption and client size given
// when they depend on the moment, as for the cash book: "Касса  " + CashBasePath, work-area height - 67).
int runLauncher(QWidget* mainWindow, const QString& command,
                const std::function<QWidget*(TDynamic_Form*)>& makeFrame, vort::IMessageService& messages,
                const QString& captionOverride = {}, const QSize& clientOverride = {});
