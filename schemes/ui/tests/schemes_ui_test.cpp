// The scheme window driven as the user drives it: schemes added, walls typed, totals shown, files.
#include "platform/FileUtil.h"
#include "schemes/ui/FormShem_f.h"
#include "schemes/ui/FrameEL_frame.h"
#include "schemes/ui/FrameL_frame.h"
#include "schemes/ui/SchemeWidgets.h"
#include "dbstore/ModuleSQL_m.h"
#include "schemes/SchemeStore.h"
#include "platform/Services.h"
#include "schemes/ui/ShemaFrame_frame.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QTableWidget>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace vort::schemes;
using namespace vort::schemes::ui;

namespace {

void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->setText(text);
    Q_EMIT e->textEdited(text);
}

// Keys typed into a focused control, then Enter, as the user types them.
void typeKeys(QWidget* w, const QString& text) {
    w->setFocus();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        spin->selectAll();
    for (QChar c : text) {
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &k);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QApplication::processEvents();
}

// A grid cell typed through its editor.
void typeCell(QTableWidget* g, int row, int col, const QString& text) {
    g->setCurrentCell(row, col);
    g->editItem(g->item(row, col));
    auto* ed = g->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    typeKeys(ed, text);
    QApplication::processEvents();  // the grid commits an editor's text on its next turn
}

struct Window {
    vort::test::TempDir home;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    int saves = 0;
    QString openFile, saveFile;
    std::optional<QString> text;
    TFormShem* form = nullptr;

    Window() {
        QDir().mkpath(home.file("Sp"));
        TFormShemHooks h;
        h.EnableSave = [this] { ++saves; };
        h.askOpenFile = [this](const QString&) { return openFile; };
        // The save dialog takes the name it proposes.
        h.askSaveFile = [this](const QString& proposed) { return saveFile.isEmpty() ? proposed : saveFile; };
        h.askText = [this](const QString&, const QString&, const QString&) { return text; };
        form = new TFormShem(module.FDConnectionShema, home.path(), messages, h);
    }
    ~Window() { delete form; }
    // The user's way to a scheme's controls: the window shown, the scheme's tab clicked, and its
    // floor plan page looked at before the page it was on comes back.
    TShemaFrame* frame(int tab) {
        form->show();
        form->TabControl1->setCurrentIndex(tab);
        TShemaFrame* f = form->frame(tab);
        if (f && f->PageControl1->isTabVisible(1)) {
            QWidget* was = f->PageControl1->currentWidget();
            f->PageControl1->setCurrentWidget(f->TabSheet2);
            f->PageControl1->setCurrentWidget(was);
        }
        return f;
    }
    QByteArray storeBytes() {
        module.FDConnectionShema.close();
        return vort::fileutil::readAll(module.FDConnectionShema.fileName());
    }
};

} // namespace

