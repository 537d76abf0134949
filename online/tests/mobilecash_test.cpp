#include "platform/BaseCipher.h"
#include "platform/FileUtil.h"
#include "platform/tests/KillRun.h"
#include "online/MobileCash.h"
#include "dbstore/ModuleSQL_m.h"
#include "online/tests/OnlineStub.h"
#include "online/tests/PySqlite.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vort;
using namespace vort::online;

namespace {

QByteArray bytesOf(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A base as its rows read: a sealed one (as the bases stay in the home with a key) is opened
// through a plain copy in a temporary folder.
QVector<QStringList> dump(const QString& path, const QString& sql) {
    QTemporaryDir dir;
    QString plain = path;
    if (basecipher::isEncrypted(path)) {
        plain = dir.filePath("plain.db");
        basecipher::decryptTo(path, plain, "k1");
    }
    SqlDb db;
    db.open(plain, true);
    return db.rows(sql);
}

class MobileCashTest : public OnlineStub {
protected:
    test::TempDir home;
    TModuleSQL m{home.path()};
    ScriptedMessages msg;
    int merged = 0, cleared = 0, changed = 0;
    QString key = "k1";

    void SetUp() override {
        OnlineStub::SetUp();
        if (IsSkipped())
            return;
        m.setAccountKey(key);
        SqlDb& cash = m.FDConnectionCash.db();
        cash.exec("INSERT INTO cash (_id, date, incoming, customer) VALUES (1, '01.02.2024', '100', 'Петров')");
        cash.exec("INSERT INTO customer (_id, fio) VALUES (1, 'Петров')");
        m.FDConnectionPeople.db().exec("INSERT INTO customer (_id, fio) VALUES (1, 'Петров')");
    }

    TMobileCash commands() {
        TMobileCashEnv e;
        e.module = &m;
        e.msg = &msg;
        e.online = [] { return true; };
        e.http = [] { return http(); };
        e.accountKey = [this] { return key; };
        e.wait = [](const std::function<void()>& f) { f(); };
        e.afterMerge = [this] { ++merged; };
        e.clearCustomer = [this] { ++cleared; };
        e.basesChanged = [this] { ++changed; };
        return TMobileCash(e);
    }

    // The phone's base on the server: the desktop's as sent, with an edit of row 1, a new row
    // and a new customer.
    QString serverBase(bool sealed) {
        const QString dir = files() + "/" + key;
        QDir().mkpath(dir);
        const QString p = dir + "/cashbase.db";
        QFile::remove(p);
        {
            SqlDb db;
            db.open(p);
            for (const QString& sql : m.FDConnectionCashMobail.createStatements())
                db.exec(sql);
            db.exec("INSERT INTO cash (_id, date, incoming, customer) VALUES (1, '01.02.2024', '150', 'Петров')");
            db.exec("INSERT INTO cash (_id, date, incoming, customer) VALUES (2, '03.02.2024', '70', 'Сидоров')");
            db.exec("INSERT INTO customer (_id, fio) VALUES (1, 'Петров'), (2, 'Сидоров')");
            db.exec("INSERT INTO Object (_id, object, fio) VALUES (1, 'Дача', 'Сидоров')");
            db.exec("INSERT INTO checks (id, name, val) VALUES (1, 'Цемент', '2')");
            db.exec("INSERT INTO storage (id, namemat, kolvo) VALUES (1, 'Гвозди', '3')");
        }
        if (sealed)
            basecipher::encryptFile(p, key);
        stub().route(paths::existsCashbase, 200, "ok");
        return p;
    }
};

} // namespace

TEST_F(MobileCashTest, AValidBaseIsMergedIntoCashAndPeople) {
    // The phone starts from the desktop's base, sent by "Сохранить кассу для Android".
    msg.answers = {Answer::Yes};
    commands().postForAndroid();
    ASSERT_EQ(msg.lastText(), "Готово");
    changed = 0;
    // The same copy downloaded twice: the second time it brings nothing new.
    for (bool sealed : {false, true}) {
        serverBase(sealed);
        msg.shown.clear();
        msg.answers = {Answer::Yes};
        commands().loadMobileCash();
        ASSERT_FALSE(msg.shown.isEmpty());
        EXPECT_EQ(msg.shown.last().text, "Сделано") << msg.shown.last().text.toStdString();
        EXPECT_EQ(msg.shown.last().caption, "Касса загружена");
        const QString cash = m.FDConnectionCash.fileName();
        EXPECT_EQ(dump(cash, "SELECT _id, incoming FROM cash ORDER BY _id"),
                  (QVector<QStringList>{{"1", "150"}, {"2", "70"}}));
        EXPECT_EQ(dump(cash, "SELECT namemat FROM storage"), (QVector<QStringList>{{"Гвозди"}}));
        EXPECT_EQ(dump(cash, "SELECT name FROM checks"), (QVector<QStringList>{{"Цемент"}}));
        EXPECT_EQ(dump(m.FDConnectionPeople.fileName(), "SELECT fio FROM customer ORDER BY _id"),
                  (QVector<QStringList>{{"Петров"}, {"Сидоров"}}));
        EXPECT_EQ(dump(m.FDConnectionPeople.fileName(), "SELECT object FROM Object"),
                  (QVector<QStringList>{{"Дача"}}));
    }
    EXPECT_EQ(merged, 2);
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(QFileInfo::exists(m.FDConnectionCashMobail.fileName() + ".old"));
    // Neither the download nor the old copy stays beside the exchange copy (only the locks of the
    // sealed bases the run holds unsealed).
    QStringList left = QDir(home.file("Sp")).entryList({".*"}, QDir::Files | QDir::Hidden);
    left.removeIf([](const QString& f) { return f.endsWith(".db.lock"); });
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

TEST_F(MobileCashTest, ABadDownloadIsRefusedAndTheOldCopyKept) {
    m.FDConnectionCashMobail.db().exec("INSERT INTO cash (_id, incoming) VALUES (9, '1')");
    m.FDConnectionCashMobail.close();
    const QString copy = m.FDConnectionCashMobail.fileName();
    const QByteArray oldCopy = bytesOf(copy);
    const QString base = serverBase(false);
    const QByteArray whole = bytesOf(base);
    const QByteArray cashBefore = bytesOf(m.FDConnectionCash.fileName());
    struct Case {
        const char* what;
        QByteArray body;
    } cases[] = {{"html page", "<html><body>502 Bad Gateway</body></html>"},
                 {"truncated", whole.left(whole.size() / 2)},
                 {"not a cash base", QByteArray()}};
    {
        // A real SQLite base without the cash tables.
        test::TempDir t;
        SqlDb db;
        db.open(t.file("x.db"));
        db.exec("CREATE TABLE other (a)");
        db.close();
        cases[2].body = bytesOf(t.file("x.db"));
    }
    for (const Case& c : cases) {
        QFile f(base);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.body);
        f.close();
        msg.shown.clear();
        msg.answers = {Answer::Yes};
        commands().loadMobileCash();
        ASSERT_FALSE(msg.shown.isEmpty());
        EXPECT_TRUE(msg.shown.last().text.startsWith("Ошибка при загрузке базы")) << c.what;
        EXPECT_EQ(bytesOf(copy), oldCopy) << c.what;
        EXPECT_EQ(bytesOf(m.FDConnectionCash.fileName()), cashBefore) << c.what;
    }
    EXPECT_EQ(cleared, 3);
    EXPECT_EQ(merged, 0);
}

TEST_F(MobileCashTest, AFailureMidMergeLeavesBothBasesUnchanged) {
    // The state agreed last: an empty phone.
    CompareZakazAndObject(m);
    const QString base = serverBase(false);
    QFile::copy(base, m.FDConnectionCashMobail.fileName() + ".new");
    m.FDConnectionCashMobail.close();
    QFile::remove(m.FDConnectionCashMobail.fileName());
    QFile::rename(m.FDConnectionCashMobail.fileName() + ".new", m.FDConnectionCashMobail.fileName());
    const QString cash = m.FDConnectionCash.fileName(), people = m.FDConnectionPeople.fileName();
    m.FDConnectionCash.close();
    m.FDConnectionPeople.close();
    const auto cashRows = dump(cash, "SELECT * FROM cash ORDER BY _id");
    const auto cashCols = dump(cash, "SELECT name FROM pragma_table_info('customer')");
    const auto peopleRows = dump(people, "SELECT * FROM customer ORDER BY _id");
    EXPECT_THROW(CompareZakazAndObject(m, [] { throw AppError("сбой"); }), AppError);
    EXPECT_EQ(dump(cash, "SELECT * FROM cash ORDER BY _id"), cashRows);
    EXPECT_EQ(dump(cash, "SELECT name FROM pragma_table_info('customer')"), cashCols);
    EXPECT_EQ(dump(people, "SELECT * FROM customer ORDER BY _id"), peopleRows);
    // The same merge without the failure goes through: the phone's two rows join the desktop's
    // (its row 1 is new on the phone, as the desktop's row 1 is new on the desktop).
    CompareZakazAndObject(m);
    EXPECT_EQ(dump(cash, "SELECT count(*) FROM cash"), (QVector<QStringList>{{"3"}}));
}

TEST_F(MobileCashTest, AnOldCashBaseGainsItsColumnsWithoutAnExchangeCopy) {
    const QString cash = m.FDConnectionCash.fileName();
    m.FDConnectionCash.close();
    QFile::remove(cash);
    {
        SqlDb db;
        db.open(cash);
        db.exec("CREATE TABLE cash (_id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT, incoming TEXT)");
        db.exec("CREATE TABLE customer (_id INTEGER PRIMARY KEY AUTOINCREMENT, fio TEXT)");
        db.exec("INSERT INTO cash (_id, incoming) VALUES (4, '5')");
    }
    QFile::remove(m.FDConnectionCashMobail.fileName());
    CompareZakazAndObject(m);
    EXPECT_TRUE(QFileInfo::exists(m.FDConnectionCashMobail.fileName()));
    // The plain base found in the home was sealed before use.
    EXPECT_TRUE(basecipher::isEncrypted(cash));
    EXPECT_EQ(dump(cash, "SELECT name FROM pragma_table_info('cash') WHERE name = 'cheki'").size(), 1);
    for (const char* c : {"Region", "fax", "numroom"})
        EXPECT_EQ(dump(cash, QString("SELECT name FROM pragma_table_info('customer') WHERE name = '%1'").arg(c)).size(), 1)
            << c;
    EXPECT_EQ(dump(cash, "SELECT _id, incoming FROM cash"), (QVector<QStringList>{{"4", "5"}}));
}

TEST_F(MobileCashTest, QuestionsAndServerAnswersStopTheDownload) {
    const QString copy = m.FDConnectionCashMobail.fileName();
    m.FDConnectionCashMobail.db();
    m.FDConnectionCashMobail.close();
    const QByteArray before = bytesOf(copy);
    msg.answers = {Answer::No};
    commands().loadMobileCash();
    EXPECT_EQ(msg.shown.size(), 1);
    stub().route(paths::existsCashbase, 200, "not ok");
    msg.answers = {Answer::Yes};
    commands().loadMobileCash();
    EXPECT_EQ(msg.lastText(), "Отсутствует база кассы на сервере");
    stub().route(paths::existsCashbase, 500, "ok");
    msg.answers = {Answer::Yes};
    commands().loadMobileCash();
    EXPECT_EQ(msg.lastText(), "Ошибка запроса к серверу");
    EXPECT_EQ(bytesOf(copy), before);
    // Without a usable key nothing is asked or sent.
    for (const char* k : {"", "no", "a/../b"}) {
        key = k;
        EXPECT_FALSE(commands().available());
        stub().clearRequests();
        msg.shown.clear();
        commands().loadMobileCash();
        commands().postForAndroid();
        ASSERT_EQ(msg.shown.size(), 2);
        EXPECT_TRUE(msg.shown[0].text.startsWith("Обмен с мобильной кассой возможен только с ключом"));
        EXPECT_TRUE(stub().requests().isEmpty());
    }
}

TEST_F(MobileCashTest, UploadSendsASealedSnapshotOfTheLiveBase) {
    m.FDConnectionCash.db();  // open, as in the cash book
    msg.answers = {Answer::Yes};
    commands().postForAndroid();
    EXPECT_EQ(msg.lastText(), "Готово");
    EXPECT_EQ(msg.shown.last().caption, "База загружена на сервер");
    EXPECT_TRUE(m.FDConnectionCash.connected());
    const QString stored = files() + "/k1/cashbase.db";
    ASSERT_TRUE(basecipher::isEncrypted(stored));
    basecipher::decryptFile(stored, key);
    EXPECT_EQ(dump(stored, "SELECT incoming FROM cash"), (QVector<QStringList>{{"100"}}));
    EXPECT_EQ(changed, 1);

    stub().route(paths::postCashbase, 200, "<html>Ошибка</html>");
    msg.answers = {Answer::Yes};
    commands().postForAndroid();
    EXPECT_EQ(msg.lastText(), "Касса не загружена");
    EXPECT_EQ(msg.shown.last().caption, "Проблема с сервером");
    vort::test::HttpsStub::Route drop;
    drop.drop = true;
    stub().route(paths::postCashbase, drop);
    msg.answers = {Answer::Yes};
    commands().postForAndroid();
    EXPECT_EQ(msg.lastText(), "Файл не отправлен");
}

// A phone row whose key holds a different desktop party is added under a key free in every base,
// never written over it; merging the same copy again, or a fresh download of it, adds nothing more.
TEST_F(MobileCashTest, APhonePartyNeverOverwritesADifferentDesktopPartyOfItsKey) {
    SqlDb& people = m.FDConnectionPeople.db();
    SqlDb& cash = m.FDConnectionCash.db();
    people.exec("INSERT INTO customer (_id, fio) VALUES (2, 'Петров-2')");
    cash.exec("INSERT INTO customer (_id, fio) VALUES (2, 'Петров-2')");
    people.exec("UPDATE customer SET fio = 'Иванов' WHERE _id = 1");
    cash.exec("UPDATE customer SET fio = 'Иванов' WHERE _id = 1");
    people.exec("INSERT INTO Object (_id, object, fio) VALUES (1, 'Квартира', 'Петров-2')");
    cash.exec("INSERT INTO Object (_id, object, fio) VALUES (1, 'Квартира', 'Петров-2')");
    cash.exec("INSERT INTO cash (_id, incoming, customer, object) VALUES (5, '900', 'Петров-2', 'Квартира')");
    auto phoneCopy = [&] {
        const QString copy = m.FDConnectionCashMobail.fileName();
        m.FDConnectionCashMobail.close();
        QFile::remove(copy);
        SqlDb db;
        db.open(copy);
        for (const QString& sql : m.FDConnectionCashMobail.createStatements())
            db.exec(sql);
        db.exec("INSERT INTO customer (_id, fio) VALUES (1, 'Иванов'), (2, 'Сидоров')");
        db.exec("INSERT INTO Object (_id, object, fio) VALUES (1, 'Дача', 'Сидоров')");
    };
    // The state agreed last: an empty phone.
    CompareZakazAndObject(m);
    phoneCopy();
    m.FDConnectionPeople.close();
    m.FDConnectionCash.close();
    CompareZakazAndObject(m);
    const QVector<QStringList> customers{{"1", "Иванов"}, {"2", "Петров-2"}, {"3", "Сидоров"}};
    const QVector<QStringList> objects{{"1", "Квартира", "Петров-2"}, {"2", "Дача", "Сидоров"}};
    auto check = [&] {
        SqlDb& p = m.FDConnectionPeople.db();
        SqlDb& c = m.FDConnectionCash.db();
        EXPECT_EQ(p.rows("SELECT _id, fio FROM customer ORDER BY _id"), customers);
        EXPECT_EQ(c.rows("SELECT _id, fio FROM customer ORDER BY _id"), customers);
        EXPECT_EQ(p.rows("SELECT _id, object, fio FROM Object ORDER BY _id"), objects);
        EXPECT_EQ(c.rows("SELECT _id, object, fio FROM Object ORDER BY _id"), objects);
        EXPECT_EQ(c.rows("SELECT customer, object FROM cash WHERE _id = 5"),
                  (QVector<QStringList>{{"Петров-2", "Квартира"}}));
        m.FDConnectionPeople.close();
        m.FDConnectionCash.close();
    };
    check();
    CompareZakazAndObject(m);
    check();
    phoneCopy();
    CompareZakazAndObject(m);
    check();
}

namespace {

// The customer that tells which exchange copy lies in place: the old one's or the phone's.
QString exchangeCopyOf(const QString& path) {
    if (!QFileInfo::exists(path))
        return "missing";
    try {
        const auto rows = dump(path, "SELECT fio FROM customer ORDER BY _id");
        for (const QStringList& r : rows)
            if (r.value(0) == "Сидоров")
                return "new";
        return rows.size() == 1 && rows[0].value(0) == "Старый" ? "old" : "broken";
    } catch (const std::exception&) {
        return "broken";
    }
}

} // namespace

// Run in a child by the test below: "Загрузить мобильную кассу" into the home folder and from
// the stub named by the environment.
TEST(MobileCashChild, Download) {
    const QString home = qEnvironmentVariable("VORT_MOBILE_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by AKilledDownloadLeavesTheOldCopyOrTheNew";
    TModuleSQL m(home);
    m.setAccountKey("k1");
    ScriptedMessages msg;
    msg.defaultAnswer = Answer::Yes;
    TMobileCashEnv e;
    e.module = &m;
    e.msg = &msg;
    e.online = [] { return true; };
    e.http = [] {
        HttpSettings h;
        h.host = qEnvironmentVariable("VORT_MOBILE_CHILD_HOST");
        h.caFile = qEnvironmentVariable("VORT_MOBILE_CHILD_CA");
        return h;
    };
    e.accountKey = [] { return QStringLiteral("k1"); };
    int calls = 0;
    // The kills aim at what follows the download: check, replacement and merge.
    e.wait = [&](const std::function<void()>& f) {
        f();
        if (++calls == 2)
            test::announceStep("downloaded");
    };
    TMobileCash(e).loadMobileCash();
    ASSERT_EQ(msg.shown.last().caption, "Касса загружена") << msg.shown.last().text.toStdString();
    test::announceStep("done");
}

TEST_F(MobileCashTest, AKilledDownloadLeavesTheOldCopyOrTheNew) {
    // A large sealed download, so that its check and replacement take long enough to be hit.
    const QString served = serverBase(false);
    {
        SqlDb db;
        db.open(served);
        db.exec("CREATE TABLE filler (t TEXT)");
        SqlTransaction tr(db);
        SqlStmt ins = db.prepare("INSERT INTO filler VALUES (?)");
        const QString pad(250, QLatin1Char('x'));
        for (int i = 0; i < 30000; ++i) {
            ins.bind(1, pad + QString::number(i));
            ins.exec();
            ins.reset();
        }
        tr.commit();
    }
    basecipher::encryptFile(served, key);
    const QString copy = m.FDConnectionCashMobail.fileName();
    m.closeAll();
    m.encryptCashBases();
    auto writeOldCopy = [&] {
        const QString tmp = fileutil::tempPathFor(copy) + "-making";
        {
            SqlDb db;
            db.open(tmp);
            for (const QString& sql : m.FDConnectionCashMobail.createStatements())
                db.exec(sql);
            db.exec("INSERT INTO customer (_id, fio) VALUES (7, 'Старый')");
        }
        basecipher::encryptFile(tmp, key);
        ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(copy).constData()), 0);
    };
    QProcessEnvironment env;
    env.insert("VORT_MOBILE_CHILD_HOME", home.path());
    env.insert("VORT_MOBILE_CHILD_HOST", http().host);
    env.insert("VORT_MOBILE_CHILD_CA", http().caFile);
    const QString child = "MobileCashChild.Download";
    QList<int> times;
    for (int i = 0; i < 3; ++i) {
        writeOldCopy();
        const test::ChildRun whole = test::runChildTest(child, env);
        ASSERT_TRUE(whole.finished);
        ASSERT_EQ(exchangeCopyOf(copy), "new");
        times << whole.msOf("done");
    }
    std::sort(times.begin(), times.end());
    // The quickest whole run: a loaded machine only makes the later ones slower.
    const int restMs = qMax(1, times[0] * 9 / 10);
    int inside = 0;
    // Besides the kills, the file is watched while the children run: it never goes missing.
    long long missed = 0, looks = 0;
    for (int i = 0; i < 40; ++i) {
        writeOldCopy();
        const int at = int(QRandomGenerator::global()->bounded(restMs));
        test::ChildRun run;
        {
            const test::ExistenceWatch watch(copy);
            run = test::runChildTest(child, env, at);
            missed += watch.missed();
            looks += watch.looks();
        }
        if (!run.finished && run.lastStep() == "downloaded")
            ++inside;
        // A sealed old copy is opened the way the next start does.
        const QString shown = copy + ".seen";
        QFile::remove(shown);
        QFile::copy(copy, shown);
        if (basecipher::isEncrypted(shown))
            basecipher::decryptFile(shown, key);
        const QString gen = exchangeCopyOf(shown);
        EXPECT_TRUE(gen == "old" || gen == "new") << "kill at " << at << " ms: the exchange copy is "
                                                  << gen.toStdString();
        QFile::remove(shown);
    }
    EXPECT_EQ(missed, 0) << "missing in " << missed << " of " << looks << " looks";
    EXPECT_GE(inside, 24) << "most kills must land after the download";
    RecordProperty("after_download_ms", restMs);
    RecordProperty("kills_inside", inside);
}

