/*
 * Exercises how the sections of a document are numbered, totalled, opened, closed and deleted.
 * SetNumRazdel writes heading and total names from the row kinds, and numberRowsAndTotals then
 * finds the total rows by those names, so numbering has to come first. The Tool commands change
 * the grid and leave the cursor and the mode in TDocState, which decides whether the next add
 * makes a section or a sub-section. A randomised test compares repeated passes over one edited
 * grid with a fresh grid and with plainTotals, a simple restatement of the totals rules.
 */
#include "estimate/tests/GridFixture.h"
#include "estimate/Sections.h"

#include "platform/NumText.h"

#include <gtest/gtest.h>

#include <random>

using namespace vort::estimate;

namespace {

// One grid before and after renumbering. names and sums hold one entry per data row; check() walks
// the lists, not the grid, so a list that is too short leaves the remaining rows unchecked.
struct RenumberCase {
    const char* what;
    std::initializer_list<RowSpec> rows;
    std::initializer_list<const char*> names;  // expected column 2 after renumbering
    std::initializer_list<const char*> sums;   // expected column 6 after the totals pass
    // Expected mode afterwards: true when the next add would make a section, false when the last
    // section is still open.
    bool addModeSection;
};

void check(const RenumberCase& c)
{
    SCOPED_TRACE(c.what);
    TDocGrid g = makeGrid(c.rows);
    TDocState st;
    st.AddModeSection = true;
    // Must run before the totals: an ir row typed as "x" becomes "Итого по разделу 1" here, and
    // only that name makes the next pass write a sum into it.
    SetNumRazdel(g, st);
    numberRowsAndTotals(g);
    int r = TDocGrid::FirstDataRow;
    for (const char* name : c.names) {
        EXPECT_EQ(g.cell(TDocGrid::ColName, r), QString::fromUtf8(name)) << "row " << r;
        // Row numbers count from the first data row, so grid row 2 shows 1.
        EXPECT_EQ(g.cell(TDocGrid::ColNum, r), QString::number(r - 1));
        ++r;
    }
    r = TDocGrid::FirstDataRow;
    for (const char* sum : c.sums) {
        EXPECT_EQ(g.cell(TDocGrid::ColSum, r), QString::fromUtf8(sum)) << "row " << r;
        ++r;
    }
    EXPECT_EQ(st.AddModeSection, c.addModeSection);
}

} // namespace

