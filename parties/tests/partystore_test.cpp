// Customers, objects and contractors in the people and cash bases.
#include "dbstore/ModuleSQL_m.h"
#include "parties/PartiesSync.h"
#include "parties/PartyStore.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vort::parties;
using vort::SqlDb;

namespace {

// The members are built in the order they stand: the folder first, then the module on its path,
// then the store on the module. They are destroyed in reverse, so the module is gone before its
// folder is removed. Keep this order when adding a member.
struct Bases {
    vort::test::TempDir home;
    TModuleSQL m{home.path()};
    TPartyStore store{m};
    SqlDb& people() { return m.FDConnectionPeople.db(); }
    SqlDb& cash() { return m.FDConnectionCash.db(); }
    // Puts the rows of both bases in one list with a "--" row between them, so that one comparison
    // covers both. Without the mark, {A} and {B, C} would look the same as {A, B} and {C}.
    QVector<QStringList> both(const QString& peopleSql, const QString& cashSql) {
        auto r = people().rows(peopleSql);
        r += QStringList{QStringLiteral("--")};
        r += cash().rows(cashSql);
        return r;
    }
};

} // namespace

// Writing turns straight double quotes into back quotes, and reading through the store turns them
// back, so the raw SQL here expects `Ромашка` while the store's answers hold "Ромашка".
TEST(PartyStore, NamesWithQuotesStoredWithBackQuotesInBothBases) {
    Bases b;
    const qint64 id = b.store.addCustomer(QStringLiteral("ООО \"Ромашка\""));
    b.store.addObject(QStringLiteral("ООО \"Ромашка\""), QStringLiteral("Склад \"Север\""));
    EXPECT_EQ(b.people().scalar("SELECT fio FROM Customer WHERE _id = ?1", {id}).toString(), "ООО `Ромашка`");
    EXPECT_EQ(b.cash().scalar("SELECT fio FROM customer WHERE _id = ?1", {id}).toString(), "ООО `Ромашка`");
    EXPECT_EQ(b.cash().rows("SELECT fio, object FROM Object"), QVector<QStringList>({{"ООО `Ромашка`", "Склад `Север`"}}));
    ASSERT_EQ(b.store.customers().size(), 1);
    EXPECT_EQ(b.store.customers()[0].name, "ООО \"Ромашка\"");
    // Lookups take the typed form with straight quotes and have to convert it before they search,
    // otherwise they would miss the stored rows.
    EXPECT_EQ(b.store.objectsOf("ООО \"Ромашка\""), QStringList({"Склад \"Север\""}));
    EXPECT_EQ(b.store.objectOwner("Склад \"Север\""), std::optional<QString>("ООО \"Ромашка\""));
    const auto lists = ReadCustomerAndObject(b.m);
    EXPECT_EQ(lists.customers, QStringList({"ООО \"Ромашка\""}));
}

