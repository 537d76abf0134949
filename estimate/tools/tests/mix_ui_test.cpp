/*
 * Drives the mix calculator frame the way a user would: cells are set or typed into, and the bag
 * count, the current cell and the error messages are checked. An edit of bag, layer or area
 * recomputes its row at once, and ScriptedMessages collects what would have been shown. The
 * frame's cell and setCell count rows from 1, while the table widget underneath counts them from
 * 0.
 */
#include "estimate/tools/ui/ExpenseMix_frame.h"
#include "estimate/tools/ExpenseMix.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

using namespace vort::estimate::tools;

namespace {
// Sends one key press per character, so the editor's key filter judges each one separately. The
// key code is 0 and only the event's text carries the character. sendEvent returns after delivery,
// so the event can live on the stack.
void typeInto(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}
} // namespace

TEST(ExpenseMixFrame, OpensWithTheTableAndComputesAnEditedRow)
{
    vort::ScriptedMessages msgs;
    TExpenseMix f(msgs);
    EXPECT_EQ(f.cell(MixName, 4), "Шпатлевка");
    EXPECT_EQ(f.cell(MixLayer, 5), "200 мм");
    EXPECT_EQ(f.cell(MixArea, 1), "");
    EXPECT_FALSE(f.AdvStringGrid1->item(0, MixConsumption)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(f.AdvStringGrid1->item(0, MixArea)->flags() & Qt::ItemIsEditable);

    f.setCell(MixArea, 2, "10");
    // 87 kg in bags of 25 kg makes 3,48, and a started bag counts as a whole one.
    EXPECT_EQ(f.cell(MixBags, 2), "4");
    f.setCell(MixBag, 2, "15 кг");  // 87 / 15 = 5,8
    EXPECT_EQ(f.cell(MixBags, 2), "6");
    // Changing the bag moves the cursor to the area cell of the same row; index 1 in the widget is
    // row 2 of the frame.
    EXPECT_EQ(f.AdvStringGrid1->currentRow(), 1);
    EXPECT_EQ(f.AdvStringGrid1->currentColumn(), MixArea);

    // The tile side swaps the consumption and recomputes.
    f.setCell(MixArea, 5, "10");
    // 3,2 * 10 = 32 kg, or 1,28 bags. With 600 мм it is 35 kg, or 1,4 bags, so the count stays 2
    // and only the consumption cell shows the change.
    EXPECT_EQ(f.cell(MixBags, 5), "2");
    f.setCell(MixLayer, 5, "600 мм");
    EXPECT_EQ(f.cell(MixConsumption, 5), "3,5");
    EXPECT_EQ(f.cell(MixBags, 5), "2");
    f.setCell(MixArea, 5, "20");  // 70 kg
    EXPECT_EQ(f.cell(MixBags, 5), "3");
    EXPECT_TRUE(msgs.shown.empty());

    // A bag list with no area yet is no error.
    f.setCell(MixBag, 3, "40 кг");
    EXPECT_TRUE(msgs.shown.empty());
}

TEST(ExpenseMixFrame, UnreadableAreaClearsTheResultAndReports)
{
    vort::ScriptedMessages msgs;
    TExpenseMix f(msgs);
    f.setCell(MixArea, 1, "40");
    EXPECT_EQ(f.cell(MixBags, 1), "18");
    // Two commas make the number unreadable. The earlier 18 has to go, so that no old count stands
    // beside an area it does not belong to.
    f.setCell(MixArea, 1, "4,0,0");
    EXPECT_EQ(f.cell(MixBags, 1), "");
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].caption, "Ошибка");
    EXPECT_EQ(msgs.shown[0].text, "Неверный формат ввода данных");
    // An area of 21 digits needs more bags than a whole number holds: the same error, no count.
    f.setCell(MixArea, 1, "40");
    // The readable area set just before brought a count back, so the empty cell below is the
    // result of this edit and not left from the last error.
    f.setCell(MixArea, 1, "123456789012345678901");
    EXPECT_EQ(f.cell(MixBags, 1), "");
    ASSERT_EQ(msgs.shown.size(), 2u);
    EXPECT_EQ(msgs.shown[1].text, "Неверный формат ввода данных");
}

TEST(ExpenseMixFrame, TheAreaEditorRefusesLettersAndTurnsThePointIntoAComma)
{
    vort::ScriptedMessages msgs;
    TExpenseMix f(msgs);
    f.show();
    f.AdvStringGrid1->setCurrentCell(3, MixArea);
    f.AdvStringGrid1->editItem(f.AdvStringGrid1->item(3, MixArea));
    auto* ed = f.AdvStringGrid1->findChild<QLineEdit*>();
    // The line edit exists only while the cell is being edited, so it is looked up after editItem
    // and checked before use.
    ASSERT_NE(ed, nullptr);
    typeInto(ed, "2x0.5");
    // The letter is dropped and the point becomes a comma, both while typing and before the cell
    // is committed.
    EXPECT_EQ(ed->text(), "20,5");

    // The bag cell is a drop-down of the four bags.
    f.AdvStringGrid1->setCurrentCell(0, MixBag);
    f.AdvStringGrid1->editItem(f.AdvStringGrid1->item(0, MixBag));
    auto* box = f.AdvStringGrid1->findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 4);
}
