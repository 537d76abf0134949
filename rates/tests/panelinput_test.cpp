// Input on the rates panel that must not trap the user: rate keys, the options menu, materials
// edits and the change mark, the sub-kind marker under every theme, the numbers of resources.
#include "rates/tests/RatesFixture.h"

#include "rates/RatesModel.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/Resources.h"
#include "rates/ui/Resurse_frame.h"
#include "platform/Services.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QSet>
#include <QTableView>
#include <QTableWidget>

using namespace vort::rates;

namespace {
struct Panel {
    RatesBases b;
    TDocGrid doc;
    TDocState st;
    vort::ScriptedMessages msg;
    int saves = 0, recalcs = 0;
    QList<QPair<QString, bool>> stored;
    std::unique_ptr<TRatesPanel> panel;

    explicit Panel(const QVector<QStringList>& rates1 = {{"1", "Стены", "", "", "1"},
                                                          {"1-1", "Штукатурка", "пв", "", "2"},
                                                          {"1-1-1", "Грунт", "м2", "50", "3"}})
    {
        b.addRates("price1", rates1);
        TRatesContext ctx{b.price, b.smeta, &b.listmat, &b.cash, doc, st, msg};
        ctx.enableSave = [this] { ++saves; };
        ctx.recalcTotals = [this] { ++recalcs; };
        ctx.storeOption = [this](const QString& name, bool on) { stored << qMakePair(name, on); };
        panel = std::make_unique<TRatesPanel>(ctx);
        panel->resize(900, 400);
        panel->tabMyPriceClick();
    }
    TRatesModel* m() const { return panel->model(); }
    void type(int row, int col, const QString& text) { m()->setData(m()->index(row, col), text, Qt::EditRole); }
    QAction* action(const char* name) const { return panel->findChild<QAction*>(QString::fromLatin1(name)); }
};
} // namespace

// A rate typed into a list gets its resource key at once, so its resources stay with it, are
// stored with it and reach a document.
TEST(RatesInput, EveryTypedRateHasAKey)
{
    struct Case {
        const char* name;
        bool storedWithoutKey;  // an older list row without rec, else the empty row of an empty list
    };
    for (const Case& c : {Case{"empty list", false}, Case{"row stored without a key", true}}) {
        SCOPED_TRACE(c.name);
        Panel f;
        f.b.addResource("resurs2", "", "Старый ресурс", "шт", "1", "1");  // left by a rate without key
        if (c.storedWithoutKey)
            f.b.price.exec("INSERT INTO price2 (edras,nameras,edizm,rub,rec) values('1-1','','м2','10','')");
        f.panel->tabPrice2Click();
        ASSERT_EQ(f.m()->rowCount(), 1);
        f.panel->ToolEditRasRightClick(true);
        f.type(0, 0, "1-1");
        f.type(0, 1, "Кладка");
        f.type(0, 2, "м2");
        const QString rec = f.m()->rateCell(0, 4);
        ASSERT_FALSE(rec.isEmpty());

        f.panel->ToolResurseClick(true);
        ASSERT_NE(f.panel->resurse(), nullptr);
        f.panel->resurse()->ToolAddRowClick();
        f.panel->resurse()->grid()->item(0, 1)->setText("Цемент");
        EXPECT_TRUE(f.msg.shown.isEmpty()) << f.msg.lastText().toStdString();
        f.panel->ToolEditRasRightClick(false);

        EXPECT_EQ(f.b.text(f.b.price, "SELECT rec FROM price2 WHERE nameras='Кладка'"), rec);
        EXPECT_EQ(f.b.text(f.b.price, "SELECT count(*) FROM price2 WHERE rec IS NULL OR rec=''"), "0");
        EXPECT_EQ(ResourceStore(f.b.price, "resurs2").load(rec).size(), 1);
        EXPECT_EQ(f.b.text(f.b.price, "SELECT count(*) FROM resurs2 WHERE ras=?", {rec}), "1");
    }
}

