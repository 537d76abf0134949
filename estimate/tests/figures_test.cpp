// What one edit changes when the figures are kept from the last edit: its sub-section's,
// section's and the document's totals, the numbering, each rate's materials, the material parts
// of the layout with cost parts, and the price base read again once it changed.
#include "estimate/GridEdit.h"
#include "estimate/InWord.h"
#include "estimate/Sections.h"
#include "estimate/Totals.h"
#include "estimate/tests/DbFixture.h"
#include "estimate/tests/GridFixture.h"
#include "platform/NumText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vort::estimate;

namespace {

// An item row with its quantity, price and sum, and its rate when given.
void item(TDocGrid& g, int r, const char* qty, const char* price, const char* ras = "", const char* table = "")
{
    g.setCell(TDocGrid::ColName, r, QStringLiteral("работа"));
    g.setCell(TDocGrid::ColQty, r, QString::fromUtf8(qty));
    g.setCell(TDocGrid::ColPrice, r, QString::fromUtf8(price));
    g.setCell(TDocGrid::ColIdRas, r, QString::fromUtf8(ras));
    g.setCell(TDocGrid::ColNamePrice, r, QString::fromUtf8(table));
    // This state is dropped on return, so only what the edit leaves in the grid reaches the test.
    TDocState st;
    editCellDone(g, st, TDocGrid::ColQty, r);
}

// Unlike item, works on the test's own state, so the edit and the later recalculation share it.
void setQty(TDocGrid& g, TDocState& st, int r, const char* qty)
{
    g.setCell(TDocGrid::ColQty, r, QString::fromUtf8(qty));
    editCellDone(g, st, TDocGrid::ColQty, r);
}

QString sumOf(const TDocGrid& g, int r)
{
    return g.cell(TDocGrid::ColSum, r);
}

// Gives the stored text, compared as written; a material with no row gives an empty string.
QString kolvo(DocBases& b, const char* name)
{
    return b.smeta.scalar(QStringLiteral("SELECT kolvo FROM materials WHERE namemat=?"), {QString::fromUtf8(name)})
        .toString();
}

} // namespace

TEST(KeptFigures, QuantityEditReachesItsSubSectionSectionAndDocumentTotals)
{
    DocBases b;
    // Adds 20 percent on top of the works: 1430 x 1,2 = 1716 in the document total checked below.
    b.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"), QStringLiteral("0"));
    // Rows count from 2: the sub-section in row 3 has items 4 and 5 and its total in 6, the one in
    // row 7 has item 8 and its total in 9, and row 10 totals section 1. Section 2 starts in row
    // 11, with item 12 and its total in 13.
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"bp", "§ 1.1. a", ""}, {"", "", ""}, {"", "", ""},
                           {"ip", "", ""}, {"bp", "§ 1.2. b", ""}, {"", "", ""}, {"ip", "", ""},
                           {"ir", "", ""}, {"br", "РАЗДЕЛ 2. B", ""}, {"", "", ""}, {"ir", "", ""}});
    item(g, 4, "2", "100");
    item(g, 5, "1", "50");
    item(g, 8, "3", "10");
    item(g, 12, "1", "1000");
    TDocState st;
    TInWord words;
    SetNumRazdel(g, st);
    Calculated1(g, b.smeta, st, words);
    // 2 x 100 + 1 x 50 = 250; with the 3 x 10 of row 8 the section comes to 280.
    EXPECT_EQ(sumOf(g, 6), "250,00");
    EXPECT_EQ(sumOf(g, 10), "280,00");
    EXPECT_EQ(sumOf(g, 13), "1000,00");

    // The first item of § 1.1: its sub-section, the section total two sub-sections further on,
    // the works and the document total with VAT; section 2 stays.
    setQty(g, st, 4, "3,5");
    SetNumRazdel(g, st);
    Calculated1(g, b.smeta, st, words);
    // 3,5 x 100 = 350, and the 50 of row 5 makes 400. Adding 30 from § 1.2 gives 430 for the
    // section, and 1000 from section 2 gives works of 1430.
    EXPECT_EQ(sumOf(g, 4), "350,00");
    EXPECT_EQ(sumOf(g, 6), "400,00");
    EXPECT_EQ(g.cell(TDocGrid::ColItogo, 6), "400,00");
    EXPECT_EQ(sumOf(g, 9), "30,00");
    EXPECT_EQ(sumOf(g, 10), "430,00");
    EXPECT_EQ(sumOf(g, 13), "1000,00");
    EXPECT_TRUE(st.worksTotal == 1430.0L);
    EXPECT_TRUE(st.documentTotal == 1716.0L);

    // A row that stops counting (renamed into a total by hand) and one cleared.
    g.setCell(TDocGrid::ColName, 8, QStringLiteral("Итого вручную"));
    // The rename above went through setCell with no editCellDone, so the recalculation has to
    // notice the write by itself. Row 8 takes its 30 out of § 1.2 and section 1 falls to 400; the
    // empty quantity leaves section 2 at 0, so the works are 400 as well.
    setQty(g, st, 12, "");
    Calculated1(g, b.smeta, st, words);
    EXPECT_EQ(sumOf(g, 9), "0,00");
    EXPECT_EQ(sumOf(g, 10), "400,00");
    EXPECT_EQ(sumOf(g, 13), "0,00");
    EXPECT_TRUE(st.worksTotal == 400.0L);
}