// A rename has to follow the name through Object in both bases and through cash, since those rows
// are tied to the customer by name and not by key.
TEST(PartyStore, RenameMovesObjectsAndCashRowsAndLeavesSalesJournalAndNumbers) {
    Bases b;
    const qint64 id = b.store.addCustomer("Иванов");
    b.store.addObject("Иванов", "Кухня");
    b.store.addObject("Иванов", "Ванная");
    b.store.addCustomer("Петров");
    // A second customer with an object of the same name shows that the rename picks its rows by
    // customer: a match on "Кухня" alone would change this row too.
    b.store.addObject("Петров", "Кухня");
    b.cash().exec("INSERT INTO cash (customer, object, note) VALUES ('Иванов', 'Кухня', 'плитка'), "
                  "('Петров', 'Кухня', 'краска')");
    b.cash().exec("INSERT INTO storage (customer, object, namemat) VALUES ('Иванов', 'Кухня', 'клей')");
    b.people().exec("INSERT INTO NumDoc (Client, Object, Smeta) VALUES ('Иванов', 'Кухня', 3)");
    SqlDb& journal = b.m.FDConnectionMyDoc.db();
    journal.exec("INSERT INTO documents (client, object) VALUES ('Иванов', 'Кухня')");

    TCustomerCard card = *b.store.customer(id);
    card.fio = "Иванов \"ИП\"";
    card.phone = "123";
    TRequisites req;
    req.inn = "7100";
    // The selected object tells the save which Object row gets the note. The row is found although
    // the same save renames its customer: the note lands on "Кухня" of the renamed customer, and
    // the other two notes stay empty.
    ASSERT_TRUE(b.store.saveCard(id, card, req, TPartyStore::TSelectedObject{"Кухня", "третий этаж"}));

    EXPECT_EQ(b.both("SELECT fio, object, note FROM Object ORDER BY rowid", "SELECT fio, object FROM Object ORDER BY rowid"),
              QVector<QStringList>({{"Иванов `ИП`", "Кухня", "третий этаж"},
                                    {"Иванов `ИП`", "Ванная", ""},
                                    {"Петров", "Кухня", ""},
                                    {"--"},
                                    {"Иванов `ИП`", "Кухня"},
                                    {"Иванов `ИП`", "Ванная"},
                                    {"Петров", "Кухня"}}));
    EXPECT_EQ(b.both("SELECT fio, phone FROM Customer ORDER BY rowid", "SELECT fio, phone FROM customer ORDER BY rowid"),
              QVector<QStringList>({{"Иванов `ИП`", "123"}, {"Петров", ""}, {"--"}, {"Иванов `ИП`", "123"}, {"Петров", ""}}));
    EXPECT_EQ(b.cash().rows("SELECT customer, note FROM cash ORDER BY rowid"),
              QVector<QStringList>({{"Иванов `ИП`", "плитка"}, {"Петров", "краска"}}));
    // Sales, issued numbers and the journal keep the name they were written with.
    EXPECT_EQ(b.cash().scalar("SELECT customer FROM storage").toString(), "Иванов");
    EXPECT_EQ(b.people().scalar("SELECT Client FROM NumDoc").toString(), "Иванов");
    EXPECT_EQ(journal.scalar("SELECT client FROM documents").toString(), "Иванов");
    // The requisites row is made without address and fax; the next save fills them.
    EXPECT_EQ(b.cash().rows("SELECT id, inn, adres FROM RequisiteZak"),
              QVector<QStringList>({{QString::number(id), "7100", ""}}));
    card.address = "г.Тула";
    ASSERT_TRUE(b.store.saveCard(id, card, req, std::nullopt));
    // The address comes from the card and not from req, whose own address was left empty; the
    // requisites row repeats it.
    EXPECT_EQ(b.store.customerRequisites(id)->adres, "г.Тула");

    // A second change right after the rename reaches both bases under the new name.
    b.store.renameObject("Иванов \"ИП\"", "Ванная", "Санузел");
    EXPECT_EQ(b.both("SELECT object FROM Object WHERE fio = 'Иванов `ИП`' ORDER BY rowid",
                     "SELECT object FROM Object WHERE fio = 'Иванов `ИП`' ORDER BY rowid"),
              QVector<QStringList>({{"Кухня"}, {"Санузел"}, {"--"}, {"Кухня"}, {"Санузел"}}));

    // A card whose customer is gone is not saved.
    EXPECT_FALSE(b.store.saveCard(999, card, req, std::nullopt));
}

