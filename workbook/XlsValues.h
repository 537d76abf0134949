#pragma once
// Reading the cell values of a workbook a user hands in for an import: Office Open XML (.xlsx)
// through the workbook layer, or the old binary .xls through libfreexl in a helper process (values
// only: no formats, no formulas, just what the cells last showed). The format is told by the file's first bytes,
// never by its name.
#include "workbook/Workbook.h"

#include <QString>

namespace vort::sheet {

enum class WorkbookFormat { Unknown, Xlsx, Xls };

// The format by signature: a zip container is Xlsx, an OLE2 compound file is Xls.
WorkbookFormat formatOf(const QString& path);

// Reads every worksheet's values into a Workbook (texts as text, numbers as numbers, dates of an
// .xls as dates); a formula of an .xlsx saved without its result is computed by the workbook's
// own formulas. Throws AppError with a Russian message for a missing, damaged or unknown file.
Workbook readValues(const QString& path);

// A cell's value as the bases keep it: text trimmed; a number in its shortest form with the
// decimal comma ("1250,5"); a date as "DD.MM.YYYY".
QString cellValueText(const Sheet& s, int col, int row);
// True when the cell's value cannot be read: an error, or a formula whose result neither the file
// keeps nor the workbook's own formulas can compute (cellValueText gives it as empty).
bool valueUnreadable(const Sheet& s, int col, int row);
// A number as cellValueText gives it: fifteen significant digits, shortest, decimal comma.
QString valueText(double v);

} // namespace vort::sheet
