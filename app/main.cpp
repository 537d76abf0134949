#include "app/HomeFolder.h"
#include "app/Program.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "platform/HomeConfig.h"
#include "platform/ui/CommandBoundary.h"
#include "platform/ui/QtServices.h"

#include "app/generated/BuildVersion.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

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

    // Every command runs inside the program's error boundary; what still ends the program first
    // keeps the typed document.
    vort::ui::TGuardedApplication app(argc, argv);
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
    vort::QtMessageService messages;
    return runProgram(start, single, messages, stored);
}
