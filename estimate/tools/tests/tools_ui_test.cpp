/*
 * Drives the brigade page and the drop-down list of rate names as real widgets, without showing a
 * window. On the page, edits of table items land in the fixture's brigade rows, and hooks
 * recompute the totals behind the labels. The list is filled either directly or from a search over
 * a price table, and hides itself when it has nothing to offer.
 */
#include "estimate/tools/ui/BrigadeGrid.h"
#include "estimate/tools/ui/LivePriceList.h"
#include "estimate/tools/LiveRateSearch.h"
#include "estimate/tools/tests/ToolsFixture.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QToolButton>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;

TEST(BrigadePage, EditingTheBrigadePriceUpdatesCoefficientTotalAndIncome)
{
    ToolsFixture f;
    fillGrid(f.grid, {itemRow("1-1", "покраска", "3", "1000"), kindRow("Итого по разделу 1", "ir")});
    f.calc();
    TBrigadeHooks h;
    // Calculated3 stores the rows' total in f.st and brigadeTotal reads it back, so the total is
    // stale until Calculated3 has run. The hooks capture f by reference, so f has to outlive the
    // view.
    h.Calculated3 = [&] { f.st.EditSumBrig = brigadeRowsTotal(f.brigade); };
    h.workTotal = [&] { return f.st.worksTotal; };
    h.brigadeTotal = [&] { return f.st.EditSumBrig; };
    TBrigadeView view(f.brigade, h);
    vort::ScriptedMessages msgs;
    TBrigadePage page(view, msgs);
    page.fillPage(f.grid, nullptr, 3);
    ASSERT_EQ(page.StringGridBrig->rowCount(), 2);
    // Document row 3 is the second data row, hence table row 1. The work above it is table row 0
    // and f.brigade[1], so the brigade index is one higher than the table row.
    EXPECT_EQ(page.StringGridBrig->currentRow(), 1);
    EXPECT_EQ(page.StringGridBrig->item(0, BPrice)->text(), "700");
    EXPECT_EQ(page.EditSumBrig->text(), "2 100,00");
    EXPECT_EQ(page.CalcLabel->text(), "Доход: 900,00");
    EXPECT_TRUE(page.StringGridBrig->item(0, BPrice)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(page.StringGridBrig->item(0, BSum)->flags() & Qt::ItemIsEditable);

    // setText() raises itemChanged, as typing does, and the page recomputes from it: 333 / 1000 =
    // 0,3330, then 3 * 333 = 999 and 3000 - 999 = 2001.
    page.StringGridBrig->item(0, BPrice)->setText("333");
    EXPECT_EQ(f.brigade[1][BKoef], "0,3330");
    EXPECT_EQ(page.StringGridBrig->item(0, BKoef)->text(), "0,3330");
    EXPECT_EQ(page.StringGridBrig->item(0, BSum)->text(), "999");
    EXPECT_EQ(page.CalcLabel->text(), "Доход:  2 001,00");

    // A coefficient that is not a number is reported and changes nothing.
    page.EditKoefBrig->setText("0,7x");
    page.spdKoef->click();
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].icon, vort::Icon::Error);
    EXPECT_EQ(f.brigade[1][BPrice], "333");
}

TEST(LivePriceList, ShowsTheNamesAndHandsBackTheHighlightedOne)
{
    QWidget host;
    host.resize(600, 400);
    TLivePriceList list(&host);
    // isHidden() is asked because isVisible() stays false for a child of a host that is not shown.
    EXPECT_TRUE(list.isHidden());
    list.showNames({"Окраска стен", "Окраска потолка"});
    EXPECT_FALSE(list.isHidden());
    EXPECT_EQ(list.highlighted(), "Окраска стен");
    list.takeFocusAndStepDown();
    EXPECT_EQ(list.highlighted(), "Окраска потолка");

    QStringList chosen;
    QObject::connect(&list, &TLivePriceList::rateChosen, [&](const QString& n) { chosen << n; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &enter);
    EXPECT_EQ(chosen, QStringList({"Окраска потолка"}));

    list.showNames({});
    EXPECT_TRUE(list.isHidden());
}

TEST(LivePriceList, FollowsTheTypedText)
{
    ToolsFixture f;
    f.price.exec("INSERT INTO price1 (nameras) values('Окраска стен'),('Штукатурка стен'),('Окраска пола')");
    TLiveRateSearch search;
    search.open(f.price, "price1");
    QWidget host;
    TLivePriceList list(&host);
    list.showFor(search, "ОКР");
    EXPECT_EQ(list.names(), QStringList({"Окраска стен", "Окраска пола"}));
    list.showFor(search, "окраска п");
    EXPECT_EQ(list.names(), QStringList({"Окраска пола"}));
    list.showFor(search, "окраска пх");
    EXPECT_TRUE(list.isHidden());
    list.showFor(search, "стен");
    EXPECT_FALSE(list.isHidden());
    list.showFor(search, "  ");
    EXPECT_TRUE(list.isHidden());
    list.placeUnder(QRect(100, 40, 200, 21), 300);
    // The field ends at 40 + 21 = 61 and the list starts 3 below that. Its width is the one passed
    // in, not the field's 200.
    EXPECT_EQ(list.geometry(), QRect(100, 64, 300, 175));
}
