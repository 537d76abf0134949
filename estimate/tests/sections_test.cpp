#include "estimate/tests/GridFixture.h"
#include "estimate/Sections.h"

#include <gtest/gtest.h>

using namespace vort::estimate;

namespace {

struct RenumberCase {
    const char* what;
    std::initializer_list<RowSpec> rows;
    std::initializer_list<const char*> names;  // expected column 2 after renumbering
    std::initializer_list<const char*> sums;   // expected column 6 after the totals pass
    bool addModeSection;
};

void check(const RenumberCase& c)
{
    SCOPED_TRACE(c.what);
    TDocGrid g = makeGrid(c.rows);
    TDocState st;
    st.AddModeSection = true;
    SetNumRazdel(g, st);
    numberRowsAndTotals(g);
    int r = TDocGrid::FirstDataRow;
    for (const char* name : c.names) {
        EXPECT_EQ(g.cell(TDocGrid::ColName, r), QString::fromUtf8(name)) << "row " << r;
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

TEST(Renumbering, TableOfDocuments)
{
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
    ASSERT_TRUE(ToolAddRazdel(g, st));
    EXPECT_EQ(g.cell(TDocGrid::ColKind, 2), KindSection);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. "));
    EXPECT_EQ(st.CurDocRow, 2);
    EXPECT_EQ(st.CurDocCol, TDocGrid::ColName);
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

TEST(SectionCommands, SectionRefusedWhileOneIsOpen)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"", "w", "1"}});
    TDocState st;
    st.AddModeSection = true;
    st.CurDocRow = 3;
    EXPECT_FALSE(ToolAddRazdel(g, st));
    EXPECT_EQ(g.dataRowCount(), 2);
}

TEST(SectionCommands, SubSectionWithoutSectionDoesNothing)
{
    TDocGrid g = makeGrid({{"", "w", "1"}});
    TDocState st;
    st.AddModeSection = false;
    EXPECT_FALSE(ToolAddRazdel(g, st));
}

TEST(SectionCommands, ViewRoomAndRazdelFollowsTheCursor)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. A", ""}, {"bp", "       § 1.1. b", ""}, {"", "w", "1"},
                           {"ip", "x", ""}, {"ir", "y", ""}, {"", "after", ""}});
    TDocState st;
    st.CurDocRow = 4;
    EXPECT_EQ(ViewRoomAndRazdel(g, st), QStringLiteral("РАЗДЕЛ 1. A         § 1.1. b"));
    EXPECT_FALSE(st.AddModeSection);
    st.CurDocRow = 7;
    st.LastSectionClosed = true;
    ViewRoomAndRazdel(g, st);
    EXPECT_TRUE(st.AddModeSection);
}

TEST(SectionCommands, DeleteQuestionsAndKeepingOneRow)
{
    TDocGrid g = makeGrid({{"br", "РАЗДЕЛ 1. КРОВЛЯ", ""}, {"", "w", ""}, {"", "v", ""}});
    auto q = deleteQuestion(g, 2, 2, 2);
    EXPECT_EQ(q.text, QStringLiteral("Удалить наименование раздела?"));
    EXPECT_EQ(q.caption, QStringLiteral("РАЗДЕЛ 1"));
    EXPECT_EQ(deleteQuestion(g, 3, 3, 3).caption, QStringLiteral("Удаление строки"));
    EXPECT_EQ(deleteQuestion(g, 3, 3, 4).text, QStringLiteral("Удалить выделенные строки?"));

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
    st.ComboBox3 = 1;
    st.ComboBoxShablon = 3;
    applyDocKind(st, true);
    EXPECT_EQ(st.ComboBoxShablon, 3);
    EXPECT_EQ(st.documentTotalLabel, QStringLiteral("Основная зарплата"));
    applyDocKind(st, false);
    EXPECT_EQ(st.ComboBoxShablon, 0);
    st.ComboBox3 = 2;
    applyDocKind(st, false);
    EXPECT_EQ(st.documentTotalLabel, QStringLiteral("Сметная стоимость"));
    EXPECT_EQ(st.CheckBoxSostavilCaption, QStringLiteral("Составил"));

    st.spdDateNumericSmetaWord = true;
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
    SetNumRazdel(g, st);
    EXPECT_EQ(st.addModeHint(), QStringLiteral("Создать раздел"));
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
    g.setCell(TDocGrid::ColName, 2, QStringLiteral("Кухня"));
    SetNumRazdel(g, st);
    EXPECT_EQ(g.cell(TDocGrid::ColName, 2), QStringLiteral("РАЗДЕЛ 1. КУХНЯ"));
    ASSERT_TRUE(ToolAddRazdel(g, st));
    g.setCell(TDocGrid::ColName, st.CurDocRow, QStringLiteral("Стены"));
    SetNumRazdel(g, st);
    EXPECT_EQ(g.cell(TDocGrid::ColName, st.CurDocRow), QStringLiteral("       § 1.1. Стены"));
}
