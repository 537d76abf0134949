#pragma once
#include <QString>
#include <memory>

class TAppSettings;

// State of the main window that several frames read or set. The main window owns the one
// instance and hands it to the frames; add fields here as plain public members.
struct TMainState {
    // Folders and files
    QString HomeDir;        // no trailing separator; everything else is reached from it
    QString AutosaveRoot;   // copy of HomeDir handed to the autosave job
    QString DocumentsDir;   // Path/Smeta
    QString CashBasePath;   // Path/Cashbook, a full path
    QString LastDir;        // first folder of the open dialog (Path/LastDir)
    QString OpenFileName;   // file name of the open dialog: the document to open at start-up
    QString ProgramVersion;
    // The settings store of HomeDir, opened once at start-up (reach it through settingsOf).
    std::shared_ptr<TAppSettings> Settings;

    // Account key; empty or "no" counts as absent. Never shown, logged or archived in the clear.
    QString AccountKey;

    // Start-up and activation
    bool Activated = false;    // the window's Tag: first activation done
    bool StartupDone = false;  // the start-up timer has done its work

    // Shared bases and the open document
    bool BasesChanged = false;
    bool IsDraft = false;
    bool DocLoading = false;
    bool AutosaveRunning = false;
    QString DocFileName;  // path of the open .sim, empty when never saved
    QString DocBaseName;  // base path of files made from the document
    int CurDocRow = 1;
    int CurDocCol = 2;
    bool LastSectionClosed = true;
    bool UndoSuppressed = false;

    // View and options
    int TableFontSize = 9;
    QString TypeStore = QStringLiteral("Склад");
    bool SuggestDocFolder = true;  // View/CheckBoxBoss

    // Rates panel
    QString PriceTable = QStringLiteral("price1");
    QString ValutaColumn = QStringLiteral("rub");
    QString RasFilter = QStringLiteral("1");
    QString ExportResTable;
    QString ResTable;
    bool RebuildRasTree = true;
    int RasRow = 1;

    // Output
    QString TemplateFileName;
};
