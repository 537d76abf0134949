/*
 * Checks the MySQL layer in two parts: the quoting of account keys as table names, which needs no
 * server, and connections to a MariaDB server supplied by the test suite. The server tests start
 * from the same settings and spoil one field at a time, so a refused connection has one cause.
 * Values are sent through prepared statements and compared byte for byte on return.
 */
#include "platform/tests/HttpsStub.h"
#include "platform/tests/MariaDbServer.h"
#include "dbstore/MySql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort::mysql;
using vort::test::MariaDbServer;

TEST(MySqlTableName, OnlyPlainAccountKeysNameATable) {
    EXPECT_EQ(tableNameOf("user_01"), "`user_01`");
    // 64 characters is MySQL's limit for a table name: 64 pass, 65 give an empty result.
    EXPECT_EQ(tableNameOf(QString(64, 'a')), "`" + QString(64, 'a') + "`");
    for (const char* bad : {"a`b", "x; DROP TABLE y", "", "ключ", "a b", "a-b"})
        EXPECT_TRUE(tableNameOf(QString::fromUtf8(bad)).isEmpty()) << bad;
    EXPECT_TRUE(tableNameOf(QString(65, 'a')).isEmpty());
}

namespace {

class MySqlServer : public vort::test::MariaDbSuite {
protected:
    Settings settings() const {
        Settings s;
        s.host = server()->host();
        s.port = server()->port();
        s.user = server()->user();
        s.password = server()->password();
        s.database = server()->database();
        s.caFile = server()->caFile();
        return s;
    }
};

} // namespace

TEST_F(MySqlServer, ValuesTravelBoundAndComeBackEqual) {
    Connection c;
    c.open(settings());
    c.exec("DROP TABLE IF EXISTS t1; CREATE TABLE t1 (id bigint AUTO_INCREMENT PRIMARY KEY, name tinytext NOT NULL, "
           "data mediumblob)");
    const QStringList names = {"O'Brien", "\"Ромашка\"", "a; DROP TABLE t1; --", "Кладка кирпича", ""};
    auto ins = c.prepare("INSERT INTO t1 (name, data) VALUES (?, ?)");
    // The explicit length 3 keeps the leading zero byte, which would otherwise end the array at
    // once.
    for (const QString& n : names)
        ins.execute({n, QByteArray("\x00\x01\xff", 3)});
    // AUTO_INCREMENT starts at 1, so id > 0 takes every row, and the order by id lines row i up
    // with names[i].
    const auto rows = c.rows("SELECT name, data FROM t1 WHERE id > ? ORDER BY id", {0});
    ASSERT_EQ(rows.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(QString::fromUtf8(rows[i][0]), names[i]);
        EXPECT_EQ(rows[i][1], QByteArray("\x00\x01\xff", 3));
    }
}

TEST_F(MySqlServer, TlsIsRequiredAndTheServerMustBeTrusted) {
    vort::test::TempDir other;
    QString otherCa;
    ASSERT_TRUE(vort::test::HttpsStub::makeSelfSignedCa(other.path(), &otherCa));
    Settings s = settings();
    s.caFile = otherCa;
    Connection c;
    EXPECT_THROW(c.open(s), MySqlError);
    EXPECT_FALSE(c.isOpen());

    Settings wrongPass = settings();
    wrongPass.password = "nope";
    try {
        c.open(wrongPass);
        FAIL();
    } catch (const MySqlError& e) {
        // The message never repeats the password.
        EXPECT_FALSE(e.message().contains("nope"));
    }
    c.open(settings());
    EXPECT_TRUE(c.isOpen());
    const auto cipher = c.rows("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
    ASSERT_EQ(cipher.size(), 1);
    // The row is name then value; an empty Ssl_cipher would mean an unencrypted session.
    EXPECT_FALSE(cipher[0][1].isEmpty());
}