// Numbers come from the order of the rows, not from what was typed: "РАЗДЕЛ 7. кровля" in first
// place becomes "РАЗДЕЛ 1. КРОВЛЯ". Section titles are put in capitals, sub-section titles keep
// their case, and sub-section numbers start again at 1 in each section. A total with no open
// heading keeps its text.
TEST(Renumbering, TableOfDocuments)
{
    // The first field is the row kind: br opens a section and ir totals it, bp opens a sub-section
    // and ip totals it, and empty is a work row. In the second case w1 and w2 give sub-totals 10
    // and 20 and a section total of 30. A section heading does not clear the running section sum,
    // so in the fourth case the 2,00 between the sections joins the 4,00 of w2 to make 6,00.
    const RenumberCase cases[] = {
        {"two sections with typed titles",
         {{"br", "РАЗДЕЛ 7. кровля", ""},
          {"", "Работа 1", "100,00"},
          {"ir", "x", ""},
          {"br", "Раздел", ""},
          {"", "Работа 2", "50,50"},
          {"ir", "", ""}},
         {"РАЗДЕЛ 1. КРОВЛЯ", "Работа 1", "Итого по разделу 1", "РАЗДЕЛ 2. ", "Работа 2", "Итого по разделу 2"},
         {"", "100,00", "100,00", "", "50,50", "50,50"},
         true},
        {"sub-sections restart per section; a title typed over a heading is kept",
         {{"br", "РАЗДЕЛ 1. A", ""},
          {"bp", "§ 9.9. стены", ""},
          {"", "w1", "10,00"},
          {"ip", "", ""},
          {"bp", "       § 1.1. пол", ""},
          {"", "w2", "20,00"},
          {"ip", "", ""},
          {"ir", "", ""},
          {"br", "РАЗДЕЛ 2. B", ""},
          {"bp", "потолок", ""},
          {"", "w3", "5,00"},
          {"ip", "", ""},
          {"ir", "", ""}},
         {"РАЗДЕЛ 1. A", "       § 1.1. стены", "w1", "              Итого по § 1.1", "       § 1.2. пол", "w2",
          "              Итого по § 1.2", "Итого по разделу 1", "РАЗДЕЛ 2. B", "       § 2.1. потолок", "w3",
          "              Итого по § 2.1", "Итого по разделу 2"},
         {"", "", "10,00", "10,00", "", "20,00", "20,00", "30,00", "", "", "5,00", "5,00", "5,00"},
         true},
        {"deleted first heading: orphan total keeps its text",
         {{"", "w0", "7,00"},
          {"ir", "Итого по разделу 1", ""},
          {"br", "РАЗДЕЛ 2. Second", ""},
          {"", "w1", "3,00"},
          {"ir", "Итого по разделу 2", ""}},
         {"w0", "Итого по разделу 1", "РАЗДЕЛ 1. SECOND", "w1", "Итого по разделу 1"},
         {"7,00", "7,00", "", "3,00", "3,00"},
         true},
        {"rows between sections count towards the next total; open section leaves sub-section mode",
         {{"br", "РАЗДЕЛ 1. A", ""},
          {"", "w1", "1,00"},
          {"ir", "", ""},
          {"", "between", "2,00"},
          {"br", "РАЗДЕЛ 5. B", ""},
          {"", "w2", "4,00"},
          {"ir", "", ""},
          {"br", "РАЗДЕЛ 9. open", ""}},
         {"РАЗДЕЛ 1. A", "w1", "Итого по разделу 1", "between", "РАЗДЕЛ 2. B", "w2", "Итого по разделу 2",
          "РАЗДЕЛ 3. OPEN"},
         {"", "1,00", "1,00", "2,00", "", "4,00", "6,00", ""},
         false},
        {"a sub-section start directly followed by its total gives 0; work row named Итого is not summed",
         {{"br", "РАЗДЕЛ 1", ""},
          {"bp", "§", ""},
          {"ip", "", ""},
          {"", "Итого вручную", "99,00"},
          {"", "w", "1,00"},
          {"ir", "", ""}},
         {"РАЗДЕЛ 1. ", "       § 1.1. ", "              Итого по § 1.1", "Итого вручную", "w",
          "Итого по разделу 1"},
         {"", "", "0,00", "99,00", "1,00", "1,00"},
         true},
        {"a total before any heading is not renumbered",
         {{"ip", "old sub total", ""}, {"ir", "old total", ""}, {"", "w", "2,00"}},
         {"old sub total", "old total", "w"},
         {"", "", "2,00"},
         true},
    };
    for (const RenumberCase& c : cases)
        check(c);
}

// A bare РАЗДЕЛ or § with no number is still taken for the prefix and replaced. Otherwise the word
// would appear twice, once as the new prefix and once in the title.
TEST(Renumbering, HeadingTypedWithoutNumberKeepsItsText)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ отделка", ""}, {"bp", "§ фасад", ""}});
    TDocState st;
    SetNumRazdel(g, st);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. ОТДЕЛКА"));
    EXPECT_EQ(g.cell(TDocGrid::ColName, 3), QStringLiteral("       § 1.1. фасад"));
}

