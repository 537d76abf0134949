#pragma once
// The old binary .xls is read by libfreexl in a short-lived helper process (vort-xls-reader,
// installed beside the program), so that a fault of the library on a crafted file ends only the
// helper: the import then says the file cannot be read. The helper hands the values back on its
// standard output in a simple framed form, which the program checks as it decodes.
#include "workbook/Workbook.h"

#include <QByteArray>
#include <QString>

namespace vort::sheet {

// In the helper: reads the file through libfreexl into frames. Throws AppError when the library
// refuses the file or it is beyond the workbook's bounds.
QByteArray readXlsFrames(const QString& path);
// In the program: the workbook of the frames. Throws AppError on anything malformed.
Workbook decodeXlsFrames(const QByteArray& frames, const QString& path);
// Runs the helper on path with a time-out and a bound on its output; a helper that fails, dies or
// overruns gives AppError "cannot be read".
Workbook readXlsIsolated(const QString& path);

// The helper's path: beside the running program, or the one the test build names in
// VORT_XLS_READER.
QString xlsReaderPath();

// The helper's own main (argv: the file): frames on stdout, exit 0; 1 when refused.
int xlsReaderMain(int argc, char** argv);

} // namespace vort::sheet
