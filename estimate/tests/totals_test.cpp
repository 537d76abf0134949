/*
 * Checks the money figures of an estimate. Calculated2 sums the materials and applies their
 * coefficients; Calculated1 then combines works, materials, coefficients, overhead, VAT and extras
 * into the document total and its wording. Both leave their results in TDocState, and the second
 * builds on the materials total stored by the first, so the order of the calls matters wherever
 * there are materials. Coefficients and materials are put into a DocBases, works into a TDocGrid,
 * and totals are usually compared as fmt text, rounded to two decimals.
 */
#include "estimate/tests/DbFixture.h"
#include "estimate/tests/GridFixture.h"
#include "estimate/InWord.h"
#include "platform/NumText.h"
#include "estimate/Totals.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <functional>

using namespace vort::estimate;
using vort::numtext::fmt;

namespace {

// setup fills the databases, grid and state before the calculation. The four texts are the
// expected materials total, document total, works total and VAT amount, in that order.
struct TotalsCase {
    const char* what;
    std::function<void(DocBases&, TDocGrid&, TDocState&)> setup;
    const char* edit4;
    const char* edit5;
    const char* edit6;
    const char* vat;
};

// Values of a coefficient row: it acts on works (0), on the general sum (1) or on materials (2),
// raises or lowers it, and is read as a percentage or as a factor.
const QString W = QStringLiteral("0"), G = QStringLiteral("1"), M = QStringLiteral("2");
const QString INC = QStringLiteral("inc"), DEC = QStringLiteral("dec");
const QString PROC = QStringLiteral("proc"), NUM = QStringLiteral("num");

// Builds one work row per sum. The shared name does not contain Итого, so the totals pass counts
// each row.
TDocGrid workRows(std::initializer_list<const char*> sums)
{
    TDocGrid g;
    g.setDataRowCount(int(sums.size()));
    int r = TDocGrid::FirstDataRow;
    for (const char* s : sums) {
        g.setCell(TDocGrid::ColName, r, QStringLiteral("работа"));
        // r moves on only here, after both cells of the row are set.
        g.setCell(TDocGrid::ColSum, r++, QString::fromUtf8(s));
    }
    return g;
}

} // namespace

