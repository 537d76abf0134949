/*
 * Checks how a chosen rate enters the document grid: which row it takes, what its cells get, when
 * it counts as a repeat, where sorting puts it and how its resources reach the materials table. A
 * test fills a DocFixture, sets the options or the current row where they matter, then calls
 * adder() and reads the grid, the smeta base and the hook counters. Data rows of the grid start at
 * 2, so the first rate is expected in row 2 and the second in row 3.
 */
#include "rates/tests/RatesFixture.h"

#include "estimate/GridEdit.h"
#include "rates/RatesIntoDoc.h"
#include "platform/Services.h"

using namespace vort::rates;

namespace {

// Holds what a TRatesIntoDoc is built from and turns its hooks into counters and lists that tests
// can read. The lambdas capture this, so a copied DocFixture would go on writing to the first
// object.
struct DocFixture {
    RatesBases b;
    TDocGrid doc;
    TDocState st;
    IntoDocOptions opt;
    IntoDocHooks hooks;
    int saves = 0, matReloads = 0;
    QVector<int> dupRows;
    // What duplicateFound answers: a value is the new quantity for the repeated row, an empty
    // optional gives none.
    std::optional<long double> topUpTo;

    DocFixture()
    {
        hooks.enableSave = [this] { ++saves; };
        hooks.materialsChanged = [this] { ++matReloads; };
        hooks.duplicateFound = [this](int r) {
            dupRows << r;
            return topUpTo;
        };
    }
    // Builds a new adder on every call, so changes made to opt or hooks beforehand reach it.
    TRatesIntoDoc adder() { return TRatesIntoDoc(doc, st, b.price, b.smeta, opt, hooks); }
    // Data rows given as (kind, name, rec); row 2 is the first.
    void setRows(const QVector<QStringList>& rows)
    {
        // Three entries give grid rows 2, 3 and 4. An entry with only a kind and a name leaves the
        // key blank, since value() yields an empty string past the end.
        doc.setDataRowCount(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            doc.setCell(TDocGrid::ColKind, 2 + i, rows[i].value(0));
            doc.setCell(TDocGrid::ColName, 2 + i, rows[i].value(1));
            doc.setCell(TDocGrid::ColIdRas, 2 + i, rows[i].value(2));
        }
    }
    QStringList names() const
    {
        QStringList s;
        for (int r = 2; r <= doc.lastRow(); ++r)
            s << doc.cell(TDocGrid::ColName, r);
        return s;
    }
};

// The number is 1-1 for every rate made here. The arguments come in another order than the fields:
// price and rec precede unit, while RateToAdd takes unit before them.
RateToAdd rate(const QString& name, const QString& price, const QString& rec, const QString& unit = "м2")
{
    return {"1-1", name, unit, price, rec};
}

} // namespace

TEST(IntoDoc, EmptyRowFilledInPlaceElseAppended)
{
    DocFixture f;
    auto a = f.adder();
    // A new grid already has one blank data row, so the first rate goes into row 2 and the row
    // count stays 1.
    auto o = a.addRate(rate("Грунт", "150-200", "3"), "resurs1");
    EXPECT_EQ(o.row, 2);
    EXPECT_EQ(f.doc.dataRowCount(), 1);
    EXPECT_EQ(f.doc.cell(TDocGrid::ColNum, 2), "1");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColCode, 2), "1-1");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColUnit, 2), "м2");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColPrice, 2), "150");  // range takes its lower bound
    EXPECT_EQ(f.doc.cell(TDocGrid::ColWork, 2), "150");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColIdRas, 2), "3");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColNamePrice, 2), "resurs1");
    EXPECT_EQ(f.st.CurDocCol, TDocGrid::ColQty);

    // No blank row is left, so this rate is appended as row 3. Its price loses the space and takes
    // a decimal comma: 1 200.5 becomes 1200,5.
    o = a.addRate(rate("Краска", "1 200.5", "4"), "resurs1");
    EXPECT_EQ(o.row, 3);
    EXPECT_EQ(f.st.CurDocRow, 3);
    EXPECT_EQ(f.doc.cell(TDocGrid::ColNum, 3), "2");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColPrice, 3), "1200,5");
}