TEST(RatesInput, WritingBackGivesRowsWithoutKeyTheirOwn)
{
    Panel f;
    f.b.addResource("resurs1", "7", "Кирпич", "шт", "12", "50");
    QVector<RateRow> rows(2);
    rows[0].number = "1";
    rows[0].name = "Стены";
    rows[0].rec = "7";
    rows[1].number = "1-1";
    rows[1].name = "Кладка";
    writeRateList(f.b.price, "price1", "rub", false, rows);
    EXPECT_EQ(rows[0].rec, "7");
    EXPECT_FALSE(rows[1].rec.isEmpty());
    EXPECT_GT(rows[1].rec.toLongLong(), 7);  // never a key whose resources are already there
    EXPECT_EQ(f.b.text(f.b.price, "SELECT rec FROM price1 WHERE nameras='Кладка'"), rows[1].rec);
}

// Visiting the materials tab hides the tick column; the option stays on and is stored under its
// own name when clicked, as is the live material search.
TEST(RatesInput, MaterialsTabKeepsTheMultiRowOption)
{
    Panel f;
    f.action("CheckRowMat")->trigger();
    f.action("CheckMatLiveSearch")->trigger();
    ASSERT_TRUE(f.panel->checkRowMat());
    EXPECT_EQ(f.stored, (QList<QPair<QString, bool>>{{"CheckRowMat", true}, {"CheckMatLiveSearch", true}}));
    EXPECT_FALSE(f.panel->grid()->isColumnHidden(9));

    f.panel->tabMaterialClick();
    EXPECT_TRUE(f.panel->grid()->isColumnHidden(9));
    EXPECT_TRUE(f.panel->checkRowMat());
    f.panel->tabMyPriceClick();
    EXPECT_TRUE(f.panel->checkRowMat());
    EXPECT_TRUE(f.action("CheckRowMat")->isChecked());
    EXPECT_FALSE(f.panel->grid()->isColumnHidden(9));
    EXPECT_EQ(f.stored.size(), 2);  // nothing stored by the tab switch
}

