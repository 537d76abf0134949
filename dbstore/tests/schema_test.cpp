// Every base made on first connect has exactly the tables and columns the program relies on.
#include "ModuleSQL_m.h"
#include "Schema.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct Col {
    const char* name;
    const char* type;
    bool pk;
};

struct TableCase {
    const char* base;   // file below Sp
    const char* table;
    std::vector<Col> cols;
};

std::vector<Col> textCols(std::initializer_list<const char*> head, std::initializer_list<const char*> names) {
    std::vector<Col> v;
    for (const char* h : head)
        v.push_back({h, "INTEGER", true});
    for (const char* n : names)
        v.push_back({n, "TEXT", false});
    return v;
}

const std::vector<TableCase>& cases() {
    static const std::vector<TableCase> c = [] {
        std::vector<TableCase> v;
        auto customerFull = textCols({"_id"}, {"fio", "email", "phone", "Object", "note", "address", "fax", "okpo",
                                               "function", "numroom", "Region", "City", "Area", "Street", "House",
                                               "Agent"});
        auto object = textCols({"_id"}, {"object", "fio", "namebuild", "addressbuild", "note"});
        auto requisite = textCols({"ik"}, {"id", "name", "certificate", "pasport", "adres", "inn", "kpp", "boss",
                                           "glavbuh", "account", "bank", "bik", "koraccount", "fax", "okpo", "note"});
        auto shema = textCols({}, {"number", "name", "stena", "type", "width", "height", "otkos", "sill", "bblock"});
        auto koefCols = std::vector<const char*>{"rows", "checked", "title", "value", "type", "actionn", "radio",
                                                 "CheckBox", "SpinBox", "ComboBox", "EditComment", "CornerButton",
                                                 "comment", "NumOrProc"};
        // smeta.db
        v.push_back({"smeta.db", "Afiles", textCols({"id"}, {"name", "type", "actionn", "shablon", "note"})});
        v.push_back({"smeta.db", "parametrs", textCols({"_id"}, {"name", "value", "note"})});
        {
            std::vector<Col> k{{"id", "INTEGER", true}};
            for (auto n : koefCols)
                k.push_back({n, "TEXT", false});
            v.push_back({"smeta.db", "koef", k});
        }
        {
            auto m = textCols({"_id"}, {"edras", "namemat", "edizm", "kolvo", "price", "summa", "note", "reserve"});
            m.push_back({"numpos", "INTEGER", false});
            v.push_back({"smeta.db", "materials", m});
        }
        v.push_back({"smeta.db", "smeta",
                     textCols({"_id"}, {"numpos", "edras", "nameras", "edizm", "kolvo", "price", "summa", "idRas",
                                        "NamePrice", "KoefBrig", "section", "machine", "mat", "total",
                                        "laboriousness", "idwork"})});
        v.push_back({"smeta.db", "shema", shema});
        v.push_back({"smeta.db", "Object", object});
        v.push_back({"smeta.db", "Customer", customerFull});
        v.push_back({"smeta.db", "Requisite", requisite});
        v.push_back({"smeta.db", "RequisiteZak", requisite});
        v.push_back({"smeta.db", "ks2", textCols({"id"}, {"name", "value"})});
        v.push_back({"smeta.db", "Account", textCols({"id"}, {"name", "value", "note"})});
        v.push_back({"smeta.db", "financial", textCols({"id"}, {"name", "value", "note"})});
        v.push_back({"smeta.db", "cash", textCols({"id"}, {"data", "prihod", "myzp", "material", "transport",
                                                          "workzp", "prochee", "note"})});
        v.push_back({"smeta.db", "mydoc", {{"id", "INTEGER", true}, {"iddoc", "INTEGER", false}, {"note", "TEXT", false}}});
        v.push_back({"smeta.db", "work", textCols({"_id"}, {"basename", "note"})});
        // price.db
        for (auto t : {"price1", "price2", "brigade"})
            v.push_back({"price.db", t, textCols({"id"}, {"edras", "nameras", "edizm", "rub", "dol", "grn", "br",
                                                        "tenge", "rec", "link", "mat", "koef"})});
        for (auto t : {"resurs1", "resurs2", "resurs_s"})
            v.push_back({"price.db", t, textCols({"id"}, {"name", "edizm", "cena", "ras", "val", "koef", "norma"})});
        // peoplebase.db
        v.push_back({"peoplebase.db", "Contractor", textCols({"id"}, {"shotname", "longname", "phone"})});
        v.push_back({"peoplebase.db", "Customer", customerFull});
        v.push_back({"peoplebase.db", "NumDoc",
                     {{"id", "INTEGER", true}, {"Client", "TEXT", false}, {"Object", "TEXT", false},
                      {"Smeta", "INTEGER", false}, {"Act", "INTEGER", false}}});
        v.push_back({"peoplebase.db", "Object", object});
        v.push_back({"peoplebase.db", "People", textCols({"ID"}, {"NAME", "SITUATION"})});
        v.push_back({"peoplebase.db", "PeopleMAT", textCols({"ID"}, {"FIO", "NAME", "EDIZM", "KOLVO", "PRICE", "SUMMA",
                                                                     "PBEGIN", "PEND", "SMETA"})});
        v.push_back({"peoplebase.db", "PeopleOS", textCols({"ID"}, {"FIO", "NAME", "NumberIN", "PRICE", "BEGIN", "END"})});
        v.push_back({"peoplebase.db", "LastDoc", textCols({"id"}, {"value"})});
        {
            std::vector<Col> k;
            for (auto n : koefCols)
                k.push_back({n, "TEXT", false});
            v.push_back({"peoplebase.db", "Koef", k});
        }
        v.push_back({"peoplebase.db", "ToolBar2",
                     {{"_id", "INTEGER", true}, {"filename", "TEXT", false}, {"imageindex", "TEXT", false},
                      {"image", "BLOB", false}}});
        // cashbase.db and cashbasemobail.db
        auto cashCash = textCols({"_id"}, {"date", "incoming", "my_salary", "material", "transport", "salary_workers",
                                           "other", "note", "customer", "object", "month", "year", "date_compare",
                                           "cheki"});
        auto checks = textCols({"id"}, {"date", "name", "edizm", "kolvo", "price", "sum", "val"});
        std::vector<Col> sales{{"id", "INTEGER", true}, {"data", "DATE", false}};
        for (auto n : {"namemat", "edizm", "kolvo", "price", "summa", "minlimit", "client", "note"})
            sales.push_back({n, "TEXT", false});
        sales.push_back({"dataoffs", "DATE", false});
        for (auto n : {"customer", "object", "month", "year", "date_compare"})
            sales.push_back({n, "TEXT", false});
        auto cashCustomer = textCols({"_id"}, {"fio", "email", "phone", "object", "note", "address", "fax", "okpo",
                                               "function", "numroom", "Region", "City", "Area", "Street", "House",
                                               "Agent"});
        auto mobCustomer = cashCustomer;
        mobCustomer.pop_back();
        auto mobRequisite = requisite;
        mobRequisite.pop_back();
        v.push_back({"cashbase.db", "cash", cashCash});
        v.push_back({"cashbase.db", "Object", object});
        v.push_back({"cashbase.db", "customer", cashCustomer});
        v.push_back({"cashbase.db", "checks", checks});
        v.push_back({"cashbase.db", "Requisite", requisite});
        v.push_back({"cashbase.db", "RequisiteZak", requisite});
        v.push_back({"cashbase.db", "storage", sales});
        v.push_back({"cashbasemobail.db", "cash", cashCash});
        v.push_back({"cashbasemobail.db", "Object", object});
        v.push_back({"cashbasemobail.db", "customer", mobCustomer});
        v.push_back({"cashbasemobail.db", "checks", checks});
        v.push_back({"cashbasemobail.db", "Requisite", mobRequisite});
        v.push_back({"cashbasemobail.db", "RequisiteZak", mobRequisite});
        v.push_back({"cashbasemobail.db", "storage", sales});
        // listmat.db
        for (auto t : {"list1", "list2", "list3"}) {
            auto l = textCols({"id"}, {"namemat", "edizm", "price", "nummat", "idmat"});
            l.push_back({"numpos", "INTEGER", false});
            v.push_back({"listmat.db", t, l});
        }
        {
            std::vector<Col> s{{"id", "INTEGER", true}, {"data", "DATE", false}};
            for (auto n : {"namemat", "edizm", "kolvo", "price", "summa", "minlimit", "client", "sale", "customer",
                           "object", "month", "year", "date_compare"})
                s.push_back({n, "TEXT", false});
            s.push_back({"dataoffs", "DATE", false});
            s.push_back({"note", "TEXT", false});
            v.push_back({"listmat.db", "storage", s});
        }
        // mydoc.db
        for (auto t : {"documents", "drafts"})
            v.push_back({"mydoc.db", t,
                         {{"id", "INTEGER", true}, {"data", "DATE", false}, {"date_compare", "INTEGER", false},
                          {"dataend", "DATE", false}, {"name", "TEXT", false}, {"filename", "TEXT", false},
                          {"client", "TEXT", false}, {"object", "TEXT", false}, {"summat", "TEXT", false},
                          {"sumrab", "TEXT", false}, {"allsum", "TEXT", false}, {"contract", "TEXT", false},
                          {"account", "TEXT", false}, {"status", "INTEGER", false}, {"act", "INTEGER", false},
                          {"month", "TEXT", false}, {"year", "TEXT", false}}});
        v.push_back({"mydoc.db", "contract",
                     {{"id", "INTEGER", true}, {"iddoc", "TEXT", false}, {"data", "DATE", false},
                      {"date_compare", "INTEGER", false}, {"dataend", "DATE", false}, {"number", "TEXT", false},
                      {"name", "TEXT", false}, {"filename", "TEXT", false}, {"ext", "TEXT", false},
                      {"avans", "TEXT", false}, {"allsum", "TEXT", false}, {"status", "INTEGER", false},
                      {"month", "TEXT", false}, {"year", "TEXT", false}}});
        for (auto t : {"account", "act"})
            v.push_back({"mydoc.db", t,
                         {{"id", "INTEGER", true}, {"iddoc", "TEXT", false}, {"data", "DATE", false},
                          {"date_compare", "INTEGER", false}, {"dataend", "DATE", false}, {"number", "TEXT", false},
                          {"name", "TEXT", false}, {"filename", "TEXT", false}, {"ext", "TEXT", false},
                          {"summat", "TEXT", false}, {"sumrab", "TEXT", false}, {"allsum", "TEXT", false},
                          {"status", "INTEGER", false}, {"month", "TEXT", false}, {"year", "TEXT", false}}});
        // mail.db
        {
            auto f = textCols({"_id"}, {"useraccount", "namebox", "nameboxrus", "separator", "sort", "sync"});
            f.push_back({"numPos", "INTEGER", false});
            v.push_back({"mail.db", "folders", f});
        }
        for (auto t : {"messages", "messagemix"}) {
            auto m = textCols({"_id"}, {"useraccount", "namebox", "emailto", "namefrom", "emailfrom", "subject",
                                        "body", "attachment", "date", "star", "flag", "messId", "uId", "datecompare"});
            m.push_back({"numMess", "INTEGER", false});
            m.push_back({"new", "TEXT", false});
            v.push_back({"mail.db", t, m});
        }
        v.push_back({"schema.db", "shema", shema});
        return v;
    }();
    return c;
}

