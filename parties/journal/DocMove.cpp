/*
 * Moves a journal entry into the other table together with its SQLite file. The order of steps
 * carries the guarantee: copy to a temporary name, swap the rows in an open transaction, rewrite
 * the link inside the copy, rename it into place, commit, then delete the source. Until the commit
 * the journal still names the old file, so a failure only needs the new files removed.
 */
#include "parties/journal/DocMove.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vort::journal {

QString freeFileName(const QString& folder, const QString& fileName) {
    const QFileInfo fi(fileName);
    const QString base = fi.completeBaseName();
    // Only the last suffix is split off: a taken "a.b.sim" becomes "a.b (2).sim". A name without a
    // suffix must not gain a trailing dot.
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    QString candidate = QDir(folder).filePath(fileName);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = QDir(folder).filePath(base + QStringLiteral(" (%1)").arg(n) + suffix);
    return candidate;
}

void relink(SqlDb& docBase, qint64 id, Table t) {
    docBase.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mydoc (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "iddoc INTEGER, note TEXT);"));
    // Count and write share a transaction. The UPDATE has no WHERE on purpose of the link rule:
    // however many rows the base holds, all end up naming this entry.
    SqlTransaction tr(docBase);
    const QString note = t == Table::Documents ? QStringLiteral("doc") : QStringLiteral("draft");
    if (docBase.scalar(QStringLiteral("SELECT count(*) FROM mydoc")).toInt() == 0)
        docBase.exec(QStringLiteral("INSERT INTO mydoc (iddoc, note) VALUES (?, ?)"), {id, note});
    else
        docBase.exec(QStringLiteral("UPDATE mydoc SET iddoc = ?, note = ?"), {id, note});
    tr.commit();
}

TMoveResult moveEntry(TMyDocJournal& journal, Table from, qint64 id, const QString& targetFolder) {
    const auto e = journal.entry(from, id);
    if (!e)
        throw AppError(QStringLiteral("Запись не найдена"));
    if (!QFileInfo::exists(e->filename))
        throw AppError(QStringLiteral("Файл не найден"));
    const Table to = from == Table::Documents ? Table::Drafts : Table::Documents;

    if (!QDir().mkpath(targetFolder))
        throw AppError(QStringLiteral("Не удалось создать папку ") + targetFolder);
    const QString proposed = QDir(targetFolder).filePath(QFileInfo(e->filename).fileName());
    TMoveResult r;
    r.source = e->filename;
    r.target = freeFileName(targetFolder, QFileInfo(e->filename).fileName());
    // A source already lying in targetFolder occupies its own name, so it too moves to a "(2)"
    // name and counts as renamed.
    r.renamed = r.target != proposed;

    const QString tmp = fileutil::tempPathFor(r.target);
    bool renamedIntoPlace = false;
    auto cleanUp = [&] {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        if (renamedIntoPlace)
            QFile::remove(r.target);
    };
    try {
        if (!QFile::copy(e->filename, tmp))
            throw AppError(QStringLiteral("Не удалось скопировать файл в папку ") + targetFolder);
        // QFile::copy carries the permissions over; without this a read-only source would give a
        // copy that relink cannot write.
        QFile(tmp).setPermissions(QFile(tmp).permissions() | QFileDevice::WriteOwner);

        SqlDb& db = journal.db();
        SqlTransaction tr(db);
        // dataend and status are not in the column list, so the new row gets the table's defaults
        // for them.
        db.exec(QStringLiteral("INSERT INTO ") + tableName(to) +
                    QStringLiteral(" (data, date_compare, name, filename, client, object, summat, sumrab, allsum, month, "
                                   "year) SELECT data, date_compare, name, ?, client, object, summat, sumrab, allsum, "
                                   "month, year FROM ") +
                    tableName(from) + QStringLiteral(" WHERE id = ?"),
                {r.target, id});
        // The row gets a new id in the other table, and relink needs it, so the insert must come
        // before the link is rewritten.
        r.newId = db.lastInsertId();
        db.exec(QStringLiteral("DELETE FROM ") + tableName(from) + QStringLiteral(" WHERE id = ?"), {id});
        {
            // The inner scope ends the connection before the rename; an open file cannot be
            // renamed on Windows.
            SqlDb copy;
            copy.open(tmp);
            relink(copy, r.newId, to);
            copy.close();
        }
        QFile::remove(tmp + QStringLiteral("-journal"));
        // The free name was chosen a moment ago; never rename over a file that appeared since.
        if (QFileInfo::exists(r.target))
            throw AppError(QStringLiteral("Файл уже существует: ") + r.target);
        fileutil::fsyncFile(tmp);
        if (!QFile::rename(tmp, r.target))
            throw AppError(QStringLiteral("Не удалось записать файл ") + r.target);
        // From here the copy has its final name, so if the commit throws, cleanUp must delete
        // r.target as well.
        renamedIntoPlace = true;
        tr.commit();
    } catch (const AppError&) {
        cleanUp();
        throw;
    } catch (const std::exception& ex) {
        // Other exceptions are rewrapped, so callers have one type to catch.
        cleanUp();
        throw AppError(QString::fromStdString(ex.what()));
    }
    // The move is already committed, so a source that cannot be deleted is reported in the result,
    // not thrown.
    r.sourceLeft = !QFile::remove(r.source);
    return r;
}

} // namespace vort::journal
