/*
 * Drives the material sheets and the stock list without a window: rows are read from a table,
 * changed as a grid would change them, renumbered and written back, and the table is then dumped
 * as text and compared. A row's kind is not stored but follows from its cells, and its number, its
 * place in the group tree and the question asked before deleting it all depend on that kind. The
 * rewrite tests call renumber before rewriteSheet, so that the stored numbers are those of the new
 * order.
 */
#include "stock/tests/StockFixture.h"

#include "platform/Errors.h"

#include <QFile>

using namespace vort;
using namespace vort::stock;

namespace {

// The number stays empty and the id is 0, as for a row not yet in the table. value() gives an
// empty string for a cell the list lacks, so a short list is no error.
QVector<ListMatRow> gridRows(const QVector<QStringList>& cells)
{
    QVector<ListMatRow> rows;
    for (const auto& c : cells)
        rows.push_back({c.value(0), c.value(1), c.value(2), {}, 0});
    return rows;
}

QStringList numbers(const QVector<ListMatRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.num;
    return out;
}

} // namespace

// treeOfStored keeps the numbers as stored: the third group stays 10 here, while renumber would
// make it 3.
TEST(ListMatRead, RowsInOrderWithKindsAndTree)
{
    StockBase b;
    b.fill("list2", sampleSheet());
    const auto rows = readSheet(b.db, "list2");
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0].name, "Сухие смеси");
    EXPECT_TRUE(rows[0].unit.isEmpty());
    EXPECT_EQ(rows[2].unit, "пв");
    EXPECT_TRUE(rows[2].price.isEmpty());
    EXPECT_EQ(rows[3].price, "520,50");
    EXPECT_GT(rows[3].id, 0);

    const GroupTree t = treeOfStored(rows);
    EXPECT_EQ(t.comboItems(), QStringList({"   Все", "1 Сухие смеси", "2 Краски", "10 Группа 10"}));
    ASSERT_EQ(t.groups[0].subLabels, QStringList({"1-1 Шпаклёвки"}));
    EXPECT_TRUE(t.groups[1].subLabels.isEmpty());

    EXPECT_TRUE(readSheet(b.db, "list1").isEmpty());
    // SQL cannot bind a table name as a parameter, so readSheet has to refuse a name that is not a
    // plain sheet name.
    EXPECT_THROW(readSheet(b.db, "list1; DROP TABLE list2"), AppError);
}

// The third row has neither name nor number, only a unit and a price. It must stay out of the
// group tree and still be counted: after "1-1" it becomes "1-2".
TEST(ListMatRead, RowsStoredWithoutANumberAreMaterialsAndSurviveTheRewrite)
{
    // As an older import stored the second line of a name merged over two rows.
    StockBase b;
    b.fill("list1", {{"Смеси", "", "", "1"},
                     {"Клей", "мешок 25 кг", "450", "1-1"},
                     {"", "мешок 5 кг", "120", ""},
                     {"Краски", "", "", "2"},
                     {"Эмаль", "л", "300", "2-1"}});
    auto rows = readSheet(b.db, "list1");
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[2].unit, "мешок 5 кг");
    EXPECT_EQ(rows[2].price, "120");
    EXPECT_EQ(treeOfStored(rows).comboItems(), QStringList({"   Все", "1 Смеси", "2 Краски"}));

    // Edit mode's rewrite after an unrelated edit numbers it and keeps it.
    rows[4].price = "310";
    renumber(rows);
    rewriteSheet(b.db, "list1", rows);
    EXPECT_EQ(b.dump("list1"), QStringList({"Смеси|||1", "Клей|мешок 25 кг|450|1-1", "|мешок 5 кг|120|1-2",
                                            "Краски|||2", "Эмаль|л|310|2-1"}));
}

// The result leaves out the group's own heading: group 1 starts at row 0 and gives 1, 2 and 3. A
// bare prefix comparison would let "1" take the rows of "10" too. 0 means no filter.
TEST(ListMatRead, GroupFilterNeverMatchesLongerGroupNumbers)
{
    StockBase b;
    b.fill("list1", sampleSheet());
    const auto rows = readSheet(b.db, "list1");
    EXPECT_EQ(groupFilterRows(rows, 1), QVector<int>({1, 2, 3}));
    EXPECT_EQ(groupFilterRows(rows, 10), QVector<int>({7, 8}));
    EXPECT_EQ(groupFilterRows(rows, 0).size(), rows.size());
    EXPECT_TRUE(groupFilterRows(rows, 4).isEmpty());
}

