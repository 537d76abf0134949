// Customer, object and contractor lists of the main window and the people/cash synchronisation.
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

// No value and an empty list are different answers: with no contractors the caller gets nothing to
// put in the box, so its text can stay.
TEST(Parties, ContractorBoxLeftAloneWhenTableEmptyElseShortNamesAsStored) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    EXPECT_FALSE(WriteContractorBox(m).has_value());
    vort::SqlDb& db = m.FDConnectionPeople.db();
    db.exec("INSERT INTO Contractor (shotname) VALUES (?1)", {QStringLiteral("ООО `Мастер`")});
    db.exec("INSERT INTO Contractor (shotname) VALUES (?1)", {QStringLiteral("ИП Иванов")});
    // Back quotes come through unchanged and the order is that of insertion, unlike the customer
    // list in the next test, which is turned into display form.
    EXPECT_EQ(*WriteContractorBox(m), QStringList({"ООО `Мастер`", "ИП Иванов"}));
}

// Back quotes of the base come out as double quotes in both lists. An object is listed by its own
// name; the customer in its fio column does not appear.
TEST(Parties, CustomerAndObjectListsInDisplayForm) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    vort::SqlDb& db = m.FDConnectionPeople.db();
    db.exec("INSERT INTO Customer (fio) VALUES (?1)", {QStringLiteral("ООО `Ромашка`")});
    db.exec("INSERT INTO Customer (fio) VALUES (?1)", {QStringLiteral("Петров")});
    db.exec("INSERT INTO Object (object, fio) VALUES (?1, ?2)", {QStringLiteral("Дом `Лес`"), QStringLiteral("Петров")});
    const auto r = ReadCustomerAndObject(m);
    EXPECT_EQ(r.customers, QStringList({"ООО \"Ромашка\"", "Петров"}));
    EXPECT_EQ(r.objects, QStringList({"Дом \"Лес\""}));
}

// Builds a cash base that lacks later columns, lets the module open it, and checks two things: the
// tables gain the columns without losing rows, and the cash customers reach the people base under
// their keys.
TEST(Parties, CashToPeopleUpgradesOldCashBaseAndMergesByKey) {
    vort::test::TempDir home;
    QDir().mkpath(home.path() + "/Sp");
    {
        // A cash base of an older shape.
        vort::SqlDb db;
        // Opened in a block of its own, so this handle is gone before TModuleSQL works on the same
        // file.
        db.open(home.path() + "/Sp/cashbase.db");
        db.exec("CREATE TABLE cash (_id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT, note TEXT)");
        db.exec("CREATE TABLE Object (_id INTEGER PRIMARY KEY AUTOINCREMENT, object TEXT, fio TEXT, note TEXT)");
        db.exec("CREATE TABLE customer (_id INTEGER PRIMARY KEY AUTOINCREMENT, fio TEXT, email TEXT, phone TEXT, "
                "object TEXT, note TEXT)");
        db.exec("CREATE TABLE Requisite (ik INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, name TEXT, note TEXT)");
        // Key 1 will exist in both bases with the same name, and key 5 in the cash base alone. The
        // people base adds key 3, which the cash base does not know, so each way of matching
        // occurs once.
        db.exec("INSERT INTO customer (_id, fio, phone) VALUES (1, 'Кассов', '111'), (5, 'Новый', '555')");
        db.exec("INSERT INTO Object (_id, object, fio) VALUES (2, 'Дача', 'Новый')");
        db.exec("INSERT INTO cash (date, note) VALUES ('01.02.2020', 'старая запись')");
    }
    TModuleSQL m(home.path());
    vort::SqlDb& people = m.FDConnectionPeople.db();
    people.exec("INSERT INTO Customer (_id, fio, phone, Agent) VALUES (1, 'Кассов', '000', 'агент'), (3, 'Только люди', '', '')");

    CompareCashToPeople(m);

    vort::SqlDb& cash = m.FDConnectionCash.db();
    const QStringList cashCustomer = cash.columns("customer");
    // Each column is checked separately and named in the failure text, so a missing one is seen at
    // once.
    for (const char* c : {"Agent", "Region", "City", "Area", "Street", "House", "address", "fax", "okpo", "function", "numroom"})
        EXPECT_TRUE(cashCustomer.contains(QString::fromUtf8(c))) << c;
    EXPECT_TRUE(cash.columns("Object").contains("addressbuild"));
    EXPECT_TRUE(cash.columns("Requisite").contains("okpo"));
    // The new column must stand last, after the old ones, and the old row must still be readable.
    EXPECT_EQ(cash.columns("cash").last(), QStringLiteral("cheki"));
    EXPECT_EQ(cash.scalar("SELECT note FROM cash").toString(), QStringLiteral("старая запись"));

    // Same _id and name: the cash row's values win, including an empty column the cash row has.
    const auto rows = people.rows("SELECT _id, fio, phone, Agent FROM Customer ORDER BY _id");
    // ASSERT rather than EXPECT, since the lines below index three rows and must not run on a
    // shorter result.
    ASSERT_EQ(rows.size(), 3);
    // Phone 000 became 111 and the agent was emptied, both from the cash row.
    EXPECT_EQ(rows[0], QStringList({"1", "Кассов", "111", ""}));
    // A customer unknown to the cash base is kept: the sync adds and updates but does not delete.
    EXPECT_EQ(rows[1], QStringList({"3", "Только люди", "", ""}));
    EXPECT_EQ(rows[2], QStringList({"5", "Новый", "555", ""}));
    EXPECT_EQ(people.rows("SELECT _id, object, fio FROM Object"), QVector<QStringList>({{"2", "Дача", "Новый"}}));

    // Running again changes nothing further.
    CompareCashToPeople(m);
    // A second run that inserted instead of matching would give more than 3 rows.
    EXPECT_EQ(people.scalar("SELECT count(*) FROM Customer").toInt(), 3);
}

