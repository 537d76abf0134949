// A first start on an empty home: the copies of the built-in themes and templates that the window's
// first paint does not need are written once the window is on the screen, the way the program's
// start orders them, and none is missing then.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "app/frames/Form1Frames.h"
#include "app/wire/Workspace.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/contract/Contract.h"
#include "platform/AfterFirstPaint.h"
#include "platform/FileUtil.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "platform/ui/AfterFirstExposure.h"
#include "rates/tools/RateSheet.h"
#include "sheetdocs/cashreport/KassaSheet.h"
#include "sheetdocs/invoice/AccountSheet.h"

#include <QAction>
#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QWindow>
#include <gtest/gtest.h>

TEST(FirstStart, HomeCopiesWaitForTheShownWindowAndAreAllThereThen)
{
    vort::test::TempDir home;
    const QString sh = home.path() + QStringLiteral("/Sh/");
    const QStringList copies{home.path() + QStringLiteral("/Themes/CharcoalDarkSlate.qss"),
                             home.path() + QStringLiteral("/Themes/Sky.qss"),
                             sh + vort::invoice::templateFileName(),
                             sh + vort::cashreport::kassaTemplateFileName(),
                             sh + vort::rates::tools::ratesTemplateFileName(),
                             vort::contract::defaultTemplatePath(home.path())};

    vort::firstpaint::Hold hold;
    TMainState state;
    TModuleSQL module(home.path());
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form(state, module, messages, keys, TStartArgs{home.path(), {}});
    TForm1Frames frames(form, messages, shell);
    auto ws = std::make_unique<TWorkspace>(form, &frames, messages, shell);
    vort::ui::releaseWhenShown(&form, hold);
    for (const QString& f : copies)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString() << " written before the window was shown";
    // Nothing to undo on a new home, told without making the undo base.
    auto* undo = form.findChild<QAction*>(QStringLiteral("ToolReturn"));
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Отменить последнее действие"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Sp/actions.db")));

    bool exposedFirst = false;
    form.showAtStart();
    ASSERT_TRUE(vort::test::waitFor([&] {
        const bool all = std::all_of(copies.begin(), copies.end(), [](const QString& f) { return QFileInfo::exists(f); });
        if (all && form.windowHandle() && form.windowHandle()->isExposed())
            exposedFirst = true;
        return all;
    }));
    EXPECT_TRUE(exposedFirst);
    // What is written is the whole copy: the theme as built in, the templates as readable packages.
    EXPECT_EQ(vort::fileutil::readAll(copies[0]), vort::fileutil::readAll(QStringLiteral(":/themes/CharcoalDarkSlate.qss")));
    for (const QString& f : copies.mid(2))
        EXPECT_TRUE(vort::fileutil::readAll(f).startsWith("PK")) << f.toStdString();

    ASSERT_TRUE(vort::test::waitFor([&] { return state.StartupDone; }));
    messages.answers = {vort::Answer::No};
    form.close();
}
