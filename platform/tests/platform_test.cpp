#include "platform/AfterFirstPaint.h"
#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/RuntimeDir.h"
#include "platform/Sql.h"
#include "platform/StoredName.h"
#include "platform/tests/KillRun.h"
#include "platform/tests/TestSupport.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace vort;

TEST(NumText, ParsesTypedAndStoredForms)
{
    struct Case {
        const char* text;
        bool ok;
        long double value;
    };
    const Case cases[] = {
        {"12,5", true, 12.5L},       {"12.5", true, 12.5L},      {" 1 234,56 ", true, 1234.56L},
        {"1\u00A0200", true, 1200L}, {"-0,7", true, -0.7L},      {"", false, 0},
        {"abc", false, 0},           {"1,2,3", false, 0},        {"-", false, 0},
        {",5", true, 0.5L},          {"1e3", true, 1000L},
    };
    for (const auto& c : cases) {
        const auto v = numtext::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v)
            EXPECT_NEAR(double(*v), double(c.value), 1e-9) << c.text;
    }
    EXPECT_EQ(double(numtext::rangeFirst(QStringLiteral("150-200"))), 150.0);
    EXPECT_EQ(double(numtext::rangeFirst(QStringLiteral("1 200-1 500"))), 1200.0);
    EXPECT_EQ(double(numtext::rangeFirst(QStringLiteral("-5"))), -5.0);
}

