// Fuzz target for the import of a rate list from a workbook: the file read as the import reads it
// (formulas without results computed), its rows parsed into rates and resources, and the list
// written into a price base as the local and the brigade import write it. The input is read as
// FuzzWorkbook.h says.
#include "dbstore/Schema.h"
#include "platform/Errors.h"
#include "platform/Sql.h"
#include "rates/tools/RateSheet.h"
#include "workbook/fuzz/FuzzWorkbook.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vort;
    static QTemporaryDir dir;
    static SqlDb price;
    if (!price.isOpen()) {
        price.open(QStringLiteral(":memory:"));
        for (const QString& sql : schema::price())
            price.exec(sql);
    }
    const QString path = sheet::fuzzXlsxFile(dir, data, size);
    if (path.isEmpty())
        return 0;
    rates::tools::ImportedList list;
    try {
        list = rates::tools::readRasFile(path);
    } catch (const AppError&) {
        return 0;
    }
    try {
        rates::tools::replaceLocalList(price, QStringLiteral("price2"), QStringLiteral("resurs2"),
                                       QStringLiteral("rub"), list);
        (void)rates::tools::updateBrigadePrices(price, list);
    } catch (const AppError&) {
    }
    return 0;
}
