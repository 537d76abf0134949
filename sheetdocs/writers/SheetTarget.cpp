#include "SheetTarget.h"

#include "SheetPages.h"

#include <cmath>

namespace vort::writers {

using namespace vort::sheet;

TSheetTarget::TSheetTarget(Workbook wb) : XSS(std::move(wb)) {}

void TSheetTarget::AutoHeightRow(int Col, int Col2, int Row, double, const QString&)
{
    Sheet& s = XSS.sheet(0);
    const QString text = s.text(Col, Row);
    if (text.isEmpty())
        return;
    const CellStyle& st = s.style(Col, Row);
    const int size = int(std::lround(st.fontSize));
    int width = 0;
    for (int c = Col; c <= Col2; ++c)
        width += finalWidthsPx.value(c, s.columnWidthPx(c));
    const int lines = int(wrapCellText(text, st, width * 0.75).lines.size());
    if (lines > 1)
        s.setRowHeightPx(Row, lines * (size + 8));
}

} // namespace vort::writers
