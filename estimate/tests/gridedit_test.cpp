/*
 * Checks how edits, added rows and deleted rows change the document grid and the materials table
 * behind it. An edit runs in two stages: editCellDone normalises the cell, recomputes the row's
 * money columns and reports in EditDone whether a rate's resources are affected, then
 * SearchAndWriteResurse takes that rate id and resource table and rewrites the material quantities
 * from the whole grid. deleteDocRows does the grid change and the recalculation in one call. Data
 * rows start at 2 because row 1 is the header, and cell calls take the column before the row.
 * Cells hold text with a decimal comma, so the expectations compare strings.
 */
#include "estimate/tests/DbFixture.h"
#include "estimate/GridEdit.h"
#include "estimate/tests/GridFixture.h"
#include "estimate/Sections.h"

#include <gtest/gtest.h>

using namespace vort::estimate;

namespace {

QString kolvoOf(DocBases& b, const QString& name)
{
    const auto rows = b.smeta.rows(QStringLiteral("SELECT kolvo FROM materials WHERE namemat=? ORDER BY rowid"), {name});
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().first();
}

int materialRows(DocBases& b, const QString& name)
{
    return b.smeta.scalar(QStringLiteral("SELECT count(*) FROM materials WHERE namemat=?"), {name}).toInt();
}

// Makes a row that consumes resources: the rate id and the table name "resurs1" together lead to
// the resource rows, and the quantity multiplies them. The price has no part in consumption, so it
// has a default.
void rateRow(TDocGrid& g, int r, const char* ras, const char* qty, const char* price = "100")
{
    g.setCell(TDocGrid::ColName, r, QStringLiteral("Штукатурка"));
    g.setCell(TDocGrid::ColIdRas, r, QString::fromLatin1(ras));
    g.setCell(TDocGrid::ColNamePrice, r, QStringLiteral("resurs1"));
    g.setCell(TDocGrid::ColQty, r, QString::fromUtf8(qty));
    g.setCell(TDocGrid::ColPrice, r, QString::fromUtf8(price));
}

} // namespace

TEST(GridEdit, KeysAndEditableCellsByRowKind)
{
    // The five rows land on grid rows 2 to 6: a work row, a section title, a section total, a "§"
    // title and its closing row. Titles let the name be edited, the closing rows nothing.
    TDocGrid g = makeGrid({{"", "w", ""}, {"br", "РАЗДЕЛ 1. ", ""}, {"ir", "Итого по разделу 1", ""},
                           {"bp", "§", ""}, {"ip", "", ""}});
    // On the work row the total and grand total columns stay locked because editCellDone computes
    // them from the other cells.
    for (int c = 1; c < TDocGrid::ColCount; ++c) {
        EXPECT_EQ(canEditCell(g, c, 2), c != TDocGrid::ColTotal && c != TDocGrid::ColItogo) << c;
        EXPECT_EQ(canEditCell(g, c, 3), c == TDocGrid::ColName) << c;
        EXPECT_FALSE(canEditCell(g, c, 4)) << c;
        EXPECT_EQ(canEditCell(g, c, 5), c == TDocGrid::ColName) << c;
        EXPECT_FALSE(canEditCell(g, c, 6)) << c;
    }
    EXPECT_FALSE(canEditCell(g, 2, 1));  // header
    EXPECT_TRUE(canDragRow(g, 2));
    for (int r = 3; r <= 6; ++r)
        EXPECT_FALSE(canDragRow(g, r));

    // The filter returns the character to insert, or no value when the key is to be swallowed. In
    // number columns such as 4 a point turns into a comma; in text columns such as 3 it stays a
    // point.
    EXPECT_EQ(filterKey(4, QLatin1Char('.')), QChar(QLatin1Char(',')));
    EXPECT_EQ(filterKey(5, QLatin1Char('7')), QChar(QLatin1Char('7')));
    EXPECT_EQ(filterKey(14, QLatin1Char('-')), QChar(QLatin1Char('-')));
    EXPECT_FALSE(filterKey(4, QLatin1Char('a')).has_value());
    EXPECT_FALSE(filterKey(6, QChar(0x0436)).has_value());
    // A typed blank is refused in a number column, although text that already contains blanks is
    // still converted, as "1 2.5" shows in the next test.
    EXPECT_FALSE(filterKey(4, QLatin1Char(' ')).has_value());
    EXPECT_EQ(filterKey(2, QLatin1Char('a')), QChar(QLatin1Char('a')));
    EXPECT_EQ(filterKey(3, QLatin1Char('.')), QChar(QLatin1Char('.')));
}

