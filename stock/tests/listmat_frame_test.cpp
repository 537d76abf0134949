/*
 * Drives the materials list frame as a user would, through its click handlers, key events and
 * model, and compares what the grid shows with what the base holds. Each test starts with a filled
 * first sheet, one row in the second and an empty third, while dialogs, messages and opening of
 * files are answered by the fixture. The two views are checked separately because filters and
 * pending edits change the grid alone. Later tests bring in supplier workbooks made by openpyxl
 * and follow them through import, export and a second import.
 */
#include "stock/tests/StockFixture.h"

#include "stock/ui/CalcMat_frame.h"
#include "stock/ui/ListMat_frame.h"
#include "platform/Services.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

using namespace vort;
using namespace vort::stock;

namespace {

// The frame is declared after the base, messages, shell and tree it refers to. Members are
// destroyed in reverse order, so it goes before them.
struct FrameCase : ::testing::Test {
    StockBase b;
    ScriptedMessages msg;
    RecordingShell shell;
    QTreeWidget tree;
    std::unique_ptr<TListMat> f;
    QString openFile, savedTo;
    bool basesChanged = false;

    void SetUp() override
    {
        // The frame keeps its filter words in this folder and proposes it for exports, so it must
        // exist before either is tested.
        QDir().mkpath(b.dir.file("Sp"));
        b.fill("list1", sampleSheet());
        b.fill("list2", {{"Другой", "шт", "100", "0-1"}});
        TListMatContext ctx{[this]() -> SqlDb& { return b.db; }, msg, shell};
        ctx.homeDir = b.dir.path();
        ctx.tree = &tree;
        ctx.basesChanged = [this] { basesChanged = true; };
        ctx.chooseOpenFile = [this](const QString&) { return openFile; };
        // The save dialog is answered with what the program proposes.
        ctx.chooseSaveFile = [this](const QString& proposed) { return savedTo = proposed; };
        f = std::make_unique<TListMat>(std::move(ctx));
        f->resize(450, 500);
        f->openWith(false, false);
    }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < f->model()->rowCount(); ++r)
            out << f->model()->index(r, 0).data().toString();
        return out;
    }
    QStringList comboItems() const
    {
        QStringList out;
        for (int i = 0; i < f->ComboBox->count(); ++i)
            out << f->ComboBox->itemText(i);
        return out;
    }
    // The event is delivered to the grid directly and handled before the call returns, so the
    // window needs neither to be shown nor to have the focus.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(f->grid(), &e);
    }
};

} // namespace

TEST_F(FrameCase, SheetsTreeAndGroupFilter)
{
    EXPECT_EQ(names().size(), 9);
    // Only groups are listed, in the order 1, 2, 10, after an entry for the whole sheet. The tree
    // has the same four top entries, so one index means the same group in both.
    EXPECT_EQ(comboItems(), QStringList({"   Все", "1 Сухие смеси", "2 Краски", "10 Группа 10"}));
    ASSERT_EQ(tree.topLevelItemCount(), 4);
    EXPECT_EQ(tree.topLevelItem(1)->child(0)->text(0), "1-1 Шпаклёвки");

    // The group filter leaves out the title of the group itself but keeps that of its sub-group,
    // which gives three rows.
    f->ComboBoxSelect(1);
    EXPECT_EQ(names(), QStringList({"Штукатурка", "Шпаклёвки", "Финишная"}));
    // A click on the sub-group node narrows to its materials, one on a group node to the group.
    tree.topLevelItem(1)->child(0)->setSelected(true);
    f->ListBoxMatClick(tree.topLevelItem(1)->child(0));
    EXPECT_EQ(names(), QStringList({"Финишная"}));
    f->ListBoxMatClick(tree.topLevelItem(3));
    EXPECT_EQ(names(), QStringList({"Раствор 50%", "Раствор 500"}));
    EXPECT_EQ(f->ComboBox->currentIndex(), 3);

    f->tabList3Click();
    // An empty sheet is shown as a single blank row, although its table has none.
    EXPECT_EQ(names(), QStringList({""}));
    EXPECT_EQ(comboItems(), QStringList({"   Все"}));
    EXPECT_EQ(f->liveSearchTable(), "list3");

    b.db.exec("INSERT INTO storage (namemat,edizm,kolvo,price,sale) values('Цемент','кг','8','100,00','')");
    f->tabSkladClick();
    EXPECT_EQ(names(), QStringList({"Цемент"}));
    // The stock sheet shows 100,00 as 100, and its column 3 holds the quantity where the lists
    // have the material number.
    EXPECT_EQ(f->model()->index(0, 2).data().toString(), "100");
    EXPECT_EQ(f->model()->index(0, 3).data().toString(), "8");
    EXPECT_FALSE(f->ToolEdit->isEnabled());
    EXPECT_FALSE(f->ToolImport->isEnabled());
    EXPECT_EQ(f->liveSearchTable(), "storage");
    // Showing resources while the stock tab is open moves the frame back to the first list, since
    // that tab becomes disabled.
    f->setResourcesShown(true);
    EXPECT_EQ(f->sheet(), TListMat::Sheet::List1);
    EXPECT_FALSE(f->tabSklad->isEnabled());
}

