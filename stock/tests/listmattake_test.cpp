/*
 * Takes materials from a list, or from a name typed into the estimate grid, and checks what
 * arrives in the estimate, in the stock and in the sales. The fixtures build the panel and the
 * list over test databases and put lambdas in the user's place: one answers the quantity box,
 * another plays the quantity dialog. A take ends as a new material, as an addition to a matching
 * one through the dialog, or as a refusal with a message. A sold material carries the note "s"
 * plus the id of its sale, so stock, sale and estimate have to change together.
 */
#include "rates/tests/RatesFixture.h"

#include "stock/ui/CalcMatKolvo_frame.h"
#include "stock/ui/ListMatTake.h"
#include "stock/ui/ListMat_frame.h"
#include "stock/MatTransfer.h"
#include "platform/NumText.h"
#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ui/Resurse_frame.h"
#include "platform/Services.h"
#include "estimate/materials/StockSale.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace vort;
using namespace vort::stock;

// An open resources panel decides the target for all four kinds. With it closed, only "СМЕТА" and
// "АКТ КС-2" take materials, and the other two take nothing.
TEST(MatTransfer, TargetByKindAndResourcesPanel)
{
    const struct {
        const char* kind;
        bool resources;
        TransferTarget target;
    } cases[] = {
        {"СМЕТА", false, TransferTarget::Materials},  {"СМЕТА", true, TransferTarget::Resources},
        {"АКТ КС-2", false, TransferTarget::Materials}, {"АКТ КС-2", true, TransferTarget::Resources},
        {"АКТ", false, TransferTarget::Nothing},        {"АКТ", true, TransferTarget::Resources},
        {"АКТ КС-3", false, TransferTarget::Nothing},   {"АКТ КС-3", true, TransferTarget::Resources},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transferTarget(c.kind, c.resources), c.target) << c.kind << c.resources;
}

