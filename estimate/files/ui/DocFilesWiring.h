#pragma once
#include "estimate/ui/DocumentWindow.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTabWidget;
class QTimer;
class QWidget;
class TDocGrid;
class TInWord;
class TModuleSQL;
struct TDocState;
struct TMainState;

namespace vort {
class IMessageService;
class TPartyReader;
namespace docfiles {
class TDocFiles;
class TDocModelWindow;
struct TFolderInput;
struct TFolderResult;
}
}

// The document window and the actions the document-file commands use; the names are the window's.
struct TDocFilesWindow {
    IDocumentWindow& doc;  // its file menu and tool bar get the commands
    TMainState& State;
    TModuleSQL& ModuleSQL;
    QAction* MSave = nullptr;
    QAction* spdSave = nullptr;
    QAction* CheckBossDir = nullptr;
    QTimer* TimerAutosave = nullptr;
};

// What the document-file commands need of the rest of the main window; the window fills it.
struct TDocFilesEnv {
    TDocFilesWindow form;
    TDocGrid& grid;
    TDocState& st;
    TInWord& words;
    QVector<QStringList>& brigadeRows;
    vort::IMessageService& messages;
    std::function<void()> takeHeader;        // the header widgets into the document model
    std::function<void()> showHeader;        // and back
    std::function<void()> newDocumentShown;  // the estimate's parts after a new document
    const vort::TPartyReader* parties = nullptr;  // the customer and contractor rows a document keeps
    std::function<vort::docfiles::TFolderInput()> folderInput;  // the header's fields for the document's folder
    // The estimate grid's view: scrolling it, choosing a cell and typing into one go on while a
    // large document's rows are still coming in; any other command takes them in first.
    std::function<QWidget*()> gridView;
};

// The document-file commands of the main window ("Создать", "Открыть", drafts, "Последние",
// "Сохранить", "Сохранить как...") in "Файл" and on the toolbar, the document model they work
// on, autosave and its clean-up.
class TDocFilesWiring : public QObject {
    Q_OBJECT
public:
    TDocFilesWiring(TDocFilesEnv env, QObject* parent = nullptr);
    ~TDocFilesWiring() override;

    vort::docfiles::TDocModelWindow& docWindow() { return *docWin_; }
    vort::docfiles::TDocFiles& docFiles() { return *docFiles_; }
    QMenu* recentMenu() const { return MRecent; }
    // The recent-documents menu read from the people base while it is still empty.
    void fillRecentMenu();
    // Shown only when the settings ask for drafts.
    const QList<QAction*>& draftActions() const { return draftActions_; }

    // Document commands as the buttons run them (the header is taken from the widgets first).
    bool spdCreateClick();
    bool spdNewDdaftClick();
    bool spdOpenClick();
    bool spdOpenDdaftClick();
    bool spdSaveClick();
    bool spdSaveKakClick();
    // "Данные изменялись / Сохранить файл?" while the open document has unsaved changes, asked
    // before anything replaces it; true when the caller may go on (Yes saved it, or No).
    bool askSaveChanges();
    // Opens a document in place of the open one (journal, package, file manager, start argument):
    // asks first, as the menu's own open commands do.
    bool openDocument(const QString& path, bool asDraft = false);
    // Opens the file again without asking: the window's changes are dropped on purpose (the sum
    // fitting's undo).
    bool reloadDocument(const QString& path, bool asDraft);
    // The document given at start: its first screen of rows at once, the rest in steps while the
    // window already answers (a save or any command that needs the whole takes them in first).
    bool openStartDocument(const QString& path);
    // Rows of the open document still coming in.
    bool rowsLoading() const;
    void newDocument();
    // The document's folder for its customer and object (throws when it cannot be made), and its
    // file name there; fallback when none can be made.
    vort::docfiles::TFolderResult documentFolder();
    QString docBaseName(const QString& fallback);
    // The header into the working base, as before an output; the autosave timer's turn, header first.
    void writeWorkingBase();
    void autosaveTick();

private:
    void takeHeader() { env_.takeHeader(); }
    void showHeader() { env_.showHeader(); }
    void newDocumentShown() { env_.newDocumentShown(); }
    void loadRowsStep();
    void stopRowsLoading();
    bool commandNeedsAllRows(QObject* receiver, QEvent* e) const;
    bool eventFilter(QObject* receiver, QEvent* e) override;

    TDocFilesEnv env_;
    TDocFilesWindow& form_;
    std::unique_ptr<vort::docfiles::TDocModelWindow> docWin_;
    std::unique_ptr<vort::docfiles::TDocFiles> docFiles_;
    QMenu* MRecent = nullptr;
    QTimer* TimerDelAutosave = nullptr;
    QTimer* rowsTimer_ = nullptr;
    bool filtering_ = false;
    QList<QAction*> draftActions_;
};