TEST(GridEdit, QuantityWithPointAndBlanksGivesTheSum)
{
    TDocGrid g;
    TDocState st;
    g.setCell(TDocGrid::ColPrice, 2, QStringLiteral("10"));
    // The blank is dropped and the point becomes a comma, so the cell is rewritten as 12,5 and the
    // sum is 12,5 * 10 = 125,00.
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("1 2.5"));
    const EditDone d = editCellDone(g, st, TDocGrid::ColQty, 2);
    // The row has no rate id and no resource table, so there is no consumption to recalculate.
    EXPECT_FALSE(d.resources);
    EXPECT_EQ(g.cell(TDocGrid::ColQty, 2), QStringLiteral("12,5"));
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("125,00"));

    // Text that is not a number does not throw here: it counts as zero, so the old sum of 125,00
    // cannot linger.
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("abc"));
    editCellDone(g, st, TDocGrid::ColQty, 2);
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("0,00"));
}

TEST(GridEdit, CostPartsGiveThePriceAndSum)
{
    TDocGrid g;
    TDocState st;
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("2"));
    g.setCell(TDocGrid::ColMachine, 2, QStringLiteral("10"));
    g.setCell(TDocGrid::ColMat, 2, QStringLiteral("20"));
    // While the text is still being typed the price shows a plain 30; the three parts are added up
    // only by editCellDone. onEditText must also leave 30 in the work cell, as nothing else puts
    // it there and the total of 60,00 needs it.
    onEditText(g, TDocGrid::ColWork, 2, QStringLiteral("30"));
    EXPECT_EQ(g.cell(TDocGrid::ColPrice, 2), QStringLiteral("30"));
    editCellDone(g, st, TDocGrid::ColWork, 2);
    EXPECT_EQ(g.cell(TDocGrid::ColTotal, 2), QStringLiteral("60,00"));
    EXPECT_EQ(g.cell(TDocGrid::ColPrice, 2), QStringLiteral("60,00"));
    // Parts 10 + 20 + 30 make a price of 60,00, and quantity 2 makes the sum 120,00.
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("120,00"));
    EXPECT_EQ(g.cell(TDocGrid::ColItogo, 2), QStringLiteral("120,00"));

    // No machine part: an empty part counts as 0.
    g.setCell(TDocGrid::ColMachine, 2, QString());
    editCellDone(g, st, TDocGrid::ColMachine, 2);
    EXPECT_EQ(g.cell(TDocGrid::ColTotal, 2), QStringLiteral("50,00"));
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("100,00"));

    // A part that is not a number: total and price become 0.
    g.setCell(TDocGrid::ColMat, 2, QStringLiteral("x"));
    // A bad part voids the whole total. If it counted as 0, as the empty machine part does, the
    // work part would still give 30,00.
    editCellDone(g, st, TDocGrid::ColMat, 2);
    EXPECT_EQ(g.cell(TDocGrid::ColTotal, 2), QStringLiteral("0,00"));
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("0,00"));
}

TEST(GridEdit, NameEditRenumbers)
{
    // Finishing an edit of a section title rewrites the title itself: the number 1 stays and the
    // text goes to upper case.
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. кровля", ""}});
    TDocState st;
    editCellDone(g, st, TDocGrid::ColName, 2);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. КРОВЛЯ"));
}

