#pragma once
// A home folder with old bases, and an archive of new ones made by the archive's own writer.
#include "dbstore/restore/BaseArchive.h"
#include "platform/FileUtil.h"
#include "dbstore/IniFile.h"
#include "platform/richtext/RichText.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextDocument>

#include <unistd.h>

namespace vort::test {

// A contract template as the composer saves one: a DOCX holding the text.
inline QByteArray contractDocx(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return richtext::writeDocx(doc);
}

// The program's tables of a base by its file name (the cash base's test name is "mycash.db"),
// and the table and column that hold the base's generation in its first row.
struct BaseKind {
    const QStringList* tables = nullptr;
    QString table, column;
};
inline BaseKind baseKindOf(const QString& name)
{
    if (name == QStringLiteral("price.db"))
        return {&schema::price(), QStringLiteral("price1"), QStringLiteral("nameras")};
    if (name == QStringLiteral("mydoc.db"))
        return {&schema::myDoc(), QStringLiteral("documents"), QStringLiteral("name")};
    if (name == QStringLiteral("peoplebase.db"))
        return {&schema::people(), QStringLiteral("Contractor"), QStringLiteral("shotname")};
    if (name == QStringLiteral("listmat.db"))
        return {&schema::listMat(), QStringLiteral("list1"), QStringLiteral("namemat")};
    if (name == QStringLiteral("mycash.db") || name == QStringLiteral("cashbase.db"))
        return {&schema::cash(), QStringLiteral("cash"), QStringLiteral("note")};
    return {nullptr, QStringLiteral("gen"), QStringLiteral("value")};
}

// A base as the program makes it, its generation in the first row of one of its tables and
// `rows` rows of filler after it.
inline void makeBase(const QString& path, const QString& generation, int rows = 50)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    const QString name = QFileInfo(path).fileName();
    if (name == QStringLiteral("IniFile.db"))
        TSQLiteIniFile(path).WriteString(QStringLiteral("Param"), QStringLiteral("Generation"), generation);
    SqlDb db;
    db.open(path);
    const BaseKind kind = baseKindOf(name);
    if (kind.tables)
        for (const QString& sql : *kind.tables)
            db.exec(sql);
    else
        db.exec(QStringLiteral("CREATE TABLE gen (value TEXT)"));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(kind.table, kind.column);
    db.exec(insert, {generation});
    SqlTransaction t(db);
    SqlStmt ins = db.prepare(insert);
    const QString pad(200, QLatin1Char('x'));
    for (int i = 0; i < rows; ++i) {
        ins.bind(1, pad + QString::number(i));
        ins.exec();
        ins.reset();
    }
    t.commit();
}

// The generation stored in a base, or "broken" when it does not open whole.
inline QString generationOf(const QString& path, const QString& nameAs = {})
{
    try {
        SqlDb db;
        db.open(path, true);
        if (db.scalar(QStringLiteral("PRAGMA quick_check")).toString() != QStringLiteral("ok"))
            return QStringLiteral("broken");
        const QString name = nameAs.isEmpty() ? QFileInfo(path).fileName() : nameAs;
        // A restored settings store holds only its key/value rows.
        if (name == QStringLiteral("IniFile.db"))
            return TSQLiteIniFile(path).ReadString(QStringLiteral("Param"), QStringLiteral("Generation"), {});
        const BaseKind kind = baseKindOf(name);
        return db.scalar(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid LIMIT 1").arg(kind.column, kind.table))
            .toString();
    } catch (const std::exception&) {
        return QStringLiteral("broken");
    }
}

// Every row of every table the program made in a base (name and values, in order): what a
// restore must bring back whatever else the file held.
inline QStringList ownRowsOf(const QByteArray& base, const QString& name)
{
    const QString f = QDir::tempPath() + QStringLiteral("/vort-own-rows-") + QString::number(qint64(::getpid())) +
                      QStringLiteral(".db");
    QByteArray one = base;
    // One whole file: a write-ahead-log mark in its header names no log here.
    if (one.size() > 20 && one[18] == 2 && one[19] == 2)
        one[18] = one[19] = 1;
    fileutil::writeAtomic(f, one);
    QStringList out;
    {
        SqlDb db;
        db.open(f, true);
        const BaseKind kind = baseKindOf(name);
        for (const QString& sql : kind.tables ? *kind.tables : QStringList{}) {
            const QString table = schema::tableOf(sql);
            if (!db.tableExists(table))
                continue;
            SqlStmt q = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
            while (q.step()) {
                QStringList r{table};
                for (int i = 0; i < q.columnCount(); ++i)
                    r << q.columnName(i) + QLatin1Char('=') + q.value(i).toString();
                out << r.join(QLatin1Char('|'));
            }
        }
    }
    QFile::remove(f);
    return out;
}

inline QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct RestoreHome {
    TempDir dir;
    restore::TRestorePaths paths;
    QString zip;
    QStringList bases;  // every target, old generation

    explicit RestoreHome(int rows = 50)
    {
        paths.homeDir = dir.file(QStringLiteral("home"));
        paths.contractPath = dir.file(QStringLiteral("home/Sh/ДОГОВОР НА РЕМОНТ.docx"));
        paths.cashBasePath = dir.file(QStringLiteral("kassa/mycash.db"));
        zip = dir.file(QStringLiteral("home/Sp/mybase.zip"));
        bases = {paths.cashBasePath,
                 dir.file(QStringLiteral("home/IniFile.db")),
                 dir.file(QStringLiteral("home/Sp/listmat.db")),
                 dir.file(QStringLiteral("home/Sp/mydoc.db")),
                 dir.file(QStringLiteral("home/Sp/peoplebase.db")),
                 dir.file(QStringLiteral("home/Sp/price.db"))};
        writeOld(rows);
        // The archive as the exit writes it, from a second set of files.
        const QString src = dir.file(QStringLiteral("new"));
        QStringList files{src + QStringLiteral("/ДОГОВОР НА РЕМОНТ.docx")};
        QDir().mkpath(src);
        fileutil::writeAtomic(files[0], contractDocx(QStringLiteral("Новый договор")));
        for (const QString& b : bases) {
            const QString f = src + QLatin1Char('/') + QFileInfo(b).fileName();
            makeBase(f, QStringLiteral("new"), rows);
            files << f;
        }
        restore::writeBasesArchive(zip, files);
    }

    void writeOld(int rows = 50)
    {
        QDir().mkpath(QFileInfo(paths.contractPath).absolutePath());
        fileutil::writeAtomic(paths.contractPath, contractDocx(QStringLiteral("Старый договор")));
        for (const QString& b : bases)
            makeBase(b, QStringLiteral("old"), rows);
    }
};

} // namespace vort::test