// The first check that fails gives the message. The first case has a blank name and unit as well,
// yet only the wrong tab is reported; in the second the blank name comes before the unit "пв". An
// empty unit marks a kind of works, "пв" in either case a subkind. An empty result means the rate
// may take resources.
TEST(MatTransfer, ResourceRefusalsInTheirOrder)
{
    const struct {
        bool materials;
        const char *name, *number, *unit, *message;
    } cases[] = {
        {true, "", "", "", "Откройте вкладку \"Расценки\""},
        {false, " ", "1", "пв", "Пустая расценка"},
        {false, "Стены", "12", "", "Выбран вид работ"},
        {false, "Штукатурка", "1-1", "ПВ", "Выбран подвид работ"},
        {false, "Грунт", "1-1-1", "м2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resourceRefusal(c.materials, c.name, c.number, c.unit), QString(c.message)) << c.message;
}

namespace {


// Members are destroyed in reverse order of declaration: take goes before the list and the panel
// it points to, and these before the tree, the messages and the bases they use. A new member has
// to be placed with that in mind.
struct TakeFixture : ::testing::Test {
    RatesBases b;
    TDocGrid doc;
    TDocState st;
    ScriptedMessages msg;
    RecordingShell shell;
    QTreeWidget tree;
    std::unique_ptr<TRatesPanel> panel;
    std::unique_ptr<TListMat> list;
    std::unique_ptr<TListMatTake> take;
    // kind and typeStore are read through lambdas when needed, so a test can switch them between
    // two takes without rebuilding the panel or the list.
    QString kind = QStringLiteral("СМЕТА");
    QString typeStore = QStringLiteral("Склад");
    // What the quantity box returns: no value for a cancelled box, otherwise the text as typed,
    // which need not be a number.
    std::optional<QString> answer;
    // Plays the user inside the quantity dialog. While it is unset, the dialog is counted and left
    // without booking anything.
    std::function<void(TCalcMatKolvo&)> dialog;
    int dialogs = 0;

    void SetUp() override
    {
        // A kind of works, a subkind and a rate, at grid rows 0, 1 and 2.
        b.addRates("price1", {{"1", "Стены", "", "", "1"}, {"1-1", "Штукатурка", "пв", "", "2"},
                              {"1-1-1", "Грунт", "м2", "50", "3"}});
        // Row 0 of the sheet is a group and rows 1 to 3 are materials. The cement's price has a
        // space, a point and a currency word, and has to arrive in the estimate as "1250,50".
        b.listmat.exec("INSERT INTO list1 (namemat,edizm,price,nummat,numpos) values"
                       "('Смеси','','','1',1),('Цемент','кг','1 250.50 руб','1-1',2),"
                       "('Песок','м3','300','1-2',3),('Щебень','м3','400','1-3',4)");
        TRatesContext ctx{b.price, b.smeta, &b.listmat, &b.cash, doc, st, msg};
        panel = std::make_unique<TRatesPanel>(ctx);
        panel->resize(900, 400);
        panel->tabMyPriceClick();
        TListMatContext lc{[this]() -> SqlDb& { return b.listmat; }, msg, shell};
        lc.homeDir = b.dir.path();
        lc.tree = &tree;
        lc.storeMode = [this] { return materials::storeModeOf(typeStore); };
        list = std::make_unique<TListMat>(std::move(lc));
        list->resize(450, 500);
        list->openWith(false, false);
        TListMatTakeContext t;
        t.tab = panel->materialsTab();
        t.msg = &msg;
        t.docKind = [this] { return kind; };
        t.customer = [] { return QStringLiteral("Иванов"); };
        t.object = [] { return QStringLiteral("Дача"); };
        t.docDate = [] { return QDate(2026, 3, 7); };
        t.typeStore = [this] { return typeStore; };
        t.askQuantity = [this](const QString&) { return answer; };
        // Called in place of opening a window, so no test waits for a user.
        t.showDialog = [this](TCalcMatKolvo& d) {
            ++dialogs;
            if (dialog)
                dialog(d);
        };
        take = std::make_unique<TListMatTake>(std::move(t));
        take->setList(list.get());
    }
    // take() works on the current row, or on the ticked rows when there are ticks; in a multi-row
    // test the row given here just places the cursor.
    void chooseListRow(int row)
    {
        list->grid()->setCurrentIndex(list->model()->index(row, 0));
        take->take();
    }
    // Gives name|quantity|price|note for each material, joined with ";". Without ifnull a NULL
    // quantity or note would turn the whole || chain into NULL, and group_concat would then leave
    // that material out.
    QString materials() { return b.text(b.smeta, "SELECT group_concat(namemat || '|' || ifnull(kolvo,'') || '|' || "
                                                 "price || '|' || ifnull(note,''), ';') FROM materials"); }
};

} // namespace

TEST_F(TakeFixture, IntoTheEstimateOrTheResources)
{
    // A group row adds nothing; a material goes in with its price cleaned.
    chooseListRow(0);
    EXPECT_EQ(materials(), "");
    chooseListRow(1);
    EXPECT_TRUE(panel->materialsShown());
    EXPECT_EQ(materials(), "Цемент||1250,50|");
    // With "Материалы заказчика": price 0, note "z"; a customer's material is no match.
    panel->findChild<QCheckBox*>("CheckBoxMatZakaz")->setChecked(true);
    chooseListRow(2);
    chooseListRow(2);
    EXPECT_EQ(materials(), "Цемент||1250,50|;Песок||0|z;Песок||0|z");
    EXPECT_EQ(dialogs, 0);

    // "АКТ" without the resources panel: nothing.
    kind = "АКТ";
    chooseListRow(3);
    EXPECT_EQ(b.text(b.smeta, "SELECT count(*) FROM materials"), "3");

    // Into a rate's resources (the estimate's match still comes first): refused on a kind of
    // works, then added with the cleaned price.
    panel->tabMyPriceClick();
    // The kind is still "АКТ", which took nothing a moment ago; opening the resources panel is
    // what gives the take a target.
    panel->ToolResurseClick(true);
    // Row 0, "Стены", has no unit and so counts as a kind of works; row 2, "Грунт", is a rate and
    // accepts the resource.
    panel->selectCell(0, 1);
    chooseListRow(3);
    EXPECT_EQ(msg.lastText(), "Выбран вид работ");
    panel->selectCell(2, 1);
    chooseListRow(3);
    EXPECT_EQ(b.text(b.price, "SELECT name || '|' || cena || '|' || ras FROM resurs1"), "Щебень|400|3");
    // Cement has been in the estimate since the second take, so the match opens the dialog
    // although the resources panel is open and a rate is selected.
    chooseListRow(1);
    EXPECT_EQ(dialogs, 1);

    // Edit mode refuses.
    list->ToolEditClick(true);
    chooseListRow(1);
    EXPECT_EQ(msg.lastText(), "Нельзя добавить во время редактирования");
}

// The stock holds 3. Amounts of 4 and -1 are refused and must leave both the stock and the sales
// as they were.
TEST_F(TakeFixture, SaleFromTheWarehouseSheet)
{
    b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price,sale) values('Цемент','кг','3','100','150')");
    list->tabSkladClick();
    // Cancelled box: the material stays without quantity.
    answer.reset();
    chooseListRow(0);
    EXPECT_EQ(materials(), "Цемент||100|");
    EXPECT_EQ(b.text(b.cash, "SELECT count(*) FROM storage"), "0");

    // The material is now in the estimate: the dialog adds to it, and a sold material moves stock.
    // Sell through a fresh row instead: clear the estimate first.
    b.smeta.exec("DELETE FROM materials");
    // The DELETE went past the panel, so the panel has to read the table again before the next
    // take looks for a match.
    panel->ReadSqlMAT();
    answer = QStringLiteral("4");
    chooseListRow(0);
    EXPECT_EQ(msg.lastText(), "Превышает имеющееся количество");
    EXPECT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), "3");
    EXPECT_EQ(b.text(b.cash, "SELECT count(*) FROM storage"), "0");

    b.smeta.exec("DELETE FROM materials");
    panel->ReadSqlMAT();
    answer = QStringLiteral("-1");
    chooseListRow(0);
    EXPECT_EQ(msg.lastText(), "Количество должно быть больше нуля");
    EXPECT_EQ(b.text(b.cash, "SELECT count(*) FROM storage"), "0");

    b.smeta.exec("DELETE FROM materials");
    panel->ReadSqlMAT();
    // This takes the whole lot: 3 - 3 = 0, and the stock row is deleted rather than kept at zero.
    answer = QStringLiteral("3");
    chooseListRow(0);
    EXPECT_EQ(msg.lastText(), "Списано");
    EXPECT_EQ(b.text(b.listmat, "SELECT count(*) FROM storage"), "0");
    EXPECT_EQ(list->model()->rows().size(), 0);
    // 3 * 100 = 300,00: the warehouse sells at the purchase price even though a sale price of 150
    // is set.
    EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || summa FROM storage"), "3|300,00");
    EXPECT_EQ(materials(), "Цемент|3|100|s" + b.text(b.cash, "SELECT id FROM storage"));
}

