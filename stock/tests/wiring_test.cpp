// The materials list's wiring unit with a fake main window: the launcher hidden while the list is
// open, the panel it takes, the view kept at closing, and what is offered without a rates panel.
#include "stock/ui/ListMat_frame.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/IniFile.h"
#include "platform/Services.h"
#include "stock/ui/StockWiring.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QApplication>
#include "estimate/tests/FakeDocumentWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vort::stock;

namespace {

// Members initialise in the order they are declared: module needs home's path, and window, bar and
// right are taken from doc. Moving one above what it reads would use an object that is not built
// yet.
struct FakeWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    QAction listMat{QStringLiteral("Список материалов")};
    // The window; without a tool bar when a test asks so.
    struct Doc : FakeDocumentWindow {
        bool withToolBar = true;
        QToolBar* toolBar() const override { return withToolBar ? FakeDocumentWindow::toolBar() : nullptr; }
    } doc;
    QWidget& window = *doc.window();
    // The qualified call goes past the override in Doc, so the test can look into the bar even
    // when the wiring is told there is none.
    QToolBar& bar = *doc.FakeDocumentWindow::toolBar();
    QWidget* right = doc.side(IDocumentWindow::Side::RatesRight);

    FakeWindow() {
        state.setHome(home.path());
        // Hidden beforehand, so a visible launcher later proves that the wiring showed it.
        listMat.setVisible(false);
        doc.setPartyItems(IDocumentWindow::Party::Customer, {QStringLiteral("Иванов"), QStringLiteral("Петров")});
        doc.setPartyIndex(IDocumentWindow::Party::Customer, 0);
    }
    TStockPlaces places(bool withToolBar) {
        TStockPlaces p;
        p.spdListMat = &listMat;
        // The flag is set on the shared doc, so places() has to run before the wiring asks for its
        // tool bar.
        doc.withToolBar = withToolBar;
        p.doc = &doc;
        p.docDate = [] { return QDate(2026, 12, 15); };
        p.docKind = [] { return QStringLiteral("СМЕТА"); };
        return p;
    }
};

} // namespace

TEST(StockWiring, TheListOpensOnceInTheRightPanelAndHandsBackItsLauncherOnClosing) {
    FakeWindow w;
    TStockWiring s(w.places(true), w.module, w.state, w.messages, w.shell);
    EXPECT_TRUE(w.listMat.isVisible()) << "the launcher is offered from the start";
    EXPECT_FALSE(s.liveSearch()) << "no rates panel: no live pick of materials";
    ASSERT_TRUE(w.bar.findChild<QAction*>(QStringLiteral("ToolRasSklad")));

    s.open();
    TListMat* f = s.frame();
    ASSERT_TRUE(f);
    EXPECT_TRUE(s.host()->isAncestorOf(f));
    EXPECT_FALSE(w.right->isHidden());
    EXPECT_FALSE(w.listMat.isVisible());
    // A second open must hand back the same frame and not build another one.
    s.open();
    EXPECT_EQ(s.frame(), f);

    f->spdCloseClick();
    EXPECT_FALSE(s.frame());
    EXPECT_TRUE(w.right->isHidden());
    EXPECT_TRUE(w.listMat.isVisible());
    // The file is read after the close, which is when the view is written. The default "unset"
    // tells a missing key from a stored "0".
    TSQLiteIniFile ini(w.home.file(QStringLiteral("IniFile.db")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("View"), QStringLiteral("ToolCheckRowListMat"), QStringLiteral("unset")),
              QStringLiteral("0"))
        << "the list's view is kept for its next opening";
    EXPECT_TRUE(w.messages.shown.isEmpty()) << w.messages.lastText().toStdString();
}

TEST(StockWiring, SoldMaterialsOpenInTheirHostAndLeaveTheCashBooksConnectionOpen) {
    FakeWindow w;
    TStockWiring s(w.places(false), w.module, w.state, w.messages, w.shell);
    EXPECT_FALSE(w.bar.findChild<QAction*>(QStringLiteral("ToolRasSklad")));
    QString caption;
    // Queued before the window opens, because openSoldMaterials blocks in a modal loop. The timer
    // fires inside that loop, notes the title and rejects the dialog; with no dialog found the
    // caption stays empty and the check below fails.
    QTimer::singleShot(0, &w.window, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            caption = d->windowTitle();
            d->reject();
        }
    });
    // The connection is put to use first, so the last check shows that closing the window did not
    // drop it.
    w.module.FDConnectionCash.db();
    s.openSoldMaterials(&w.window);
    EXPECT_EQ(caption, "Доход с продаж материалов");
    EXPECT_TRUE(w.module.FDConnectionCash.connected()) << "the cash book keeps its connection";
}
