/*
 * Checks the table of files kept for one account on a MariaDB server. TServerFileStore creates or
 * upgrades the table, stores files, lists them by type and customer, and saves or deletes one by
 * its name and upload time. storeDocumentCopy and storeArchiveCopy work on top of it and replace
 * their earlier row. The fixture connects to the suite's server and drops the account's table
 * before each test, so a test has to have it created before using it.
 */
#include "platform/tests/MariaDbServer.h"
#include "dbstore/MySql.h"
#include "online/ServerCopies.h"
#include "online/ServerFiles.h"
#include "platform/tests/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vort;
using namespace vort::online;

namespace {

// ASSERT_TRUE returns from this helper alone, which is why it must be void; the calling test runs
// on after a failure.
void writeFile(const QString& p, const QByteArray& b) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// A file that cannot be opened reads as empty, so comparing it with expected content fails.
QByteArray readFile(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty result means that nothing was thrown. Exceptions other than AppError pass through and
// fail the test.
QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

class ServerFiles : public test::MariaDbSuite {
protected:
    mysql::Connection c;
    test::TempDir tmp;
    QString key = "user_42";

    void SetUp() override {
        MariaDbSuite::SetUp();
        // A skip inside the base SetUp leaves only that method, so it has to be asked for here
        // before the server is used.
        if (IsSkipped())
            return;
        mysql::Settings s;
        s.host = server()->host();
        s.port = server()->port();
        s.user = server()->user();
        s.password = server()->password();
        s.database = server()->database();
        s.caFile = server()->caFile();
        c.open(s);
        c.exec("DROP TABLE IF EXISTS `user_42`");
    }
    // The customer goes into the address field. The upload time in data and the name together
    // identify a row.
    ServerFileRow row(const QString& name, const QString& data, const QString& customer = {}) {
        return {data, name, typeOfName(name), customer, "01.01.2024 0:00:00"};
    }
    // Lists through the store as name|upload time, so one comparison checks the selection, the
    // order and the times.
    QStringList names(FileNode n = FileNode::All, const QString& customer = {}) {
        QStringList out;
        TServerFileStore store(c, key);
        for (const auto& r : store.list(n, customer))
            out << r.name + "|" + r.data;
        return out;
    }
};

} // namespace

TEST(ServerFileNames, TypesIconsAndTimes) {
    EXPECT_EQ(iconOfType(".sim"), 0);
    // The upper-case extension gets its icon like a lower-case one; typeOfName likewise turns
    // ".SIM" into ".sim" below.
    EXPECT_EQ(iconOfType(".XLSX"), 1);
    EXPECT_EQ(iconOfType(".rtf"), 2);
    EXPECT_EQ(iconOfType(".txt"), 10);
    EXPECT_EQ(iconOfType(".pdf"), 9);
    EXPECT_EQ(iconOfType(".zip"), 3);
    EXPECT_EQ(iconOfType(".rar"), 4);
    EXPECT_EQ(iconOfType(".db"), 5);
    EXPECT_EQ(iconOfType(".jpeg"), 6);
    EXPECT_EQ(iconOfType(".exe"), 8);
    EXPECT_EQ(iconOfType(".odt"), 7);
    EXPECT_EQ(typeOfName("Смета.SIM"), ".sim");
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 7, 3));
    // The hour has no leading zero while the other parts do, so 9:07:03 and not 09:07:03. Parsing
    // accepts that form back.
    EXPECT_EQ(dateTimeText(t), "05.03.2024 9:07:03");
    EXPECT_EQ(parseDateTimeText(dateTimeText(t)), t);
    EXPECT_FALSE(parseDateTimeText("вчера"));
}

TEST_F(ServerFiles, ABadKeyIsRefusedBeforeAnySql) {
    mysql::Connection closed;  // any SQL on it would fail differently
    // The key becomes a table name, and SQL cannot take a table name as a bound parameter, so the
    // constructor has to refuse unfit keys. The Cyrillic case shows that letters outside ASCII are
    // refused too.
    for (const char* bad : {"", "a`b", "x; DROP TABLE y", "ключ"})
        EXPECT_THROW(TServerFileStore(closed, QString::fromUtf8(bad)), ServerFileError) << bad;
}

