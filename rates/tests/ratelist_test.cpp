/*
 * Checks the rate list logic below the panel: classifying rows by code and unit, choosing tables
 * and columns, filtering, renumbering, writing back, and working out brigade prices. A list is
 * read from the table named in the panel state, changed as a vector of rows, renumbered, and
 * written back as a whole, with the new ids returned in the same vector. The state's table names
 * are derived, so fixTables must run after the tab or brigade mode changes and before the next
 * read. Prices and coefficients travel as text with a decimal comma.
 */
#include "rates/tests/RatesFixture.h"

#include "rates/RateList.h"
#include "rates/RatesModel.h"

#include <QColor>

using namespace vort::rates;

// The two functions answer different questions. rateKind looks at the code and the unit,
// isKindHeading at the code alone.
TEST(RateKinds, CodesAndNamesGiveKindsAndHeadings)
{
    struct Case {
        const char* number;
        const char* unit;
        RateKind kind;
        bool heading;
    };
    // A code without a dash is a kind even when it has a unit, as "123" shows, yet three digits
    // are not a heading while one or two are. With a dash the unit decides: "пв" in either letter
    // case gives a sub-kind, and another unit or none gives a rate.
    const Case cases[] = {
        {"1", "", RateKind::Kind, true},         {"12", "", RateKind::Kind, true},
        {"1-2", "пв", RateKind::SubKind, false}, {"1-2", "ПВ", RateKind::SubKind, false},
        {"1-2", "Пв", RateKind::SubKind, false}, {"1-2", "шт", RateKind::Rate, false},
        {"1-2-4", "м2", RateKind::Rate, false},  {"1-3", "", RateKind::Rate, false},
        {"123", "м2", RateKind::Kind, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(rateKind(QString::fromUtf8(c.number), QString::fromUtf8(c.unit)), c.kind);
        EXPECT_EQ(isKindHeading(QString::fromUtf8(c.number)), c.heading);
    }
}

TEST(RateKinds, PanelHeadingsByMode)
{
    const auto mine = rateColumnLayout(RatesTab::MyPrice, false, false);
    EXPECT_EQ(mine.headings.mid(0, 4), (QStringList{"№ рас.", "Наименование работ", "Ед. изм.", "Цена"}));
    // Width 0 stands for a column that is not shown: 7 is the brigade price and 9 the narrow
    // column that the last argument turns on.
    EXPECT_EQ(mine.widths[7], 0);
    EXPECT_EQ(mine.widths[9], 0);
    const auto brig = rateColumnLayout(RatesTab::Price2, true, true);
    EXPECT_EQ(brig.headings[3], "Цена (зак.)");
    EXPECT_EQ(brig.headings[7], "Цена");
    EXPECT_EQ(brig.widths[7], 80);
    EXPECT_EQ(brig.widths[9], 18);
    // Brigade mode on "Мои расценки" keeps the plain heading.
    EXPECT_EQ(rateColumnLayout(RatesTab::MyPrice, true, false).headings[3], "Цена");
    // The name column gets what the others leave: 600 - 65 - 70 - 80 - 1 = 384.
    EXPECT_EQ(restWidth(mine, 600), 600 - 65 - 70 - 80 - 1);
    const auto mat = materialsColumnLayout();
    EXPECT_EQ(mat.headings[0], "№ п/п");
    EXPECT_EQ(mat.headings[1], "Наименование материала");
}

TEST(RateKinds, TablesByTabAndBrigadeMode)
{
    EXPECT_EQ(priceTableFor(RatesTab::MyPrice, false), "price1");
    EXPECT_EQ(priceTableFor(RatesTab::Price2, false), "price2");
    // Brigade mode on the second tab works on the first list, and the resource table has to switch
    // with it, or rates would be paired with the resources of the other list.
    EXPECT_EQ(priceTableFor(RatesTab::Price2, true), "price1");
    EXPECT_EQ(resTableFor(RatesTab::Price2, false), "resurs2");
    EXPECT_EQ(resTableFor(RatesTab::Price2, true), "resurs1");
    EXPECT_EQ(resTableFor(RatesTab::Server, false), "resurs_s");
    // Table and column names cannot be bound as SQL parameters, so they go through these checks,
    // which throw on text that is more than a name.
    EXPECT_THROW(checkedPriceTable("price1; DROP TABLE x"), vort::AppError);
    EXPECT_THROW(checkedValutaColumn("rub,id"), vort::AppError);
    EXPECT_EQ(valutaColumnFor(4), "tenge");
}

class RateListTest : public ::testing::Test {
protected:
    RatesBases b;
    TRatesPanelState st;
    void SetUp() override
    {
        // Prices are free text: "1 200,5" has a space between thousands and "300-400" is a range.
        // Reading must hand them over unchanged.
        b.addRates("price1", {{"1", "Стены", "", "", "1"},
                              {"1-1", "Штукатурка", "пв", "", "2"},
                              {"1-1-1", "Грунт", "м2", "50", "3"},
                              {"1-10", "Покраска", "ПВ", "", "4"},
                              {"1-10-1", "Краска", "м2", "1 200,5", "5"},
                              {"2", "Полы", "", "", "6"},
                              {"2-1", "Стяжка", "м2", "300-400", "7"}});
        st.fixTables();
    }
};

TEST_F(RateListTest, LoadSetsRowsByKindAndBuildsTheTree)
{
    // Stored prices on kind and sub-kind rows are not shown.
    b.price.exec("UPDATE price1 SET rub='99', edizm='x' WHERE edras='1'");
    // The last argument asks for the tree sections too; the tests that need just the rows pass
    // false.
    const auto d = readRateList(b.price, st, true);
    ASSERT_EQ(d.rows.size(), 7);
    // The stored 'x' and '99' are blanked on reading, because the code "1" makes the row a kind.
    EXPECT_EQ(d.rows[0].unit, "");
    EXPECT_EQ(d.rows[0].price, "");
    EXPECT_EQ(d.rows[1].unit, "пв");
    EXPECT_EQ(d.rows[1].price, "");
    EXPECT_EQ(d.rows[4].price, "1 200,5");
    EXPECT_EQ(d.rows[6].rec, "7");
    ASSERT_EQ(d.sections.size(), 2);
    EXPECT_EQ(d.sections[0].text(), "1 Стены");
    ASSERT_EQ(d.sections[0].children.size(), 2);
    EXPECT_EQ(d.sections[0].children[1].text(), "1-10 Покраска");
    // "Стяжка" is a rate directly under its kind, and only sub-kinds become children in the tree.
    EXPECT_TRUE(d.sections[1].children.isEmpty());
}

TEST_F(RateListTest, FilterByCodeIsBoundNotSpliced)
{
    st.filter = RasFilter::startingWith("edras", "1-1");
    // A plain text prefix: 1-1 also takes in 1-10 and 1-10-1, hence four rows. The section filter
    // of the proxy is the stricter one.
    EXPECT_EQ(readRateList(b.price, st, false).rows.size(), 4);
    st.filter = RasFilter::startingWith("edras", "1' OR '1'='1");
    EXPECT_EQ(readRateList(b.price, st, false).rows.size(), 0);
    // The wildcard is matched as a literal character; unescaped it would return the whole list.
    st.filter = RasFilter::startingWith("edras", "%");
    EXPECT_EQ(readRateList(b.price, st, false).rows.size(), 0);
}

TEST_F(RateListTest, SectionFiltersOfTheLocalList)
{
    TRatesModel model;
    TRatesFilterProxy proxy;
    proxy.setSourceModel(&model);
    model.setRates(readRateList(b.price, st, false).rows, RatesTab::MyPrice, false);
    // Reads codes through the proxy, so both the choice and the order of the visible rows are
    // compared.
    auto shown = [&] {
        QStringList s;
        for (int i = 0; i < proxy.rowCount(); ++i)
            s << proxy.index(i, 0).data().toString();
        return s;
    };
    EXPECT_EQ(proxy.rowCount(), 7);
    // Takes what lies under kind 1 and leaves out the heading row "1" itself.
    proxy.setSectionFilter(SectionFilter::kind(1));
    EXPECT_EQ(shown(), (QStringList{"1-1", "1-1-1", "1-10", "1-10-1"}));
    // The sub-kind 1-1 no longer shows 1-10 and its rates.
    proxy.setSectionFilter(SectionFilter::subKind("1-1"));
    EXPECT_EQ(shown(), (QStringList{"1-1", "1-1-1"}));
    proxy.setSectionFilter(SectionFilter::all());
    EXPECT_EQ(proxy.rowCount(), 7);
}

TEST(RatesModelLook, KindRowsKeepReadableTextUnderAnyTheme)
{
    TRatesModel model;
    model.setRates({RateRow{"1", "Стены", "", ""}, RateRow{"1-1", "Грунт", "м2", "50"}}, RatesTab::MyPrice, false);
    // A dark theme's white text must not land on the light kind background.
    EXPECT_EQ(model.index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0xE9, 0xF5, 0xED));
    EXPECT_EQ(model.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    // An invalid value makes the view fall back to its palette or style sheet. A fixed colour here
    // would break rates under one of the themes.
    EXPECT_FALSE(model.index(1, 1).data(Qt::ForegroundRole).isValid());  // rates follow the theme
    model.setDarkStyle(true);
    EXPECT_EQ(model.index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0x40, 0x5F, 0x63));
    EXPECT_EQ(model.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
}

// The part before the first space is the code, and a dash counts only there. "3 Электро-монтаж"
// therefore stays a kind, while "x-1" throws because its kind part is not a number.
TEST(RateList, TreeNodeTexts)
{
    auto c = parseSectionNode("1-10 Покраска стен");
    EXPECT_TRUE(c.isSubKind);
    EXPECT_EQ(c.code, "1-10");
    EXPECT_EQ(c.kindNumber, 1);
    EXPECT_EQ(c.name, "Покраска стен");
    // A kind whose name holds a dash is still a kind.
    c = parseSectionNode("3 Электро-монтаж");
    EXPECT_FALSE(c.isSubKind);
    EXPECT_EQ(c.code, "3");
    EXPECT_FALSE(parseSectionNode("   Все").isSubKind);
    EXPECT_THROW(parseSectionNode("x-1 Плохой"), vort::AppError);
}

TEST(RateList, RenumberingByKindsRatesAndSubKinds)
{
    struct Row {
        const char* name;
        const char* unit;
        const char* price;
        const char* number;  // expected
    };
    // Rates and sub-kinds are counted separately, so a rate directly under kind 1 and the first
    // sub-kind both get 1-1. A sub-kind restarts the rate count and a kind restarts both. Before
    // the first kind the number is 0. Units are compared without outer spaces or letter case, so
    // "ПВ " is a sub-kind and a row of blanks is a kind.
    const Row rows[] = {
        {"Rate before any kind", "м2", "5", "0-1"},
        {"Kind", "", "", "1"},
        {"Rate", "м2", "10", "1-1"},
        {"Sub", "пв", "", "1-1"},
        {"Rate", "шт", "1", "1-1-1"},
        {"Rate", "шт", "", "1-1-2"},  // a unit without a price is a rate
        {"", "", "", "typed"},        // empty name keeps its number
        {"Sub", "ПВ ", "", "1-2"},
        {"Rate", "м", "3", "1-2-1"},
        {"Kind", " ", " ", "2"},
        {"Rate", "м2", "7", "2-1"},
    };
    QVector<RateRow> list;
    for (const Row& r : rows)
        list.append(RateRow{"typed", r.name, r.unit, r.price});
    renumberRates(list);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].number, QString::fromUtf8(rows[i].number)) << "row " << i;
}