// ---------------------------------------------------------------- the merge against the agreed state

namespace {

// The phone's side of an exchange: its own base file.
QString sendToPhone(TModuleSQL& m, const QString& phone) {
    QFile::remove(phone);
    m.FDConnectionCash.db().backupTo(phone);
    recordAgreedState(m.FDConnectionCash.db(), agreedRowsOf(phone));
    dropAgreedState(phone);
    return phone;
}

// The phone's base put in place as the exchange copy (what a download stores).
void placeExchangeCopy(TModuleSQL& m, const QString& phone) {
    const QString copy = m.FDConnectionCashMobail.fileName();
    m.FDConnectionCashMobail.close();
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(phone, copy));
}

QStringList cashRows(const QString& base) {
    QStringList out;
    for (const QStringList& r : test::pySqliteRows(base, "SELECT date, incoming, note FROM cash"))
        out << r.join(" | ");
    out.sort();
    return out;
}

} // namespace

// Both sides book after one exchange and get the same new key: both movements are kept, under
// keys of their own, through "Загрузить мобильную кассу".
TEST_F(MobileCashTest, MovementsBookedOnBothSidesUnderOneKeyAreBothKept) {
    struct Case {
        int desk, phone;
    } cases[] = {{1, 1}, {2, 1}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 + %2").arg(c.desk).arg(c.phone).toStdString());
        SqlDb& cash = m.FDConnectionCash.db();
        cash.exec("DELETE FROM cash");
        cash.exec("INSERT INTO cash (_id, date, incoming, note, customer) VALUES (1, '01.02.2024', '100', '', 'Петров')");
        msg.answers = {Answer::Yes};
        commands().postForAndroid();
        ASSERT_EQ(msg.lastText(), "Готово");
        // The phone takes what was sent and books.
        const QString served = files() + "/k1/cashbase.db";
        basecipher::decryptFile(served, key);
        QStringList expected{"01.02.2024 | 100 | "};
        {
            SqlDb phone;
            phone.open(served);
            for (int i = 0; i < c.phone; ++i) {
                phone.exec("INSERT INTO cash (date, incoming, note) VALUES ('06.02.2024', ?1, 'PHONE')",
                           {QString::number(333 + i)});
                expected << QString("06.02.2024 | %1 | PHONE").arg(333 + i);
            }
        }
        stub().route(paths::existsCashbase, 200, "ok");
        for (int i = 0; i < c.desk; ++i) {
            m.FDConnectionCash.db().exec("INSERT INTO cash (date, incoming, note) VALUES ('05.02.2024', ?1, 'DESK')",
                                         {QString::number(777 + i)});
            expected << QString("05.02.2024 | %1 | DESK").arg(777 + i);
        }
        expected.sort();
        msg.answers = {Answer::Yes};
        commands().loadMobileCash();
        EXPECT_EQ(msg.lastText(), "Сделано");
        m.FDConnectionCash.close();
        QTemporaryDir dir;
        const QString plain = dir.filePath("cash.db");
        basecipher::decryptTo(m.FDConnectionCash.fileName(), plain, key);
        EXPECT_EQ(cashRows(plain), expected);
        // The open of the cash base merges the same copy again: nothing changes.
        CompareZakazAndObject(m);
        m.FDConnectionCash.close();
        basecipher::decryptTo(m.FDConnectionCash.fileName(), plain, key);
        EXPECT_EQ(cashRows(plain), expected);
    }
}

