// The mail window's wiring unit with a fake main window: where its launchers go, and the mail base
// closed once the window it opens has closed.
#include "online/InternetState.h"
#include "dbstore/Settings.h"
#include "online/mail/ui/MailWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace vort::mail;

namespace {

// A given connection state keeps the wiring from making the system's own, so the result does not
// depend on the machine's network.
struct Offline : vort::online::IInternetState {
    bool online() const override { return false; }
};

struct FakeWindow {
    vort::test::TempDir home;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    Offline internet;
    // The window; without its menu bar when a test asks so.
    struct Doc : FakeDocumentWindow {
        bool withMenus = true;
        // Without menus just the menu bar is withheld; the window and its tool bar are still
        // there.
        QMenuBar* menuBar() const override { return withMenus ? FakeDocumentWindow::menuBar() : nullptr; }
    } doc;
    QWidget& window = *doc.window();
    // The qualified call goes past the override above, so the reference is bound to a real bar
    // whatever the flag says later.
    QMenuBar& menus = *doc.FakeDocumentWindow::menuBar();
    QToolBar* bar = doc.toolBar();

    // The argument switches the menu bar and nothing else: the document is passed in both cases,
    // so false means a window without menus, not a null window.
    TMailPlaces places(bool withWindow) {
        TMailPlaces p;
        doc.withMenus = withWindow;
        p.doc = &doc;
        p.homeDir = home.path();
        p.settings = TAppSettings::of(home.path());
        p.module = &module;
        p.messages = &messages;
        p.shell = &shell;
        p.internet = &internet;
        return p;
    }
    // Titles are compared without the mnemonic sign, so "&Документ" counts as "Документ". The text
    // is a copy, and removing the sign leaves the menu itself unchanged.
    QList<QMenu*> documentMenus() const {
        QList<QMenu*> out;
        for (QAction* a : menus.actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == QStringLiteral("Документ"))
                out << a->menu();
        return out;
    }
};

} // namespace

// Three windows in turn: one that already has the menu, which must not get a second; one without
// it, where exactly one is made; and one with no menu bar, where the button exists but the menu
// item stays null.
TEST(MailWiring, TheMenuItemJoinsTheWindowsDocumentMenuOrMakesIt) {
    {
        FakeWindow w;
        QMenu* doc = w.menus.addMenu(QStringLiteral("&Документ"));
        TMailWiring m(w.places(true));
        EXPECT_TRUE(w.bar->actions().contains(m.spdMail));
        ASSERT_TRUE(m.MMail);
        EXPECT_TRUE(doc->actions().contains(m.MMail));
        EXPECT_EQ(w.documentMenus().size(), 1);
    }
    {
        FakeWindow w;
        TMailWiring m(w.places(true));
        ASSERT_EQ(w.documentMenus().size(), 1);
        EXPECT_TRUE(w.documentMenus()[0]->actions().contains(m.MMail));
    }
    {
        FakeWindow w;
        TMailWiring m(w.places(false));
        EXPECT_TRUE(m.spdMail);
        EXPECT_FALSE(m.MMail);
    }
}

TEST(MailWiring, TheMailWindowOpensInItsHostAndItsBaseIsClosedAfterwards) {
    FakeWindow w;
    TMailWiring m(w.places(true));
    // The base is opened beforehand, as otherwise the final check for a closed base would hold
    // without the wiring doing anything.
    w.module.FDConnectionMail.db();
    ASSERT_TRUE(w.module.FDConnectionMail.connected());
    QString caption;
    // This has to be queued before the trigger, which does not return while the modal window is
    // open; the window's own event loop then runs it. If no dialog is active at that moment the
    // caption stays empty and the comparison below fails.
    QTimer::singleShot(0, &w.window, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            caption = d->windowTitle();
            d->reject();
        }
    });
    m.MMail->trigger();
    EXPECT_EQ(caption, "Почта");
    EXPECT_FALSE(w.module.FDConnectionMail.connected());
}
