#include "stock/cash/MobileMerge.h"

#include "dbstore/ModuleSQL_m.h"
#include "online/tests/PySqlite.h"
#include "platform/BaseCipher.h"
#include "platform/Errors.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::stock::cash;

namespace {

// "Сохранить кассу для Android" as far as the bases go: the snapshot written, the server taking
// it (the phone's base is that file), and the confirmation.
QString sendToPhone(TModuleSQL& m, const QString& phone, bool confirmed = true) {
    QFile::remove(phone);
    const TSnapshot s = prepareSnapshot(m.FDConnectionCash.db(), phone);
    if (confirmed)
        confirmSnapshot(m.FDConnectionCash.db(), s.id);
    return s.id;
}

// The phone's base put in place as the exchange copy (what a download stores).
void placeExchangeCopy(TModuleSQL& m, const QString& phone) {
    const QString copy = m.FDConnectionCashMobail.fileName();
    m.FDConnectionCashMobail.close();
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(phone, copy));
}

void onPhone(const QString& phone, const QStringList& sqls) {
    SqlDb p;
    p.open(phone);
    for (const QString& s : sqls)
        p.exec(s);
}

// Everything the exchange may touch, as Python's sqlite3 reads the closed bases.
QVector<QVector<QStringList>> everything(TModuleSQL& m) {
    m.closeAll();
    auto all = test::pySqliteQueries(m.FDConnectionCash.fileName(),
                                     {"SELECT * FROM cash ORDER BY _id", "SELECT * FROM checks ORDER BY id",
                                      "SELECT * FROM storage ORDER BY id", "SELECT * FROM customer ORDER BY _id",
                                      "SELECT * FROM Object ORDER BY _id"});
    all += test::pySqliteQueries(m.FDConnectionPeople.fileName(),
                                 {"SELECT * FROM Customer ORDER BY _id", "SELECT * FROM Object ORDER BY _id"});
    return all;
}

// A book of every kind of row, in both bases, and a journal naming its customer.
void fillBook(TModuleSQL& m) {
    SqlDb& cash = m.FDConnectionCash.db();
    SqlDb& people = m.FDConnectionPeople.db();
    for (SqlDb* db : {&cash, &people}) {
        db->exec("INSERT INTO customer (_id, fio, phone) VALUES (1, 'Петров', '1'), (2, 'Сидоров', '2')");
        db->exec("INSERT INTO Object (_id, object, fio) VALUES (1, 'Дача', 'Петров'), (2, 'Склад', 'Сидоров')");
    }
    cash.exec("INSERT INTO cash (_id, date, incoming, note, customer, object, cheki) VALUES "
              "(1, '01.02.2024', '100', 'аванс', 'Петров', 'Дача', '7'), (2, '02.02.2024', '50', '', 'Сидоров', 'Склад', '')");
    cash.exec("INSERT INTO checks (id, name, kolvo, val) VALUES (1, 'Цемент', '2', '7')");
    cash.exec("INSERT INTO storage (id, namemat, kolvo, customer) VALUES (1, 'Гвозди', '3', 'Петров')");
}

} // namespace

// The cash base opened again after "Сохранить кассу для Android" finds in place either no copy
// at all (an empty one is made) or the copy of an earlier download: neither is the phone's answer
// to that upload, so nothing of either base changes.
TEST(MobileMerge, OpeningTheBookAfterAnUploadChangesNothing) {
    for (const bool earlierDownload : {false, true}) {
        SCOPED_TRACE(earlierDownload ? "an earlier download in place" : "no download ever made");
        test::TempDir home;
        TModuleSQL m(home.path());
        fillBook(m);
        const QString phone = home.file("phone.db");
        if (earlierDownload) {
            sendToPhone(m, phone);
            onPhone(phone, {"UPDATE cash SET incoming = '120' WHERE _id = 2",
                            "INSERT INTO cash (date, incoming, note) VALUES ('03.02.2024', '30', 'телефон')"});
            placeExchangeCopy(m, phone);
            EXPECT_EQ(mergeMobileCopy(m, MergeCall::Download).verdict, CopyVerdict::Merged);
            // Corrected, added and deleted on the desktop after that download.
            SqlDb& cash = m.FDConnectionCash.db();
            cash.exec("UPDATE cash SET incoming = '777' WHERE _id = 1");
            cash.exec("INSERT INTO cash (date, incoming, note) VALUES ('04.02.2024', '40', 'компьютер')");
            cash.exec("DELETE FROM checks");
            m.FDConnectionPeople.db().exec("INSERT INTO customer (_id, fio) VALUES (9, 'Новиков')");
            cash.exec("INSERT INTO customer (_id, fio) VALUES (9, 'Новиков')");
        }
        sendToPhone(m, phone);
        const auto before = everything(m);
        ASSERT_FALSE(before[0].isEmpty());
        for (int open = 0; open < 2; ++open) {
            const TMergeOutcome o = mergeMobileCopy(m, MergeCall::Open);
            EXPECT_EQ(o.changes, 0);
            EXPECT_EQ(o.conflicts, 0);
            EXPECT_EQ(everything(m), before) << "open " << open;
        }
    }
}

