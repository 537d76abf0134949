/*
 * Holds the SQL text that creates the tables and indexes of the local SQLite bases and hands it
 * out as one list per base, or as a single statement for tables made separately. Table definitions
 * used by more than one base are shared constants or builders, so an edit to one reaches each list
 * that includes it. Most statements skip a table that already exists, which means that a changed
 * definition affects new bases only. tableOf goes the other way and finds the table name in a
 * creating statement.
 */
#include "dbstore/Schema.h"

#include <QRegularExpression>

namespace schema {
namespace {

// Used by both smeta() and people(), so a column added here appears in new bases of both kinds.
// The cash bases have a customer definition of their own.
const QString kCustomerSmeta = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS Customer (_id INTEGER PRIMARY KEY AUTOINCREMENT, fio TEXT, email  TEXT, "
    "phone  TEXT, Object TEXT, note TEXT, address TEXT, fax TEXT, okpo TEXT, function TEXT, numroom TEXT, "
    "Region TEXT, City TEXT, Area TEXT, Street TEXT, House TEXT, Agent TEXT)");

// Ends without a semicolon because kCashObject is built from it by adding one.
const QString kObjectNoSemicolon = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS Object (_id INTEGER PRIMARY KEY AUTOINCREMENT, object TEXT, fio TEXT, "
    "namebuild TEXT, addressbuild TEXT, note TEXT)");

// koefRecreate() searches this text for "EXISTS koef (", so the spelling and spacing of that part
// must stay as they are.
const QString kKoef = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS koef (id INTEGER PRIMARY KEY AUTOINCREMENT, rows TEXT, checked TEXT, "
    "title TEXT, value TEXT, type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, "
    "ComboBox TEXT, EditComment TEXT, CornerButton TEXT, comment TEXT, NumOrProc TEXT);");

// Has no key column of its own; rows can be told apart only by SQLite's built-in rowid.
const QString kShema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS shema (number TEXT, name TEXT, stena TEXT, type TEXT, width TEXT, "
    "height TEXT, otkos TEXT, sill TEXT, bblock TEXT);");

// The gap must hold at least one space: an empty one would run the column name and its type
// together as koraccountTEXT. One space or two makes the same column, but SQLite keeps the
// statement text in its catalogue, so the stored text differs. The key is ik; id is ordinary text
// and may repeat.
QString requisite(const QString& table, const QString& koraccountGap, bool withNote) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table +
           QStringLiteral(" (ik INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, name TEXT, certificate TEXT, "
                          "pasport TEXT, adres TEXT, inn TEXT, kpp TEXT, boss TEXT, glavbuh TEXT, "
                          "account TEXT, bank TEXT, bik TEXT, koraccount") +
           koraccountGap + QStringLiteral("TEXT, fax TEXT, okpo TEXT") +
           (withNote ? QStringLiteral(", note TEXT)") : QStringLiteral(")"));
}

// The table name goes into the text unquoted, here and in the builders below, so it must be a
// plain SQL identifier.
QString priceTable(const QString& t) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t +
           QStringLiteral(" (id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, nameras TEXT, edizm TEXT, "
                          "rub TEXT, dol TEXT, grn TEXT, br TEXT, tenge TEXT, rec TEXT, link TEXT, mat TEXT, "
                          "koef TEXT);");
}

QString resursTable(const QString& t) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t +
           QStringLiteral(" (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, edizm TEXT, cena TEXT, "
                          "ras TEXT, val TEXT, koef TEXT, norma TEXT);");
}

// cashIndexes() names customer, date_compare, year, _id and the six amount columns of this table;
// renaming one here without changing it there makes the index statement fail. The working base
// also has a table called cash, in smeta(), with different columns, so queries cannot be shared
// between them.
const QString kCashCash = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS cash (_id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT, incoming TEXT, "
    "my_salary TEXT, material TEXT, transport TEXT, salary_workers TEXT, other TEXT, note TEXT, "
    "customer TEXT, object TEXT, month TEXT, year TEXT, date_compare TEXT, cheki TEXT );");

