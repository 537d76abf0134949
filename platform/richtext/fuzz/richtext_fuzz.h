// Shared by the RTF and DOCX fuzz targets: read, fill the contract tokens, write both formats
// back and read the results again.
#pragma once
#include "platform/richtext/RichText.h"
#include "platform/Errors.h"

#include <QGuiApplication>
#include <QTextDocument>

// Edits d in place, so both writers see the replaced text, while the read-backs go into fresh
// documents.
inline void fuzzRoundTrip(QTextDocument& d) {
    // The first value holds its own token and a line break, which would never end if inserted text
    // were searched again. The lone "[" overlaps the start of the other three.
    static const QList<QPair<QString, QString>> tokens = {
        {QStringLiteral("[заказчик]"), QStringLiteral("Иванов [заказчик]\nИП")},
        {QStringLiteral("[дата]"), QStringLiteral("05.03.2024")},
        {QStringLiteral("[сумма прописью]"), QStringLiteral("сто рублей")},
        {QStringLiteral("["), QStringLiteral("{")},
    };
    vort::richtext::replaceTokens(d, tokens);
    vort::richtext::replaceFirst(d, QStringLiteral("№"), QStringLiteral("№ 1"));
    const QByteArray rtf = vort::richtext::writeRtf(d);
    const QByteArray docx = vort::richtext::writeDocx(d);
    (void)vort::richtext::writeText(d);
    QTextDocument a, b;
    vort::richtext::readRtf(rtf, a);
    vort::richtext::readDocx(docx, b);
}

// libFuzzer calls this once before the first input. The platform is set before the application is
// constructed, because Qt reads it there.
#define VORT_FUZZ_INIT                                                     \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {         \
        qputenv("QT_QPA_PLATFORM", "offscreen");                          \
        static QGuiApplication app(*argc, *argv);                          \
        return 0;                                                          \
    }
