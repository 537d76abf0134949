// The settings store: typed values, defaults, case-free names, a file other tools can read.
#include "dbstore/IniFile.h"
#include "platform/tests/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(IniFile, AbsentFileGivesDefaultsAndIsNotCreated) {
    vort::test::TempDir dir;
    const QString path = dir.file("IniFile.db");
    // Nothing here may create the file. That check comes last, after a read of each of the four
    // kinds, so a read that made the file would be caught too.
    TSQLiteIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Path", "Smeta", "def"), QStringLiteral("def"));
    EXPECT_EQ(ini.ReadInteger("View", "FontSizeTable", 9), 9);
    EXPECT_TRUE(ini.ReadBool("View", "ViewInfo", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("View", "X", 0.7), 0.7);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(IniFile, RoundTripOfEveryKindAcrossInstances) {
    vort::test::TempDir dir;
    const QString path = dir.file("IniFile.db");
    {
        // The writer goes out of scope before the second instance is made on the same path, so the
        // reads further down cannot come from the members of the first.
        TSQLiteIniFile ini(path);
        ini.WriteString("Param", "Contractor", QStringLiteral("ООО \"Ремонт\" 'кавычки'"));
        ini.WriteInteger("Param", "SpinAutosave", 17);
        ini.WriteInteger("View", "Negative", -42);
        ini.WriteBool("View", "ViewInfo", false);
        ini.WriteBool("View", "ListMat", true);
        // 0.125 is 1/8, exact in binary, so the value can come back without a rounding error.
        ini.WriteFloat("View", "Ratio", 0.125);
        ini.WriteString("Param", "Contractor", QStringLiteral("ИП Петров"));  // overwrite
    }
    TSQLiteIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Param", "Contractor", ""), QStringLiteral("ИП Петров"));
    // The defaults passed here differ from what was written (5 against 17, true against false), so
    // a lost value cannot pass for a stored one.
    EXPECT_EQ(ini.ReadInteger("Param", "SpinAutosave", 5), 17);
    EXPECT_EQ(ini.ReadInteger("View", "Negative", 0), -42);
    EXPECT_FALSE(ini.ReadBool("View", "ViewInfo", true));
    EXPECT_TRUE(ini.ReadBool("View", "ListMat", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("View", "Ratio", 0), 0.125);
    // Names compare without case, Cyrillic included.
    EXPECT_EQ(ini.ReadInteger("PARAM", "spinautosave", 5), 17);
    ini.WriteString("Раздел", "Ключ", "a");
    // SQLite's own NOCASE folds ASCII letters only, so a store that relied on it would miss this
    // key.
    EXPECT_EQ(ini.ReadString("РАЗДЕЛ", "ключ", ""), QStringLiteral("a"));
}

TEST(IniFile, StoredFormAndUnconvertibleValues) {
    vort::test::TempDir dir;
    const QString path = dir.file("IniFile.db");
    TSQLiteIniFile ini(path);
    ini.WriteBool("View", "B", true);
    ini.WriteFloat("View", "F", 1.5);
    ini.WriteString("View", "S", "abc");
    ini.WriteString("View", "Minus1", "-1");
    EXPECT_EQ(ini.ReadString("View", "B", ""), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString("View", "F", ""), QStringLiteral("1.5"));
    // Text that does not convert gives the default; any non-zero integer reads as true.
    EXPECT_EQ(ini.ReadInteger("View", "S", 3), 3);
    // The same text is read with both defaults, since a reader that gave a fixed answer would pass
    // one of the two.
    EXPECT_TRUE(ini.ReadBool("View", "S", true));
    EXPECT_FALSE(ini.ReadBool("View", "S", false));
    EXPECT_TRUE(ini.ReadBool("View", "Minus1", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("View", "S", 2.5), 2.5);
    // Deleting the last key of a section removes the section.
    ini.DeleteKey("View", "B");
    ini.DeleteKey("View", "F");
    ini.DeleteKey("View", "S");
    ini.DeleteKey("View", "Minus1");
    EXPECT_FALSE(ini.ValueExists("View", "B"));
}

TEST(IniFile, ReadableBySqliteShell) {
    vort::test::TempDir dir;
    const QString path = dir.file("IniFile.db");
    {
        TSQLiteIniFile ini(path);
        ini.BeginUpdate();
        ini.WriteString("Path", "Smeta", QStringLiteral("/home/u/Сметы"));
        ini.WriteInteger("View", "FontSizeTable", 11);
        ini.EndUpdate();
    }
    QProcess p;
    // KEY_ID order is the order of writing, so Path comes before View in the output. The sqlite3
    // program must be on the PATH; if it cannot start, the wait below returns false and the test
    // stops there.
    p.start(QStringLiteral("sqlite3"),
            {path, QStringLiteral("SELECT s.SECTION_NAME||'/'||k.KEY_NAME||'='||k.KEY_VALUE FROM KEYS k "
                                  "JOIN SECTIONS s USING (SECTION_ID) ORDER BY k.KEY_ID;")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(out, QStringLiteral("Path/Smeta=/home/u/Сметы\nView/FontSizeTable=11\n")) << p.readAllStandardError().toStdString();
}

TEST(IniFile, DamagedStoreIsReportedAndKept) {
    vort::test::TempDir dir;
    const QString path = dir.file("IniFile.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Param]\nx=1\n");
    f.close();
    // The constructor stands outside the throw checks, so it must accept a damaged file; the error
    // is due at the first read or write.
    TSQLiteIniFile ini(path);
    EXPECT_THROW(ini.ReadString("Param", "x", ""), vort::AppError);
    EXPECT_THROW(ini.WriteString("Param", "x", "2"), vort::AppError);
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    // The bytes are compared after the failed write as well, so replacing the damaged file with a
    // fresh store would fail here.
    EXPECT_EQ(g.readAll(), QByteArray("[Param]\nx=1\n"));
}
