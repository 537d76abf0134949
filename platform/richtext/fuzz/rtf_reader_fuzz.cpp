// Fuzz target for the RTF reader: the input is a whole file.
#include "platform/richtext/fuzz/richtext_fuzz.h"

#include <cstdint>

VORT_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        QTextDocument d;
        vort::richtext::readRtf(in.startsWith("{\\rtf") ? in : QByteArray("{\\rtf1 ") + in, d);
        fuzzRoundTrip(d);
    } catch (const vort::AppError&) {
    }
    return 0;
}