TEST_F(FrameCase, WordFilterKeepsTreeAndRemembersWords)
{
    // The percent sign has to be matched literally. As an SQL wildcard it would also let Раствор
    // 500 through.
    f->cmbFilterRas->setEditText("50%");
    f->SpdOKFilterClick();
    EXPECT_EQ(names(), QStringList({"Раствор 50%"}));
    EXPECT_EQ(comboItems().size(), 4);
    EXPECT_EQ(tree.topLevelItemCount(), 4);
    // With 50% these make six words. The file keeps the last five, oldest first, so 50% drops out.
    for (const char* w : {"Эмаль", "Краски", "Штук", "Финиш", "Раствор"}) {
        f->cmbFilterRas->setEditText(QString::fromUtf8(w));
        f->SpdOKFilterClick();
    }
    const auto words = readWordList(b.dir.file("Sp/filter mat.txt"));
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(words->words, QStringList({"Эмаль", "Краски", "Штук", "Финиш", "Раствор"}));
    EXPECT_EQ(names(), QStringList({"Раствор 50%", "Раствор 500"}));
}

TEST_F(FrameCase, EditModeRewritesOnlyAfterAnEditAndKeepsKeys)
{
    const QStringList ids = b.ids("list1");
    f->ToolEditClick(true);
    // A change made elsewhere while nothing is typed survives leaving edit mode.
    b.db.exec("UPDATE list1 SET price='999' WHERE namemat='Эмаль'");
    f->ToolEditClick(false);
    EXPECT_TRUE(b.dump("list1").contains("Эмаль|л|999|2-1"));
    EXPECT_FALSE(basesChanged);

    f->ToolEditClick(true);
    EXPECT_FALSE(f->ComboBox->isEnabled());
    auto* m = f->model();
    // Row 5 is Эмаль. The model index counts from zero and includes the group titles.
    m->setData(m->index(5, 2), "310", Qt::EditRole);
    f->grid()->setCurrentIndex(m->index(1, 0));
    // The new row goes in before the current one, so it takes index 1 and Штукатурка moves to 2.
    f->ToolInsertClick();
    m->setData(m->index(1, 0), "Гипс", Qt::EditRole);
    m->setData(m->index(1, 1), "кг", Qt::EditRole);
    m->setData(m->index(1, 2), "12", Qt::EditRole);
    // This row is left blank and is not written: nine old rows and Гипс make the ten expected
    // below.
    f->ToolAddRowClick();
    f->ToolEditClick(false);
    EXPECT_TRUE(basesChanged);
    // Leaving edit mode numbers the materials again, so Гипс takes 1-1 and Штукатурка moves on to
    // 1-2.
    EXPECT_EQ(b.dump("list1").mid(0, 3), QStringList({"Сухие смеси|||1", "Гипс|кг|12|1-1", "Штукатурка|мешок|450|1-2"}));
    EXPECT_TRUE(b.dump("list1").contains("Эмаль|л|310|2-1"));
    EXPECT_EQ(b.dump("list1").size(), 10);
    const QStringList now = b.ids("list1");
    // Old rows keep their ids when their positions change: Штукатурка, once second, is now third
    // with the same key.
    EXPECT_EQ(now.at(0), ids.at(0));
    EXPECT_EQ(now.at(2), ids.at(1));
    // Column 4 holds the row id. After the write it must match the table for the inserted row as
    // well, because later deletions go by key.
    for (int r = 0; r < m->rowCount(); ++r)
        EXPECT_EQ(m->index(r, 4).data().toString(), now.value(r));

    // Closing in edit mode writes what was typed.
    f->ToolEditClick(true);
    m->setData(m->index(0, 0), "Смеси", Qt::EditRole);
    f->spdCloseClick();
    EXPECT_EQ(b.dump("list1").first(), "Смеси|||1");
}

