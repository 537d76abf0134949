// Fuzz target for the import of a materials list from a workbook: the file read as the import
// reads it (formulas without results computed), its rows numbered, and the sheet replaced in a
// materials base. The input is read as FuzzWorkbook.h says.
#include "dbstore/Schema.h"
#include "platform/Errors.h"
#include "platform/Sql.h"
#include "stock/ListMat.h"
#include "stock/MatExchange.h"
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
    static SqlDb listmat;
    if (!listmat.isOpen()) {
        listmat.open(QStringLiteral(":memory:"));
        for (const QString& sql : schema::listMat())
            listmat.exec(sql);
    }
    const QString path = sheet::fuzzXlsxFile(dir, data, size);
    if (path.isEmpty())
        return 0;
    try {
        QStringList unreadable;
        std::optional<QVector<stock::ListMatRow>> rows = stock::readImportRows(path, &unreadable);
        if (rows)
            stock::replaceSheet(listmat, QStringLiteral("list2"), *rows);
    } catch (const AppError&) {
    }
    return 0;
}