// The opposite direction: rows of the people base arrive in the cash base with their keys 7 and 4.
TEST(Parties, PeopleToCashCopiesCustomersAndObjects) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    vort::SqlDb& people = m.FDConnectionPeople.db();
    people.exec("INSERT INTO Customer (_id, fio, Agent) VALUES (7, 'Сидоров', 'a')");
    people.exec("INSERT INTO Object (_id, object, fio) VALUES (4, 'Офис', 'Сидоров')");
    // Present in the cash base alone; it must survive the copy, and its unset Agent reads as an
    // empty string.
    m.FDConnectionCash.db().exec("INSERT INTO customer (_id, fio) VALUES (9, 'Только касса')");
    ComparePeopleToCash(m);
    vort::SqlDb& cash = m.FDConnectionCash.db();
    EXPECT_EQ(cash.rows("SELECT _id, fio, Agent FROM customer ORDER BY _id"),
              QVector<QStringList>({{"7", "Сидоров", "a"}, {"9", "Только касса", ""}}));
    EXPECT_EQ(cash.scalar("SELECT object FROM Object WHERE _id = 4").toString(), QStringLiteral("Офис"));
}

// Both syncs, in either order, with one key naming a different party in each base: each base ends
// with both parties, each under one key common to both bases; nothing is overwritten, requisites
// stay with their customer, and another round changes nothing.
TEST(Parties, SyncAddsADifferingPartyUnderANewCommonKey) {
    // The two party lists hold the expected columns after _id, without the key, because the key
    // depends on which sync runs first.
    struct Case {
        const char* table;
        const char* insertPeople;
        const char* insertCash;
        const char* select;
        QStringList peopleParty, cashParty;
    };
    // Both entries use key 3 in both bases for different parties, so a merge by key alone would
    // lose one of them.
    const Case cases[] = {
        {"Customer", "INSERT INTO Customer (_id, fio) VALUES (3, 'Смирнов')",
         "INSERT INTO customer (_id, fio) VALUES (3, 'Кузнецов')", "SELECT _id, fio FROM Customer ORDER BY _id",
         {"Смирнов"}, {"Кузнецов"}},
        {"Object", "INSERT INTO Object (_id, object, fio) VALUES (3, 'Дача', 'Смирнов')",
         "INSERT INTO Object (_id, object, fio) VALUES (3, 'Гараж', 'Кузнецов')",
         "SELECT _id, object, fio FROM Object ORDER BY _id", {"Дача", "Смирнов"}, {"Гараж", "Кузнецов"}},
    };
    for (const Case& c : cases) {
        // Two tables in two orders make four runs, each on bases in a new directory, so no run
        // sees the keys given out by another.
        for (const bool startUpFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.table) + (startUpFirst ? " start-up first" : " cash book first"));
            vort::test::TempDir home;
            TModuleSQL m(home.path());
            vort::SqlDb& people = m.FDConnectionPeople.db();
            vort::SqlDb& cash = m.FDConnectionCash.db();
            people.exec(QString::fromUtf8(c.insertPeople));
            cash.exec(QString::fromUtf8(c.insertCash));
            // The row lies in the cash base, yet its id is treated as belonging to the people-base
            // party with key 3, Смирнов.
            cash.exec("INSERT INTO RequisiteZak (id, inn) VALUES ('3', '7701')");
            // One round runs both syncs once, and the flag decides which goes first. The first one
            // meets the clash; the second brings the other base level.
            auto round = [&] {
                if (startUpFirst)
                    CompareCashToPeople(m);
                ComparePeopleToCash(m);
                if (!startUpFirst)
                    CompareCashToPeople(m);
            };
            round();
            // The side being copied moves its row: the cash row at start-up, the people row for the cash book.
            const QStringList stays = startUpFirst ? c.peopleParty : c.cashParty;
            const QStringList moves = startUpFirst ? c.cashParty : c.peopleParty;
            // The party that stays keeps 3 and the other gets 4, the next free key. With start-up
            // first for customers this is 3 Смирнов, 4 Кузнецов; with the cash book first, 3
            // Кузнецов, 4 Смирнов.
            const QVector<QStringList> both{QStringList{"3"} + stays, QStringList{"4"} + moves};
            const QString sql = QString::fromUtf8(c.select);
            EXPECT_EQ(people.rows(sql), both);
            EXPECT_EQ(cash.rows(sql), both);
            // With start-up first Смирнов keeps 3 and so does the row; with the cash book first he
            // moves to 4 and the row must follow.
            if (QByteArray(c.table) == "Customer")  // Смирнов's requisites follow his people-base key
                EXPECT_EQ(cash.scalar("SELECT id FROM RequisiteZak").toString(), startUpFirst ? "3" : "4");
            // After one round the bases agree, so a second must find nothing to move; handing out
            // keys again would show up here as a 5 or a repeated party.
            round();
            EXPECT_EQ(people.rows(sql), both);
            EXPECT_EQ(cash.rows(sql), both);
        }
    }
}