TEST(KeptFigures, NumberingFollowsHeadingsAndKindsOnly)
{
    // Rows 2 and 6 are the section headings, 4 and 7 their totals, 3 and 5 plain items.
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"", "w", "1"}, {"ir", "", ""}, {"", "x", "1"},
                           {"br", "РАЗДЕЛ 2. B", ""}, {"ir", "", ""}});
    TDocState st;
    SetNumRazdel(g, st);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 6), "РАЗДЕЛ 2. B");
    EXPECT_TRUE(st.AddModeSection);

    // An item edit leaves the headings and the add mode as numbering left them.
    st.AddModeSection = false;
    g.setCell(TDocGrid::ColName, 3, QStringLiteral("штукатурка"));
    editCellDone(g, st, TDocGrid::ColName, 3);
    // The flag was cleared by hand above, so true here shows that the edit put back what numbering
    // had set.
    EXPECT_TRUE(st.AddModeSection);

    // A heading typed over is numbered again; a row made a section moves the numbers after it.
    g.setCell(TDocGrid::ColName, 2, QStringLiteral("кухня"));
    editCellDone(g, st, TDocGrid::ColName, 2);
    // The test typed a bare word and did not call SetNumRazdel: the edit itself added the number
    // and the upper case.
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), "РАЗДЕЛ 1. КУХНЯ");
    g.setCell(TDocGrid::ColKind, 5, KindSection);
    SetNumRazdel(g, st);
    // Row 5 was the item "x". As a heading it takes number 2, so the old section 2 becomes 3, and
    // the caption of its total row has to follow.
    EXPECT_EQ(g.cell(TDocGrid::ColName, 5), "РАЗДЕЛ 2. X");
    EXPECT_EQ(g.cell(TDocGrid::ColName, 6), "РАЗДЕЛ 3. B");
    EXPECT_EQ(g.cell(TDocGrid::ColName, 7), "Итого по разделу 3");
}

