#pragma once
#include <optional>
#include "platform/ui/Launchers.h"
#include "app/frames/ViewState.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QAbstractItemView;
class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTableView;
class QWidget;
class TDynamic_Form;
class TLinkToolbar;
class TAppSettings;
struct TMainState;

namespace vort {
class IMessageService;
class IShellService;
}

// The widgets of the main window that the views, themes and font size act on. The main window
// fills what it has; a null pointer is skipped.
struct TMainViewParts {
    QMainWindow* window = nullptr;
    QWidget* Panel6 = nullptr;
    QSplitter* AdvSplitter3 = nullptr;  // Panel6 above, the rates part below
    QTabWidget* PageControl1 = nullptr;
    QWidget* PanelTop = nullptr;
    QWidget* PanelKindNumberDate = nullptr;  // kind, number and date inside PanelTop
    QLineEdit* Edit4 = nullptr;  // materials total
    QLineEdit* Edit5 = nullptr;  // document total
    QLineEdit* Edit6 = nullptr;  // work total
    QLabel* LabelEdit6 = nullptr;
    QLineEdit* EditSumBrig = nullptr;
    QWidget* RadioGroupNDS = nullptr;
    QLabel* LabelHelpRazdel = nullptr;
    QTableView* StringGridDoc = nullptr;
    QTableView* StringGridBrig = nullptr;
    QTableView* StringGridRas = nullptr;
    QAbstractItemView* TreeRazdel = nullptr;   // section tree
    QAbstractItemView* ListBoxMat = nullptr;   // materials tree
    QWidget* MemoRazdel = nullptr;             // section memo
    QAction* PopViewUser = nullptr;
    QAction* PopViewSmeta = nullptr;
    QAction* PopViewPrice = nullptr;
    QList<QAction*> rowTools;                  // delete, section, end section, insert, add at end
    QWidget* PanelDownLoadDLL = nullptr;
    QProgressBar* ProgressBarDownLoadDLL = nullptr;
};

// Work of other parts of the window that the views call at their moments.
struct TMainViewHooks {
    std::function<void()> refitNameColumns;        // estimate and rates grids
    std::function<void()> recalcTotals;            // Calculated2 then Calculated1
    std::function<void()> fillBrigadePage;         // the brigade page's own filling
    std::function<void(bool)> setSchemeSectionButtonEnabled;
    std::function<QWidget*()> ensureExtrasFrame;   // made in ScrollBoxForm2 when absent; gets the focus
    std::function<void()> writeWorkingBase;        // before the KS-2 page
    std::function<QWidget*()> ks2Frame;
    std::function<void()> rebuildKoefPanel;        // after a theme change (failures ignored)
    std::function<void()> rebuildGridHeader;       // TimerMergeCells
    std::function<int()> templateItem;             // ComboBoxShablon's item
    std::function<void(int size)> materialsListFont;  // the materials list frame, when it exists
};

// View modes, page switch, themes and the table font size of the main window.
class TMainViews : public QObject {
    Q_OBJECT
public:
    TMainViews(TMainViewParts parts, TMainViewHooks hooks, TMainState& state, QObject* parent = nullptr);

    TMainViewParts& parts() { return parts_; }
    vort::frames::ViewMode viewMode() const { return mode_; }
    int panel6Height() const;
    // keepLowerPart: a page's own height that leaves the rates part its controls' height.
    void setPanel6Height(int h, bool keepLowerPart = false);
    int clientHeight() const;

    // The three view modes; each checks its own popup item.
    void PopViewUserClick();
    void PopViewSmetaClick();
    void PopViewPriceClick();
    void AdvSplitter3Moved();
    void FormResize();
    void PageControl1Changing();
    void PageControl1Change();

    // Theme change by name, as the theme items do; returns false when the theme could not be
    // found or loaded (the active one stays, its colours applied).
    bool MAmethystKamriClick(const QString& itemCaption);
    // Start-up: the stored theme made active; only the first two colour columns applied.
    void applyStartupTheme();
    // The same with the theme already read (TForm1::applyTheme); false when it could not be loaded.
    bool applyStartupTheme(const QString& theme);
    QString activeTheme() const { return active_; }
    // The "Темы" menu: nine radio items sharing the handler.
    void buildThemeMenu(QMenu* menu);

