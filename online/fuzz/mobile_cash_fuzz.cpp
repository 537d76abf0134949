// Fuzz target for the phone's cash base as the mobile cash exchange takes it: the downloaded
// copy checked, then merged into a cash and a people base, once into a book without movements
// and once into one holding movements and a state agreed with the phone. The input is the copy.
#include "dbstore/ModuleSQL_m.h"
#include "online/MobileCash.h"
#include "stock/cash/MobileMerge.h"
#include "platform/Errors.h"
#include "platform/Sql.h"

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
    static QTemporaryDir dir;
    const QString download = dir.filePath(QStringLiteral("download.db"));
    {
        QFile f(download);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        online::checkMobileBase(download, QString());
    } catch (const AppError&) {
        return 0;
    }
    for (const bool withBook : {false, true}) {
        const QString home = dir.filePath(withBook ? QStringLiteral("book") : QStringLiteral("empty"));
        QDir(home).removeRecursively();
        QDir().mkpath(home + QStringLiteral("/Sp"));
        TModuleSQL m(home);
        try {
            if (withBook) {
                SqlDb& cash = m.FDConnectionCash.db();
                cash.exec(QStringLiteral(
                    "INSERT INTO cash (date, incoming, note, customer, object) VALUES "
                    "('01.12.2026', '1000', 'аванс', 'Иванов', 'Квартира'), ('02.12.2026', '', 'плитка', 'Иванов', '');"
                    "INSERT INTO customer (fio) VALUES ('Иванов'); INSERT INTO Object (object, fio) VALUES ('Квартира', 'Иванов');"));
                const QString snapshot = home + QStringLiteral("/snapshot.db");
                const stock::cash::TSnapshot sent = stock::cash::prepareSnapshot(cash, snapshot);
                stock::cash::confirmSnapshot(cash, sent.id);
                m.FDConnectionCash.close();
            }
            QFile::remove(m.FDConnectionCashMobail.fileName());
            QFile::copy(download, m.FDConnectionCashMobail.fileName());
            (void)stock::cash::mergeMobileCopy(m, stock::cash::MergeCall::Download);
            m.closeAll();
        } catch (const AppError&) {
        }
    }
    return 0;
}
