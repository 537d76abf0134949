/*
 * Tests the functions that keep an account's rate list in a MariaDB table and copy it to and from
 * the local SQLite tables. The usual path is prepareTable, which creates or upgrades the account's
 * table, then a copy or replaceList, then readList to see what arrived. Rates and resources are
 * joined by a key, rec on the rate and ras on the resource, and the copies must keep that join.
 * The failure cases check that a refused or broken write leaves the previous list readable.
 */
#include "platform/tests/MariaDbServer.h"
#include "dbstore/MySql.h"
#include "rates/RateList.h"
#include "rates/ServerRates.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::rates::server;
using vort::test::MariaDbServer;

namespace {

class ServerRates : public test::MariaDbSuite {
protected:
    void SetUp() override {
        MariaDbSuite::SetUp();
        if (IsSkipped())
            return;
        connect();
        // The two suffixed tables can be left over from an interrupted list replacement, so they
        // are dropped with the main one; otherwise one test's remains could affect the next.
        conn.exec("DROP TABLE IF EXISTS user_01; DROP TABLE IF EXISTS user_01__vnew; DROP TABLE IF EXISTS user_01__vold");
        price.open(dir.file("price.db"));
        for (const char* t : {"price1", "price2"})
            price.exec(rates::priceTableCreateSql(t));
        for (const char* t : {"resurs1", "resurs2", "resurs_s"})
            price.exec(rates::resourceTableCreateSql(t));
    }
    // Kept apart from SetUp because the test that kills the server has to open the connection
    // again, with the settings read afresh from the restarted server.
    void connect() {
        mysql::Settings s;
        s.host = server()->host();
        s.port = server()->port();
        s.user = server()->user();
        s.password = server()->password();
        s.database = server()->database();
        s.caFile = server()->caFile();
        // Short timeouts turn a dead server into an error within seconds, where a read could
        // otherwise block for long.
        s.readTimeoutS = s.writeTimeoutS = 5;
        conn.open(s);
    }
    // Ordered by position, so a test can check where an added column was placed as well as that it
    // exists.
    QStringList serverColumns() {
        QStringList out;
        for (const auto& r : conn.rows("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND "
                                       "TABLE_NAME = 'user_01' ORDER BY ORDINAL_POSITION",
                                       {server()->database()}))
            out << QString::fromUtf8(r[0]);
        return out;
    }
    // The other currency columns get distinct values, 1 to 4, so a copy that mixes up columns
    // shows in the dump. The table name is joined into the text because SQL cannot bind
    // identifiers; the values are bound.
    void localRate(const QString& table, const QString& number, const QString& name, const QString& rub,
                   const QString& rec) {
        price.exec("INSERT INTO " + table + " (edras, nameras, edizm, rub, dol, grn, br, tenge, rec, link, mat, koef) "
                   "VALUES (?, ?, 'м2', ?, '1', '2', '3', '4', ?, 'l', 'm', '0,7')",
                   {number, name, rub, rec});
    }
    // The last argument goes into ras and must equal the rec of the rate that owns the resource.
    void resource(const QString& table, const QString& name, const QString& rec) {
        price.exec("INSERT INTO " + table + " (name, edizm, cena, ras, val, koef, norma) VALUES (?, 'кг', '10', ?, "
                   "'rub', '1', '0,5')",
                   {name, rec});
    }
    // Turns a result into one string per row with cells joined by a bar, so whole tables compare
    // in one expectation. Row order is that of the query, so queries returning several rows need
    // ORDER BY.
    QStringList dump(const QString& sql) {
        QStringList out;
        SqlStmt q = price.prepare(sql);
        while (q.step()) {
            QStringList cells;
            for (int i = 0; i < q.columnCount(); ++i)
                cells << q.text(i);
            out << cells.join('|');
        }
        return out;
    }

    test::TempDir dir;
    SqlDb price;
    mysql::Connection conn;
};

} // namespace

