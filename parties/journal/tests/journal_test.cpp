// The journal of documents and drafts: listing, filters, totals, edits and moves of real files.
#include "parties/journal/DocMove.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "parties/journal/MyDocJournal.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vort::journal;
using vort::SqlDb;

namespace {

// The member order matters: destruction runs backwards, so the journal goes before the database it
// refers to, and the database before its folder. No schema is run here, so the tables add() writes
// to must exist once the journal object has been constructed.
struct Journal {
    vort::test::TempDir dir;
    SqlDb db;
    std::unique_ptr<TMyDocJournal> j;
    Journal() {
        db.open(dir.file("mydoc.db"));
        j = std::make_unique<TMyDocJournal>(db);
    }
    // Inserts a row directly, past the journal's own methods, and returns its id. The date is
    // given once and stored in four forms that have to agree: "05.03.2024" becomes the text
    // itself, the number 20240305000000, month "3" and year "2024", the last two without leading
    // zeros.
    qint64 add(Table t, const QString& date, const QString& client, const QString& sum, bool finished = false,
               const QString& file = QString()) {
        const QDate d = QDate::fromString(date, "dd.MM.yyyy");
        // Materials "1,5" and work "10" are the same in each row, so expected totals are a row
        // count times these. An unfinished row gets NULL in status, not 0.
        db.exec("INSERT INTO " + tableName(t) +
                    " (data, date_compare, name, filename, client, object, summat, sumrab, allsum, status, month, year)"
                    " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                {date, dateCompare(d).toLongLong(), "Смета " + client, file, client, "Кухня", "1,5", "10", sum,
                 finished ? QVariant(1) : QVariant(), QString::number(d.month()), QString::number(d.year())});
        return db.lastInsertId();
    }
};

// Turns a listing into its ids as text, so that a case can be compared with a short list and a
// mismatch prints readably.
QStringList ids(const TListing& l) {
    QStringList r;
    for (const TEntry& e : l.rows)
        r << QString::number(e.id);
    return r;
}

} // namespace