TEST(SchemeWindow, RoomTypedIntoTheEditorsGivesItsTotals) {
    Window w;
    w.form->spdNewShemClick();
    ASSERT_EQ(w.form->captions(), QStringList{"Схема 1"});
    EXPECT_TRUE(w.form->spdSaveShem->isEnabled());
    EXPECT_EQ(w.saves, 1);
    TShemaFrame* f = w.frame(0);
    ASSERT_NE(f, nullptr);
    // Wall 1 starts with a door, the others without.
    EXPECT_EQ(f->wallEditor(1)->CountDoor->value(), 1);
    EXPECT_EQ(f->wallEditor(2)->CountDoor->value(), 0);

    type(f->wallEditor(1)->LW, "4");
    type(f->wallEditor(2)->LW, "3");
    type(f->wallEditor(1)->LH, "2,7");
    // Opposite walls and the plan follow; the height holds for every wall.
    EXPECT_EQ(f->wallEditor(3)->LW->text(), "4,00");
    EXPECT_EQ(f->wallEditor(4)->LW->text(), "3,00");
    EXPECT_EQ(f->L3->text(), "4,00");
    EXPECT_EQ(f->wallEditor(4)->LH->text(), "2,70");
    EXPECT_EQ(f->Hp->text(), "2,70");

    TFrameL* wall1 = f->wallEditor(1);
    type(wall1->doorRows()[0].DW, "0,8");
    type(wall1->doorRows()[0].DH, "2");
    wall1->doorRows()[0].DT->click();
    TFrameL* wall2 = f->wallEditor(2);
    wall2->CheckWindow->click();
    ASSERT_EQ(wall2->CountWin->value(), 1);
    EXPECT_TRUE(wall2->winRows()[0].WT->isChecked());
    EXPECT_TRUE(wall2->winRows()[0].WS->isChecked());
    type(wall2->winRows()[0].WW, "1,5");
    type(wall2->winRows()[0].WH, "1,4");

    EXPECT_EQ(f->ed[CPmPotolok]->text(), "14,00");
    EXPECT_EQ(f->ed[CSPola]->text(), "12,00");
    EXPECT_EQ(f->ed[CPmPola]->text(), "13,20");
    EXPECT_EQ(f->ed[CSOkon]->text(), "2,10");
    EXPECT_EQ(f->ed[COtkos]->text(), "9,10");
    EXPECT_EQ(f->ed[CSSten]->text(), "34,10");

    // A correction: sign, then value.
    f->btn[CSPola]->click();
    type(f->edPop[CSPola], "1");
    EXPECT_EQ(f->ed[CSPola]->text(), "11,00");
    // Wall box 1 switched on and sized on the plan.
    f->CheckBox[0]->click();
    type(f->KW[0], "0,3");
    type(f->KH[0], "0,2");
    EXPECT_EQ(f->Sk[0]->text(), "0,06");
    EXPECT_EQ(f->ed[CSSten]->text(), "32,75");
    EXPECT_GT(w.saves, 10);

    // Five walls: the plan page goes, the boxes are cleared, the floor area is 0.
    f->CountSten->setValue(5);
    EXPECT_EQ(f->wallEditor(5)->GroupL->title(), "Стена L5");
    EXPECT_FALSE(f->PageControl1->isTabVisible(1));
    EXPECT_EQ(f->ed[CSPola]->text(), "-1,00");  // 0 less the correction of 1,00
    EXPECT_FALSE(f->CheckBox[0]->isChecked());

    // Door count typed as "1000": the box takes no digit beyond its limit of 30.
    typeKeys(wall1->CountDoor, "1000");
    EXPECT_EQ(wall1->CountDoor->value(), 10);
    EXPECT_EQ(w.form->store().read(1).walls[0].doors.size(), 10);
}

TEST(SchemeWindow, AddRenameDeleteAndTheLimit) {
    Window w;
    w.form->spdNewShemClick();
    w.form->spdNewShemClick();
    w.text = QStringLiteral("кухня");
    w.frame(1)->spdNameShemClick();
    EXPECT_EQ(w.form->captions(), QStringList({"Схема 1", "Кухня"}));
    w.text = QStringLiteral("Схема 1");
    w.frame(1)->spdNameShemClick();
    EXPECT_EQ(w.messages.lastText(), "Такое имя уже существует");
    EXPECT_EQ(w.form->captions(), QStringList({"Схема 1", "Кухня"}));

    // Deleting the first after Yes renumbers the second.
    w.form->TabControl1->setCurrentIndex(0);
    w.messages.answers = {vort::Answer::Yes};
    w.form->spdDelShemClick();
    EXPECT_EQ(w.messages.shown.last().text, "Удалить схему Схема 1?");
    EXPECT_EQ(w.form->captions(), QStringList{"Кухня"});
    EXPECT_EQ(w.form->store().read(1).name, "Кухня");

    for (int i = 1; i < kMaxSchemes; ++i)
        w.form->spdNewShemClick();
    EXPECT_EQ(w.form->TabControl1->count(), kMaxSchemes);
    w.form->spdNewShemClick();
    EXPECT_EQ(w.messages.lastText(), "Максимальное количество схем - 50");
    EXPECT_EQ(w.form->TabControl1->count(), kMaxSchemes);
}

