// Fuzz target for the web server's answers to the news and update checks: the news date answer,
// the version answer and the notice texts (Windows-1251, or UTF-8 after a BOM) shown to the user.
#include "online/NewsUpdate.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString date = vort::online::newsDateFromAnswer(answer);
    if (!date.isEmpty() && date.size() != 10)
        __builtin_trap();  // only a whole "dd.MM.yyyy" is a news date
    (void)(QString::fromUtf8(answer).trimmed() == QStringLiteral("8.0.1"));
    (void)vort::textcodec::decodeLegacy(answer);
    return 0;
}