TEST(SectionCommands, NewDocumentSectionThenSubSection)
{
    TDocGrid g;
    TDocState st;
    // The heading takes row 2, the first data row, and the cursor moves to its name cell, ready
    // for the title.
    ASSERT_TRUE(ToolAddRazdel(g, st));
    EXPECT_EQ(g.cell(TDocGrid::ColKind, 2), KindSection);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. "));
    EXPECT_EQ(st.CurDocRow, 2);
    EXPECT_EQ(st.CurDocCol, TDocGrid::ColName);
    // The same command now makes sub-sections, because a section is open; the hint text follows
    // this flag.
    EXPECT_FALSE(st.AddModeSection);
    EXPECT_EQ(st.addModeHint(), QStringLiteral("Создать подраздел"));

    // Sub-section: the heading row has a name, so a blank row is inserted after it.
    ASSERT_TRUE(ToolAddRazdel(g, st, QStringLiteral("Кухня")));
    EXPECT_EQ(st.CurDocRow, 3);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 3), QStringLiteral("       § 1.1. Кухня"));
    // A second sub-section while this one is open changes nothing.
    EXPECT_FALSE(ToolAddRazdel(g, st));

    // End: the sub-section total goes after the current row, then the section total at the end.
    ASSERT_TRUE(ToolEndRazdel(g, st));
    // The command leaves the cursor on the total it has just added, so CurDocRow finds that row.
    EXPECT_EQ(g.cell(TDocGrid::ColKind, st.CurDocRow), KindSubTotal);
    ASSERT_TRUE(ToolEndRazdel(g, st));
    EXPECT_EQ(g.cell(TDocGrid::ColKind, g.lastRow()), KindSectionTotal);
    EXPECT_EQ(g.cell(TDocGrid::ColName, g.lastRow()), QStringLiteral("Итого по разделу 1"));
    EXPECT_TRUE(st.AddModeSection);
    // Nothing open any more: ending changes nothing.
    const int rows = g.rowCount();
    EXPECT_FALSE(ToolEndRazdel(g, st));
    EXPECT_EQ(g.rowCount(), rows);
}

// The flag is set by hand to ask for a section although the grid holds an open one. The refusal
// shows that the command looks at the rows as well as at the flag, and that it adds no row when it
// returns false.
TEST(SectionCommands, SectionRefusedWhileOneIsOpen)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"", "w", "1"}});
    TDocState st;
    st.AddModeSection = true;
    st.CurDocRow = 3;
    EXPECT_FALSE(ToolAddRazdel(g, st));
    EXPECT_EQ(g.dataRowCount(), 2);
}

// The opposite mismatch: the flag asks for a sub-section, but no section heading exists to hold
// it.
TEST(SectionCommands, SubSectionWithoutSectionDoesNothing)
{
    TDocGrid g = makeGrid({{"", "w", "1"}});
    TDocState st;
    st.AddModeSection = false;
    EXPECT_FALSE(ToolAddRazdel(g, st));
}

// The function returns the headings above the cursor joined in one caption and, as a side effect,
// sets AddModeSection. Row 4 lies inside both the section and the sub-section, so the mode turns
// to sub-sections.
TEST(SectionCommands, ViewRoomAndRazdelFollowsTheCursor)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"bp", "       § 1.1. b", ""}, {"", "w", "1"},
                           {"ip", "x", ""}, {"ir", "y", ""}, {"", "after", ""}});
    TDocState st;
    st.CurDocRow = 4;
    EXPECT_EQ(ViewRoomAndRazdel(g, st), QStringLiteral("РАЗДЕЛ 1. A         § 1.1. b"));
    EXPECT_FALSE(st.AddModeSection);
    st.CurDocRow = 7;
    // Row 7 is past both totals. LastSectionClosed is set by hand because no numbering pass runs
    // in this test, and the caption is ignored since only the flag matters here.
    st.LastSectionClosed = true;
    ViewRoomAndRazdel(g, st);
    EXPECT_TRUE(st.AddModeSection);
}

