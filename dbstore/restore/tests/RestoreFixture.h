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

namespace vort::test {

// A contract template as the composer saves one: a DOCX holding the text.
inline QByteArray contractDocx(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return richtext::writeDocx(doc);
}

inline void makeBase(const QString& path, const QString& generation, int rows = 50)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    const QString name = QFileInfo(path).fileName();
    if (name == QStringLiteral("IniFile.db"))
        TSQLiteIniFile(path).WriteString(QStringLiteral("Param"), QStringLiteral("Generation"), generation);
    SqlDb db;
    db.open(path);
    db.exec(QStringLiteral("CREATE TABLE gen (value TEXT); CREATE TABLE filler (t TEXT);"));
    // The tables that tell the bases apart, as the program creates them.
    const QStringList* tables = name == QStringLiteral("price.db")         ? &schema::price()
                                : name == QStringLiteral("mydoc.db")       ? &schema::myDoc()
                                : name == QStringLiteral("peoplebase.db")  ? &schema::people()
                                : name == QStringLiteral("listmat.db")     ? &schema::listMat()
                                : name == QStringLiteral("mycash.db")      ? &schema::cash()
                                                                           : nullptr;
    if (tables)
        for (const QString& sql : *tables)
            db.exec(sql);
    db.exec(QStringLiteral("INSERT INTO gen VALUES (?)"), {generation});
    SqlTransaction t(db);
    SqlStmt ins = db.prepare(QStringLiteral("INSERT INTO filler VALUES (?)"));
    const QString pad(200, QLatin1Char('x'));
    for (int i = 0; i < rows; ++i) {
        ins.bind(1, pad + QString::number(i));
        ins.exec();
        ins.reset();
    }
    t.commit();
}

// The generation stored in a base, or "broken" when it does not open whole.
inline QString generationOf(const QString& path)
{
    try {
        SqlDb db;
        db.open(path, true);
        if (db.scalar(QStringLiteral("PRAGMA quick_check")).toString() != QStringLiteral("ok"))
            return QStringLiteral("broken");
        // A restored settings store holds only its key/value rows.
        if (QFileInfo(path).fileName() == QStringLiteral("IniFile.db"))
            return TSQLiteIniFile(path).ReadString(QStringLiteral("Param"), QStringLiteral("Generation"), {});
        return db.scalar(QStringLiteral("SELECT value FROM gen")).toString();
    } catch (const std::exception&) {
        return QStringLiteral("broken");
    }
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