// The totals and the change mark follow what was written to the materials, and only that.
TEST(RatesInput, MaterialsChangeMarkFollowsWhatWasWritten)
{
    struct Case {
        const char* name;
        std::function<void(Panel&)> act;
        bool marked;
        QString stored;  // materials after the act: name|kolvo|summa by position
    };
    const std::vector<Case> cases{
        {"up removes a stored row without name",
         [](Panel& f) { f.panel->StringGridRasKeyUp(Qt::Key_Up); }, true, "Цемент|2|200"},
        {"up removes a row never stored",
         [](Panel& f) {
             f.b.smeta.exec("DELETE FROM materials WHERE namemat=''");
             f.panel->ReadSqlMAT();
             f.panel->grid()->setCurrentIndex(f.panel->grid()->model()->index(0, 1));
             f.panel->StringGridRasKeyDown(Qt::Key_Down);
             ASSERT_EQ(f.m()->rowCount(), 2);
             f.saves = f.recalcs = 0;
             f.panel->StringGridRasKeyUp(Qt::Key_Up);
             EXPECT_EQ(f.m()->rowCount(), 1);
         },
         false, "Цемент|2|200"},
        {"quantity that is not a number",
         [](Panel& f) { f.type(0, 3, "два"); }, false, "Цемент|2|200;|3|30"},
        {"quantity that is a number", [](Panel& f) { f.type(0, 3, "4"); }, true, "Цемент|4|400;|3|30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel f;
        f.b.smeta.exec("INSERT INTO materials (namemat, kolvo, price, summa, numpos) values('Цемент','2','100','200',1)");
        f.b.smeta.exec("INSERT INTO materials (namemat, kolvo, price, summa, numpos) values('','3','10','30',2)");
        f.panel->tabMaterialClick();
        f.saves = f.recalcs = 0;
        f.msg.shown.clear();
        c.act(f);
        EXPECT_EQ(f.saves > 0, c.marked);
        EXPECT_EQ(f.recalcs > 0, c.marked);
        EXPECT_EQ(f.b.text(f.b.smeta, "SELECT group_concat(namemat || '|' || kolvo || '|' || summa, ';') FROM "
                                      "(SELECT * FROM materials ORDER BY numpos)"),
                  c.stored);
        if (QString(c.name).contains("not a number")) {
            EXPECT_TRUE(f.msg.lastText().contains("не является числом"));
            EXPECT_EQ(f.m()->matCell(0, 3), "2");  // the grid shows what is stored
        }
    }
}

// The "пв" marker of a sub-kind is written in its row's background: it does not show under a
// light or a dark theme.
TEST(RatesInput, SubKindMarkerDoesNotShowUnderAnyTheme)
{
    const QStringList sheets{
        QString(),
        "QTableView { background-color: #ffffff; color: #000000; }",
        "QTableView { background-color: #161c23; color: #e6e8ea; selection-background-color: #3d5a73; }",
        "QTableView { background-color: #4b5963; color: #f0f0f0; }",
    };
    for (const QString& sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        Panel f;
        QTableView* g = f.panel->grid();
        g->setStyleSheet(sheet);
        f.panel->show();
        g->setCurrentIndex(g->model()->index(2, 1));  // the marker row is not selected
        QApplication::processEvents();
        const QRect cell = g->visualRect(g->model()->index(1, 2)).adjusted(2, 2, -2, -2);
        ASSERT_TRUE(cell.isValid());
        const QImage img = g->viewport()->grab().toImage();
        QSet<QRgb> colours;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                colours.insert(img.pixel(x, y));
        EXPECT_EQ(colours.size(), 1) << "the marker shows in " << colours.size() << " colours";
        f.panel->hide();
    }
}

// Norm and price of a resource are numbers: text is refused with the conversion message and
// nothing is stored; a typed point is a comma.
TEST(RatesInput, ResourceNormAndPriceAreNumbers)
{
    struct Case {
        int col;
        QString typed, stored, shown;
        bool refused;
    };
    const std::vector<Case> cases{
        {3, "0,5 кг", "", "", true},
        {3, "0.5", "0,5", "0,5", false},
        {4, "200 руб.", "", "", true},
        {4, "12.5", "12,5", "12,5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        RatesBases b;
        vort::ScriptedMessages msg;
        TResurse frame([&b]() -> vort::SqlDb& { return b.price; }, msg);
        TResurse::RateRef rate;
        rate.number = "1-1";
        rate.name = "Окраска";
        rate.unit = "м2";
        rate.rec = "5";
        frame.ReadSqlRES(rate);
        frame.ToolAddRowClick();
        QTableWidget* g = frame.grid();
        g->item(0, 1)->setText("Краска");
        msg.shown.clear();
        g->item(0, c.col)->setText(c.typed);
        const QString column = c.col == 3 ? "norma" : "cena";
        EXPECT_EQ(b.text(b.price, "SELECT ifnull(" + column + ",'') FROM resurs1 WHERE ras='5'"), c.stored);
        EXPECT_EQ(g->item(0, c.col)->text(), c.shown);
        EXPECT_EQ(b.text(b.price, "SELECT name FROM resurs1 WHERE ras='5'"), "Краска");
        EXPECT_EQ(msg.shown.size(), c.refused ? 1 : 0);
        if (c.refused)
            EXPECT_EQ(msg.lastText(), "\"" + c.typed + "\" не является числом");
    }
}

// What a row is follows its content in every currency: an edit made while another currency is
// shown neither makes a priced row a kind or a sub-kind nor erases a price of another currency.
TEST(RatesInput, AnEditInAnotherCurrencyKeepsKindsAndPrices)
{
    Panel f({{"1", "Стены", "", "", "1"},
             {"1-1", "Р2", "", "50", "2"},
             {"1-2", "Р3", "пв", "70", "3"},
             {"1-3", "Р4", "м2", "10", "4"},
             {"1-1", "Подвид", "пв", "", "5"},
             {"1-1-1", "Р5", "м2", "5", "6"}});
    f.b.price.exec("UPDATE price1 SET dol='1' WHERE rec='4'");
    auto* valuta = f.panel->findChild<QComboBox*>("EditValuta");
    const auto stored = [&] {
        QStringList out;
        for (const auto& r : f.b.price.rows("SELECT edras, nameras, edizm, rub, dol FROM price1 ORDER BY id"))
            out << r.join('|');
        return out;
    };
    const QStringList before = stored();
    for (int currency : {1, 0, 1}) {
        SCOPED_TRACE(currency);
        valuta->setCurrentIndex(currency);
        f.panel->ReadSqlRAS();
        f.panel->ToolEditRasRightClick(true);
        f.type(0, 1, "Стены");  // any edit makes the list be written back
        f.panel->ToolEditRasRightClick(false);
        EXPECT_EQ(stored(), before);
    }
    // In roubles the "пв" row with a price is a rate: its unit and price show.
    valuta->setCurrentIndex(0);
    f.panel->ReadSqlRAS();
    EXPECT_EQ(f.m()->rateCell(2, 2), "пв");
    EXPECT_EQ(f.m()->rateCell(2, 3), "70");
    EXPECT_FALSE(f.m()->index(2, 2).data(TRatesModel::HiddenTextRole).toBool());
    EXPECT_TRUE(f.m()->index(4, 2).data(TRatesModel::HiddenTextRole).toBool());
}

// Rows added or inserted and left empty are not stored, so that no export carries an empty row.
TEST(RatesInput, RowsLeftEmptyAreNotStored)
{
    Panel f{QVector<QStringList>{}};
    ASSERT_EQ(f.m()->rowCount(), 1);  // the empty list shows one empty row
    f.panel->ToolEditRasRightClick(true);
    f.panel->ToolRasAddRowClick();
    f.type(1, 1, "Вид 1");
    f.panel->ToolRasAddRowClick();
    f.type(2, 1, "Кладка");
    f.type(2, 2, "м2");
    f.type(2, 3, "100");
    f.panel->selectCell(2, 1);
    f.panel->ToolRasInsRowClick();  // an empty row between the two
    f.panel->ToolEditRasRightClick(false);
    EXPECT_EQ(f.b.price.rows("SELECT edras, nameras, edizm, rub FROM price1 ORDER BY id"),
              QList<QStringList>({{"1", "Вид 1", "", ""}, {"1-1", "Кладка", "м2", "100"}}));

    // Only "Добавить строку" and leaving edit mode: nothing stays either.
    f.panel->ToolEditRasRightClick(true);
    f.panel->ToolRasAddRowClick();
    f.panel->ToolEditRasRightClick(false);
    EXPECT_EQ(f.b.text(f.b.price, "SELECT count(*) FROM price1"), "2");
}

// A resource row reaches the base when it gets a value: "Добавить ресурс" pressed twice stores
// one row, and the named material reaches the estimate.
TEST(RatesInput, AResourceAddedTwiceIsStoredOnceAndReachesTheEstimate)
{
    Panel f;
    f.panel->selectCell(2, 1);
    f.panel->ToolResurseClick(true);
    TResurse* r = f.panel->resurse();
    ASSERT_NE(r, nullptr);
    r->ToolAddRowClick();
    r->ToolAddRowClick();
    EXPECT_EQ(f.b.text(f.b.price, "SELECT count(*) FROM resurs1"), "0");
    ASSERT_EQ(r->grid()->rowCount(), 1);
    r->grid()->item(0, 1)->setText("Цемент");
    r->grid()->item(0, 3)->setText("2");
    EXPECT_EQ(f.b.price.rows("SELECT ras, name, norma FROM resurs1"), QList<QStringList>({{"3", "Цемент", "2"}}));
    // A second one, and a material price row that gets only a price.
    r->ToolAddRowClick();
    ASSERT_EQ(r->grid()->rowCount(), 2);
    r->grid()->item(1, 1)->setText("Песок");
    EXPECT_EQ(f.b.text(f.b.price, "SELECT count(*) FROM resurs1 WHERE ras='3'"), "2");

    f.panel->StringGridRasDblClickCell(2);
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT group_concat(namemat, ';') FROM materials"), "Цемент;Песок");

    // A kind refuses a resource; typing into its empty row stores nothing.
    f.msg.shown.clear();
    f.panel->selectCell(0, 1);
    r->grid()->item(0, 1) ? r->grid()->item(0, 1)->setText("x") : r->grid()->setItem(0, 1, new QTableWidgetItem("x"));
    EXPECT_EQ(f.b.text(f.b.price, "SELECT count(*) FROM resurs1"), "2");
    EXPECT_EQ(f.msg.lastText(), "Выбран вид работ");
}
