/*
 * Drives the stock window and the sold-materials window by calling their handlers directly, then
 * checks both what the widgets show and what the bases hold. The fixture answers for everything
 * outside the stock window: bases, date, customer, file choices and the quantity dialog, so no
 * test waits for a user. Each test fills the bases before it builds a window, and sets the reply
 * in msg before the step that asks a question. Reading back with SQL matters because a grid could
 * show a change that was not stored.
 */
#include "estimate/materials/tests/SaleFixture.h"

#include "stock/ui/CalcMatKolvo_frame.h"
#include "stock/ui/DohodMat_frame.h"
#include "platform/Services.h"
#include "stock/ui/SkladMat_frame.h"
#include "stock/ui/StockGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

using namespace vort::stock;

namespace {

// The window's callbacks capture this fixture's address, so declare it before any window made from
// it and do not copy or move it while one is alive. Two windows made from one fixture share its
// bases, messages and recorded values.
struct SkladFixture {
    SaleBases b;
    vort::ScriptedMessages msg;
    // Last mode reported through storeModeChanged; a later report overwrites it, whichever window
    // sent it.
    QString mode;
    QString proposed;
    QString openPath;
    QStringList opened;
    // Runs in place of the user when the quantity dialog opens; a test that expects the dialog
    // sets it beforehand.
    std::function<void(TCalcMatKolvo&)> dialog;

    std::unique_ptr<TSkladMat> make(const QString& typeStore = QStringLiteral("Склад"))
    {
        TSkladMatContext ctx{[this]() -> vort::SqlDb& { return b.listmat; }, [this]() -> vort::SqlDb& { return b.smeta; },
                             msg};
        ctx.homeDir = b.dir.path();
        ctx.typeStore = typeStore;
        ctx.storeModeChanged = [this](const QString& m) { mode = m; };
        ctx.docDate = [] { return QDate(2026, 3, 7); };
        ctx.customer = [] { return QStringLiteral("Иванов"); };
        // Accepts the suggested path and records it in the same expression, so the export goes
        // exactly where the window proposed.
        ctx.chooseSaveFile = [this](const QString& p) { return proposed = p; };
        ctx.chooseOpenFile = [this](const QString&) { return openPath; };
        ctx.openFile = [this](const QString& p) { opened << p; };
        ctx.showQuantityDialog = [this](TCalcMatKolvo& d) {
            // Calling an empty std::function throws, so without a script the dialog just returns
            // untouched.
            if (dialog)
                dialog(d);
        };
        return std::make_unique<TSkladMat>(std::move(ctx));
    }
};

} // namespace

TEST(SkladMatFrame, WarehouseViewColoursAndModeSwitch)
{
    SkladFixture f;
    f.b.addStock("Цемент", "5", "100");
    f.b.addStock("Песок", "4", "10");
    f.b.listmat.exec("UPDATE storage SET minlimit='5', sale='130'");
    auto w = f.make();
    // The mode is reported during construction, before any click.
    EXPECT_EQ(f.mode, "Склад");
    // The window is not shown here, so isVisible() would be false for both grids; isVisibleTo()
    // asks whether the grid would appear once its parent does.
    EXPECT_TRUE(w->GridSklad->isVisibleTo(w.get()));
    EXPECT_FALSE(w->GridShop->isVisibleTo(w.get()));
    TStockGridModel* m = w->stockModel();
    // Both rows have the limit 5: the quantity 5 has just reached it and 4 is below it, which
    // gives two different colours.
    EXPECT_EQ(m->data(m->index(0, ColQty), Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0xBD));
    EXPECT_EQ(m->data(m->index(1, ColQty), Qt::BackgroundRole).value<QColor>(), QColor(0xFA, 0xC4, 0xC1));
    // The warehouse total uses the purchase price: 5 × 100 + 4 × 10 = 540.
    EXPECT_EQ(w->EditSumSklad->text(), "540,00");

    w->N2Click();
    EXPECT_EQ(f.mode, "Магазин");
    EXPECT_FALSE(w->Panel2->isVisibleTo(w.get()));
    EXPECT_TRUE(w->btnAddMat->isVisibleTo(w.get()));
    // Markup is the sale price less the purchase price: 130 − 100 = 30. The shop total sums
    // markups, not sale prices.
    EXPECT_EQ(w->stockModel()->cell(0, ShopMarkup), "30,00");
    EXPECT_EQ(w->EditSumSklad->text(), "630,00");  // 5 × 30 + 4 × 120
    // Editing the markup through the grid writes the sale price.
    w->stockModel()->setData(w->stockModel()->index(0, ShopMarkup), "10", Qt::EditRole);
    // The purchase price 100 plus the new markup 10 gives 110, both in the grid and in the base.
    EXPECT_EQ(w->stockModel()->cell(0, ShopSale), "110");
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT sale FROM storage WHERE namemat='Цемент'"), "110");

    // A new shop row, then delete it after the question.
    w->btnAddMatClick();
    // The click stores the new row at once, so it counts as the third before anything is typed
    // into it.
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT count(*) FROM storage"), "3");
    f.msg.answers = {vort::Answer::Yes};
    w->ToolDelRowClick();
    EXPECT_EQ(f.msg.shown.last().text, "Удалить ?");
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT count(*) FROM storage"), "2");
}

