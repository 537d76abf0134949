// The room schemes' wiring unit with a fake main window: its launchers, the preview's Excel button
// it borrows, and the launcher's reset of the document's loading mark.
#include "estimate/DocState.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "schemes/ui/FormShem_f.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "schemes/ui/SchemesWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vort::schemes::ui;

namespace {

// The member order matters: module takes home's path, the three references point into doc, and
// preview takes messages, shell and the window. Destruction runs the other way, so the preview
// goes before the window it was given.
struct FakeWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    TDocState st;
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    // The window; without its tool bar and menu when a test asks so.
    struct Doc : FakeDocumentWindow {
        bool withLaunchers = true;
        QToolBar* toolBar() const override { return withLaunchers ? FakeDocumentWindow::toolBar() : nullptr; }
        QMenu* serviceMenu() const override { return withLaunchers ? FakeDocumentWindow::serviceMenu() : nullptr; }
    } doc;
    QWidget& window = *doc.window();
    // The qualified call skips the override above, so bar and menu are bound to real objects
    // whatever withLaunchers says.
    QToolBar& bar = *doc.FakeDocumentWindow::toolBar();
    QMenu& menu = *doc.FakeDocumentWindow::serviceMenu();
    vort::sheet::TFCustomPreview preview{messages, shell, &window};

    TSchemesPlaces places(bool withLaunchers) {
        TSchemesPlaces p;
        // The places hold pointers into this object, so a FakeWindow must outlive the
        // TSchemesWiring made from them.
        doc.withLaunchers = withLaunchers;
        p.doc = &doc;
        p.shema = &module.FDConnectionShema;
        p.homeDir = home.path();
        p.st = &st;
        p.state = &state;
        p.messages = &messages;
        p.preview = &preview;
        p.shell = &shell;
        return p;
    }
};

} // namespace

TEST(SchemesWiring, LaunchersAndThePreviewsExcelButtonComeAndGoWithTheUnit) {
    FakeWindow w;
    {
        // The inner block destroys the unit while window and preview live on, so the check after
        // it sees what the destructor left behind.
        TSchemesWiring s(w.places(true));
        ASSERT_TRUE(s.spdShema);
        EXPECT_TRUE(w.bar.actions().contains(s.spdShema));
        ASSERT_EQ(w.menu.actions().size(), 1);
        EXPECT_EQ(w.menu.actions()[0]->text(), "Схемы помещений");
        EXPECT_TRUE(w.preview.ExcelActions[4]) << "the electrics list is written again from the preview";
        EXPECT_TRUE(s.window().isHidden());
    }
    EXPECT_FALSE(w.preview.ExcelActions[4]) << "a preview that outlives the unit does not call into it";

    TSchemesWiring bare(w.places(false));
    EXPECT_FALSE(bare.spdShema);
}

TEST(SchemesWiring, TheLauncherClearsTheLoadingMarksBeforeTheWindowShows) {
    FakeWindow w;
    TSchemesWiring s(w.places(true));
    w.st.DocLoading = true;
    w.state.document().setLoading(true);
    bool marksCleared = false;
    // Queued before the trigger, the timer fires in the event loop that runs while the schemes
    // window is up, and reject lets trigger return. If trigger ran no loop, marksCleared would
    // still be false at the check.
    QTimer::singleShot(0, &w.window, [&] {
        marksCleared = !w.st.DocLoading && !w.state.document().isLoading() && s.window().isVisible();
        s.window().reject();
    });
    s.spdShema->trigger();
    EXPECT_TRUE(marksCleared);
}

TEST(SchemesWiring, AskingForSchemesCreatesNoBaseAndOnlySchemeFilesAreTakenAtStart) {
    FakeWindow w;
    TSchemesWiring s(w.places(false));
    const QString base = w.module.FDConnectionShema.fileName();
    // The question itself must not create the base, so the file is looked for only after it has
    // been asked.
    EXPECT_FALSE(s.hasSchemes());
    EXPECT_FALSE(QFile::exists(base));
    // A name with another extension is turned down by the return value alone, with no message to
    // the user.
    EXPECT_FALSE(s.openSchemeFileLater(w.home.file(QStringLiteral("Смета.sim"))));
    EXPECT_TRUE(w.messages.shown.isEmpty());
}
