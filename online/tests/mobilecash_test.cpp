/*
 * Checks the exchange of the cash book between desktop and phone against a local server, with real
 * base files on both sides. The fixture fills the desktop's bases, builds the commands with
 * scripted answers and counting callbacks, and plays the phone by writing a base where the server
 * stores uploads. A test queues its answers before each command, and sets the server's existence
 * answer before a download that is to go through. Results are read back from the files, sealed or
 * plain, as well as from the messages shown. One test starts another test of this program as a
 * child process and kills it at random moments.
 */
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
    // The folder and the plain copy in it are gone when the function returns.
    QTemporaryDir dir;
    QString plain = path;
    if (basecipher::isEncrypted(path)) {
        plain = dir.filePath("plain.db");
        // The key is fixed here, so a sealed base can be read just when it was sealed with "k1",
        // the fixture's starting key.
        basecipher::decryptTo(path, plain, "k1");
    }
    // Declared after the folder, the base is closed before the folder is removed.
    SqlDb db;
    db.open(plain, true);
    return db.rows(sql);
}

class MobileCashTest : public OnlineStub {
protected:
    test::TempDir home;
    TModuleSQL m{home.path()};
    ScriptedMessages msg;
    // Calls of the afterMerge, clearCustomer and basesChanged callbacks, counted over all commands
    // of one test.
    int merged = 0, cleared = 0, changed = 0;
    // The commands ask for this at run time, so a test can change it between two of them. It also
    // names the server folder in which the phone's base is written.
    QString key = "k1";

    void SetUp() override {
        OnlineStub::SetUp();
        // A skip in the base class returns from its SetUp alone; without this check the bases
        // would be prepared for a test that will not run.
        if (IsSkipped())
            return;
        m.setAccountKey(key);
        SqlDb& cash = m.FDConnectionCash.db();
        cash.exec("INSERT INTO cash (_id, date, incoming, customer) VALUES (1, '01.02.2024', '100', 'Петров')");
        cash.exec("INSERT INTO customer (_id, fio) VALUES (1, 'Петров')");
        // Петров is in both bases from the start, so after a download a second Петров would show
        // that customers were added instead of matched.
        m.FDConnectionPeople.db().exec("INSERT INTO customer (_id, fio) VALUES (1, 'Петров')");
    }

