// The server services put into a window by their wiring unit, with the window's parts faked.
#include "estimate/DocGrid.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/DocState.h"
#include "estimate/InWord.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "online/ui/OnlineServices.h"
#include "online/ui/OnlineServicesWiring.h"
#include "online/ui/ServerSmeta_frame.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include "estimate/tests/FakeDocumentWindow.h"

#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace vort::online;

namespace {

// Real and faked parts of a window, with callbacks the tests can watch. Members are built in
// declaration order, so home must stand before module, the four parts of doc before doc, and face
// before bar and menu, which are taken from it.
struct Window {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    TDocGrid grid;
    TDocState st;
    TInWord words;
    vort::docfiles::TDocModelWindow doc{module, grid, st, words};
    QMainWindow window;
    FakeDocumentWindow face;
    QToolBar* bar = face.toolBar();
    QMenu& menu = *face.serviceMenu();
    QAction autosave{QStringLiteral("Автосохранение на сервер")};
    // Keeps the work handed to setAfterShutdown, so that a test can run it at a moment of its
    // choice, even after the services are deleted.
    std::function<void()> afterShutdown;
    int archivesAsked = 0;

    // The action starts disabled so that a test can see the wiring enable it, and the second
    // customer is chosen so that a result fixed on the first item would fail.
    Window() {
        state.setHome(home.path());
        state.DocumentsDir = home.path() + QStringLiteral("/Documents");
        autosave.setEnabled(false);
        face.setPartyItems(IDocumentWindow::Party::Customer, {QStringLiteral("Иванов"), QStringLiteral("Петров")});
        face.setPartyIndex(IDocumentWindow::Party::Customer, 1);
    }
    // Without withShutdown both hooks stay empty functions. The filled ones capture this, so the
    // Window must outlive whatever holds them.
    TOnlineServicesPlaces places(bool withShutdown) {
        TOnlineServicesPlaces p{&state, &module, {}, &autosave, &face, {}, {}};
        if (withShutdown) {
            p.setAfterShutdown = [this](std::function<void()> work) { afterShutdown = std::move(work); };
            p.exitArchive = [this] {
                ++archivesAsked;
                return TExitArchive{};
            };
        }
        return p;
    }
    TOnlineServices* make(bool withShutdown = true) {
        return makeOnlineServices(places(withShutdown), messages, doc, [] {}, &window);
    }
};

} // namespace

TEST(OnlineServicesWiring, RegistersItsCommandsAndReadsTheWindowsPartiesAndFolder) {
    Window w;
    TOnlineServices* s = w.make();
    EXPECT_TRUE(w.bar->actions().contains(s->spdServerSave));
    EXPECT_TRUE(w.menu.actions().contains(s->MServerFiles));
    EXPECT_TRUE(w.menu.actions().contains(s->MServerFilesSettings));
    EXPECT_TRUE(w.autosave.isEnabled());
    EXPECT_TRUE(w.doc.onSaved) << "each save is handed to the server copy";

    TServerSmetaEnv e = s->frameEnv();
    EXPECT_EQ(e.customers, QStringList({"Иванов", "Петров"}));
    EXPECT_EQ(e.currentCustomer, "Петров");
    EXPECT_EQ(e.documentFolder, w.state.DocumentsDir) << "no document yet: the documents folder";
    // Giving the document a file between two frameEnv calls shows that the second call works the
    // folder out again instead of keeping the first answer.
    w.state.document().setFile(w.home.path() + QStringLiteral("/Sm/Иванов/смета.db"), {});
    EXPECT_EQ(s->frameEnv().documentFolder, w.home.path() + QStringLiteral("/Sm/Иванов"));
}

// The shutdown work asks where the archive goes only while the services live; a save reported
// after they are gone is dropped.
TEST(OnlineServicesWiring, HooksLeftBehindOutliveTheServicesQuietly) {
    Window w;
    TOnlineServices* s = w.make();
    ASSERT_TRUE(w.afterShutdown);
    w.afterShutdown();
    EXPECT_EQ(w.archivesAsked, 1);

    delete s;
    // The same kept work runs a second time; a count still at 1 shows that exitArchive was not
    // called again.
    w.afterShutdown();
    EXPECT_EQ(w.archivesAsked, 1);
    // onSaved is still set on doc after the delete, so it has to cope with a call that finds no
    // services.
    w.doc.onSaved(w.home.path() + QStringLiteral("/a.db"), QStringLiteral("Иванов"));
    EXPECT_TRUE(w.messages.shown.isEmpty());
}

TEST(OnlineServicesWiring, AWindowWithoutAShutdownStepStillGetsTheServices) {
    Window w;
    TOnlineServices* s = w.make(false);
    ASSERT_TRUE(s);
    EXPECT_FALSE(w.afterShutdown);
    EXPECT_TRUE(w.doc.onSaved);
}