TEST_F(FrameCase, DeleteKeyAsksAndDeletesByKey)
{
    auto* m = f->model();
    f->grid()->setCurrentIndex(m->index(0, 0));
    // The selection covers a group title and a material, which calls for the question about mixed
    // rows. The title alone, selected further down, gets a question of its own.
    f->grid()->selectionModel()->select(QItemSelection(m->index(0, 0), m->index(1, 6)),
                                        QItemSelectionModel::ClearAndSelect);
    msg.answers = {Answer::No};
    key(Qt::Key_Delete);
    EXPECT_EQ(msg.lastText(), "Среди выделенных строк имеется название группы. Удалить выделенные строки?");
    EXPECT_EQ(b.dump("list1").size(), 9);

    f->grid()->selectionModel()->select(QItemSelection(m->index(4, 0), m->index(4, 6)),
                                        QItemSelectionModel::ClearAndSelect);
    msg.answers = {Answer::Yes};
    key(Qt::Key_Delete);
    EXPECT_EQ(msg.shown.last().caption, "Удаление строки");
    EXPECT_EQ(msg.lastText(), "Удалить название группы?");
    EXPECT_FALSE(b.dump("list1").contains("Краски|||2"));
    EXPECT_EQ(names().size(), 8);
    // The grid renumbers; the table keeps its numbers until the next rewrite.
    EXPECT_EQ(m->index(4, 3).data().toString(), "1-1-2");
    EXPECT_TRUE(b.dump("list1").contains("Эмаль|л|300|2-1"));

    f->tabList2Click();
    f->grid()->selectionModel()->select(QItemSelection(m->index(0, 0), m->index(0, 6)),
                                        QItemSelectionModel::ClearAndSelect);
    msg.answers = {Answer::Yes};
    key(Qt::Key_Delete);
    EXPECT_EQ(names(), QStringList({""}));
    EXPECT_EQ(comboItems(), QStringList({"Все"}));
    EXPECT_TRUE(b.dump("list2").isEmpty());
}

TEST_F(FrameCase, RecalculationWritesTheFirstSheetOnly)
{
    const QStringList list2 = b.dump("list2");
    auto* calc = new TCalcMat(*f);
    calc->EditKoef->setText("1,1");
    // The first press only computes and shows the new prices, and the button then reads "Принять".
    // The second press writes them.
    calc->btnOkClick();
    EXPECT_EQ(calc->btnOk->text(), "Принять");
    EXPECT_EQ(f->model()->index(1, 2).data().toString(), "495");
    EXPECT_FALSE(f->ProgressBar1->isVisible());
    // Another sheet and a filter are chosen between the presses, to show that the write depends on
    // the plan and not on the rows in view.
    f->tabList2Click();
    f->cmbFilterRas->setEditText("Друг");
    f->SpdOKFilterClick();
    calc->btnOkClick();
    EXPECT_EQ(b.dump("list2"), list2);
    EXPECT_TRUE(b.dump("list1").contains("Штукатурка|мешок|495|1-1"));
    EXPECT_TRUE(b.dump("list1").contains("Раствор 500|м3|3630|10-2"));
    delete calc;

    // "Отмена" after the first press gives the stored prices back.
    f->tabList1Click();
    auto* again = new TCalcMat(*f);
    again->EditKoef->setText("2");
    again->btnOkClick();
    // The stored price is 495 by now, so doubling it shows 990. Cancelling brings back 495, since
    // nothing was written.
    EXPECT_EQ(f->model()->index(1, 2).data().toString(), "990");
    again->btnCancelClick();
    EXPECT_EQ(f->model()->index(1, 2).data().toString(), "495");
    delete again;

    // A coefficient that does not convert is refused before the caption changes.
    auto* bad = new TCalcMat(*f);
    // A lone comma has no digits and is not a number, so no plan is made and the button stays at
    // its first step.
    bad->EditKoef->setText(",");
    bad->btnOkClick();
    EXPECT_EQ(bad->btnOk->text(), "OK");
    EXPECT_EQ(msg.shown.last().icon, Icon::Error);
    EXPECT_FALSE(f->recalcReady());
    delete bad;
}