    // Each call builds a new command object, so nothing is carried from one command to the next
    // except what lies in the bases, on the server and in the fixture.
    TMobileCash commands() {
        TMobileCashEnv e;
        e.module = &m;
        e.msg = &msg;
        e.online = [] { return true; };
        e.http = [] { return http(); };
        e.accountKey = [this] { return key; };
        // The work runs at once in the calling thread, so a command has finished when it returns.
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
        // The phone works on the base the desktop sent last, and keeps its mark.
        QString mark;
        // The mark is read before the file is removed below. An existing base must already have
        // the mobile_snapshot table: it comes from the desktop's upload or from an earlier call of
        // this function.
        if (QFileInfo::exists(p)) {
            const auto rows = dump(p, "SELECT id FROM mobile_snapshot");
            mark = rows.isEmpty() ? QString() : rows[0].value(0);
        }
        QFile::remove(p);
        {
            // The inner block closes the base, so the file is complete before it is sealed or
            // served.
            SqlDb db;
            db.open(p);
            for (const QString& sql : m.FDConnectionCashMobail.createStatements())
                db.exec(sql);
            // Row 1 is the desktop's own with 150 in place of 100; row 2 is new. After a merge the
            // desktop should therefore read 150 and 70.
            db.exec("INSERT INTO cash (_id, date, incoming, customer) VALUES (1, '01.02.2024', '150', 'Петров')");
            db.exec("INSERT INTO cash (_id, date, incoming, customer) VALUES (2, '03.02.2024', '70', 'Сидоров')");
            db.exec("INSERT INTO customer (_id, fio) VALUES (1, 'Петров'), (2, 'Сидоров')");
            db.exec("INSERT INTO Object (_id, object, fio) VALUES (1, 'Дача', 'Сидоров')");
            db.exec("INSERT INTO checks (id, name, val) VALUES (1, 'Цемент', '2')");
            db.exec("INSERT INTO storage (id, namemat, kolvo) VALUES (1, 'Гвозди', '3')");
            // With no earlier base on the server there is no mark, and the table is left out
            // altogether.
            if (!mark.isEmpty()) {
                db.exec("CREATE TABLE mobile_snapshot (id TEXT)");
                db.exec("INSERT INTO mobile_snapshot (id) VALUES (?)", {mark});
            }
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
    // Downloaded before the phone sent anything: the server holds what the desktop sent.
    stub().route(paths::existsCashbase, 200, "ok");
    msg.answers = {Answer::Yes};
    commands().loadMobileCash();
    EXPECT_EQ(msg.lastText(), "Сделано\nНа сервере касса, отправленная с компьютера: нового с телефона нет");
    EXPECT_EQ(dump(m.FDConnectionCash.fileName(), "SELECT _id, incoming FROM cash ORDER BY _id"),
              (QVector<QStringList>{{"1", "100"}}));
    // The download above may have run the callbacks too, so the counts start again for the two
    // passes below.
    changed = merged = 0;
    // The same copy downloaded twice: the second time it brings nothing new.
    for (bool sealed : {false, true}) {
        // The second pass writes the same rows and the same mark, now sealed. The file's bytes
        // differ, yet it must be recognised as already loaded.
        serverBase(sealed);
        msg.shown.clear();
        msg.answers = {Answer::Yes};
        commands().loadMobileCash();
        // Taking the last message of an empty list is not allowed, hence the hard stop.
        ASSERT_FALSE(msg.shown.isEmpty());
        EXPECT_EQ(msg.shown.last().text, sealed ? "Сделано\nЭта мобильная касса уже загружена: нового нет" : "Сделано")
            << msg.shown.last().text.toStdString();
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
    // Both callbacks run on each pass, also on the second, which brought nothing new.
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
    // The row gives the exchange copy content of its own, and closing it completes the file before
    // its bytes are taken for comparison.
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
        // The index is tied to the order of the cases above: this fills the body of "not a cash
        // base", which needs a real file to be built first.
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
        // The comparison is byte for byte, so even rewriting the old copy with equal rows would
        // fail.
        EXPECT_EQ(bytesOf(copy), oldCopy) << c.what;
        EXPECT_EQ(bytesOf(m.FDConnectionCash.fileName()), cashBefore) << c.what;
    }
    // Each of the three refused downloads clears the customer once, and none gets as far as the
    // merge.
    EXPECT_EQ(cleared, 3);
    EXPECT_EQ(merged, 0);
}

TEST_F(MobileCashTest, QuestionsAndServerAnswersStopTheDownload) {
    const QString copy = m.FDConnectionCashMobail.fileName();
    m.FDConnectionCashMobail.db();
    m.FDConnectionCashMobail.close();
    const QByteArray before = bytesOf(copy);
    msg.answers = {Answer::No};
    commands().loadMobileCash();
    // The one message is the question itself; after "No" nothing more is shown.
    EXPECT_EQ(msg.shown.size(), 1);
    // The answer must be "ok" as a whole: "not ok" contains it and still means that there is no
    // base.
    stub().route(paths::existsCashbase, 200, "not ok");
    msg.answers = {Answer::Yes};
    commands().loadMobileCash();
    EXPECT_EQ(msg.lastText(), "Отсутствует база кассы на сервере");
    // The right body does not help when the status is 500, and the message differs from that for
    // an absent base.
    stub().route(paths::existsCashbase, 500, "ok");
    msg.answers = {Answer::Yes};
    commands().loadMobileCash();
    EXPECT_EQ(msg.lastText(), "Ошибка запроса к серверу");
    EXPECT_EQ(bytesOf(copy), before);
    // Without a usable key nothing is asked or sent.
    for (const char* k : {"", "no", "a/../b"}) {
        // An empty key, a short one and one with path separators; the last matters because the key
        // serves as a folder name.
        key = k;
        EXPECT_FALSE(commands().available());
        stub().clearRequests();
        msg.shown.clear();
        commands().loadMobileCash();
        commands().postForAndroid();
        // Each of the two commands shows one message and asks no question, so no answers are
        // queued.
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
    // Sending must not close the cash base under the cash book that is using it.
    EXPECT_TRUE(m.FDConnectionCash.connected());
    const QString stored = files() + "/k1/cashbase.db";
    ASSERT_TRUE(basecipher::isEncrypted(stored));
    // The stored file is unsealed in place, so the dump below reads it directly.
    basecipher::decryptFile(stored, key);
    EXPECT_EQ(dump(stored, "SELECT incoming FROM cash"), (QVector<QStringList>{{"100"}}));
    EXPECT_EQ(changed, 1);

    // Status 200 alone is no success: a page in place of the expected answer is reported as a
    // server problem, while the dropped connection further down is reported as a file not sent.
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

namespace {

// The customer that tells which exchange copy lies in place: the old one's or the phone's.
QString exchangeCopyOf(const QString& path) {
    if (!QFileInfo::exists(path))
        return "missing";
    try {
        const auto rows = dump(path, "SELECT fio FROM customer ORDER BY _id");
        // The phone's base brings Сидоров and the prepared old copy holds Старый alone. Any other
        // content, such as a base with Петров alone or with no customers, counts as broken.
        for (const QStringList& r : rows)
            if (r.value(0) == "Сидоров")
                return "new";
        return rows.size() == 1 && rows[0].value(0) == "Старый" ? "old" : "broken";
    } catch (const std::exception&) {
        // A half-written file typically ends up here, because opening or querying it throws.
        return "broken";
    }
}

} // namespace

// Run in a child by the test below: "Загрузить мобильную кассу" into the home folder and from
// the stub named by the environment.
TEST(MobileCashChild, Download) {
    const QString home = qEnvironmentVariable("VORT_MOBILE_CHILD_HOME");
    // In an ordinary run of the tests the variable is not set, and this test has nothing to do.
    if (home.isEmpty())
        GTEST_SKIP() << "run by AKilledDownloadLeavesTheOldCopyOrTheNew";
    TModuleSQL m(home);
    m.setAccountKey("k1");
    ScriptedMessages msg;
    // The child queues no answers, so the download question is answered by this default.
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
        // The step is tied to the second call of wait. A change that adds or removes a wait before
        // the download ends would announce it at the wrong moment, and the kills would no longer
        // be counted correctly.
        if (++calls == 2)
            test::announceStep("downloaded");
    };
    TMobileCash(e).loadMobileCash();
    // The last step is announced after a successful load alone, so the parent never takes its time
    // from a failed run.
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
        // One transaction for all rows keeps the filling quick. 30000 rows of a little over 250
        // characters make about 7.5 MB.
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
    // The child works on the same home, so this process lets go of its bases and leaves them
    // sealed before the first run.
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
        // The old copy is built and sealed beside its place and then renamed over whatever the
        // previous run left there, so the path never holds a half-made file of the test's own
        // making.
        ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(copy).constData()), 0);
    };
    QProcessEnvironment env;
    env.insert("VORT_MOBILE_CHILD_HOME", home.path());
    env.insert("VORT_MOBILE_CHILD_HOST", http().host);
    env.insert("VORT_MOBILE_CHILD_CA", http().caFile);
    const QString child = "MobileCashChild.Download";
    QList<int> times;
    for (int i = 0; i < 3; ++i) {
        // The same base is served every time, so the runs also require that a repeated download
        // still replaces the old copy.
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
            // The watch lives for the child's run alone, so the test's own renaming and copying
            // are not observed. Its counts are taken before it ends.
            const test::ExistenceWatch watch(copy);
            run = test::runChildTest(child, env, at);
            missed += watch.missed();
            looks += watch.looks();
        }
        // Just the kills that hit between the download and the end say something about the
        // replacement. Earlier kills and finished runs are checked as well but not counted.
        if (!run.finished && run.lastStep() == "downloaded")
            ++inside;
        // A sealed old copy is opened the way the next start does.
        const QString shown = copy + ".seen";
        // QFile::copy does not overwrite, so a file left from before would be examined in place of
        // the new one.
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
    // At least 24 of the 40 kills, or 60 %, must hit that stretch; otherwise the test passes
    // without having tried much.
    EXPECT_GE(inside, 24) << "most kills must land after the download";
    RecordProperty("after_download_ms", restMs);
    RecordProperty("kills_inside", inside);
}

