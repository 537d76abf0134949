// Fuzz target for the DOCX reader. Odd first byte: the rest is a whole file. Even first byte: the
// rest is word/document.xml, packed into an otherwise valid package so that the fuzzer reaches
// the XML instead of stopping at the archive.
#include "platform/fuzz/FuzzZip.h"
#include "platform/richtext/fuzz/richtext_fuzz.h"

#include <cstdint>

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
    return vort::fuzz::packIntoZip({{"[Content_Types].xml", kTypes},
                                    {"word/_rels/document.xml.rels", kRels},
                                    {"word/styles.xml", kStyles}},
                                   "word/document.xml", data, size);
}

} // namespace

VORT_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = vort::fuzz::fileOrPacked(data, size, pack);
    if (file.isEmpty())
        return 0;
    try {
        QTextDocument d;
        vort::richtext::readDocx(file, d);
        fuzzRoundTrip(d);
    } catch (const vort::AppError&) {
    }
    return 0;
}