// Fills columns that a grid row does not carry, such as the other currencies and mat, to show
// whether a rewrite of the table loses them.
class WriteBackTest : public ::testing::Test {
protected:
    RatesBases b;
    TRatesPanelState st;
    void SetUp() override
    {
        b.price.exec("INSERT INTO price1 (edras,nameras,edizm,rub,dol,grn,br,tenge,rec,link,mat,koef) "
                     "values('1','Стены','','','','','','','1','','m1','')");
        b.price.exec("INSERT INTO price1 (edras,nameras,edizm,rub,dol,grn,br,tenge,rec,link,mat,koef) "
                     "values('1-1','Грунт','м2','50','1,5','20','2','300','2','35','m2','0,7')");
        b.price.exec("INSERT INTO price1 (edras,nameras,edizm,rub,dol,grn,br,tenge,rec,link,mat,koef) "
                     "values('1-2','Шпаклёвка','м2','80','2,5','30','3','400','3','56','m3','0,7')");
        st.fixTables();
    }
};

TEST_F(WriteBackTest, EditInsertDeleteThenReadEqualsTheGridAndKeepsOtherColumns)
{
    auto d = readRateList(b.price, st, false);
    QVector<RateRow> grid = d.rows;
    grid[1].price = "55";
    grid[1].name = "Грунтовка";
    // The new record is in the table at once, and its rec is one past the largest, 3 + 1 = 4. The
    // grid row must take over both rec and id, so that write-back can match it to that record.
    const NewRate n = insertRateRow(b.price, "price1");
    EXPECT_EQ(n.rec, "4");
    grid.insert(1, RateRow{"", "Новая", "шт", "10", n.rec, "", n.id});
    // After the insertion at index 1, index 3 holds the former last row, rec 3. It has to leave
    // both the table and the vector.
    deleteRateRow(b.price, "price1", grid[3].id);
    grid.remove(3);
    // Numbers are set before writing, since the codes in the vector are what gets stored: the new
    // row becomes 1-1 and "Грунтовка" moves to 1-2.
    renumberRates(grid);
    writeRateList(b.price, "price1", "rub", false, grid);

    const auto back = readRateList(b.price, st, false).rows;
    ASSERT_EQ(back.size(), grid.size());
    for (int i = 0; i < grid.size(); ++i) {
        EXPECT_EQ(back[i].number, grid[i].number);
        EXPECT_EQ(back[i].name, grid[i].name);
        EXPECT_EQ(back[i].unit, grid[i].unit);
        EXPECT_EQ(back[i].price, grid[i].price);
        EXPECT_EQ(back[i].rec, grid[i].rec);
        EXPECT_EQ(back[i].id, grid[i].id);  // the grid got the new ids
    }
    // The write named just the rouble column; the other currencies, mat and link must come through
    // from the old record with the same rec.
    EXPECT_EQ(b.text(b.price, "SELECT dol || '|' || tenge || '|' || mat || '|' || link FROM price1 WHERE rec='2'"),
              "1,5|300|m2|35");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM price1 WHERE rec='3'"), "0");
    EXPECT_EQ(b.text(b.price, "SELECT edras FROM price1 WHERE rec='4'"), "1-1");
}