TEST(MyDocJournal, FiltersOverEightRows) {
    Journal f;
    // The table is new, so the ids run from 1 in order of insertion; the numbers at the line ends
    // are those ids, and the expected lists below depend on this order.
    f.add(Table::Documents, "05.03.2024", "Иванов", "100");           // 1
    f.add(Table::Documents, "05.03.2024", "Петров", "200", true);     // 2
    f.add(Table::Documents, "17.03.2024", "Иванов", "300", true);     // 3
    f.add(Table::Documents, "02.04.2024", "Иванов", "400");           // 4
    f.add(Table::Documents, "02.04.2023", "Петров", "500");           // 5
    f.add(Table::Documents, "31.12.2023", "Иванов", "600", true);     // 6
    f.add(Table::Documents, "01.03.2023", "Сидоров", "700");          // 7
    f.add(Table::Documents, "05.03.2024", "Сидоров", "не число");     // 8

    struct Case {
        const char* what;
        // Filled by position: customer, category, month, year, day. A shorter list leaves the
        // remaining fields at their defaults, so the order of the fields in TFilter matters to the
        // table below.
        TFilter filter;
        QStringList want;
    };
    auto day = [](int y, int m, int d) { return std::optional<QDate>(QDate(y, m, d)); };
    // An empty customer or year and month 0 mean no restriction, and the given conditions are
    // combined. March alone takes rows 1, 2, 3, 7 and 8 from both years; adding Иванов and 2024
    // leaves 1 and 3. A set day replaces the other conditions: 17.03.2024 finds row 3 although the
    // customer, month and year given with it do not match.
    const QList<Case> cases = {
        {"none", {}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"customer", {"Иванов"}, {"1", "3", "4", "6"}},
        {"in work", {"", Category::InWork}, {"1", "4", "5", "7", "8"}},
        {"closed", {"", Category::Closed}, {"2", "3", "6"}},
        {"month", {"", Category::All, 3}, {"1", "2", "3", "7", "8"}},
        {"year", {"", Category::All, 0, "2023"}, {"5", "6", "7"}},
        {"customer month year", {"Иванов", Category::All, 3, "2024"}, {"1", "3"}},
        {"customer closed year", {"Иванов", Category::Closed, 0, "2024"}, {"3"}},
        {"day lists that day only", {"", Category::All, 0, "", day(2024, 3, 5)}, {"1", "2", "8"}},
        {"day ignores the other filters", {"Петров", Category::Closed, 4, "2023", day(2024, 3, 17)}, {"3"}},
        {"empty day", {"", Category::All, 0, "", day(2024, 3, 6)}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(f.j->list(Table::Documents, c.filter)), c.want) << c.what;

    // Row 1 brings in 2024 and row 5 is the first of 2023, hence this order, which is not
    // ascending.
    const TListing all = f.j->list(Table::Documents, {});
    // Years of the unfiltered listing, once each, in order of first appearance; filtered ones none.
    EXPECT_EQ(all.years, QStringList({"2024", "2023"}));
    // An empty list of years here means "not collected", not "no years": the customer's rows do
    // have dates. A caller has to keep the years it got from the unfiltered listing.
    EXPECT_TRUE(f.j->list(Table::Documents, {"Иванов"}).years.isEmpty());
    // A sum that does not convert is skipped; the other columns still count.
    EXPECT_DOUBLE_EQ(double(all.allSum), 2800.0);
    // Eight rows of 10 make 80, and eight of 1,5 make 12. Row 8 is counted in both, although its
    // own total "не число" is left out of the 2800 above.
    EXPECT_DOUBLE_EQ(double(all.rabSum), 80.0);
    EXPECT_DOUBLE_EQ(double(all.matSum), 12.0);
    // The drafts page ignores the category.
    f.add(Table::Drafts, "05.03.2024", "Иванов", "1", true);
    EXPECT_EQ(f.j->list(Table::Drafts, {"", Category::Closed}).rows.size(), 1);
}

// The index equals the month number, and 0 is the entry for no month. The buttons go round the
// twelve months without stopping at 0: back from 1 gives 12, forward from 12 gives 1. Starting
// from 0, back gives 12 and forward gives 1.
TEST(MyDocJournal, MonthButtons) {
    const QList<QPair<int, int>> prev{{0, 12}, {1, 12}, {2, 1}, {12, 11}};
    const QList<QPair<int, int>> next{{0, 1}, {1, 2}, {11, 12}, {12, 1}};
    for (auto [from, to] : prev)
        EXPECT_EQ(prevMonthIndex(from), to) << from;
    for (auto [from, to] : next)
        EXPECT_EQ(nextMonthIndex(from), to) << from;
    EXPECT_EQ(monthItems().value(12), "Декабрь");
}

TEST(MyDocJournal, EditKeepsTheDateKeyAndFinishOnlyOnce) {
    Journal f;
    const qint64 id = f.add(Table::Documents, "05.03.2024", "Иванов", "100");
    f.j->edit(Table::Documents, id, QDate(2025, 1, 9), "Новое имя", true, QDate(2025, 2, 1));
    // The date is held in several columns, and the edit has to rewrite all of them together. If
    // date_compare, month or year kept the March value, the row would show one date and be
    // filtered by another.
    EXPECT_EQ(f.db.rows("SELECT data, date_compare, name, month, year, status, dataend FROM documents"),
              QVector<QStringList>({{"09.01.2025", "20250109000000", "Новое имя", "1", "2025", "1", "01.02.2025"}}));
    EXPECT_EQ(ids(f.j->list(Table::Documents, {"", Category::All, 0, "", QDate(2025, 1, 9)})), QStringList({"1"}));
    // With the finished flag off, the end date passed along is ignored: status goes back to NULL
    // and dataend is emptied.
    f.j->edit(Table::Documents, id, QDate(2025, 1, 9), "Новое имя", false, QDate(2025, 2, 1));
    EXPECT_EQ(f.db.rows("SELECT status IS NULL, dataend FROM documents"), QVector<QStringList>({{"1", ""}}));
    // This succeeds because the edit above reopened the entry. The second call returns false and
    // must leave the first end date, which the last check reads back; an unknown id such as 99
    // also gives false.
    EXPECT_TRUE(f.j->finish(id, QDate(2025, 3, 3)));
    EXPECT_FALSE(f.j->finish(id, QDate(2025, 3, 4)));
    EXPECT_FALSE(f.j->finish(99, QDate(2025, 3, 4)));
    EXPECT_EQ(f.j->entry(Table::Documents, id)->dataend, "03.03.2025");
}

// Estimate and act numbers share the table NumDoc, each test row holding one of them and NULL for
// the other. The next act number is the last act of this customer and object plus one, or 1 when
// there is none.
TEST(MyDocJournal, NextActNumber) {
    vort::test::TempDir dir;
    SqlDb people;
    people.open(dir.file("peoplebase.db"));
    for (const QString& sql : schema::people())
        people.exec(sql);
    // The insertion order is part of the test. For Иванов a row without an act follows act 7, so
    // reading just the last row would find NULL; the NULL has to be passed over to get 7 + 1 = 8.
    // For ООО`Мир` act 2 comes after act 4, so the answer is 2 + 1 = 3, not 5.
    people.exec("INSERT INTO NumDoc (Client, Object, Smeta, Act) VALUES "
                "('Иванов', 'Кухня', NULL, 7), ('Иванов', 'Кухня', 3, NULL), "
                "('Петров', 'Дом', 2, NULL), ('ООО`Мир`', 'Офис1', NULL, 4), ('ООО`Мир`', 'Офис1', NULL, 2)");
    struct Case {
        QString customer, object;
        int want;
    };
    // An empty customer or object yields 1 even where the other one matches rows: "Иванов" without
    // an object does not pick up act 7.
    const QList<Case> cases = {
        {"Иванов", "Кухня", 8},       // an estimate row written after act 7
        {"Петров", "Дом", 1},         // estimate numbers only
        {"Сидоров", "Баня", 1},       // nothing issued
        {"", "Кухня", 1},
        {"Иванов", "", 1},
        {"ООО`Мир`", "Офис 1", 3},    // blanks removed; the last act row counts, not the highest
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextActNumber(people, c.customer, c.object), c.want) << c.customer.toStdString();
}

namespace {

// A document file with its link row.
void makeDocFile(const QString& path, qint64 iddoc, const QString& note) {
    SqlDb f;
    f.open(path);
    for (const QString& sql : schema::smeta())
        f.exec(sql);
    // The link row points from the file back to the journal: iddoc is the id of the entry's row,
    // and note says which table it is in, "draft" or "doc". A move has to change both, since the
    // entry gets a row in the other table.
    f.exec("INSERT INTO mydoc (iddoc, note) VALUES (?, ?)", {iddoc, note});
    f.exec("INSERT INTO parametrs (name, value) VALUES ('Marker', 'x')");
}

// Reads the link as id and note; a file whose mydoc table has no row gives an empty list instead
// of failing.
QStringList linkOf(const QString& path) {
    SqlDb f;
    f.open(path, true);
    return f.rows("SELECT iddoc, note FROM mydoc").value(0);
}

// The table name is joined into the SQL because a name cannot be bound as a parameter; the callers
// pass literals.
QVector<QStringList> rowsOf(SqlDb& db, const QString& table) {
    return db.rows("SELECT id, filename FROM " + table + " ORDER BY id");
}

} // namespace

TEST(DocMove, DraftToDocumentsAndBackOnRealFiles) {
    Journal f;
    const QString drafts = f.dir.file("Sm/Drafts");
    QDir().mkpath(drafts);
    const QString draft = drafts + "/Кухня.sim";
    // The journal row comes first, because its id has to be written into the file's link row.
    const qint64 id = f.add(Table::Drafts, "05.03.2024", "Иванов", "100", false, draft);
    makeDocFile(draft, id, "draft");

    // The customer's folder does not exist yet, so the move has to create it as well.
    const TMoveResult toDoc = moveEntry(*f.j, Table::Drafts, id, f.dir.file("Sm/Иванов"));
    EXPECT_EQ(toDoc.target, f.dir.file("Sm/Иванов/Кухня.sim"));
    EXPECT_FALSE(toDoc.renamed);
    EXPECT_FALSE(QFile::exists(draft));
    ASSERT_TRUE(QFile::exists(toDoc.target));
    EXPECT_TRUE(rowsOf(f.db, "drafts").isEmpty());
    // The entry is now a row of the other table, under the id reported in newId. Code that still
    // holds the old id has to switch to this one.
    EXPECT_EQ(rowsOf(f.db, "documents"), QVector<QStringList>({{QString::number(toDoc.newId), toDoc.target}}));
    EXPECT_EQ(linkOf(toDoc.target), QStringList({QString::number(toDoc.newId), "doc"}));
    // The sum travelled with the row: a move carries over the entry's data, not just its name and
    // path.
    EXPECT_EQ(f.j->entry(Table::Documents, toDoc.newId)->allsum, "100");

    // The first move took the file out of the drafts folder, so its old name is free again and the
    // path comes back exactly, without a "(2)".
    const TMoveResult back = moveEntry(*f.j, Table::Documents, toDoc.newId, drafts);
    EXPECT_EQ(back.target, draft);
    EXPECT_FALSE(QFile::exists(toDoc.target));
    EXPECT_TRUE(rowsOf(f.db, "documents").isEmpty());
    EXPECT_EQ(rowsOf(f.db, "drafts"), QVector<QStringList>({{QString::number(back.newId), draft}}));
    EXPECT_EQ(linkOf(draft), QStringList({QString::number(back.newId), "draft"}));
    // Only the files themselves are left: no temporary copies or journals.
    EXPECT_EQ(QDir(drafts).entryList(QDir::Files), QStringList({"Кухня.sim"}));
}

TEST(DocMove, NeverOverwritesAndFailsCleanly) {
    Journal f;
    const QString drafts = f.dir.file("Drafts");
    const QString docs = f.dir.file("Docs");
    QDir().mkpath(drafts);
    QDir().mkpath(docs);
    const QString draft = drafts + "/Кухня.sim";
    const qint64 id = f.add(Table::Drafts, "05.03.2024", "Иванов", "100", false, draft);
    makeDocFile(draft, id, "draft");
    // A file with the draft's name already sits in the target folder. Its text is no document, so
    // the check below can tell whether it was touched.
    QFile other(docs + "/Кухня.sim");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another document");
    other.close();

    // Permission bits do not stop root from writing, so under root this move would succeed and use
    // up the draft the later steps need.
    if (geteuid() != 0) {
        // A folder that cannot be written: the move fails with everything unchanged.
        QFile::setPermissions(docs, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_THROW(moveEntry(*f.j, Table::Drafts, id, docs), vort::AppError);
        // Write access has to come back before the successful move further down into this same
        // folder.
        QFile::setPermissions(docs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A target that is a file, not a folder, fails the same way as a read-only folder (also as root).
    const QString notAFolder = docs + "/Кухня.sim/sub";
    // The path leads through an ordinary file, so the folder cannot be created.
    EXPECT_THROW(moveEntry(*f.j, Table::Drafts, id, notAFolder), vort::AppError);
    // After the failures the entry has the same id and path, the file still links to it, and the
    // target folder holds no leftover copy. The next move starts from this state.
    EXPECT_EQ(rowsOf(f.db, "drafts"), QVector<QStringList>({{QString::number(id), draft}}));
    EXPECT_TRUE(rowsOf(f.db, "documents").isEmpty());
    EXPECT_EQ(linkOf(draft), QStringList({QString::number(id), "draft"}));
    EXPECT_EQ(QDir(docs).entryList(QDir::Files), QStringList({"Кухня.sim"}));

    // The same entry now moves to a writable folder where its name is taken. It gets the next free
    // name, and renamed tells the caller that the file is no longer called what the user knew.
    const TMoveResult r = moveEntry(*f.j, Table::Drafts, id, docs);
    EXPECT_TRUE(r.renamed);
    EXPECT_EQ(r.target, docs + "/Кухня (2).sim");
    EXPECT_EQ(vort::fileutil::readAll(docs + "/Кухня.sim"), QByteArray("another document"));
    EXPECT_EQ(linkOf(r.target), QStringList({QString::number(r.newId), "doc"}));

    // A file that is no document fails after the journal rows were swapped: they are rolled back
    // and the copy is removed.
    const QString broken = drafts + "/Сломан.sim";
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // The file exists and can be copied, so the move gets as far as the link row and fails only
    // there, where the 4096 bytes of "x" cannot be opened as a document.
    b.write(QByteArray(4096, 'x'));
    b.close();
    const qint64 brokenId = f.add(Table::Drafts, "06.03.2024", "Петров", "5", false, broken);
    // Both tables are read whole, not just ids and paths, so a rollback that lost one column would
    // show. The second reading has to join them in the same order.
    const auto before = f.db.rows("SELECT * FROM documents ORDER BY id") + f.db.rows("SELECT * FROM drafts ORDER BY id");
    EXPECT_THROW(moveEntry(*f.j, Table::Drafts, brokenId, docs), vort::AppError);
    EXPECT_EQ(f.db.rows("SELECT * FROM documents ORDER BY id") + f.db.rows("SELECT * FROM drafts ORDER BY id"), before);
    EXPECT_TRUE(QFile::exists(broken));
    // The two names are those of the earlier steps; a copy of the broken file left behind would be
    // a third.
    EXPECT_EQ(QDir(docs).entryList(QDir::Files), QStringList({"Кухня (2).sim", "Кухня.sim"}));

    // A missing file moves nothing.
    const qint64 lost = f.add(Table::Drafts, "05.03.2024", "Петров", "1", false, drafts + "/нет.sim");
    // add() writes only the journal row, so this entry names a path where no file was ever made.
    EXPECT_THROW(moveEntry(*f.j, Table::Drafts, lost, docs), vort::AppError);
    EXPECT_TRUE(f.j->entry(Table::Drafts, lost).has_value());
}
