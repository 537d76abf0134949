/*
 * Checks that a layout change sets row heights and column widths, forces the document kind where
 * the layout needs it, recalculates and saves. ComboBoxShablonChange reads the new layout from the
 * state and acts on the window through hooks, which here just record what was asked.
 */
#include "estimate/DocState.h"
#include "estimate/LayoutChoice.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace vort::estimate;

TEST(LayoutChoice, LayoutChangeShapesTheGridAndForcesTheKind)
{
    struct Case {
        DocLayout layout;
        DocKind kindBefore, kindAfter;
        bool newDocument;
        int row1Height, col6, col13;
        bool ksRemoved, saved;
    };
    // The commercial offer and the local estimate turn an act or KS-3 into an estimate and drop
    // the KS page; the other two layouts keep the kind. The local estimate case is a new document,
    // so it is not saved.
    const std::vector<Case> cases{
        {DocLayout::MaterialsInRows, DocKind::Ks2, DocKind::Ks2, false, 23, 0, 70, false, true},
        {DocLayout::CommercialOffer, DocKind::Act, DocKind::Estimate, false, 0, 95, 0, true, true},
        {DocLayout::LocalEstimate, DocKind::Ks3, DocKind::Estimate, true, 0, 95, 0, true, false},
        {DocLayout::Standard, DocKind::Act, DocKind::Act, false, 0, 95, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(storedNumber(c.layout));
        TDocState st;
        st.layout = c.layout;
        st.kind = c.kindBefore;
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
        EXPECT_EQ(st.kind, c.kindAfter);
        EXPECT_EQ(grid.row1Height, c.row1Height);
        EXPECT_EQ(grid.widths[6], c.col6);
        EXPECT_EQ(grid.widths[13], c.col13);
        EXPECT_EQ(grid.widths[12], 0);
        EXPECT_EQ(ksRemoved, c.ksRemoved);
        EXPECT_EQ(saved, c.saved);
        // Order matters here: Calculated2 has to run before Calculated1, once each.
        EXPECT_EQ(calls, (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    }
}
