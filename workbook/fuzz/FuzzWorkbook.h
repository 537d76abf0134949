#pragma once
// The workbook a fuzz target reads from its input. Odd first byte: the rest is a whole file. Even
// first byte: the rest is the XML of sheet 1, packed into an otherwise valid workbook so that the
// fuzzer reaches the sheet, formula and style parsing instead of stopping at the archive.
#include "platform/fuzz/FuzzZip.h"
#include "workbook/XlsValues.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace vort::sheet {

inline QByteArray packSheet(const uint8_t* data, size_t size) {
    static const char* kTypes =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    static const char* kRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    static const char* kWb =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">S!$A$1:$C$9</definedName></definedNames></workbook>";
    static const char* kWbRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";
    return fuzz::packIntoZip({{"[Content_Types].xml", kTypes},
                              {"_rels/.rels", kRels},
                              {"xl/workbook.xml", kWb},
                              {"xl/_rels/workbook.xml.rels", kWbRels}},
                             "xl/worksheets/sheet1.xml", data, size);
}

inline QByteArray fuzzWorkbookBytes(const uint8_t* data, size_t size) {
    return fuzz::fileOrPacked(data, size, packSheet);
}

// The input written as a workbook file in `dir`; its path, or empty when it is not an .xlsx (an
// old .xls goes to the reader process, which its own target fuzzes).
inline QString fuzzXlsxFile(const QTemporaryDir& dir, const uint8_t* data, size_t size) {
    const QString path = dir.filePath(QStringLiteral("fuzz.xlsx"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(fuzzWorkbookBytes(data, size));
    f.close();
    return formatOf(path) == WorkbookFormat::Xlsx ? path : QString();
}

} // namespace vort::sheet