TEST(PartyStore, ANameAnotherCustomerOrObjectHasIsRefusedAndNothingWritten) {
    struct Case {
        const char* taken;
        const char* typed;
        bool refused;
    };
    // Two names clash when they are equal once quotes are converted, outer spaces trimmed and
    // letter case ignored. The third row trims and folds to the same text as ООО "Д'Арт". "Иванов
    // И.И." lacks an inner space and «Д'Арт» has guillemets, so both stay different names. The
    // Ёлкин row matters because SQLite's built-in case folding covers just ASCII letters.
    const Case cases[] = {
        {"ООО \"Д'Арт\"", "ООО \"Д'Арт\"", true},
        {"ООО \"Д'Арт\"", "ООО `Д'Арт`", true},
        {"ООО \"Д'Арт\"", "  ооо \"д'арт\" ", true},
        {"Иванов И. И.", "ИВАНОВ И. И.", true},
        {"Ёлкин", "ёлкин", true},
        {"Иванов И. И.", "Иванов И.И.", false},
        {"ООО \"Д'Арт\"", "ООО «Д'Арт»", false},
        {"Дача", "Дача 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Bases b;
        const qint64 first = b.store.addCustomer(c.taken);
        // The object gets the same name as the customer, so that one pair of names tests both the
        // customer rule and the object rule.
        b.store.addObject(c.taken, c.taken);
        const qint64 other = b.store.addCustomer("Другой");
        b.cash().exec("INSERT INTO cash (customer, object) VALUES ('Другой', 'Дом')");
        const auto before = b.both("SELECT _id, fio FROM Customer ORDER BY _id", "SELECT _id, fio FROM customer ORDER BY _id");
        TCustomerCard card = *b.store.customer(other);
        card.fio = c.typed;
        if (c.refused) {
            try {
                b.store.addCustomer(c.typed);
                ADD_FAILURE() << "added";
            } catch (const TNameTaken& e) {
                // The message shows the name that is already stored, turned back to straight
                // quotes, and not the one just typed: for "ИВАНОВ И. И." it ends in "Иванов И.
                // И.".
                EXPECT_EQ(e.message(), QString("Заказчик с таким именем уже имеется: ") + c.taken);
                EXPECT_EQ(e.caption(), "Предупреждение");
            }
            EXPECT_THROW(b.store.saveCard(other, card, {}, std::nullopt), TNameTaken);
            EXPECT_THROW(b.store.addCustomerCard(card, {}), TNameTaken);
            // The main window's box: the customer itself is no new one, a variant of its name is refused.
            if (partyStored(c.typed) == partyStored(c.taken))
                EXPECT_FALSE(b.store.ensureCustomer(partyStored(c.typed)));
            else
                EXPECT_THROW(b.store.ensureCustomer(partyStored(c.typed)), TNameTaken);
            EXPECT_THROW(b.store.addObject(c.taken, c.typed), TNameTaken);
            EXPECT_EQ(b.both("SELECT _id, fio FROM Customer ORDER BY _id", "SELECT _id, fio FROM customer ORDER BY _id"),
                      before);
            EXPECT_EQ(b.cash().rows("SELECT customer FROM cash"), QVector<QStringList>({{"Другой"}}));
            // Its own name, as it stands, is never a conflict.
            card.fio = c.taken;
            card.phone = "1";
            // The row being saved is left out of the clash check; otherwise no card could be saved
            // without changing its name.
            EXPECT_NO_THROW(b.store.saveCard(first, card, {}, std::nullopt));
        } else {
            EXPECT_TRUE(b.store.saveCard(other, card, {}, std::nullopt));
            EXPECT_EQ(b.store.objectRowsOf(c.taken).size(), 1);
            EXPECT_NO_THROW(b.store.addObject(c.taken, c.typed));
            // The suffix is needed because the other customer took the typed name above: "Дача 2"
            // is in use by now, "Дача 2 (2)" is free.
            EXPECT_NO_THROW(b.store.addCustomer(QString(c.typed) + " (2)"));
        }
    }
}

// Bases written before names were unique can hold two customers of one name: each change reaches
// the chosen one by its key, and what only a name ties to them (objects, cash rows) stays.
TEST(PartyStore, NamesakesAlreadyInTheBaseAreChangedAndDeletedByKeyOnly) {
    Bases b;
    const qint64 first = b.store.addCustomer("Сидоров");
    const qint64 second = first + 1;
    // The store would refuse a second "Сидоров", so the namesake is written by SQL, under one key
    // in both bases. SQLite ignores case in table names, so the same statement serves Customer and
    // customer.
    for (SqlDb* db : {&b.people(), &b.cash()})
        db->exec("INSERT INTO customer (_id, fio, phone) VALUES (?1, 'Сидоров', '2')", {second});
    b.store.addCustomer("Орлов");
    b.store.addObject("Сидоров", "Дача");
    b.store.addObject("Орлов", "Дача");
    b.cash().exec("INSERT INTO cash (customer, object) VALUES ('Сидоров', 'Дача'), ('Орлов', 'Дача')");
    // Requisites are tied by the key, written as text, so unlike objects and cash rows they can be
    // told apart between namesakes.
    for (qint64 id : {first, second})
        b.cash().exec("INSERT INTO RequisiteZak (id, inn) VALUES (?1, 'x')", {QString::number(id)});

    // A change of the second's card that keeps the name is not refused.
    TCustomerCard card = *b.store.customer(second);
    card.phone = "22";
    ASSERT_TRUE(b.store.saveCard(second, card, {}, std::nullopt));
    card.fio = "Сидоров \"ИП\"";
    // The name does change here. Objects and cash rows under "Сидоров" may belong to the first
    // customer, who still has that name, so they must stay where they are.
    ASSERT_TRUE(b.store.saveCard(second, card, {}, std::nullopt));
    EXPECT_EQ(b.both("SELECT _id, fio, phone FROM Customer ORDER BY _id", "SELECT _id, fio, phone FROM customer ORDER BY _id"),
              QVector<QStringList>({{QString::number(first), "Сидоров", ""},
                                    {QString::number(second), "Сидоров `ИП`", "22"},
                                    {QString::number(second + 1), "Орлов", ""},
                                    {"--"},
                                    {QString::number(first), "Сидоров", ""},
                                    {QString::number(second), "Сидоров `ИП`", "22"},
                                    {QString::number(second + 1), "Орлов", ""}}));
    EXPECT_EQ(b.both("SELECT fio, object FROM Object ORDER BY _id", "SELECT fio, object FROM Object ORDER BY _id"),
              QVector<QStringList>({{"Сидоров", "Дача"}, {"Орлов", "Дача"}, {"--"}, {"Сидоров", "Дача"}, {"Орлов", "Дача"}}));
    EXPECT_EQ(b.cash().rows("SELECT customer FROM cash ORDER BY rowid"), QVector<QStringList>({{"Сидоров"}, {"Орлов"}}));
    // The renamed one may not take its namesake's name back.
    card.fio = "сидоров";
    EXPECT_THROW(b.store.saveCard(second, card, {}, std::nullopt), TNameTaken);

    // Back to namesakes (by SQL), then the first is deleted: the second keeps the objects and cash rows.
    for (SqlDb* db : {&b.people(), &b.cash()})
        db->exec("UPDATE customer SET fio = 'Сидоров' WHERE _id = ?1", {second});
    // The objects and cash rows survive because another customer still holds the name; what goes
    // is the customer row with this key and its requisites.
    b.store.deleteCustomer(first);
    EXPECT_EQ(b.both("SELECT _id FROM Customer ORDER BY _id", "SELECT _id FROM customer ORDER BY _id"),
              QVector<QStringList>({{QString::number(second)}, {QString::number(second + 1)}, {"--"},
                                    {QString::number(second)}, {QString::number(second + 1)}}));
    EXPECT_EQ(b.cash().rows("SELECT count(*) FROM Object"), QVector<QStringList>({{"2"}}));
    EXPECT_EQ(b.cash().rows("SELECT customer FROM cash ORDER BY rowid"), QVector<QStringList>({{"Сидоров"}, {"Орлов"}}));
    EXPECT_EQ(b.cash().rows("SELECT id FROM RequisiteZak"), QVector<QStringList>({{QString::number(second)}}));
    // The last one of the name goes with what its name ties to it.
    b.store.deleteCustomer(second);
    // No customer is called "Сидоров" any more, so the objects and cash rows of that name go now,
    // and those of "Орлов" stay.
    EXPECT_EQ(b.both("SELECT fio FROM Object", "SELECT fio FROM Object"),
              QVector<QStringList>({{"Орлов"}, {"--"}, {"Орлов"}}));
    EXPECT_EQ(b.cash().rows("SELECT customer FROM cash"), QVector<QStringList>({{"Орлов"}}));
    EXPECT_EQ(b.cash().rows("SELECT count(*) FROM RequisiteZak"), QVector<QStringList>({{"0"}}));
}

// The optional last argument is the object's key. With it a change reaches that row alone, and the
// cash rows, which know just the names, follow when no namesake is left.
TEST(PartyStore, NamesakeObjectsOfOneCustomerAreRenamedAndDeletedByKey) {
    Bases b;
    b.store.addCustomer("А");
    const qint64 first = b.store.addObject("А", "Дом");
    const qint64 second = first + 1;
    for (SqlDb* db : {&b.people(), &b.cash()})
        db->exec("INSERT INTO Object (_id, fio, object) VALUES (?1, 'А', 'Дом')", {second});
    b.cash().exec("INSERT INTO cash (customer, object) VALUES ('А', 'Дом')");
    auto objects = [&] {
        return b.both("SELECT _id, object FROM Object ORDER BY _id", "SELECT _id, object FROM Object ORDER BY _id");
    };

    b.store.renameObject("А", "Дом", "Баня", second);
    EXPECT_EQ(objects(), QVector<QStringList>({{QString::number(first), "Дом"}, {QString::number(second), "Баня"}, {"--"},
                                               {QString::number(first), "Дом"}, {QString::number(second), "Баня"}}));
    // The cash row keeps "Дом" because the first object still has that name and the row may be
    // about it.
    EXPECT_EQ(b.cash().rows("SELECT object FROM cash"), QVector<QStringList>({{"Дом"}}));
    EXPECT_THROW(b.store.renameObject("А", "Баня", " дом", second), TNameTaken);
    EXPECT_THROW(b.store.addObject("А", "БАНЯ"), TNameTaken);
    EXPECT_NO_THROW(b.store.renameObject("А", "Баня", "БАНЯ", second)) << "its own name in other letters";
    for (SqlDb* db : {&b.people(), &b.cash()})  // namesakes again, as a base written before the rule holds them
        db->exec("UPDATE Object SET object = 'Дом' WHERE _id = ?1", {second});

    b.store.deleteObject("А", "Дом", second);
    EXPECT_EQ(objects(), QVector<QStringList>({{QString::number(first), "Дом"}, {"--"}, {QString::number(first), "Дом"}}));
    EXPECT_EQ(b.cash().rows("SELECT object FROM cash"), QVector<QStringList>({{"Дом"}}));
    // The first object is now the one "Дом" of this customer, so here the cash row does follow the
    // rename, and the delete below takes it away.
    b.store.renameObject("А", "Дом", "Баня", first);
    EXPECT_EQ(b.cash().rows("SELECT object FROM cash"), QVector<QStringList>({{"Баня"}}));
    b.store.deleteObject("А", "Баня", first);
    EXPECT_EQ(b.cash().rows("SELECT count(*) FROM cash"), QVector<QStringList>({{"0"}}));
}

// The two deletes treat the cash book differently: deleting one customer's object removes its cash
// rows, while deleting a name everywhere empties Object in both bases here but leaves the
// remaining cash row in place.
TEST(PartyStore, ObjectDeletesByCustomerOrEverywhere) {
    Bases b;
    b.store.addCustomer("А");
    b.store.addCustomer("Б");
    b.store.addObject("А", "Дом");
    b.store.addObject("Б", "Дом");
    b.cash().exec("INSERT INTO cash (customer, object) VALUES ('А', 'Дом'), ('Б', 'Дом')");
    b.store.deleteObject("А", "Дом");
    EXPECT_EQ(b.both("SELECT fio FROM Object", "SELECT fio FROM Object"),
              QVector<QStringList>({{"Б"}, {"--"}, {"Б"}}));
    EXPECT_EQ(b.cash().rows("SELECT customer FROM cash"), QVector<QStringList>({{"Б"}}));
    b.store.deleteObjectEverywhere("Дом");
    EXPECT_EQ(b.people().scalar("SELECT count(*) FROM Object").toInt() + b.cash().scalar("SELECT count(*) FROM Object").toInt(), 0);
    EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM cash").toInt(), 1);
}

TEST(PartyStore, CashBaseAheadInKeysStillGetsTheSameKeyAndSyncOverwritesNoOtherCustomer) {
    Bases b;
    // The cash base has used three more keys (customers added and deleted there).
    b.people().exec("INSERT INTO Customer (_id, fio, phone) VALUES (1, 'Первый', '1'), (2, 'Второй', '2')");
    b.cash().exec("INSERT INTO customer (_id, fio, phone) VALUES (1, 'Первый', '1'), (2, 'Второй', '2'), "
                  "(3, 'x', ''), (4, 'y', ''), (5, 'z', '')");
    b.cash().exec("DELETE FROM customer WHERE _id > 2");
    // An older version gave key 3 to a different customer in each base, and the cash base key 6 to
    // a customer the people base has not seen yet.
    b.people().exec("INSERT INTO Customer (_id, fio) VALUES (3, 'Только люди')");
    b.cash().exec("INSERT INTO customer (_id, fio) VALUES (3, 'Касса три'), (6, 'Только касса')");

    // The people base ends at key 3 and the cash base at 6. The new key is one above the higher of
    // them, 6 + 1 = 7; counting from the people base alone would give 4, which the cash base has
    // already used.
    const qint64 id = b.store.addCustomer("Новый");
    EXPECT_EQ(id, 7);
    CompareCashToPeople(b.m);
    ComparePeopleToCash(b.m);

    // Key 3 held a different customer in each base: the cash one, being copied, moves to a key
    // above every key either base used; both bases then hold both.
    const QVector<QStringList> both({{"1", "Первый", "1"},
                                     {"2", "Второй", "2"},
                                     {"3", "Только люди", ""},
                                     {"6", "Только касса", ""},
                                     {"7", "Новый", ""},
                                     {"8", "Касса три", ""}});
    // With 7 given out, the next key above both bases is 8, and that is where "Касса три" ends up.
    // "Только люди" keeps key 3, and "Только касса" is copied under its own key 6, which was free
    // in the people base.
    EXPECT_EQ(b.people().rows("SELECT _id, fio, phone FROM Customer ORDER BY _id"), both);
    EXPECT_EQ(b.cash().rows("SELECT _id, fio, phone FROM customer ORDER BY _id"), both);
}

// A change that spans two bases has to succeed or fail as one. The failures are made in the cash
// base by triggers, and both bases are then checked for traces of the change.
TEST(PartyStore, AFailureInTheCashBaseLeavesBothBasesAsTheyWere) {
    Bases b;
    const qint64 id = b.store.addCustomer("Иванов");
    b.store.addObject("Иванов", "Кухня");
    b.cash().exec("CREATE TRIGGER fail_upd BEFORE UPDATE ON cash BEGIN SELECT RAISE(ABORT, 'disk'); END");
    // The trigger runs per updated row, so the rename needs a cash row of this customer in order
    // to fail. The insert itself passes, as the trigger watches updates.
    b.cash().exec("INSERT INTO cash (customer) VALUES ('Иванов')");
    const auto before = b.both("SELECT * FROM Customer ORDER BY rowid; ", "SELECT * FROM customer ORDER BY rowid");
    const auto objectsBefore = b.both("SELECT * FROM Object", "SELECT * FROM Object");

    TCustomerCard card = *b.store.customer(id);
    card.fio = "Петров";
    EXPECT_ANY_THROW(b.store.saveCard(id, card, {}, std::nullopt));
    EXPECT_EQ(b.both("SELECT * FROM Customer ORDER BY rowid; ", "SELECT * FROM customer ORDER BY rowid"), before);
    EXPECT_EQ(b.both("SELECT * FROM Object", "SELECT * FROM Object"), objectsBefore);

    b.cash().exec("CREATE TRIGGER fail_ins BEFORE INSERT ON customer BEGIN SELECT RAISE(ABORT, 'disk'); END");
    EXPECT_ANY_THROW(b.store.addCustomer("Сидоров"));
    // The one customer is "Иванов" from the start: a row for "Сидоров" in the people base must not
    // outlive the failed insert in the cash base.
    EXPECT_EQ(b.people().scalar("SELECT count(*) FROM Customer").toInt(), 1);
    // The people connection is usable again afterwards (the cash base was detached).
    EXPECT_EQ(b.people().scalar("SELECT count(*) FROM pragma_database_list").toInt(), 1);
}

TEST(PartyStore, ClearAllKeepsTheCashBookUnlessAsked) {
    Bases b;
    b.store.addCustomer("А");
    b.store.addObject("А", "Дом");
    b.cash().exec("INSERT INTO cash (customer) VALUES ('А')");
    b.cash().exec("INSERT INTO RequisiteZak (id) VALUES ('1')");
    // With false the customers, their objects and requisites go while the entries in cash stay,
    // although their customer no longer exists; true, further down, empties cash as well.
    b.store.clearCustomers(false);
    // The table name is put into the SQL text because SQLite cannot bind a name as a parameter. It
    // is also streamed out, to tell which table was not emptied.
    for (const char* t : {"customer", "Object", "RequisiteZak"})
        EXPECT_EQ(b.cash().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt(), 0) << t;
    EXPECT_EQ(b.people().scalar("SELECT count(*) FROM Customer").toInt() + b.people().scalar("SELECT count(*) FROM Object").toInt(), 0);
    EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM cash").toInt(), 1);
    b.store.clearCustomers(true);
    EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM cash").toInt(), 0);
}

// These calls take names in the stored form, with back quotes, and their result tells whether a
// row was added. A repeated call, or one with an empty customer name, adds nothing and returns
// false.
TEST(PartyStore, MainWindowKeysAddedOnceToBothBases) {
    Bases b;
    EXPECT_FALSE(b.store.ensureCustomer(QString()));
    EXPECT_TRUE(b.store.ensureCustomer("ООО `Ромашка`"));
    EXPECT_FALSE(b.store.ensureCustomer("ООО `Ромашка`"));
    EXPECT_TRUE(b.store.ensureObject("ООО `Ромашка`", "ул. Мира"));
    EXPECT_FALSE(b.store.ensureObject("ООО `Ромашка`", "ул. Мира"));
    EXPECT_FALSE(b.store.ensureObject(QString(), "ул. Мира"));
    EXPECT_EQ(b.both("SELECT _id, fio FROM Customer", "SELECT _id, fio FROM customer"),
              QVector<QStringList>({{"1", "ООО `Ромашка`"}, {"--"}, {"1", "ООО `Ромашка`"}}));
    EXPECT_EQ(b.both("SELECT fio, object FROM Object", "SELECT fio, object FROM Object"),
              QVector<QStringList>({{"ООО `Ромашка`", "ул. Мира"}, {"--"}, {"ООО `Ромашка`", "ул. Мира"}}));
}

// A contractor is split between the bases: its names and phone sit in Contractor in the people
// base, its requisites in Requisite in the cash base, joined by the contractor's key stored as
// text.
TEST(PartyStore, ContractorsWithTheirRequisites) {
    Bases b;
    EXPECT_FALSE(b.store.contractorNameTaken("ИП \"Мастер\""));
    const qint64 id = b.store.addContractor("ИП \"Мастер\"");
    EXPECT_TRUE(b.store.contractorNameTaken("ИП \"Мастер\""));
    EXPECT_EQ(b.store.contractorIdByName("ИП \"Мастер\""), std::optional<qint64>(id));
    EXPECT_EQ(b.people().scalar("SELECT shotname FROM Contractor").toString(), "ИП `Мастер`");
    EXPECT_EQ(b.cash().rows("SELECT id FROM Requisite"), QVector<QStringList>({{QString::number(id)}}));

    TRequisites r;
    r.inn = " 7100 ";
    // The save tidies what was typed: " 7100 " is stored as "7100", and the fax field, which holds
    // a mail address here, is trimmed and also turned to lower case.
    r.fax = " Mail@Example.RU ";
    r.note = "ИНН 7100";
    b.store.saveContractor(id, "ИП Мастер", "Индивидуальный предприниматель", "+7", r);
    EXPECT_EQ(b.store.contractor(id)->shotname, "ИП Мастер");
    const TRequisites got = b.store.contractorRequisites(id);
    EXPECT_EQ(got.inn, "7100");
    EXPECT_EQ(got.fax, "mail@example.ru");

    // A contractor without a requisites row gets an empty one when shown.
    b.people().exec("INSERT INTO Contractor (shotname) VALUES ('Второй')");
    const qint64 second = *b.store.contractorIdByName("Второй");
    // This read also writes: the missing Requisite row is inserted, and the count goes from 1 to
    // 2. A caller that must leave the base unchanged cannot use it.
    EXPECT_EQ(b.store.contractorRequisites(second).inn, QString());
    EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM Requisite").toInt(), 2);

    b.store.deleteContractor(id);
    EXPECT_EQ(b.store.contractors().size(), 1);
    EXPECT_EQ(b.cash().rows("SELECT id FROM Requisite"), QVector<QStringList>({{QString::number(second)}}));
    // RequisiteZak holds the requisites of customers, so clearing the contractors has to leave its
    // row alone.
    b.cash().exec("INSERT INTO RequisiteZak (id) VALUES ('1')");
    b.store.clearContractors();
    EXPECT_TRUE(b.store.contractors().isEmpty());
    EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM RequisiteZak").toInt(), 1);
}

// The rows the estimate and the writers print: the first of several namesakes in table order,
// nothing from a missing base or table, and an empty requisites row made only when asked.
TEST(PartyRows, ReadsTheFirstRowAndToleratesMissingBasesAndTables) {
    Bases b;
    // The reader gets the base as a pointer in each call and works on rows as stored, so names go
    // in and come out with back quotes.
    const vort::TPartyReader& rows = partyRows();
    // Keys out of order, so that the first row by key is not the first one written.
    b.people().exec("INSERT INTO Customer (_id, fio, email, function, Region, Agent) VALUES "
                    "(9, 'ООО `Ромашка`', 'first@example.ru', 'Директор', 'Тульская', 'Сидоров'), "
                    "(4, 'ООО `Ромашка`', 'second@example.ru', '', '', '')");
    b.people().exec("INSERT INTO Object (fio, object, namebuild, addressbuild) VALUES "
                    "('ООО `Ромашка`', 'Дача', 'Дом', 'Заречная, 1'), ('ООО `Ромашка`', 'Гараж', '', '')");
    b.people().exec("INSERT INTO Contractor (id, shotname, longname, phone) VALUES (3, 'ИП `Мастер`', 'ИП Мастер', '12')");
    b.cash().exec("INSERT INTO Requisite (id, inn, note) VALUES ('3', '7100', 'реквизиты')");
    // Requisites are found by the text of the key: '4' here matches the id "4" that customerNamed
    // returns for the first namesake.
    b.cash().exec("INSERT INTO RequisiteZak (id, bank) VALUES ('4', 'Банк')");

    const auto c = rows.customerNamed(&b.people(), "ООО `Ромашка`");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, "4");  // rowid order is the key's order
    EXPECT_EQ(c->email, "second@example.ru");
    EXPECT_FALSE(rows.customerNamed(&b.people(), "ООО \"Ромашка\""));  // names are matched as stored
    EXPECT_EQ(rows.customerRequisites(&b.cash(), c->id)->bank, "Банк");
    EXPECT_EQ(rows.firstObjectOf(&b.people(), "ООО `Ромашка`")->addressbuild, "Заречная, 1");
    EXPECT_EQ(rows.objectNamed(&b.people(), "Гараж")->fio, "ООО `Ромашка`");
    const auto k = rows.contractorNamed(&b.people(), "ИП `Мастер`");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->id, "3");
    EXPECT_EQ(rows.contractorByLongName(&b.people(), "ИП Мастер")->phone, "12");
    EXPECT_EQ(rows.contractorRequisites(&b.cash(), k->id)->note, "реквизиты");

    // A contractor without requisites: nothing, unless the caller asks for the row to be made.
    EXPECT_FALSE(rows.contractorRequisites(&b.cash(), "8"));
    EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM Requisite WHERE id = '8'").toInt(), 0);
    EXPECT_TRUE(rows.contractorRequisites(&b.cash(), "8", true));
    // Asking a second time must find the row made by the first call; the count of 1 below shows
    // that no duplicate is written.
    EXPECT_TRUE(rows.contractorRequisites(&b.cash(), "8", true));
    EXPECT_EQ(b.cash().scalar("SELECT count(*) FROM Requisite WHERE id = '8'").toInt(), 1);

    // No base, or a base without the table: nothing, and no error.
    EXPECT_FALSE(rows.customerNamed(nullptr, "ООО `Ромашка`"));
    EXPECT_FALSE(rows.contractorRequisites(nullptr, "3", true));
    // Declared before the base, so that the base is destroyed before the folder that holds its
    // file is removed.
    vort::test::TempDir other;
    SqlDb bare;
    bare.open(other.file("bare.db"));
    EXPECT_FALSE(rows.contractorNamed(&bare, "ИП `Мастер`"));
    // With no Requisite table the row cannot be made, and that gives an empty answer instead of an
    // exception.
    EXPECT_FALSE(rows.contractorRequisites(&bare, "3", true));
    // An older table without some columns: they read as empty.
    bare.exec("CREATE TABLE Customer (_id INTEGER PRIMARY KEY, fio TEXT, phone TEXT)");
    bare.exec("INSERT INTO Customer (fio, phone) VALUES ('Петров', '55')");
    const auto old = rows.customerNamed(&bare, "Петров");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->phone, "55");
    // The table has no Agent column, yet the rest of the row must still be read; a query that
    // simply named a missing column would fail in SQLite.
    EXPECT_TRUE(old->agent.isEmpty());
}