TEST(SectionCommands, DeleteQuestionsAndKeepingOneRow)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. КРОВЛЯ", ""}, {"", "w", ""}, {"", "v", ""}});
    // For a single heading the caption is the part before the title: "РАЗДЕЛ 1. КРОВЛЯ" gives
    // "РАЗДЕЛ 1". A plain row gets the general caption, and a range of several rows gets the
    // plural question.
    auto q = deleteQuestion(g, 2, 2, 2);
    EXPECT_EQ(q.text, QStringLiteral("Удалить наименование раздела?"));
    EXPECT_EQ(q.caption, QStringLiteral("РАЗДЕЛ 1"));
    EXPECT_EQ(deleteQuestion(g, 3, 3, 3).caption, QStringLiteral("Удаление строки"));
    EXPECT_EQ(deleteQuestion(g, 3, 3, 4).text, QStringLiteral("Удалить выделенные строки?"));

    // Both bounds are inclusive, so 2 to 4 covers all three rows. One row still remains, as the
    // grid must not end up without data rows; when the only row is deleted, it is emptied instead.
    removeDocRows(g, 2, 4);
    EXPECT_EQ(g.dataRowCount(), 1);
    TDocGrid one = makeGrid({{"", "only", "5"}});
    removeDocRows(one, 2, 2);
    EXPECT_EQ(one.dataRowCount(), 1);
    EXPECT_TRUE(one.cell(TDocGrid::ColName, 2).isEmpty());
}

TEST(DocKind, ActRelabelsTotalAndResetsTemplate)
{
    TDocState st;
    st.kind = DocKind::Act;
    st.layout = DocLayout::MaterialsInRows;
    applyDocKind(st, true);
    // With true as the second argument the layout of the act survives; the call with false puts it
    // back to Standard. The label of the total depends on the kind alone in these calls.
    EXPECT_EQ(st.layout, DocLayout::MaterialsInRows);
    EXPECT_EQ(st.documentTotalLabel, QStringLiteral("Основная зарплата"));
    applyDocKind(st, false);
    EXPECT_EQ(st.layout, DocLayout::Standard);
    st.kind = DocKind::Ks2;
    applyDocKind(st, false);
    EXPECT_EQ(st.documentTotalLabel, QStringLiteral("Сметная стоимость"));
    EXPECT_EQ(st.CheckBoxSostavilCaption, QStringLiteral("Составил"));

    st.spdDateNumericSmetaWord = true;
    // 7 March 2026 gives 07032026 with the day first and 20260307 with the year first. Switching
    // the date number off clears the text, and switching it on builds it again from DateEdit.
    st.DateEdit = QDate(2026, 3, 7);
    DateEditChange(st, true);
    EXPECT_EQ(st.NumericSmetaWord, QStringLiteral("07032026"));
    DateEditChange(st, false);
    EXPECT_EQ(st.NumericSmetaWord, QStringLiteral("20260307"));
    toggleDateNumber(st, false, true);
    EXPECT_TRUE(st.NumericSmetaWord.isEmpty());
    toggleDateNumber(st, true, true);
    EXPECT_EQ(st.NumericSmetaWord, QStringLiteral("07032026"));
}

// After the heading of the open section is deleted, the next add makes a section again.
TEST(SectionCommands, DeletingTheOpenHeadingLetsTheNextAddMakeASection)
{
    TDocGrid g;
    TDocState st;
    ASSERT_TRUE(ToolAddRazdel(g, st));
    ToolAddRowDoc(g, st);
    g.setCell(TDocGrid::ColName, g.lastRow(), QStringLiteral("Окраска"));
    ASSERT_EQ(st.addModeHint(), QStringLiteral("Создать подраздел"));
    removeDocRows(g, 2, 2);
    // removeDocRows is given the grid but not the state, so the mode still says sub-section until
    // this pass reads the rows again.
    SetNumRazdel(g, st);
    EXPECT_EQ(st.addModeHint(), QStringLiteral("Создать раздел"));
    // The cursor is set anew because the rows moved up and the old position may lie past the end.
    st.CurDocRow = g.lastRow();
    ASSERT_TRUE(ToolAddRazdel(g, st));
    EXPECT_EQ(g.cell(TDocGrid::ColKind, st.CurDocRow), KindSection);
}

