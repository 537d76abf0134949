#pragma once
#include <QString>
#include <QStringList>

// Where the program keeps everything, and the document named on the command line.
struct TStartArgs {
    QString homeDir;
    QString documentFile;  // an existing file given as the first argument, else empty
};

// Without an argument the home folder is the current folder; with an argument naming an existing
// file it is the folder remembered in the home config (the current folder when none is stored).
// VORT_HOME (envHome), when set, wins over both.
TStartArgs resolveStartArgs(const QStringList& args, const QString& currentDir, const QString& envHome,
                            const QString& storedHome);

// Whether a start records its home folder for later starts with a document: every start without a
// document whose home differs from the stored one.
bool shouldRecordHome(const TStartArgs& start, const QString& storedHome);

// Sh, Sp, Sm, Sm/Autosave and Temp below the home folder, in that order, when absent.
void createHomeFolders(const QString& homeDir);