// A shop sale books the markup, not the full price: (150 - 100) * 2 = 100 at first, and 50 * 3 =
// 150 after one more is added.
TEST_F(TakeFixture, ShopSaleBooksTheMarkupAndTheDialogAddsToIt)
{
    typeStore = "Магазин";
    b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price,sale) values('Цемент','кг','5','100','150')");
    list->tabSkladClick();
    answer = QStringLiteral("2");
    chooseListRow(0);
    EXPECT_EQ(b.text(b.cash, "SELECT summa FROM storage"), "100");
    EXPECT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), "3");
    // Again: the dialog opens for the sold row; more than the stock is refused, then 1 is added.
    dialog = [&](TCalcMatKolvo& d) {
        EXPECT_EQ(d.edKolvo->text(), "2,00");
        // 5 - 2 = 3 are left in stock, so 4 is refused and the field is set to the 3 that can
        // still be added.
        d.offer("4");
        d.BitBtn1Click();
        EXPECT_EQ(msg.lastText(), "Введённое количество превышает имеющееся");
        EXPECT_EQ(d.edAddKolvo->text(), "3");
        d.offer("1");
        d.BitBtn1Click();
    };
    chooseListRow(0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), "2");
    EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || summa FROM storage"), "3|150");
    // The open sheet must follow the stock without being reopened.
    EXPECT_EQ(list->model()->rows()[0].num, "2");
}

