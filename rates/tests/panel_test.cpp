/*
 * Drives the rates panel, the coefficient dialog and the data module's bases as a user would,
 * through click and key handlers, then checks the grid, the document and the SQL tables behind
 * them. Most of the panel tests start from one fixture that fills the price lists, hands the panel
 * a context of bases, document, state and messages, and opens the first list. Edits in a price
 * list gather in the model and reach the table when edit mode is left, so tests switch it off
 * before querying. An edit of a material is written as it is made.
 */
#include "rates/tests/RatesFixture.h"

#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QToolButton>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTreeWidget>

using namespace vort::rates;

namespace {
// Keeps everything the panel works on beside it. The panel is declared last, so it is destroyed
// first, while the bases, document and messages it was given still exist.
struct PanelFixture {
    RatesBases b;
    TDocGrid doc;
    TDocState st;
    vort::ScriptedMessages msg;
    int saves = 0, recalcs = 0;
    std::unique_ptr<TRatesPanel> panel;

    PanelFixture()
    {
        // Each row is code, name, unit, price and rec. A bare number is a kind, the unit "пв" with
        // no price makes a sub-kind, and the rest are rates. Code 1-10 is there on purpose: as
        // text it starts with 1-1, so a careless prefix filter would mix the two sub-kinds.
        b.addRates("price1", {{"1", "Стены", "", "", "1"},
                              {"1-1", "Штукатурка", "пв", "", "2"},
                              {"1-1-1", "Грунт", "м2", "50", "3"},
                              {"1-10", "Покраска", "пв", "", "4"},
                              {"1-10-1", "Краска", "м2", "120", "5"},
                              {"2", "Полы", "", "", "6"},
                              {"2-1", "Стяжка", "м2", "300", "7"}});
        // A single row, so the row count alone tells which of the two lists is on screen.
        b.addRates("price2", {{"1", "Другое", "", "", "1"}});
        TRatesContext ctx{b.price, b.smeta, &b.listmat, &b.cash, doc, st, msg};
        // The callbacks capture this, so a fixture must stay where it was built; a copied or moved
        // one would count into the old object.
        ctx.enableSave = [this] { ++saves; };
        ctx.recalcTotals = [this] { ++recalcs; };
        panel = std::make_unique<TRatesPanel>(ctx);
        panel->resize(900, 400);
        panel->tabMyPriceClick();
    }
    // Counts on the model the view shows, so rows hidden by the section filter are left out.
    int shownRows() const { return panel->grid()->model()->rowCount(); }
};
} // namespace

TEST(RatesPanel, LoadsTheListTreeAndDropDown)
{
    PanelFixture f;
    EXPECT_EQ(f.shownRows(), 7);
    auto* tree = f.panel->tree();
    // Three nodes are the "Все" entry and the two kinds; the sub-kinds hang below their kind, and
    // plain rates get no node.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "   Все");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "1 Стены");
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);
    auto* combo = f.panel->findChild<QComboBox*>("ComboBox2");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "2 Полы");
    EXPECT_EQ(f.panel->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "№ рас.");

    // Kind 1 leaves 1-1, 1-1-1, 1-10 and 1-10-1, four rows: the kind's own heading row is not
    // among them.
    f.panel->ComboBox2Select(1);
    EXPECT_EQ(f.shownRows(), 4);
    // The first child is sub-kind 1-1, which keeps itself and 1-1-1. The drop-down has no entry
    // for sub-kinds and stays on the parent kind.
    f.panel->ListBox1Click(tree->topLevelItem(1)->child(0));
    EXPECT_EQ(f.shownRows(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);
    f.panel->ListBox1Click(tree->topLevelItem(0));
    EXPECT_EQ(f.shownRows(), 7);

    f.panel->tabPrice2Click();
    EXPECT_EQ(f.panel->state().PriceTable, "price2");
    EXPECT_EQ(f.shownRows(), 1);
}