void openEvery(TModuleSQL& m) {
    for (TSqlConnection* c : m.connectionsInCloseOrder())
        c->open();
}

struct Info {
    QString name, type;
    bool pk;
};

std::vector<Info> tableInfo(vort::SqlDb& db, const QString& table) {
    std::vector<Info> out;
    auto st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (st.step())
        out.push_back({st.text(1), st.text(2), st.int64(5) != 0});
    return out;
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
        ASSERT_EQ(info.size(), tc.cols.size());
        for (size_t i = 0; i < info.size(); ++i) {
            EXPECT_EQ(info[i].name.toStdString(), tc.cols[i].name) << "column " << i;
            EXPECT_EQ(info[i].type.toStdString(), tc.cols[i].type) << tc.cols[i].name;
            EXPECT_EQ(info[i].pk, tc.cols[i].pk) << tc.cols[i].name;
        }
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
    const QString sql = m.FDConnectionSmeta.db()
                            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Customer'"))
                            .toString();
    // The base keeps the statement as executed, minus the "IF NOT EXISTS" clause.
    EXPECT_TRUE(sql.contains(QStringLiteral("email  TEXT, phone  TEXT"))) << sql.toStdString();
    const QString req = m.FDConnectionCash.db()
                            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Requisite'"))
                            .toString();
    EXPECT_TRUE(req.contains(QStringLiteral("koraccount TEXT, fax"))) << req.toStdString();
    const QString mob = m.FDConnectionCashMobail.db()
                            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Requisite'"))
                            .toString();
    EXPECT_TRUE(mob.contains(QStringLiteral("koraccount  TEXT, fax TEXT, okpo TEXT)"))) << mob.toStdString();
}

