// The journal's wiring unit with a fake window: where its launchers go and the journal it opens.
#include "parties/journal/ui/JournalWiring.h"
#include "parties/journal/tests/FakePackageDocument.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "parties/journal/ui/MyDocuments_frame.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The document window with its tool bar and file menu given or missing.
struct Window : FakeDocumentWindow {
    QToolBar* bar = nullptr;
    QMenu* file = nullptr;
    QToolBar* toolBar() const override { return bar; }
    QMenu* fileMenu() const override { return file; }
    QMenu* service = nullptr;
    QMenu* serviceMenu() const override { return service; }
};

// Member order counts here: module needs home's path, window comes from doc, and the tool bar and
// menus take window as their parent. Destruction runs backwards, so package goes first and the bar
// and menus leave their parent while doc still stands.
struct FakeWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    Window doc;
    QWidget& window = *doc.window();
    QToolBar bar{&window};
    QMenu file{&window}, service{&window};

    // This body runs after the members declared below it are built too, so package has already
    // been given state when the home and documents folders are set.
    FakeWindow() {
        state.setHome(home.path());
        state.DocumentsDir = home.path() + QStringLiteral("/Documents");
    }
    FakePackageDocument package{doc, state, module};
    // The window's parts as given; the open document's parts the journal is not asked for here.
    IPackageDocument& env(QToolBar* toolBar, QMenu* fileMenu, QMenu* serviceMenu) {
        doc.bar = toolBar;
        doc.file = fileMenu;
        doc.service = serviceMenu;
        return package;
    }
};

} // namespace

TEST(JournalWiring, LaunchersGoToTheToolBarAndTheServiceMenuOrElseTheFileMenu) {
    struct Case {
        bool bar, file, service;
    };
    // With both menus the service menu must win, with only the file menu that one takes the
    // launcher, and with neither there is no menu action while spdMyDoc still exists.
    for (const Case c : {Case{true, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.bar << c.file << c.service);
        FakeWindow w;
        TJournalWiring j(w.env(c.bar ? &w.bar : nullptr, c.file ? &w.file : nullptr, c.service ? &w.service : nullptr),
                         w.messages, w.shell);
        ASSERT_TRUE(j.spdMyDoc);
        EXPECT_EQ(w.bar.actions().contains(j.spdMyDoc), c.bar);
        if (!c.file && !c.service) {
            EXPECT_FALSE(j.MMyDocuments);
            continue;
        }
        ASSERT_TRUE(j.MMyDocuments);
        EXPECT_EQ(j.MMyDocuments->text(), "Мои документы");
        EXPECT_EQ(w.service.actions().contains(j.MMyDocuments), c.service);
        // The file menu must stay without the entry when the service menu has it, so the launcher
        // does not show in both.
        EXPECT_EQ(w.file.actions().contains(j.MMyDocuments), !c.service);
    }
}

TEST(JournalWiring, TheLauncherOpensTheJournalInItsHost) {
    FakeWindow w;
    TJournalWiring j(w.env(&w.bar, &w.file, nullptr), w.messages, w.shell);
    QString caption;
    bool seen = false;
    // The timer is set before the trigger because trigger() does not return while the modal host
    // is open. The zero timeout fires inside the host's event loop, and the reject there lets the
    // test go on.
    QTimer::singleShot(0, &w.window, [&] {
        QWidget* host = QApplication::activeModalWidget();
        seen = j.journal && host && j.journal->window() == host;
        if (host) {
            caption = host->windowTitle();
            if (auto* d = qobject_cast<QDialog*>(host))
                d->reject();
        }
    });
    j.MMyDocuments->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(caption, "Мои документы");
    EXPECT_TRUE(w.messages.shown.isEmpty()) << w.messages.lastText().toStdString();
}