TEST(IntoDoc, PricesThatGiveNoPrice)
{
    // Zero, a word, an empty string and a negative number leave the price cell blank. A new
    // fixture for each keeps row 2 the blank row that gets filled.
    for (const char* p : {"0", "слово", "", "-5"}) {
        DocFixture f;
        f.adder().addRate(rate("x", QString::fromUtf8(p), "1"), "resurs1");
        EXPECT_EQ(f.doc.cell(TDocGrid::ColPrice, 2), "") << p;
    }
}

// "пв" without a price in any currency is a sub-kind: its name only. With a price, shown or in
// another currency, it is the rate the grid shows.
TEST(IntoDoc, SubKindAddsItsNameOnlyAndAPricedOneIsARate)
{
    // In the last case the shown price is empty but pricedElsewhere is set, so code, unit and rec
    // are still written and just the price cell stays blank.
    const struct {
        const char* price;
        bool elsewhere;
        const char* code, *unit, *docPrice, *rec;
    } cases[] = {
        {"", false, "", "", "", ""},
        {"300", false, "0-1", "пв", "300", "2"},
        {"", true, "0-1", "пв", "", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        DocFixture f;
        RateRow r;
        r.number = "0-1";
        r.name = "Откосы";
        r.unit = "пв";
        r.price = c.price;
        r.rec = "2";
        r.pricedElsewhere = c.elsewhere;
        f.adder().addRate(RateToAdd::fromRow(r), "resurs1");
        EXPECT_EQ(f.doc.cell(TDocGrid::ColName, 2), "Откосы");
        EXPECT_EQ(f.doc.cell(TDocGrid::ColCode, 2), c.code);
        EXPECT_EQ(f.doc.cell(TDocGrid::ColUnit, 2), c.unit);
        EXPECT_EQ(f.doc.cell(TDocGrid::ColPrice, 2), c.docPrice);
        EXPECT_EQ(f.doc.cell(TDocGrid::ColIdRas, 2), c.rec);
    }
}

TEST(IntoDoc, RepeatTopsUpTheQuantityWithinTheSection)
{
    DocFixture f;
    f.opt.controlPrice = true;
    f.setRows({{"br", "РАЗДЕЛ 1"}, {"", "Грунт", "3"}, {"", "Краска", "4"}, {"ir", "Итого"}});
    f.doc.setCell(TDocGrid::ColQty, 3, "3");
    f.doc.setCell(TDocGrid::ColPrice, 3, "10");
    // The current row is Краска; the match lies above it, in row 3 of the same section.
    f.st.CurDocRow = 4;
    int changed = -1;
    f.hooks.quantityChanged = [&](int r) { changed = r; };
    // The answer replaces the quantity and is not added to it: 3 becomes 5, and the sum is 5 x 10
    // = 50,00.
    f.topUpTo = 5;
    auto o = f.adder().addRate(rate("Грунт", "10", "3"), "resurs1");
    EXPECT_EQ(o.kind, AddOutcome::Duplicate);
    EXPECT_EQ(o.row, 3);
    EXPECT_EQ(f.dupRows, QVector<int>{3});
    EXPECT_EQ(f.doc.cell(TDocGrid::ColQty, 3), "5");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColSum, 3), "50,00");
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(f.doc.dataRowCount(), 4);
    // With the check off the same rate is added again.
    f.opt.controlPrice = false;
    f.adder().addRate(rate("Грунт", "10", "3"), "resurs1");
    EXPECT_EQ(f.doc.dataRowCount(), 5);
}