TEST_F(FrameCase, ExportWritesTheWholeSheetAndOpensIt)
{
    // The grid is narrowed to group 2 here, yet all nine rows must reach the file. The import into
    // the empty third sheet counts them.
    f->ComboBoxSelect(2);
    f->ToolSaveClick();
    EXPECT_EQ(savedTo, b.dir.file("Sp/Список материалов.xlsx"));
    ASSERT_TRUE(QFile::exists(savedTo));
    EXPECT_EQ(shell.opened, QStringList({savedTo}));
    openFile = savedTo;
    f->tabList3Click();
    f->ToolImportClick();
    EXPECT_EQ(msg.lastText(), "Сделано.    ");
    EXPECT_EQ(names().size(), 9);
    EXPECT_EQ(b.dump("list3").size(), 9);
}

TEST_F(FrameCase, MultiRowTicks)
{
    // Column 6 holds the ticks and is visible only in this mode. Return ticks the current row, and
    // leaving the mode clears the ticks along with hiding the column.
    f->ToolCheckRowClick(true);
    EXPECT_FALSE(f->grid()->isColumnHidden(6));
    f->grid()->setCurrentIndex(f->model()->index(3, 0));
    key(Qt::Key_Return);
    EXPECT_EQ(f->model()->tickedSourceRows(), QVector<int>({3}));
    f->ToolCheckRowClick(false);
    EXPECT_TRUE(f->model()->tickedSourceRows().isEmpty());
    EXPECT_TRUE(f->grid()->isColumnHidden(6));
}

// ---------------------------------------------------------------- a supplier's list

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

// Runs a python script with openpyxl; its standard output. The test fails when python3 with
// openpyxl is missing: these workbooks must come from a real spreadsheet writer.
QByteArray openpyxl(const QString& script, const QStringList& args)
{
    QProcess p;
    // With -c the script itself takes argv[0], so the first argument passed here is sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// A price list as a spreadsheet program makes it: a name cell merged over two rows, text in
// the price column, empty cells, a blank line, a sub-group and a price far beyond a double's
// digits.
void writeSupplierList(const QString& path)
{
    // Merging A3:A4 keeps only the upper cell's name, so the second packing of Клей плиточный
    // reaches the import with a unit and a price but no name.
    openpyxl(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Прайс'
rows = [
    ['Наименование', 'Ед.', 'Цена'],
    ['Сухие смеси', None, None],
    ['Клей плиточный', 'мешок 25 кг', 450],
    [None, 'мешок 5 кг', 120.5],
    ['Затирка', 'кг', 'договорная'],
    ['Краски', None, None],
    ['Эмаль', 'л', None],
    ['Грунт', 'л', 1e30],
    [None, None, None],
    ['Лаки', ' ПВ ', None],
    ['Лак яхтный', 'л', 890],
]
for r in rows:
    ws.append(r)
ws.merge_cells('A3:A4')
wb.save(sys.argv[1])
)"),
             {path});
}