// In LIKE, % stands for any run of characters and _ for any single one, so both "50%" and "5_0"
// would also find "Раствор 500" if left unescaped. The quote in "O'B" would end a string literal
// if the word were pasted into the statement. Spaces around the word are dropped.
TEST(ListMatRead, WordFilterIsBoundAndTakesPercentLiterally)
{
    StockBase b;
    b.fill("list1", sampleSheet());
    b.fill("list1", {{"Клей 5_0", "кг", "10", "0-3"}, {"O'Brien", "шт", "1", "0-4"}});
    struct Case {
        QString word;
        QStringList names;
    };
    const Case cases[] = {
        {"50%", {"Раствор 50%"}},
        {"Раствор", {"Раствор 50%", "Раствор 500"}},
        {"раствор", {}},  // Cyrillic case counts, as the box's hint says
        {"5_0", {"Клей 5_0"}},
        {"O'B", {"O'Brien"}},
        {"  Эмаль ", {"Эмаль"}},
        {"%", {"Раствор 50%"}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const auto& r : readSheet(b.db, "list1", c.word))
            got << r.name;
        EXPECT_EQ(got, c.names) << c.word.toStdString();
    }
    EXPECT_EQ(b.dump("list1").size(), 11);
}

// Materials and subgroups have separate counters within a group, so the second case gives 1-1
// twice: to the material right under the group, then to the subgroup. Materials after a subgroup
// extend its number. Rows ahead of the first group go under 0. A blank row gets no number and uses
// none up.
TEST(ListMatRenumber, Table)
{
    struct Case {
        QVector<QStringList> cells;
        QStringList nums;
    };
    const QStringList G{"Группа", "", ""}, S{"Подгруппа", "пв", ""}, M{"Материал", "шт", "1"};
    const Case cases[] = {
        {{M, M}, {"0-1", "0-2"}},
        {{G, M, S, M, M, G, M}, {"1", "1-1", "1-1", "1-1-1", "1-1-2", "2", "2-1"}},
        {{S, M, G, S, S, M}, {"0-1", "0-1-1", "1", "1-1", "1-2", "1-2-1"}},
        {{G, {"", "", ""}, M}, {"1", "", "1-1"}},
        {{{"ПВ в верхнем", " ПВ ", ""}, M}, {"0-1", "0-1-1"}},
        // A row without a name but with a unit or a price is a material (a name cell merged
        // over two rows); only a wholly blank row is skipped.
        {{G, M, {"", "мешок 5 кг", "120"}, {"", "", "7"}, {"", "  ", " "}, S, {"", "л", ""}},
         {"1", "1-1", "1-2", "1-3", "", "1-1", "1-1-1"}},
    };
    for (const Case& c : cases) {
        auto rows = gridRows(c.cells);
        renumber(rows);
        EXPECT_EQ(numbers(rows), c.nums);
    }
}

// With twelve groups the one-digit numbers get a leading space to line up with "10". The stored
// sheet with three groups, one of them numbered 10, gets no such space, so the padding does not
// follow the largest number.
TEST(ListMatRenumber, TwelveGroupsLabelAndTree)
{
    QVector<QStringList> cells;
    for (int i = 1; i <= 12; ++i)
        cells << QStringList{QStringLiteral("Г%1").arg(i), "", ""} << QStringList{"Подгр", "пв", ""};
    auto rows = gridRows(cells);
    const GroupTree t = renumber(rows);
    const QStringList items = t.comboItems();
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items[0], "Все");
    EXPECT_EQ(items[1], " 1 Г1");
    EXPECT_EQ(items[9], " 9 Г9");
    EXPECT_EQ(items[10], "10 Г10");
    EXPECT_EQ(items[12], "12 Г12");
    // Each group takes two rows, so group 12 sits at index 2 * 11 = 22 and its subgroup at 23.
    EXPECT_EQ(rows[22].num, "12");
    EXPECT_EQ(rows[23].num, "12-1");
    EXPECT_EQ(t.groups[11].subLabels, QStringList({"12-1 Подгр"}));
}