// Ticked rows are taken from the top: row 1 is new and goes straight in, row 2 matches the sand
// already in the estimate and waits for the dialog, then row 3 follows. A tick goes off when its
// row is done, so rows 2 and 3 still have theirs while the dialog is open.
TEST_F(TakeFixture, MultiRowWalkStopsAtAMatch)
{
    b.smeta.exec("INSERT INTO materials (numpos,namemat,edizm,kolvo,price) values(1,'Песок','м3','2','300')");
    list->ToolCheckRowClick(true);
    for (int row : {1, 2, 3})
        list->model()->toggleTick(row);
    dialog = [&](TCalcMatKolvo& d) {
        // The first row went in before the walk stopped here; the third waits.
        EXPECT_EQ(d.LabelMess->text(), "Песок");
        EXPECT_EQ(d.edAddKolvo->text(), "0,00");
        EXPECT_EQ(materials(), "Песок|2|300|;Цемент||1250,50|");
        EXPECT_EQ(list->model()->tickedSourceRows(), QVector<int>({2, 3}));
        d.offer("1");
        d.BitBtn1Click();
    };
    chooseListRow(1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(materials(), "Песок|3|300|;Цемент||1250,50|;Щебень||400|");
    EXPECT_TRUE(list->model()->tickedSourceRows().isEmpty());
}

// After "OK" the dialog shows the booked quantity with nothing left to add, so "OK" again or Enter
// cannot book the addition twice; for a sold material the stock moves once.
TEST_F(TakeFixture, QuantityDialogBooksAnAdditionOnce)
{
    b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price) values('Цемент','кг','10','100')");
    list->tabSkladClick();
    answer = QStringLiteral("4");
    chooseListRow(0);
    ASSERT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), "6");
    const struct {
        const char* second;  // what the user does after "OK"
    } cases[] = {{"ok"}, {"enter"}};
    // Both cases run on the same sale, so the expected values carry over: the quantity goes 4, 6,
    // 8 and the stock 6, 4, 2.
    QString stockNow = "6", qtyNow = "4";
    for (const auto& c : cases) {
        // The lambda holds references, so qtyNow is still the old quantity while the dialog is
        // open; it is raised after the take returns.
        dialog = [&](TCalcMatKolvo& d) {
            d.offer("2");
            d.BitBtn1Click();
            const QString booked = numtext::fmt(numtext::toNum(qtyNow) + 2, 2);
            EXPECT_EQ(d.edKolvo->text(), booked) << c.second;
            EXPECT_EQ(d.edAddKolvo->text(), "0,00") << c.second;
            // edSumma holds the present quantity plus the addition, not money: it reads 6,00 in
            // the first case although the price is 100.
            EXPECT_EQ(d.edSumma->text(), booked) << c.second;
            if (QString(c.second) == "ok")
                d.BitBtn1Click();
            else
                d.edAddKolvoEnter();
        };
        chooseListRow(0);
        qtyNow = numtext::fmtShort(numtext::toNum(qtyNow) + 2);
        stockNow = numtext::fmtShort(numtext::toNum(stockNow) - 2);
        EXPECT_EQ(b.text(b.smeta, "SELECT kolvo FROM materials"), qtyNow) << c.second;
        EXPECT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), stockNow) << c.second;
        // At a price of 100 the sum is the quantity with "00,00" put after it: 6 gives 600,00.
        EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || summa FROM storage"), qtyNow + "|" + qtyNow + "00,00")
            << c.second;
        EXPECT_EQ(list->model()->rows()[0].num, stockNow) << c.second;
    }

    // A material of a list sheet, without a sale, alike.
    list->tabList1Click();
    b.smeta.exec("INSERT INTO materials (numpos,namemat,edizm,kolvo,price) values(2,'Песок','м3','2','300')");
    panel->ReadSqlMAT();
    dialog = [&](TCalcMatKolvo& d) {
        d.offer("1");
        d.BitBtn1Click();
        EXPECT_EQ(d.edKolvo->text(), "3,00");
        d.BitBtn1Click();
        d.edAddKolvoEnter();
    };
    // 2 + 1 = 3 and 3 * 300 = 900,00. The second "OK" and the Enter after it find nothing left to
    // add.
    chooseListRow(2);
    EXPECT_EQ(b.text(b.smeta, "SELECT kolvo || '|' || summa FROM materials WHERE namemat='Песок'"), "3|900,00");
}