// After a download the desktop corrects or deletes a movement; the stale exchange copy merged
// again (opening the cash base, or the same download) never undoes it. A row changed on both
// sides keeps the desktop's values and is reported.
TEST(MobileCashMerge, TheDesktopsCorrectionsSurviveTheStaleCopyAndConflictsAreReported) {
    struct Case {
        const char* what;
        const char* change;
        QStringList expected;
    } cases[] = {
        {"corrected 2", "UPDATE cash SET incoming = '999' WHERE _id = 2", {"1 | 100", "2 | 999"}},
        {"corrected 1", "UPDATE cash SET incoming = '250' WHERE _id = 1", {"1 | 250", "2 | 50"}},
        {"deleted 2", "DELETE FROM cash WHERE _id = 2", {"1 | 100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        TModuleSQL m(home.path());
        m.FDConnectionCash.db().exec("INSERT INTO cash (_id, date, incoming) VALUES (1, '01.02.2024', '100')");
        const QString phone = sendToPhone(m, home.file("phone.db"));
        {
            SqlDb p;
            p.open(phone);
            p.exec("INSERT INTO cash (date, incoming) VALUES ('02.02.2024', '50')");
        }
        placeExchangeCopy(m, phone);
        EXPECT_EQ(CompareZakazAndObject(m), 0);
        m.FDConnectionCash.db().exec(c.change);
        m.FDConnectionCash.close();
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(CompareZakazAndObject(m), 0);
            QStringList got;
            for (const QStringList& r : test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT _id, incoming FROM cash ORDER BY _id"))
                got << r.join(" | ");
            EXPECT_EQ(got, c.expected);
            placeExchangeCopy(m, phone);
        }
    }

    // Row 1 changed on both sides: the desktop's stays, once reported; the phone's own change of
    // row 2 comes in.
    test::TempDir home;
    TModuleSQL m(home.path());
    m.FDConnectionCash.db().exec("INSERT INTO cash (_id, date, incoming) VALUES (1, '01.02.2024', '100'), "
                                 "(2, '02.02.2024', '50')");
    const QString phone = sendToPhone(m, home.file("phone.db"));
    {
        SqlDb p;
        p.open(phone);
        p.exec("UPDATE cash SET incoming = '111' WHERE _id = 1");
        p.exec("UPDATE cash SET incoming = '55' WHERE _id = 2");
    }
    m.FDConnectionCash.db().exec("UPDATE cash SET incoming = '222' WHERE _id = 1");
    placeExchangeCopy(m, phone);
    const int conflicts = CompareZakazAndObject(m);
    EXPECT_EQ(conflicts, 1);
    EXPECT_EQ(conflictNote(conflicts), "1 запись изменена и на телефоне, и на компьютере: оставлены данные компьютера");
    EXPECT_EQ(conflictNote(3), "3 записи изменены и на телефоне, и на компьютере: оставлены данные компьютера");
    EXPECT_EQ(conflictNote(11), "11 записей изменены и на телефоне, и на компьютере: оставлены данные компьютера");
    EXPECT_EQ(test::pySqliteRows(m.FDConnectionCash.fileName(), "SELECT _id, incoming FROM cash ORDER BY _id"),
              (QVector<QStringList>{{"1", "222"}, {"2", "55"}}));
    EXPECT_EQ(CompareZakazAndObject(m), 0);  // told once
}

// ---------------------------------------------------------------- seeded exchanges against a model

namespace {

// A table of the exchange as the model sees it: the columns it changes, the first one unique to
// a row (a movement's note, a party's name), and whether the people base holds it too.
struct ModelTable {
    const char* table;
    const char* key;
    QStringList cols;
    bool party;
};

const QList<ModelTable>& modelTables() {
    static const QList<ModelTable> t{
        {"cash", "_id", {"note", "date", "incoming", "customer"}, false},
        {"checks", "id", {"name", "kolvo", "val"}, false},
        {"storage", "id", {"namemat", "kolvo"}, false},
        {"customer", "_id", {"fio", "phone"}, true},
        {"Object", "_id", {"object", "fio"}, true},
    };
    return t;
}

using Content = QStringList;  // values of ModelTable::cols

// One side's rows of every table by their key, and the exact rule the merge must follow.
struct ExchangeModel {
    // table -> uid -> content, for the desktop, the phone and the state agreed last.
    QMap<QString, QMap<int, Content>> desk, phone, agreed;
    QMap<QString, QMap<int, qint64>> phoneKey;
    int conflicts = 0;

    void merge() {
        conflicts = 0;
        for (const ModelTable& t : modelTables()) {
            auto& d = desk[t.table];
            auto& p = phone[t.table];
            auto& b = agreed[t.table];
            for (auto it = b.begin(); it != b.end(); ++it) {
                const int uid = it.key();
                const bool hasD = d.contains(uid), hasP = p.contains(uid);
                const bool deskSame = hasD && d[uid] == *it;
                if (!hasP) {
                    if (deskSame)
                        d.remove(uid);
                    else if (hasD)
                        ++conflicts;
                } else if (p[uid] != *it) {
                    if (deskSame)
                        d[uid] = p[uid];
                    else if (!hasD || d[uid] != p[uid])
                        ++conflicts;
                }
            }
            for (auto it = p.begin(); it != p.end(); ++it)
                if (!b.contains(it.key()))
                    d[it.key()] = *it;
            b = p;
        }
    }
};

class ExchangeRun {
public:
    ExchangeRun(quint32 seed) : rnd_(seed), seed_(seed), m_(home_.path()) {}

    void run() {
        // A start: some rows on the desktop, sent to the phone.
        for (int i = 0; i < 3; ++i)
            for (const ModelTable& t : modelTables())
                addDesk(t);
        upload();
        const int rounds = 3 + int(rnd_.bounded(3));
        for (int r = 0; r < rounds; ++r) {
            SCOPED_TRACE("round " + std::to_string(r));
            for (int i = int(rnd_.bounded(6)); i > 0; --i)
                stepDesk();
            for (int i = int(rnd_.bounded(6)); i > 0; --i)
                stepPhone();
            if (rnd_.bounded(5) == 0) {
                upload();
                continue;
            }
            placeExchangeCopy(m_, phonePath());
            if (rnd_.bounded(3) == 0) {
                // Killed inside the merge: nothing of it stays.
                EXPECT_THROW(CompareZakazAndObject(m_, [] { throw AppError("сбой"); }), AppError);
                check(false);
            }
            model_.merge();
            EXPECT_EQ(CompareZakazAndObject(m_), model_.conflicts);
            check(true);
            if (rnd_.bounded(3) == 0) {
                // The next open of the cash base merges the same copy again.
                EXPECT_EQ(CompareZakazAndObject(m_), 0);
                check(false);
            }
        }
        check(false, true);
    }

private:
    QString phonePath() const { return home_.file("phone.db"); }

    QString fresh(const QString& what) { return QString("%1-%2-%3").arg(what).arg(seed_).arg(++counter_); }
    QString pick(const QStringList& pool) { return pool[int(rnd_.bounded(pool.size()))]; }

    Content newContent(const ModelTable& t, const QString& side) {
        Content c{fresh(side)};
        for (int i = 1; i < t.cols.size(); ++i)
            c << pick({"1", "20", "300", "", "Петров", "05.02.2024"});
        return c;
    }

    // Writes a row into the given base (null key: the base's own next key); returns the key.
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

    // The desktop's key of a row, found by its unique first column.
    qint64 deskKey(const ModelTable& t, const Content& c) {
        return m_.FDConnectionCash.db()
            .scalar(QString("SELECT %1 FROM %2 WHERE %3 = ?").arg(t.key, t.table, t.cols[0]), {c[0]})
            .toLongLong();
    }

    void addDesk(const ModelTable& t) {
        const Content c = newContent(t, "К");
        const qint64 key = put(m_.FDConnectionCash.db(), t, c);
        if (t.party)
            put(m_.FDConnectionPeople.db(), t, c, key);
        model_.desk[t.table][++uid_] = c;
    }

    void stepDesk() {
        const ModelTable& t = modelTables()[int(rnd_.bounded(modelTables().size()))];
        auto& rows = model_.desk[t.table];
        const int op = int(rnd_.bounded(3));
        if (op == 0 || rows.isEmpty())
            return addDesk(t);
        const int uid = rows.keys()[int(rnd_.bounded(rows.size()))];
        const qint64 key = deskKey(t, rows[uid]);
        ASSERT_GT(key, 0);
        if (op == 1) {
            Content c = rows[uid];
            const int col = int(rnd_.bounded(t.cols.size()));
            c[col] = col == 0 ? fresh("К") : pick({"7", "80", "Сидоров", "", "06.02.2024"});
            change(m_.FDConnectionCash.db(), t, key, c);
            if (t.party)
                change(m_.FDConnectionPeople.db(), t, key, c);
            rows[uid] = c;
        } else {
            drop(m_.FDConnectionCash.db(), t, key);
            if (t.party)
                drop(m_.FDConnectionPeople.db(), t, key);
            rows.remove(uid);
        }
    }

    void stepPhone() {
        const ModelTable& t = modelTables()[int(rnd_.bounded(modelTables().size()))];
        auto& rows = model_.phone[t.table];
        SqlDb phone;
        phone.open(phonePath());
        const int op = int(rnd_.bounded(3));
        if (op == 0 || rows.isEmpty()) {
            const Content c = newContent(t, "Т");
            rows[++uid_] = c;
            model_.phoneKey[t.table][uid_] = put(phone, t, c);
            return;
        }
        const int uid = rows.keys()[int(rnd_.bounded(rows.size()))];
        const qint64 key = model_.phoneKey[t.table][uid];
        if (op == 1) {
            Content c = rows[uid];
            const int col = int(rnd_.bounded(t.cols.size()));
            c[col] = col == 0 ? fresh("Т") : pick({"9", "90", "Иванов", "", "07.02.2024"});
            change(phone, t, key, c);
            rows[uid] = c;
        } else {
            drop(phone, t, key);
            rows.remove(uid);
        }
    }

    // "Сохранить кассу для Android" and the phone taking it.
    void upload() {
        sendToPhone(m_, phonePath());
        model_.phone = model_.agreed = model_.desk;
        model_.phoneKey.clear();
        for (const ModelTable& t : modelTables())
            for (auto it = model_.desk[t.table].begin(); it != model_.desk[t.table].end(); ++it)
                model_.phoneKey[t.table][it.key()] = deskKey(t, *it);
    }

    // The bases as another reader sees them against the model.
    void check(bool afterMerge, bool independent = false) {
        SCOPED_TRACE(afterMerge ? "after the merge" : "unchanged");
        m_.closeAll();
        QStringList sqls, partySqls;
        for (const ModelTable& t : modelTables()) {
            sqls << QString("SELECT %1 FROM %2").arg(t.cols.join(", "), t.table);
            if (t.party)
                partySqls << sqls.last();
        }
        // Python's reader at the end of a run; ours in between, to keep the run short.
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
        const auto cash = read(m_.FDConnectionCash.fileName(), sqls);
        const auto people = read(m_.FDConnectionPeople.fileName(), partySqls);
        ASSERT_EQ(cash.size(), modelTables().size());
        ASSERT_EQ(people.size(), partySqls.size());
        int party = 0;
        for (int i = 0; i < modelTables().size(); ++i) {
            const ModelTable& t = modelTables()[i];
            QVector<QStringList> want = model_.desk[t.table].values().toVector();
            QVector<QStringList> got = cash[i];
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << t.table;
            if (t.party) {
                QVector<QStringList> inPeople = people[party++];
                std::sort(inPeople.begin(), inPeople.end());
                EXPECT_EQ(inPeople, want) << t.table << " in the people base";
            }
        }
    }

    // In memory where there is such a folder: the bases are written at every step.
    struct Home {
        QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/vort-merge-XXXXXX")
                                                                              : QDir::tempPath() + "/vort-merge-XXXXXX"};
        QString path() const { return dir.path(); }
        QString file(const QString& n) const { return dir.filePath(n); }
    };
    QRandomGenerator rnd_;
    quint32 seed_;
    Home home_;
    TModuleSQL m_;
    ExchangeModel model_;
    int uid_ = 0, counter_ = 0;
};

} // namespace

// Both sides book, correct and delete at random between exchanges; every merge (also one
// killed and repeated, and the same copy merged again) leaves the desktop as the model says:
// nothing lost, nothing twice, nothing undone, every conflict counted. VORT_MOBILE_SEEDS runs more.
TEST(MobileCashMerge, RandomExchangesFollowTheModel) {
    const int seeds = qMax(30, qEnvironmentVariableIntValue("VORT_MOBILE_SEEDS"));
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ExchangeRun(quint32(seed)).run();
        if (HasFailure())
            break;
    }
}
