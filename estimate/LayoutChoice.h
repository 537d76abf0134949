#pragma once
#include "estimate/DocKind.h"

#include <QVector>
#include <functional>

struct TDocState;

// What choosing a layout in ComboBoxShablon does to the document grid and the totals.
namespace vort::estimate {

// Height of grid row 1 and widths of the grid columns for a layout (-1: column left alone).
struct TLayoutGrid {
    int row1Height = 0;
    QVector<int> widths;  // 17 entries
};
TLayoutGrid layoutGrid(DocLayout layout, int tableFontSize);

// The main window's side of a layout change.
struct TLayoutChangeHooks {
    std::function<void(const TLayoutGrid&)> applyGrid;
    std::function<void()> forceKindSmeta;  // the estimate kind with its change and close-up handlers
    std::function<int()> pageCount;        // pages of the document window
    std::function<void()> removeKsPage;    // the fourth page, then a repaint
    std::function<void()> fitNameColumn;   // ColWidthDocName
    std::function<bool()> materialsShown;  // tabMaterial down
    std::function<void()> ReadSqlMAT;
    std::function<void()> Calculated2;
    std::function<void()> Calculated1;
    std::function<void()> EnableSave;
    std::function<void()> showUserView;
};

void ComboBoxShablonChange(TDocState& st, int tableFontSize, const TLayoutChangeHooks& h);
void ComboBoxShablonCloseUp(const TDocState& st, const TLayoutChangeHooks& h);

} // namespace vort::estimate
