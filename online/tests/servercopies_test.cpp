/*
 * Checks the archive of the program's bases: that writeMybaseZip packs what basesArchiveSources
 * lists, that both Python's zipfile and the restore code can read it, and that it is replaced as a
 * whole. Each test builds a Home with a contract, an encrypted cash base and five plain bases,
 * writes Sp/mybase.zip and examines it. One test forks a writer and kills it halfway, so POSIX
 * process calls are needed.
 */
#include "dbstore/restore/BaseArchive.h"
#include "platform/BaseCipher.h"
#include "dbstore/IniFile.h"
#include "dbstore/Schema.h"
#include "online/ServerCopies.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "platform/richtext/RichText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vort;
using namespace vort::online;

namespace {

// The cash base is known by its path, whatever its file name.
void makeBase(const QString& path, const QString& value, qint64 blobBytes = 0, const QString& cashBase = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // IniFile.db gets its settings tables first. The temporary object is gone at the end of the
    // statement, before SqlDb opens the same file.
    if (QFileInfo(path).fileName() == QStringLiteral("IniFile.db"))
        TSQLiteIniFile(path).WriteString("Param", "Test", value);
    SqlDb db;
    db.open(path);
    // IF NOT EXISTS allows a second call on the same path, which the kill test uses to enlarge
    // price.db; the insert at the end then adds one more row.
    db.exec("CREATE TABLE IF NOT EXISTS t (v TEXT, b BLOB)");
    // The tables by which the restore knows the base; the materials base as the program makes it,
    // its first list holding the value.
    const bool listMat = QFileInfo(path).fileName() == QStringLiteral("listmat.db");
    if (listMat) {
        for (const QString& sql : schema::listMat())
            db.exec(sql);
        db.exec("INSERT INTO list1 (namemat) VALUES (?)", {value});
    }
    for (const QString& table : restore::tablesOfBase(QFileInfo(path).fileName(), path, {{}, {}, cashBase, {}}))
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (x)").arg(table));
    QByteArray blob(blobBytes, Qt::Uninitialized);
    // Random bytes hardly compress, so a large blob keeps the archive large and its writing slow.
    // They go in four at a time, and the last step copies what is left: for 6 bytes, 4 and then 2.
    for (qint64 i = 0; i < blobBytes; i += 4) {
        const quint32 r = QRandomGenerator::global()->generate();
        memcpy(blob.data() + i, &r, size_t(std::min<qint64>(4, blobBytes - i)));
    }
    db.exec("INSERT INTO t VALUES (?, ?)", {value, blob});
}

// Entry names and their compression as Python's zipfile reads them, after its CRC test.
QStringList pythonEntries(const QString& zip) {
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c", "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                   "for i in z.infolist(): print(i.filename, i.compress_type)",
             zip});
    p.waitForFinished(60000);
    // An error comes back as a list entry, so the caller's comparison fails and shows Python's own
    // message.
    if (p.exitCode() != 0)
        return {"python failed: " + QString::fromUtf8(p.readAllStandardError())};
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

struct Home {
    test::TempDir dir;
    QString home() const { return dir.path(); }
    QString contract() const { return dir.file("Sh/ДОГОВОР НА РЕМОНТ.docx"); }
    QString cash() const { return dir.file("касса/моя касса.db"); }
    QStringList sources() const { return basesArchiveSources(home(), contract(), cash()); }
    Home() {
        QDir().mkpath(dir.file("Sh"));
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("Договор подряда"));
        richtext::saveFile(doc, contract());
        makeBase(cash(), "cash", 0, cash());
        // Built plain and then encrypted in place, because makeBase has to open it as an ordinary
        // SQLite file.
        basecipher::encryptFile(cash(), "k1");
        // Each base holds its own file name as its value, so a restored one can be recognised by
        // content: the snapshot test expects "listmat.db" back.
        for (const char* b : {"IniFile.db", "listmat.db", "mydoc.db", "peoplebase.db", "price.db"})
            makeBase(dir.file(QStringLiteral("Sp/") + b), b);
    }
};

} // namespace

