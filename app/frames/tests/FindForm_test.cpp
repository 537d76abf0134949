/*
 * Drives the search dialog over a small table, calling its button handlers directly instead of
 * clicking. The fixture binds the form to the table through a grid adapter and a callback that
 * moves to the first data row. A search starts from that row, Next goes on below the current hit,
 * and Cancel goes back to the row that was current when the dialog was shown.
 */
#include "platform/ui/FindForm_f.h"
#include "platform/Services.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace vort::frames;

namespace {

// A grid like the program's: one header row, names in column 0.
class FindFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const QStringList names = {"Наименование", "Штукатурка стен", "Гипсокартон потолка", "Покраска",
                                   "Гипсовая шпаклёвка", "Демонтаж", "Укладка плитки"};
        table.setRowCount(int(names.size()));
        table.setColumnCount(3);
        for (int r = 0; r < names.size(); ++r) {
            table.setItem(r, 0, new QTableWidgetItem(names[r]));
            table.setItem(r, 1, new QTableWidgetItem(QString::number(r)));
        }
        table.resize(400, 200);
        // Has to precede showFor: row 3 is the position that Cancel later restores.
        table.setCurrentCell(3, 1);
        form.showFor({&grid, [] { return 0; }, [this] { table.setCurrentCell(1, 0); }});
    }
    void find(const QString& text) {
        form.Edit1->setText(text);
        form.Button2Click();
    }
    // The order of these members matters: grid points at table and form uses msg, so form is
    // declared last and destroyed first.
    QTableWidget table;
    TableViewFindGrid grid{&table, 1};
    vort::ScriptedMessages msg;
    TFindForm form{nullptr, msg};
};

} // namespace

TEST_F(FindFixture, UpperCaseCyrillicFindsAndNextWalksToTheEnd) {
    EXPECT_FALSE(form.Button3->isEnabled());
    find(QStringLiteral("ГИПС"));
    // Case is ignored for Cyrillic too: "ГИПС" matches "Гипсокартон потолка" in row 2, and Next
    // then reaches "Гипсовая шпаклёвка" in row 4.
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_TRUE(form.Button3->isEnabled());
    EXPECT_TRUE(table.selectionModel()->isRowSelected(2, {}));

    form.Button3Click();
    EXPECT_EQ(table.currentRow(), 4);
    form.Button3Click();  // no further hit: nothing moves
    EXPECT_EQ(table.currentRow(), 4);
    EXPECT_TRUE(msg.shown.isEmpty());

    find(QStringLiteral("плитки"));  // the last row
    EXPECT_EQ(table.currentRow(), 6);
    msg.answers = {vort::Answer::Yes};
    // The hit is already in the last row, so Next has no row left to look at and asks, unlike the
    // silent miss from row 4 above.
    form.Button3Click();
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.shown[0].text, QStringLiteral("Продолжить поиск?"));
    EXPECT_EQ(msg.shown[0].caption, QStringLiteral("Просмотр закончен"));
    EXPECT_FALSE(form.Button3->isEnabled());
    EXPECT_TRUE(form.isVisible());  // Yes keeps the dialog open

    msg.answers = {vort::Answer::No};
    // Button3 is disabled by now, but a direct call of the handler still runs it and asks again.
    form.Button3Click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FindFixture, SearchStartsBelowTheHeaderAndEmptyTextDoesNothing) {
    find(QStringLiteral("наим"));  // only the header row holds it
    EXPECT_EQ(table.currentRow(), 1);  // the first-row tool ran, no hit
    EXPECT_FALSE(form.Button3->isEnabled());
    table.setCurrentCell(5, 1);
    find(QString());
    EXPECT_EQ(table.currentRow(), 5);
}

TEST_F(FindFixture, CancelReturnsToTheStoredRow) {
    find(QStringLiteral("гипс"));
    form.Button3Click();
    EXPECT_EQ(table.currentRow(), 4);
    form.spdCancelClick();
    EXPECT_EQ(table.currentRow(), 3);
    EXPECT_TRUE(table.selectionModel()->isRowSelected(3, {}));
    EXPECT_FALSE(form.isVisible());
}