// Needs kObjectNoSemicolon to be constructed already; constants within one source file are
// initialised from top to bottom, so the order of the two matters.
const QString kCashObject = kObjectNoSemicolon + QStringLiteral(";");

// Deliberately left without its closing bracket: cash() completes it with an Agent column and
// cashMobail() closes it without one. It cannot be run as it stands.
const QString kCashCustomerHead = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS customer (_id INTEGER PRIMARY KEY AUTOINCREMENT, fio TEXT, email TEXT, "
    "phone TEXT, object TEXT, note TEXT, address TEXT, fax TEXT, okpo TEXT, function TEXT, numroom TEXT, "
    "Region TEXT, City TEXT, Area TEXT, Street TEXT, House TEXT");

// Close to the table from cheki() but not the same: here the columns are date and val, there data
// and note.
const QString kChecks = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS checks (id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT, name TEXT, "
    "edizm TEXT, kolvo TEXT, price TEXT, sum TEXT, val TEXT )");

// listMat() also makes a storage table, but that one has a sale column and puts note and dataoffs
// last. An insert without column names that suits one would fill the wrong columns of the other or
// fail.
const QString kCashStorage = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS storage (id INTEGER PRIMARY KEY AUTOINCREMENT, data DATE, namemat TEXT, "
    "edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, minlimit TEXT, client TEXT, note TEXT, dataoffs DATE, "
    "customer TEXT, object TEXT, month TEXT, year TEXT, date_compare TEXT);");

QString listTable(const QString& t) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t +
           QStringLiteral(" (id INTEGER PRIMARY KEY AUTOINCREMENT, namemat TEXT, edizm TEXT, price TEXT, "
                          "nummat TEXT, idmat TEXT, numpos INTEGER)");
}

// Gives documents and drafts the same columns in the same order. Here date_compare is an INTEGER,
// while in the cash tables it is TEXT, so comparisons written for one may sort differently on the
// other.
QString docTable(const QString& t) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t +
           QStringLiteral(" (id INTEGER PRIMARY KEY AUTOINCREMENT, data DATE, date_compare INTEGER, "
                          "dataend DATE, name TEXT, filename TEXT, client TEXT, object TEXT, summat TEXT, "
                          "sumrab TEXT, allsum TEXT, contract TEXT, account TEXT, status INTEGER, act INTEGER, "
                          "month TEXT, year TEXT)");
}

// iddoc is TEXT, although the document key it is named after in the sibling tables is an integer;
// SQLite's column affinity turns a bound 12 into the text 12 when it is stored or compared.
QString accountTable(const QString& t) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t +
           QStringLiteral(" (id INTEGER PRIMARY KEY AUTOINCREMENT, iddoc TEXT, data DATE, date_compare INTEGER, "
                          "dataend DATE, number TEXT, name TEXT, filename TEXT, ext TEXT, summat TEXT, "
                          "sumrab TEXT, allsum TEXT, status INTEGER, month TEXT, year TEXT)");
}

// Only the row key and numMess are integers; the remaining columns, datecompare among them, are
// TEXT and therefore compare character by character.
QString messagesTable(const QString& t) {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t +
           QStringLiteral(" (_id INTEGER PRIMARY KEY AUTOINCREMENT, useraccount TEXT, namebox TEXT, "
                          "emailto TEXT, namefrom TEXT, emailfrom TEXT, subject TEXT, body TEXT, "
                          "attachment TEXT, date TEXT, star TEXT, flag TEXT, messId TEXT, uId TEXT, "
                          "datecompare TEXT, numMess INTEGER, new TEXT);");
}

} // namespace

