// The electrics page of a scheme driven as the user drives it: devices picked and counted, blocks
// composed, sizes shared with the wall editors, and the list the frame shows.
#include "schemes/ui/AddElectroBlock_frame.h"
#include "schemes/ui/AddElectroDevice_frame.h"
#include "schemes/ui/FormShem_f.h"
#include "schemes/ui/FrameEL_frame.h"
#include "schemes/ui/FrameL_frame.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "schemes/ui/SchemeWidgets.h"
#include "schemes/SchemeStore.h"
#include "platform/Services.h"
#include "schemes/ui/ShemaFrame_frame.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vort::schemes;
using namespace vort::schemes::ui;

namespace {

void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->setText(text);
    Q_EMIT e->textEdited(text);
}

struct Window {
    vort::test::TempDir home;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    int saves = 0;
    TFormShem* form = nullptr;
    TShemaFrame* f = nullptr;

    Window() {
        QDir().mkpath(home.file("Sp"));
        TFormShemHooks h;
        h.EnableSave = [this] { ++saves; };
        form = new TFormShem(module.FDConnectionShema, home.path(), messages, h);
        form->show();
        form->spdNewShemClick();
        f = form->frame(0);
        // The floor plan looked at on the way, so that its sizes can be checked.
        f->PageControl1->setCurrentWidget(f->TabSheet2);
        f->PageControl1->setCurrentWidget(f->TabSheet3);
    }
    ~Window() { delete form; }
    TFrameEL* el(int wall) { return f->electroEditor(wall); }
    TScheme stored() { return form->store().read(f->schemeName()); }
    QStringList list() {
        QStringList out;
        for (int r = 0; r < f->GridDevice->rowCount(); ++r)
            out << f->GridDevice->item(r, 0)->text() + "|" + f->GridDevice->item(r, 2)->text();
        return out;
    }
    // A picker of wall n adds the item of its tab.
    void pick(int wall, int tab, const QString& item) {
        TFrameEL* e = el(wall);
        auto* p = e->ScrollBoxAddDevice->findChild<TAddElectroDevice*>();
        if (!p) {
            e->btnAdd->click();
            p = e->ScrollBoxAddDevice->findChild<TAddElectroDevice*>();
        }
        ASSERT_NE(p, nullptr);
        p->PageControl1->setCurrentIndex(tab);
        auto* l = static_cast<QListWidget*>(p->PageControl1->currentWidget());
        l->setCurrentItem(l->findItems(item, Qt::MatchExactly).value(0));
        p->btnAdd->click();
    }
    QString cell(int wall, int row, int col) {
        QTableWidgetItem* it = el(wall)->GridDevice->item(row, col);
        return it ? it->text() : QString("<none>");
    }
};

} // namespace

