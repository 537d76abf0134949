// Fuzz target for the check of a document file (.sim) before it replaces the working base. Odd
// first byte: the rest is the whole file. Even first byte: the rest describes the tables of an
// otherwise valid base (lines of "table<TAB>column<TAB>column..."; the first byte of a line picks
// the table from the document's names), so that the check and the column upgrade are reached.
#include "estimate/files/DocFiles.h"
#include "platform/Sql.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

const char* const kTables[] = {"smeta", "parametrs", "materials", "koef", "ks2", "Account", "financial",
                               "shema", "Customer", "Object", "cash", "mydoc", "Afiles", "work"};

QString quoted(const QByteArray& name) {
    QString s = QString::fromUtf8(name);
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.sim"));
    const QString working = dir.filePath(QStringLiteral("Sp/smeta.db"));
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QFile::remove(path);
    if (data[0] & 1) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(rest);
    } else {
        try {
            vort::SqlDb db;
            db.open(path);
            int n = 0;
            for (const QByteArray& line : rest.split('\n')) {
                if (line.isEmpty() || ++n > 20)
                    continue;
                const QString table = QString::fromLatin1(kTables[uint8_t(line[0]) % std::size(kTables)]);
                QStringList cols;
                for (const QByteArray& c : line.mid(1).split('\t'))
                    if (!c.isEmpty())
                        cols << quoted(c) + QStringLiteral(" TEXT");
                if (cols.isEmpty())
                    cols << QStringLiteral("x TEXT");
                db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, cols.join(QStringLiteral(", "))));
            }
        } catch (const std::exception&) {
            return 0;
        }
    }
    try {
        const QString copy = vort::docfiles::prepareDocumentCopy(path, working);
        QFile::remove(copy);
    } catch (const vort::AppError&) {
    }
    return 0;
}