// A sale from the warehouse sheet moves the stock and books the sale also when the estimate
// already holds the material without a sale of that stock row.
TEST_F(TakeFixture, WarehouseSaleIntoAMaterialAlreadyInTheEstimate)
{
    b.smeta.exec("INSERT INTO materials (numpos,namemat,edizm,kolvo,price,summa) values(1,'Цемент','кг','5','90','450')");
    b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price) values('Цемент','кг','10','100')");
    panel->ReadSqlMAT();
    list->tabSkladClick();
    answer = QStringLiteral("4");
    // The cement at 90 has no sale note, so it is not a sale of this lot. Adding to it would mix
    // two prices and leave the sale without a material pointing to it, so the take makes a second
    // row and asks for the quantity in the box.
    chooseListRow(0);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), "6");
    const QString saleId = b.text(b.cash, "SELECT id FROM storage");
    EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || price || '|' || summa FROM storage"), "4|100|400,00");
    EXPECT_EQ(materials(), "Цемент|5|90|;Цемент|4|100|s" + saleId);
    EXPECT_EQ(list->model()->rows()[0].num, "6");

    // Again from the same stock row: the dialog adds to the sold row, with stock and sale.
    dialog = [&](TCalcMatKolvo& d) {
        EXPECT_EQ(d.edKolvo->text(), "4,00");
        d.offer("1");
        // Enter in the quantity field books by itself, without "OK".
        d.edAddKolvoEnter();
    };
    chooseListRow(0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), "5");
    EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || summa FROM storage"), "5|500,00");
    EXPECT_EQ(materials(), "Цемент|5|90|;Цемент|5|100|s" + saleId);
}

