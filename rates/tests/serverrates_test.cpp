#include "MariaDbServer.h"
#include "MySql.h"
#include "RateList.h"
#include "ServerRates.h"
#include "Sql.h"
#include "TestSupport.h"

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
        conn.exec("DROP TABLE IF EXISTS user_01; DROP TABLE IF EXISTS user_01__vnew; DROP TABLE IF EXISTS user_01__vold");
        price.open(dir.file("price.db"));
        for (const char* t : {"price1", "price2"})
            price.exec(rates::priceTableCreateSql(t));
        for (const char* t : {"resurs1", "resurs2", "resurs_s"})
            price.exec(rates::resourceTableCreateSql(t));
    }
    void connect() {
        mysql::Settings s;
        s.host = server()->host();
        s.port = server()->port();
        s.user = server()->user();
        s.password = server()->password();
        s.database = server()->database();
        s.caFile = server()->caFile();
        s.readTimeoutS = s.writeTimeoutS = 5;
        conn.open(s);
    }
    QStringList serverColumns() {
        QStringList out;
        for (const auto& r : conn.rows("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND "
                                       "TABLE_NAME = 'user_01' ORDER BY ORDINAL_POSITION",
                                       {server()->database()}))
            out << QString::fromUtf8(r[0]);
        return out;
    }
    void localRate(const QString& table, const QString& number, const QString& name, const QString& rub,
                   const QString& rec) {
        price.exec("INSERT INTO " + table + " (edras, nameras, edizm, rub, dol, grn, br, tenge, rec, link, mat, koef) "
                   "VALUES (?, ?, 'м2', ?, '1', '2', '3', '4', ?, 'l', 'm', '0,7')",
                   {number, name, rub, rec});
    }
    void resource(const QString& table, const QString& name, const QString& rec) {
        price.exec("INSERT INTO " + table + " (name, edizm, cena, ras, val, koef, norma) VALUES (?, 'кг', '10', ?, "
                   "'rub', '1', '0,5')",
                   {name, rec});
    }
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
    EXPECT_TRUE(prepareTable(conn, server()->database(), "user_01").added.isEmpty());

    // The older four-column form keeps its rows and gains the rest.
    conn.exec("DROP TABLE user_01; CREATE TABLE user_01 (Rascenka tinytext NOT NULL, Name tinytext NOT NULL, "
              "Edizm tinytext NOT NULL, Price tinytext NOT NULL); INSERT INTO user_01 VALUES ('1-1','Штукатурка','м2','350')");
    r = prepareTable(conn, server()->database(), "user_01");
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
    for (const char* key : {"a`b", "x; DROP TABLE y", ""}) {
        EXPECT_THROW(prepareTable(conn, server()->database(), QString::fromUtf8(key)), mysql::MySqlError) << key;
        EXPECT_THROW(readList(conn, QString::fromUtf8(key), rates::RasFilter::allRows()), mysql::MySqlError);
    }
}

TEST_F(ServerRates, LocalToServerAndBackKeepsTextsKeysAndResources) {
    const QStringList names = {"O'Brien \"угол\"", "a; DROP TABLE user_01; --", "Кладка кирпича"};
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
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i + 1].name, names[i]);
    EXPECT_EQ(rows[2].rec, "12");
    // Filtering by a kind lists that kind's rows only, bound as values.
    EXPECT_EQ(readList(conn, "user_01", rates::RasFilter::startingWith("Rascenka", "1")).size(), 4);
    EXPECT_EQ(readList(conn, "user_01", rates::RasFilter::startingWith("Rascenka", "1-2")).size(), 1);
    EXPECT_TRUE(readList(conn, "user_01", rates::RasFilter::startingWith("Rascenka", "%")).isEmpty());

    ASSERT_TRUE(copyServerToLocal(conn, "user_01", price, "price2", "dol"));
    EXPECT_EQ(dump("SELECT edras, nameras, dol, rec FROM price2 ORDER BY id"),
              QStringList({"1|Кладка||1", "1-1|" + names[0] + "|100|2", "1-2|" + names[1] + "|200|3",
                           "1-3|" + names[2] + "|300|4"}));
    EXPECT_EQ(dump("SELECT name, ras FROM resurs2 ORDER BY id"), QStringList({"Цемент|3", "Песок|4"}));
}

TEST_F(ServerRates, LocalToLocalCopiesEveryColumnAndTheResources) {
    localRate("price1", "1-1", "Штукатурка", "350", "3");
    resource("resurs1", "Гипс", "3");
    localRate("price2", "9", "старая", "1", "1");
    copyLocalToLocal(price, "price1", "price2");
    EXPECT_EQ(dump("SELECT edras, nameras, edizm, rub, dol, grn, br, tenge, rec, link, mat, koef FROM price2"),
              QStringList({"1-1|Штукатурка|м2|350|1|2|3|4|3|l|m|0,7"}));
    EXPECT_EQ(dump("SELECT name, edizm, cena, ras, val, koef, norma FROM resurs2"),
              QStringList({"Гипс|кг|10|3|rub|1|0,5"}));
}

TEST_F(ServerRates, AnEmptyServerListCopiesNothing) {
    prepareTable(conn, server()->database(), "user_01");
    localRate("price2", "1", "своя", "1", "1");
    EXPECT_FALSE(copyServerToLocal(conn, "user_01", price, "price2", "rub"));
    EXPECT_EQ(dump("SELECT nameras FROM price2"), QStringList({"своя"}));
}

TEST_F(ServerRates, AServerStoppedMidCopyLeavesThePreviousList) {
    prepareTable(conn, server()->database(), "user_01");
    QVector<ServerRate> before;
    for (int i = 0; i < 3; ++i)
        before.push_back({{}, QString::number(i + 1), "старая " + QString::number(i), "м2", "1", {}, {}, {}, {}});
    replaceList(conn, "user_01", before);

    QVector<ServerRate> after;
    for (int i = 0; i < 1000; ++i)
        after.push_back({{}, QString::number(i + 1), "новая " + QString::number(i), "м2", "2", {}, {}, {}, {}});
    EXPECT_THROW(replaceList(conn, "user_01", after,
                             [](int done, int) {
                                 if (done == 200)
                                     server()->kill();
                             }),
                 mysql::MySqlError);
    ASSERT_TRUE(server()->restart());
    conn.close();
    connect();
    const auto rows = readList(conn, "user_01", rates::RasFilter::allRows());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, "старая 0");
}
