#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TAppSettings;

// The settings read when the main window is shown, with their defaults.
struct TStartupSettings {
    QString Cashbook;       // Path/Cashbook
    QString Smeta;          // Path/Smeta
    QString LastDir;        // Path/LastDir
    bool CheckBossDir = true;
    QString Customer;
    QString Contractor;
    int Currency = 0;
    int SpinAutosave = 5;
    bool CheckBoxAutosave = false;
    bool CheckBoxAutosaveServer = false;
    bool CheckBoxLoadLastDoc = false;
    int PanelRasLeft = 300;
    int PanelDocLeft = 300;
    int PanelDocRight = 170;
    int PanelRasRight = 170;
    bool ViewInfo = true;
    bool ListMat = false;  // visibility of spdListMat (visible = the materials list is closed)
    bool CheckBoxBoss = true;
    bool CheckBoxDetailAddress = false;
    bool CheckBoxRegion = false;
    bool CheckBoxCity = false;
    bool CheckBoxArea = false;
    bool CheckBoxStreet = false;
    bool CheckBoxHouse = false;
    bool CheckBoxApartment = false;
    bool ZCheckBoxUridDan = false;
    QString EditLocal;     // third template item, first letter upper case, the rest lower case
    QStringList templateItems;
    int ComboBoxShablon = 0;
    bool spdDateNumericSmetaWord = false;
    bool spdRasBrig = false;
    bool PodryadCheckBoxUridDan = false;
    bool CheckBoxGotoFocus = false;
    bool CheckBoxLiveSearch = false;
    bool CheckBoxControlPrice = false;
    bool CheckBoxAllControlPrice = false;
    bool CheckBoxSortWork = false;
    int FontSizeTable = 9;
    bool CheckBoxDraft = false;
    bool CheckBoxPicture = true;
    bool CheckBoxMail = true;
    bool CheckBoxAccount = true;
    bool CheckBoxContract = true;
    bool CheckBoxActRequest = false;
    bool CheckBoxKassaBook = true;
    bool CheckBoxCalc = false;
    QString TypeStore;
    bool ToolCheckRow = false;
    bool CheckMatLiveSearch = false;
    bool CheckRowMat = false;
    bool MUpdateCheck = true;
};

// Reads every start-up key in order; a missing key gives its default. `MUpdateCheck` is written
// as true when absent. `afterLastDir` runs right after Path/LastDir is read (the Drafts folder).
TStartupSettings readStartupSettings(TAppSettings& ini, const QString& homeDir,
                                     const std::function<void(const TStartupSettings&)>& afterLastDir = {});

// What the first activation reads.
struct TActivationSettings {
    bool RadioButtonKoefBrig = true;
    QString EditKoefBrig = QStringLiteral("0,7");
    QString Theme = QStringLiteral("Windows");
};
TActivationSettings readActivationSettings(const TAppSettings& ini);

// What the close handler writes, in this order. Values that are written only in some states are
// optional: nullopt means the key is left as it is.
struct TExitSettings {
    QString Smeta;    // DocumentsDir
    QString LastDir;  // the open dialog's folder
    int Currency = 0;
    std::optional<int> PanelRasLeft;   // only while the resources button is up
    int PanelDocLeft = 300;
    std::optional<int> Panel6;         // only in the user view
    int PanelDocRight = 170;
    bool ListMat = false;
    int PanelRasRight = 170;
    bool spdRasBrig = false;
    bool RadioButtonKoefBrig = true;
    QString EditKoefBrig = QStringLiteral("0,7");
    struct CoolBar {
        int BandsWidth = 0;
        bool BandsBreak = false;
        bool Bands1Break = false;
        int Bands1Width = 0;
    };
    std::optional<CoolBar> CoolBar1;  // only when the link toolbar exists
    QString Contractor;
    int ComboBoxShablon = 0;
    bool ToolCheckRow = false;
    std::optional<bool> ToolCheckRowListMat;  // only when the materials list frame exists
    std::optional<bool> tabSkladListMat;
};
void writeExitSettings(TAppSettings& ini, const TExitSettings& s);

// Read at exit after the writes.
struct TExitPaths {
    QString Contract;
    QString ZipBase;
    bool CheckBoxCopyZipToServer = false;
};
TExitPaths readExitPaths(const TAppSettings& ini, const QString& homeDir);

// A stored side-panel width of 0 comes back as 5.
int panelWidth(qint64 stored);
