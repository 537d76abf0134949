#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/RuntimeDir.h"
#include "platform/Sql.h"
#include "platform/StoredName.h"
#include "platform/tests/TestSupport.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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

TEST(NumText, FormatsWithDecimalComma)
{
    EXPECT_EQ(numtext::fmt(1234.5L), QStringLiteral("1234,50"));
    EXPECT_EQ(numtext::fmt(2.675L), QStringLiteral("2,68"));
    EXPECT_EQ(numtext::fmt(-0.001L), QStringLiteral("0,00"));
    EXPECT_EQ(numtext::fmtGrouped(1234567.891L), QStringLiteral("1 234 567,89"));
    EXPECT_EQ(numtext::fmtGrouped(-1234.5L), QStringLiteral("-1 234,50"));
    EXPECT_EQ(numtext::fmtShort(0.7L), QStringLiteral("0,7"));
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

// The folder of plain working copies: private to the user, never a folder or link someone else
// put in its place; one working copy name per sealed file.
TEST(RuntimeDir, PrivateFolderRefusesPlantedEntries)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    vort::test::TempDir run;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
    const QString own = run.path() + "/vort8";

    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::permissions(own) | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup);
    EXPECT_EQ(vort::runtimedir::path(), own);
    EXPECT_EQ(QFile::permissions(own) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    const QString a = vort::runtimedir::workCopyFor("/home/a/Sp/cashbase.db");
    EXPECT_TRUE(a.startsWith(own + "/") && a.endsWith("-cashbase.db")) << a.toStdString();
    EXPECT_NE(a, vort::runtimedir::workCopyFor("/home/b/Sp/cashbase.db"));
    EXPECT_EQ(a, vort::runtimedir::workCopyFor("/home/a/Sp/../Sp/cashbase.db"));

    // A link planted under the name is not followed.
    QDir(own).removeRecursively();
    vort::test::TempDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), own));
    EXPECT_FALSE(vort::runtimedir::path().startsWith(run.path()));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    QFile::remove(own);

    qputenv("XDG_RUNTIME_DIR", saved);
}
