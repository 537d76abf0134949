// What the user is told when the machine fails under a base: the cause in Russian (a full disk, a
// read-only or vanished folder, a path too long, a file held elsewhere, a damaged file), never the
// library's English or a statement; those go to the log. Full and read-only disks are small tmpfs
// mounts in a mount namespace of a child run (root only).
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/SqlConnection.h"
#include "platform/BaseCipher.h"
#include "platform/Failure.h"
#include "platform/FileUtil.h"
#include "platform/RuntimeDir.h"
#include "platform/Sql.h"
#include "platform/tests/KillRun.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using vort::FailCause;
using vort::test::TempDir;

namespace {

QString englishIn(const QString& text, const QStringList& paths) { return vort::test::latinWordsIn(text, paths); }

struct Outcome {
    FailCause cause = FailCause::Unknown;
    QString text;
    bool thrown = false;
};

Outcome failureOf(const std::function<void()>& f)
{
    Outcome o;
    try {
        f();
    } catch (const vort::SqlError& e) {
        o = {e.cause(), e.message(), true};
    } catch (const vort::FileError& e) {
        o = {e.cause(), e.message(), true};
    } catch (const vort::AppError& e) {
        o = {FailCause::Unknown, e.message(), true};
    }
    return o;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A base with rows of text, so that a copy of it needs room.
void makeBase(const QString& path, int rows)
{
    vort::SqlDb db;
    db.open(path);
    db.exec(QStringLiteral("CREATE TABLE t (v TEXT)"));
    vort::SqlTransaction tr(db);
    for (int i = 0; i < rows; ++i)
        db.exec(QStringLiteral("INSERT INTO t VALUES (?1)"), {QString(200, QChar(u'a' + i % 26))});
    tr.commit();
}

bool runningAsRoot() { return ::geteuid() == 0; }

} // namespace

// Causes found without a special disk: a folder renamed away, a path over SQLite's limit, a file
// another program holds, a damaged file. The box names the cause and the file in Russian; the
// log keeps SQLite's text and the statement.
TEST(FailureText, SqliteFailuresNameTheCauseInRussian)
{
    TempDir dir;
    vort::setLogFile(dir.file("vort.log"));
    QString deep = dir.path();
    for (char c : {'d', 'e', 'f', 'g', 'h'})
        deep += "/" + QString(120, QLatin1Char(c));
    deep += "/base.db";
    QDir().mkpath(QFileInfo(deep).absolutePath());
    const QString damaged = dir.file("damaged.db");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x5a'));
    }
    const QString held = dir.file("held.db");
    makeBase(held, 1);
    vort::SqlDb holder;
    holder.open(held);
    holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
    holder.exec(QStringLiteral("INSERT INTO t VALUES (1)"));