    // Applies the grids' font size of the view options.
    void SetFontSizeTable();

    // The estimate options popup: live search switches the two others off.
    static void PopupMenuSmetaPopup(QAction* liveSearch, QAction* noDuplicates, QAction* sortByRate);
    // spdMenuSmetaClick: the popup at the mouse moved 10 right and 10 up; spdCalcClick: at the mouse.
    static void spdMenuSmetaClick(QMenu* popup);
    static void spdCalcClick(QMenu* popup);
    // MPCheckBoxUridDanClick: View/PodryadCheckBoxUridDan = the item's check mark.
    void MPCheckBoxUridDanClick(bool checked);
    // EditNameWorkChange: a typed name of works marks a saved document changed.
    static void EditNameWorkChange(bool editHasFocus, const QString& estimateTabCaption,
                                   const std::function<void()>& enableSave);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void keepLowerPartMinimum();
    // On a small screen the estimate grid gets room for a working number of rows first.
    void giveGridRoom();
    // A laptop's screen: the work area is less than 900 lines high.
    bool smallScreen() const;
    bool watchingLowerPart_ = false;
    void applyMode(vort::frames::ViewMode m);
    void checkModeItem(vort::frames::ViewMode m);
    void applyColours(bool firstActivation);

    TMainViewParts parts_;
    TMainViewHooks hooks_;
    TMainState& state_;
    vort::frames::ViewMode mode_ = vort::frames::ViewMode::User;
    QString active_ = QStringLiteral("Windows");
    QHash<QString, QString> registered_;  // loaded theme sheets by name
    bool coloursTakenOver_ = false;
    QActionGroup* themeGroup_ = nullptr;
};

// Commands whose work is done here.
struct TMainCommands {
    QWidget* mainWindow = nullptr;
    TMainState* state = nullptr;
    vort::IMessageService* messages = nullptr;
    vort::IShellService* shell = nullptr;
    TMainViewParts* parts = nullptr;
    // Fetches a server path over HTTPS (the data module's request; progress(received, total)).
    std::function<bool(const QString& path, QByteArray& body, const std::function<void(qint64, qint64)>& progress)>
        httpGet;
    // The phone query box: (caption, prompt, text in/out) → OK.
    std::function<bool(const QString& caption, const QString& prompt, QString& text)> queryBox;
    void* application = nullptr;  // handed to the plug-in's ShowForm
    // Where the program's description and manual page are.
    struct THelpPlaces {
        QString readme;  // the README's path, empty when there is none
        QString manual;  // the command that shows the manual page, empty when there is none
    };
    // Set by a test; else found from where the program runs.
    std::optional<THelpPlaces> helpPlacesShown;

    // The help program of the home folder when there is one; else the user is told where the
    // documentation is: the README and the manual page that exist where the program runs.
    void spdHelpClick();
    // The documentation of the program at `programDir`: installed beside it (<prefix>/libexec/vort-8,
    // <prefix>/bin), else the system's, else, for a program run from its build folder `buildDir`,
    // the sources' README and manual page in `sourceDir`.
    static THelpPlaces helpPlaces(const QString& programDir, const QString& buildDir, const QString& sourceDir);
    // The same for this build of the program.
    static THelpPlaces helpPlaces(const QString& programDir);
    // The folder of the README installed with the program at `programDir`, empty when none is.
    static QString installedDocFolder(const QString& programDir);
    void NSfigureClick();
    void MWebClick();
    void MEmailClick();
    void MPhoneClick();
};

// Support contacts and the product page: settings (section Param), empty unless set.
struct SupportContacts {
    QString email;
    QString name;
    QString phone;
    QString phoneDigits;
    QString web;
    static SupportContacts read(const TAppSettings& ini);
};