TEST_F(ServerFiles, TableCreatedAndAnOldTableUpgradedKeepingItsRows) {
    // A table with the four earlier columns. prepareTable must append datefile, address and user
    // behind them and keep the row.
    c.exec("CREATE TABLE `user_42` (data tinytext NOT NULL, name tinytext NOT NULL, type tinytext NOT NULL, "
           "file mediumblob NOT NULL)");
    c.exec("INSERT INTO `user_42` VALUES ('01.02.2020 10:00:00', 'old.sim', '.sim', 'x')");
    TServerFileStore store(c, key);
    store.prepareTable();
    store.prepareTable();  // a second time changes nothing
    EXPECT_EQ(names(), QStringList{"old.sim|01.02.2020 10:00:00"});
    const auto cols = c.rows("SELECT column_name FROM information_schema.columns WHERE table_schema=DATABASE() "
                             "AND table_name='user_42' ORDER BY ordinal_position");
    QStringList colNames;
    for (const auto& r : cols)
        colNames << QString::fromUtf8(r[0]);
    EXPECT_EQ(colNames, (QStringList{"data", "name", "type", "file", "datefile", "address", "user"}));
}

TEST_F(ServerFiles, SizeAndNameLimitsAreCheckedBeforeSending) {
    TServerFileStore store(c, key);
    store.prepareTable();
    const QString exact = tmp.file("exact.pdf");
    // Exactly the largest size accepted; the case below adds one byte and is refused.
    QByteArray big(kMaxServerFile, Qt::Uninitialized);
    // The i / 1000 term keeps the pattern from repeating every 256 bytes, so shifted or swapped
    // pieces show up in the comparison. For i = 1000 the sum is 7001, which leaves 89 in the low
    // byte.
    for (qint64 i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 1000);
    writeFile(exact, big);
    TServerFileStore::checkUpload(exact, "");
    store.insertFile(row("exact.pdf", "01.01.2024 1:00:00"), exact);
    store.saveTo("exact.pdf", "01.01.2024 1:00:00", tmp.file("back.pdf"));
    EXPECT_EQ(readFile(tmp.file("back.pdf")), big);

    writeFile(tmp.file("over.pdf"), big + "x");
    EXPECT_EQ(messageOf([&] { TServerFileStore::checkUpload(tmp.file("over.pdf"), ""); }), "Размер файла больше 15 Мб");
    writeFile(tmp.file("empty.pdf"), "");
    EXPECT_EQ(messageOf([&] { TServerFileStore::checkUpload(tmp.file("empty.pdf"), ""); }),
              "Не могу сохранить, файл повреждён");
    // 255 bytes is the most either a file name or a tinytext holds.
    const QString longest = tmp.file(QString(125, QChar(0x0416)) + ".txt1");
    writeFile(longest, "x");
    // The limits count UTF-8 bytes, and this letter takes two. The name has 125 * 2 + 5 = 255
    // bytes and the customer 127 * 2 = 254, so both fit; the 128 letters below make 256 and are
    // refused.
    EXPECT_EQ(messageOf([&] { TServerFileStore::checkUpload(longest, QString(127, QChar(0x0416))); }), "");
    writeFile(tmp.file("ok.txt"), "x");
    EXPECT_TRUE(messageOf([&] { TServerFileStore::checkUpload(tmp.file("ok.txt"), QString(128, QChar(0x0416))); })
                    .contains("заказчика"));
}

TEST_F(ServerFiles, ListsByTypeAndCustomerInUploadOrder) {
    TServerFileStore store(c, key);
    store.prepareTable();
    writeFile(tmp.file("f"), "x");
    // Text order differs from time order on purpose.
    store.insertFile(row("b.sim", "10.01.2024 9:00:00", "Иванов"), tmp.file("f"));
    store.insertFile(row("a.pdf", "02.01.2024 10:00:00"), tmp.file("f"));
    store.insertFile(row("c.sim", "02.01.2024 9:30:00", "\"Ромашка\""), tmp.file("f"));
    store.insertFile(row("d.png", "01.01.2025 0:00:00", "Иванов"), {});
    // Sorted as text, "02.01.2024 10:00:00" would come before "02.01.2024 9:30:00", and the row of
    // 2025 would be first of all. The expected order follows the time.
    EXPECT_EQ(names(), (QStringList{"c.sim|02.01.2024 9:30:00", "a.pdf|02.01.2024 10:00:00",
                                    "b.sim|10.01.2024 9:00:00", "d.png|01.01.2025 0:00:00"}));
    EXPECT_EQ(names(FileNode::Smeta), (QStringList{"c.sim|02.01.2024 9:30:00", "b.sim|10.01.2024 9:00:00"}));
    EXPECT_EQ(names(FileNode::All, "Иванов"), (QStringList{"b.sim|10.01.2024 9:00:00", "d.png|01.01.2025 0:00:00"}));
    // The customer is given with double quotes although the row holds backticks, as the address
    // check below shows. The filter must therefore apply the same replacement as the insert.
    EXPECT_EQ(names(FileNode::Smeta, "\"Ромашка\""), QStringList{"c.sim|02.01.2024 9:30:00"});
    EXPECT_EQ(names(FileNode::Images), QStringList{"d.png|01.01.2025 0:00:00"});
    const auto found = store.find("c.sim", "02.01.2024 9:30:00");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address, "`Ромашка`");
}