    struct Case {
        const char* name;
        QString path;
        FailCause cause;
        QString words;
        std::function<void(vort::SqlDb&)> use;
    };
    const auto insert = [](vort::SqlDb& db) {
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v TEXT)"));
        db.exec(QStringLiteral("INSERT INTO t (v) VALUES (?1)"), {QStringLiteral("x")});
    };
    const QList<Case> cases{
        {"folder gone", dir.file("gone/inner/base.db"), FailCause::Missing, QStringLiteral("не найдена"), insert},
        {"path too long", deep, FailCause::PathTooLong, QStringLiteral("слишком длинный"), insert},
        {"damaged", damaged, FailCause::Damaged, QStringLiteral("повреждён"), insert},
        {"held elsewhere", held, FailCause::Busy, QStringLiteral("занят другой программой"), insert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = failureOf([&] {
            vort::SqlDb db;
            db.open(c.path);
            c.use(db);
        });
        ASSERT_TRUE(o.thrown);
        EXPECT_EQ(o.cause, c.cause) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(c.words)) << o.text.toStdString();
        EXPECT_EQ(englishIn(o.text, {c.path, dir.file("gone"), QFileInfo(c.path).absolutePath()}), QString())
            << o.text.toStdString();
    }
    const QString log = readText(dir.file("vort.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("unable to open database file"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("INSERT INTO t (v) VALUES (?1)"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("database is locked"))) << log.toStdString();
    vort::setLogFile({});
}

// Run by the test below inside a mount namespace: DISK/full is a full tmpfs, DISK/ro a read-only
// one holding a healthy base, DISK/priv a tiny one standing for the private runtime folder.
TEST(FailureText, ChildOnBrokenDisks)
{
    const QString disk = qEnvironmentVariable("VORT_BROKEN_DISKS");
    if (disk.isEmpty())
        GTEST_SKIP() << "run by FailuresOfFullAndReadOnlyDisksNameTheCause";
    vort::setLogFile(disk + "/log/vort.log");
    const QString full = disk + "/full", ro = disk + "/ro";

    struct Case {
        const char* name;
        QString folder;
        FailCause cause;
        QString words;
        std::function<void()> run;
    };
    const QList<Case> cases{
        {"base on a full disk", full, FailCause::DiskFull, QStringLiteral("не осталось свободного места"),
         [&] {
             vort::SqlDb db;
             db.open(full + "/new.db");
             db.exec(QStringLiteral("CREATE TABLE t (v TEXT)"));
             vort::SqlTransaction tr(db);
             for (int i = 0; i < 2000; ++i)
                 db.exec(QStringLiteral("INSERT INTO t VALUES (?1)"), {QString(500, 'x')});
             tr.commit();
         }},
        {"base on a read-only disk", ro, FailCause::ReadOnly, QStringLiteral("только для чтения"),
         [&] {
             vort::SqlDb db;
             db.open(ro + "/healthy.db");
             db.exec(QStringLiteral("INSERT INTO t VALUES (?1)"), {QStringLiteral("y")});
         }},
        {"file on a full disk", full, FailCause::DiskFull, QStringLiteral("не осталось свободного места"),
         [&] { vort::fileutil::writeAtomic(full + "/big.bin", QByteArray(1 << 20, 'z')); }},
        {"file on a read-only disk", ro, FailCause::ReadOnly, QStringLiteral("только для чтения"),
         [&] { vort::fileutil::writeAtomic(ro + "/small.bin", QByteArray(10, 'z')); }},
        {"copy of a base on a full disk", full, FailCause::DiskFull, QStringLiteral("не осталось свободного места"),
         [&] {
             vort::SqlDb db;
             db.open(disk + "/log/source.db");
             db.backupTo(full + "/copy.db");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = failureOf(c.run);
        ASSERT_TRUE(o.thrown);
        EXPECT_EQ(o.cause, c.cause) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(c.words)) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(QStringLiteral("«%1»").arg(c.folder))) << o.text.toStdString();
        EXPECT_EQ(englishIn(o.text, {c.folder, disk + "/log/source.db"}), QString()) << o.text.toStdString();
    }

    // A healthy base in a home that cannot be written is not called damaged; it stays as it was.
    {
        TSqlConnection c(QStringLiteral("Smeta"), {QStringLiteral("CREATE TABLE IF NOT EXISTS t2 (v TEXT)")});
        c.setFileName(ro + "/healthy.db");
        const Outcome o = failureOf([&] { c.open(); });
        ASSERT_TRUE(o.thrown);
        EXPECT_FALSE(o.text.contains(QStringLiteral("повреждён"))) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(QStringLiteral("только для чтения"))) << o.text.toStdString();
    }
    {
        TSqlConnection c(QStringLiteral("Smeta"), {QStringLiteral("CREATE TABLE IF NOT EXISTS t2 (v TEXT)")});
        c.setFileName(full + "/healthy.db");
        const Outcome o = failureOf([&] { c.open(); });
        ASSERT_TRUE(o.thrown);
        EXPECT_FALSE(o.text.contains(QStringLiteral("повреждён"))) << o.text.toStdString();
        EXPECT_TRUE(o.text.contains(QStringLiteral("не осталось свободного места"))) << o.text.toStdString();
    }
    const QString log = readText(disk + "/log/vort.log");
    EXPECT_TRUE(log.contains(QStringLiteral("database or disk is full")) || log.contains(QStringLiteral("disk I/O")))
        << log.toStdString();
    vort::test::announceStep("checked");
}

TEST(FailureText, FailuresOfFullAndReadOnlyDisksNameTheCause)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root: full and read-only disks are tmpfs mounts in a mount namespace";
    TempDir dir;
    for (const char* sub : {"full", "ro", "log"})
        QDir().mkpath(dir.file(sub));
    makeBase(dir.file("log/source.db"), 2000);
    makeBase(dir.file("seed.db"), 10);
    makeBase(dir.file("seed-full.db"), 10);
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=256k tmpfs '%1/full' || exit 97\n"
                       "cp '%1/seed-full.db' '%1/full/healthy.db' || exit 98\n"
                       "dd if=/dev/zero of='%1/full/filler' bs=4k 2>/dev/null\n"
                       "mount -t tmpfs -o size=1m tmpfs '%1/ro' || exit 97\n"
                       "cp '%1/seed.db' '%1/ro/healthy.db' && mount -o remount,ro '%1/ro' || exit 98")
            .arg(dir.path());
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_BROKEN_DISKS"), dir.path());
    const vort::test::ChildRun run = vort::test::runChildTest(QStringLiteral("FailureText.ChildOnBrokenDisks"), env,
                                                              -1, 9, vort::test::inMountNamespace(script));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.steps, QStringList{QStringLiteral("checked")});
}