// A title typed over the whole text of a fresh heading is kept after its number.
TEST(SectionCommands, TitleTypedOverAFreshHeadingIsKept)
{
    TDocGrid g;
    TDocState st;
    ASSERT_TRUE(ToolAddRazdel(g, st));
    // This wipes out the prefix and number as well. The row is still numbered because its kind,
    // not its text, marks it as a heading.
    g.setCell(TDocGrid::ColName, 2, QStringLiteral("Кухня"));
    SetNumRazdel(g, st);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. КУХНЯ"));
    ASSERT_TRUE(ToolAddRazdel(g, st));
    g.setCell(TDocGrid::ColName, st.CurDocRow, QStringLiteral("Стены"));
    SetNumRazdel(g, st);
    EXPECT_EQ(g.cell(TDocGrid::ColName, st.CurDocRow), QStringLiteral("       § 1.1. Стены"));
}

namespace {

// The totals pass as plain code over a copy of the rows, with nothing remembered between passes.
long double plainTotals(QVector<QStringList>& rows)
{
    // w sums all work rows, s those since the last sub-section heading or total, and t those since
    // the last section total.
    long double w = 0, s = 0, t = 0;
    for (int r = TDocGrid::FirstDataRow; r < rows.size(); ++r) {
        QStringList& row = rows[r];
        // A cell that already reads as the right number is left as it is; others are rewritten.
        if (row[TDocGrid::ColNum].toInt() != r - 1 || row[TDocGrid::ColNum].isEmpty())
            row[TDocGrid::ColNum] = QString::number(r - 1);
        // Only a sub-section heading clears a sum. A section heading clears nothing, which is why
        // rows between sections count towards the next total.
        if (row[TDocGrid::ColKind] == KindSub)
            s = 0;
        const QString name = row[TDocGrid::ColName];
        const bool hasItogo = name.contains(QStringLiteral("Итого"));
        if (hasItogo && name.contains(QStringLiteral("Итого по §"))) {
            row[TDocGrid::ColSum] = row[TDocGrid::ColItogo] = vort::numtext::fmt(s);
            s = 0;
        }
        // Not an else branch: the name "Итого по § 1.1 и Итого по разделу 1" passes both tests.
        // The section sum then overwrites the sub-section sum in the cell, and both sums are
        // cleared.
        if (hasItogo && name.contains(QStringLiteral("Итого по разделу"))) {
            row[TDocGrid::ColSum] = row[TDocGrid::ColItogo] = vort::numtext::fmt(t);
            t = 0;
        }
        const QString sum = row[TDocGrid::ColSum];
        // Any name with Итого stays out of the sums, including hand-typed ones such as "Итого за
        // всё"; otherwise a total would be counted again in the next one.
        if (!sum.isEmpty() && !hasItogo) {
            const long double x = vort::numtext::toNum(sum);
            // Adding in row order matters: the caller compares the result exactly, and
            // floating-point sums can differ in the last bits when the order changes.
            w += x;
            s += x;
            t += x;
        }
    }
    return w;
}

} // namespace