// A lot sold out through the dialog leaves the warehouse sheet: at once for a single row, after
// the walk when the dialog serves a ticked row (the walk goes on through the next one first).
TEST_F(TakeFixture, LotSoldOutInTheDialogLeavesTheSheet)
{
    // Each pass starts from emptied tables and a lot of 3. The first take sells 1, which leaves 2
    // in stock and a sold row, so that the next take opens the dialog and can sell the rest.
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi-row" : "single row");
        b.smeta.exec("DELETE FROM materials");
        b.listmat.exec("DELETE FROM storage");
        b.cash.exec("DELETE FROM storage");
        b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price) values('Цемент','кг','3','100'),"
                       "('Песок','м3','6','250')");
        panel->ReadSqlMAT();
        list->ToolCheckRowClick(false);
        list->tabSkladClick();
        answer = QStringLiteral("1");
        chooseListRow(0);
        ASSERT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage WHERE namemat='Цемент'"), "2");

        // Cleared so that the first message found below belongs to the take that follows. If there
        // is none, value(0) gives a default entry and the comparison fails without reading past
        // the end.
        msg.shown.clear();
        dialog = [&](TCalcMatKolvo& d) {
            d.offer("2");
            d.edAddKolvoEnter();
        };
        if (multi) {
            list->ToolCheckRowClick(true);
            list->model()->toggleTick(0);
            list->model()->toggleTick(1);
        }
        chooseListRow(0);
        EXPECT_EQ(msg.shown.value(0).text, "Списано");
        EXPECT_EQ(b.text(b.listmat, "SELECT count(*) FROM storage WHERE namemat='Цемент'"), "0");
        QStringList sheet;
        for (const ListMatRow& r : list->model()->rows())
            sheet << r.name + "=" + r.num;
        // The walk sold 1 of "Песок" through the input box after the dialog.
        EXPECT_EQ(sheet.join(";"), multi ? "Песок=5" : "Песок=6");

        // Nothing more of "Цемент" is billed, from any sheet: the dialog refuses as above the stock.
        list->ToolCheckRowClick(false);
        // This becomes the fifth row of the sheet, index 4. Its price of 120 differs from the 100
        // sold at, yet the name leads to the sold row, whose lot is gone; with nothing left, 5 is
        // refused and the field drops to 0.
        b.listmat.exec("INSERT INTO list1 (namemat,edizm,price,nummat,numpos) values('Цемент','кг','120','1-4',5)");
        list->tabList1Click();
        // Joins stock, sales and estimate into one text, so a change in any of the three shows in
        // a single comparison.
        auto snapshot = [&] {
            return b.text(b.listmat, "SELECT group_concat(id || namemat || kolvo, ';') FROM storage") + "#" +
                   b.text(b.cash, "SELECT group_concat(id || kolvo || summa, ';') FROM storage") + "#" +
                   b.text(b.smeta, "SELECT group_concat(_id || kolvo || summa || note, ';') FROM materials");
        };
        const QString before = snapshot();
        dialog = [&](TCalcMatKolvo& d) {
            d.offer("5");
            d.BitBtn1Click();
            EXPECT_EQ(msg.lastText(), "Введённое количество превышает имеющееся");
            EXPECT_EQ(d.edAddKolvo->text(), "0");
        };
        chooseListRow(4);
        EXPECT_EQ(snapshot(), before);
        // The next pass inserts this row again and expects it at index 4.
        b.listmat.exec("DELETE FROM list1 WHERE numpos=5");
    }
}

// ---------------------------------------------------------------- live material search

#include "stock/ui/MemoMat.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// live belongs to the derived struct, so it is destroyed before the panel, the list and the
// messages it points to.
struct LiveFixture : TakeFixture {
    std::unique_ptr<TLiveMatPick> live;
    // Until a test sets this, c.list gives null, as when no list window is open, and a pick has to
    // work without one.
    bool listOpen = false;

    void SetUp() override
    {
        // The panel and the list do not exist until the base has been set up, and the context
        // below takes pointers from them.
        TakeFixture::SetUp();
        TLiveMatContext c;
        c.tab = panel->materialsTab();
        c.msg = &msg;
        c.list = [this]() -> TListMat* { return listOpen ? list.get() : nullptr; };
        c.customer = [] { return QStringLiteral("Иванов"); };
        c.object = [] { return QStringLiteral("Дача"); };
        c.typeStore = [this] { return typeStore; };
        c.docDate = [] { return QDate(2026, 3, 7); };
        c.askQuantity = [this](const QString&) { return answer; };
        live = std::make_unique<TLiveMatPick>(std::move(c));
        QObject::connect(panel.get(), &TRatesPanel::materialNameEditor, live.get(), &TLiveMatPick::onEditor);
        panel->checkMatLiveSearch()->setChecked(true);
        // typeAndPick checks isVisible(), which is false for a child widget while its window is
        // hidden.
        panel->show();
        panel->tabMaterialClick();
    }
    // Types into the name cell of the current row and takes the first candidate.
    void typeAndPick(const QString& text)
    {
        // A failed ASSERT in this helper leaves the helper but not the calling test, which goes on
        // to its own checks.
        QTableView* g = panel->grid();
        // Editors closed before are gone first, so the one found is this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g->edit(g->currentIndex().sibling(g->currentIndex().row(), 1));
        auto* e = g->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(e, nullptr);
        for (QChar ch : text) {
            // The key code is 0 and the character travels as the event's text, which is what
            // QLineEdit inserts, so Cyrillic letters need no key codes.
            QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(e, &k);
        }
        ASSERT_TRUE(live->memo()->isVisible()) << text.toStdString();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(e, &enter);
    }
};

} // namespace

