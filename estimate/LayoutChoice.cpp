/*
 * Applies a chosen layout: works out which grid columns show, then drives the window through
 * optional hooks. The order matters: the document kind is settled first, then the grid, then the
 * totals, and last the changed mark.
 */
#include "estimate/LayoutChoice.h"

#include "estimate/DocState.h"

namespace vort::estimate {

TLayoutGrid layoutGrid(DocLayout layout, int tableFontSize)
{
    TLayoutGrid g;
    g.widths = QVector<int>(17, -1);
    if (layout == DocLayout::MaterialsInRows) {
        // The second header row carries the unit-cost captions.
        g.row1Height = tableFontSize + 14;
        // Columns 5 and 6 give way to 13 to 16 here, and the other branch does the reverse. A font
        // size of 10 gives a row height of 24.
        g.widths[5] = g.widths[6] = 0;
        g.widths[13] = 70;
        g.widths[14] = 80;
        g.widths[15] = 90;
        g.widths[16] = 95;
    } else {
        g.row1Height = 0;
        g.widths[5] = 75;
        g.widths[6] = 95;
        for (int c = 13; c <= 16; ++c)
            g.widths[c] = 0;
    }
    g.widths[12] = 0;  // stays hidden
    return g;
}

void ComboBoxShablonChange(TDocState& st, int tableFontSize, const TLayoutChangeHooks& h)
{
    const DocLayout layout = st.layout;
    if (layout == DocLayout::CommercialOffer || layout == DocLayout::LocalEstimate) {
        st.kind = DocKind::Estimate;
        st.kindCaption = QStringLiteral("СМЕТА");
        if (h.forceKindSmeta)
            h.forceKindSmeta();
        if (h.pageCount && h.pageCount() == 4 && h.removeKsPage)
            h.removeKsPage();
    }
    if (h.applyGrid)
        h.applyGrid(layoutGrid(layout, tableFontSize));
    if (h.fitNameColumn)
        h.fitNameColumn();
    // With the materials shown, ReadSqlMAT takes the place of Calculated2; Calculated1 follows in
    // both cases.
    if (h.materialsShown && h.materialsShown()) {
        if (h.ReadSqlMAT)
            h.ReadSqlMAT();
    } else if (h.Calculated2) {
        h.Calculated2();
    }
    if (h.Calculated1)
        h.Calculated1();
    // Loading a document also sets a layout, which must not count as an edit.
    if (!st.DocLoading && !st.isNewDocument() && h.EnableSave)
        h.EnableSave();
}

void ComboBoxShablonCloseUp(const TDocState& st, const TLayoutChangeHooks& h)
{
    if (st.shownPage != 3 && h.showUserView)
        h.showUserView();
}

} // namespace vort::estimate