TEST(Schema, SecondConnectChangesNothing) {
    vort::test::TempDir home;
    {
        TModuleSQL m(home.path());
        openEvery(m);
        m.FDConnectionPrice.db().exec(QStringLiteral("INSERT INTO price1 (nameras) VALUES (?1)"), {QStringLiteral("Штукатурка")});
        m.closeAll();
    }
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
    QDir().mkpath(home.path() + "/Sp");
    {
        vort::SqlDb db;
        db.open(home.path() + "/Sp/smeta.db");
        db.exec(QStringLiteral("CREATE TABLE smeta (_id INTEGER PRIMARY KEY AUTOINCREMENT, numpos TEXT, nameras TEXT)"));
        db.exec(QStringLiteral("CREATE TABLE materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, namemat TEXT)"));
        db.exec(QStringLiteral("INSERT INTO smeta (numpos, nameras) VALUES ('1', 'Шпатлёвка')"));
        db.exec(QStringLiteral("INSERT INTO materials (namemat) VALUES ('Гипс')"));
    }
    TModuleSQL m(home.path());
    vort::SqlDb& db = m.FDConnectionSmeta.db();
    // Connecting does not touch an older table.
    EXPECT_FALSE(db.columns(QStringLiteral("smeta")).contains(QStringLiteral("idwork")));

    EXPECT_TRUE(columnUpgrade(db, QStringLiteral("smeta"), {{QStringLiteral("idwork"), QStringLiteral("TEXT")}}));
    EXPECT_TRUE(columnUpgrade(db, QStringLiteral("materials"), {{QStringLiteral("numpos"), QStringLiteral("INTEGER")}}));
    EXPECT_FALSE(columnUpgrade(db, QStringLiteral("smeta"), {{QStringLiteral("idwork"), QStringLiteral("TEXT")}}));

    EXPECT_EQ(db.columns(QStringLiteral("smeta")).last(), QStringLiteral("idwork"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nameras FROM smeta")).toString(), QStringLiteral("Шпатлёвка"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT namemat FROM materials")).toString(), QStringLiteral("Гипс"));
    EXPECT_THROW(columnUpgrade(db, QStringLiteral("smeta; DROP TABLE smeta"), {}), vort::AppError);
}