TEST(KeptFigures, RateMaterialsFollowQuantitiesAndRowsChangingRate)
{
    DocBases b;
    // One material under three rates. Number 1 occurs in both tables with different norms, so a
    // rate is told apart by its table and number together.
    b.resource(QStringLiteral("resurs1"), QStringLiteral("1"), QStringLiteral("Цемент"), QStringLiteral("0,5"));
    b.resource(QStringLiteral("resurs1"), QStringLiteral("2"), QStringLiteral("Цемент"), QStringLiteral("1"));
    b.resource(QStringLiteral("resurs2"), QStringLiteral("1"), QStringLiteral("Цемент"), QStringLiteral("10"));
    TDocGrid g;
    g.setDataRowCount(3);
    item(g, 2, "2", "10", "1", "resurs1");
    item(g, 3, "3", "10", "2", "resurs1");
    item(g, 4, "1", "10", "1", "resurs2");
    TDocState st;
    SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("1"), QStringLiteral("resurs1"));
    // 2 x 0,5 + 3 x 1 + 1 x 10 = 14: the call names one rate, but the quantity takes in the other
    // rates that use the same material.
    EXPECT_EQ(kolvo(b, "Цемент"), "14");

    struct Step {
        int row, col;
        const char* text;
        const char* kolvo;
    };
    // The steps build on each other, so their order matters. After the fourth, rows 3 and 4 count
    // for rate 1 with 5 + 1 = 6, and 6 x 0,5 = 3; the fifth takes the rate from row 3 and leaves 1
    // x 0,5.
    const Step steps[] = {
        {3, TDocGrid::ColQty, "5", "16"},                // 2 x 0,5 + 5 x 1 + 1 x 10
        {3, TDocGrid::ColIdRas, "1", "13,5"},            // row 3 now counts for rate 1: 7 x 0,5 + 10
        {4, TDocGrid::ColNamePrice, "resurs1", "4"},     // and row 4 too: 8 x 0,5
        {2, TDocGrid::ColQty, "", "3"},                  // an empty quantity counts nothing
        {3, TDocGrid::ColIdRas, "", "0,5"},
    };
    for (const Step& s : steps) {
        // A step lists its row first, but setCell takes the column first.
        g.setCell(s.col, s.row, QString::fromUtf8(s.text));
        editCellDone(g, st, s.col, s.row);
        SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("1"), QStringLiteral("resurs1"));
        EXPECT_EQ(kolvo(b, "Цемент"), QString::fromUtf8(s.kolvo)) << s.row << " " << s.text;
    }
    // The row of the only consumer emptied: the material goes.
    setQty(g, st, 4, "0");
    SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("1"), QStringLiteral("resurs1"));
    // By now row 2 has no quantity and row 3 no rate, so row 4 was the last to use the material.
    // An invalid scalar means the table has no row at all, not a row with quantity 0.
    EXPECT_FALSE(b.smeta.scalar(QStringLiteral("SELECT 1 FROM materials")).isValid());
}

TEST(KeptFigures, PriceBaseChangedSinceIsReadAgain)
{
    struct Case {
        const char* what;
        bool otherConnection;
        const char* sql;
        const char* kolvo;
    };
    // The item's quantity is 2 throughout: norm 3 gives 6, norm 4 gives 8, and a second resource
    // row of norm 1 gives 2 x (1 + 1) = 4. With the table dropped, the quantity written before
    // stays at 2.
    const Case cases[] = {
        {"norm changed here", false, "UPDATE resurs1 SET norma='3' WHERE name='Песок'", "6"},
        {"norm changed by another connection", true, "UPDATE resurs1 SET norma='4' WHERE name='Песок'", "8"},
        {"resource added", false, "INSERT INTO resurs1 (name, ras, norma) VALUES ('Песок', '1', '1')", "4"},
        {"resource table dropped", true, "DROP TABLE resurs1", "2"},
    };
    for (const Case& c : cases) {
        // New bases for each case, so a changed norm or a dropped table does not reach the next
        // one.
        DocBases b;
        b.resource(QStringLiteral("resurs1"), QStringLiteral("1"), QStringLiteral("Песок"), QStringLiteral("1"));
        TDocGrid g;
        item(g, 2, "2", "10", "1", "resurs1");
        SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("1"), QStringLiteral("resurs1"));
        // Checks the starting figure first, since the cases mean nothing without it; a failed
        // ASSERT leaves the whole test, later cases included.
        ASSERT_EQ(kolvo(b, "Песок"), "2") << c.what;
        if (c.otherConnection) {
            // A second connection to the same file, so the change does not pass through b.price
            // and has to be noticed from the base itself. It goes out of scope before the next
            // read.
            vort::SqlDb other;
            other.open(b.price.path());
            other.exec(QString::fromUtf8(c.sql));
        } else {
            b.price.exec(QString::fromUtf8(c.sql));
        }
        SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("1"), QStringLiteral("resurs1"));
        EXPECT_EQ(kolvo(b, "Песок"), QString::fromUtf8(c.kolvo)) << c.what;
    }
}

