#pragma once
#include <QString>
#include <QStringList>

// Where the program keeps everything, and the document named on the command line.
struct TStartArgs {
    QString homeDir;
    QString documentFile;  // an existing file given as the argument, else empty
    bool documentArgument = false;  // an argument named a document, found or not
    QStringList notices;   // what the user is told once the window is up (a missing file or home)
};

// What the command line asks for. Qt's own options (-platform, -style ...) are let through to Qt.
struct TCommandLine {
    enum class Action { Start, Version, Help, Refuse };
    Action action = Action::Start;
    QString document;  // the one argument that is not an option, as given
    QString refused;   // the option or extra argument refused
};
TCommandLine parseCommandLine(const QStringList& args);  // without the program name
QString usageLine();                                     // one line, for stderr or --help

// ~/Ворт-Смета: the home when no other can be used.
QString defaultHomeDir();

// Without a document argument the home folder is the current folder. With one (an existing file
// or not) it is the folder remembered in the home config while that still exists, else
// defaultHome: a start from a file manager or a terminal never makes a home in the current folder,
// and a remembered home that was deleted is not made again (the user is told). VORT_HOME (envHome),
// when set, wins over all.
TStartArgs resolveStartArgs(const QString& document, const QString& currentDir, const QString& envHome,
                            const QString& storedHome, const QString& defaultHome);

// Whether a start records its home folder for later starts with a document: every start without a
// document argument whose home differs from the stored one.
bool shouldRecordHome(const TStartArgs& start, const QString& storedHome);

// Sh, Sp, Sm, Sm/Autosave and Temp below the home folder, in that order, when absent.
void createHomeFolders(const QString& homeDir);

// Why the program cannot keep its bases in this home (a path too long for SQLite, a read-only or
// full disk, no permission), as the start-up box says it; empty when the home is usable. Makes the
// home's folders and writes and removes a small trial file in Sp.
QString homeProblem(const QString& homeDir);