// Run by the test below: the private folder for plain copies is a tmpfs too small for the cash
// book, whose sealed file and key are right.
TEST(FailureText, ChildCashWithASmallPrivateFolder)
{
    const QString home = qEnvironmentVariable("VORT_SMALL_PRIVATE_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by ASmallPrivateFolderIsSaidAsSuchNotAsAWrongKey";
    const QByteArray before = vort::fileutil::readAll(home + "/Sp/cashbase.db");
    TModuleSQL m(home);
    m.setAccountKey(QStringLiteral("верный-ключ"));
    const Outcome o = failureOf([&] { m.FDConnectionCash.open(); });
    EXPECT_TRUE(o.thrown);
    EXPECT_EQ(o.cause, FailCause::DiskFull) << o.text.toStdString();
    EXPECT_FALSE(o.text.contains(QStringLiteral("ключ"))) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains(QStringLiteral("не осталось свободного места"))) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains(qEnvironmentVariable("XDG_RUNTIME_DIR"))) << o.text.toStdString();
    EXPECT_EQ(vort::fileutil::readAll(home + "/Sp/cashbase.db"), before);
    vort::test::announceStep("checked");
}

TEST(FailureText, ASmallPrivateFolderIsSaidAsSuchNotAsAWrongKey)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root: the private folder is a small tmpfs in a mount namespace";
    TempDir dir;
    const QString home = dir.file("home");
    QDir().mkpath(home + "/Sp");
    {
        // A cash book of some size, sealed with the key.
        TModuleSQL m(home);
        m.setAccountKey(QStringLiteral("верный-ключ"));
        vort::SqlDb& cash = m.FDConnectionCash.db();
        vort::SqlTransaction tr(cash);
        for (int i = 0; i < 3000; ++i)
            cash.exec(QStringLiteral("INSERT INTO cash (note) VALUES (?1)"), {QStringLiteral("приход %1").arg(i)});
        tr.commit();
    }
    ASSERT_TRUE(vort::basecipher::isEncrypted(home + "/Sp/cashbase.db"));
    ASSERT_GT(QFileInfo(home + "/Sp/cashbase.db").size(), 128 * 1024);
    const QString runtime = dir.file("runtime");
    QDir().mkpath(runtime);
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_SMALL_PRIVATE_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // /dev/shm is as small, so that no other memory-backed folder takes the copy.
    const QString script = QStringLiteral("mount -t tmpfs -o size=64k,mode=0700 tmpfs '%1' || exit 97\n"
                                          "mount -t tmpfs -o size=64k,mode=1777 tmpfs /dev/shm || exit 97")
                               .arg(runtime);
    const vort::test::ChildRun run = vort::test::runChildTest(QStringLiteral("FailureText.ChildCashWithASmallPrivateFolder"),
                                                              env, -1, 9, vort::test::inMountNamespace(script));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.steps, QStringList{QStringLiteral("checked")});
}

// A statement that brings in another base names that base when it fails, and its folder's
// cause: the main base is healthy and its folder sound.
TEST(FailureText, AnAttachedBaseThatFailsIsTheOneNamed)
{
    TempDir dir;
    const QString main = dir.file("people.db"), other = dir.file("gone/cash.db");
    makeBase(main, 1);
    vort::SqlDb db;
    db.open(main);
    const Outcome o = failureOf([&] { db.attach(other, QStringLiteral("cashdb")); });
    ASSERT_TRUE(o.thrown);
    EXPECT_EQ(o.cause, FailCause::Missing) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains(other)) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains(QStringLiteral("«%1»").arg(dir.file("gone")))) << o.text.toStdString();
    EXPECT_FALSE(o.text.contains(main)) << o.text.toStdString();
    // Attached, it is there under its alias.
    makeBase(dir.file("cash.db"), 3);
    db.attach(dir.file("cash.db"), QStringLiteral("cashdb"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM cashdb.t")).toInt(), 3);
}

// The private folder of the plain working copies renamed away while the cash book is in use: the
// copy cannot be sealed back, and opening the book again names that folder as gone, not the
// home's folder.
TEST(FailureText, APrivateFolderGoneIsNamedWhenTheCashBookOpens)
{
    TempDir dir;
    const QString home = dir.file("home");
    QDir().mkpath(home + "/Sp");
    TModuleSQL m(home);
    m.setAccountKey(QStringLiteral("верный-ключ"));
    m.FDConnectionCash.db().exec(QStringLiteral("INSERT INTO cash (note) VALUES ('приход')"));
    const QString priv = vort::runtimedir::path();
    ASSERT_TRUE(QFile::rename(priv, priv + ".away"));
    const Outcome closed = failureOf([&] { m.FDConnectionCash.close(); });
    const Outcome o = failureOf([&] { m.FDConnectionCash.open(); });
    ASSERT_TRUE(QFile::rename(priv + ".away", priv));
    for (const Outcome& x : {closed, o}) {
        ASSERT_TRUE(x.thrown);
        EXPECT_TRUE(x.text.contains(QStringLiteral("«%1»").arg(priv))) << x.text.toStdString();
        EXPECT_TRUE(x.text.contains(QStringLiteral("не найдена"))) << x.text.toStdString();
        EXPECT_FALSE(x.text.contains(QStringLiteral("«%1").arg(home))) << x.text.toStdString();
    }
    // Back in place, the book opens with its movement.
    EXPECT_EQ(m.FDConnectionCash.db().scalar(QStringLiteral("SELECT count(*) FROM cash")).toInt(), 1);
}