namespace {

QStringList cashRows(const QString& base) {
    QStringList out;
    // The keys are left out and the rows sorted, because a merge may give a movement another key;
    // what counts is that each movement is there exactly once.
    for (const QStringList& r : test::pySqliteRows(base, "SELECT date, incoming, note FROM cash"))
        out << r.join(" | ");
    out.sort();
    return out;
}

} // namespace

// Both sides book after one exchange and get the same new key: both movements are kept, under
// keys of their own, through "Загрузить мобильную кассу".
TEST_F(MobileCashTest, MovementsBookedOnBothSidesUnderOneKeyAreBothKept) {
    // Numbers of new movements on each side: equal, more at the desk, more on the phone.
    struct Case {
        int desk, phone;
    } cases[] = {{1, 1}, {2, 1}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 + %2").arg(c.desk).arg(c.phone).toStdString());
        SqlDb& cash = m.FDConnectionCash.db();
        cash.exec("DELETE FROM cash");
        // The note is an empty text and not NULL, which the reader would print as "<null>"; the
        // row therefore reads "01.02.2024 | 100 | ".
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
                // Neither this insert nor the desk's below names a key. Both bases assign it
                // themselves from the same starting rows, which is how the two sides arrive at the
                // same one.
                phone.exec("INSERT INTO cash (date, incoming, note) VALUES ('06.02.2024', ?1, 'PHONE')",
                           {QString::number(333 + i)});
                expected << QString("06.02.2024 | %1 | PHONE").arg(333 + i);
            }
        }
        stub().route(paths::existsCashbase, 200, "ok");
        for (int i = 0; i < c.desk; ++i) {
            // The desk books after sending, so its movements are not in the base the phone works
            // on.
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
        // The independent reader cannot open a sealed base, so the closed file is unsealed into a
        // plain copy and the base itself stays as it is.
        basecipher::decryptTo(m.FDConnectionCash.fileName(), plain, key);
        EXPECT_EQ(cashRows(plain), expected);
        // The open of the cash base finds the same copy in place: nothing changes.
        stock::cash::mergeMobileCopy(m, stock::cash::MergeCall::Open);
        m.FDConnectionCash.close();
        basecipher::decryptTo(m.FDConnectionCash.fileName(), plain, key);
        EXPECT_EQ(cashRows(plain), expected);
    }
}