namespace {

// Number text read the plain way: the blanks taken out and "." made "," first, then the digits.
std::optional<long double> plainParse(const QString& s)
{
    const QString n = numtext::normalize(s);
    if (n.isEmpty())
        return std::nullopt;
    int i = 0;
    bool neg = false;
    if (n[i] == u'-' || n[i] == u'+')
        neg = n[i++] == u'-';
    long double intPart = 0, frac = 0, scale = 1;
    bool digits = false, comma = false;
    for (; i < n.size(); ++i) {
        const QChar c = n[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            if (comma)
                frac += (c.unicode() - u'0') * (scale /= 10);
            else
                intPart = intPart * 10 + (c.unicode() - u'0');
        } else if (c == u',' && !comma) {
            comma = true;
        } else if ((c == u'e' || c == u'E') && digits) {
            bool ok = false;
            const int e = n.mid(i + 1).toInt(&ok);
            if (!ok)
                return std::nullopt;
            const long double v = (intPart + frac) * std::pow(10.0L, e);
            return neg ? -v : v;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    return neg ? -(intPart + frac) : intPart + frac;
}

} // namespace

TEST(NumText, RandomTextReadsAsItsNormalFormDoes)
{
    const QString alphabet = QStringLiteral("0123456789,. \u00A0\u202F\t-+eEx5");
    std::mt19937 rng(7);
    for (int k = 0; k < 200000; ++k) {
        QString t;
        for (int n = std::uniform_int_distribution<int>(0, 12)(rng); n > 0; --n)
            t += alphabet[std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(rng)];
        const auto got = numtext::parse(t), want = plainParse(t);
        ASSERT_EQ(got.has_value(), want.has_value()) << t.toStdString();
        if (got)
            ASSERT_TRUE(*got == *want || (std::isnan(*got) && std::isnan(*want))) << t.toStdString();
    }
}

TEST(NumText, FormatsWithDecimalComma)
{
    EXPECT_EQ(numtext::fmt(1234.5L), QStringLiteral("1234,50"));
    EXPECT_EQ(numtext::fmt(2.675L), QStringLiteral("2,68"));
    EXPECT_EQ(numtext::fmt(-0.001L), QStringLiteral("0,00"));
    EXPECT_EQ(numtext::fmtGrouped(1234567.891L), QStringLiteral("1 234 567,89"));
    EXPECT_EQ(numtext::fmtGrouped(-1234.5L), QStringLiteral("-1 234,50"));
    EXPECT_EQ(numtext::fmtShort(0.7L), QStringLiteral("0,7"));
    // A stored amount as a window shows it.
    const std::pair<const char*, const char*> money[] = {
        {"2061037,8", "2 061 037,80"}, {"1055475,00", "1 055 475,00"}, {"1500000", "1 500 000,00"},
        {"-1234.5", "-1 234,50"},       {"12,3456", "12,3456"},         {"0", "0,00"},
        {"-0,00", "0,00"},              {"999", "999,00"},              {"1 000,5", "1 000,50"},
        {"007", "7,00"},                {"150-200", "150-200"},         {"", ""},
        {"сто", "сто"},                 {"1e5", "1e5"}};
    for (const auto& [in, out] : money)
        EXPECT_EQ(numtext::moneyText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(numtext::fmtShort(12.0L), QStringLiteral("12"));
    EXPECT_EQ(numtext::fmtFormula(1.15L), QStringLiteral("1.15"));
    EXPECT_EQ(double(numtext::roundHalfEven(842.5L)), 842.0);
    EXPECT_EQ(double(numtext::roundHalfEven(843.5L)), 844.0);
    EXPECT_EQ(numtext::dateKey(QDate(2026, 3, 7)), QStringLiteral("20260307"));
    EXPECT_EQ(numtext::fromShortDate(QStringLiteral("07.03.2026")), QDate(2026, 3, 7));
}

TEST(Sql, BindsValuesAndRollsBack)
{
    test::TempDir dir;
    SqlDb db;
    db.open(dir.file("a.db"));
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)");
    const QString nasty = QStringLiteral("O'Brien \"Ворт\"; DROP TABLE t;--");
    db.exec("INSERT INTO t (name) VALUES (?1)", {nasty});
    EXPECT_EQ(db.scalar("SELECT name FROM t WHERE id=?1", {db.lastInsertId()}).toString(), nasty);
    {
        SqlTransaction tr(db);
        db.exec("DELETE FROM t");
    } // not committed
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t").toLongLong(), 1);
    // Cyrillic case folding for searches.
    db.exec("INSERT INTO t (name) VALUES ('Гипсокартон')");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM t WHERE lower(name) LIKE lower(?1)", {QStringLiteral("%ГИПС%")})
                  .toLongLong(),
              1);
    EXPECT_EQ(db.columns("t"), (QStringList{"id", "name"}));
    EXPECT_THROW(db.exec("SELECT * FROM missing"), SqlError);
}

TEST(Sql, RefusesAFileThatIsNotABaseAndLeavesIt)
{
    test::TempDir dir;
    const QString p = dir.file("x.db");
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some text, not a base");
    f.close();
    SqlDb db;
    try {
        db.open(p);
        FAIL() << "opened a text file";
    } catch (const SqlError& e) {
        EXPECT_TRUE(e.message().contains(p));
    }
    EXPECT_EQ(fileutil::readAll(p), QByteArray("just some text, not a base"));
}

// Names keep a typed double quote as a back-quote; every other character
// goes through unchanged.
TEST(StoredName, DoubleQuoteAndBackQuoteSwapBothWays)
{
    EXPECT_EQ(vort::storedName(QStringLiteral("ООО \"Ромашка\" 'А'")), QStringLiteral("ООО `Ромашка` 'А'"));
    EXPECT_EQ(vort::shownName(QStringLiteral("ООО `Ромашка`")), QStringLiteral("ООО \"Ромашка\""));
    EXPECT_EQ(vort::shownName(vort::storedName(QStringLiteral("\"\"x"))), QStringLiteral("\"\"x"));
    EXPECT_TRUE(vort::storedName(QString()).isEmpty());
}

TEST(FileUtil, AtomicWriteAndCleanNames)
{
    test::TempDir dir;
    const QString p = dir.file("doc.txt");
    fileutil::writeAtomic(p, "one");
    fileutil::writeAtomic(p, "two");
    EXPECT_EQ(fileutil::readAll(p), QByteArray("two"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temp left
    EXPECT_EQ(fileutil::cleanFileName(QStringLiteral("ООО \"Ромашка\" / цех: 1?")),
              QStringLiteral("ООО _Ромашка_ _ цех_ 1_"));
    EXPECT_EQ(fileutil::cleanFileName(QStringLiteral("a.")), QStringLiteral("a"));
}

// Run by the test below in a mount namespace of its own (faultyFoldersScript under
// VORT_FAULTY_ROOT, each folder holding "old.txt" = "old").
TEST(FileUtil, ChildWritesIntoFailingFolders)
{
    const QString root = qEnvironmentVariable("VORT_FAULTY_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "run by EveryAtomicWriteKeepsTheOldFileOnAFailingDisk";
    // Every way a finished file reaches its name: whole bytes, a private file, a copy, a stream
    // of many small writes (a PDF or a workbook writer).
    const QByteArray big(300000, 'x');  // more than the full disk's last free page
    struct Way {
        const char* name;
        std::function<void(const QString&)> write;
    };
    const std::vector<Way> ways{
        {"bytes", [&](const QString& t) { fileutil::writeAtomic(t, big); }},
        {"private", [&](const QString& t) { fileutil::writePrivateAtomic(t, big); }},
        {"copy", [&](const QString& t) { fileutil::copyAtomic(root + QStringLiteral("/big.src"), t); }},
        {"stream", [&](const QString& t) {
             fileutil::AtomicFile f(t);
             for (int i = 0; i < 3000; ++i)
                 f.write(big.constData(), 100);
             f.commit();
         }},
    };
    for (const char* folder : {"full", "readonly", "gone"})
        for (const Way& w : ways) {
            const QString where = root + u'/' + QString::fromUtf8(folder);
            const QStringList before = QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            bool refused = false;
            try {
                w.write(where + QStringLiteral("/old.txt"));
            } catch (const AppError& e) {
                refused = e.message().contains(QStringLiteral("old.txt"));
            }
            const bool kept = QString::fromUtf8(folder) == u"gone" ||
                              fileutil::readAll(where + QStringLiteral("/old.txt")) == "old";
            const bool clean = QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) == before;
            test::announceStep(qPrintable(QStringLiteral("%1-%2:%3%4%5").arg(QString::fromUtf8(folder), QString::fromUtf8(w.name))
                                              .arg(refused ? "" : "-unrefused")
                                              .arg(kept ? "" : "-replaced")
                                              .arg(clean ? "" : "-leftover")));
        }
    // A writer whose result is not what it was to make leaves the old file too.
    const QString ok = root + QStringLiteral("/seed/old.txt");
    fileutil::AtomicFile f(ok);
    f.write("half");
    EXPECT_THROW(f.commit([](const QString&) { return false; }), AppError);
    EXPECT_EQ(fileutil::readAll(ok), "old");
    EXPECT_EQ(QDir(root + QStringLiteral("/seed")).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
}

TEST(FileUtil, EveryAtomicWriteKeepsTheOldFileOnAFailingDisk)
{
    test::TempDir root;
    QDir().mkpath(root.file("seed"));
    fileutil::writeAtomic(root.file("seed/old.txt"), "old");
    fileutil::writeAtomic(root.file("big.src"), QByteArray(300000, 'y'));
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_FAULTY_ROOT"), root.path());
    const test::ChildRun run = test::runChildTest(QStringLiteral("FileUtil.ChildWritesIntoFailingFolders"), env, -1, 9,
                                                  test::inMountNamespace(test::faultyFoldersScript(root.path())));
    EXPECT_TRUE(run.finished);
    QStringList expected;
    for (const char* folder : {"full", "readonly", "gone"})
        for (const char* way : {"bytes", "private", "copy", "stream"})
            expected << QStringLiteral("%1-%2:").arg(QString::fromUtf8(folder), QString::fromUtf8(way));
    EXPECT_EQ(run.steps.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

TEST(TextCodec, Cp1251AndBom)
{
    const QString word = QStringLiteral("рубль");
    const QByteArray cp = textcodec::toCp1251(word);
    EXPECT_EQ(cp.size(), 5);
    EXPECT_EQ(textcodec::decodeLegacy(cp), word);
    EXPECT_EQ(textcodec::decodeLegacy("\xEF\xBB\xBF" + word.toUtf8()), word);
}

TEST(BaseCipher, RoundTripWrongKeyAndDamage)
{
    test::TempDir dir;
    const QString p = dir.file("cashbase.db");
    {
        SqlDb db;
        db.open(p);
        db.exec("CREATE TABLE cash (_id INTEGER PRIMARY KEY, note TEXT)");
        db.exec("INSERT INTO cash (note) VALUES ('приход')");
    }
    const QByteArray plain = fileutil::readAll(p);
    basecipher::encryptFile(p, QStringLiteral("ключ-1"));
    ASSERT_TRUE(basecipher::isEncrypted(p));
    const QByteArray sealed = fileutil::readAll(p);
    EXPECT_FALSE(sealed.contains("приход"));

    EXPECT_THROW(basecipher::decryptFile(p, QStringLiteral("другой")), basecipher::CipherError);
    EXPECT_EQ(fileutil::readAll(p), sealed);  // untouched by the failed attempt

    QByteArray damaged = sealed;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    fileutil::writeAtomic(p, damaged);
    EXPECT_THROW(basecipher::decryptFile(p, QStringLiteral("ключ-1")), basecipher::CipherError);
    EXPECT_EQ(fileutil::readAll(p), damaged);

    fileutil::writeAtomic(p, sealed);
    basecipher::decryptFile(p, QStringLiteral("ключ-1"));
    EXPECT_EQ(fileutil::readAll(p), plain);
}

// Temporaries beside a file: only those of runs that have ended go. The running program's own
// (a restore's copy while a connection closes) and a user's files that merely look alike stay.
TEST(FileUtil, LeftTemporariesOnlyOfEndedRuns)
{
    test::TempDir dir;
    const QString target = dir.file("cashbase.db");
    const qint64 gone = test::endedPid();
    ASSERT_GT(gone, 0);
    const QString ownTemp = fileutil::tempPathFor(target);
    const QString endedTemp = fileutil::tempPathFor(target, gone);
    const struct {
        QString path;
        bool removed;
    } cases[] = {
        {ownTemp, false},
        {ownTemp + "-journal", false},
        {endedTemp, true},
        {endedTemp + "-wal", true},
        {fileutil::tempPathFor(dir.file("other.db"), gone), false},  // another file's
        {fileutil::tempPathFor(target, 1), false},                   // a pid that runs
        {dir.file(".cashbase.db.abc.tmp"), false},                   // a user's, the old pattern
        {dir.file(".cashbase.db.~12x-0000000000000.tmp"), false},
        {dir.file(".cashbase.db.backup.tmp"), false},
        {dir.file("cashbase.db.~%1-0000000000000.tmp").arg(gone), false},  // not hidden
    };
    for (const auto& c : cases)
        fileutil::writeAtomic(c.path, "x");
    EXPECT_EQ(fileutil::removeStaleTemps(target), 2);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), !c.removed) << c.path.toStdString();
    EXPECT_TRUE(QFileInfo(ownTemp).fileName().contains(QStringLiteral(".~%1-").arg(QCoreApplication::applicationPid())));
}

// The folder of plain working copies: made fresh by each run under the memory-backed place, with
// a name nobody can take beforehand; a folder another user put in the shared place, under the
// name it once had or one like a run's, changes nothing and is never used nor emptied. Only when
// no memory-backed folder can be made at all does the fallback on disk serve, said once.
TEST(RuntimeDir, FreshPrivateFolderThatNobodyCanPlant)
{
    test::TempDir shm, disk;
    const QString uid = QString::number(::getuid());
    // Planted by another account (nobody), open to all, with a marker that names a home file.
    const QStringList planted{shm.file("vort8-" + uid), shm.file("vort8-" + uid + "-abcdef")};
    for (const QString& dir : planted) {
        ASSERT_TRUE(QDir().mkpath(dir));
        fileutil::writeAtomic(dir + "/0123456789abcdef-cashbase.db.target", "/home/x/Sp/cashbase.db");
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
    }
    QStringList notices;
    runtimedir::setFallbackNotice([&](const QString& text) { notices << text; });
    runtimedir::setFallback(disk.path());
    runtimedir::setMemoryParents({shm.path()});

    const QString own = runtimedir::path();
    EXPECT_TRUE(own.startsWith(shm.path() + "/vort8-" + uid + "-")) << own.toStdString();
    EXPECT_FALSE(planted.contains(own));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(runtimedir::path(), own);
    const QString a = runtimedir::workCopyFor("/home/a/Sp/cashbase.db");
    EXPECT_TRUE(a.startsWith(own + "/") && a.endsWith("-cashbase.db")) << a.toStdString();
    EXPECT_NE(a, runtimedir::workCopyFor("/home/b/Sp/cashbase.db"));
    EXPECT_EQ(a, runtimedir::workCopyFor("/home/a/Sp/../Sp/cashbase.db"));
    EXPECT_TRUE(notices.isEmpty());

    // What a later start looks at: this run's folder (in use) and a folder of a run that ended,
    // never the planted ones.
    const QString ended = shm.file("vort8-" + uid + "-Ended1");
    ASSERT_EQ(::mkdir(QFile::encodeName(ended).constData(), 0700), 0);
    fileutil::writeAtomic(ended + "/.run", "");
    QStringList listed;
    for (const auto& f : runtimedir::privateFolders()) {
        listed << f.path + (f.ended ? " ended" : " running");
        if (f.ended)
            runtimedir::removeEnded(f.path);
    }
    listed.sort();
    // This run's folder has a random name: it may sort either side of the ended one.
    QStringList expected{ended + " ended", own + " running"};
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(QFileInfo::exists(ended));
    for (const QString& dir : planted)
        EXPECT_TRUE(QFileInfo::exists(dir + "/0123456789abcdef-cashbase.db.target"));

    // No memory-backed place at all: the disk, said once.
    runtimedir::setMemoryParents({shm.file("missing")});
    const QString fallback = runtimedir::path();
    EXPECT_TRUE(fallback.startsWith(disk.path() + "/.vort8-private-")) << fallback.toStdString();
    EXPECT_EQ(runtimedir::path(), fallback);
    runtimedir::subFolder("mail");
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.value(0).contains(QDir::toNativeSeparators(fallback)));

    runtimedir::setMemoryParents({});
    runtimedir::setFallbackNotice({});
}

TEST(FirstPaint, HeldWorkWaitsForTheReleaseAndNoneIsLost)
{
    std::vector<int> ran;
    // Without a hold (a part made on its own) the work runs at once.
    vort::firstpaint::whenShown([&] { ran.push_back(0); });
    EXPECT_EQ(ran, (std::vector<int>{0}));
    {
        vort::firstpaint::Hold hold;
        vort::firstpaint::whenShown([&] { ran.push_back(1); });
        vort::firstpaint::whenShown([&] {
            ran.push_back(2);
            // Work given while waiting work runs still runs, after it.
            vort::firstpaint::whenShown([&] { ran.push_back(4); });
        });
        vort::firstpaint::whenShown([] { throw std::runtime_error("one piece fails"); });
        vort::firstpaint::whenShown([&] { ran.push_back(3); });
        EXPECT_EQ(ran, (std::vector<int>{0}));
        hold.release();
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
        vort::firstpaint::whenShown([&] { ran.push_back(5); });
        EXPECT_EQ(ran.back(), 5);
    }
    // A window that never came on the screen: the work runs when the start's hold ends.
    ran.clear();
    {
        vort::firstpaint::Hold hold;
        vort::firstpaint::whenShown([&] { ran.push_back(6); });
        EXPECT_TRUE(ran.empty());
    }
    EXPECT_EQ(ran, (std::vector<int>{6}));
}