TEST(SkladMatFrame, TakingEstimateMaterials)
{
    SkladFixture f;
    f.b.addStock("Цемент", "5", "100");
    f.b.smeta.exec("INSERT INTO materials (numpos,namemat,edizm,kolvo,price,summa) values"
                   "(1,'Цемент','кг','3','100','300'), (2,'Цемент','кг','2','120','240')");
    auto w = f.make();
    // Same name, other price: a new stock row with the window's date and the customer.
    w->GridSmetaDblClickCell(1);
    // The estimate's second row costs 120 while the stock holds the same material at 100, so the
    // two are kept apart.
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT data || '|' || kolvo || '|' || price || '|' || client FROM storage "
                                    "WHERE price='120'"),
              "07.03.2026|2|120|Иванов");

    // A match opens the dialog: more than the estimate row holds is refused, 2 is taken.
    int shown = 0;
    // The dialog starts from 5 in stock and the estimate row's 3, and shows 8 as the result.
    // Offering 4 exceeds that 3, so it is refused and the field goes back to 3. Taking 2 gives 5 +
    // 2 = 7, and Enter confirms it.
    f.dialog = [&](TCalcMatKolvo& d) {
        ++shown;
        EXPECT_EQ(d.edKolvo->text(), "5,00");
        EXPECT_EQ(d.edAddKolvo->text(), "3,00");
        EXPECT_EQ(d.edSumma->text(), "8,00");
        d.offer("4");
        d.BitBtn1Click();
        EXPECT_EQ(f.msg.lastText(), "Введённое количество превышает имеющееся");
        EXPECT_EQ(d.edAddKolvo->text(), "3");
        d.edAddKolvo->setText("2");
        d.edAddKolvoChange();
        EXPECT_EQ(d.edSumma->text(), "7,00");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(d.edAddKolvo, &enter);
    };
    w->GridSmetaDblClickCell(0);
    // Without this count the test could pass over the checks inside the script if the dialog
    // failed to open.
    EXPECT_EQ(shown, 1);
    // The existing row grows and its stored sum follows: 7 × 100 = 700.
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT kolvo || '|' || summa FROM storage WHERE price='100'"), "7|700,00");
    EXPECT_EQ(w->stockModel()->cell(0, ColQty), "7");
}