TEST(IntoDoc, SameRateBeyondASectionBoundaryIsNotADuplicate)
{
    // cur is a grid row, so 4 means the third entry of rows and 2 the first.
    struct Case {
        QVector<QStringList> rows;
        int cur;
        bool dup;
    };
    const Case cases[] = {
        // Match above, but a section start lies between.
        {{{"", "Грунт", "3"}, {"br", "РАЗДЕЛ 2"}, {"", "Краска", "4"}}, 4, false},
        // Match below, but the section ends first.
        {{{"", "Краска", "4"}, {"ip", "Итого"}, {"", "Грунт", "3"}}, 2, false},
        // Sub-section start above also bounds the search.
        {{{"", "Грунт", "3"}, {"bp", "Подраздел"}, {"", "Краска", "4"}}, 4, false},
        // Same section, below the current row.
        {{{"", "Краска", "4"}, {"", "Грунт", "3"}}, 2, true},
        // Same section, above.
        {{{"", "Грунт", "3"}, {"", "Краска", "4"}}, 3, true},
    };
    for (const Case& c : cases) {
        DocFixture f;
        f.opt.controlPrice = true;
        f.setRows(c.rows);
        f.st.CurDocRow = c.cur;
        const auto o = f.adder().addRate(rate("Грунт", "10", "3"), "resurs1");
        // topUpTo stays empty here, so a match is reported as Duplicate even when the hook gives
        // no quantity.
        EXPECT_EQ(o.kind == AddOutcome::Duplicate, c.dup) << "current row " << c.cur;
    }
}

TEST(IntoDoc, PlacementByRateKeyWithinTheSection)
{
    DocFixture f;
    f.opt.sortWork = true;
    f.setRows({{"br", "РАЗДЕЛ 1"}, {"", "A", "3"}, {"", "B", "12"}, {"ir", "Итого 1"},
               {"br", "РАЗДЕЛ 2"}, {"", "C", "5"}, {"", "D", ""}, {"", "E", "20"}});
    f.st.CurDocRow = 9;  // last row, section 2
    auto o = f.adder().addRate(rate("New", "1", "7"), "resurs1");
    // Section 2 holds C (5) in row 7, D without a key in row 8 and E (20) in row 9. Key 7 goes
    // directly behind C, ahead of the keyless D, so New takes row 8 and the two rows below move
    // down.
    EXPECT_EQ(o.row, 8);
    EXPECT_EQ(f.names(), (QStringList{"РАЗДЕЛ 1", "A", "B", "Итого 1", "РАЗДЕЛ 2", "C", "New", "D", "E"}));

    // In a document without sections, key 7 lands between 3 and 12.
    DocFixture g;
    g.opt.sortWork = true;
    g.setRows({{"", "A", "3"}, {"", "B", "12"}});
    g.st.CurDocRow = 3;
    o = g.adder().addRate(rate("New", "1", "7"), "resurs1");
    // Keys compare as numbers: as text, 7 would come after 12 and New would end up last.
    EXPECT_EQ(g.names(), (QStringList{"A", "New", "B"}));
    EXPECT_EQ(g.st.CurDocRow, 3);

    // A key with leading zeros is not found: the row stays at the end.
    DocFixture h;
    h.opt.sortWork = true;
    h.setRows({{"", "A", "3"}, {"", "B", "12"}});
    h.st.CurDocRow = 3;
    h.adder().addRate(rate("New", "1", "07"), "resurs1");
    EXPECT_EQ(h.names(), (QStringList{"A", "B", "New"}));
}

