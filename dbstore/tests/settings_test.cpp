// The program's one settings store: every part reaches the same connection, a store put in
// its place is read afresh, grouped writes survive an exception, a new store is one commit.
#include "dbstore/IniFile.h"
#include "dbstore/MainState.h"
#include "dbstore/Settings.h"
#include "dbstore/SettingKeys.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <stdexcept>

TEST(AppSettings, OneStoreWhileHeldAndWritesSeenByOtherParts) {
    vort::test::TempDir dir;
    const QString home = dir.path();
    const auto held = TAppSettings::of(home);
    TMainState state;
    state.setHome(home);
    // A part that knows the state and one that knows only the file reach the held store.
    EXPECT_EQ(settingsOf(state).get(), held.get());
    EXPECT_EQ(TAppSettings::ofFile(TAppSettings::pathIn(home)).get(), held.get());
    EXPECT_EQ(held->path(), home + QStringLiteral("/IniFile.db"));

    settingsOf(state)->store().WriteBool("View", "ListMat", true);
    EXPECT_TRUE(held->isOn(setting::viewOptions, "ListMat", false));
    // Another program (or a test) writing through its own connection is seen at the next read.
    {
        TSQLiteIniFile other(held->path());
        other.WriteString("Param", "Email", "a@b.ru");
    }
    EXPECT_EQ(held->store().ReadString("Param", "Email", ""), QStringLiteral("a@b.ru"));
}

TEST(AppSettings, StoreReplacedOrRemovedBehindTheConnectionIsReadAfresh) {
    vort::test::TempDir dir;
    const auto s = TAppSettings::of(dir.path());
    s->store().WriteString("Param", "Key", "old");
    {
        const QString other = dir.file("other.db");
        TSQLiteIniFile o(other);
        o.WriteString("Param", "Key", "restored");
        o.WriteString("Path", "Cashbook", "/x");
    }
    // A restore renames its rebuilt store over the file.
    ASSERT_EQ(::rename(QFile::encodeName(dir.file("other.db")).constData(),
                       QFile::encodeName(s->path()).constData()), 0);
    EXPECT_EQ(s->store().ReadString("Param", "Key", ""), QStringLiteral("restored"));
    s->store().WriteString("Param", "After", "1");
    EXPECT_EQ(TSQLiteIniFile(s->path()).ReadString("Param", "After", ""), QStringLiteral("1"));

    ASSERT_TRUE(QFile::remove(s->path()));
    EXPECT_EQ(s->store().ReadString("Param", "Key", "def"), QStringLiteral("def"));
}

TEST(AppSettings, BatchesNestAndAnExceptionLeavesNoTransactionOpen) {
    vort::test::TempDir dir;
    const auto s = TAppSettings::of(dir.path());
    try {
        TAppSettings::Batch outer(s->store());
        s->store().WriteString("Param", "A", "1");
        {
            TAppSettings::Batch inner(s->store());
            s->store().WriteString("Param", "B", "2");
        }
        // The inner end does not commit the outer group: another connection sees nothing yet.
        EXPECT_FALSE(TSQLiteIniFile(s->path()).ValueExists("Param", "B"));
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    // The group ended with its scope: both writes are committed and single writes commit again.
    EXPECT_EQ(TSQLiteIniFile(s->path()).ReadString("Param", "B", ""), QStringLiteral("2"));
    s->store().WriteString("Param", "C", "3");
    EXPECT_EQ(TSQLiteIniFile(s->path()).ReadString("Param", "C", ""), QStringLiteral("3"));
}

TEST(AppSettings, NewStoreHasTheWholeLayoutAfterOneWrite) {
    vort::test::TempDir dir;
    const auto s = TAppSettings::of(dir.path());
    s->store().WriteInteger("View", "FontSizeTable", 11);
    vort::SqlDb db;
    db.open(s->path(), true);
    for (const char* name : {"SECTIONS", "KEYS", "IDX_SECTIONS_NK", "IDX_KEYS_NK", "SECTIONS_AD", "SECTIONS_AU", "KEYS_AD"})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?1"), {QString::fromLatin1(name)})
                      .toInt(),
                  1)
            << name;
}
