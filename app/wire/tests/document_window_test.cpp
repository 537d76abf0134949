// The main window's typed face: what the parts set and read lands on the window's own widgets, and
// the parts' handlers run where a direct connection made at the same moment would have run.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "app/wire/DocumentWindow.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

using Party = IDocumentWindow::Party;

struct Window {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    FixedAccountKey keys;
    TForm1 form{state, module, messages, keys, TStartArgs{home.path(), {}}};
    TDocumentWindow doc{form};
    QComboBox kind;
    QLineEdit prefix, number, total, workName;
    QDateEdit date;

    Window() { kind.addItems({"СМЕТА", "АКТ", "АКТ КС-2", "АКТ КС-3"}); }
    void attach() { doc.attachHeader({&kind, &prefix, &number, &date, &total, &workName}); }
};

} // namespace

TEST(DocumentWindow, PartiesPagesAndHeaderAreTheWindowsOwnWidgets) {
    Window w;
    w.attach();
    w.doc.setPartyItems(Party::Customer, {"Иванов", "Петров"});
    EXPECT_EQ(w.form.ComboBoxZakaz->count(), 2);
    w.doc.setPartyText(Party::Customer, "Сидоров");
    EXPECT_EQ(w.form.ComboBoxZakaz->currentText(), "Сидоров");
    w.doc.setPartyItems(Party::Customer, {"Петров"});
    EXPECT_EQ(w.doc.customer(), "Сидоров") << "the text shown is kept";
    EXPECT_EQ(w.doc.partyIndex(Party::Customer), -1);
    w.doc.setPartyIndex(Party::Contractor, -1);
    w.form.ComboBoxPodryad->addItem("ООО Строй");
    w.doc.setPartyIndex(Party::Contractor, 0);
    EXPECT_EQ(w.doc.contractor(), "ООО Строй");
    EXPECT_EQ(w.doc.partyItems(Party::Contractor), QStringList{"ООО Строй"});

    auto* extra = new QWidget;
    const int at = w.doc.addPage(extra, "КС-2");
    EXPECT_EQ(w.form.PageControl1->widget(at), extra);
    w.doc.showPage(at);
    EXPECT_EQ(w.form.PageControl1->currentIndex(), at);
    EXPECT_EQ(w.doc.pageIndex(extra), at);
    w.doc.removePage(at);
    EXPECT_EQ(w.doc.pageIndex(extra), -1);
    delete extra;

    w.number.setText("17");
    w.prefix.setText("А-");
    w.workName.setText("Ремонт кухни");
    w.total.setText("1 200,00");
    w.date.setDate(QDate(2026, 3, 1));
    w.kind.setCurrentIndex(3);
    EXPECT_EQ(w.doc.number(), "17");
    EXPECT_EQ(w.doc.numberPrefix(), "А-");
    EXPECT_EQ(w.doc.workName(), "Ремонт кухни");
    EXPECT_EQ(w.doc.totalText(), "1 200,00");
    EXPECT_EQ(w.doc.date(), QDate(2026, 3, 1));
    EXPECT_EQ(w.doc.documentKind(), DocKind::Ks3);
    EXPECT_EQ(w.doc.documentKindCaption(), "АКТ КС-3");
}

// A handler connected directly to a box and a part's handler on the face run in the order they
// were connected, so that moving a part onto the face keeps what runs first.
TEST(DocumentWindow, APartsHandlerRunsInTheOrderItWasConnected) {
    Window w;
    QStringList order;
    QObject::connect(w.form.ComboBoxZakaz, &QComboBox::activated, [&] { order << "before"; });
    QObject::connect(&w.doc, &IDocumentWindow::partyChosen, [&](Party p, int i) {
        order << QStringLiteral("part %1 %2").arg(int(p)).arg(i);
    });
    QObject::connect(w.form.ComboBoxZakaz, &QComboBox::activated, [&] { order << "after"; });
    w.form.ComboBoxZakaz->addItem("Иванов");
    Q_EMIT w.form.ComboBoxZakaz->activated(0);
    EXPECT_EQ(order, QStringList({"before", "part 0 0", "after"}));

    order.clear();
    QObject::connect(w.form.PageControl1, &QTabWidget::currentChanged, [&] { order << "views"; });
    QObject::connect(&w.doc, &IDocumentWindow::pageChanged, [&](int i) { order << QStringLiteral("page %1").arg(i); });
    w.form.PageControl1->addTab(new QWidget, "Для бригады");
    w.form.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(order, QStringList({"views", "page 1"}));
}

