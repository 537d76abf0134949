#pragma once
#include "platform/Errors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vort::mysql {
class Connection;
struct Settings;
}

// Copies kept on the maker's server without asking: the saved document and, at exit, the
// archive of the bases "mybase.zip".
namespace vort::online {

// The archive's sources in the order the restore lists them: the contract template, the cash
// base, the settings copy Sp/IniFile.db, listmat.db, mydoc.db, peoplebase.db, price.db.
QStringList basesArchiveSources(const QString& homeDir, const QString& contractPath, const QString& cashBasePath);

// Writes the archive: each SQLite base first copied with the backup API into a folder beside the
// archive (a consistent snapshot even of a base someone has open), other files (the template,
// a sealed cash base) as they lie; then written aside and renamed over the archive, so a failure
// or a kill leaves the previous archive whole. Throws AppError.
void writeMybaseZip(const QString& zipPath, const QStringList& sources);

// The server side of both copies, on an open connection: table made or upgraded, then the row
// of the file stored (document: by name and customer; archive: by name alone). Throws AppError.
void storeDocumentCopy(mysql::Connection& c, const QString& accountKey, const QString& docPath,
                       const QString& customer, const QDateTime& now);
void storeArchiveCopy(mysql::Connection& c, const QString& accountKey, const QString& zipPath, const QDateTime& now);

} // namespace vort::online