TEST(Totals, TableOfCases)
{
    const TotalsCase cases[] = {
        {"materials +7 % and -10 %, work -10 %, overhead 14 %, VAT 20 % added",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"600,00", "400,00"});
             // 10 x 50 = 500; plus 7 % is 535, and less 10 % of that is 481,50.
             b.material(QStringLiteral("Цемент"), QStringLiteral("10"), QStringLiteral("50"));
             b.koef(QStringLiteral("Удорожание материалов"), QStringLiteral("7"), M, INC);
             b.koef(QStringLiteral("Скидка на материалы"), QStringLiteral("10"), M, DEC);
             b.koef(QStringLiteral("Скидка на работы"), QStringLiteral("10"), W, DEC);
             b.koef(QStringLiteral("Накладные расходы"), QStringLiteral("14"), G, INC);
             // The last argument "0" puts VAT on top. Works are 1000 less 10 % = 900, and overhead
             // of 14 % on them adds 126. With materials that makes 1507,50; VAT is 301,50 and the
             // total 1809,00.
             b.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), G, INC, PROC, QStringLiteral("0"));
         },
         "481,50", "1809,00", "1000,00", "301,50"},
        {"materials only; an empty kolvo counts 0",
         [](DocBases& b, TDocGrid&, TDocState&) {
             b.material(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("10,5"));
             b.material(QStringLiteral("B"), QString(), QStringLiteral("7"));
         },
         "21,00", "21,00", "0,00", "0,00"},
        {"materials increases do not compound, decreases act on M + INC",
         [](DocBases& b, TDocGrid&, TDocState&) {
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("100"));
             // Each increase takes 10 % of the original 100, giving 120 and not 121. The decrease
             // then takes 10 % of 120, which leaves 108.
             b.koef(QStringLiteral("i1"), QStringLiteral("10"), M, INC);
             b.koef(QStringLiteral("i2"), QStringLiteral("10"), M, INC);
             b.koef(QStringLiteral("d1"), QStringLiteral("10"), M, DEC);
         },
         "108,00", "108,00", "0,00", "0,00"},
        {"materials factors: x1,2 increase, x1,1 decrease",
         [](DocBases& b, TDocGrid&, TDocState&) {
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("100"));
             b.koef(QStringLiteral("i"), QStringLiteral("1,2"), M, INC, NUM);
             // A decrease factor of 1,1 takes off 0,1 of the sum, 12 out of 120. Dividing 120 by
             // 1,1 would give 109,09 instead.
             b.koef(QStringLiteral("d"), QStringLiteral("1,1"), M, DEC, NUM);
         },
         "108,00", "108,00", "0,00", "0,00"},
        {"work increases compound",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"100"});
             // Unlike materials, each work increase acts on the result of the one before: 100,
             // 110, 121.
             b.koef(QStringLiteral("a"), QStringLiteral("10"), W, INC);
             b.koef(QStringLiteral("b"), QStringLiteral("10"), W, INC);
         },
         "0,00", "121,00", "100,00", "0,00"},
        {"work factors: x1,5 then decrease x1,2",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"100"});
             b.koef(QStringLiteral("a"), QStringLiteral("1,5"), W, INC, NUM);
             // 100 x 1,5 = 150, and the factor 1,2 takes off a fifth of it, 30, leaving 120.
             b.koef(QStringLiteral("b"), QStringLiteral("1,2"), W, DEC, NUM);
         },
         "0,00", "120,00", "100,00", "0,00"},
        {"factor 1 and percentage 0 change nothing; unticked rows take no part",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"100"});
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("50"));
             // Goes through the six pairs of type and action. Each gets a factor of 1, a
             // percentage of 0 and an unticked 50 %, so a row that wrongly took part would shift
             // the totals.
             for (const QString& type : {W, G, M})
                 for (const QString& act : {INC, DEC}) {
                     b.koef(type + act + QStringLiteral("n"), QStringLiteral("1"), type, act, NUM);
                     b.koef(type + act + QStringLiteral("p"), QStringLiteral("0"), type, act, PROC);
                     b.koef(type + act + QStringLiteral("off"), QStringLiteral("50"), type, act, PROC, {},
                            QStringLiteral("0"));
                 }
             // This action is neither inc nor dec, so its 50 % is not applied although the row is
             // ticked.
             b.koef(QStringLiteral("в т.ч."), QStringLiteral("50"), G, QStringLiteral("в т.ч."));
         },
         "50,00", "150,00", "100,00", "0,00"},
        {"general: decrease as percentage first, then increase as factor, on work + materials",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"80"});
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("20"));
             // The base is 80 + 20 = 100. Less 10 % it is 90, and 90 x 1,1 = 99; taking both from
             // the original 100 would give 100.
             b.koef(QStringLiteral("inc"), QStringLiteral("1,1"), G, INC, NUM);
             b.koef(QStringLiteral("dec"), QStringLiteral("10"), G, DEC, PROC);
         },
         "20,00", "99,00", "80,00", "0,00"},
        {"act leaves materials out",
         [](DocBases& b, TDocGrid& g, TDocState& st) {
             g = workRows({"100"});
             // The materials total is still worked out and stored as 50, but the document total is
             // only 100 + 10 %.
             st.kind = DocKind::Act;
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("50"));
             b.koef(QStringLiteral("Накладные расходы"), QStringLiteral("10"), G, INC);
         },
         "50,00", "110,00", "100,00", "0,00"},
        {"KS-2 act includes materials",
         [](DocBases& b, TDocGrid& g, TDocState& st) {
             g = workRows({"100"});
             st.kind = DocKind::Ks2;
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("50"));
         },
         "50,00", "150,00", "100,00", "0,00"},
        {"overhead acts on the work part only, as a percentage even when marked num",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"100"});
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("50"));
             // Read as a factor, 14 would multiply the sum; as a percentage of the works it adds
             // 14. The total of 164 is 100 + 14 + 50, so the second overhead row adds nothing,
             // neither as overhead nor as a general increase.
             b.koef(QStringLiteral("Накладные расходы"), QStringLiteral("14"), G, INC, NUM);
             b.koef(QStringLiteral("накладные расходы 2"), QStringLiteral("50"), G, INC);
         },
         "50,00", "164,00", "100,00", "0,00"},
        {"VAT included",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"120"});
             // The last argument "1" means the sum already contains VAT: the share is 120 x 20 /
             // 120 = 20, and the total stays 120.
             b.koef(QStringLiteral("НДС"), QStringLiteral("20"), G, INC, PROC, QStringLiteral("1"));
         },
         "0,00", "120,00", "120,00", "20,00"},
        {"two VAT rows: the first counts",
         [](DocBases& b, TDocGrid& g, TDocState&) {
             g = workRows({"120"});
             b.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), G, INC, PROC, QStringLiteral("0"));
             b.koef(QStringLiteral("НДС, %"), QStringLiteral("10"), G, INC, PROC, QStringLiteral("0"));
         },
         "0,00", "144,00", "120,00", "24,00"},
        {"layout 3: materials from the rows' material parts, work less M",
         [](DocBases& b, TDocGrid& g, TDocState& st) {
             st.layout = DocLayout::MaterialsInRows;
             g = workRows({"200,00"});
             // Materials are quantity times material part, 2 x 30 = 60, and the row in the
             // materials table is ignored. Overhead acts on 200 - 60 = 140 and adds 14. The 60 is
             // already inside the works sum, so the total is 214, not 274.
             g.setCell(TDocGrid::ColQty, 2, QStringLiteral("2"));
             g.setCell(TDocGrid::ColMat, 2, QStringLiteral("30"));
             b.material(QStringLiteral("ignored"), QStringLiteral("1"), QStringLiteral("1000"));
             b.koef(QStringLiteral("Накладные расходы"), QStringLiteral("10"), G, INC);
         },
         "60,00", "214,00", "200,00", "0,00"},
        {"extras: advance, lifting, purchase and the remainder",
         [](DocBases&, TDocGrid& g, TDocState& st) {
             g = workRows({"1000"});
             st.Form2Exists = true;
             // The advance is subtracted while lifting and purchase are added: 1000 - 100 + 50 +
             // 25 = 975. The remainder, 1000 - 100 - 200 - 300 - 50 = 350, is then subtracted,
             // which leaves 625.
             st.EditAvans = QStringLiteral("100");
             st.EditPodem = QStringLiteral("50,00");
             st.EditZakupka = QStringLiteral("25");
             st.EditPrihod = QStringLiteral("1 000,00");
             st.EditDostavka = QStringLiteral("100");
             st.EditZarplata = QStringLiteral("200");
             st.EditCheki = QStringLiteral("300");
             st.EditProchii = QStringLiteral("50");
             st.CheckBoxOstatok = true;
         },
         "0,00", "625,00", "1000,00", "0,00"},
        {"extras: an unreadable value ends the extras step",
         [](DocBases&, TDocGrid& g, TDocState& st) {
             g = workRows({"1000"});
             st.Form2Exists = true;
             st.EditAvans = QStringLiteral("100");
             // The advance before this value stays applied, giving 900; the purchase after it is
             // not reached, or the total would be 925.
             st.EditPodem = QStringLiteral("abc");
             st.EditZakupka = QStringLiteral("25");
         },
         "0,00", "900,00", "1000,00", "0,00"},
        {"the shown materials total feeds the document total",
         [](DocBases& b, TDocGrid&, TDocState&) {
             // The total is rounded to 0,13 before the factor 10 acts on it, giving 1,30. The
             // unrounded 0,125 would give 1,25.
             b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("0,125"));
             b.koef(QStringLiteral("x10"), QStringLiteral("10"), G, INC, NUM);
         },
         "0,13", "1,30", "0,00", "0,00"},
    };
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE(c.what);
        DocBases b;
        TDocGrid g;
        TDocState st;
        TInWord words;
        c.setup(b, g, st);
        // Comes first because the document total includes the materials total that this call
        // leaves in st.
        Calculated2(b.smeta, b.smeta, g, st);
        Calculated1(g, b.smeta, st, words);
        EXPECT_EQ(fmt(st.materialsTotal), QString::fromUtf8(c.edit4));
        EXPECT_EQ(fmt(st.documentTotal), QString::fromUtf8(c.edit5));
        EXPECT_EQ(fmt(st.worksTotal), QString::fromUtf8(c.edit6));
        EXPECT_EQ(fmt(st.SummaNDS), QString::fromUtf8(c.vat));
        // A materials total of zero is hidden.
        EXPECT_EQ(st.materialsTotalVisible, st.materialsTotal > 0);
        EXPECT_EQ(st.SummaWord, words.text());
    }
}