TEST(SchemeWindow, LoadingWritesNothingAndRebuildsEveryControl) {
    Window w;
    w.form->spdNewShemClick();
    TShemaFrame* f = w.frame(0);
    type(f->wallEditor(1)->LW, "4");
    type(f->wallEditor(2)->LW, "3");
    type(f->wallEditor(1)->LH, "2,7");
    f->wallEditor(3)->CheckBalconBlock->click();
    f->wallEditor(2)->CountWin->setValue(2);
    f->PCheckBox[0]->click();
    type(f->WPK[0], "0,4");
    f->btn[CSSten]->click();
    const QString sten = f->ed[CSSten]->text();
    w.form->spdNewShemClick();

    const QByteArray before = w.storeBytes();
    const int saves = w.saves;
    w.form->OpenShem();
    ASSERT_EQ(w.form->TabControl1->count(), 2);
    EXPECT_EQ(w.form->TabControl1->currentIndex(), 1);  // the last scheme is active
    TShemaFrame* g = w.frame(0);
    EXPECT_EQ(w.storeBytes(), before);
    EXPECT_EQ(w.saves, saves);

    EXPECT_EQ(g->wallEditor(4)->LW->text(), "3,00");
    EXPECT_TRUE(g->wallEditor(3)->CheckBalconBlock->isChecked());
    EXPECT_TRUE(g->wallEditor(3)->CheckOtkosBBlock->isChecked());
    EXPECT_EQ(g->wallEditor(3)->CountDoor->value(), 1);
    EXPECT_EQ(g->wallEditor(2)->CountWin->value(), 2);
    EXPECT_TRUE(g->PCheckBox[0]->isChecked());
    EXPECT_EQ(g->WPK[0]->text(), "0,40");
    EXPECT_EQ(g->btn[CSSten]->text(), "-");
    EXPECT_EQ(g->ed[CSSten]->text(), sten);
}

TEST(SchemeWindow, SchemeFilesSavedAtomicallyAndCheckedBeforeTheyReplace) {
    Window w;
    w.form->spdNewShemClick();
    w.form->spdNewShemClick();
    type(w.frame(1)->wallEditor(1)->LW, "5");
    // Saved under the proposed name.
    w.form->spdSaveShemClick();
    const QString proposed = w.home.file("Sp/Схема.schm");
    ASSERT_TRUE(QFile::exists(proposed)) << w.messages.lastText().toStdString();
    const QVector<TShemaRow> saved = w.form->store().rows();

    // A damaged file: refused, the schemes stay.
    const QString junk = w.home.file("junk.schm");
    vort::fileutil::writeAtomic(junk, "SQLite format 3");
    w.openFile = junk;
    w.messages.answers = {vort::Answer::Yes};
    w.form->spdOpenShemClick();
    EXPECT_EQ(w.messages.lastText(), "Файл схем повреждён");
    EXPECT_EQ(w.form->store().rows(), saved);
    EXPECT_EQ(w.form->TabControl1->count(), 2);

    // Another document's window opens the file: its own scheme is replaced after the question.
    Window other;
    other.form->spdNewShemClick();
    other.openFile = proposed;
    other.messages.answers = {vort::Answer::Yes};
    const int saves = other.saves;
    other.form->spdOpenShemClick();
    EXPECT_EQ(other.messages.shown.last().text, "Данные всех схем будут заменены. Продолжить?");
    EXPECT_EQ(other.form->store().rows(), saved);
    EXPECT_EQ(other.form->captions(), QStringList({"Схема 1", "Схема 2"}));
    EXPECT_EQ(other.frame(1)->wallEditor(3)->LW->text(), "5,00");
    EXPECT_GT(other.saves, saves);  // replaced schemes are a change to save
}

// A page's controls are made when it is first shown: a page shown after an edit on another shows
// the scheme as edited, and its own edits reach the pages already made.
TEST(SchemeWindow, PagesShownAfterAnEditShowTheEditedScheme) {
    Window w;
    w.form->show();
    w.form->spdNewShemClick();
    TShemaFrame* f = w.form->frame(0);
    ASSERT_NE(f->wallEditor(1), nullptr);
    type(f->wallEditor(1)->LW, "4");
    type(f->wallEditor(2)->LW, "3");
    type(f->wallEditor(1)->LH, "2,7");
    f->btn[CSSten]->click();
    type(f->edPop[CSSten], "1");
    EXPECT_EQ(f->ed[CSSten]->text(), "36,80");

    f->PageControl1->setCurrentWidget(f->TabSheet2);
    ASSERT_NE(f->L1, nullptr);
    EXPECT_EQ(f->L1->text(), "4,00");
    EXPECT_EQ(f->L2->text(), "3,00");
    EXPECT_EQ(f->L3->text(), "4,00");
    EXPECT_EQ(f->L4->text(), "3,00");
    EXPECT_EQ(f->Hp->text(), "2,70");
    EXPECT_FALSE(f->CheckBox[0]->isChecked());
    f->CheckBox[0]->click();
    type(f->KW[0], "0,3");
    type(f->KH[0], "0,2");
    type(f->L2, "3,5");
    EXPECT_EQ(f->Sk[0]->text(), "0,06");
    EXPECT_EQ(f->wallEditor(4)->LW->text(), "3,50");

    // The electrics page, never shown, takes the sizes typed on the other two.
    f->PageControl1->setCurrentWidget(f->TabSheet3);
    ASSERT_NE(f->electroEditor(4), nullptr);
    EXPECT_EQ(f->electroEditor(4)->LW->text(), "3,50");
    EXPECT_EQ(f->electroEditor(1)->LH->text(), "2,70");

    // Another scheme opened while the window is hidden: its pages show the stored scheme when the
    // window comes back and its tab is clicked.
    w.form->hide();
    w.form->store().setLength(QStringLiteral("Схема 1"), 1, QStringLiteral("5,00"));
    w.form->OpenShem();
    w.form->show();
    TShemaFrame* g = w.form->frame(0);
    ASSERT_NE(g->wallEditor(3), nullptr);
    EXPECT_EQ(g->wallEditor(3)->LW->text(), "5,00");
    g->PageControl1->setCurrentWidget(g->TabSheet2);
    EXPECT_EQ(g->L3->text(), "5,00");
    EXPECT_TRUE(g->CheckBox[0]->isChecked());
    EXPECT_EQ(g->KW[0]->text(), "0,30");
    EXPECT_EQ(g->Sk[0]->text(), "0,06");
}

