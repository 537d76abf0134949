#pragma once
#include "app/HomeFolder.h"
#include "dbstore/MainState.h"
#include "app/Startup.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QVBoxLayout;
class TModuleSQL;
class IAccountKeyStore;
namespace vort {
class IMessageService;
}

// The main window: the frame of the workspace. Its layout holds the places that the document,
// the rates and the side frames fill; the start-up and shutdown work is done by TStartup.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Runs the create handler (home folder and folders; no base is touched).
    TForm1(TMainState& state, TModuleSQL& module, vort::IMessageService& messages,
           const IAccountKeyStore& keys, const TStartArgs& args, QWidget* parent = nullptr);
    ~TForm1() override;

    TMainState& State;
    TModuleSQL& ModuleSQL;
    TStartup& startup() { return *startup_; }
    // Hooks of the start-up and shutdown; later subsystems set theirs before the window is shown.
    TStartupHooks& hooks() { return startup_->hooks; }
    void setSaveHook(std::function<bool()> save) { startup_->hooks.saveDocument = std::move(save); }
    // Fills in the exit values of widgets that other subsystems own (currency box, brigade
    // buttons, materials list frame...), before they are written at exit.
    std::function<void(TExitSettings&)> collectExitSettings;
    // Applies a theme by name ("Windows" = the plain system look); replaceable by the themes code.
    std::function<bool(const QString&)> applyTheme;
    // Stores a new account key outside the home folder (the program's key file); throws AppError.
    std::function<void(const QString& key)> writeAccountKey;
    // Runs when the autosave timer fires.
    std::function<void()> autosaveTick;
    // Runs once after the first activation with its settings.
    std::function<void(const TActivationSettings&)> onFirstActivation;

    // Places of the layout.
    void setDocumentWidget(QWidget* w);    // the estimate grid, on TabSheet1
    void setRatesPanel(QWidget* w);        // the rates grid and its tools (PanelCenter)
    void setRasLeftWidget(QWidget* w);     // section tree (PanelRasLeft)
    void setRasRightWidget(QWidget* w);    // resources or materials list (PanelRasRight)
    void setDocLeftWidget(QWidget* w);     // below the party boxes in PanelDocLeft
    void setDocRightWidget(QWidget* w);    // scheme link panel (PanelDocRight)

    // The first show: a normal window over the work area (an iconified window may never be
    // restored by a window manager).
    void showAtStart();

    // The open document's name (its tab's caption: a file name, "Новый документ"): the window's
    // title names it and the question about unsaved changes asks about it.
    void showDocumentName(const QString& caption);
    QString documentName() const { return documentName_; }

    // A document another start of the program on this home handed over (empty: none): the window
    // comes to the front, then, after the question about unsaved changes, shows the document; the
    // notices of that start follow. Held until the start-up has completed.
    void showHandedDocument(const QString& document, const QStringList& notices);

    // Marks the open document changed / saved.
    void EnableSave();
    void DisableSave();

    // What the close handler writes: the values of this window's widgets, then collectExitSettings.
    TExitSettings exitSettings();

    // Widgets named as the rest of the program names them.
    QToolBar* ToolBar1 = nullptr;
    QAction* spdSave = nullptr;
    QAction* spdListMat = nullptr;
    QMenu* MFile = nullptr;
    QAction* MSave = nullptr;
    QAction* MAutosave = nullptr;         // "Автосохранение документа"
    QAction* MAutosaveServer = nullptr;   // "Автосохранение на сервер"
    QAction* MLoadLastDoc = nullptr;      // "Загружать последний документ при запуске"
    QAction* CheckBossDir = nullptr;      // "Создавать папки для каждого заказчика"
    QAction* MExit = nullptr;
    QSplitter* AdvSplitter3 = nullptr;    // between Panel6 and the lower part
    QSplitter* SplitterDoc = nullptr;     // PanelDocLeft | PanelDocClient | PanelDocRight
    QSplitter* SplitterRas = nullptr;     // PanelRasLeft | PanelCenter | PanelRasRight
    QWidget* Panel6 = nullptr;
    QWidget* PanelDocLeft = nullptr;
    QWidget* PanelDocLeftTop = nullptr;
    QWidget* PanelDocClient = nullptr;
    QWidget* PanelTop = nullptr;
    QWidget* PanelDocRight = nullptr;
    QWidget* PanelRasLeft = nullptr;
    QWidget* PanelCenter = nullptr;
    QWidget* PanelRasRight = nullptr;
    QComboBox* ComboBoxShablon = nullptr;
    QComboBox* ComboBoxZakaz = nullptr;
    QComboBox* ComboBoxObject = nullptr;
    QComboBox* ComboBoxPodryad = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // "Новый документ"
    QLabel* PanelErrorServer = nullptr;
    QTimer* TimerPrice = nullptr;
    QTimer* TimerAutosave = nullptr;

    // Lays the panels out again (after a change of theme): each side panel of the document and
    // rates splitters gets the width its contents need.
    void relayPanels();

public Q_SLOTS:
    void MExitClick();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;


Q_SIGNALS:
    // The window is being destroyed: its widgets still exist, nothing of its own may be used after.
    void destroying();

private:
    void FormCreate(const TStartArgs& args);
    void FormShow();
    void FormActivate();
    void TimerPriceTimer();
    void buildLayout();
    void buildFileMenu();
    void buildToolBar();
    void buildDocumentPart();
    void buildDocumentLeft();
    void buildRatesPart();
    void applyStartupSettings();
    void restoreWindow();
    void syncChanged();
    QString title() const;
    static void putInto(QWidget* place, QWidget* w);

    vort::IMessageService& messages_;
    std::unique_ptr<TStartup> startup_;
    QVBoxLayout* docLeftExtra_ = nullptr;
    bool closing_ = false;
    QString documentName_;
    QList<std::pair<QString, QStringList>> handed_;  // documents handed over before the start-up completed
    bool relayQueued_ = false;
};