TEST_F(LiveFixture, CandidatesAndAListPick)
{
    // Every name whose unit is not "пв", in any letter case.
    b.listmat.exec("INSERT INTO list1 (namemat,edizm,price,nummat,numpos) values('Сухие','пв','','1-1',9)");
    live->setOption(true);
    // The text may stand anywhere in the name: "с" finds "Смеси" at its start and "Песок" in its
    // middle. "Смеси" is a group heading, but its unit is empty, so it is offered too.
    EXPECT_EQ(live->search().filter("с").names, QStringList({"Смеси", "Песок"}));
    EXPECT_EQ(live->search().filter("ПЕС").names, QStringList({"Песок"}));
    // A blank text gives no candidates, rather than the whole list.
    EXPECT_TRUE(live->search().filter(" ").names.isEmpty());
    typeAndPick("цем");
    EXPECT_EQ(materials(), "Цемент||1250,50|");
    EXPECT_TRUE(msg.shown.isEmpty());
    // The cursor went on to a new row, where the next pick lands without orphans.
    EXPECT_EQ(panel->grid()->currentIndex().row(), 1);
    typeAndPick("пес");
    EXPECT_EQ(materials(), "Цемент||1250,50|;Песок||300|");
}

TEST_F(LiveFixture, WarehousePicks)
{
    // Taking 4 leaves 10 - 4 = 6, worth 6 * 100 = 600, and books 400,00; taking all 10 deletes the
    // stock row. In the shop the sale is the markup, (130 - 100) * 2 = 60, and the stock's own sum
    // stays empty. Refused amounts leave the stock at "10|" and book no sale.
    const struct {
        QString mode, kolvo, price, sale, take;
        QString stockAfter, saleRow, message;
    } cases[] = {
        {"Склад", "10", "100", "", "4", "6|600", "4|400,00", ""},
        {"Склад", "10", "100", "", "10", "", "10|1000,00", "Списано"},
        {"Склад", "10", "100", "", "11", "10|", "", "Превышает имеющееся количество"},
        {"Магазин", "10", "100", "130", "2", "8|", "2|60", ""},
        {"Склад", "10", "100", "", "0", "10|", "", "Количество должно быть больше нуля"},
        {"Склад", "10", "100", "", "-2", "10|", "", "Количество должно быть больше нуля"},
        {"Склад", "10", "100", "", "abc", "10|", "", "\"abc\" не является числом"},
    };
    for (const auto& c : cases) {
        b.listmat.exec("DELETE FROM storage");
        b.cash.exec("DELETE FROM storage");
        b.smeta.exec("DELETE FROM materials");
        msg.shown.clear();
        b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price,sale,summa) values('Гипс','кг',?,?,?,'')",
                       {c.kolvo, c.price, c.sale});
        // The mode has to be set before the sheet is opened, because the price shown for a stock
        // row depends on it.
        typeStore = c.mode;
        listOpen = true;
        list->tabSkladClick();
        panel->ReadSqlMAT();
        answer = c.take;
        typeAndPick("гип");
        const std::string what = (c.mode + " " + c.take).toStdString();
        EXPECT_EQ(b.text(b.listmat, "SELECT kolvo || '|' || summa FROM storage"), c.stockAfter) << what;
        EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || summa FROM storage"), c.saleRow) << what;
        EXPECT_EQ(msg.lastText(), c.message) << what;
        // A refused quantity stops the sale but not the pick: the material stays in the estimate,
        // so there is one row in each case.
        EXPECT_EQ(b.text(b.smeta, "SELECT count(*) FROM materials"), "1") << what;
        if (!c.saleRow.isEmpty())
            EXPECT_EQ(b.text(b.smeta, "SELECT note FROM materials"), "s" + b.text(b.cash, "SELECT id FROM storage"));
        // The list's warehouse sheet follows by the stock key.
        EXPECT_EQ(list->model()->rows().isEmpty() ? QString() : list->model()->rows()[0].num,
                  c.stockAfter.section(u'|', 0, 0))
            << what;
    }
}