// Brigade mode sits on the second tab but reads the first list and its resources, adding a price
// column worked out from the customer's price and a coefficient.
TEST(RatesPanel, BrigadeTabShowsListOneWithBrigadePrices)
{
    PanelFixture f;
    f.panel->spdRasBrigClick(true);
    auto* m = f.panel->model();
    EXPECT_EQ(f.panel->state().PriceTable, "price1");
    EXPECT_EQ(f.panel->state().ResTable, "resurs1");
    EXPECT_EQ(f.panel->findChild<QToolButton*>("tabPrice2")->text(), "Для бригады");
    EXPECT_EQ(m->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Цена (зак.)");
    EXPECT_EQ(m->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), "Цена");
    EXPECT_FALSE(f.panel->grid()->isColumnHidden(7));
    // Default coefficient 0,7000: 50 -> 35, 120 -> 84.
    EXPECT_EQ(m->rateCell(2, 7), "35");
    EXPECT_EQ(m->rateCell(4, 7), "84");
    EXPECT_EQ(m->rateCell(2, 5), "0,7000");
    // Leaving the mode stays on the second tab, which goes back to its own table; it does not
    // return to the tab that was open before the mode was switched on.
    f.panel->spdRasBrigClick(false);
    EXPECT_EQ(f.panel->state().PriceTable, "price2");
    EXPECT_TRUE(f.panel->grid()->isColumnHidden(7));
}

TEST(RatesPanel, DoubleClickAddsTheRateToTheDocument)
{
    PanelFixture f;
    f.panel->StringGridRasDblClickCell(2);
    // Document row 2 does not come from the clicked list row: WorksOnTheDataModuleBases clicks
    // list row 1 and finds its rate at document row 2 as well.
    EXPECT_EQ(f.doc.cell(TDocGrid::ColName, 2), "Грунт");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColPrice, 2), "50");
    EXPECT_EQ(f.saves, 1);
}

TEST(RatesPanel, EditModeWritesBackRenumbered)
{
    PanelFixture f;
    f.panel->ToolEditRasRightClick(true);
    auto* m = f.panel->model();
    m->setData(m->index(2, 1), "Грунтовка", Qt::EditRole);
    f.panel->ToolEditRasRightClick(false);
    EXPECT_FALSE(f.panel->state().editMode);
    EXPECT_EQ(f.b.text(f.b.price, "SELECT nameras FROM price1 WHERE rec='3'"), "Грунтовка");
    // Write-back replaces the list, so the count shows that the old rows did not stay beside the
    // new ones.
    EXPECT_EQ(f.b.text(f.b.price, "SELECT count(*) FROM price1"), "7");
    // A kind row dragged below its rates: the list is renumbered and stored in the new order.
    f.panel->ToolEditRasRightClick(true);
    // Moving a header section changes the visual order and leaves the model's rows where they are,
    // so write-back has to follow the header. "Полы" becomes kind 1 and "Стены" kind 2. "Стяжка"
    // stays at the bottom, now after "Покраска", so it turns from 2-1 into 2-2-2.
    f.panel->grid()->verticalHeader()->moveSection(5, 0);  // "Полы" to the top
    f.panel->ToolEditRasRightClick(false);
    EXPECT_EQ(f.b.text(f.b.price, "SELECT group_concat(edras || ' ' || nameras, ';') FROM price1"),
              "1 Полы;2 Стены;2-1 Штукатурка;2-1-1 Грунтовка;2-2 Покраска;2-2-1 Краска;2-2-2 Стяжка");
    // Adding a rate is refused while editing.
    f.panel->ToolEditRasRightClick(true);
    f.panel->StringGridRasDblClickCell(2);
    EXPECT_EQ(f.msg.lastText(), "Нельзя добавить во время редактирования");
    f.panel->ToolEditRasRightClick(false);
}

TEST(RatesPanel, LeavingEditModeShowsNewKindsInTreeAndDropDown)
{
    PanelFixture f;
    f.panel->ToolEditRasRightClick(true);
    f.panel->ToolRasAddRowClick();
    auto* m = f.panel->model();
    const int r = m->rowCount() - 1;
    // With a name but neither unit nor price the row counts as a kind. It is the last row, after
    // kinds 1 and 2, so it is numbered 3.
    m->setData(m->index(r, 1), "Потолки", Qt::EditRole);
    f.panel->ToolEditRasRightClick(false);
    auto* tree = f.panel->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(3)->text(0), "3 Потолки");
    auto* combo = f.panel->findChild<QComboBox*>("ComboBox2");
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(3), "3 Потолки");
    // The grid carries the ids of the rewritten table.
    const auto ids = f.b.text(f.b.price, "SELECT group_concat(id, ';') FROM price1");
    // Rewriting the table gives rows new ids, and rows are deleted by id, so a grid still holding
    // the old ones could hit the wrong record.
    QStringList shown;
    for (const auto& row : m->rates())
        shown << row.id;
    EXPECT_EQ(shown.join(';'), ids);
}

