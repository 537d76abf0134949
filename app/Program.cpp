#include "app/Program.h"
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "app/SingleInstance.h"
#include "app/frames/Form1Frames.h"
#include "app/wire/Workspace.h"
#include "dbstore/ModuleSQL_m.h"
#include "online/mail/AttachmentFiles.h"
#include "platform/AfterFirstPaint.h"
#include "platform/ExitSignals.h"
#include "platform/Failure.h"
#include "platform/HomeConfig.h"
#include "platform/RuntimeDir.h"
#include "platform/Services.h"
#include "platform/ui/AfterFirstExposure.h"
#include "platform/ui/CommandBoundary.h"
#include "platform/ui/QtServices.h"

#include <QApplication>
#include <QDir>
#include <memory>

namespace {

int runWindow(const TStartArgs& start, TSingleInstance& single, vort::IMessageService& messages,
              const std::function<void(TForm1&)>& started)
{
    // What a first start writes into the home that the window's first paint does not need waits
    // until the window is on the screen.
    vort::firstpaint::Hold firstPaint;

    // Attachments a run that ended without closing its mail windows left open.
    vort::mail::RemoveLeftViewFolders(start.homeDir);

    TMainState state;
    TModuleSQL moduleSQL(start.homeDir);
    // Plain copies on the disk are said once, whoever needed the private folder first.
    vort::runtimedir::setFallbackNotice([&messages](const QString& text) {
        QMetaObject::invokeMethod(
            qApp, [&messages, text] { messages.show(QStringLiteral("Внимание!"), text, vort::Icon::Warning, vort::Buttons::Ok); },
            Qt::QueuedConnection);
    });
    FileAccountKeyStore keys;
    // Boxes are parented to the window while it exists, whichever way this ends.
    auto* boxes = dynamic_cast<vort::QtMessageService*>(&messages);
    struct Unparent {
        vort::QtMessageService* boxes;
        ~Unparent() {
            if (boxes)
                boxes->setParent(nullptr);
        }
    } unparent{boxes};
    TForm1 form1(state, moduleSQL, messages, keys, start);
    if (boxes)
        boxes->setParent(&form1);
    form1.writeAccountKey = [&keys](const QString& key) { keys.write(key); };
    vort::DesktopShell shell(&messages);
    // Views, themes, menus, search dialog and the settings and picture launchers.
    TForm1Frames frames(form1, messages, shell);
    // The document, rates, files and output commands put into the window.
    // Destroyed before the views it uses; the window is only its QObject parent.
    auto workspace = std::make_unique<TWorkspace>(form1, &frames, messages, shell);
    QObject::connect(&single, &TSingleInstance::handed, &form1, &TForm1::showHandedDocument);
    vort::ui::releaseWhenShown(&form1, firstPaint);
    form1.showAtStart();
    if (started)
        started(form1);
    return QApplication::exec();
}

} // namespace

int runProgram(const TStartArgs& start, TSingleInstance& single, vort::IMessageService& messages,
               const QString& storedHome, const std::function<void(TForm1&)>& started)
{
    // A home on a full or read-only disk, or too deep for SQLite, is said before any base opens:
    // its bases stay as they are and none is called damaged.
    if (const QString problem = homeProblem(start.homeDir); !problem.isEmpty()) {
        vort::logLine(QStringLiteral("Start refused: ") + problem);
        messages.error(problem, QStringLiteral("Ворт-Смета"));
        return 1;
    }
    vort::setLogFile(start.homeDir + QStringLiteral("/Temp/vort-8.log"));
    // A start without a document remembers its home for later starts with one (a file opened
    // from a file manager), as the installer's registry value did.
    if (shouldRecordHome(start, storedHome)) {
        try {
            vort::homeconfig::writeHomeDir(start.homeDir);
        } catch (const std::exception&) {
            // The next start with a document falls back to the default home.
        }
    }
    // A session that ends, or Ctrl+C in a terminal, closes the bases as the menu's exit does.
    vort::exitsignals::quitOnTerminationSignals();
    try {
        return runWindow(start, single, messages, started);
    } catch (...) {
        const vort::FailureReport r = vort::describeFailure(std::current_exception());
        vort::logLine(QStringLiteral("Start failed: ") + r.raw);
        messages.error(QStringLiteral("Программа не может начать работу.\n") + r.text, QStringLiteral("Ворт-Смета"));
        return 1;
    }
}