TEST(Totals, MaterialsSummaRewrittenAndExtrasRemainder)
{
    DocBases b;
    b.material(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("10,5"));
    b.material(QStringLiteral("B"), QString(), QStringLiteral("7"));
    TDocGrid g;
    TDocState st;
    Calculated2(b.smeta, b.smeta, g, st);
    const auto rows = b.smeta.rows(QStringLiteral("SELECT summa FROM materials ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 2);
    // summa is stored as a plain number, 21 and not 21,00, and an empty quantity gives 0, not an
    // empty cell.
    EXPECT_EQ(rows[0][0], QStringLiteral("21"));
    EXPECT_EQ(rows[1][0], QStringLiteral("0"));

    st.Form2Exists = true;
    st.EditPrihod = QStringLiteral("1000");
    // The other expense fields stay empty and count as 0, so the remainder is 1000 - 100,5 =
    // 899,50.
    st.EditDostavka = QStringLiteral("100,5");
    EXPECT_TRUE(CalcOstatok(st));
    EXPECT_EQ(st.EditOstatok, QStringLiteral("899,50"));
    st.EditCheki = QStringLiteral("x");
    // On unreadable input the function returns false and leaves the previous remainder in place.
    EXPECT_FALSE(CalcOstatok(st));
    EXPECT_EQ(st.EditOstatok, QStringLiteral("899,50"));
}

TEST(Totals, CoefficientThatIsNotANumberStopsAndKeepsTheTotal)
{
    DocBases b;
    TDocGrid g = workRows({"100"});
    TDocState st;
    TInWord words;
    // A good first run, so that there is an earlier document total to keep when the next run
    // fails.
    Calculated1(g, b.smeta, st, words);
    EXPECT_EQ(fmt(st.documentTotal), QStringLiteral("100,00"));
    g.setCell(TDocGrid::ColSum, 2, QStringLiteral("200"));
    b.koef(QStringLiteral("bad"), QStringLiteral("abc"), W, INC);
    EXPECT_THROW(Calculated1(g, b.smeta, st, words), vort::AppError);
    // The works total is stored before the coefficient is read and already shows 200. The document
    // total is not replaced when the exception leaves the calculation, so the two figures belong
    // to different runs at this point.
    EXPECT_EQ(fmt(st.documentTotal), QStringLiteral("100,00"));
    EXPECT_EQ(fmt(st.worksTotal), QStringLiteral("200,00"));
}

TEST(Totals, BrigadePageTotals)
{
    DocBases b;
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"bp", "§ 1.1. b", ""}, {"", "w", "10"},
                           {"ip", "Итого по § 1.1", ""}, {"ir", "Итого по разделу 1", ""}});
    // The brigade rows have one row above the data where the document grid has two, so grid row r
    // is brig[r - 1]. Column 0 holds the number, column 2 the name and column 6 the sum.
    QVector<QStringList> brig(1);
    for (int r = 2; r < g.rowCount(); ++r)
        brig.append({QString(), QString(), g.cell(TDocGrid::ColName, r), {}, {}, {},
                     r == 4 ? QStringLiteral("7,5") : QString()});
    TDocState st;
    // With this page shown and its rows passed in, the document total comes from the brigade sum
    // of 7,5 and not from the 10 in the document grid.
    st.shownPage = 1;
    TInWord words;
    Calculated1(g, b.smeta, st, words, &brig);
    // These are the sub-section and section totals. The work row, grid row 4, is brig[3] and is
    // numbered 3.
    EXPECT_EQ(brig[4][6], QStringLiteral("7,5"));
    EXPECT_EQ(brig[5][6], QStringLiteral("7,5"));
    EXPECT_EQ(brig[3][0], QStringLiteral("3"));
    EXPECT_EQ(fmt(st.EditSumBrig), QStringLiteral("7,50"));
    EXPECT_EQ(fmt(st.documentTotal), QStringLiteral("7,50"));
    EXPECT_TRUE(g.cell(TDocGrid::ColNum, 2).isEmpty());  // document grid untouched
}

