// The document-file commands wired to a fake document window: where the commands go, drafts hidden
// until the settings ask for them, and the window's header taken before and shown after a command.
#include "estimate/files/ui/DocFilesWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "estimate/DocGrid.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/DocState.h"
#include "estimate/InWord.h"
#include "parties/PartyStore.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Member order matters here: module is built from home's path, and bar and file refer to objects
// obtained from doc, so home and doc must be declared above them. Destruction runs in reverse, so
// the temporary folder goes last.
struct FakeWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    TDocGrid grid;
    TDocState st;
    TInWord words;
    QVector<QStringList> brigade;
    FakeDocumentWindow doc;
    QToolBar& bar = *doc.toolBar();
    QMenu& file = *doc.fileMenu();
    QAction* save = file.addAction(QStringLiteral("Сохранить"));
    QAction* exit = file.addAction(QStringLiteral("Выход"));
    QAction* spdSave = bar.addAction(QStringLiteral("Сохранить"));
    QAction bossDir{QStringLiteral("Папки по руководителю")};
    QTimer autosave;
    QStringList calls;

    FakeWindow() {
        state.setHome(home.path());
        state.DocumentsDir = home.path() + QStringLiteral("/Documents");
        QDir().mkpath(state.DocumentsDir);
        QDir().mkpath(home.path() + QStringLiteral("/Sp"));
        // Both save actions carry the same text, so object names are what tells them apart in the
        // lists that names() builds.
        save->setObjectName(QStringLiteral("MSave"));
        spdSave->setObjectName(QStringLiteral("spdSave"));
    }
    // The callbacks capture this window, so it must outlive the wiring built from the result; the
    // tests declare it first for that reason.
    TDocFilesEnv env() {
        TDocFilesEnv e{TDocFilesWindow{doc, state, module, save, spdSave, &bossDir, &autosave},
                       grid, st, words, brigade, messages};
        e.parties = &vort::parties::partyRows();
        e.takeHeader = [this] { calls << QStringLiteral("take"); };
        e.showHeader = [this] { calls << QStringLiteral("show"); };
        e.newDocumentShown = [this] { calls << QStringLiteral("new"); };
        return e;
    }
    // Falls back to the visible text when an action has no object name, as with "Выход". Hidden
    // actions are listed too.
    static QString names(const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions)
            out << (a->objectName().isEmpty() ? a->text() : a->objectName());
        return out.join(' ');
    }
};

} // namespace

TEST(DocFilesWiring, CommandsStandBeforeSaveAndDraftsWaitForTheSettings) {
    FakeWindow w;
    TDocFilesWiring d(w.env());
    // The order shows that commands go in around the existing MSave, not at the end of the menu.
    // "Последние" appears by its text because MLastDoc names the submenu itself, not its action.
    EXPECT_EQ(FakeWindow::names(w.file.actions()).toStdString(),
              "MCreate MOpen MNewDraft MOpenDraft Последние MSave MSaveKak Выход");
    EXPECT_EQ(FakeWindow::names(w.bar.actions()).toStdString(),
              "spdCreate spdOpen spdNewDdaft spdOpenDdaft spdSave spdSaveKak");
    ASSERT_EQ(d.draftActions().size(), 4);
    for (QAction* a : d.draftActions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_EQ(d.recentMenu()->objectName(), "MLastDoc");
}

TEST(DocFilesWiring, TheHeaderIsTakenBeforeACommandAndShownAfterIt) {
    FakeWindow w;
    TDocFilesWiring d(w.env());
    d.newDocument();
    EXPECT_EQ(w.calls, QStringList({"take", "show", "new"}));

    // A save whose dialog is cancelled: nothing new is shown.
    w.calls.clear();
    // An empty path stands for a cancelled dialog.
    d.docWindow().saveDialog = [](const QString&, const QString&, const QString&) { return QString(); };
    w.file.findChild<QAction*>(QStringLiteral("MSaveKak"))->trigger();
    // "show" follows even a cancelled save, while "new" is missing because no new document
    // appeared.
    EXPECT_EQ(w.calls, QStringList({"take", "show"}));
    EXPECT_TRUE(w.state.document().fileName().isEmpty());
}

TEST(DocFilesWiring, TheSaveButtonAndTheMenuItemRunTheSameSave) {
    FakeWindow w;
    TDocFilesWiring d(w.env());
    int asked = 0;
    // Cancelling leaves the document without a file name, so the second click has to ask again.
    // Two clicks must give exactly two questions: fewer would mean an unconnected action, more a
    // save run twice.
    d.docWindow().saveDialog = [&](const QString&, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    w.spdSave->trigger();
    w.save->trigger();
    EXPECT_EQ(asked, 2);
}