TEST(FrameEL, PickedDevicesAreStoredWhenCountedAndTheListFollows) {
    Window w;
    ASSERT_NE(w.el(4), nullptr);
    EXPECT_EQ(w.el(2)->GroupL->title(), QStringLiteral("Стена L2"));
    EXPECT_TRUE(w.f->PanelDevice->isVisibleTo(w.f));
    // Sizes typed on the electrics page reach the wall editors and the floor plan.
    type(w.el(1)->LW, "4,00");
    type(w.el(2)->LW, "3,00");
    type(w.el(1)->LH, "2,70");
    EXPECT_EQ(w.el(3)->LW->text(), QStringLiteral("4,00"));
    EXPECT_EQ(w.f->wallEditor(3)->LW->text(), QStringLiteral("4,00"));
    EXPECT_EQ(w.f->L3->text(), QStringLiteral("4,00"));
    EXPECT_EQ(w.el(4)->LW->text(), QStringLiteral("3,00"));
    EXPECT_EQ(w.el(3)->LH->text(), QStringLiteral("2,70"));
    EXPECT_EQ(w.f->Hp->text(), QStringLiteral("2,70"));

    // A socket: its defaults, no count, nothing stored or drawn, the cursor on the count.
    const int saves = w.saves;
    w.pick(2, 0, "Розетка ~220В");
    EXPECT_EQ(w.cell(2, 0, ElName), QStringLiteral("Розетка ~220В"));
    EXPECT_EQ(w.cell(2, 0, ElPlaces), QStringLiteral("1 место"));
    EXPECT_EQ(w.cell(2, 0, ElHeight), QStringLiteral("0,30"));
    EXPECT_EQ(w.cell(2, 0, ElCount), QString());
    EXPECT_EQ(w.el(2)->GridDevice->currentColumn(), int(ElCount));
    EXPECT_TRUE(w.stored().walls[1].devices.isEmpty());
    EXPECT_TRUE(w.el(2)->PL1->items().isEmpty());
    EXPECT_EQ(w.saves, saves);
    // The count stores the line, draws it, lists it and marks the document changed.
    w.el(2)->GridDevice->item(0, ElCount)->setText("2");
    ASSERT_EQ(w.stored().walls[1].devices.size(), 1);
    EXPECT_EQ(w.stored().walls[1].devices[0].count, QStringLiteral("2"));
    EXPECT_TRUE(w.el(2)->PL1->has("imgRoset1"));
    EXPECT_GT(w.saves, saves);
    EXPECT_EQ(w.list(), (QStringList{"Розетка ~220В|2", "Подрозетники|2", "Рамка 1-мест.|2", "Кабель 3х2,5|9,20"}));
    EXPECT_EQ(w.el(2)->GridDevice->currentColumn(), int(ElPlaces));

    // The air conditioner: stored at once, once per wall.
    w.pick(2, 2, "Кондиционер");
    w.pick(2, 2, "Кондиционер");
    EXPECT_EQ(w.el(2)->GridDevice->rowCount(), 3);
    EXPECT_EQ(w.cell(2, 2, ElName), QString());
    EXPECT_EQ(w.el(2)->GridDevice->currentRow(), 1);
    EXPECT_TRUE(w.el(2)->PL1->has("imgConditioner"));
    EXPECT_EQ(w.stored().walls[1].devices.size(), 2);
    EXPECT_TRUE(w.list().contains("Кабель 3х2,5|15,70"));  // 9,20 + 6,50

    // A block from the composer goes into the empty line with the next number.
    w.el(2)->composeBlock = [](bool socketsFirst) -> std::optional<QStringList> {
        EXPECT_FALSE(socketsFirst);
        return QStringList{"Розетка ~220В", "Internet", "Выключатель"};
    };
    w.pick(2, 1, "Собрать блок");
    EXPECT_EQ(w.cell(2, 2, ElName), QStringLiteral("Блок Р-И-В1"));
    EXPECT_EQ(w.cell(2, 2, ElPlaces), QStringLiteral("3 места"));
    EXPECT_EQ(w.cell(2, 2, ElHeight), QStringLiteral("0,80"));
    EXPECT_EQ(w.cell(2, 2, ElBlock), QStringLiteral("1"));
    EXPECT_TRUE(w.el(2)->PL1->has("imgBlock1"));
    EXPECT_EQ(w.stored().walls[1].devices.size(), 3);
    // A cancelled composer adds nothing and stores nothing.
    w.el(2)->composeBlock = [](bool) -> std::optional<QStringList> { return std::nullopt; };
    w.pick(2, 0, "Собрать блок");
    EXPECT_EQ(w.stored().walls[1].devices.size(), 3);

    // A height typed with a point is stored with the comma.
    w.pick(1, 1, "Две клавиши");
    QTableWidget* g = w.el(1)->GridDevice;
    g->setCurrentCell(0, ElHeight);
    g->editItem(g->item(0, ElHeight));
    auto* ed = g->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    for (QChar c : QStringLiteral("0.3a")) {
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(ed, &k);
    }
    EXPECT_EQ(ed->text(), QStringLiteral("0,3"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(ed, &enter);
    QApplication::processEvents();  // the grid commits an editor's text on its next turn
    EXPECT_EQ(w.cell(1, 0, ElHeight), QStringLiteral("0,3"));
    g->item(0, ElCount)->setText("1");
    ASSERT_EQ(w.stored().walls[0].devices.size(), 1);
    EXPECT_EQ(w.stored().walls[0].devices[0].height, QStringLiteral("0,3"));

    // "Очистить" on wall 2 keeps wall 1's switch in the list; deleting the only line empties it.
    w.el(2)->btnClear->click();
    EXPECT_EQ(w.el(2)->GridDevice->rowCount(), 1);
    EXPECT_TRUE(w.stored().walls[1].devices.isEmpty());
    EXPECT_TRUE(w.list().contains("Выключатель 2-х кл.|1"));
    w.el(1)->GridDevice->setCurrentCell(0, ElName);
    w.el(1)->btnDel->click();
    EXPECT_TRUE(w.stored().walls[0].devices.isEmpty());
    EXPECT_TRUE(w.list().isEmpty());
}

TEST(FrameEL, TheComposerTakesFiveDevicesAndInsertsTheBlock) {
    {
        TAddElectroBlock b(true);
        b.ListBox1->setCurrentRow(0);
        for (int i = 0; i < 6; ++i)
            b.btnAddDeviceClick();
        EXPECT_EQ(b.devices().size(), 5);
        EXPECT_EQ(b.preview().size(), 5);
        b.ListBoxBlock->setCurrentRow(1);
        b.btnDel->click();
        EXPECT_EQ(b.devices().size(), 4);
    }
    // The real window from the picker: two sockets make a socket block.
    Window w;
    bool seen = false;
    QTimer::singleShot(50, [&] {
        auto* host = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->objectName(), QStringLiteral("AddBlock"));
        EXPECT_EQ(host->windowTitle(), QStringLiteral("Максимальное количество мест -5"));
        auto* b = host->findChild<TAddElectroBlock*>();
        EXPECT_EQ(b->PageControl1->currentIndex(), 0);
        b->ListBox1->setCurrentRow(0);
        b->btnAddDevice->click();
        b->btnAddDevice->click();
        seen = true;
        b->btnInsert->click();
    });
    w.pick(3, 0, "Собрать блок");
    EXPECT_TRUE(seen);
    EXPECT_EQ(w.cell(3, 0, ElName), QStringLiteral("Блок Р-Р"));
    EXPECT_EQ(w.cell(3, 0, ElPlaces), QStringLiteral("2 места"));
    EXPECT_EQ(w.cell(3, 0, ElHeight), QStringLiteral("0,30"));
    ASSERT_EQ(w.el(3)->PL1->items().size(), 1);
    EXPECT_EQ(w.el(3)->PL1->items()[0].panel, TSketchPanel::Roset);
}

// A socket typed at 30 (centimetres meant) on a 2,70 wall: its cable keeps the route, never
// takes the other sockets' cable away, and its height cell is marked.
TEST(FrameEL, AHeightAboveTheWallIsMarkedAndTakesNoCable) {
    Window w;
    type(w.el(1)->LW, "4,00");
    type(w.el(2)->LW, "3,00");
    type(w.el(1)->LH, "2,70");
    w.pick(1, 0, "Розетка ~220В");
    w.el(1)->GridDevice->item(0, ElCount)->setText("2");
    EXPECT_TRUE(w.list().contains("Кабель 3х2,5|6,20")) << w.list().join(' ').toStdString();
    w.pick(1, 0, "Розетка ~220В");
    w.el(1)->GridDevice->item(1, ElHeight)->setText("30");
    w.el(1)->GridDevice->item(1, ElCount)->setText("1");
    ASSERT_EQ(w.stored().walls[0].devices.size(), 2);
    QString cable;
    for (const QString& l : w.list())
        if (l.startsWith("Кабель 3х2,5|"))
            cable = l.section('|', 1);
    ASSERT_FALSE(cable.isEmpty()) << w.list().join(' ').toStdString();
    EXPECT_GE(vort::numtext::toNum(cable), 6.2L);
    QTableWidgetItem* h = w.el(1)->GridDevice->item(1, ElHeight);
    EXPECT_EQ(h->background().color(), kMarkColor);
    EXPECT_TRUE(h->toolTip().contains("2,70"));
    EXPECT_EQ(w.el(1)->GridDevice->item(0, ElHeight)->background().style(), Qt::NoBrush);
    // A taller wall clears the mark.
    type(w.el(1)->LH, "35");
    EXPECT_EQ(w.el(1)->GridDevice->item(1, ElHeight)->background().style(), Qt::NoBrush);
}

// One frame serves every scheme: a line picked but not counted yet, and the picker open beside
// it, stay with their scheme while another is looked at, and the count then goes to that scheme.
TEST(FrameEL, LinesNotCountedStayWithTheirSchemeAcrossTabs) {
    Window w;
    type(w.el(2)->LW, "3,00");
    type(w.el(1)->LH, "2,70");
    w.pick(2, 0, "Розетка ~220В");
    ASSERT_EQ(w.el(2)->pickerCount(), 1);
    ASSERT_TRUE(w.stored().walls[1].devices.isEmpty());

    w.form->spdNewShemClick();
    ASSERT_EQ(w.form->TabControl1->currentIndex(), 1);
    TShemaFrame* g = w.form->frame(1);
    EXPECT_EQ(g->schemeName(), QStringLiteral("Схема 2"));
    EXPECT_EQ(g->PageControl1->currentIndex(), 0);
    g->PageControl1->setCurrentWidget(g->TabSheet3);
    EXPECT_EQ(w.cell(2, 0, ElName), QString());
    EXPECT_EQ(w.el(2)->GridDevice->rowCount(), 1);
    EXPECT_EQ(w.el(2)->pickerCount(), 0);
    EXPECT_EQ(w.el(2)->LW->text(), QStringLiteral("0,00"));

    w.form->TabControl1->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(w.f->schemeName(), QStringLiteral("Схема 1"));
    EXPECT_EQ(w.f->PageControl1->currentWidget(), w.f->TabSheet3);
    EXPECT_EQ(w.cell(2, 0, ElName), QStringLiteral("Розетка ~220В"));
    EXPECT_EQ(w.cell(2, 0, ElCount), QString());
    EXPECT_EQ(w.el(2)->pickerCount(), 1);
    EXPECT_EQ(w.el(2)->LW->text(), QStringLiteral("3,00"));
    w.el(2)->GridDevice->item(0, ElCount)->setText("2");
    ASSERT_EQ(w.stored().walls[1].devices.size(), 1);
    EXPECT_TRUE(w.form->store().read(QStringLiteral("Схема 2")).walls[1].devices.isEmpty());
    EXPECT_TRUE(w.list().contains("Розетка ~220В|2")) << w.list().join(' ').toStdString();

    // The other scheme's list stays its own.
    w.form->TabControl1->setCurrentIndex(1);
    EXPECT_TRUE(w.list().isEmpty()) << w.list().join(' ').toStdString();
}