// A scheme's tab left and come back to, or the window hidden and shown again, draws its controls
// again.
TEST(SchemeWindow, SchemesComeBackDrawnAfterTabsAndWindowSwitch) {
    Window w;
    w.form->show();
    w.form->spdNewShemClick();
    w.form->spdNewShemClick();
    auto drawn = [](TShemaFrame* f) {
        return f->isVisible() && f->updatesEnabled() && f->wallEditor(1) && f->wallEditor(1)->LW->updatesEnabled() &&
               f->ed[CSSten] && f->ed[CSSten]->updatesEnabled();
    };
    TShemaFrame* first = w.frame(0);
    EXPECT_TRUE(drawn(first));
    TShemaFrame* second = w.frame(1);
    EXPECT_TRUE(drawn(second));
    w.frame(0);
    EXPECT_TRUE(drawn(first));
    w.form->hide();
    w.form->show();
    QApplication::processEvents();
    EXPECT_TRUE(drawn(first));
    type(first->wallEditor(1)->LW, "4");
    EXPECT_TRUE(first->wallEditor(1)->LW->updatesEnabled());
    // A new scheme comes up in sight, the old ones out of it.
    w.form->spdNewShemClick();
    EXPECT_TRUE(drawn(w.frame(2)));
    EXPECT_TRUE(drawn(w.frame(1)));
}

// Whatever the editors accept comes back after a scheme file is saved and opened; what the reader
// would refuse is refused when typed.
TEST(SchemeWindow, WhatTheEditorsAcceptIsReadBack) {
    Window w;
    w.form->spdNewShemClick();
    TShemaFrame* f = w.frame(0);
    f->CountSten->setValue(kMaxWalls);
    ASSERT_NE(f->wallEditor(kMaxWalls), nullptr);
    for (int k = 1; k <= kMaxWalls; ++k)
        typeKeys(f->wallEditor(k)->CountDoor, "30");
    EXPECT_EQ(w.form->store().read(1).walls[kMaxWalls - 1].doors.size(), kMaxOpenings);

    f->PageControl1->setCurrentWidget(f->TabSheet3);
    TFrameEL* el = f->electroEditor(2);
    ASSERT_NE(el, nullptr);
    el->composeBlock = [](bool) -> std::optional<QStringList> { return QStringList{"Розетка ~220В", "TV"}; };
    for (int i = 0; i <= kMaxDeviceLines; ++i)
        el->addPickerItem("Собрать блок", 0);
    EXPECT_EQ(el->GridDevice->rowCount(), kMaxDeviceLines);
    EXPECT_EQ(w.messages.lastText(), "Устройств на одной стене - не больше 200 строк");
    struct Typed {
        int row;
        const char* text;
        const char* kept;
    };
    for (const Typed& t : {Typed{0, "999", "999"}, Typed{1, "1000", "1"}, Typed{2, "0,5", "0,5"}}) {
        SCOPED_TRACE(t.text);
        const int col = QString(t.text).contains(',') ? int(ElHeight) : int(ElCount);
        typeCell(el->GridDevice, t.row, col, t.text);
        EXPECT_EQ(el->GridDevice->item(t.row, col)->text(), t.kept);
    }
    EXPECT_EQ(w.messages.lastText(), "Количество в строке - не больше 999");
    typeCell(el->GridDevice, 3, ElHeight, "12345");
    EXPECT_EQ(el->GridDevice->item(3, ElHeight)->text(), "0,30");
    EXPECT_EQ(w.messages.lastText(), "Высота задаётся в метрах, не больше 9999,99");
    const TScheme stored = w.form->store().read(1);
    ASSERT_EQ(stored.walls[1].devices.size(), kMaxDeviceLines);
    EXPECT_EQ(stored.walls[1].devices[0].count, "999");
    EXPECT_EQ(stored.walls[1].devices[1].count, "1");

    w.form->spdSaveShemClick();
    Window other;
    other.openFile = w.home.file("Sp/Схема.schm");
    other.form->spdOpenShemClick();
    EXPECT_TRUE(other.messages.shown.isEmpty()) << other.messages.lastText().toStdString();
    EXPECT_EQ(other.form->store().rows(), w.form->store().rows());
    EXPECT_FALSE(other.form->store().rows().isEmpty());
    other.frame(0)->PageControl1->setCurrentWidget(other.frame(0)->TabSheet3);
    ASSERT_NE(other.frame(0)->electroEditor(2), nullptr);
    EXPECT_EQ(other.frame(0)->electroEditor(2)->GridDevice->rowCount(), kMaxDeviceLines);
}

