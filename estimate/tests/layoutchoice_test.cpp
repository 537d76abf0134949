#include "estimate/DocState.h"
#include "estimate/LayoutChoice.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace vort::estimate;

TEST(ComboBoxShablon, LayoutChangeShapesTheGridAndForcesTheKind)
{
    struct Case {
        int layout;
        int kindBefore, kindAfter;
        bool newDocument;
        int row1Height, col6, col13;
        bool ksRemoved, saved;
    };
    const std::vector<Case> cases{
        {3, 2, 2, false, 23, 0, 70, false, true},
        {1, 1, 0, false, 0, 95, 0, true, true},
        {2, 3, 0, true, 0, 95, 0, true, false},
        {0, 1, 1, false, 0, 95, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        TDocState st;
        st.ComboBoxShablon = c.layout;
        st.ComboBox3 = c.kindBefore;
        st.TabSheet1Caption = c.newDocument ? QStringLiteral("Новый документ") : QStringLiteral("Смета 5");
        TLayoutGrid grid;
        QStringList calls;
        bool ksRemoved = false, saved = false;
        TLayoutChangeHooks h;
        h.applyGrid = [&](const TLayoutGrid& g) { grid = g; };
        h.pageCount = [] { return 4; };
        h.removeKsPage = [&] { ksRemoved = true; };
        h.materialsShown = [] { return false; };
        h.Calculated2 = [&] { calls << QStringLiteral("2"); };
        h.Calculated1 = [&] { calls << QStringLiteral("1"); };
        h.EnableSave = [&] { saved = true; };
        ComboBoxShablonChange(st, 9, h);
        EXPECT_EQ(st.ComboBox3, c.kindAfter);
        EXPECT_EQ(grid.row1Height, c.row1Height);
        EXPECT_EQ(grid.widths[6], c.col6);
        EXPECT_EQ(grid.widths[13], c.col13);
        EXPECT_EQ(grid.widths[12], 0);
        EXPECT_EQ(ksRemoved, c.ksRemoved);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(calls, (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    }
}
