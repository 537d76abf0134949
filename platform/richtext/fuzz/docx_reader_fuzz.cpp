// Fuzz target for the DOCX reader. Odd first byte: the rest is a whole file. Even first byte: the
// rest is word/document.xml, packed into an otherwise valid package so that the fuzzer reaches
// the XML instead of stopping at the archive.
#include "platform/richtext/fuzz/richtext_fuzz.h"

#include <zip.h>

#include <cstdint>
#include <cstring>

namespace {

QByteArray pack(const uint8_t* data, size_t size) {
    static const char* kTypes =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    static const char* kRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId5\" Type=\"h\" Target=\"https://example.org/\" TargetMode=\"External\"/></Relationships>";
    static const char* kStyles =
        "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"22\"/></w:rPr>"
        "</w:rPrDefault></w:docDefaults></w:styles>";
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
    add("word/_rels/document.xml.rels", kRels, strlen(kRels));
    add("word/styles.xml", kStyles, strlen(kStyles));
    add("word/document.xml", data, size);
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

} // namespace

VORT_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray file = (data[0] & 1) ? QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
                                          : pack(data + 1, size - 1);
    try {
        QTextDocument d;
        vort::richtext::readDocx(file, d);
        fuzzRoundTrip(d);
    } catch (const vort::AppError&) {
    }
    return 0;
}