TEST_F(WriteBackTest, BrigadeColumnWrittenOnlyWhileShown)
{
    st.brigadeMode = true;
    st.tab = RatesTab::Price2;
    st.fixTables();
    auto grid = readRateList(b.price, st, false).rows;
    ASSERT_EQ(grid[1].link, "35");
    grid[1].link = "40";
    // The flag says that the rows carry brigade prices. With it the edited link replaces 35.
    writeRateList(b.price, "price1", "rub", true, grid);
    EXPECT_EQ(b.text(b.price, "SELECT link FROM price1 WHERE rec='2'"), "40");
    st.brigadeMode = false;
    st.tab = RatesTab::MyPrice;
    auto plain = readRateList(b.price, st, false).rows;
    // Outside brigade mode the link is not read, so the rows hold blanks. Writing them without the
    // flag keeps the stored 40; with it they would wipe the column.
    EXPECT_TRUE(plain[1].link.isEmpty());
    writeRateList(b.price, "price1", "rub", false, plain);
    EXPECT_EQ(b.text(b.price, "SELECT link FROM price1 WHERE rec='2'"), "40");
}

TEST_F(WriteBackTest, AFailedRewriteLeavesTheOldList)
{
    auto grid = readRateList(b.price, st, false).rows;
    grid[1].name = "Испорчено";
    // The failure comes after the table was dropped and the first row written.
    auto failing = [](int done, int) {
        // The callback is told how many rows are done and throws after the first, which stops the
        // rewrite halfway.
        if (done >= 1)
            throw vort::AppError("disk full");
    };
    EXPECT_THROW(writeRateList(b.price, "price1", "rub", false, grid, failing), vort::AppError);
    // The old name, the row count and a column outside the grid are all back, so the dropped table
    // and the partial new one were undone together.
    EXPECT_EQ(b.text(b.price, "SELECT nameras FROM price1 WHERE rec='2'"), "Грунт");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM price1"), "3");
    EXPECT_EQ(b.text(b.price, "SELECT mat FROM price1 WHERE rec='3'"), "m3");
}

