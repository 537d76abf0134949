/*
 * Builds an .xlsx archive wholly in memory with libzip and returns its bytes. The fixed parts and
 * the caller's markup are gathered as name and content pairs, added to an archive backed by a
 * growable buffer, and written out when the archive is closed. Only after that close is the buffer
 * opened again and copied into the result.
 */
#pragma once
// Packs sheet markup into an otherwise valid workbook (tests of the reader).
#include <QByteArray>

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace sheettest {

// Both strings go in unescaped: sheetXml is the complete sheet part, while sst is just what stands
// inside the sst element, so leaving it empty gives an empty string table.
inline QByteArray packSheet(const std::string& sheetXml, const std::string& sst = {}) {
    // Must outlive zip_close: the last argument 0 of zip_source_buffer leaves these strings owned
    // here, and libzip reads them only while closing.
    std::vector<std::pair<std::string, std::string>> parts = {
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
         "<x:sheet name=\"Лист 1\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/s1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/s1.xml", sheetXml},
        {"xl/sharedStrings.xml",
         "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sst + "</sst>"},
    };
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    // zip_close gives up the archive's reference to the source; this extra one keeps the buffer
    // readable afterwards and is returned by zip_source_free.
    zip_source_keep(src);
    for (auto& [name, data] : parts)
        zip_file_add(za, name.c_str(), zip_source_buffer(za, data.data(), data.size(), 0), ZIP_FL_OVERWRITE);
    zip_close(za);
    QByteArray out;
    zip_source_open(src);
    // The position at the end is the archive's size; the read then has to start from the beginning
    // again.
    zip_source_seek(src, 0, SEEK_END);
    out.resize(qsizetype(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), zip_uint64_t(out.size()));
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

} // namespace sheettest