TEST(RatesPanel, MaterialsTabEditsQuantity)
{
    PanelFixture f;
    f.b.smeta.exec("INSERT INTO materials (namemat, edizm, kolvo, price, numpos) values('Цемент','кг','1','100',1)");
    f.panel->tabMaterialClick();
    auto* m = f.panel->model();
    EXPECT_EQ(m->mode(), TRatesModel::Mode::Materials);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Наименование материала");
    // The point is typed on purpose: the value is stored with a decimal comma, and the sum follows
    // as 2,5 * 100 = 250.
    m->setData(m->index(0, 3), "2.5", Qt::EditRole);
    EXPECT_EQ(m->matCell(0, 6), "250");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT kolvo || '|' || summa FROM materials"), "2,5|250");
    // A lower bound over opening the tab and editing, which leaves open how many recalculations
    // each step asks for.
    EXPECT_GE(f.recalcs, 2);
    // Down on the named last row appends an empty row; Up takes it away again.
    f.panel->grid()->setCurrentIndex(f.panel->grid()->model()->index(0, 1));
    f.panel->StringGridRasKeyDown(Qt::Key_Down);
    EXPECT_EQ(m->rowCount(), 2);
    f.panel->StringGridRasKeyUp(Qt::Key_Up);
    EXPECT_EQ(m->rowCount(), 1);
    // The row that came and went leaves no record behind.
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT count(*) FROM materials"), "1");
}

#include "estimate/ui/KoefEditor_frame.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

// The dialog adds coefficients in two ways, by a typed name and from a list, and both check the
// same table for duplicates.
TEST(KoefAddDialog, TypedNameDrivesTheFormAndDuplicatesAreRefused)
{
    RatesBases b;
    vort::ScriptedMessages msg;
    int marks = 0;
    TKoefEditorContext ctx;
    ctx.koefDb = &b.smeta;
    ctx.msg = &msg;
    ctx.markChanged = [&] { ++marks; };
    TKoefAddNew dlg(ctx);
    // The number shows and takes the decimal comma, whatever the system's locale.
    auto* number = dlg.findChild<QDoubleSpinBox*>("NumberBox1");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), "1,10");
    EXPECT_EQ(number->valueFromText("1,25"), 1.25);
    auto* edit = dlg.findChild<QLineEdit*>("Edit1");
    // Setting the text is enough to fill the form: the known name gains ", %", becomes a
    // percentage in group 2, and its 18 replaces the 1,10 shown at the start.
    edit->setText("НДС");
    auto f = dlg.form();
    EXPECT_EQ(f.name, "НДС, %");
    EXPECT_TRUE(f.percent);
    EXPECT_EQ(f.group, 2);
    EXPECT_EQ(f.relation, 0);
    EXPECT_EQ(f.number, "18");
    dlg.Button2Click();
    // The trailing spaces are part of this message; adding from the list answers with the same
    // word without them, so the strings are not interchangeable.
    EXPECT_EQ(msg.lastText(), "Добавлено             ");
    EXPECT_EQ(marks, 1);
    dlg.Button2Click();
    EXPECT_EQ(msg.lastText(), "Коэффициент с таким именем уже существует");

    dlg.findChild<QTabWidget*>()->setCurrentIndex(1);
    auto* list = dlg.findChild<QListWidget*>("ListBox1");
    // The name added by hand joins the list as its eighth entry, at index 7. Nothing is selected
    // yet, which is why the next click asks for a choice.
    ASSERT_EQ(list->count(), 8);
    dlg.Button1Click();
    EXPECT_EQ(msg.lastText(), "Выберите коэффициент");
    list->setCurrentRow(7);  // "НДС, %", added above by hand
    dlg.Button1Click();
    EXPECT_EQ(msg.lastText(), "Коэффициент с таким именем уже существует");
    list->setCurrentRow(0);
    dlg.Button1Click();
    EXPECT_EQ(msg.lastText(), "Добавлено");
    // Two records: the typed one and list row 0. The refused attempts added none.
    EXPECT_EQ(b.smeta.scalar("SELECT count(*) FROM koef").toInt(), 2);
}

