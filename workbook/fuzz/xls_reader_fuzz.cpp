// Fuzz target for the reader of the old binary .xls that imports take: what the helper process runs
// (libfreexl into frames) and the program's decoding of its answer. The input is the whole file.
// Start it with a corpus holding a real .xls (LibreOffice writes one).
#include "workbook/XlsIsolated.h"
#include "workbook/XlsValues.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.xls"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // The program's decoder also takes whatever a dying or garbled helper may hand back.
    try {
        (void)vort::sheet::decodeXlsFrames(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
                                           path);
    } catch (const vort::AppError&) {
    }
    try {
        (void)vort::sheet::formatOf(path);
        vort::sheet::Workbook wb = vort::sheet::decodeXlsFrames(vort::sheet::readXlsFrames(path), path);
        for (int i = 0; i < wb.sheetCount(); ++i) {
            const vort::sheet::Sheet& s = wb.sheet(i);
            for (int r = 0; r < 40; ++r)
                for (int c = 0; c < 10; ++c)
                    (void)vort::sheet::cellValueText(s, c, r);
        }
    } catch (const vort::AppError&) {
    }
    return 0;
}
