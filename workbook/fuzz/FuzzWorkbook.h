#pragma once
// The workbook a fuzz target reads from its input. Odd first byte: the rest is a whole file. Even
// first byte: the rest is the XML of sheet 1, packed into an otherwise valid workbook so that the
// fuzzer reaches the sheet, formula and style parsing instead of stopping at the archive.
#include <QByteArray>

#include <zip.h>

#include <cstdint>
#include <cstring>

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
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    zip_source_keep(src);
    auto add = [&](const char* name, const void* d, size_t n) {
        zip_source_t* s = zip_source_buffer(za, d, n, 0);
        zip_file_add(za, name, s, ZIP_FL_OVERWRITE);
    };
    add("[Content_Types].xml", kTypes, strlen(kTypes));
    add("_rels/.rels", kRels, strlen(kRels));
    add("xl/workbook.xml", kWb, strlen(kWb));
    add("xl/_rels/workbook.xml.rels", kWbRels, strlen(kWbRels));
    add("xl/worksheets/sheet1.xml", data, size);
    zip_close(za);
    QByteArray out;
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    zip_int64_t n = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    out.resize(qsizetype(n));
    zip_source_read(src, out.data(), zip_uint64_t(n));
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&ze);
    return out;
}

inline QByteArray fuzzWorkbookBytes(const uint8_t* data, size_t size) {
    if (size < 1) return {};
    return (data[0] & 1) ? QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
                         : packSheet(data + 1, size - 1);
}

} // namespace vort::sheet