TEST_F(ServerFiles, TwoUploadsOfOneNameAreTwoRowsAndOneIsDeleted) {
    TServerFileStore store(c, key);
    store.prepareTable();
    writeFile(tmp.file("s.sim"), "one");
    // Two uploads of one name, five seconds apart. The time has to take part in every lookup, or
    // removing the first would take the second with it.
    store.insertFile(row("s.sim", "01.03.2024 8:00:00"), tmp.file("s.sim"));
    writeFile(tmp.file("s.sim"), "two");
    store.insertFile(row("s.sim", "01.03.2024 8:00:05"), tmp.file("s.sim"));
    store.remove("s.sim", "01.03.2024 8:00:00");
    EXPECT_EQ(names(), QStringList{"s.sim|01.03.2024 8:00:05"});
    store.saveTo("s.sim", "01.03.2024 8:00:05", tmp.file("back.sim"));
    EXPECT_EQ(readFile(tmp.file("back.sim")), "two");
    EXPECT_THROW(store.saveTo("s.sim", "01.03.2024 8:00:00", tmp.file("gone.sim")), ServerFileError);
    // The row is missing, and the failed call must not leave an empty file behind under the target
    // name.
    EXPECT_FALSE(QFileInfo::exists(tmp.file("gone.sim")));
    store.removeAll();
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(ServerFiles, DocumentCopiesReplaceOnlyTheirOwnRow) {
    const QString doc = tmp.file("Смета 1.sim");
    const QDateTime t0(QDate(2024, 5, 1), QTime(10, 0, 0));
    writeFile(doc, "first");
    // A copy is matched by document name and customer, not by time: the one made 60 seconds later
    // takes the place of this row, and 10:01:00 remains.
    storeDocumentCopy(c, key, doc, "", t0);
    writeFile(doc, "second");
    storeDocumentCopy(c, key, doc, "", t0.addSecs(60));
    EXPECT_EQ(names(), QStringList{"Смета 1.sim|01.05.2024 10:01:00"});
    TServerFileStore store(c, key);
    store.saveTo("Смета 1.sim", "01.05.2024 10:01:00", tmp.file("back.sim"));
    EXPECT_EQ(readFile(tmp.file("back.sim")), "second");

    // Another customer means another row, so three rows exist after these two calls: no customer
    // at 10:01:00, "Иванов" at 10:02:00 and "Петров" at 10:03:00.
    storeDocumentCopy(c, key, doc, "Иванов", t0.addSecs(120));
    storeDocumentCopy(c, key, doc, "Петров", t0.addSecs(180));
    EXPECT_EQ(names().size(), 3);
    // Without a customer only the customer-less row changes.
    writeFile(doc, "third");
    storeDocumentCopy(c, key, doc, "", t0.addSecs(240));
    EXPECT_EQ(names(FileNode::All, "Иванов"), QStringList{"Смета 1.sim|01.05.2024 10:02:00"});
    EXPECT_EQ(names(FileNode::All, "Петров"), QStringList{"Смета 1.sim|01.05.2024 10:03:00"});
    EXPECT_EQ(names().size(), 3);
}

TEST_F(ServerFiles, TheArchiveRowIsOneAndATooLargeArchiveSaysWhy) {
    const QString zip = tmp.file("mybase.zip");
    writeFile(zip, "PK1");
    // The archive has a single row whatever its time, so the copy of the next day replaces this
    // one.
    storeArchiveCopy(c, key, zip, QDateTime(QDate(2024, 1, 1), QTime(1, 0)));
    writeFile(zip, "PK2");
    storeArchiveCopy(c, key, zip, QDateTime(QDate(2024, 1, 2), QTime(1, 0)));
    EXPECT_EQ(names(FileNode::Zip), QStringList{"mybase.zip|02.01.2024 1:00:00"});
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Growing the file by resize gives one byte over kMaxBlob without writing all that content.
    // This bound of the archive is separate from the 15 MB one for uploads.
    f.resize(kMaxBlob + 1);
    f.close();
    EXPECT_TRUE(messageOf([&] { storeArchiveCopy(c, key, zip, QDateTime::currentDateTime()); }).contains("больше 16 Мб"));
}