TEST(RateList, NextRecSkipsWordsAndCountsLeftResources)
{
    RatesBases b;
    b.addRates("price2", {{"1-1", "a", "м", "1", "1"}, {"1-2", "b", "м", "1", "5"}, {"1-3", "c", "м", "1", "слово"}});
    // The largest number among the rec values is 5, so 6 comes next; the word is passed over.
    EXPECT_EQ(nextRec(b.price, "price2"), 6);
    // Resources of a deleted rate with the largest rec stay: the next rec goes past them.
    b.addResource("resurs2", "9", "Цемент", "кг", "10", "2");
    // Reusing 9 would hand the left-over cement to a new rate. The lists are counted apart, so the
    // empty price1 still starts at 1.
    EXPECT_EQ(nextRec(b.price, "price2"), 10);
    EXPECT_EQ(nextRec(b.price, "price1"), 1);
}

TEST(RateList, ClearingOneListKeepsTheOther)
{
    RatesBases b;
    b.addRates("price1", {{"1-1", "a", "м", "1", "1"}});
    b.addRates("price2", {{"1-1", "b", "м", "1", "1"}});
    b.addResource("resurs1", "1", "x", "", "", "");
    b.addResource("resurs2", "1", "y", "", "", "");
    EXPECT_TRUE(resourceTableHasRows(b.price, "resurs2"));
    // Takes the price table and its resource table as a pair; the same rec exists in both lists,
    // so clearing by rec alone would show up in the counts below.
    clearRateList(b.price, "price2", "resurs2");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM price2"), "0");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM resurs2"), "0");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM price1"), "1");
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM resurs1"), "1");
}

