/*
 * Keeps the workbook a writer fills and fits row heights on its first sheet, measured with
 * finalWidthsPx.
 */
#include "sheetdocs/writers/SheetTarget.h"

#include "workbook/SheetPages.h"

namespace vort::writers {

using namespace vort::sheet;

TSheetTarget::TSheetTarget(Workbook wb) : XSS(std::move(wb)) {}

void TSheetTarget::AutoHeightRow(int Col, int Col2, int Row, double, const QString&)
{
    autoHeightRow(XSS.sheet(0), Col, Col2, Row, finalWidthsPx);
}

} // namespace vort::writers