// Cells A..C of every row after the heading as openpyxl reads them (numbers with fifteen
// significant digits, empty cells as "").
QVector<QStringList> readBack(const QString& path)
{
    const QByteArray out = openpyxl(QStringLiteral(R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def t(v):
    if v is None: return ''
    if isinstance(v, (int, float)): return format(v, '.15g')
    return str(v)
print(json.dumps([[t(c.value) for c in row[:3]] for row in ws.iter_rows(min_row=2, max_col=3)]))
)"),
                                    {path});
    QVector<QStringList> rows;
    for (const auto& r : QJsonDocument::fromJson(out).array()) {
        QStringList cells;
        for (const auto& c : r.toArray())
            cells << c.toString();
        rows << cells;
    }
    return rows;
}

} // namespace

TEST_F(FrameCase, SupplierListWithMergedNamesImportsExportsAndImportsAgain)
{
    const QString huge = QStringLiteral("1000000000000000000000000000000");  // 1e30 as a spreadsheet shows it
    // The row without a name still takes its own number, 1-2, and the text price is kept as it
    // stands. Материалы and sub-groups are counted separately, so Лаки is 2-1 after Грунт has
    // become 2-2. The blank line leaves no row.
    const QStringList expected = {
        "Сухие смеси|||1",       "Клей плиточный|мешок 25 кг|450|1-1", "|мешок 5 кг|120,5|1-2",
        "Затирка|кг|договорная|1-3", "Краски|||2",                  "Эмаль|л||2-1",
        "Грунт|л|" + huge + "|2-2",  "Лаки|ПВ||2-1",                "Лак яхтный|л|890|2-1-1",
    };
    openFile = b.dir.file("Sp/прайс поставщика.xlsx");
    writeSupplierList(openFile);
    // The first sheet was filled in SetUp, so replacing it has to be confirmed.
    msg.answers = {Answer::Yes};
    f->ToolImportClick();
    EXPECT_EQ(msg.lastText(), "Сделано.    ");
    EXPECT_EQ(b.dump("list1"), expected);
    // The nameless row shows its unit and price, and the group lists hold real groups only.
    EXPECT_EQ(f->model()->index(2, 1).data().toString(), "мешок 5 кг");
    EXPECT_EQ(f->model()->index(2, 2).data().toString(), "120,5");
    EXPECT_EQ(comboItems(), QStringList({"   Все", "1 Сухие смеси", "2 Краски"}));

    // The export, read by openpyxl, holds every row, unit and price.
    f->ToolSaveClick();
    ASSERT_TRUE(QFile::exists(savedTo));
    const QVector<QStringList> out = readBack(savedTo);
    // The decimal point in 120.5 shows that this price was exported as a number, as text would
    // have kept its comma. The huge price reads 1e+30 only because the script prints fifteen
    // significant digits.
    const QVector<QStringList> want = {
        {"Сухие смеси", "", ""}, {"Клей плиточный", "мешок 25 кг", "450"}, {"", "мешок 5 кг", "120.5"},
        {"Затирка", "кг", "договорная"}, {"Краски", "", ""}, {"Эмаль", "л", ""}, {"Грунт", "л", "1e+30"},
        {"Лаки", "ПВ", ""}, {"Лак яхтный", "л", "890"},
    };
    EXPECT_EQ(out, want);

    // Imported again into another sheet, it gives the same table.
    openFile = savedTo;
    f->tabList3Click();
    f->ToolImportClick();
    EXPECT_EQ(b.dump("list3"), expected);

    // An unrelated edit in edit mode keeps the nameless row.
    f->tabList1Click();
    f->ToolEditClick(true);
    auto* m = f->model();
    // Any edit makes leaving edit mode rewrite the sheet. The row without a name must survive
    // that, unlike a wholly blank one, because it has a unit and a price.
    m->setData(m->index(8, 2), "900", Qt::EditRole);
    f->ToolEditClick(false);
    QStringList edited = expected;
    edited[8] = "Лак яхтный|л|900|2-1-1";
    EXPECT_EQ(b.dump("list1"), edited);
}