TEST_F(ServerRates, TableIsCreatedOrUpgradedWithOnlyWhatIsMissing) {
    PrepareResult r = prepareTable(conn, server()->database(), "user_01");
    EXPECT_TRUE(r.created);
    EXPECT_TRUE(isEmpty(conn, "user_01"));
    // A second call on a complete table must change nothing, since preparation can be repeated on
    // an existing list.
    EXPECT_TRUE(prepareTable(conn, server()->database(), "user_01").added.isEmpty());

    // The older four-column form keeps its rows and gains the rest.
    conn.exec("DROP TABLE user_01; CREATE TABLE user_01 (Rascenka tinytext NOT NULL, Name tinytext NOT NULL, "
              "Edizm tinytext NOT NULL, Price tinytext NOT NULL); INSERT INTO user_01 VALUES ('1-1','Штукатурка','м2','350')");
    r = prepareTable(conn, server()->database(), "user_01");
    // The list gives the missing columns, while the next check gives their places: id goes in
    // front of the four old columns and the rest follow Price.
    EXPECT_EQ(r.added, QStringList({"id", "rec", "link", "mat", "koef"}));
    EXPECT_EQ(serverColumns(), QStringList({"id", "Rascenka", "Name", "Edizm", "Price", "rec", "link", "mat", "koef"}));
    const auto rows = readList(conn, "user_01", rates::RasFilter::allRows());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Штукатурка");

    // A table missing only some columns gains exactly those.
    conn.exec("ALTER TABLE user_01 DROP COLUMN koef, DROP COLUMN mat");
    EXPECT_EQ(prepareTable(conn, server()->database(), "user_01").added, QStringList({"mat", "koef"}));
}

TEST_F(ServerRates, BadAccountKeysSendNothing) {
    // The key becomes a table name, which cannot be bound as a value, so a backtick, a semicolon
    // or an empty key must be refused by an exception.
    for (const char* key : {"a`b", "x; DROP TABLE y", ""}) {
        EXPECT_THROW(prepareTable(conn, server()->database(), QString::fromUtf8(key)), mysql::MySqlError) << key;
        EXPECT_THROW(readList(conn, QString::fromUtf8(key), rates::RasFilter::allRows()), mysql::MySqlError);
    }
}

TEST_F(ServerRates, LocalToServerAndBackKeepsTextsKeysAndResources) {
    // Quotes, a semicolon and SQL words are ordinary text in a name and must come back character
    // for character.
    const QStringList names = {"O'Brien \"угол\"", "a; DROP TABLE user_01; --", "Кладка кирпича"};
    // The rec values 7, 9, 12 and 15 have gaps on purpose: after renumbering, a resource that
    // merely kept its old key would point at no rate.
    localRate("price1", "1", "Кладка", "", "7");
    localRate("price1", "1-1", names[0], "100", "9");
    localRate("price1", "1-2", names[1], "200", "12");
    localRate("price1", "1-3", names[2], "300", "15");
    resource("resurs1", "Цемент", "12");
    resource("resurs1", "Песок", "15");
    prepareTable(conn, server()->database(), "user_01");
    copyLocalToServer(price, "price1", "rub", conn, "user_01");

    const auto rows = readList(conn, "user_01", rates::RasFilter::allRows());
    ASSERT_EQ(rows.size(), 4);
    // Row 0 is the heading Кладка, so the three names start at row 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i + 1].name, names[i]);
    EXPECT_EQ(rows[2].rec, "12");
    // Filtering by a kind lists that kind's rows only, bound as values.
    EXPECT_EQ(readList(conn, "user_01", rates::RasFilter::startingWith("Rascenka", "1")).size(), 4);
    EXPECT_EQ(readList(conn, "user_01", rates::RasFilter::startingWith("Rascenka", "1-2")).size(), 1);
    EXPECT_TRUE(readList(conn, "user_01", rates::RasFilter::startingWith("Rascenka", "%")).isEmpty());

    // The prices left from the rub column and are written into dol here, so the currency column is
    // chosen separately for each direction.
    ASSERT_TRUE(copyServerToLocal(conn, "user_01", price, "price2", "dol"));
    EXPECT_EQ(dump("SELECT edras, nameras, dol, rec FROM price2 ORDER BY id"),
              QStringList({"1|Кладка||1", "1-1|" + names[0] + "|100|2", "1-2|" + names[1] + "|200|3",
                           "1-3|" + names[2] + "|300|4"}));
    // The rates were renumbered 1 to 4 in list order, so rec 12 became 3 and rec 15 became 4.
    // Цемент and Песок must follow their rates to these new keys.
    EXPECT_EQ(dump("SELECT name, ras FROM resurs2 ORDER BY id"), QStringList({"Цемент|3", "Песок|4"}));
}

