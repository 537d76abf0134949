// Every base made on first connect has exactly the tables and columns the program relies on.
#include "dbstore/ModuleSQL_m.h"
#include "dbstore/Schema.h"
#include "dbstore/tests/SchemaCases.h"
#include "platform/tests/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace schemacases;

namespace {

// Tests of the bases the module makes, run on a TModuleSQL over a temporary home, so the files
// under its Sp folder start absent or as the test itself wrote them. Connecting makes the tables;
// the checks then read SQLite's own catalogue, through the module's connections or by opening the
// files separately. openEvery walks the module's connection list so that bases are created without
// being named here. Where files are read back, closeAll comes first, so that the comparison sees
// what the connections left on disk.
void openEvery(TModuleSQL& m) {
    for (TSqlConnection* c : m.connectionsInCloseOrder())
        c->open();
}

} // namespace

TEST(Schema, FirstConnectCreatesEveryTableWithItsColumns) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    openEvery(m);
    m.closeAll();

    QMap<QString, QStringList> tablesPerBase;
    for (const TableCase& tc : cases()) {
        SCOPED_TRACE(std::string(tc.base) + " " + tc.table);
        vort::SqlDb db;
        db.open(home.path() + "/Sp/" + tc.base, true);
        const auto info = tableInfo(db, tc.table);
        // Has to be an assert: the loop indexes both lists by i, and with differing sizes it would
        // read past the end of the shorter one.
        ASSERT_EQ(info.size(), tc.cols.size());
        for (size_t i = 0; i < info.size(); ++i) {
            EXPECT_EQ(info[i].name.toStdString(), tc.cols[i].name) << "column " << i;
            EXPECT_EQ(info[i].type.toStdString(), tc.cols[i].type) << tc.cols[i].name;
            EXPECT_EQ(info[i].pk, tc.cols[i].pk) << tc.cols[i].name;
        }
        // Lowered here and again at the lookup below, because SQLite table names ignore case;
        // column names above are compared exactly.
        tablesPerBase[tc.base] << QString::fromLatin1(tc.table).toLower();
    }
    // No base holds a table beyond those listed (SQLite's own sequence table aside).
    for (auto it = tablesPerBase.begin(); it != tablesPerBase.end(); ++it) {
        vort::SqlDb db;
        db.open(home.path() + "/Sp/" + it.key(), true);
        for (const QStringList& r :
             db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'")))
            EXPECT_TRUE(it.value().contains(r[0].toLower())) << it.key().toStdString() << " " << r[0].toStdString();
    }
}

TEST(Schema, StatementTextsAreStoredAsWritten) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    // No open call is needed: db() connects on first use, and that is also when the tables are
    // made.
    const QString sql = m.FDConnectionSmeta.db()
                            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Customer'"))
                            .toString();
    // The base keeps the statement as executed, minus the "IF NOT EXISTS" clause.
    EXPECT_TRUE(sql.contains(QStringLiteral("email  TEXT, phone  TEXT"))) << sql.toStdString();
    // Requisite exists in both cash bases with different spacing: one blank before TEXT here, two
    // in the mobile one, so each text is matched to the blank.
    const QString req = m.FDConnectionCash.db()
                            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Requisite'"))
                            .toString();
    EXPECT_TRUE(req.contains(QStringLiteral("koraccount TEXT, fax"))) << req.toStdString();
    const QString mob = m.FDConnectionCashMobail.db()
                            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Requisite'"))
                            .toString();
    // The closing bracket is part of the match, which also proves that okpo is the last column.
    EXPECT_TRUE(mob.contains(QStringLiteral("koraccount  TEXT, fax TEXT, okpo TEXT)"))) << mob.toStdString();
}

TEST(Schema, SecondConnectChangesNothing) {
    vort::test::TempDir home;
    {
        TModuleSQL m(home.path());
        openEvery(m);
        // Gives the second connect something to lose: a table dropped and made again would no
        // longer hold this row.
        m.FDConnectionPrice.db().exec(QStringLiteral("INSERT INTO price1 (nameras) VALUES (?1)"), {QStringLiteral("Штукатурка")});
        m.closeAll();
    }
    // Whole files are compared, not just rows. SQLite raises a change counter in the file header
    // when it commits a write, so even a write that leaves the data equal would show.
    QMap<QString, QByteArray> before;
    for (const QFileInfo& fi : QDir(home.path() + "/Sp").entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before[fi.fileName()] = f.readAll();
    }
    {
        TModuleSQL m(home.path());
        openEvery(m);
        m.closeAll();
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        QFile f(home.path() + "/Sp/" + it.key());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), it.value()) << it.key().toStdString();
    }
}

