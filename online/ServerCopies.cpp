/*
 * Packs the local bases into one zip and puts single files into the account's table on the server.
 * The source list goes to writeMybaseZip, which packs snapshots of SQLite bases and the other
 * files directly; the finished zip can then go to storeArchiveCopy. Both store functions build a
 * short-lived TServerFileStore on the caller's open connection and prepare its table before the
 * row is written.
 */
#include "online/ServerCopies.h"
#include "dbstore/Settings.h"

#include "dbstore/restore/BaseArchive.h"
#include "dbstore/MySql.h"
#include "online/ServerFiles.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vort::online {

QStringList basesArchiveSources(const QString& homeDir, const QString& contractPath, const QString& cashBasePath) {
    const QString sp = QDir(homeDir).filePath(QStringLiteral("Sp/"));
    return {contractPath,
            cashBasePath,
            sp + TAppSettings::fileName(),
            sp + QStringLiteral("listmat.db"),
            sp + QStringLiteral("mydoc.db"),
            sp + QStringLiteral("peoplebase.db"),
            sp + QStringLiteral("price.db")};
}

void writeMybaseZip(const QString& zipPath, const QStringList& sources) {
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    // The folder and its snapshots are deleted when snaps goes out of scope, also after a throw,
    // so the archive must be written before this function returns.
    QTemporaryDir snaps(QFileInfo(zipPath).absolutePath() + QStringLiteral("/.mybase-XXXXXX"));
    if (!snaps.isValid())
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\"").arg(zipPath));
    QStringList files;
    int i = 0;
    for (const QString& src : sources) {
        ++i;
        // A missing source is left out without an error, so the archive may hold fewer files than
        // the list names.
        if (!QFileInfo(src).isFile())
            continue;
        if (!isSqliteFile(src)) {
            files << src;
            continue;
        }
        // One folder per entry keeps each snapshot under its own bare name.
        const QString dir = snaps.filePath(QString::number(i));
        QDir().mkpath(dir);
        const QString snap = dir + QLatin1Char('/') + QFileInfo(src).fileName();
        try {
            SqlDb db;
            db.open(src, true);
            db.backupTo(snap);
        } catch (const AppError& e) {
            throw AppError(QStringLiteral("Не удалось прочитать базу \"%1\": %2")
                               .arg(QDir::toNativeSeparators(src), e.message()));
        }
        files << snap;
    }
    restore::writeBasesArchive(zipPath, files);
}

void storeDocumentCopy(mysql::Connection& c, const QString& accountKey, const QString& docPath,
                       const QString& customer, const QDateTime& now) {
    TServerFileStore store(c, accountKey);
    store.prepareTable();
    store.storeCopy(docPath, customer, now);
}

void storeArchiveCopy(mysql::Connection& c, const QString& accountKey, const QString& zipPath, const QDateTime& now) {
    TServerFileStore store(c, accountKey);
    const qint64 size = QFileInfo(zipPath).size();
    // Tested before prepareTable, so an oversized archive causes no SQL: 16777215 bytes pass,
    // 16777216 do not.
    if (size > kMaxBlob)
        throw AppError(QStringLiteral("Архив баз \"mybase.zip\" больше 16 Мб (%1 Мб): сервер не может его хранить. "
                                      "Архив сохранён только на компьютере.")
                           .arg(double(size) / (1024 * 1024), 0, 'f', 1),
                       QStringLiteral("Ошибка"));
    store.prepareTable();
    // The last argument matches by name alone, so a later archive overwrites the row of the
    // earlier one.
    store.storeCopy(zipPath, {}, now, true);
}

} // namespace vort::online
