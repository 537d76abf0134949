// Fuzz target for the check of a scheme file (.schm) before it becomes the store. Odd first byte:
// the rest is the whole file. Even first byte: the rest gives the rows of table shema (lines of
// tab-separated fields) in an otherwise valid store file, so that the row checks are reached.
#include "schemes/SchemeCalc.h"
#include "schemes/SchemeStore.h"
#include "platform/Sql.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QString filePath() {
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("fuzz.schm"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString path = filePath();
    QFile::remove(path);
    try {
        if (data[0] & 1) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return 0;
            f.write(rest);
            f.close();
        } else {
            QVector<vort::schemes::TShemaRow> rows;
            for (const QByteArray& line : rest.split('\n')) {
                QStringList fields;
                for (const QByteArray& f : line.split('\t'))
                    fields << QString::fromUtf8(f);
                rows << vort::schemes::TShemaRow::fromList(fields);
                if (rows.size() > 400)
                    break;
            }
            vort::schemes::writeStoreFile(path, rows);
        }
        (void)vort::schemes::readSchemeFile(path);
        // A file that passed becomes the store: the editor reads every scheme and its totals.
        vort::SqlDb db;
        db.open(path);
        vort::schemes::TSchemeStore store([&db]() -> vort::SqlDb& { return db; });
        for (const vort::schemes::TScheme& s : store.readAll())
            (void)vort::schemes::calcScheme(s);
    } catch (const vort::AppError&) {
    }
    return 0;
}