TEST(IntoDoc, SeveralTickedRatesAtOnce)
{
    DocFixture f;
    f.setRows({{"", "", ""}, {"", "Filled 1", "8"}, {"", "Filled 2", "9"}});
    // The current row is the blank one, so the first ticked rate, A, fills it. C and D find no
    // blank row and go to the end, and B stays out because it has no tick.
    f.st.CurDocRow = 2;
    QVector<RateRow> rows = {{"1-1", "A", "м2", "10", "1"}, {"1-2", "B", "м2", "20", "2"},
                             {"1-3", "C", "м2", "30", "3"}, {"1-4", "D", "м2", "40", "4"}};
    rows[0].ticked = rows[2].ticked = rows[3].ticked = true;
    TRatesPanelState panel;
    panel.multiRow = true;
    vort::ScriptedMessages msg;
    auto out = f.adder().addChosen(panel, rows, 1, msg);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(f.names(), (QStringList{"A", "Filled 1", "Filled 2", "C", "D"}));
    // addChosen works on the caller's own list and clears the ticks in it.
    for (const auto& r : rows)
        EXPECT_FALSE(r.ticked);
    // Saving is enabled once for the whole batch, not once per rate.
    EXPECT_EQ(f.saves, 1);
}

TEST(IntoDoc, RefusedInEditModeAndIgnoredOnMaterials)
{
    DocFixture f;
    QVector<RateRow> rows = {{"1-1", "A", "м2", "10", "1"}};
    TRatesPanelState panel;
    vort::ScriptedMessages msg;
    panel.editMode = true;
    EXPECT_TRUE(f.adder().addChosen(panel, rows, 0, msg).isEmpty());
    EXPECT_EQ(msg.lastText(), "Нельзя добавить во время редактирования");
    EXPECT_EQ(msg.shown.last().caption, "Предупреждение");
    // Edit mode is switched off first, so that the Material tab alone makes the second call return
    // nothing.
    panel.editMode = false;
    panel.tab = RatesTab::Material;
    EXPECT_TRUE(f.adder().addChosen(panel, rows, 0, msg).isEmpty());
    EXPECT_EQ(f.saves, 0);
    EXPECT_EQ(f.names(), QStringList{""});
}

TEST(IntoDoc, ResourcesBecomeMaterialsAndFollowTheQuantity)
{
    DocFixture f;
    f.b.addResource("resurs1", "3", "Цемент", "кг", "10", "0,5");
    f.b.addResource("resurs1", "3", "Песок", "м3", "700", "0,1");
    // Песок is already there at 650 while the resource says 700; the stored price must survive the
    // adding.
    f.b.smeta.exec("INSERT INTO materials (namemat, edizm, kolvo, price) values('Песок','м3','','650')");
    f.adder().addRate(rate("Стяжка", "300", "3"), "resurs1");
    // Only the material that is not yet there is added, without a quantity.
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT count(*) FROM materials"), "2");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT edizm || '|' || price || '|' || ifnull(kolvo,'') FROM materials WHERE namemat='Цемент'"),
              "кг|10|");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT price FROM materials WHERE namemat='Песок'"), "650");
    EXPECT_EQ(f.matReloads, 1);

    // The quantity typed later gives each material quantity x norma.
    f.doc.setCell(TDocGrid::ColQty, 2, "4");
    // Norms are read with a decimal comma: 4 x 0,5 = 2 and 4 x 0,1 = 0,4. Песок gets its quantity
    // too, though its row was there before the rate.
    vort::estimate::SearchAndWriteResurse(f.b.smeta, f.b.price, f.doc, "3", "resurs1");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT kolvo FROM materials WHERE namemat='Цемент'"), "2");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT kolvo FROM materials WHERE namemat='Песок'"), "0,4");
}

TEST(IntoDoc, UnnamedResourceIsTheMaterialCostPerUnit)
{
    DocFixture f;
    f.b.addResource("resurs1", "3", "", "", "35.5", "");
    // A machine cost alone does not make the row count as filled: the rate still goes into row 2.
    // The total is then price 100 + machine 4 + material 35,5 = 139,5.
    f.doc.setCell(TDocGrid::ColMachine, 2, "4");
    f.adder().addRate(rate("Стяжка", "100", "3"), "resurs1");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColMat, 2), "35,5");
    EXPECT_EQ(f.doc.cell(TDocGrid::ColTotal, 2), "139,5");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT count(*) FROM materials"), "0");
}
