#pragma once
#include "workbook/Workbook.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace vort::writers {

// The sheet a writer fills and what its blocks hand one another. The estimate writer and the
// KS form writers share it, so the form writers need not know the estimate writer.
class TSheetTarget {
public:
    explicit TSheetTarget(vort::sheet::Workbook wb);

    vort::sheet::Workbook XSS;
    // Cell references handed from one block of the sheet to the next.
    QStringList MemoRoom, MemoRazdel;

    // Fits row `Row` to the text of cell (Col, Row) wrapped over columns Col..Col2: more than one
    // line gives lines x (font size + 8) pixels; one line leaves the height alone. The lines are
    // counted as the pages draw them, at the widths the output will give the columns.
    void AutoHeightRow(int Col, int Col2, int Row, double FSize = 0, const QString& FName = {});
    // Column widths in pixels that the output sets after the writer ran (column -> width).
    QHash<int, int> finalWidthsPx;
};

} // namespace vort::writers