TEST(RowResources, ConsumptionOfTheWholeDocument)
{
    DocBases b;
    // Consumption per unit of work: rate 5 takes 0,5 cement and 2 sand, rate 6 takes 1 cement.
    // Cement is shared by both rates on purpose, so a recalculation that looked at the edited row
    // alone would give a wrong figure.
    b.resource(QStringLiteral("resurs1"), QStringLiteral("5"), QStringLiteral("Цемент"), QStringLiteral("0,5"));
    b.resource(QStringLiteral("resurs1"), QStringLiteral("5"), QStringLiteral("Песок"), QStringLiteral("2"));
    b.resource(QStringLiteral("resurs1"), QStringLiteral("6"), QStringLiteral("Цемент"), QStringLiteral("1"));
    TDocGrid g;
    g.setDataRowCount(2);
    rateRow(g, 2, "5", "2");
    rateRow(g, 3, "6", "3");
    TDocState st;

    // editCellDone does not write materials; it hands back the rate id and table name for the next
    // call, hence the ASSERT before they are used.
    const EditDone d = editCellDone(g, st, TDocGrid::ColQty, 2);
    ASSERT_TRUE(d.resources);
    SearchAndWriteResurse(b.smeta, b.price, g, d.recRas, d.namePrice);
    // Cement is 0,5 * 2 from row 2 plus 1 * 3 from row 3, which makes 4. Sand is 2 * 2 = 4 from
    // row 2 alone.
    EXPECT_EQ(kolvoOf(b, QStringLiteral("Цемент")), QStringLiteral("4"));
    EXPECT_EQ(kolvoOf(b, QStringLiteral("Песок")), QStringLiteral("4"));

    // A price set on the materials row is kept and gives the sum.
    b.smeta.exec(QStringLiteral("UPDATE materials SET price='2,5' WHERE namemat='Цемент'"));
    // setCell bypasses editCellDone, so the rate and table are passed by hand below. Cement
    // becomes 0,5 * 4 + 3 = 5, and at the stored price of 2,5 its sum is 12,5.
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("4"));
    SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("5"), QStringLiteral("resurs1"));
    EXPECT_EQ(kolvoOf(b, QStringLiteral("Цемент")), QStringLiteral("5"));
    EXPECT_EQ(b.smeta.scalar(QStringLiteral("SELECT summa FROM materials WHERE namemat='Цемент'")).toString(),
              QStringLiteral("12,5"));

    // Quantity 0 on the only row consuming sand removes the sand.
    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("0"));
    // Sand falls to 0 and its row is deleted instead of staying with a zero quantity. Cement keeps
    // the 3 that rate 6 still needs.
    SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("5"), QStringLiteral("resurs1"));
    EXPECT_EQ(materialRows(b, QStringLiteral("Песок")), 0);
    EXPECT_EQ(kolvoOf(b, QStringLiteral("Цемент")), QStringLiteral("3"));
}

// Rows taken from the warehouse ("s" + sale) or given by the customer ("z") keep their
// quantity whatever the rates consume; the rates' need has a row of its own.
TEST(RowResources, MarkedMaterialRowsAreNeverTouched)
{
    // One mark of each sort alone, then both together, so that a second marked row of the same
    // material cannot be mistaken for the rates' own row.
    const std::vector<QStringList> cases{{QStringLiteral("z")}, {QStringLiteral("s12")},
                                         {QStringLiteral("z"), QStringLiteral("s12")}};
    for (const QStringList& marks : cases) {
        SCOPED_TRACE(marks.join(QLatin1Char(',')).toStdString());
        DocBases b;
        b.resource(QStringLiteral("resurs1"), QStringLiteral("5"), QStringLiteral("Цемент"), QStringLiteral("1"));
        for (const QString& m : marks)
            b.material(QStringLiteral("Цемент"), QStringLiteral("7"), QStringLiteral("3"), m);
        TDocGrid g;
        rateRow(g, 2, "5", "2");
        // Repeating the call must change nothing: the need of 1 * 2 = 2 replaces the earlier
        // figure. Adding to it would give 6, and inserting each time would leave three extra rows.
        for (int i = 0; i < 3; ++i)
            SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("5"), QStringLiteral("resurs1"));
        auto rows = b.smeta.rows(QStringLiteral("SELECT kolvo, note FROM materials ORDER BY rowid"));
        // One row more than the marks: the rates' own, which comes last by rowid and has an empty
        // note. The ASSERT guards the indexing below.
        ASSERT_EQ(rows.size(), marks.size() + 1);
        for (int i = 0; i < marks.size(); ++i)
            EXPECT_EQ(rows[i], (QStringList{QStringLiteral("7"), marks[i]}));
        EXPECT_EQ(rows.last(), (QStringList{QStringLiteral("2"), QString()}));

        // No consumption left: the rates' row goes, the marked rows stay.
        g.setCell(TDocGrid::ColQty, 2, QStringLiteral("0"));
        SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("5"), QStringLiteral("resurs1"));
        rows = b.smeta.rows(QStringLiteral("SELECT kolvo, note FROM materials ORDER BY rowid"));
        ASSERT_EQ(rows.size(), marks.size());
        for (int i = 0; i < marks.size(); ++i)
            EXPECT_EQ(rows[i], (QStringList{QStringLiteral("7"), marks[i]}));
    }
}

