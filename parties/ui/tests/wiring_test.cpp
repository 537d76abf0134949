// The parties' wiring unit with a fake main window: its launchers and menus, the customer box's
// clear button, and the folder request it completes for the document window.
#include "estimate/DocGrid.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/files/DocNumbers.h"
#include "estimate/DocState.h"
#include "dbstore/IniFile.h"
#include "estimate/InWord.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "parties/ui/PartiesWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vort::parties;

namespace {

// Builds the parties' wiring on a fake main window and checks which controls it creates, where it
// puts them and what it adds to a folder request. The window can refuse its tool bar, file menu
// and the room beside the customer box, so one fixture serves both the full and the bare layout. A
// test asks for the places first, which sets that layout, and then constructs the wiring from
// them. The wiring is declared after the fixture and so goes away before the menus, state and
// document window it uses.
struct FakeWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    ScriptedInput input;
    TDocGrid grid;
    TDocState st;
    TInWord words;
    vort::docfiles::TDocModelWindow doc{module, grid, st, words};
    // The window with or without its tool bar, file menu and room beside the customer box.
    struct Window : FakeDocumentWindow {
        bool full = true;
        QToolBar* toolBar() const override { return full ? FakeDocumentWindow::toolBar() : nullptr; }
        QMenu* fileMenu() const override { return full ? FakeDocumentWindow::fileMenu() : nullptr; }
        bool placeBesideParty(Party p, QWidget* w) override {
            return full && FakeDocumentWindow::placeBesideParty(p, w);
        }
    } window;
    // Both this reference and the tool bar's are taken while the window is still full; once it is
    // switched to bare, the getters return null, but the references stay good.
    QMenu& file = *window.fileMenu();
    QAction* bossDir = file.addAction(QStringLiteral("Создавать папки для каждого заказчика"));
    // A second item after the folder switch, so that a new item placed right behind the switch can
    // be told from one appended at the end.
    QAction* exit = file.addAction(QStringLiteral("Выход"));
    QToolBar& bar = *window.toolBar();

    FakeWindow() {
        state.setHome(home.path());
        state.DocumentsDir = home.path() + QStringLiteral("/Documents");
        bossDir->setCheckable(true);
    }
    // The layout is set here, before the wiring asks the window for its bars. For a bare window
    // the folder switch is left at its default, as its menu is not on offer.
    TPartiesPlaces places(bool full) {
        window.full = full;
        TPartiesPlaces p;
        p.doc = &window;
        p.module = &module;
        p.state = &state;
        if (full)
            p.CheckBossDir = bossDir;
        return p;
    }
};

} // namespace

TEST(PartiesWiring, LaunchersMenusAndTheClearButtonGoWhereTheWindowHasRoom) {
    // The block closes the settings base before the wiring reads it.
    FakeWindow w;
    {
        TSQLiteIniFile ini(w.home.file(QStringLiteral("IniFile.db")));
        ini.WriteBool("View", "ZCheckBoxUridDan", true);
    }
    TPartiesWiring p(w.places(true), w.messages, {}, &w.input);
    EXPECT_TRUE(w.bar.actions().contains(p.spdZakazAndObject));
    EXPECT_TRUE(w.bar.actions().contains(p.spdPodryad));
    ASSERT_TRUE(p.CheckBoxDetailAddress);
    const QList<QAction*> items = w.file.actions();
    // The address item goes directly behind the folder switch, ahead of Выход.
    EXPECT_EQ(items.indexOf(p.CheckBoxDetailAddress), items.indexOf(w.bossDir) + 1);
    EXPECT_TRUE(p.customerLegalData()) << "the stored switch is read at start";
    // Nothing was stored for the contractor's switch, so it starts off, which also shows that the
    // two are read separately.
    EXPECT_FALSE(p.contractorLegalData());
    ASSERT_TRUE(p.spdClearZakaz);
    EXPECT_EQ(p.spdClearZakaz->parentWidget(), w.window.place(IDocumentWindow::Place::DocumentLeftTop));

    w.window.setPartyText(IDocumentWindow::Party::Customer, QStringLiteral("Иванов"));
    p.spdClearZakaz->click();
    EXPECT_TRUE(w.window.customer().isEmpty());
}

// Controls that had no place stay null, yet the legal-data switch exists and the folder request is
// still filled: the directory comes from the state, and the missing address item reads as off.
TEST(PartiesWiring, AWindowWithoutFileMenuToolBarOrHeaderPanelStillGetsTheBases) {
    FakeWindow w;
    TPartiesWiring p(w.places(false), w.messages, {}, &w.input);
    EXPECT_FALSE(p.spdZakazAndObject);
    EXPECT_FALSE(p.spdClearZakaz);
    EXPECT_FALSE(p.CheckBoxDetailAddress);
    ASSERT_TRUE(p.MPCheckBoxUridDan);
    vort::docfiles::TFolderInput in;
    p.fillFolderInput(in);
    EXPECT_EQ(in.documentsDir, w.state.DocumentsDir);
    EXPECT_FALSE(in.detailAddress);
    // Until a lookup supplies a city, the caption holds this initial text.
    EXPECT_EQ(in.captionCity, "CheckBoxCity");
}

// The document window's folder request keeps what the window's own hook put in and gets the
// address switches; the captions a lookup finds come back into the menu.
TEST(PartiesWiring, TheDocumentWindowsFolderRequestIsCompletedHere) {
    FakeWindow w;
    // Assigned before the wiring is built, because the wiring puts its own hook around this one;
    // assigning it later would replace the wiring's. The Ks3 kind is a mark that shows whether
    // this hook was still called.
    w.doc.folderMenu = [] {
        vort::docfiles::TFolderInput in;
        in.kind = DocKind::Ks3;
        return in;
    };
    TPartiesWiring::TParts parts;
    parts.docWindow = &w.doc;
    TPartiesWiring p(w.places(true), w.messages, parts, &w.input);
    w.bossDir->setChecked(true);
    p.CheckBoxDetailAddress->setChecked(true);
    p.CheckBoxCity->setChecked(true);
    // Calling an empty std::function throws, so the test stops here if the wiring did not connect
    // it.
    ASSERT_TRUE(w.doc.onAddressCaptions);
    // The first entry becomes the address caption and the fourth, Тула, the city caption,
    // replacing the initial text.
    w.doc.onAddressCaptions({"г.Тула, ул. Мира", "Тульская", "", "Тула", "Мира", "5", ""});

    const vort::docfiles::TFolderInput in = w.doc.folderMenu();
    EXPECT_EQ(in.kind, DocKind::Ks3);
    EXPECT_TRUE(in.bossDir);
    EXPECT_TRUE(in.detailAddress);
    EXPECT_TRUE(in.city);
    // A street caption, Мира, came with the lookup, but its item was not ticked: captions change
    // the wording and not the choice.
    EXPECT_FALSE(in.street);
    EXPECT_EQ(in.captionCity, "Тула");
    EXPECT_EQ(in.captionAddress, "г.Тула, ул. Мира");
}