TEST(Schema, TableResetRecreatesEmptyAndRefusesForeignNames) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    vort::SqlDb& db = m.FDConnectionSmeta.db();
    db.exec(QStringLiteral("INSERT INTO koef (title) VALUES ('Зима')"));
    db.exec(QStringLiteral("INSERT INTO Account (name) VALUES ('x')"));
    resetTables(m.FDConnectionSmeta, {QStringLiteral("koef"), QStringLiteral("Account")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM koef")).toInt(), 0);
    EXPECT_EQ(db.columns(QStringLiteral("koef")).size(), 15);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Account")).toInt(), 0);

    // A name outside the base's list is refused and nothing is dropped.
    db.exec(QStringLiteral("INSERT INTO ks2 (name) VALUES ('a')"));
    EXPECT_THROW(resetTables(m.FDConnectionSmeta, {QStringLiteral("ks2"), QStringLiteral("nosuch")}), vort::AppError);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ks2")).toInt(), 1);

    // A run-time table with its own statement; the coefficient table in the people base gains its key.
    resetTable(m.FDConnectionSmeta, QStringLiteral("Cheki"), schema::cheki());
    EXPECT_TRUE(db.tableExists(QStringLiteral("Cheki")));
    resetTable(m.FDConnectionPeople, QStringLiteral("Koef"), schema::koefRecreate());
    EXPECT_EQ(m.FDConnectionPeople.db().columns(QStringLiteral("Koef")).first(), QStringLiteral("id"));
    EXPECT_THROW(resetTable(m.FDConnectionSmeta, QStringLiteral("smeta"), schema::cheki()), vort::AppError);
}

TEST(Schema, ActionTablesMadeAnewByNewDocument) {
    vort::test::TempDir home;
    TModuleSQL m(home.path());
    m.createActionTables();
    vort::SqlDb& db = m.FDConnectionReturnAction.db();
    db.exec(QStringLiteral("INSERT INTO ReturnAction (_action) VALUES ('move')"));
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
        f.close();
        TModuleSQL m(home.path());
        try {
            m.FDConnectionPrice.db();
            FAIL() << "opened";
        } catch (const vort::AppError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("price.db"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("повреждён"))) << e.message().toStdString();
        }
        EXPECT_FALSE(m.FDConnectionPrice.connected());
        m.closeAll();
        QFile g(path);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), c.bytes);
    }
}
