// "Отправить документы" wired to a fake open document: the frame gets the document's numbers, the
// contract is offered only where there is a composer, and the silent PDF mode lasts as long as
// the frame.
#include "estimate/tests/FakeDocumentWindow.h"
#include "online/mail/ui/EmailAttachment_frame.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "online/mail/ui/MailPackageWiring.h"
#include "parties/journal/tests/FakePackageDocument.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vort::mail;

namespace {

// The members are built from top to bottom, and later ones hold on to earlier ones: the module
// takes the home path, the preview takes the messages, the shell and the window, and the package
// takes the document, the state and the module. Moving one above what it uses would hand it an
// object not yet built.
struct FakeDocument {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FakeDocumentWindow doc;
    QWidget& window = *doc.window();
    vort::sheet::TFCustomPreview preview{messages, shell, &window};
    FakePackageDocument package{doc, state, module};

    FakeDocument() {
        state.setHome(home.path());
        // This 12 comes back in the first test as the frame's estimate number, and with "-1"
        // behind it as the account number.
        doc.setNumberPrefix(QStringLiteral("12"));
        doc.setNumber(QStringLiteral("12"));
        doc.setTotalText(QStringLiteral("1500"));
        package.previewer = &preview;
    }
    IPackageDocument& env() { return package; }
};

} // namespace

TEST(MailPackageWiring, TheFrameShowsTheDocumentAndHoldsTheSilentModeWhileOpen) {
    FakeDocument d;
    TMailPackageWiring w(d.env(), d.messages);
    // The next line calls this hook, so the test has to stop here when the wiring has not set it.
    ASSERT_TRUE(d.preview.IsSilentPdf) << "the preview follows the window's silent mode";
    EXPECT_FALSE(d.preview.IsSilentPdf());

    int composed = 0;
    // Both flags start at the opposite of the expected value, so a frame that never opens fails
    // the test.
    bool silentWhileOpen = false, contractOffered = true;
    QString shownNumber, shownAccount;
    // The frame's fields are copied out here, since the frame is known to be open only during this
    // call.
    w.dialog = [&](TEmailAttachment& f) {
        silentWhileOpen = d.preview.IsSilentPdf();
        contractOffered = f.CheckBoxContract->isEnabled() || f.CheckBoxContract->isChecked();
        shownNumber = f.NumericSmeta->text();
        shownAccount = f.EditNumAccount->text();
        return false;  // "Отмена"
    };
    w.open({}, [&](const TComposeRequest&, const ComposeStarted&) { ++composed; });
    EXPECT_TRUE(silentWhileOpen);
    EXPECT_FALSE(contractOffered) << "no contract composer in this window";
    EXPECT_EQ(shownNumber, "12");
    EXPECT_EQ(shownAccount, "12-1");
    EXPECT_EQ(composed, 0);
    EXPECT_FALSE(d.package.silentPdf()) << "the mode is given back when the frame is cancelled";
    EXPECT_FALSE(w.running());
}

TEST(MailPackageWiring, WithoutAComposeOpenerNothingOpens) {
    FakeDocument d;
    TMailPackageWiring w(d.env(), d.messages);
    bool shown = false;
    w.dialog = [&](TEmailAttachment&) {
        shown = true;
        return false;
    };
    // The empty opener must stop the call before the frame is shown, and must not leave the silent
    // mode switched on.
    w.open(QStringLiteral("Иванов"), {});
    EXPECT_FALSE(shown);
    EXPECT_FALSE(d.package.silentPdf());
}