TEST(BasesArchive, EntriesInTheRestoreOrderDeflatedAndReadable) {
    Home h;
    const QString zip = h.dir.file("Sp/mybase.zip");
    writeMybaseZip(zip, h.sources());
    // 8 is the number zipfile gives for deflate; a merely stored entry would show 0.
    const QStringList expected{"ДОГОВОР НА РЕМОНТ.docx 8", "моя касса.db 8", "IniFile.db 8", "listmat.db 8",
                               "mydoc.db 8", "peoplebase.db 8", "price.db 8"};
    EXPECT_EQ(pythonEntries(zip), expected);
    // The restore takes the archive back: the sealed cash base as it lay, the others intact.
    const auto restored = restore::restoreEntries(
        zip, restore::listArchive(zip), {h.home(), h.contract(), h.cash(), "k1"});
    EXPECT_EQ(restored.size(), 7);
    EXPECT_TRUE(basecipher::isEncrypted(h.cash()));
    // No snapshot folder is left beside the archive.
    EXPECT_EQ(QDir(h.dir.file("Sp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
}

TEST(BasesArchive, AnOpenBaseIsArchivedAsLastCommitted) {
    Home h;
    SqlDb open;
    open.open(h.dir.file("Sp/listmat.db"));
    // The insert leaves a write transaction open while the archive is made. The archived base must
    // hold the committed row alone.
    open.exec("BEGIN");
    open.exec("INSERT INTO list1 (namemat) VALUES ('uncommitted')");
    const QString zip = h.dir.file("Sp/mybase.zip");
    writeMybaseZip(zip, h.sources());
    open.exec("ROLLBACK");

    test::TempDir out;
    // Restored into a separate folder, so the live base that is still open here is not touched.
    restore::restoreEntries(zip, {"listmat.db"}, {out.path(), {}, {}});
    SqlDb back;
    back.open(out.file("Sp/listmat.db"), true);
    EXPECT_EQ(back.rows("SELECT namemat FROM list1 ORDER BY rowid"), (QVector<QStringList>{{"listmat.db"}}));
}

TEST(BasesArchive, AWriterKilledHalfwayLeavesThePreviousArchiveWhole) {
    Home h;
    const QString zip = h.dir.file("Sp/mybase.zip");
    writeMybaseZip(zip, h.sources());
    const QStringList before = pythonEntries(zip);
    // Large enough that the kill lands while the new archive is being written.
    makeBase(h.dir.file("Sp/price.db"), "big", 60LL * 1024 * 1024);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An exception must not escape in the child, where it would run on into a second copy of
        // the test program.
        try {
            writeMybaseZip(zip, h.sources());
        } catch (...) {
        }
        // _exit skips the exit handlers and buffers inherited from the parent, which would
        // otherwise run or be written twice.
        _exit(0);
    }
    QThread::msleep(300);
    ::kill(child, SIGKILL);
    int status = 0;
    // The status tells a kill from a normal end. A writer that finished within the 300 ms fails
    // the test instead of passing it without proof.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";
    EXPECT_EQ(pythonEntries(zip), before);
}

TEST(BasesArchive, MissingSourcesAreLeftOutAndAnEarlierArchiveIsReplacedWhole) {
    Home h;
    const QString zip = h.dir.file("Sp/mybase.zip");
    writeMybaseZip(zip, h.sources());
    // Two sources vanish after the first archive. Had the second run added to the old file, their
    // entries would still be listed.
    QFile::remove(h.contract());
    QFile::remove(h.dir.file("Sp/mydoc.db"));
    writeMybaseZip(zip, h.sources());
    EXPECT_EQ(restore::listArchive(zip),
              (QStringList{"моя касса.db", "IniFile.db", "listmat.db", "peoplebase.db", "price.db"}));
}