// The id links a grid row to its table row: known rows keep theirs, a row with id 0 is inserted
// and gets its new id written back, and a stored id missing from the grid is deleted. The blank
// last row is not stored and keeps 0.
TEST(ListMatRewrite, KeepsIdsOfKeptRowsAndReplacesInOrder)
{
    StockBase b;
    b.fill("list1", sampleSheet());
    auto rows = readSheet(b.db, "list1");
    const qint64 keptId = rows[1].id;
    const qint64 goneId = rows[5].id;
    rows.remove(5);                                  // "Эмаль" left out of the grid
    rows.insert(1, ListMatRow{"Новый", "шт", " 15 ", {}, 0});
    // The insert at 1 moved "Штукатурка" to index 2, which is where keptId is looked for below.
    rows[2].price = "460";
    rows.push_back(ListMatRow{});                        // an appended row left empty
    renumber(rows);
    rewriteSheet(b.db, "list1", rows);

    EXPECT_EQ(b.dump("list1"),
              QStringList({"Сухие смеси|||1", "Новый|шт|15|1-1", "Штукатурка|мешок|460|1-2", "Шпаклёвки|пв||1-1",
                           "Финишная|мешок|520,50|1-1-1", "Краски|||2", "Группа 10|||3", "Раствор 50%|м3|3200|3-1",
                           "Раствор 500|м3|3300|3-2"}));
    EXPECT_EQ(rows[2].id, keptId);
    EXPECT_GT(rows[1].id, 0);
    EXPECT_EQ(rows.last().id, 0);
    EXPECT_FALSE(b.db.scalar("SELECT 1 FROM list1 WHERE id=?", {goneId}).isValid());
    // The grid's keys are those of the table.
    const auto back = readSheet(b.db, "list1");
    // back is one row shorter than rows, which still ends with the blank one, so the loop runs
    // over back.
    for (int i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i].id, rows[i].id);
}

// The callback throws once writing has begun, so the rewrite must be undone as a whole, ids
// included. The new row's id must stay 0 too: an id left from an undone insert would make the next
// save take the row for a stored one.
TEST(ListMatRewrite, FailureHalfwayLeavesTheTable)
{
    StockBase b;
    b.fill("list1", sampleSheet());
    const QStringList before = b.dump("list1");
    const QStringList ids = b.ids("list1");
    auto rows = readSheet(b.db, "list1");
    rows.prepend(ListMatRow{"Первый", "шт", "1", {}, 0});
    renumber(rows);
    EXPECT_THROW(rewriteSheet(b.db, "list1", rows, [](int i) {
                     if (i == 4)
                         throw AppError("сбой");
                 }),
                 AppError);
    EXPECT_EQ(b.dump("list1"), before);
    EXPECT_EQ(b.ids("list1"), ids);
    EXPECT_EQ(rows[0].id, 0);
}