// mobile_sync left without rows is no agreed state: a phone correction of a movement the book
// holds never becomes a second movement. The copy becomes the agreed state, the message says so,
// and the next correction comes in.
TEST(MobileMerge, AnEmptiedAgreedStateIsNoAgreedState) {
    test::TempDir home;
    TModuleSQL m(home.path());
    fillBook(m);
    const QString phone = home.file("phone.db");
    sendToPhone(m, phone);
    onPhone(phone, {"UPDATE cash SET incoming = '150' WHERE _id = 1"});
    m.FDConnectionCash.db().exec("DELETE FROM mobile_sync");
    const auto before = everything(m);
    placeExchangeCopy(m, phone);
    const TMergeOutcome o = mergeMobileCopy(m, MergeCall::Download);
    EXPECT_EQ(o.verdict, CopyVerdict::Adopted);
    EXPECT_TRUE(mergeNote(o, MergeCall::Download).contains("принята как общее состояние"));
    EXPECT_EQ(everything(m), before);
    // From now on the phone's corrections come in; the one the desktop never took stays a
    // difference of both sides.
    onPhone(phone, {"UPDATE cash SET incoming = '60' WHERE _id = 2", "UPDATE cash SET incoming = '160' WHERE _id = 1"});
    placeExchangeCopy(m, phone);
    const TMergeOutcome next = mergeMobileCopy(m, MergeCall::Download);
    EXPECT_EQ(next.verdict, CopyVerdict::Merged);
    EXPECT_EQ(next.conflicts, 1);
    m.closeAll();
    EXPECT_EQ(test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT _id, incoming FROM cash ORDER BY _id"),
              (QVector<QStringList>{{"1", "100"}, {"2", "60"}}));
}