TEST(Schema, ColumnUpgradeAddsMissingColumnsAndKeepsRows) {
    vort::test::TempDir home;
    // SQLite creates a missing file but not a missing folder, and the old base must be in place
    // before the module connects.
    QDir().mkpath(home.path() + "/Sp");
    {
        vort::SqlDb db;
        db.open(home.path() + "/Sp/smeta.db");
        // An older layout: smeta lacks idwork and materials lacks numpos, which are the columns
        // looked for after the upgrade.
        db.exec(QStringLiteral("CREATE TABLE smeta (_id INTEGER PRIMARY KEY AUTOINCREMENT, numpos TEXT, nameras TEXT)"));
        db.exec(QStringLiteral("CREATE TABLE materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, namemat TEXT)"));
        db.exec(QStringLiteral("INSERT INTO smeta (numpos, nameras) VALUES ('1', 'Шпатлёвка')"));
        db.exec(QStringLiteral("INSERT INTO materials (namemat) VALUES ('Гипс')"));
    }
    TModuleSQL m(home.path());
    vort::SqlDb& db = m.FDConnectionSmeta.db();
    // Connecting does not touch an older table.
    EXPECT_FALSE(db.columns(QStringLiteral("smeta")).contains(QStringLiteral("idwork")));

    // The result tells whether anything was added: true on the first call, false on the second,
    // when no column is missing any more. Repeating the upgrade is therefore harmless.
    EXPECT_TRUE(upgradeWorkingBase(db));
    EXPECT_FALSE(upgradeWorkingBase(db));
    // ADD COLUMN in SQLite appends at the end, so last() is where an added column is expected.
    EXPECT_EQ(db.columns(QStringLiteral("materials")).last(), QStringLiteral("numpos"));

    EXPECT_EQ(db.columns(QStringLiteral("smeta")).last(), QStringLiteral("idwork"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nameras FROM smeta")).toString(), QStringLiteral("Шпатлёвка"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT namemat FROM materials")).toString(), QStringLiteral("Гипс"));
    // The column list is empty, so the refusal has to come from the table name, which carries a
    // second statement.
    EXPECT_THROW(columnUpgrade(db, QStringLiteral("smeta; DROP TABLE smeta"), {}), vort::AppError);
}

TEST(Schema, TableResetRecreatesEmptyAndRefusesForeignNames) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    vort::SqlDb& db = m.FDConnectionSmeta.db();
    // Both tables get a row first; otherwise a count of 0 after the reset would prove nothing.
    db.exec(QStringLiteral("INSERT INTO koef (title) VALUES ('Зима')"));
    db.exec(QStringLiteral("INSERT INTO Account (name) VALUES ('x')"));
    resetTables(m.FDConnectionSmeta, {QStringLiteral("koef"), QStringLiteral("Account")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM koef")).toInt(), 0);
    EXPECT_EQ(db.columns(QStringLiteral("koef")).size(), 15);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Account")).toInt(), 0);

    // A name outside the base's list is refused and nothing is dropped.
    db.exec(QStringLiteral("INSERT INTO ks2 (name) VALUES ('a')"));
    // The valid name stands first on purpose. If names were checked one at a time while dropping,
    // ks2 would already be empty when nosuch is refused; the count of 1 below shows that the list
    // is checked beforehand.
    EXPECT_THROW(resetTables(m.FDConnectionSmeta, {QStringLiteral("ks2"), QStringLiteral("nosuch")}), vort::AppError);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ks2")).toInt(), 1);

    // A run-time table with its own statement; the coefficient table in the people base gains its key.
    resetTable(m.FDConnectionSmeta, QStringLiteral("Cheki"), schema::cheki());
    EXPECT_TRUE(db.tableExists(QStringLiteral("Cheki")));
    resetTable(m.FDConnectionPeople, QStringLiteral("Koef"), schema::koefRecreate());
    EXPECT_EQ(m.FDConnectionPeople.db().columns(QStringLiteral("Koef")).first(), QStringLiteral("id"));
    // The statement makes Cheki, not smeta. Accepting the pair could drop smeta with nothing made
    // in its place.
    EXPECT_THROW(resetTable(m.FDConnectionSmeta, QStringLiteral("smeta"), schema::cheki()), vort::AppError);

    // The cash table made again keeps the index the cash book reads a customer's rows by.
    resetTables(m.FDConnectionCash, {QStringLiteral("cash")});
    // Dropping a table in SQLite drops its indexes too, so the reset has to create cash_customer
    // again along with the table.
    EXPECT_EQ(m.FDConnectionCash.db()
                  .scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='cash_customer'"))
                  .toInt(),
              1);
}

TEST(Schema, ActionTablesMadeAnewByNewDocument) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    m.createActionTables();
    vort::SqlDb& db = m.FDConnectionReturnAction.db();
    db.exec(QStringLiteral("INSERT INTO ReturnAction (_action) VALUES ('move')"));
    // Stands for the next new document: the row left by the previous one must be gone, and the
    // reference taken before the call is still used after it.
    m.createActionTables();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ReturnAction")).toInt(), 0);
    EXPECT_EQ(db.columns(QStringLiteral("ReturnAction")).size(), 15);
    EXPECT_EQ(db.columns(QStringLiteral("PopupMenuEdit")).size(), 10);
}

TEST(Schema, DamagedOrForeignBaseIsRefusedAndLeftAlone) {
    vort::test::TempDir home;
    QDir().mkpath(home.path() + "/Sp");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The literal gives 15 characters and the appended zero completes the 16-byte signature, so
    // the file passes for SQLite at first sight. The filler then makes the page size field 0x5a5a,
    // that is 23130, which is no power of two and so not valid.
    QByteArray damaged("SQLite format 3");
    damaged.append('\0');
    damaged.append(QByteArray(4096, '\x5a'));
    const std::vector<Case> cases{{"text", QByteArray("это не база\n")}, {"damaged", damaged}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.path() + "/Sp/price.db";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closing flushes the buffered bytes, so the connection below meets the complete file.
        f.close();
        TModuleSQL m(home.path());
        // Caught by hand because the message matters too: it must name the file and say that it is
        // damaged.
        try {
            m.FDConnectionPrice.db();
            FAIL() << "opened";
        } catch (const vort::AppError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("price.db"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("повреждён"))) << e.message().toStdString();
        }
        // A failed open must not leave the connection counted as connected, and closeAll has to
        // cope with one that never opened.
        EXPECT_FALSE(m.FDConnectionPrice.connected());
        m.closeAll();
        QFile g(path);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), c.bytes);
    }
}
