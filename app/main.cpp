#include "app/AccountKeyStore.h"
#include "online/mail/AttachmentFiles.h"
#include "app/Form1_f.h"
#include "app/SingleInstance.h"
#include "app/frames/Form1Frames.h"
#include "app/wire/Workspace.h"
#include "platform/ExitSignals.h"
#include "platform/HomeConfig.h"
#include "platform/RuntimeDir.h"
#include "dbstore/ModuleSQL_m.h"
#include "app/Translations.h"
#include "platform/ui/QtServices.h"
#include "platform/AfterFirstPaint.h"
#include "platform/ui/AfterFirstExposure.h"

#include "app/generated/BuildVersion.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // Answered before anything else: no display is needed and no home folder is touched.
    QStringList rawArgs;
    for (int i = 1; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    const TCommandLine cmd = parseCommandLine(rawArgs);
    switch (cmd.action) {
    case TCommandLine::Action::Version:
        std::printf("vort_8 %s\n", VORT_BUILD_VERSION);
        return 0;
    case TCommandLine::Action::Help:
        std::printf("%s\n", usageLine().toLocal8Bit().constData());
        return 0;
    case TCommandLine::Action::Refuse:
        std::fprintf(stderr, "%s\n", usageLine().toLocal8Bit().constData());
        return 2;
    case TCommandLine::Action::Start:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ворт-Смета"));
    // Ties the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vort-8"));
    installRussianLocale(app);

    const QString envHome = qEnvironmentVariable("VORT_HOME");
    const QString stored = vort::homeconfig::readHomeDir();
    const TStartArgs start = resolveStartArgs(cmd.document, QDir::currentPath(), envHome, stored, defaultHomeDir());
    // One program per home: a program already running on this home shows the document (or only
    // comes to the front), and this start ends before it touches anything of the home. Held (the
    // home's lock) until every base is closed.
    TSingleInstance single;
    switch (single.claim(start.homeDir, start.documentFile, start.notices)) {
    case TSingleInstance::Claim::First:
        break;
    case TSingleInstance::Claim::Handed:
        return 0;
    case TSingleInstance::Claim::Unreachable:
    case TSingleInstance::Claim::Unusable: {
        std::fprintf(stderr, "%s\n", single.refusal().toLocal8Bit().constData());
        vort::QtMessageService box;
        box.show(QStringLiteral("Ворт-Смета"), single.refusal(), vort::Icon::Warning, vort::Buttons::Ok);
        return 1;
    }
    }
    // A start without a document remembers its home for later starts with one (a file opened
    // from a file manager), as the installer's registry value did.
    if (shouldRecordHome(start, stored)) {
        try {
            vort::homeconfig::writeHomeDir(start.homeDir);
        } catch (const std::exception&) {
            // The next start with a document falls back to the default home.
        }
    }
    // What a first start writes into the home that the window's first paint does not need waits
    // until the window is on the screen.
    vort::firstpaint::Hold firstPaint;

    // Attachments a run that ended without closing its mail windows left open.
    vort::mail::RemoveLeftViewFolders(start.homeDir);

    // A session that ends, or Ctrl+C in a terminal, closes the bases as the menu's exit does.
    vort::exitsignals::quitOnTerminationSignals();

    TMainState state;
    TModuleSQL moduleSQL(start.homeDir);
    vort::QtMessageService messages;
    // Plain copies on the disk are said once, whoever needed the private folder first.
    vort::runtimedir::setFallbackNotice([&messages](const QString& text) {
        QMetaObject::invokeMethod(
            qApp, [&messages, text] { messages.show(QStringLiteral("Внимание!"), text, vort::Icon::Warning, vort::Buttons::Ok); },
            Qt::QueuedConnection);
    });
    FileAccountKeyStore keys;
    TForm1 form1(state, moduleSQL, messages, keys, start);
    messages.setParent(&form1);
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
    return app.exec();
}