// Copies that are not the phone's answer to the state agreed last change nothing, also when
// downloaded, and the final message says why.
TEST(MobileMerge, CopiesNotNewerThanTheAgreedStateChangeNothing) {
    struct Case {
        const char* what;
        CopyVerdict verdict;
        const char* told;
        std::function<void(TModuleSQL&, const QString& phone, test::TempDir&)> make;
    } cases[] = {
        {"the desktop's own upload", CopyVerdict::OwnUpload, "отправленная с компьютера",
         [](TModuleSQL& m, const QString& phone, test::TempDir&) {
             sendToPhone(m, phone);
             placeExchangeCopy(m, phone);
         }},
        {"a copy merged already", CopyVerdict::Seen, "уже загружена",
         [](TModuleSQL& m, const QString& phone, test::TempDir&) {
             sendToPhone(m, phone);
             onPhone(phone, {"INSERT INTO cash (date, incoming, note) VALUES ('05.02.2024', '5', 'телефон')"});
             placeExchangeCopy(m, phone);
             mergeMobileCopy(m, MergeCall::Download);
             m.FDConnectionCash.db().exec("UPDATE cash SET incoming = '1' WHERE note = 'телефон'");
         }},
        {"a copy of an older upload", CopyVerdict::Stale, "старше",
         [](TModuleSQL& m, const QString& phone, test::TempDir& home) {
             sendToPhone(m, phone);
             onPhone(phone, {"DELETE FROM cash", "DELETE FROM customer"});
             QFile::copy(phone, home.file("old.db"));
             m.FDConnectionCash.db().exec("UPDATE cash SET incoming = '5' WHERE _id = 2");
             sendToPhone(m, phone);
             placeExchangeCopy(m, home.file("old.db"));
         }},
        {"a copy of another cash base", CopyVerdict::Stale, "другой кассы",
         [](TModuleSQL& m, const QString& phone, test::TempDir& home) {
             sendToPhone(m, phone);
             test::TempDir otherHome;
             TModuleSQL other(otherHome.path());
             other.FDConnectionCash.db().exec("INSERT INTO cash (date, incoming) VALUES ('01.01.2024', '1')");
             sendToPhone(other, home.file("other.db"));
             onPhone(home.file("other.db"), {"DELETE FROM cash"});
             placeExchangeCopy(m, home.file("other.db"));
         }},
        {"an unmarked copy after a marked upload", CopyVerdict::Unmarked, "сделана не из кассы",
         [](TModuleSQL& m, const QString& phone, test::TempDir&) {
             sendToPhone(m, phone);
             onPhone(phone, {"DROP TABLE mobile_snapshot", "DELETE FROM cash"});
             placeExchangeCopy(m, phone);
         }},
        {"an empty unmarked copy", CopyVerdict::Empty, "пуста",
         [](TModuleSQL& m, const QString&, test::TempDir&) {
             m.FDConnectionCashMobail.db();
             m.FDConnectionCashMobail.close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        TModuleSQL m(home.path());
        fillBook(m);
        c.make(m, home.file("phone.db"), home);
        const auto before = everything(m);
        for (const MergeCall call : {MergeCall::Download, MergeCall::Open}) {
            const TMergeOutcome o = mergeMobileCopy(m, call);
            if (call == MergeCall::Download) {
                EXPECT_EQ(int(o.verdict), int(c.verdict));
                EXPECT_TRUE(mergeNote(o, call).contains(QString::fromUtf8(c.told))) << mergeNote(o, call).toStdString();
            } else {
                EXPECT_TRUE(mergeNote(o, call).isEmpty());
            }
            EXPECT_EQ(everything(m), before);
        }
    }
}

// A customer or object the phone deleted stays in both bases while a movement, the journal or the
// open document names it; one nobody names goes, and the message counts those kept.
TEST(MobileMerge, APartyDeletedOnThePhoneStaysWhileSomethingNamesIt) {
    struct Case {
        const char* what;
        std::function<void(TModuleSQL&)> name;
        TDocParties doc;
        bool kept;
    } cases[] = {
        {"named by nothing", [](TModuleSQL&) {}, {}, false},
        {"a movement", [](TModuleSQL& m) {
             m.FDConnectionCash.db().exec("INSERT INTO cash (date, incoming, customer, object) "
                                          "VALUES ('09.02.2024', '1', 'Ковалёв `мл`', 'Баня')");
         }, {}, true},
        {"the journal", [](TModuleSQL& m) {
             m.FDConnectionMyDoc.db().exec("INSERT INTO documents (name, client, object) "
                                           "VALUES ('Смета', 'Ковалёв \"мл\", ИНН 1', 'Баня')");
         }, {}, true},
        {"the open document", [](TModuleSQL&) {}, {"Ковалёв \"мл\"", "Баня"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        TModuleSQL m(home.path());
        fillBook(m);
        for (SqlDb* db : {&m.FDConnectionCash.db(), &m.FDConnectionPeople.db()}) {
            db->exec("INSERT INTO customer (_id, fio) VALUES (5, 'Ковалёв `мл`')");
            db->exec("INSERT INTO Object (_id, object, fio) VALUES (5, 'Баня', 'Ковалёв `мл`')");
        }
        const QString phone = home.file("phone.db");
        sendToPhone(m, phone);
        onPhone(phone, {"DELETE FROM customer WHERE _id = 5", "DELETE FROM Object WHERE _id = 5"});
        c.name(m);
        placeExchangeCopy(m, phone);
        const TMergeOutcome o = mergeMobileCopy(m, MergeCall::Download, c.doc);
        EXPECT_EQ(o.keptNamed, c.kept ? 2 : 0);
        EXPECT_EQ(mergeNote(o, MergeCall::Download).contains("оставлено"), c.kept);
        m.closeAll();
        const QVector<QStringList> want = c.kept ? QVector<QStringList>{{"Ковалёв `мл`"}} : QVector<QStringList>{};
        for (const QString& base : {m.FDConnectionCash.fileName(), m.FDConnectionPeople.fileName()}) {
            EXPECT_EQ(test::pySqliteRows(base, "SELECT fio FROM customer WHERE _id = 5"), want) << base.toStdString();
            EXPECT_EQ(test::pySqliteRows(base, "SELECT fio FROM Object WHERE _id = 5"), want) << base.toStdString();
        }
    }
}

TEST(MobileMerge, AFailureMidMergeLeavesAllBasesUnchanged) {
    test::TempDir home;
    TModuleSQL m(home.path());
    fillBook(m);
    const QString phone = home.file("phone.db");
    sendToPhone(m, phone);
    onPhone(phone, {"UPDATE cash SET incoming = '150' WHERE _id = 1",
                    "INSERT INTO cash (date, incoming, customer) VALUES ('03.02.2024', '70', 'Козлов')",
                    "INSERT INTO customer (fio) VALUES ('Козлов')", "DELETE FROM checks"});
    placeExchangeCopy(m, phone);
    const auto before = everything(m);
    const auto agreed = test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT * FROM mobile_sync ORDER BY tbl, phone_id");
    EXPECT_THROW(mergeMobileCopy(m, MergeCall::Download, {}, [] { throw AppError("сбой"); }), AppError);
    EXPECT_EQ(everything(m), before);
    EXPECT_EQ(test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT * FROM mobile_sync ORDER BY tbl, phone_id"), agreed);
    // The same copy, found in place by the next open, goes through once.
    EXPECT_EQ(mergeMobileCopy(m, MergeCall::Open).verdict, CopyVerdict::Merged);
    m.closeAll();
    EXPECT_EQ(test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT incoming FROM cash ORDER BY _id"),
              (QVector<QStringList>{{"150"}, {"50"}, {"70"}}));
    EXPECT_EQ(test::pySqliteRows(m.FDConnectionPeople.fileName(), "SELECT fio FROM customer ORDER BY _id"),
              (QVector<QStringList>{{"Петров"}, {"Сидоров"}, {"Козлов"}}));
    EXPECT_EQ(test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT count(*) FROM checks"), (QVector<QStringList>{{"0"}}));
    EXPECT_EQ(mergeMobileCopy(m, MergeCall::Open).verdict, CopyVerdict::Seen);
}

TEST(MobileMerge, AnOldCashBaseGainsItsColumnsWithoutAnExchangeCopy) {
    test::TempDir home;
    TModuleSQL m(home.path());
    m.setAccountKey("k1");
    const QString cash = m.FDConnectionCash.fileName();
    QDir().mkpath(QFileInfo(cash).path());
    {
        SqlDb db;
        db.open(cash);
        db.exec("CREATE TABLE cash (_id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT, incoming TEXT)");
        db.exec("CREATE TABLE customer (_id INTEGER PRIMARY KEY AUTOINCREMENT, fio TEXT)");
        db.exec("INSERT INTO cash (_id, incoming) VALUES (4, '5')");
    }
    mergeMobileCopy(m, MergeCall::Open);
    EXPECT_TRUE(QFileInfo::exists(m.FDConnectionCashMobail.fileName()));
    // The plain base found in the home was sealed before use.
    ASSERT_TRUE(basecipher::isEncrypted(cash));
    QTemporaryDir dir;
    basecipher::decryptTo(cash, dir.filePath("plain.db"), "k1");
    const QString plain = dir.filePath("plain.db");
    EXPECT_EQ(test::pySqliteRows(plain, "SELECT name FROM pragma_table_info('cash') WHERE name = 'cheki'").size(), 1);
    for (const char* c : {"Region", "fax", "numroom"})
        EXPECT_EQ(test::pySqliteRows(plain, QString("SELECT name FROM pragma_table_info('customer') WHERE name = '%1'").arg(c)).size(), 1)
            << c;
    EXPECT_EQ(test::pySqliteRows(plain, "SELECT _id, incoming FROM cash"), (QVector<QStringList>{{"4", "5"}}));
}

// A phone party whose key holds a different desktop party is added under a key free in every
// base, never written over it; merging the same copy again adds nothing more.
TEST(MobileMerge, APhonePartyNeverOverwritesADifferentDesktopPartyOfItsKey) {
    test::TempDir home;
    TModuleSQL m(home.path());
    fillBook(m);
    const QString phone = home.file("phone.db");
    sendToPhone(m, phone);
    for (SqlDb* db : {&m.FDConnectionCash.db(), &m.FDConnectionPeople.db()}) {
        db->exec("INSERT INTO customer (_id, fio) VALUES (3, 'Петров-2')");
        db->exec("INSERT INTO Object (_id, object, fio) VALUES (3, 'Квартира', 'Петров-2')");
    }
    onPhone(phone, {"INSERT INTO customer (_id, fio) VALUES (3, 'Зайцев')",
                    "INSERT INTO Object (_id, object, fio) VALUES (3, 'Баня', 'Зайцев')"});
    const QVector<QStringList> customers{{"1", "Петров"}, {"2", "Сидоров"}, {"3", "Петров-2"}, {"4", "Зайцев"}};
    const QVector<QStringList> objects{{"1", "Дача", "Петров"}, {"2", "Склад", "Сидоров"}, {"3", "Квартира", "Петров-2"},
                                       {"4", "Баня", "Зайцев"}};
    for (int again = 0; again < 2; ++again) {
        placeExchangeCopy(m, phone);
        mergeMobileCopy(m, again ? MergeCall::Open : MergeCall::Download);
        m.closeAll();
        for (const QString& base : {m.FDConnectionCash.fileName(), m.FDConnectionPeople.fileName()}) {
            EXPECT_EQ(test::pySqliteRows(base, "SELECT _id, fio FROM customer ORDER BY _id"), customers);
            EXPECT_EQ(test::pySqliteRows(base, "SELECT _id, object, fio FROM Object ORDER BY _id"), objects);
        }
    }
}

// After a download the desktop corrects or deletes a movement; the copy merged again (opening
// the cash base, or the same download) never undoes it. A row changed on both sides keeps the
// desktop's values and is reported once.
TEST(MobileMerge, TheDesktopsCorrectionsSurviveAndConflictsAreReported) {
    struct Case {
        const char* what;
        const char* change;
        QVector<QStringList> expected;
    } cases[] = {
        {"corrected 3", "UPDATE cash SET incoming = '999' WHERE _id = 3", {{"1", "100"}, {"2", "50"}, {"3", "999"}}},
        {"corrected 1", "UPDATE cash SET incoming = '250' WHERE _id = 1", {{"1", "250"}, {"2", "50"}, {"3", "30"}}},
        {"deleted 3", "DELETE FROM cash WHERE _id = 3", {{"1", "100"}, {"2", "50"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        TModuleSQL m(home.path());
        fillBook(m);
        const QString phone = home.file("phone.db");
        sendToPhone(m, phone);
        onPhone(phone, {"INSERT INTO cash (date, incoming) VALUES ('03.02.2024', '30')"});
        placeExchangeCopy(m, phone);
        EXPECT_EQ(mergeMobileCopy(m, MergeCall::Download).conflicts, 0);
        m.FDConnectionCash.db().exec(c.change);
        for (const MergeCall call : {MergeCall::Open, MergeCall::Download}) {
            placeExchangeCopy(m, phone);
            EXPECT_EQ(mergeMobileCopy(m, call).conflicts, 0);
            m.closeAll();
            EXPECT_EQ(test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT _id, incoming FROM cash ORDER BY _id"),
                      c.expected);
        }
    }

    test::TempDir home;
    TModuleSQL m(home.path());
    fillBook(m);
    const QString phone = home.file("phone.db");
    sendToPhone(m, phone);
    onPhone(phone, {"UPDATE cash SET incoming = '111' WHERE _id = 1", "UPDATE cash SET incoming = '55' WHERE _id = 2"});
    m.FDConnectionCash.db().exec("UPDATE cash SET incoming = '222' WHERE _id = 1");
    placeExchangeCopy(m, phone);
    const TMergeOutcome o = mergeMobileCopy(m, MergeCall::Open);
    EXPECT_EQ(o.conflicts, 1);
    EXPECT_EQ(mergeNote(o, MergeCall::Open), "1 запись изменена и на телефоне, и на компьютере: оставлены данные компьютера");
    EXPECT_EQ(conflictNote(3), "3 записи изменены и на телефоне, и на компьютере: оставлены данные компьютера");
    EXPECT_EQ(conflictNote(11), "11 записей изменены и на телефоне, и на компьютере: оставлены данные компьютера");
    m.closeAll();
    EXPECT_EQ(test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT _id, incoming FROM cash ORDER BY _id"),
              (QVector<QStringList>{{"1", "222"}, {"2", "55"}}));
    EXPECT_EQ(mergeMobileCopy(m, MergeCall::Open).conflicts, 0);  // told once
}

// ---------------------------------------------------------------- seeded exchanges against a model

namespace {

// A table of the exchange as the model sees it: the columns it changes, the first one unique to
// a row (a movement's note, a party's name).
struct ModelTable {
    QString table, key;
    QStringList cols;
    bool party;
};

const QList<ModelTable>& modelTables() {
    static const QList<ModelTable> t{
        {"cash", "_id", {"note", "date", "incoming", "customer", "object"}, false},
        {"checks", "id", {"name", "kolvo", "val"}, false},
        {"storage", "id", {"namemat", "kolvo"}, false},
        {"customer", "_id", {"fio", "phone"}, true},
        {"Object", "_id", {"object", "fio"}, true},
    };
    return t;
}
const ModelTable& tableNamed(const QString& n) {
    for (const ModelTable& t : modelTables())
        if (t.table == n)
            return t;
    throw std::logic_error("no such table");
}

using Content = QStringList;                         // values of ModelTable::cols
using Rows = QMap<QString, QMap<int, Content>>;      // table -> row identity -> content
using Keys = QMap<QString, QMap<int, qint64>>;       // table -> row identity -> key in a base

// A base of the phone's as the model knows it: the snapshot mark it carries, its rows, and what
// it holds as the test's own reader sees it (equal texts are equal copies).
struct CopyModel {
    QString mark;
    Rows rows;
    QString content;
};

// One cash base and the exact rule of the exchange over it.
struct BaseModel {
    Rows desk;
    bool agreedExists = false;
    Rows agreed;
    QString lineage;
    QSet<QString> seen;
    QString sentId, sentContent;
    Rows sentRows;
    QList<QPair<QString, QString>> journal;  // customer, object

    struct Outcome {
        bool merged = false;
        int conflicts = 0, kept = 0;
    };

    void promoteSent() {
        agreedExists = true;
        agreed = sentRows;
        lineage = sentId;
        seen.insert(sentContent);
        sentId.clear();
    }

    bool named(const QString& customer, const QString* object, const QPair<QString, QString>& doc) const {
        QList<QPair<QString, QString>> pairs = journal;
        pairs << doc;
        for (const auto& p : pairs)
            if (p.first == customer && (!object || p.second == *object))
                return true;
        for (const Content& c : desk.value("cash"))
            if (c[3] == customer && (!object || c[4] == *object))
                return true;
        if (!object)
            for (const Content& o : desk.value("Object"))
                if (o[1] == customer)
                    return true;
        return false;
    }

    Outcome merge(const CopyModel& copy, MergeCall call, const QPair<QString, QString>& doc) {
        Outcome out;
        if (copy.mark.isEmpty() && copy.content.isEmpty())
            return out;
        if (!copy.mark.isEmpty() && copy.mark == sentId)
            promoteSent();
        enum { Nothing, Merge, Start } way = Nothing;
        if (agreedExists) {
            if (!copy.mark.isEmpty() && copy.mark == lineage)
                way = Merge;
            else if (copy.mark.isEmpty() && lineage.isEmpty() && call == MergeCall::Download)
                way = Merge;
        } else if (call == MergeCall::Download) {
            way = Start;
        }
        if (way == Nothing || seen.contains(copy.content))
            return out;
        out.merged = true;
        seen.insert(copy.content);
        if (way == Start) {
            // The walk starts the exchange again only on a book with movements whose copy holds
            // no row of its own: the copy becomes the agreed state.
            EXPECT_FALSE(desk.value("cash").isEmpty());
            agreedExists = true;
            agreed = copy.rows;
            lineage = copy.mark;
            return out;
        }
        QList<QPair<QString, int>> removals;
        for (const ModelTable& t : modelTables()) {
            auto& d = desk[t.table];
            const auto& p = copy.rows.value(t.table);
            const auto& b = agreed[t.table];
            for (auto it = b.begin(); it != b.end(); ++it) {
                const int uid = it.key();
                const bool hasD = d.contains(uid), hasP = p.contains(uid);
                const bool deskSame = hasD && d[uid] == *it;
                if (!hasP) {
                    if (deskSame)
                        t.party ? removals.append({t.table, uid}) : void(d.remove(uid));
                    else if (hasD)
                        ++out.conflicts;
                } else if (p[uid] != *it) {
                    if (deskSame)
                        d[uid] = p[uid];
                    else if (!hasD || d[uid] != p[uid])
                        ++out.conflicts;
                }
            }
            for (auto it = p.begin(); it != p.end(); ++it)
                if (!b.contains(it.key()))
                    d[it.key()] = *it;
            agreed[t.table] = p;
        }
        // Objects first: a kept object keeps its customer.
        std::stable_sort(removals.begin(), removals.end(),
                         [](const auto& a, const auto& b) { return a.first == "Object" && b.first != "Object"; });
        for (const auto& [table, uid] : removals) {
            const Content c = desk[table][uid];
            const bool isObject = table == "Object";
            if (isObject ? named(c[1], &c[0], doc) : named(c[0], nullptr, doc))
                ++out.kept;
            else
                desk[table].remove(uid);
        }
        return out;
    }
};

// What the walks did, for the record.
QMap<QString, int>& stats() {
    static QMap<QString, int> s;
    return s;
}

// In memory where there is such a folder: the bases are written at every step.
struct Home {
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/vort-merge-XXXXXX")
                                                                          : QDir::tempPath() + "/vort-merge-XXXXXX"};
    QString path() const { return dir.path(); }
    QString file(const QString& n) const { return dir.filePath(n); }
};

// Two cash bases in one folder (they share the exchange copy) and one phone; both sides book,
// correct, rename and delete between uploads (some killed and repeated), downloads (some killed
// and found in place by the next open), opens of either base at any moment, and copies of older
// uploads sent back.
class ExchangeRun {
public:
    ExchangeRun(quint32 seed, int steps) : rnd_(seed), seed_(seed), steps_(steps) {
        QDir().mkpath(homes_[0].file("Sp"));
        for (int i = 0; i < 2; ++i)
            m_[i] = std::make_unique<TModuleSQL>(homes_[i].path());
        // The second base lives beside the first, with a people base and journal of its own.
        m_[1]->setCashBasePath(homes_[0].file("Sp/cashbase2.db"));
    }

    void run() {
        for (active_ = 1; active_ >= 0; --active_) {
            for (int i = 0; i < 2; ++i)
                for (const ModelTable& t : modelTables())
                    addDesk(t);
            upload(true);
        }
        active_ = 0;
        for (int step = 0; step < steps_ && !::testing::Test::HasFatalFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int op = int(rnd_.bounded(30));
            if (op < 8)
                stepDesk();
            else if (op < 16)
                stepPhone();
            else if (op < 18)
                upload(false);
            else if (op < 24)
                download();
            else if (op < 25)
                open(active_);
            else if (op < 26)
                open(1 - active_);
            else if (op < 27)
                oldCopyBack();
            else if (op < 28)
                journal();
            else if (op < 29)
                doc_ = pickPair(model_[active_].desk);
            else
                emptiedAgreedState();
        }
        check(true);
    }

private:
    TModuleSQL& m() { return *m_[active_]; }
    BaseModel& model() { return model_[active_]; }
    QString phonePath() const { return homes_[0].file("phone.db"); }

    QString fresh(const QString& what) { return QString("%1-%2-%3").arg(what).arg(seed_).arg(++counter_); }
    QString pick(const QStringList& pool) { return pool[int(rnd_.bounded(pool.size()))]; }

    // A customer and one of its objects (or none) of the given rows.
    QPair<QString, QString> pickPair(const Rows& rows) {
        const auto objects = rows.value("Object").values();
        if (!objects.isEmpty() && rnd_.bounded(3) != 0) {
            const Content& o = objects[int(rnd_.bounded(objects.size()))];
            return {o[1], o[0]};
        }
        const auto customers = rows.value("customer").values();
        if (!customers.isEmpty())
            return {customers[int(rnd_.bounded(customers.size()))][0], QString()};
        return {"Петров", QString()};
    }

    Content newContent(const ModelTable& t, const QString& side, const Rows& rows) {
        Content c{fresh(side)};
        if (t.table == "cash") {
            const auto p = pickPair(rows);
            c << pick({"05.02.2024", "06.02.2024"}) << pick({"1", "20", "300"}) << p.first << p.second;
        } else if (t.table == "Object") {
            c << pickPair(rows).first;
        } else {
            for (int i = 1; i < t.cols.size(); ++i)
                c << pick({"1", "20", "300", ""});
        }
        return c;
    }

    // Writes a row (null key: the base's own next key); returns the key.
    static qint64 put(SqlDb& db, const ModelTable& t, const Content& c, qint64 key = 0) {
        QStringList names, marks;
        QVariantList values;
        if (key) {
            names << t.key;
            values << key;
            marks << "?";
        }
        for (int i = 0; i < t.cols.size(); ++i) {
            names << t.cols[i];
            values << c[i];
            marks << "?";
        }
        db.exec(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(t.table, names.join(", "), marks.join(", ")), values);
        return db.lastInsertId();
    }
    static void change(SqlDb& db, const ModelTable& t, qint64 key, const Content& c) {
        QStringList sets;
        QVariantList values;
        for (int i = 0; i < t.cols.size(); ++i) {
            sets << t.cols[i] + " = ?";
            values << c[i];
        }
        values << key;
        db.exec(QString("UPDATE %1 SET %2 WHERE %3 = ?").arg(t.table, sets.join(", "), t.key), values);
    }
    static void drop(SqlDb& db, const ModelTable& t, qint64 key) {
        db.exec(QString("DELETE FROM %1 WHERE %2 = ?").arg(t.table, t.key), {key});
    }
    static qint64 keyOf(SqlDb& db, const ModelTable& t, const Content& c) {
        return db.scalar(QString("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.key, t.table, t.cols[0]), {c[0]}).toLongLong();
    }

    // One side's edit: a row added, changed or deleted, or a customer renamed with the objects
    // and movements that name it (as the directory renames). write(table, uid, content or none).
    void edit(Rows& rows, const QString& side, const std::function<void(const ModelTable&, int, const Content*)>& write) {
        const ModelTable& t = modelTables()[int(rnd_.bounded(modelTables().size()))];
        auto& table = rows[t.table];
        const int op = int(rnd_.bounded(4));
        if (op == 0 || table.isEmpty()) {
            const Content c = newContent(t, side, rows);
            table[++uid_] = c;
            return write(t, uid_, &table[uid_]);
        }
        const int uid = table.keys()[int(rnd_.bounded(table.size()))];
        if (op == 3 && t.table == "customer") {
            const QString was = table[uid][0], now = fresh(side);
            table[uid][0] = now;
            write(t, uid, &table[uid]);
            for (const QString& n : {QString("Object"), QString("cash")}) {
                const int col = n == "Object" ? 1 : 3;
                for (auto it = rows[n].begin(); it != rows[n].end(); ++it)
                    if ((*it)[col] == was) {
                        (*it)[col] = now;
                        write(tableNamed(n), it.key(), &*it);
                    }
            }
            return;
        }
        if (op == 1 || op == 3) {
            Content c = table[uid];
            const int col = int(rnd_.bounded(t.cols.size()));
            c[col] = col == 0 ? fresh(side) : pick({"7", "80", "", "06.02.2024"});
            table[uid] = c;
            return write(t, uid, &table[uid]);
        }
        write(t, uid, nullptr);
        table.remove(uid);
    }

    void addDesk(const ModelTable& t) {
        const Content c = newContent(t, "К", model().desk);
        model().desk[t.table][++uid_] = c;
        writeDesk(t, uid_, &model().desk[t.table][uid_]);
    }

    void writeDesk(const ModelTable& t, int uid, const Content* c) {
        writeSide(m().FDConnectionCash.db(), t.party ? &m().FDConnectionPeople.db() : nullptr, t, uid, c,
                  deskKeys_[active_]);
    }

    void stepDesk() { edit(model().desk, "К", [&](const ModelTable& t, int uid, const Content* c) { writeDesk(t, uid, c); }); }

    void stepPhone() {
        SqlDb phone;
        phone.open(phonePath());
        edit(phone_.rows, "Т", [&](const ModelTable& t, int uid, const Content* c) {
            writeSide(phone, nullptr, t, uid, c, phone_.keys);
        });
    }

    // A row written into a base (and the people base for parties) by its key there.
    static void writeSide(SqlDb& db, SqlDb* people, const ModelTable& t, int uid, const Content* c, Keys& keys) {
        if (!keys[t.table].contains(uid)) {
            const qint64 key = put(db, t, *c);
            if (people)
                put(*people, t, *c, key);
            keys[t.table][uid] = key;
            return;
        }
        const qint64 key = keys[t.table][uid];
        if (c) {
            change(db, t, key, *c);
            if (people)
                change(*people, t, key, *c);
        } else {
            drop(db, t, key);
            if (people)
                drop(*people, t, key);
            keys[t.table].remove(uid);
        }
    }

    // What a base file holds, as the test reads it.
    static QString contentOf(const QString& path) {
        SqlDb db;
        db.open(path, true);
        QStringList out;
        for (const ModelTable& t : modelTables())
            for (const QStringList& r : db.rows(QString("SELECT * FROM %1 ORDER BY %2").arg(t.table, t.key)))
                out << t.table + "|" + r.join("|");
        return out.join("\n");
    }

    // The keys the desktop gives the model's rows (found by their unique first column).
    void refreshDeskKeys() {
        Keys& keys = deskKeys_[active_];
        keys.clear();
        for (const ModelTable& t : modelTables())
            for (auto it = model().desk[t.table].begin(); it != model().desk[t.table].end(); ++it) {
                const qint64 k = keyOf(m().FDConnectionCash.db(), t, *it);
                EXPECT_GT(k, 0) << t.table.toStdString() << " " << it->join(",").toStdString();
                keys[t.table][it.key()] = k;
            }
    }

    // "Сохранить кассу для Android": killed before the server took it, after, or not at all;
    // a killed one is mostly repeated.
    void upload(bool whole) {
        const int stop = whole ? 3 : int(rnd_.bounded(4));
        ++stats()[QString("upload stopped at %1").arg(stop)];
        if (stop == 0)
            return;
        const QString snap = homes_[active_].file("snapshot.db");
        QFile::remove(snap);
        const TSnapshot s = prepareSnapshot(m().FDConnectionCash.db(), snap);
        BaseModel& b = model();
        b.sentId = s.id;
        b.sentRows = b.desk;
        b.sentContent = contentOf(snap);
        if (stop >= 2) {
            if (!phone_.mark.isEmpty()) {
                history_ << CopyModel{phone_.mark, phone_.rows, contentOf(phonePath())};
                historyFiles_ << saveAside();
            }
            QFile::remove(phonePath());
            ASSERT_TRUE(QFile::copy(snap, phonePath()));
            phone_.mark = s.id;
            phone_.rows = b.desk;
            refreshDeskKeys();
            phone_.keys = deskKeys_[active_];
        }
        if (stop == 3) {
            confirmSnapshot(m().FDConnectionCash.db(), s.id);
            b.promoteSent();
        } else if (rnd_.bounded(3) != 0) {
            upload(true);
        }
    }

    QString saveAside() {
        const QString p = homes_[0].file(QString("old-%1.db").arg(historyFiles_.size()));
        QFile::copy(phonePath(), p);
        return p;
    }

    // The copy in place merged as the model says, also after a merge killed inside.
    void merge(MergeCall call, const CopyModel& copy) {
        if (call == MergeCall::Download && rnd_.bounded(4) == 0) {
            ++stats()["killed merges"];
            EXPECT_THROW(mergeMobileCopy(m(), call, {doc_.first, doc_.second}, [] { throw AppError("сбой"); }), AppError);
            check(false);
            if (rnd_.bounded(2) == 0)
                return;  // found in place by a later open
        }
        const BaseModel::Outcome want = model().merge(copy, call, doc_);
        const TMergeOutcome got = mergeMobileCopy(m(), call, {doc_.first, doc_.second});
        ++stats()[QString("%1 %2").arg(call == MergeCall::Open ? "open" : "download").arg(int(got.verdict))];
        stats()["conflicts"] += got.conflicts;
        stats()["kept"] += got.keptNamed;
        EXPECT_EQ(got.verdict == CopyVerdict::Merged || got.verdict == CopyVerdict::Adopted ||
                      got.verdict == CopyVerdict::Taken,
                  want.merged)
            << "verdict " << int(got.verdict);
        EXPECT_EQ(got.conflicts, want.conflicts);
        EXPECT_EQ(got.keptNamed, want.kept);
        check(false);
        refreshDeskKeys();
    }

    void placeCopy(const QString& file, const CopyModel& copy) {
        placeExchangeCopy(m(), file);
        inPlace_ = copy;
    }

    void download() {
        const CopyModel copy{phone_.mark, phone_.rows, contentOf(phonePath())};
        placeCopy(phonePath(), copy);
        merge(MergeCall::Download, copy);
    }

    void open(int which) {
        m().closeAll();
        active_ = which;
        merge(MergeCall::Open, inPlace_);
    }

    // A copy of an upload older than the last one (of either base) comes back from the server.
    void oldCopyBack() {
        QList<int> older;
        for (int i = 0; i < history_.size(); ++i)
            if (history_[i].mark != model().lineage && history_[i].mark != model().sentId)
                older << i;
        if (older.isEmpty())
            return download();
        const int i = older[int(rnd_.bounded(older.size()))];
        placeCopy(historyFiles_[i], history_[i]);
        merge(MergeCall::Download, history_[i]);
    }

    void journal() {
        const auto p = pickPair(model().desk);
        m().FDConnectionMyDoc.db().exec("INSERT INTO documents (name, client, object) VALUES ('Смета', ?, ?)",
                                        {p.first, p.second});
        model().journal << p;
    }

    // mobile_sync emptied after an upload the phone corrected: the download that follows
    // starts the exchange again from the copy and brings no second movement.
    void emptiedAgreedState() {
        if (model().desk.value("cash").isEmpty())
            return;
        upload(true);
        SqlDb phone;
        phone.open(phonePath());
        auto& rows = phone_.rows["cash"];
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (rnd_.bounded(2) == 0) {
                (*it)[2] = fresh("9");
                change(phone, tableNamed("cash"), phone_.keys["cash"][it.key()], *it);
            }
        phone.close();
        m().FDConnectionCash.db().exec("DELETE FROM mobile_sync");
        model().agreedExists = false;
        model().agreed.clear();
        model().lineage.clear();
        model().seen.clear();
        download();
    }

    // The active base and its people base against the model; Python's reader at the end.
    void check(bool independent) {
        m().closeAll();
        QStringList sqls, partySqls;
        for (const ModelTable& t : modelTables()) {
            sqls << QString("SELECT %1 FROM %2").arg(t.cols.join(", "), t.table);
            if (t.party)
                partySqls << sqls.last();
        }
        auto read = [&](const QString& base, const QStringList& queries) {
            if (independent)
                return test::pySqliteQueries(base, queries);
            QVector<QVector<QStringList>> out;
            SqlDb db;
            db.open(base, true);
            for (const QString& q : queries)
                out << db.rows(q);
            return out;
        };
        const auto cash = read(m().FDConnectionCash.fileName(), sqls);
        const auto people = read(m().FDConnectionPeople.fileName(), partySqls);
        ASSERT_EQ(cash.size(), modelTables().size());
        int party = 0;
        for (int i = 0; i < modelTables().size(); ++i) {
            const ModelTable& t = modelTables()[i];
            QVector<QStringList> want = model().desk[t.table].values().toVector();
            QVector<QStringList> got = cash[i];
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << t.table.toStdString() << " of base " << active_;
            if (t.party) {
                QVector<QStringList> inPeople = people[party++];
                std::sort(inPeople.begin(), inPeople.end());
                EXPECT_EQ(inPeople, want) << t.table.toStdString() << " in the people base of " << active_;
            }
        }
    }

    QRandomGenerator rnd_;
    quint32 seed_;
    int steps_;
    Home homes_[2];
    std::unique_ptr<TModuleSQL> m_[2];
    BaseModel model_[2];
    Keys deskKeys_[2];
    int active_ = 0;
    struct {
        QString mark;
        Rows rows;
        Keys keys;
    } phone_;
    CopyModel inPlace_;
    QList<CopyModel> history_;
    QStringList historyFiles_;
    QPair<QString, QString> doc_;
    int uid_ = 0, counter_ = 0;
};

} // namespace

// Every merge leaves the active base and its people base as the model says: nothing lost,
// nothing twice, nothing undone, every conflict and every kept party counted.
// VORT_MOBILE_SEEDS and VORT_MOBILE_STEPS run more.
TEST(MobileMerge, RandomExchangesFollowTheModel) {
    const int seeds = qMax(40, qEnvironmentVariableIntValue("VORT_MOBILE_SEEDS"));
    const int steps = qMax(30, qEnvironmentVariableIntValue("VORT_MOBILE_STEPS"));
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExchangeRun(quint32(seed), steps).run();
        if (::testing::Test::HasFailure())
            break;
    }
    for (auto it = stats().begin(); it != stats().end(); ++it)
        ::testing::Test::RecordProperty(it.key().toStdString(), it.value());
}