// A base made earlier keeps its old tables, since IF NOT EXISTS does not add columns. A new column
// therefore needs an upgrade step as well, as idwork in smeta and numpos in materials have in
// upgradeWorkingBase. The list is built on the first call and lives until the program ends, so the
// reference may be kept. It must not be asked for during the static initialisation of another
// source file, when the constants above may not exist yet.
const QStringList& smeta() {
    static const QStringList s{
        QStringLiteral("CREATE TABLE IF NOT EXISTS Afiles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                       "type TEXT, actionn TEXT, shablon TEXT, note TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS parametrs (_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "name TEXT, value TEXT, note TEXT);"),
        kKoef,
        QStringLiteral("CREATE TABLE IF NOT EXISTS materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "edras TEXT, namemat TEXT, edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, "
                       "note TEXT, reserve TEXT, numpos INTEGER);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS smeta (_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "numpos TEXT, edras TEXT, nameras TEXT, edizm TEXT, kolvo TEXT, price TEXT, "
                       "summa TEXT, idRas TEXT, NamePrice TEXT, KoefBrig TEXT, section TEXT, "
                       "machine TEXT, mat TEXT, total TEXT, laboriousness TEXT, idwork TEXT);"),
        kShema,
        kObjectNoSemicolon,
        kCustomerSmeta,
        requisite(QStringLiteral("Requisite"), QStringLiteral("  "), true),
        requisite(QStringLiteral("RequisiteZak"), QStringLiteral("  "), true),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ks2 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                       "value TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Account (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "name TEXT, value TEXT, note TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS financial (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "name TEXT, value TEXT, note TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS cash (id INTEGER PRIMARY KEY AUTOINCREMENT, data TEXT, "
                       "prihod TEXT, myzp TEXT, material TEXT, transport TEXT, workzp TEXT, prochee TEXT, "
                       "note TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS mydoc (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "iddoc INTEGER, note TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS work (_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "basename TEXT, note TEXT);"),
    };
    return s;
}

// The three price tables share one shape and the three resurs tables another. Further tables of
// either shape can be made at run time through priceTableSql and resourceTableSql.
const QStringList& price() {
    static const QStringList s{
        priceTable(QStringLiteral("price1")),   priceTable(QStringLiteral("price2")),
        priceTable(QStringLiteral("brigade")),  resursTable(QStringLiteral("resurs1")),
        resursTable(QStringLiteral("resurs2")), resursTable(QStringLiteral("resurs_s")),
    };
    return s;
}

// The Koef table here has no id column, unlike the one in smeta() and the one koefRecreate()
// makes, so a query that uses id depends on which statement created the table. In PeopleOS, BEGIN
// and END serve as column names; SQLite accepts them unquoted.
const QStringList& people() {
    static const QStringList s{
        QStringLiteral("CREATE TABLE IF NOT EXISTS Contractor (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "shotname TEXT, longname TEXT, phone TEXT)"),
        kCustomerSmeta,
        QStringLiteral("CREATE TABLE IF NOT EXISTS NumDoc (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "Client TEXT, Object TEXT, Smeta INTEGER, Act INTEGER)"),
        kObjectNoSemicolon,
        QStringLiteral("CREATE TABLE IF NOT EXISTS People (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "NAME TEXT, SITUATION TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS PeopleMAT (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "FIO TEXT, NAME TEXT, EDIZM TEXT, KOLVO TEXT, PRICE TEXT, SUMMA TEXT, PBEGIN TEXT, "
                       "PEND TEXT, SMETA TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS PeopleOS (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "FIO TEXT, NAME TEXT, NumberIN TEXT, PRICE TEXT, BEGIN TEXT, END TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS LastDoc (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "value TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Koef (rows TEXT, checked TEXT, title TEXT, value TEXT, "
                       "type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, ComboBox TEXT, "
                       "EditComment TEXT, CornerButton TEXT, comment TEXT, NumOrProc TEXT);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ToolBar2 (_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "filename TEXT, imageindex TEXT, image BLOB);"),
    };
    return s;
}

// Compared with cashMobail(), the customer table has Agent as well and both requisites tables have
// note. Code that copies rows between the two bases has to allow for these columns being absent on
// the other side.
const QStringList& cash() {
    static const QStringList s{
        kCashCash,
        kCashObject,
        kCashCustomerHead + QStringLiteral(", Agent TEXT);"),
        kChecks,
        requisite(QStringLiteral("Requisite"), QStringLiteral(" "), true),
        requisite(QStringLiteral("RequisiteZak"), QStringLiteral(" "), true),
        kCashStorage,
    };
    return s;
}

// These can run only after the statements of cash(), because an index needs its table. SQLite ends
// an index entry with the rowid, which is _id here, so cash_customer yields rows of equal date in
// order of entry without naming _id. The cash_date index carries the amounts too, and a query that
// needs a further column, such as note, goes back to the table.
const QStringList& cashIndexes() {
    // One customer's rows in the book's order (date, then entry): the listing reads only them.
    // The whole book's order and amounts come off the date index and the year list off the year
    // index, without reading the table.
    static const QStringList s{
        QStringLiteral("CREATE INDEX IF NOT EXISTS cash_customer ON cash (customer, date_compare)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS cash_date ON cash (date_compare, _id, incoming, my_salary, "
                       "material, transport, salary_workers, other)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS cash_year ON cash (year)"),
    };
    return s;
}

// The key joins the table name and phone_id, because numbers repeat between tables: phone_id 5 may
// stand once under cash and once under checks, but a second 5 under cash is refused. The desk_id
// column ties that row to its number on the other side, and the row itself is kept as one text.
QString cashSync() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mobile_sync (tbl TEXT NOT NULL, phone_id INTEGER NOT NULL, "
        "desk_id INTEGER NOT NULL, row TEXT NOT NULL, PRIMARY KEY (tbl, phone_id))");
}

// Keyed like mobile_sync but with no desk_id, so a row can be recorded here before it has a number
// on the other side.
QString cashSent() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mobile_sent (tbl TEXT NOT NULL, phone_id INTEGER NOT NULL, "
        "row TEXT NOT NULL, PRIMARY KEY (tbl, phone_id))");
}

// Run after the statements of myDoc(), which create the three tables. The documents and drafts
// tables have no iddoc and are looked up by their own key.
const QStringList& myDocIndexes() {
    // Selecting an entry reads its files by iddoc; without these every selection scans the tables.
    static const QStringList s{
        QStringLiteral("CREATE INDEX IF NOT EXISTS contract_iddoc ON contract(iddoc)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS account_iddoc ON account(iddoc)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS act_iddoc ON act(iddoc)"),
    };
    return s;
}

// Built from the same parts as cash(), so a change to the cash, object, checks or storage
// definition reaches both bases; only the customer ending and the withNote argument set them
// apart.
const QStringList& cashMobail() {
    static const QStringList s{
        kCashCash,
        kCashObject,
        kCashCustomerHead + QStringLiteral(");"),
        kChecks,
        requisite(QStringLiteral("Requisite"), QStringLiteral("  "), false),
        requisite(QStringLiteral("RequisiteZak"), QStringLiteral("  "), false),
        kCashStorage,
    };
    return s;
}

// The three lists have identical columns. Their numpos is an INTEGER and sorts by value, so 10
// comes after 9; as text it would come before.
const QStringList& listMat() {
    static const QStringList s{
        listTable(QStringLiteral("list1")),
        listTable(QStringLiteral("list2")),
        listTable(QStringLiteral("list3")),
        QStringLiteral("CREATE TABLE IF NOT EXISTS storage (id INTEGER PRIMARY KEY AUTOINCREMENT, data DATE, "
                       "namemat TEXT, edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, minlimit TEXT, "
                       "client TEXT, sale TEXT, customer TEXT, object TEXT, month TEXT, year TEXT, "
                       "date_compare TEXT, dataoffs DATE, note TEXT);"),
    };
    return s;
}

// The contract table is written out because it differs from accountTable: it has avans where
// account and act have summat and sumrab.
const QStringList& myDoc() {
    static const QStringList s{
        docTable(QStringLiteral("documents")),
        docTable(QStringLiteral("drafts")),
        QStringLiteral("CREATE TABLE IF NOT EXISTS contract (id INTEGER PRIMARY KEY AUTOINCREMENT, iddoc TEXT, "
                       "data DATE, date_compare INTEGER, dataend DATE, number TEXT, name TEXT, filename TEXT, "
                       "ext TEXT, avans TEXT, allsum TEXT, status INTEGER, month TEXT, year TEXT)"),
        accountTable(QStringLiteral("account")),
        accountTable(QStringLiteral("act")),
    };
    return s;
}

// Both message tables come from one builder and so match column for column, which lets rows be
// copied between them.
const QStringList& mail() {
    static const QStringList s{
        QStringLiteral("CREATE TABLE IF NOT EXISTS folders (_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "useraccount TEXT, namebox TEXT, nameboxrus TEXT, separator TEXT, sort TEXT, "
                       "sync TEXT, numPos INTEGER);"),
        messagesTable(QStringLiteral("messages")),
        messagesTable(QStringLiteral("messagemix")),
    };
    return s;
}

// The same statement that smeta() includes, so the table has the same columns in a base of its own
// as inside the working base.
const QStringList& shema() {
    static const QStringList s{kShema};
    return s;
}

// There is no IF NOT EXISTS here, so running this while the table exists is an error. The caller
// has to drop the old table first, and thereby also starts with an empty one.
QString returnAction() {
    return QStringLiteral(
        "CREATE TABLE ReturnAction (_id INTEGER PRIMARY KEY AUTOINCREMENT,numpos TEXT,edras TEXT,nameras TEXT,"
        "edizm TEXT,kolvo TEXT,price TEXT,summa TEXT,idRas TEXT,NamePrice TEXT,KoefBrig TEXT,_action TEXT,"
        "MouseDownRow TEXT,MouseUpRow TEXT,hint TEXT);");
}

// Also fails if the table exists. Its ten columns are the first ten after the key in ReturnAction,
// in the same order, but it has no key of its own.
QString popupMenuEdit() {
    return QStringLiteral(
        "CREATE TABLE PopupMenuEdit (numpos TEXT, edras TEXT, nameras TEXT,edizm TEXT, kolvo TEXT, "
        "price TEXT, summa TEXT, idRas TEXT, NamePrice TEXT, KoefBrig TEXT);");
}

// The growing id records the order in which the numbers were inserted; reading by id gives that
// sequence back.
QString sortWork() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS SortWork (id INTEGER PRIMARY KEY AUTOINCREMENT, num INTEGER);");
}

QString cheki() {
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS Cheki (id INTEGER PRIMARY KEY AUTOINCREMENT, data TEXT, name TEXT, "
        "edizm TEXT, kolvo TEXT, price TEXT, sum TEXT, note TEXT )");
}

// Gives the table name a capital K while keeping the columns of kKoef, id included. SQLite ignores
// letter case in table names, so both spellings find the same table and only the stored name
// differs. If the searched text were no longer present, replace() would change nothing and report
// nothing.
QString koefRecreate() {
    QString s = kKoef;
    s.replace(QStringLiteral("EXISTS koef ("), QStringLiteral("EXISTS Koef ("));
    return s;
}

// The name is placed in the statement as given, so a caller that takes it from input must check it
// first.
QString priceTableSql(const QString& name) {
    return priceTable(name);
}

QString resourceTableSql(const QString& name) {
    return resursTable(name);
}

// From "CREATE TABLE IF NOT EXISTS price1 (id ..." this returns price1, and from returnAction(),
// which lacks the optional words, ReturnAction. Letter case is kept as written. An index statement
// or a quoted table name does not match and gives an empty string, so a new table name should stay
// a plain identifier for this to find it.
QString tableOf(const QString& createSql) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(createSql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace schema
