#pragma once
#include "dbstore/HomePaths.h"
#include "dbstore/OpenDocument.h"
#include "dbstore/ViewOptions.h"

#include <QString>
#include <memory>
#include <stdexcept>

class TAppSettings;

// State of the main window that several frames share. The main window owns the one instance
// and hands it to the frames. The open document is read and changed through its owner; what is
// left here as plain fields waits for an owner of its own, and nothing new joins it.
struct TMainState {
    // The home folder: picked once, read only after that.
    const THomePaths& home() const { return home_; }
    // Picks the home; a second call may name the same folder again but never move it.
    void setHome(const QString& dir);

    // Folders and files the settings may move while the program runs
    QString DocumentsDir;   // Path/Smeta
    QString CashBasePath;   // Path/Cashbook, a full path
    QString LastDir;        // first folder of the open dialog (Path/LastDir)
    QString OpenFileName;   // file name of the open dialog: the document to open at start-up
    // The settings store of the home, opened once at start-up (reach it through settingsOf).
    std::shared_ptr<TAppSettings> Settings;

    // Account key; empty or "no" counts as absent. Never shown, logged or archived in the clear.
    QString AccountKey;

    // Start-up and activation
    bool Activated = false;    // the window's Tag: first activation done
    bool StartupDone = false;  // the start-up timer has done its work

    // The open document and the shared bases' change mark: read and changed through their owner.
    TOpenDocument& document() { return document_; }
    const TOpenDocument& document() const { return document_; }

    // The view options several units follow: read and changed through their owner.
    TViewOptions& viewOptions() { return viewOptions_; }
    const TViewOptions& viewOptions() const { return viewOptions_; }

private:
    THomePaths home_;
    TOpenDocument document_;
    TViewOptions viewOptions_;
};

inline void TMainState::setHome(const QString& dir)
{
    // Every base, template and setting in use was reached from the first home.
    if (!home_.dir().isEmpty() && home_.dir() != dir)
        throw std::logic_error("the home folder is picked once");
    home_ = THomePaths(dir);
}