TEST(Totals, MaterialsSummaryRowsOfLayout3)
{
    TDocState st;
    st.MatBase = 100;
    st.MatDec = 12;
    auto rows = materialsSummaryRows(st);
    // One row for the base and one for the discount; the discount amount is shown without a minus
    // sign.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][1], QStringLiteral("Скидка на материалы"));
    EXPECT_EQ(rows[1][0], QStringLiteral("2"));
    EXPECT_EQ(rows[1][6], QStringLiteral("12,00"));
}

// A ticked coefficient whose value is not a number stops only the step that reads its row, and
// the message names the coefficient.
TEST(Totals, BadCoefficientValueStopsOnlyTheStepThatReadsIt)
{
    // stops2 and stops1 say whether Calculated2 and Calculated1 are expected to throw.
    struct Case {
        const char* what;
        QString type, actionn;
        bool stops2, stops1;
    };
    const Case cases[] = {
        {"work part row (в т.ч.) is read by no step", W, QStringLiteral("в т.ч."), false, false},
        {"general part row (в т.ч.)", G, QStringLiteral("в т.ч."), false, false},
        {"materials increase stops the materials total only", M, INC, true, false},
        {"work increase stops the document total only", W, INC, false, true},
        {"general decrease stops the document total only", G, DEC, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocBases b;
        b.material(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("50"));
        b.koef(QStringLiteral("Сроки"), QStringLiteral("10"), W, INC);
        // Two decimal commas cannot be read as a number. The valid coefficient Сроки beside it
        // shows that the message picks out the right name.
        b.koef(QStringLiteral("Плохой"), QStringLiteral("1,1,1"), c.type, c.actionn);
        TDocGrid g = workRows({"100"});
        TDocState st;
        TInWord words;
        bool threw2 = false, threw1 = false;
        // Each step has its own try, so Calculated1 still runs after Calculated2 has thrown and is
        // judged separately.
        try {
            Calculated2(b.smeta, b.smeta, g, st);
        } catch (const vort::AppError& e) {
            threw2 = true;
            EXPECT_TRUE(e.message().contains(QStringLiteral("Плохой"))) << e.message().toStdString();
        }
        try {
            Calculated1(g, b.smeta, st, words);
        } catch (const vort::AppError& e) {
            threw1 = true;
            EXPECT_TRUE(e.message().contains(QStringLiteral("Плохой"))) << e.message().toStdString();
        }
        EXPECT_EQ(threw2, c.stops2);
        EXPECT_EQ(threw1, c.stops1);
        if (!c.stops2)
            EXPECT_EQ(fmt(st.materialsTotal), QStringLiteral("50,00"));
        // Checked only if both steps finished, since a failed Calculated2 leaves no materials
        // total of 50 to add.
        if (!c.stops1 && !c.stops2)
            EXPECT_EQ(fmt(st.documentTotal), QStringLiteral("160,00"));  // 100 + 10 % + 50
    }
}

// The words always say the figure shown in Edit5, kopecks included.
TEST(Totals, WordsSayTheFigureShown)
{
    struct Case {
        const char* sum;
        bool plusTenPercent;
        const char* figure;
    };
    // The halves must round up, although values such as 1,005 have no exact binary form and can
    // fall just below the half. 1,995 also carries into the whole part, so the words must be made
    // from the rounded figure and not from its separate parts.
    const Case cases[] = {
        {"10,15", true, "11,17"},  // 11,165 shown as 11,17
        {"0,125", false, "0,13"},
        {"1,005", false, "1,01"},
        {"2,675", false, "2,68"},
        {"1,995", false, "2,00"},
        {"21,21", false, "21,21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sum);
        DocBases b;
        if (c.plusTenPercent)
            b.koef(QStringLiteral("Сроки"), QStringLiteral("10"), W, INC);
        TDocGrid g = workRows({c.sum});
        TDocState st;
        TInWord words;
        Calculated1(g, b.smeta, st, words);
        const QString figure = fmt(st.documentTotal);
        EXPECT_EQ(figure, QString::fromUtf8(c.figure));
        // Takes the two digits before "коп" in the wording, to be compared with the last two
        // digits of the figure.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(", (\\d\\d) коп")).match(st.SummaWord);
        ASSERT_TRUE(m.hasMatch()) << st.SummaWord.toStdString();
        EXPECT_EQ(m.captured(1), figure.right(2)) << st.SummaWord.toStdString();
        // Compared as numbers, so even a difference too small to show in two decimals would fail.
        EXPECT_EQ(words.value(), st.documentTotal);
    }
}