#include "dbstore/ModuleSQL_m.h"
#include "rates/ui/RatesModule.h"

TEST(RatesPanel, WorksOnTheDataModuleBases)
{
    // Declared first so that the folder outlives the module and the panel, which keep their bases
    // in it.
    vort::test::TempDir home;
    QDir().mkpath(home.file("Sp"));
    TModuleSQL module(home.path());
    module.setCashBasePath(home.file("Sp/cashbase.db"));
    // Inserted through the module's own connection before the tab is opened, because opening the
    // tab is what loads the list.
    module.FDConnectionPrice.db().exec(
        "INSERT INTO price1 (edras,nameras,edizm,rub,rec) values('1','Стены','','','1'),('1-1','Грунт','м2','50','2')");
    TDocGrid doc;
    TDocState st;
    vort::ScriptedMessages msg;
    TRatesPanel panel(ratesContextFor(module, doc, st, msg));
    panel.tabMyPriceClick();
    EXPECT_EQ(panel.grid()->model()->rowCount(), 2);
    panel.StringGridRasDblClickCell(1);
    EXPECT_EQ(doc.cell(TDocGrid::ColName, 2), "Грунт");
    // The working base closed and opened again is picked up.
    module.FDConnectionSmeta.close();
    panel.tabMaterialClick();
    EXPECT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
    module.closeAll();
}

// An empty rate list says in its grid how to fill it; a list with a rate, the materials and a
// list filled by hand do not.
TEST(RatesPanel, EmptyListSaysHowToFillIt)
{
    RatesBases b;
    b.addRates("price2", {{"1", "Стены", "", "", "1"}, {"1-1", "Грунт", "м2", "50", "2"}});
    TDocGrid doc;
    TDocState st;
    vort::ScriptedMessages msg;
    TRatesContext ctx{b.price, b.smeta, &b.listmat, &b.cash, doc, st, msg};
    TRatesPanel panel(ctx);
    panel.resize(900, 400);
    // A child widget reports itself visible only when its parents are shown, so without this the
    // checks on the hint would fail whatever its state.
    panel.show();
    auto* hint = panel.findChild<QLabel*>("LabelEmptyRas");
    ASSERT_TRUE(hint);
    const QString text = QStringLiteral("Список пуст: «Импорт» загрузит книгу Excel, карандаш — ввод вручную");
    auto shown = [&] { return hint->isVisible() && hint->text() == text; };

    panel.tabMyPriceClick();
    EXPECT_TRUE(shown());
    // Whole, below the empty row, inside the grid.
    EXPECT_GE(hint->y(), panel.grid()->verticalHeader()->defaultSectionSize());
    EXPECT_TRUE(panel.grid()->viewport()->rect().contains(hint->geometry()));
    // Compares with the height the wrapped text needs at this width, so a cut-off last line fails.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    panel.tabPrice2Click();
    EXPECT_FALSE(hint->isVisible());
    panel.tabMaterialClick();
    EXPECT_FALSE(hint->isVisible());
    panel.tabMyPriceClick();
    EXPECT_TRUE(shown());

    // "+" outside edit mode turns edit mode on and adds the row; the hint leaves the rows free.
    auto* add = panel.findChild<QToolButton*>("ToolRasAddRow");
    auto* pencil = panel.findChild<QToolButton*>("ToolEditRasRight");
    ASSERT_TRUE(add && pencil);
    EXPECT_TRUE(add->isEnabled());
    auto* m = panel.grid()->model();
    // An empty list still shows one blank row, so the count is taken before the click instead of
    // assumed to be zero.
    const int before = m->rowCount();
    add->click();
    EXPECT_TRUE(pencil->isChecked());
    EXPECT_EQ(m->rowCount(), before + 1);
    EXPECT_FALSE(hint->isVisible());
    // The first rate typed by hand.
    ASSERT_TRUE(m->setData(m->index(m->rowCount() - 1, 1), QStringLiteral("Стены"), Qt::EditRole));
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
}
