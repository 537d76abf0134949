/*
 * Checks price conversion on single texts and on a whole database column, then the storage of the
 * note text. The column tests build a temporary base from the price schema, insert known rows,
 * convert one text column into another and read the result back in id order. A refused column name
 * or an aborted update must leave the data alone. The note tests write and read one file in a
 * temporary home, so each step there depends on the file left by the one before.
 */
#include "rates/tools/RateConvert.h"
#include "rates/tools/RateNote.h"

#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vort::rates::tools;

TEST(RateConvert, PricesAtHalfTheRate)
{
    struct Case {
        QString in;
        std::optional<QString> out;
    };
    // A result of 1 or more comes out whole and a smaller one with two decimals: "1234,4" halves
    // to 617,2 and gives "617", "0,6" gives "0,30", and "0,01" halves to 0,005 and rounds up to
    // "0,01". Nullopt means there is no price to write, unlike "договорная", which is copied.
    const QList<Case> cases = {
        {"1000", "500"},          {"1234,4", "617"},       {"100-300", "50-150"}, {"-300", "150"},
        {"100-", "50"},           {"договорная", "договорная"}, {"1 000", "500"}, {"0,6", "0,30"},
        {"1.5", "0,75"},          {"0,01", "0,01"},        {"0", std::nullopt},   {"", std::nullopt},
        {"  ", std::nullopt},     {"-", std::nullopt},     {"по-договору", std::nullopt},
        {"0,3-0,9", "0,15-0,45"}, {"3", "2"},  // 1,5 rounds away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertPrice(c.in, 0.5L), c.out) << c.in.toStdString();
}

TEST(RateConvert, FillsTheDestinationColumnInOneGo)
{
    vort::test::TempDir dir;
    vort::SqlDb db;
    db.open(dir.file("price.db"));
    for (const QString& s : schema::price())
        db.exec(s);
    // Four of the six give a result. "0" and the empty text give none, so their rows keep "старое"
    // in dol and stay out of the returned count.
    const QStringList rub = {"1000", "0", "договорная", "", "100-300", "1 000"};
    for (const QString& r : rub)
        db.exec("INSERT INTO price2 (edras, rub, dol) VALUES ('1-1', ?, 'старое')", {r});

    EXPECT_EQ(convertRates(db, "price2", "rub", "dol", 0.5L), 4);
    const auto rows = db.rows("SELECT rub, dol FROM price2 ORDER BY id");
    QStringList dol, src;
    for (const auto& r : rows) {
        src << r[0];
        dol << r[1];
    }
    EXPECT_EQ(src, rub);  // the source stays
    EXPECT_EQ(dol, QStringList({"500", "старое", "договорная", "старое", "50-150", "500"}));

    // Into itself: the column is multiplied.
    EXPECT_EQ(convertRates(db, "price2", "dol", "dol", 2), 6);  // text is copied as it stands
    // 500 * 2 = 1000. All six rows counted, since "старое" is now source text as well.
    EXPECT_EQ(db.scalar("SELECT dol FROM price2 WHERE id = 1").toString(), "1000");

    // Names that are no columns of the list reach no SQL.
    EXPECT_THROW(convertRates(db, "price2; DROP TABLE price1", "rub", "dol", 1), vort::AppError);
    // The table does have a nameras column, but it holds no price, so it is refused as a target.
    EXPECT_THROW(convertRates(db, "price2", "rub", "nameras", 1), vort::AppError);
    EXPECT_TRUE(db.tableExists("price1"));
}

TEST(RateConvert, AFailureWritesNothing)
{
    vort::test::TempDir dir;
    vort::SqlDb db;
    db.open(dir.file("price.db"));
    for (const QString& s : schema::price())
        db.exec(s);
    for (int i = 0; i < 5; ++i)
        db.exec("INSERT INTO price1 (rub) VALUES ('100')");
    // The abort hits the row with id 4. Rows updated before it would keep a filled dol if the
    // conversion did not undo them together.
    db.exec("CREATE TRIGGER stop BEFORE UPDATE ON price1 WHEN NEW.id = 4 BEGIN SELECT RAISE(ABORT, 'сбой'); END");
    EXPECT_THROW(convertRates(db, "price1", "rub", "dol", 3), vort::AppError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM price1 WHERE dol IS NOT NULL").toInt(), 0);
}

TEST(RateNote, DefaultsFileEncodingAndEmptyText)
{
    vort::test::TempDir home;
    // Nothing has been written to this home yet, so reading falls back to the default lines.
    EXPECT_EQ(readNote(home.path()).split('\n'), defaultNoteLines());
    EXPECT_EQ(defaultNoteLines().value(1), "При высоте от 3м  до 5 м  применяется коэффициент 1,5-1,7.");

    writeNote(home.path(), "Первая строка\nВторая");
    QFile f(notePath(home.path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF"));
    f.close();
    EXPECT_EQ(readNote(home.path()), "Первая строка\nВторая");

    // A note of the older program: Windows-1251, CRLF.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These bytes carry no UTF-8 mark, which the note written above does. Reading must also turn
    // CRLF into a plain line break and drop the last one.
    f.write("\xcf\xf0\xe8\xec\xe5\xf7\xe0\xed\xe8\xe5\r\n\xc2\xf2\xee\xf0\xe0\xff\r\n");
    f.close();
    EXPECT_EQ(readNote(home.path()), "Примечание\nВторая");

    // An emptied note has to differ from one that was never written, otherwise the default lines
    // would return after the user cleared them.
    writeNote(home.path(), "");
    EXPECT_EQ(QFile(notePath(home.path())).size(), 0);
    EXPECT_EQ(readNote(home.path()), "");  // the default lines no longer come
}
