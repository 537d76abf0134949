/*
 * Searches one column of a grid row by row, ignoring case, and shows a hit through IFindGrid.
 * find() starts at the first data row; search() stores where to go on in FindStartRow, and
 * findNext() continues from there.
 */
#include "platform/ui/FindLogic.h"

namespace vort::frames {

void TFindEngine::showRow(int r) {
    IFindGrid* g = FindTarget.grid;
    const int last = g->rowCount() - 1;
    const int v = g->visibleRowCount();
    // Passing through a row half a page further scrolls the hit towards the middle.
    const int ahead = r + v / 2;
    // With 12 visible rows a hit in row 20 passes through row 26; if the last row is 24, the
    // cursor goes straight to 20.
    g->moveCursor(ahead <= last ? ahead : r, 1);
    g->moveCursor(r, 1);
    g->selectRow(r);
}

int TFindEngine::search(const QString& text) {
    IFindGrid* g = FindTarget.grid;
    if (!g)
        return -1;
    const int col = FindTarget.column ? FindTarget.column() : 0;
    const int last = g->rowCount() - 1;
    const QString needle = text.toLower();
    const int from = qMax(FindStartRow, g->fixedRows());
    for (int r = from; r <= last; ++r) {
        if (!g->cellText(r, col).toLower().contains(needle))
            continue;
        NextEnabled = true;
        g->focusGrid();
        showRow(r);
        // A hit in the last row keeps the start there rather than past the end.
        FindStartRow = r < last ? r + 1 : last;
        return r;
    }
    return -1;
}

bool TFindEngine::find(const QString& text) {
    if (text.isEmpty() || !FindTarget.grid)
        return false;
    FindStartRow = FindTarget.grid->fixedRows();
    if (FindTarget.firstRowTool) {
        try {
            FindTarget.firstRowTool();
        } catch (...) {
            // the grid's own tool is a convenience; the search does not depend on it
        }
    }
    search(text);
    return true;
}

TFindEngine::NextResult TFindEngine::findNext(const QString& text) {
    if (text.isEmpty() || !FindTarget.grid)
        return NextResult::Nothing;
    // Tests the grid's cursor, not FindStartRow, so a user who has moved to the last row also gets
    // EndReached.
    if (FindTarget.grid->currentRow() >= FindTarget.grid->rowCount() - 1) {
        NextEnabled = false;
        return NextResult::EndReached;
    }
    search(text);
    return NextResult::Searched;
}

void TFindEngine::cancel() {
    IFindGrid* g = FindTarget.grid;
    if (!g)
        return;
    g->focusGrid();
    const int last = g->rowCount() - 1;
    // The grid may have shrunk since: tag 12 with 5 rows gives row 4, and tag -1 gives row 0.
    showRow(qBound(0, g->tag, qMax(0, last)));
}

} // namespace vort::frames