// The header is made after the face; what a part asked of it before is followed once it exists,
// and choosing a kind for the user runs the kind's handlers as the user's pick does.
TEST(DocumentWindow, HeaderSignalsAskedBeforeTheHeaderExistsFollowIt) {
    Window w;
    QList<int> kinds;
    int numberEdits = 0;
    QObject::connect(&w.doc, &IDocumentWindow::kindChosen, [&](int k) { kinds << k; });
    QObject::connect(&w.doc, &IDocumentWindow::numberEdited, [&] { ++numberEdits; });
    w.attach();
    Q_EMIT w.kind.activated(2);
    w.doc.chooseDocumentKind(DocKind::Act);
    EXPECT_EQ(kinds, QList<int>({2, 1}));
    EXPECT_EQ(w.kind.currentIndex(), 1);
    Q_EMIT w.number.textEdited("5");
    Q_EMIT w.prefix.textEdited("Б");
    EXPECT_EQ(numberEdits, 2);
    w.doc.setNumber("6");
    EXPECT_EQ(numberEdits, 2) << "set by the program, not typed";
}

TEST(DocumentWindow, LeavingABoxCountsUnlessItsListOrAnotherWindowTookTheFocus) {
    Window w;
    QList<Party> left;
    QObject::connect(&w.doc, &IDocumentWindow::partyLeft, [&](Party p) { left << p; });
    for (Qt::FocusReason r : {Qt::TabFocusReason, Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, r);
        QApplication::sendEvent(w.form.ComboBoxObject, &out);
    }
    EXPECT_EQ(left, QList<Party>({Party::Object}));
}

// The places the launchers and side lists use are the window's own: its menus, the panels beside
// the rates and the document, and the rates panel giving the width a side list asks for.
TEST(DocumentWindow, SidePanelsAndMenusAreTheWindowsOwn) {
    using Side = IDocumentWindow::Side;
    Window w;
    EXPECT_FALSE(w.doc.serviceMenu());
    QMenu service, help;
    w.doc.setMenus(&service, &help);
    EXPECT_EQ(w.doc.serviceMenu(), &service);
    EXPECT_EQ(w.doc.helpMenu(), &help);

    w.form.resize(1366, 768);
    w.form.show();
    QApplication::processEvents();
    const struct {
        Side side;
        QWidget* panel;
        int width, index;
    } cases[] = {{Side::RatesRight, w.form.PanelRasRight, 450, 2},
                 {Side::RatesLeft, w.form.PanelRasLeft, 370, 0},
                 {Side::DocumentRight, w.form.PanelDocRight, 0, -1}};
    for (const auto& c : cases) {
        auto* list = new QWidget;
        w.doc.putIntoSide(c.side, list);
        EXPECT_TRUE(c.panel->isAncestorOf(list));
        w.doc.showSide(c.side, true, c.width);
        EXPECT_FALSE(c.panel->isHidden());
        if (c.index >= 0) {
            const QList<int> sizes = w.form.SplitterRas->sizes();
            EXPECT_EQ(sizes[c.index], c.width);
            EXPECT_GE(sizes[1], 200) << "the rates panel keeps its least width";
        }
        w.doc.showSide(c.side, false);
        EXPECT_TRUE(c.panel->isHidden());
    }
    EXPECT_EQ(w.doc.lowerAreaTop(), w.form.mapToGlobal(w.form.AdvSplitter3->geometry().topLeft()).y());
}