TEST(Renumbering, RepeatedPassesAfterRandomEditsMatchAFreshPass)
{
    // Numbering and the totals remember what they read of each row; after any edit their headings
    // and figures must be those of passes that remember nothing, to the last bit.
    const QString names[] = {QStringLiteral("Штукатурка стен"), QStringLiteral("Итого по § 1.1"),
                             QStringLiteral("Итого по разделу 2"), QStringLiteral("Итого за всё"),
                             QStringLiteral("Итого по § 1.1 и Итого по разделу 1"), QString(),
                             QStringLiteral("РАЗДЕЛ 3. кровля"), QStringLiteral("раздел"),
                             QStringLiteral("§ 2.1. стены. окна"), QStringLiteral("пол")};
    const QString kinds[] = {QString(), KindSection, KindSectionTotal, KindSub, KindSubTotal};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // Fixed seeds make a failure repeatable with the same standard library; the seed and step
        // in the messages say where it happened.
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto money = [&] {
            switch (pick(0, 5)) {
            case 0: return QString();
            case 1: return QStringLiteral("не число");
            case 2: return QStringLiteral("1 234,5");
            default:
                // The first part runs from -500 to 50000 and the second adds 0 to 0,009. Picks of
                // 12345 and 7 give 123,457, so fmt has to round.
                return vort::numtext::fmt(pick(-50000, 5000000) / 100.0L + pick(0, 9) / 1000.0L);
            }
        };
        TDocGrid g;
        g.setDataRowCount(pick(1, 60));
        auto randomRow = [&](int r) {
            // Six rows in ten are plain work rows, and each of the four special kinds gets one in
            // ten.
            g.setCell(TDocGrid::ColKind, r, kinds[pick(0, 9) < 6 ? 0 : pick(1, 4)]);
            g.setCell(TDocGrid::ColName, r, names[pick(0, 9)]);
            g.setCell(TDocGrid::ColSum, r, money());
        };
        for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r)
            randomRow(r);
        for (int step = 0; step < 200; ++step) {
            const int r = pick(TDocGrid::FirstDataRow, g.lastRow());
            // Values 6 and 7 both fall to the default, so rewriting a sum is twice as likely as
            // each other edit.
            switch (pick(0, 7)) {
            case 0: g.insertRow(r); randomRow(r); break;
            // With a single data row the count becomes 0 and nothing is removed. When r is near
            // the end, the count may reach past the last row.
            case 1: g.removeRows(r, std::min(pick(1, 3), g.dataRowCount() - 1)); break;  // one row stays
            case 2: g.moveRow(r, pick(TDocGrid::FirstDataRow, g.lastRow())); break;
            case 3: g.setCell(TDocGrid::ColName, r, names[pick(0, 9)]); break;
            case 4: g.setCell(TDocGrid::ColKind, r, kinds[pick(0, 4)]); break;
            // The text changes through a reference, without setCell, so a pass that trusted a
            // remembered reading without comparing it would go wrong here.
            case 5: g.cellRef(TDocGrid::ColSum, r).append(QLatin1Char('1')); break;  // typed in place
            default: g.setCell(TDocGrid::ColSum, r, money()); break;
            }
            // Numbering first, against a grid of the same rows that has seen nothing before.
            TDocGrid fresh;
            fresh.setDataRowCount(g.dataRowCount());
            // Starts at row 0 so that the rows above the data are copied too and can be compared
            // below.
            for (int k = 0; k < g.rowCount(); ++k)
                fresh.setRow(k, g.row(k));
            // Both states are new at each step, so whatever is remembered between steps can come
            // only from g.
            TDocState st, freshSt;
            SetNumRazdel(g, st);
            SetNumRazdel(fresh, freshSt);
            for (int k = 0; k < g.rowCount(); ++k)
                ASSERT_EQ(g.row(k), fresh.row(k)) << "seed " << seed << " step " << step << " row " << k;
            ASSERT_EQ(st.AddModeSection, freshSt.AddModeSection);
            ASSERT_EQ(st.LastSectionClosed, freshSt.LastSectionClosed);
            // Copied after numbering, which may change the names the totals look for, and before
            // numberRowsAndTotals, which would put its own results into the copy.
            QVector<QStringList> plain;
            for (int k = 0; k < g.rowCount(); ++k)
                plain.append(g.row(k));
            const long double want = plainTotals(plain);
            const long double got = numberRowsAndTotals(g);
            ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
            for (int k = 0; k < g.rowCount(); ++k)
                ASSERT_EQ(g.row(k), plain[k]) << "seed " << seed << " step " << step << " row " << k;
        }
    }
}