TEST_F(ServerRates, LocalToLocalCopiesEveryColumnAndTheResources) {
    localRate("price1", "1-1", "Штукатурка", "350", "3");
    resource("resurs1", "Гипс", "3");
    // This row exists to be replaced: the dump below must hold the copied rate alone.
    localRate("price2", "9", "старая", "1", "1");
    copyLocalToLocal(price, "price1", "price2");
    // Unlike the copy from the server, this one keeps rec as it was: the rate still has 3, and so
    // does the ras of its resource.
    EXPECT_EQ(dump("SELECT edras, nameras, edizm, rub, dol, grn, br, tenge, rec, link, mat, koef FROM price2"),
              QStringList({"1-1|Штукатурка|м2|350|1|2|3|4|3|l|m|0,7"}));
    EXPECT_EQ(dump("SELECT name, edizm, cena, ras, val, koef, norma FROM resurs2"),
              QStringList({"Гипс|кг|10|3|rub|1|0,5"}));
}

TEST_F(ServerRates, AnEmptyServerListCopiesNothing) {
    prepareTable(conn, server()->database(), "user_01");
    localRate("price2", "1", "своя", "1", "1");
    // False reports that there was nothing to copy. The target must then keep its own rows and not
    // be emptied.
    EXPECT_FALSE(copyServerToLocal(conn, "user_01", price, "price2", "rub"));
    EXPECT_EQ(dump("SELECT nameras FROM price2"), QStringList({"своя"}));
}

TEST_F(ServerRates, AServerStoppedMidCopyLeavesThePreviousList) {
    prepareTable(conn, server()->database(), "user_01");
    QVector<ServerRate> before;
    // The fields go in the order id, number, name, unit and price, then the remaining columns. The
    // id is left empty because the server table assigns its own.
    for (int i = 0; i < 3; ++i)
        before.push_back({{}, QString::number(i + 1), "старая " + QString::number(i), "м2", "1", {}, {}, {}, {}});
    replaceList(conn, "user_01", before);

    QVector<ServerRate> after;
    for (int i = 0; i < 1000; ++i)
        after.push_back({{}, QString::number(i + 1), "новая " + QString::number(i), "м2", "2", {}, {}, {}, {}});
    // The callback receives the number of rows done, and the server is killed when it reports 200
    // of 1000. The new list is then partly written, so the old one survives only if it is not
    // touched until the new one is complete.
    EXPECT_THROW(replaceList(conn, "user_01", after,
                             [](int done, int) {
                                 if (done == 200)
                                     server()->kill();
                             }),
                 mysql::MySqlError);
    ASSERT_TRUE(server()->restart());
    // The old connection died with the server, so it is closed and a new one opened before
    // reading.
    conn.close();
    connect();
    const auto rows = readList(conn, "user_01", rates::RasFilter::allRows());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, "старая 0");
}

// Rate names of real rate books run past 255 bytes: the list goes to the server and back whole.
TEST_F(ServerRates, LongNamesGoToTheServerAndBackUnchanged) {
    QString longName;
    // The phrase has 38 characters, so four whole copies give 152 and left(17) cuts the fifth to
    // reach 169.
    while (longName.size() < 169)
        longName += QStringLiteral("Устройство многослойной гидроизоляции ").left(169 - longName.size());
    ASSERT_EQ(longName.size(), 169);
    // Cyrillic letters take two bytes in UTF-8, so 169 characters exceed the 255 bytes that a
    // tinytext column holds.
    ASSERT_GT(longName.toUtf8().size(), 255);
    localRate("price1", "1", "Изоляция", "", "1");
    localRate("price1", "1-1", longName, "1250,5", "2");
    localRate("price1", "1-2", longName + " в два слоя", "1500", "3");
    resource("resurs1", longName, "2");
    resource("resurs1", "Мастика", "3");
    prepareTable(conn, server()->database(), "user_01");
    copyLocalToServer(price, "price1", "rub", conn, "user_01");

    const auto rows = readList(conn, "user_01", rates::RasFilter::allRows());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].name, longName);
    EXPECT_EQ(rows[2].name, longName + " в два слоя");

    ASSERT_TRUE(copyServerToLocal(conn, "user_01", price, "price2", "rub"));
    // Both tables are dumped with the same query and compared as a whole. The rec key is left out,
    // as is ras below, because copying from the server assigns keys anew.
    EXPECT_EQ(dump("SELECT edras, nameras, edizm, rub FROM price2 ORDER BY id"),
              dump("SELECT edras, nameras, edizm, rub FROM price1 ORDER BY id"));
    EXPECT_EQ(dump("SELECT name, edizm, cena, val, koef, norma FROM resurs2 ORDER BY id"),
              dump("SELECT name, edizm, cena, val, koef, norma FROM resurs1 ORDER BY id"));
}