TEST(RowResources, UnknownResourceTableIsRefused)
{
    DocBases b;
    TDocGrid g;
    // The table name comes from a grid cell, and SQL cannot bind a table name as a parameter, so a
    // name that is not a resource table has to end in an AppError.
    EXPECT_THROW(SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("1"),
                                       QStringLiteral("materials; DROP TABLE koef")),
                 vort::AppError);
}

TEST(RowResources, DeletingRowsDropsTheirConsumption)
{
    DocBases b;
    b.resource(QStringLiteral("resurs1"), QStringLiteral("5"), QStringLiteral("Цемент"), QStringLiteral("1"));
    TDocGrid g;
    g.setDataRowCount(2);
    rateRow(g, 2, "5", "2");
    rateRow(g, 3, "5", "3");
    // Two rows with the same rate are added together: 2 + 3 = 5.
    SearchAndWriteResurse(b.smeta, b.price, g, QStringLiteral("5"), QStringLiteral("resurs1"));
    EXPECT_EQ(kolvoOf(b, QStringLiteral("Цемент")), QStringLiteral("5"));
    TDocState st;
    // The two numbers are the first and last row to delete, both included. The former row 3 moves
    // up to row 2 and its consumption of 3 remains.
    deleteDocRows(b.smeta, b.price, g, st, 2, 2);
    EXPECT_EQ(g.dataRowCount(), 1);
    EXPECT_EQ(kolvoOf(b, QStringLiteral("Цемент")), QStringLiteral("3"));
    // Deleting the only data row empties it and keeps it in place, so the grid still has one data
    // row, but its material is removed all the same.
    deleteDocRows(b.smeta, b.price, g, st, 2, 2);
    EXPECT_EQ(g.dataRowCount(), 1);
    EXPECT_TRUE(g.cell(TDocGrid::ColName, 2).isEmpty());
    EXPECT_EQ(materialRows(b, QStringLiteral("Цемент")), 0);
}

TEST(GridEdit, RateControlDownUpAndTopUp)
{
    TDocGrid g;
    g.setDataRowCount(3);
    for (int r = 2; r <= 4; ++r) {
        g.setCell(TDocGrid::ColCode, r, QStringLiteral("1-5"));
        g.setCell(TDocGrid::ColName, r, QStringLiteral("Окраска"));
        g.setCell(TDocGrid::ColUnit, r, QStringLiteral("м2"));
        g.setCell(TDocGrid::ColPrice, r, QStringLiteral("100"));
    }
    g.setCell(TDocGrid::ColPrice, 3, QStringLiteral("120"));
    // A conflict is another row with the same code, name and unit but a different price. Row 3 at
    // 120 differs from rows 2 and 4, while row 2 at 100 differs from row 3 alone.
    EXPECT_EQ(rateConflicts(g, 3), (QVector<int>{2, 4}));
    EXPECT_TRUE(rateConflicts(g, 2) == QVector<int>{3});

    TDocState st;
    st.CurDocRow = g.lastRow();
    ASSERT_TRUE(downOnLastRow(g, st, 1));
    EXPECT_EQ(g.dataRowCount(), 4);
    EXPECT_FALSE(downOnLastRow(g, st, 1));  // the new last row is empty
    // Up undoes what Down added. The second call finds row 4 filled and leaves it; a grid with a
    // single data row keeps it even when empty.
    EXPECT_TRUE(upRemovesEmptyLastRow(g));
    EXPECT_EQ(g.dataRowCount(), 3);
    EXPECT_FALSE(upRemovesEmptyLastRow(g));
    TDocGrid one;
    EXPECT_FALSE(upRemovesEmptyLastRow(one));

    g.setCell(TDocGrid::ColQty, 2, QStringLiteral("3"));
    // The given quantity replaces the old one: 3 becomes 5, not 8, and the sum follows as 5 * 100.
    // A whole number is written without decimals, a fraction with two.
    setTopUpQuantity(g, 2, 5);
    EXPECT_EQ(g.cell(TDocGrid::ColQty, 2), QStringLiteral("5"));
    EXPECT_EQ(g.cell(TDocGrid::ColSum, 2), QStringLiteral("500,00"));
    setTopUpQuantity(g, 2, 2.5L);
    EXPECT_EQ(g.cell(TDocGrid::ColQty, 2), QStringLiteral("2,50"));
}

