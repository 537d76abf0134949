/*
 * Two views of a table's layout that can be laid side by side: the expected one, written out by
 * hand and built once on first use, and the actual one, read from an open base through SQLite's
 * own table description. Both give name, declared type and key flag per column in table order, so
 * they can be compared index by index. Column lists that several tables have in common are built
 * first and copied into each entry, so an edit to one of them changes the expectation for every
 * table that takes it.
 */
#pragma once
// Every table of every local base with its columns (name, declared type, key), in order:
// the layout the program and stored files rely on.
#include "platform/Sql.h"

#include <QString>
#include <vector>

namespace schemacases {

// Holds bare pointers and owns no text: the strings must outlive the entry, which the literals
// used here do.
struct Col {
    const char* name;
    // The type as written in CREATE TABLE, not SQLite's affinity: DATE stays "DATE" although
    // SQLite treats such a column as numeric.
    const char* type;
    // Only tells whether the column belongs to the primary key, not its place within a composite
    // one.
    bool pk;
};

// One expected table. The same table name may occur under several bases, such as "Object", so base
// and table are needed together to identify an entry.
struct TableCase {
    const char* base;   // file below Sp
    const char* table;
    // The position in this vector is the column's position in the table, so a new column goes
    // where the table has it and not simply at the end.
    std::vector<Col> cols;
};

// Covers the common shape: every name in head becomes an INTEGER key column, then every name in
// names a keyless TEXT one. For example ({"id"}, {"name", "value"}) gives id INTEGER key, name
// TEXT, value TEXT. An empty head gives a table without a key. Columns of another type have to be
// appended by the caller or spelled out in full.
inline std::vector<Col> textCols(std::initializer_list<const char*> head, std::initializer_list<const char*> names) {
    std::vector<Col> v;
    for (const char* h : head)
        v.push_back({h, "INTEGER", true});
    for (const char* n : names)
        v.push_back({n, "TEXT", false});
    return v;
}

// Returns the same list at every call; the reference stays valid until static objects are
// destroyed at program exit.
inline const std::vector<TableCase>& cases() {
    // The lambda is called on the spot, which lets the list be filled step by step and still be
    // const. Initialization of a local static runs once, even when threads make the first call
    // together.
    static const std::vector<TableCase> c = [] {
        std::vector<TableCase> v;
        // Differs from cashCustomer below only in the capital of "Object". SQLite ignores case in
        // column names but reports them as declared, so the two lists stay apart for an exact
        // comparison.
        auto customerFull = textCols({"_id"}, {"fio", "email", "phone", "Object", "note", "address", "fax", "okpo",
                                               "function", "numroom", "Region", "City", "Area", "Street", "House",
                                               "Agent"});
        auto object = textCols({"_id"}, {"object", "fio", "namebuild", "addressbuild", "note"});
        // The key is "ik"; "id" beside it is an ordinary TEXT column.
        auto requisite = textCols({"ik"}, {"id", "name", "certificate", "pasport", "adres", "inn", "kpp", "boss",
                                           "glavbuh", "account", "bank", "bik", "koraccount", "fax", "okpo", "note"});
        // The empty head is deliberate: this layout has no key column.
        auto shema = textCols({}, {"number", "name", "stena", "type", "width", "height", "otkos", "sill", "bblock"});
        // Names alone, because two tables use them differently: koef in smeta.db puts an INTEGER
        // key before them, Koef in peoplebase.db has none. A vector can't be passed to textCols,
        // which takes initializer lists, so both tables are filled by loops.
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
            // Appended by hand because it is INTEGER; in the table smeta the column of the same
            // name is TEXT and comes right after the key.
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
        // Spelled out because iddoc is an INTEGER that isn't part of the key, which textCols can't
        // express.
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
            // Starts empty, unlike the list for koef in smeta.db: no key column comes first.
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
        // Built in pieces because the DATE columns sit among TEXT ones: data follows the key at
        // index 1, and dataoffs lands at index 10, after the first eight TEXT names.
        std::vector<Col> sales{{"id", "INTEGER", true}, {"data", "DATE", false}};
        for (auto n : {"namemat", "edizm", "kolvo", "price", "summa", "minlimit", "client", "note"})
            sales.push_back({n, "TEXT", false});
        sales.push_back({"dataoffs", "DATE", false});
        for (auto n : {"customer", "object", "month", "year", "date_compare"})
            sales.push_back({n, "TEXT", false});
        auto cashCustomer = textCols({"_id"}, {"fio", "email", "phone", "object", "note", "address", "fax", "okpo",
                                               "function", "numroom", "Region", "City", "Area", "Street", "House",
                                               "Agent"});
        // The mobile base lacks the last column, Agent, so 17 columns become 16. This relies on
        // Agent staying last in cashCustomer: a column added after it would be dropped in its
        // place.
        auto mobCustomer = cashCustomer;
        mobCustomer.pop_back();
        auto mobRequisite = requisite;
        // Drops note in the same way, so note must remain the last name in requisite.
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
            // Not the same layout as storage in the cash bases: this one has an extra column,
            // sale, and ends with dataoffs and note, at indexes 15 and 16.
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
        // Here iddoc is TEXT, while mydoc in smeta.db declares it INTEGER. Where account and act
        // have summat and sumrab, this table has the single column avans.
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
            // TEXT again, but it follows the INTEGER numMess, so it can't move into the textCols
            // call without changing the order.
            m.push_back({"new", "TEXT", false});
            v.push_back({"mail.db", t, m});
        }
        v.push_back({"schema.db", "shema", shema});
        return v;
    }();
    return c;
}

// The actual counterpart of Col. It owns its strings, so the result remains usable after the
// statement and the base are gone.
struct Info {
    QString name, type;
    bool pk;
};

inline std::vector<Info> tableInfo(vort::SqlDb& db, const QString& table) {
    std::vector<Info> out;
    auto st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    // Result columns 1, 2 and 5 are name, declared type and key position. The last is 0 outside
    // the key and counts from 1 within it, so the second column of a composite key gives 2 and
    // still becomes true. NOT NULL and default values, in columns 3 and 4, aren't read.
    while (st.step())
        out.push_back({st.text(1), st.text(2), st.int64(5) != 0});
    return out;
}

} // namespace schemacases