// With several rows, the last heading in the selection decides the wording: group then subgroup
// asks about a subgroup, the reverse order about a group. A material after them changes nothing.
TEST(ListMatDelete, QuestionTable)
{
    // A unit alone makes a material, so unitOnly gets the plain question without having a price.
    const ListMatRow mat{"Цемент", "кг", "10", {}, 1}, group{"Группа", "", "", {}, 2}, sub{"Подгр", "ПВ", "", {}, 3},
        unitOnly{"Нечто", "шт", "", {}, 4};
    struct Case {
        QVector<ListMatRow> sel;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {{mat}, "Удаление строки", "Удалить запись?"},
        {{unitOnly}, "Удаление строки", "Удалить запись?"},
        {{group}, "Удаление строки", "Удалить название группы?"},
        {{sub}, "Удаление строки", "Удалить название подгруппы?"},
        {{mat, mat}, "Удаление строк", "Удалить выделенные строки?"},
        {{mat, group}, "Удаление строк", "Среди выделенных строк имеется название группы. Удалить выделенные строки?"},
        {{group, sub, mat}, "Удаление строк",
         "Среди выделенных строк имеется название подгруппы. Удалить выделенные строки?"},
        {{sub, group}, "Удаление строк", "Среди выделенных строк имеется название группы. Удалить выделенные строки?"},
    };
    for (const Case& c : cases) {
        const Question q = deleteQuestion(c.sel);
        EXPECT_EQ(q.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(q.text, QString::fromUtf8(c.text));
    }
}

// Rows go by id, and a deleted group heading does not take its materials along: 9 - 2 = 7.
TEST(ListMatDelete, RowsAndClearGoToTheBase)
{
    StockBase b;
    b.fill("list3", sampleSheet());
    const auto rows = readSheet(b.db, "list3");
    deleteRows(b.db, "list3", {rows[0].id, rows[4].id});
    EXPECT_EQ(b.dump("list3").size(), 7);
    EXPECT_TRUE(sheetHasRows(b.db, "list3"));
    clearSheet(b.db, "list3");
    EXPECT_FALSE(sheetHasRows(b.db, "list3"));
}

// The table is recreated without the dataoffs column, and readStock has to add it. In stock rows
// num carries the quantity, not a list number.
TEST(ListMatStock, UpgradeAndShownPrice)
{
    StockBase b;
    b.db.exec("DROP TABLE storage");
    b.db.exec("CREATE TABLE storage (id INTEGER PRIMARY KEY AUTOINCREMENT, data DATE, namemat TEXT, edizm TEXT, "
              "kolvo TEXT, price TEXT, summa TEXT, minlimit TEXT, client TEXT, note TEXT)");
    b.db.exec("INSERT INTO storage (namemat,edizm,kolvo,price) values('Цемент','кг','8','100,00')");
    auto rows = readStock(b.db, StoreMode::Warehouse);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].price, "100");
    EXPECT_EQ(rows[0].num, "8");
    EXPECT_TRUE(b.db.columns("storage").contains("dataoffs"));

    // The warehouse shows (and sells at) the purchase price, the shop its sale price when set.
    struct Case {
        const char *price, *sale, *warehouse, *shop;
    };
    // Whole amounts lose their decimals, "12,50" keeps them, and text that is no number is shown
    // as it is. A blank sale price counts as unset, but one below the purchase price (300 against
    // 320) still applies in the shop.
    const Case cases[] = {{"100", "", "100", "100"},        {"100", "150,00", "100", "150"},
                          {"99,5", " ", "99,5", "99,5"},    {"12,50 ", "", "12,50", "12,50"},
                          {"abc", "", "abc", "abc"},        {"320", "300", "320", "300"}};
    for (const Case& c : cases) {
        EXPECT_EQ(stockPriceText(c.price, c.sale, StoreMode::Warehouse), QString::fromUtf8(c.warehouse)) << c.price;
        EXPECT_EQ(stockPriceText(c.price, c.sale, StoreMode::Shop), QString::fromUtf8(c.shop)) << c.price;
    }
}

// The repeated "два" keeps its first place instead of moving to the end, and the sixth distinct
// word pushes out the oldest, "один".
TEST(ListMatWords, FiveNewestAndEncoding)
{
    vort::test::TempDir dir;
    const QString path = dir.file("filter mat.txt");
    // A missing file is no error but an empty optional, to be tested before its words are used.
    EXPECT_FALSE(readWordList(path).has_value());

    WordList list;
    for (const char* w : {"один", "два", "три", "два", "четыре", "пять", "шесть"})
        addWord(list, QString::fromUtf8(w));
    EXPECT_EQ(list.words, QStringList({"два", "три", "четыре", "пять", "шесть"}));
    writeWordList(path, list);
    // The raw bytes are checked because reading back through readWordList would not show which
    // encoding is on disk.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.startsWith("\xE4\xE2\xE0"));  // "два" in Windows-1251
    EXPECT_EQ(readWordList(path)->words, list.words);

    // A word Windows-1251 cannot keep turns the file into UTF-8 with a BOM, and it stays so.
    addWord(list, QString::fromUtf8("плитка 30×30 ✓"));
    writeWordList(path, list);
    auto back = readWordList(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->utf8);
    EXPECT_EQ(back->words.last(), QString::fromUtf8("плитка 30×30 ✓"));
    addWord(*back, "цемент");
    writeWordList(path, *back);
    EXPECT_TRUE(readWordList(path)->utf8);
}