// The picture edits are door 1's and window 1's sizes both ways; an opening larger than its wall
// is kept but marked.
TEST(SchemeWindow, PictureEditsFollowRowOneAndLargeOpeningsAreMarked) {
    Window w;
    w.form->spdNewShemClick();
    TShemaFrame* f = w.frame(0);
    TFrameL* wall1 = f->wallEditor(1);
    type(wall1->LW, "3");
    type(wall1->LH, "2,7");
    type(wall1->DW, "0,9");
    EXPECT_EQ(wall1->doorRows()[0].DW->text(), "0,90");
    EXPECT_EQ(w.form->store().read(1).walls[0].doors[0].width, "0,90");
    type(wall1->doorRows()[0].DH, "2,1");
    EXPECT_EQ(wall1->DH->text(), "2,10");
    wall1->CheckWindow->click();
    type(wall1->WH, "1,4");
    EXPECT_EQ(wall1->winRows()[0].WH->text(), "1,40");
    EXPECT_EQ(w.form->store().read(1).walls[0].windows[0].height, "1,40");
    type(wall1->winRows()[0].WW, "1,2");
    EXPECT_EQ(wall1->WW->text(), "1,20");

    // A 5,00 door on a 3,00 wall: kept, marked, the hint names the wall's length.
    type(wall1->doorRows()[0].DW, "5");
    QLineEdit* dw1 = wall1->doorRows()[0].DW;
    EXPECT_EQ(w.form->store().read(1).walls[0].doors[0].width, "5,00");
    EXPECT_EQ(dw1->palette().color(QPalette::Base), kMarkColor);
    EXPECT_TRUE(dw1->toolTip().contains("3,00")) << dw1->toolTip().toStdString();
    EXPECT_EQ(wall1->DW->palette().color(QPalette::Base), kMarkColor);
    EXPECT_NE(wall1->doorRows()[0].DH->palette().color(QPalette::Base), kMarkColor);
    type(wall1->winRows()[0].WH, "3");
    EXPECT_TRUE(wall1->winRows()[0].WH->toolTip().contains("2,70"));
    // A longer wall clears the mark.
    type(wall1->LW, "6");
    EXPECT_NE(wall1->doorRows()[0].DW->palette().color(QPalette::Base), kMarkColor);
    EXPECT_TRUE(wall1->doorRows()[0].DW->toolTip().isEmpty());
}

// The frame below the tabs serves every scheme: where a scheme's walls were scrolled to comes
// back with it, and another scheme starts at its first wall.
TEST(SchemeWindow, EachSchemeKeepsWhereItsWallsWereScrolled) {
    Window w;
    w.form->resize(1000, 700);
    w.form->spdNewShemClick();
    w.form->spdNewShemClick();
    TShemaFrame* f = w.frame(0);
    f->CountSten->setValue(8);
    QApplication::processEvents();
    auto* bar = f->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"))->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int far = bar->value();
    ASSERT_GT(far, 0);

    EXPECT_EQ(w.frame(1), f);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    w.frame(0);
    EXPECT_EQ(bar->value(), far);  // at once, not after a jump
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), far);
}
