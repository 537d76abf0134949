// The views, themes, links and launchers wired into the real main window.
#include "app/AccountKeyStore.h"
#include "app/frames/Form1Frames.h"
#include "app/Form1_f.h"
#include "dbstore/IniFile.h"
#include "app/frames/LinkStore.h"
#include "app/frames/LinkToolbar.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using vort::test::waitFor;

} // namespace

TEST(Form1Frames, WiresThemesFontSizeLinksAndViews) {
    vort::test::TempDir home;
    {
        // The store and its folder are prepared before the window exists, so that startup finds
        // the font size 11 in them.
        QDir().mkpath(home.path() + "/Sp");
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        ini.WriteString("View", "FontSizeTable", "11");
    }
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    // frames refers to form, so it is built after it and destroyed before it.
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    TForm1Frames frames(form, messages, shell);
    // Constructing TForm1Frames is enough to put the theme files into the home; the window has not
    // been shown yet.
    EXPECT_TRUE(QFile::exists(home.path() + "/Themes/CharcoalDarkSlate.qss"));

    form.show();
    // Startup finishes asynchronously after show(), and the stored options can be checked only
    // when it is done.
    ASSERT_TRUE(waitFor([&] { return state.StartupDone; }));
    EXPECT_EQ(state.viewOptions().tableFontSize(), 11);
    EXPECT_EQ(frames.links().toolBar(), nullptr);  // no link rows: no toolbar

    // The theme is set through the window but read back from the views, which proves that the two
    // are connected.
    EXPECT_TRUE(form.applyTheme(QStringLiteral("Cyan Dusk")));
    EXPECT_EQ(frames.views().activeTheme(), QStringLiteral("Cyan Dusk"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    frames.views().MAmethystKamriClick(QStringLiteral("Windows"));
    // "Windows" stands for the plain look: choosing it clears the application's style sheet.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    frames.views().PopViewPriceClick();
    EXPECT_EQ(frames.views().panel6Height(), 64);
    QStringList menus;
    for (QAction* a : form.menuBar()->actions())
        menus << a->text();
    EXPECT_TRUE(menus.contains(QStringLiteral("Вид")));
    EXPECT_TRUE(menus.contains(QStringLiteral("Сервис")));
    EXPECT_EQ(frames.MThemes->actions().size(), 9);
    EXPECT_NE(form.ToolBar1->findChild<QAction*>(QStringLiteral("spdSettengs")), nullptr);

    // The settings frame's hooks reach the window's menu items and autosave timer.
    frames.settingsHooks().setMenuChecked(QStringLiteral("Автосохранение документа"), true);
    EXPECT_TRUE(form.MAutosave->isChecked());
    // The interval is in milliseconds: 7 * 60000 is 420000, or seven minutes.
    frames.settingsHooks().setAutosaveInterval(7 * 60000);
    EXPECT_EQ(form.TimerAutosave->interval(), 7 * 60000);

    // Queued in advance so that a question put while closing gets the answer No.
    messages.answers = {vort::Answer::No};
    form.close();
}
