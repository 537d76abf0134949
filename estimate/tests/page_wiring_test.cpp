// The estimate's wiring unit with a fake document window: the layout box's change and close-up handled
// once, here, through the hooks the window hands in (the KS page, the user view, the materials).
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/ui/EstimatePage.h"
#include "estimate/ui/EstimatePageWiring.h"
#include "estimate/tests/FakeDocumentWindow.h"
#include "estimate/InWord.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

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
    int actsPageRemoved = 0, userViews = 0, materialsRead = 0, saves = 0;
    bool materialsShown = false;

    FakeWindow() {
        state.setHome(home.path());
        doc.setTemplateCount(4);
    }
    TEstimateEnv env(bool withWindowHooks) {
        TEstimateWindow w{doc, state, module};
        w.setDocLeftWidget = [this](QWidget* x) { x->setParent(doc.window()); };
        w.setDocumentWidget = [this](QWidget* x) { x->setParent(doc.window()); };
        w.isActiveWindow = [] { return false; };
        w.EnableSave = [this] { ++saves; };
        TEstimateEnv e{w, grid, st, words, brigade, messages, {}};
        e.rates.present = [] { return true; };
        e.rates.materialsShown = [this] { return materialsShown; };
        e.rates.ReadSqlMAT = [this] { ++materialsRead; };
        e.rates.totalsChanged = [](const QVector<QStringList>&) {};
        if (withWindowHooks) {
            e.removeActsPage = [this] { ++actsPageRemoved; };
            e.PopViewUserClick = [this] { ++userViews; };
        }
        return e;
    }
};

// The page and its tools built as the window builds them, the extras and the KS act pages after
// the brigade page, and the working base open as after start-up: a layout change then runs in full.
void build(FakeWindow& w, TEstimatePageWiring& p) {
    p.buildEstimate();
    p.buildTools();
    w.doc.addPage(new QWidget, QStringLiteral("Дополнительно"));
    w.doc.addPage(new QWidget, QStringLiteral("КС-2"));
    w.module.FDConnectionSmeta.db();
}

} // namespace

TEST(EstimatePageWiring, ALayoutWithoutActsMakesTheDocumentAnEstimateAndTakesTheActsPageAway) {
    FakeWindow w;
    TEstimatePageWiring p(w.env(true));
    build(w, p);
    p.ComboBox3->setCurrentIndex(2);
    w.st.kind = DocKind::Ks2;

    w.doc.setTemplateIndex(1);
    EXPECT_EQ(w.st.layout, DocLayout::CommercialOffer);
    EXPECT_EQ(w.st.kind, DocKind::Estimate);
    EXPECT_EQ(p.ComboBox3->currentIndex(), 0);
    EXPECT_EQ(w.actsPageRemoved, 1);
    EXPECT_EQ(w.materialsRead, 0) << "the materials tab is not shown";

    // With the materials shown their list is read again; layout 3 keeps the acts page.
    w.materialsShown = true;
    w.doc.setTemplateIndex(3);
    EXPECT_EQ(w.materialsRead, 1);
    EXPECT_EQ(w.actsPageRemoved, 1);
}

TEST(EstimatePageWiring, APickFromTheLayoutListBringsTheUserViewBackUnlessTheExtrasPageIsShown) {
    FakeWindow w;
    TEstimatePageWiring p(w.env(true));
    build(w, p);
    w.st.shownPage = 0;
    Q_EMIT w.doc.templateChosen(0);
    EXPECT_EQ(w.userViews, 1);
    w.st.shownPage = 3;
    Q_EMIT w.doc.templateChosen(0);
    EXPECT_EQ(w.userViews, 1);
}

TEST(EstimatePageWiring, AWindowWithoutActsPageOrUserViewHooksStillChangesTheLayout) {
    FakeWindow w;
    TEstimatePageWiring p(w.env(false));
    build(w, p);
    w.st.kind = DocKind::Ks3;
    w.doc.setTemplateIndex(2);
    Q_EMIT w.doc.templateChosen(2);
    EXPECT_EQ(w.st.layout, DocLayout::LocalEstimate);
    EXPECT_EQ(w.st.kind, DocKind::Estimate);
    EXPECT_EQ(w.doc.pageCount(), 4) << "nothing was taken away";
    EXPECT_TRUE(w.messages.shown.isEmpty()) << w.messages.lastText().toStdString();
}
