#pragma once
// Import of a materials list from a workbook's first worksheet and its export to a formatted
// workbook. Layout both ways: row 1 a heading; A name, B unit, C price; a group has B and C
// empty, a sub-group "пв" in B and C empty.
#include "stock/ListMat.h"

#include <QStringList>

#include <functional>

namespace vort {
class IMessageService;
}

namespace vort::stock {

// The rows of the workbook (.xlsx or .xls, told by signature), numbered; nullopt when the first
// worksheet has no row after the heading. Throws AppError when the file cannot be read. Rows whose
// price cell holds a value that cannot be read (an error, or a formula neither saved with its
// result nor computable here) keep an empty price and are listed in unreadable as
// "строка N: name".
std::optional<QVector<ListMatRow>> readImportRows(const QString& path, QStringList* unreadable = nullptr);

// The import command on a sheet: asks "Заменить список материалов?" when the sheet has rows,
// lets chooseFile pick the workbook (empty = cancelled), reads and numbers every row first and
// replaces the sheet in one transaction only when reading succeeded; rows whose price could not be
// read are listed in a warning first. The last message is "Сделано.    " after a replacement or a
// cancelled dialog, else the failure's own.
// Returns true when the sheet was replaced.
bool importSheet(SqlDb& db, const QString& table, IMessageService& msg, const std::function<QString()>& chooseFile);

// Writes the rows as the export workbook (.xlsx): heading, widths, fill and fonts. Throws AppError.
void exportSheet(const QVector<ListMatRow>& rows, const QString& path);

} // namespace vort::stock
