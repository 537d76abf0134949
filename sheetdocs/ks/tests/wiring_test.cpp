// The KS act page wired to a fake document window: the page comes with a KS kind, goes with another,
// and what the unit is handed (the window's hooks, the directories) is called or left alone.
#include "estimate/DocGrid.h"
#include "parties/PartyStore.h"
#include "estimate/files/DocModelWindow.h"
#include "estimate/DocState.h"
#include "sheetdocs/ks/ui/FormKS2_frame.h"
#include "estimate/InWord.h"
#include "sheetdocs/ks/ui/KsWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Member order matters: doc is built from data, grid, st and words, and data from the path of
// home, so these must be declared before it.
struct FakeWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL data{home.path()};
    TDocState st;
    TInWord words;
    TDocGrid grid;
    vort::docfiles::TDocModelWindow doc{data, grid, st, words};
    vort::ScriptedMessages messages;
    FakeDocumentWindow win;
    int written = 0, panelHeight = 0, customersOpened = 0, applied = 0;

    FakeWindow() {
        state.setHome(home.path());
        // With these two the window has three pages of its own, so a KS page is expected at index
        // 3.
        for (const char* t : {"Материалы", "Бригада"})
            win.addPage(new QWidget, QString::fromUtf8(t));
        win.setTemplateCount(4);
        // Set before the wiring is built, so the tests can tell whether the wiring still calls a
        // hook that was already there.
        doc.onApplied = [this] { ++applied; };
    }
    // The hooks start empty, and openCustomers is filled only on request; the page's customer
    // button is expected to be enabled only then.
    TKsWiringParts parts(bool withCustomers) {
        TKsWiringParts p{state, data, st, words, doc, messages, win, {}, {}, {}, {}, {}, vort::parties::partyRows()};
        p.writeWorkingBase = [this] { ++written; };
        p.setPanel6Height = [this](int h) { panelHeight = h; };
        if (withCustomers)
            p.openCustomers = [this] { ++customersOpened; };
        return p;
    }
};

} // namespace

TEST(KsWiring, AKsKindBringsItsPageAndAnotherKindTakesItAway) {
    FakeWindow w;
    TKsWiring ks(w.parts(false));
    w.st.kind = DocKind::Ks2;
    w.st.layout = DocLayout::CommercialOffer;
    // Layout and template start at values other than the expected ones, so the checks below show
    // that kindChosen reset them.
    w.win.setTemplateIndex(1);
    ks.kindChosen();
    ASSERT_EQ(w.win.pageCount(), 4);
    EXPECT_EQ(w.win.pageCaption(3), "КС-2");
    EXPECT_EQ(w.win.currentPage(), 3);
    EXPECT_EQ(w.st.layout, DocLayout::Standard) << "layouts 1 and 2 have no KS page";
    EXPECT_EQ(w.win.templateIndex(), 0);
    EXPECT_GT(w.written, 0) << "the act reads the window from the working base";
    EXPECT_EQ(w.panelHeight, 505);
    // Stops here without a frame, since the next lines go through the pointer.
    ASSERT_TRUE(ks.frame());
    // The directories this window does not offer stay shut.
    EXPECT_FALSE(ks.frame()->spdZakazAndObject->isEnabled());
    EXPECT_FALSE(ks.frame()->spdPodryad->isEnabled());
    // isHidden reports the panel's own hidden state; isVisible would be false anyway while the
    // window is not shown.
    EXPECT_TRUE(ks.frame()->Panel6->isHidden());

    w.st.kind = DocKind::Ks3;
    // Moving from one KS kind to another replaces the page, so the count stays at 4 and only the
    // caption changes.
    ks.kindChosen();
    EXPECT_EQ(w.win.pageCount(), 4);
    EXPECT_EQ(w.win.pageCaption(3), "КС-3");

    // A document of another kind, reset or opened, loses the page; the window's own hook still runs.
    w.st.kind = DocKind::Estimate;
    w.doc.onReset();
    EXPECT_EQ(w.win.pageCount(), 3);
    EXPECT_FALSE(ks.frame());
    EXPECT_EQ(w.win.currentPage(), 0);
    w.st.kind = DocKind::Ks2;
    // One call must both bring the page back and run the counter set in FakeWindow.
    w.doc.onApplied();
    EXPECT_EQ(w.applied, 1);
    EXPECT_EQ(w.win.pageCount(), 4);
    w.st.kind = DocKind::Act;
    w.doc.onApplied();
    EXPECT_EQ(w.applied, 2);
    EXPECT_EQ(w.win.pageCount(), 3);
    EXPECT_TRUE(w.messages.shown.isEmpty()) << w.messages.lastText().toStdString();
}

TEST(KsWiring, TheCustomerDirectoryOfThePageRunsTheWindowsHook) {
    FakeWindow w;
    TKsWiring ks(w.parts(true));
    w.st.kind = DocKind::Ks2;
    ks.kindChosen();
    ASSERT_TRUE(ks.frame());
    EXPECT_TRUE(ks.frame()->spdZakazAndObject->isEnabled());
    EXPECT_FALSE(ks.frame()->spdPodryad->isEnabled());
    // Qt ignores click() on a disabled button, so the counter also depends on the enabled state
    // checked above.
    ks.frame()->spdZakazAndObject->click();
    EXPECT_EQ(w.customersOpened, 1);
}

TEST(KsWiring, ANewDocumentStartsWithTheWindowsPartiesInItsActData) {
    FakeWindow w;
    TKsWiring ks(w.parts(false));
    ASSERT_TRUE(w.doc.onNewBase);
    w.win.setPartyText(IDocumentWindow::Party::Customer, QStringLiteral("Иванов"));
    w.win.setPartyText(IDocumentWindow::Party::Contractor, QStringLiteral("ООО Строй"));
    vort::test::TempDir dir;
    vort::SqlDb working;
    working.open(dir.file(QStringLiteral("working.db")));
    // The parties are set before this call because the hook copies them into the new base as it
    // runs. That base is a separate file, so the rows can have come only from the hook.
    w.doc.onNewBase(working);
    // Sorting by id gives the order in which the rows were written, customer before contractor.
    EXPECT_EQ(working.rows(QStringLiteral("SELECT value FROM ks2 WHERE name IN ('ComboBoxZakaz', 'ComboBoxPodryad') "
                                          "ORDER BY id")),
              QVector<QStringList>({{"Иванов"}, {"ООО Строй"}}));
}