TEST(SkladMatFrame, ExportWithTheProposedNameThenImport)
{
    for (const QString& typeStore : {QStringLiteral("Склад"), QStringLiteral("Магазин")}) {
        SkladFixture f;
        f.b.addStock("Цемент", "5", "100", "130");
        auto w = f.make(typeStore);
        w->spdSaveXLSClick();
        const QString name = typeStore == "Склад" ? "Склад материалов (склад).xlsx" : "Склад материалов (магазин).xlsx";
        EXPECT_EQ(f.proposed, f.b.dir.path() + "/Sp/" + name);
        ASSERT_EQ(f.opened, QStringList{f.proposed});
        // Import in the other mode: the file tells its kind; the stock is replaced after the question.
        auto other = f.make(typeStore == "Склад" ? "Магазин" : "Склад");
        f.openPath = f.proposed;
        f.msg.answers = {vort::Answer::Yes};
        other->spdOpenXLSClick();
        // The export showed no message, so the replacement question comes first in the list.
        EXPECT_EQ(f.msg.shown.first().text, "На складе имеются материалы. Заменить их?");
        EXPECT_EQ(f.msg.lastText(), "Сделано   ");
        EXPECT_EQ(f.mode, typeStore);
        EXPECT_EQ(f.b.text(f.b.listmat, "SELECT count(*) || '|' || kolvo || '|' || price FROM storage"), "1|5|100");

        // A broken file keeps the stock.
        QFile bad(f.b.dir.file("bad.xlsx"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a workbook");
        bad.close();
        f.openPath = bad.fileName();
        // Taken after the successful import, so the comparison covers the stock that import left
        // behind.
        const QString before = f.b.snapshot();
        f.msg.answers = {vort::Answer::Yes};
        other->spdOpenXLSClick();
        EXPECT_EQ(f.msg.lastText(), "Файл не загружен");
        EXPECT_EQ(f.b.snapshot(), before);
    }
}

TEST(SkladMatFrame, ClearAsksFirst)
{
    SkladFixture f;
    f.b.addStock("Цемент", "5", "100");
    auto w = f.make("Магазин");
    // The same click is tried with both answers: No must leave the row, Yes must remove it.
    f.msg.answers = {vort::Answer::No};
    w->ToolClearMatClick();
    EXPECT_EQ(f.msg.shown.last().caption, "Масленица пришла");
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT count(*) FROM storage"), "1");
    f.msg.answers = {vort::Answer::Yes};
    w->ToolClearMatClick();
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT count(*) FROM storage"), "0");
    EXPECT_FALSE(w->stockModel()->hasData());
    // An emptied grid still has one blank row, so rowCount() cannot tell whether there is stock;
    // hasData() does.
    EXPECT_EQ(w->stockModel()->rowCount(), 1);
}

TEST(DohodMatFrame, ShopViewFiltersAndDeletion)
{
    SaleBases b;
    vort::ScriptedMessages msg;
    b.cash.exec("INSERT INTO storage (namemat,kolvo,summa,customer,object,dataoffs,date_compare) values"
                "('Цемент','4','20','Иванов','Дача','01.03.2026','20260301'),"
                "('Песок','2','10','Петров','Дом','02.03.2026','20260302')");
    b.open(b.smeta, "people.db", schema::people());  // the people base stands in the spare slot
    b.smeta.exec("INSERT INTO object (object, fio) values('Дача','Иванов')");
    TDohodMatContext ctx{[&]() -> vort::SqlDb& { return b.cash; }, [&]() -> vort::SqlDb* { return &b.smeta; }, msg};
    ctx.typeStore = "Магазин";
    ctx.customers = {"Иванов", "Петров"};
    ctx.objects = {"Дача", "Дом"};
    ctx.today = [] { return QDate(2026, 3, 10); };
    TDohodMat w(std::move(ctx));
    EXPECT_TRUE(w.shopView());
    EXPECT_EQ(w.DateBegin->date(), QDate(2026, 3, 1));
    // The inserted sales carry no price, so the view derives it: 20 / 4 = 5.
    EXPECT_EQ(w.model()->cell(0, 3), "5");
    EXPECT_EQ(w.EditSumSklad->text(), "30,00");

    w.ComboBoxZakaz->setCurrentIndex(0);
    // The handler is called explicitly after the index is set. The people base links Иванов to
    // Дача, so choosing the customer also fills in the object and leaves one sale.
    w.ComboBoxZakazSelect(0);
    EXPECT_EQ(w.ComboBoxObject->currentText(), "Дача");
    EXPECT_EQ(w.model()->rows().size(), 1);

    // The customer filter has to go first: Песок was sold to Петров and would stay hidden under
    // Иванов.
    w.ButtonClearZakazClick();
    w.DateBegin->setDate(QDate(2026, 3, 2));
    w.DateEnd->setDate(QDate(2026, 3, 2));
    w.ButtonFilterPClick();
    ASSERT_EQ(w.model()->rows().size(), 1);
    EXPECT_EQ(w.model()->cell(0, 0), "Песок");
    // An end of 1 March would precede the beginning, 2 March, so the window complains and puts the
    // earlier end date back.
    w.DateEnd->setDate(QDate(2026, 3, 1));
    EXPECT_EQ(msg.lastText(), "Начало периода не должно превышать окончание");
    EXPECT_EQ(w.DateEnd->date(), QDate(2026, 3, 2));

    // Deletion works on the current row, so one is selected first. The period still covers just 2
    // March, hence the total drops to 0,00 although Цемент remains in the base.
    w.ToolRasFirstRowClick();
    msg.answers = {vort::Answer::Yes};
    w.ToolRasDelRowClick();
    EXPECT_EQ(msg.shown.last().text, "Удалить Песок?");
    EXPECT_EQ(b.text(b.cash, "SELECT group_concat(namemat) FROM storage"), "Цемент");
    EXPECT_EQ(w.EditSumSklad->text(), "0,00");
}

// Typing into the empty row of an empty warehouse or shop adds nothing: the row's hint and the
// status line say how stock comes in.
TEST(SkladMatFrame, EmptyRowSaysHowStockIsAdded)
{
    SkladFixture f;
    auto w = f.make();
    struct Mode {
        bool shop;
        const char* says;
    };
    // Warehouse goes first because the window opens in that mode and N2Click then moves the same
    // window to the shop.
    for (const Mode& mode : {Mode{false, "двойным щелчком по материалу сметы"}, Mode{true, "«Добавить материал»"}}) {
        SCOPED_TRACE(mode.says);
        if (mode.shop)
            w->N2Click();
        QTableView* grid = mode.shop ? w->GridShop : w->GridSklad;
        TStockGridModel* m = w->stockModel();
        ASSERT_FALSE(m->hasData());
        ASSERT_EQ(m->rowCount(), 1);
        const QString hint = m->data(m->index(0, 0), Qt::ToolTipRole).toString();
        EXPECT_TRUE(hint.contains(QString::fromUtf8(mode.says))) << hint.toStdString();
        EXPECT_TRUE(hint.contains(QStringLiteral("Загрузить склад из файла Excel"))) << hint.toStdString();
        grid->setCurrentIndex(m->index(0, 0));
        // Cleared so that the text checked below can have come just from the key press, not from
        // an earlier pass.
        w->StatusBar1->clear();
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("ц"));
        QCoreApplication::sendEvent(grid, &typed);
        EXPECT_EQ(w->StatusBar1->text().toStdString(), hint.toStdString());
        EXPECT_FALSE(m->hasData());
    }
    // A warehouse with stock has no empty row to explain.
    f.b.addStock("Цемент", "5", "100");
    auto filled = f.make();
    EXPECT_TRUE(filled->stockModel()->data(filled->stockModel()->index(0, 0), Qt::ToolTipRole).isNull());
}