TEST(Brigade, PricesRoundHalfToEven)
{
    struct Case {
        const char* price;
        const char* koef;
        const char* link;
    };
    // A half goes to the even neighbour: 842,5 gives 842 and 843,5 gives 844. From a range the
    // first number is used, 1200,50 * 0,7 = 840,35, so 840. A price that is not a number gives 0,
    // whereas a coefficient that is not one throws.
    const Case cases[] = {
        {"1685", "0,5", "842"},         // 842,5
        {"1205", "0,7", "844"},         // 843,5 (0,7 is not exact in binary)
        {"4212,5", "0,2", "842"},       // 842,5
        {"1 200,50-1 500", "0,7000", "840"},
        {"1203,6", "0,7", "843"},       // 842,52
        {"слово", "0,7", "0"},
        {"1.5", "1", "2"},              // 1,5 -> 2
        {"2,5", "1", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(brigadePrice(QString::fromUtf8(c.price), QString::fromUtf8(c.koef)), c.link);
    }
    EXPECT_THROW(brigadePrice("100", "abc"), vort::AppError);
}

TEST(Brigade, FillsOnlyMissingKoefAndLink)
{
    RatesBases b;
    // One row for each case: nothing filled in, both values already there, a "пв" row that is
    // skipped in spite of its price, a rate without a price, and a rate without rec, which is
    // still filled with 200 * 0,7 = 140.
    b.price.exec("INSERT INTO price1 (edras,nameras,edizm,rub,rec,koef,link) values"
                 "('1-1','a','м2','1 200,50-1 500','1','',''),"
                 "('1-2','b','м2','100','2','0,5','77'),"
                 "('1-3','c','пв','100','3','',''),"
                 "('1-4','d','м2','','4','',''),"
                 "('1-5','e','м2','200','','','')");
    updateSqlPriceBrig(b.price, "rub", "0,7000");
    EXPECT_EQ(b.text(b.price, "SELECT koef || '|' || link FROM price1 WHERE rec='1'"), "0,7000|840");
    EXPECT_EQ(b.text(b.price, "SELECT koef || '|' || link FROM price1 WHERE rec='2'"), "0,5|77");
    EXPECT_EQ(b.text(b.price, "SELECT koef || '|' || link FROM price1 WHERE rec='3'"), "|");
    EXPECT_EQ(b.text(b.price, "SELECT koef || '|' || link FROM price1 WHERE rec='4'"), "|");
    EXPECT_EQ(b.text(b.price, "SELECT koef || '|' || link FROM price1 WHERE edras='1-5'"), "0,7000|140");
    // A default coefficient that does not read writes nothing at all.
    b.price.exec("UPDATE price1 SET koef='', link=''");
    EXPECT_THROW(updateSqlPriceBrig(b.price, "rub", "abc"), vort::AppError);
    EXPECT_EQ(b.text(b.price, "SELECT count(*) FROM price1 WHERE koef<>'' OR link<>''"), "0");
}

// The reverse calculation: 140 / 200 = 0,7. A brigade price of 0 gives an empty coefficient. A
// range has no single divisor and throws, although brigadePrice accepts one.
TEST(Brigade, EditedBrigadePriceGivesTheCoefficient)
{
    EXPECT_EQ(koefFromBrigadePrice("200", "140"), "0,7");
    EXPECT_EQ(koefFromBrigadePrice("200", "0"), "");
    EXPECT_THROW(koefFromBrigadePrice("100-200", "50"), vort::AppError);
}

TEST(RateList, MaterialsGroupTreeChoice)
{
    auto m = listBoxMatChoice("2-3 Краски", 5);
    EXPECT_TRUE(m.subGroup);
    // For a sub-group the drop-down index is the group number at the start of the code, not the 5
    // passed in.
    EXPECT_EQ(m.comboIndex, 2);
    EXPECT_EQ(m.filter.sql(), "nummat LIKE ? ESCAPE '\\'");
    // The dash before the wildcard keeps 2-30 out of sub-group 2-3.
    EXPECT_EQ(m.filter.params(), QVariantList{"2-3-%"});
    EXPECT_TRUE(m.gridFilter.accepts("2-3"));
    EXPECT_FALSE(m.gridFilter.accepts("2-30"));
    m = listBoxMatChoice("4 Сухие смеси", 4);
    EXPECT_FALSE(m.subGroup);
    EXPECT_EQ(m.comboIndex, 4);
    // Choosing a whole group puts no condition on the query.
    EXPECT_TRUE(m.filter.all());
}
