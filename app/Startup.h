#pragma once
#include "app/HomeFolder.h"
#include "dbstore/MainState.h"
#include "parties/PartiesSync.h"
#include "app/StartupSettings.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TModuleSQL;
class IAccountKeyStore;
namespace vort {
class IMessageService;
}

// What the start-up hands to the window and to later subsystems. Each is optional: a hook that
// is not set is skipped.
struct TStartupHooks {
    // Widgets of the main window
    std::function<void(const QStringList&)> showContractors;          // ComboBoxPodryad items
    std::function<void(const TCustomerAndObject&)> showCustomersAndObjects;
    std::function<void()> restoreWindow;                              // window state normal
    std::function<void(int)> applyTableFontSize;
    // Work of other subsystems
    std::function<void()> loadRateList1;       // rate list 1 into the rates panel
    std::function<void()> buildLinkToolbar;    // the user's link toolbar
    std::function<void()> newDocument;         // a new empty document
    std::function<void(const QString&)> openDocument;
    // The document given at start (its first screen first); unset: openDocument.
    std::function<void(const QString&)> openStartDocument;
    std::function<void()> rebuildKoefPanel;    // the coefficient panel; failures are ignored
    std::function<void()> openListMat;         // materials list in the right rates panel
    std::function<void()> createJournalPrice;  // price journal window
    // Saving the open document ("Yes" at the close question): true when saved.
    std::function<bool()> saveDocument;
    // The open document's name, which the question about unsaved changes names.
    std::function<QString()> documentName;
    // After the close question, before the connections close (windows owned by the main window
    // freed, the own rate tab pressed).
    std::function<void()> beforeShutdown;
    // Last step of the close: the connections are closed, the settings written and the cash bases
    // sealed (the server copy of the bases runs here; the exit waits for it).
    std::function<void()> afterShutdown;
};

class TAppSettings;

// Start-up and shutdown of the main window without its widgets: the window calls these from its
// own events, tests drive them directly.
class TStartup {
public:
    TStartup(TMainState& state, TModuleSQL& module, vort::IMessageService& messages,
             const IAccountKeyStore& keys);

    TStartupHooks hooks;

    // Create handler: home folder, folders, the state's start values. Touches no base.
    void FormCreate(const TStartArgs& args);

    // Show handler (once): opens the price, working and people bases, reads the settings, points
    // the cash bases, opens the cash base. Returns false when the settings could not be read (the
    // message was shown and the rest skipped). The start-up timer is to be armed in any case.
    bool FormShow();
    bool showDone() const { return showDone_; }
    const TStartupSettings& settings() const { return settings_; }
    QString caption() const;

    // The document named at start, opened as soon as the window is on the screen, before the
    // start-up timer; then the user is told what was wrong with the start arguments. Runs once;
    // the start-up timer runs it itself when the window never came to this.
    void OpenStartDocument();
    bool startDocumentDone() const { return startDocumentDone_; }
    // The start-up document is open: what the start-up timer sets afterwards keeps its values.
    bool startDocumentOpened() const { return startDocumentDone_ && !startDocument_.isEmpty(); }

    // Start-up completion (the 1500 ms timer): its work runs exactly once; later calls do nothing.
    // A start-up document already opened is neither replaced by a new document nor opened again.
    void TimerPriceTimer();

    // First activation: reads the brigade and theme settings; nullopt after the first time or
    // when the store could not be read.
    std::optional<TActivationSettings> FormActivate();
    // The brigade and theme settings as the first activation read them; read now (defaults on
    // failure) when the window was never activated, so the exit writes back what is stored.
    TActivationSettings activationSettings();

    // Marks the document changed.
    void EnableSave() { documentChanged_ = true; }
    void DocumentSaved() { documentChanged_ = false; }
    bool documentChanged() const { return documentChanged_; }

    // Asks about unsaved changes of the open document before it is closed or replaced: true when
    // the work may go on (nothing changed, "No", or "Yes" and saved), false on Cancel or a save
    // that failed or was cancelled.
    bool askToSaveChanges();

    // Close handler. Asks about unsaved changes; false keeps the program running with nothing
    // closed or written (Cancel, or a save that failed or was cancelled). On true the
    // connections are closed, the exit settings written and the cash bases encrypted.
    bool FormCloseQuery(const TExitSettings& exitSettings);
    // The close work after the question, for callers that asked themselves.
    void Shutdown(const TExitSettings& exitSettings);
    const TExitPaths& exitPaths() const { return exitPaths_; }

    QString iniFileName() const;

private:
    void showError(const std::exception& e);

    TMainState& state_;
    TModuleSQL& module_;
    vort::IMessageService& messages_;
    const IAccountKeyStore& keys_;
    TStartupSettings settings_;
    // The settings store of the home, held for the run: every part reaches this one connection.
    std::shared_ptr<TAppSettings> homeSettings_;
    TExitPaths exitPaths_;
    std::optional<TActivationSettings> activation_;
    bool showDone_ = false;
    QString startDocument_;
    QStringList startNotices_;
    bool startDocumentDone_ = false;
    bool documentChanged_ = false;
    bool newPeopleBase_ = false;  // no people base before this start: it gets the ready-made coefficients
};
