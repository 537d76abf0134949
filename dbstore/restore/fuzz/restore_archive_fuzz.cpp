// Fuzz target for the restore of the bases from their archive: the archive listed, every entry
// checked for what it claims to be, a base rebuilt in the program's own layout, the settings store
// rebuilt, and the checked copies moved into a home folder. Odd first byte: the rest is the whole
// archive. Even first byte: the second picks the program's file (a base, the cash base, the
// settings store) and the rest is that file, packed as the archive's writer packs it, so that the
// fuzzer reaches the bases' own reading instead of stopping at the archive.
#include "dbstore/restore/BaseArchive.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vort;
    if (size < 2)
        return 0;
    static QTemporaryDir dir;
    static const QStringList kNames{QStringLiteral("listmat.db"), QStringLiteral("mydoc.db"),
                                    QStringLiteral("peoplebase.db"), QStringLiteral("price.db"),
                                    QStringLiteral("cashbase.db"), QStringLiteral("IniFile.db")};
    restore::TRestorePaths p;
    p.homeDir = dir.filePath(QStringLiteral("home"));
    p.contractPath = p.homeDir + QStringLiteral("/Sh/ДОГОВОР НА РЕМОНТ.docx");
    p.cashBasePath = p.homeDir + QStringLiteral("/Sp/cashbase.db");
    QDir().mkpath(p.homeDir + QStringLiteral("/Sp"));
    QDir().mkpath(p.homeDir + QStringLiteral("/Sh"));
    const QString zip = dir.filePath(QStringLiteral("mybase.zip"));
    try {
        if (data[0] & 1) {
            QFile f(zip);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 0;
            f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
        } else {
            const QString file = dir.filePath(QStringLiteral("pack/") + kNames[data[1] % kNames.size()]);
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 0;
            f.write(reinterpret_cast<const char*>(data + 2), qint64(size - 2));
            f.close();
            restore::writeBasesArchive(zip, {file});
            QFile::remove(file);
        }
        // Small limits: a bomb is stopped as surely, and sooner.
        restore::TRestoreLimits limits;
        limits.baseBytes = limits.cashBytes = limits.settingsBytes = limits.contractBytes = qint64(16) << 20;
        limits.diskReserve = 0;
        const QStringList entries = restore::listArchive(zip);
        const auto prepared = restore::prepareRestore(zip, entries, p, limits);
        (void)restore::commitRestore(*prepared);
    } catch (const AppError&) {
    }
    return 0;
}