TEST(KeptFigures, MaterialPartsOfTheCostLayoutFollowTheEditedRow)
{
    DocBases b;
    TDocGrid g;
    g.setDataRowCount(2);
    TDocState st;
    st.ComboBoxShablon = 3;
    for (int r : {2, 3}) {
        g.setCell(TDocGrid::ColMat, r, QStringLiteral("10"));
        g.setCell(TDocGrid::ColWork, r, QStringLiteral("5"));
        setQty(g, st, r, "2");
    }
    Calculated2(b.smeta, b.smeta, g, st);
    // Two rows of 2 x 10 make 40; the work part of 5 does not enter this figure.
    EXPECT_TRUE(st.MatBase == 40.0L);
    g.setCell(TDocGrid::ColMat, 3, QStringLiteral("12,5"));
    editCellDone(g, st, TDocGrid::ColMat, 3);
    Calculated2(b.smeta, b.smeta, g, st);
    // 2 x 10 + 2 x 12,5 = 45, with only row 3 edited. Emptying the quantity of row 2 below leaves
    // the 25 of row 3.
    EXPECT_TRUE(st.MatBase == 45.0L);
    setQty(g, st, 2, "");
    Calculated2(b.smeta, b.smeta, g, st);
    EXPECT_TRUE(st.MatBase == 25.0L);
}

TEST(KeptFigures, JournalListsWrittenRowsUntilRowsMove)
{
    TDocGrid g;
    g.setDataRowCount(5);
    // Writes are counted from this mark on, so it has to be taken before them.
    const TDocGrid::Mark m = g.journalEnd();
    std::vector<int> rows;
    g.setCell(TDocGrid::ColQty, 3, QStringLiteral("1"));
    g.setCell(TDocGrid::ColQty, 3, QStringLiteral("1"));  // the same text again writes nothing
    // A write through the reference counts too: row 5 is expected in the list although setCell was
    // not called for it.
    g.cellRef(TDocGrid::ColName, 5) = QStringLiteral("x");
    ASSERT_TRUE(g.rowsWrittenSince(m, rows));
    EXPECT_EQ(rows, (std::vector<int>{3, 5}));
    // Without a usable mark the answer is false, which tells the caller that the list cannot be
    // relied on, not that nothing was written.
    EXPECT_FALSE(g.rowsWrittenSince(TDocGrid::NoMark, rows));

    // Each of these makes an earlier mark unusable: the first four change the number or order of
    // the rows, so noted row numbers would no longer fit, and the last writes more than the
    // journal reaches back over.
    for (const auto& reshape : std::initializer_list<std::function<void(TDocGrid&)>>{
             [](TDocGrid& x) { x.insertRow(3); }, [](TDocGrid& x) { x.removeRows(3, 1); },
             [](TDocGrid& x) { x.moveRow(2, 4); }, [](TDocGrid& x) { x.appendRow(); },
             [](TDocGrid& x) {
                 // The loop alternates between rows 2 and 3 with a new text each time, since
                 // writing the same text again would not count.
                 for (int i = 0; i < 2000; ++i)
                     x.setCell(TDocGrid::ColQty, 2 + i % 2, QString::number(i));
             }}) {
        const TDocGrid::Mark before = g.journalEnd();
        reshape(g);
        EXPECT_FALSE(g.rowsWrittenSince(before, rows));
        // A mark taken after the change works again; nothing was written since, so the list is
        // empty and holds no rows from earlier calls.
        EXPECT_TRUE(g.rowsWrittenSince(g.journalEnd(), rows));
        EXPECT_TRUE(rows.empty());
    }
}