TEST_F(ServerRates, AnOlderNarrowTableIsWidenedAndKeepsItsRows) {
    conn.exec("DROP TABLE IF EXISTS user_01; CREATE TABLE user_01 (id bigint(20) AUTO_INCREMENT NOT NULL PRIMARY KEY, "
              "Rascenka tinytext NOT NULL, Name tinytext NOT NULL, Edizm tinytext NOT NULL, Price tinytext NOT NULL, "
              "rec tinytext NOT NULL, link tinytext NOT NULL, mat tinytext NOT NULL, koef tinytext NOT NULL) "
              "DEFAULT CHARACTER SET utf8mb3; INSERT INTO user_01 (Rascenka, Name, Edizm, Price, rec, link, mat, koef) "
              "VALUES ('1-1','Штукатурка','м2','350','4','','','')");
    const PrepareResult r = prepareTable(conn, server()->database(), "user_01");
    EXPECT_TRUE(r.added.isEmpty());
    // The eight text columns are widened. The numeric id is not among them.
    EXPECT_EQ(r.widened.size(), 8);
    for (const auto& c : conn.rows("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_SET_NAME FROM information_schema.COLUMNS "
                                   "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = 'user_01' AND COLUMN_NAME <> 'id'",
                                   {server()->database()})) {
        EXPECT_EQ(QString::fromUtf8(c[1]), "text") << c[0].toStdString();
        EXPECT_EQ(QString::fromUtf8(c[2]), "utf8mb4") << c[0].toStdString();
    }
    // Once widened, the table must not be altered again by the next preparation.
    EXPECT_TRUE(prepareTable(conn, server()->database(), "user_01").widened.isEmpty());
    auto rows = readList(conn, "user_01", rates::RasFilter::allRows());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Штукатурка");
    EXPECT_EQ(rows[0].rec, "4");

    // The widened table takes a long name written in place, as the server tab's edits do.
    const QString longName(200, QChar(0x0416));
    conn.prepare("UPDATE user_01 SET Name = ? WHERE id = ?").execute({longName, rows[0].id});
    rows = readList(conn, "user_01", rates::RasFilter::allRows());
    EXPECT_EQ(rows[0].name, longName);
}

TEST_F(ServerRates, AValueTheServerCannotHoldIsNamedAndTheListStays) {
    prepareTable(conn, server()->database(), "user_01");
    replaceList(conn, "user_01", {{{}, "1-1", "старая", "м2", "1", {}, {}, {}, {}}});
    // 40000 letters of two bytes make 80000 bytes, above the 65535 that a text column can hold.
    const QVector<ServerRate> rows{{{}, "2-7", QString(40000, QChar(0x0416)), "м2", "1", {}, {}, {}, {}}};
    try {
        replaceList(conn, "user_01", rows);
        // Reached only when replaceList does not throw; FAIL records the failure and leaves the
        // test.
        FAIL() << "a 80000-byte name was accepted";
    } catch (const mysql::MySqlError& e) {
        // The message must carry the rate's number and the column's caption, so the user can find
        // the value that is too long.
        EXPECT_TRUE(e.message().contains("2-7")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Наименование")) << e.message().toStdString();
    }
    // The refused replacement must leave the earlier one-row list in place, neither emptied nor
    // partly overwritten.
    const auto back = readList(conn, "user_01", rates::RasFilter::allRows());
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].name, "старая");
}