// Up on the last row removes it only when nothing is in it.
TEST(GridEdit, UpRemovesOnlyAnEmptyLastRow)
{
    struct Case {
        const char* what;
        int col;
        const char* text;
        bool removed;
    };
    // Column -1 leaves row 3 untouched. The other cases fill one cell and leave the name empty, so
    // a check of the name alone would lose the user's entry.
    const Case cases[] = {
        {"empty", -1, "", true},
        {"quantity without a name", TDocGrid::ColQty, "3", false},
        {"price without a name", TDocGrid::ColPrice, "100", false},
        {"rate code only", TDocGrid::ColCode, "1-2", false},
        {"unit only", TDocGrid::ColUnit, "м2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDocGrid g;
        g.setDataRowCount(2);
        g.setCell(TDocGrid::ColName, 2, QStringLiteral("Окраска"));
        if (c.col >= 0)
            g.setCell(c.col, 3, QString::fromUtf8(c.text));
        EXPECT_EQ(upRemovesEmptyLastRow(g), c.removed);
        EXPECT_EQ(g.dataRowCount(), c.removed ? 1 : 2);
    }
}

// Text put into a cell, typed or pasted, passes the same number rules: what the key filter would
// not let through, or a number out of range, is refused with the conversion message.
TEST(GridEdit, NumberCellsRefuseTextThatIsNotOnePlainNumber)
{
    struct Case {
        int col;
        const char* text;
        bool accepted;
    };
    // The price limit lies between 999999999999, which passes, and 1000000000000, which does not.
    // Empty text is accepted so that a cell can be cleared, and exponent notation is refused
    // whatever its size.
    const Case cases[] = {
        {TDocGrid::ColQty, "12,5", true},
        {TDocGrid::ColQty, "12.5", true},
        {TDocGrid::ColQty, "1 000", true},
        {TDocGrid::ColQty, "-3", true},
        {TDocGrid::ColQty, "", true},
        {TDocGrid::ColPrice, "999999999999", true},
        {TDocGrid::ColQty, "1,2,3", false},
        {TDocGrid::ColQty, "1e30", false},
        {TDocGrid::ColQty, "1e5000", false},
        {TDocGrid::ColPrice, "1000000000000", false},
        {TDocGrid::ColPrice, "abc", false},
        {TDocGrid::ColSum, "5-", false},
        {TDocGrid::ColWork, ",", false},
        {TDocGrid::ColName, "1,2,3", true},  // a text column takes any text
        {TDocGrid::ColCode, "1e30", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in column " + std::to_string(c.col));
        // No value means the text is accepted. Otherwise the result is the message itself, quoting
        // the text exactly as entered.
        const auto refusal = numberEntryRefusal(c.col, QString::fromUtf8(c.text));
        EXPECT_EQ(!refusal.has_value(), c.accepted);
        if (refusal)
            EXPECT_EQ(*refusal, QStringLiteral("\"%1\" не является числом").arg(QString::fromUtf8(c.text)));
    }
}
