// The cash, mobile-cash and mail bases: sealed with the account key in the home at every moment,
// worked on through a plain copy in the private runtime folder.
#include "platform/BaseCipher.h"
#include "platform/ExitSignals.h"
#include "platform/RuntimeDir.h"
#include "platform/tests/KillRun.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(BaseEncryption, CashBaseSealedAtExitAndReadWithTheKey) {
    vort::test::TempDir home;
    const QString cash = home.path() + "/Sp/cashbase.db";
    {
        TModuleSQL m(home.path());
        m.setAccountKey("user42");
        m.FDConnectionCash.db().exec(QStringLiteral("INSERT INTO cash (note) VALUES (?1)"), {QStringLiteral("аванс")});
        // Sealed in the home while connected; the plain copy is the owner's alone, outside it.
        EXPECT_TRUE(vort::basecipher::isEncrypted(cash));
        const QString work = m.FDConnectionCash.workFileName();
        EXPECT_TRUE(vort::isSqliteFile(work));
        EXPECT_FALSE(work.startsWith(home.path()));
        EXPECT_EQ(QFile::permissions(work) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_EQ(QFile::permissions(QFileInfo(work).absolutePath()) & 0077, QFile::Permissions());
        m.closeAll();
        EXPECT_FALSE(QFileInfo::exists(work));
        m.encryptCashBases();
    }
    EXPECT_TRUE(vort::basecipher::isEncrypted(cash));
    EXPECT_FALSE(bytesOf(cash).contains("user42"));
    {
        TModuleSQL m(home.path());
        m.setAccountKey("user42");
        EXPECT_EQ(m.FDConnectionCash.db().scalar(QStringLiteral("SELECT note FROM cash")).toString(), QStringLiteral("аванс"));
    }
}

TEST(BaseEncryption, WrongOrMissingKeyRefusedFileUntouched) {
    vort::test::TempDir home;
    const QString cash = home.path() + "/Sp/cashbase.db";
    {
        TModuleSQL m(home.path());
        m.setAccountKey("right");
        m.FDConnectionCash.open();
        m.closeAll();
        m.encryptCashBases();
    }
    const QByteArray sealed = bytesOf(cash);
    for (const char* key : {"wrong", "", "no"}) {
        SCOPED_TRACE(key);
        TModuleSQL m(home.path());
        m.setAccountKey(key);
        try {
            m.FDConnectionCash.open();
            FAIL() << "opened";
        } catch (const vort::AppError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("cashbase.db"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("right")));
        }
        EXPECT_FALSE(m.FDConnectionCash.connected());
        m.closeAll();
        m.encryptCashBases();
        EXPECT_EQ(bytesOf(cash), sealed);
    }
}

TEST(BaseEncryption, DamagedSealedFileRefusedAndKept) {
    vort::test::TempDir home;
    const QString cash = home.path() + "/Sp/cashbase.db";
    {
        TModuleSQL m(home.path());
        m.setAccountKey("k");
        m.FDConnectionCash.open();
        m.closeAll();
        m.encryptCashBases();
    }
    QByteArray bytes = bytesOf(cash);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    {
        QFile f(cash);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    TModuleSQL m(home.path());
    m.setAccountKey("k");
    EXPECT_THROW(m.FDConnectionCash.open(), vort::AppError);
    m.closeAll();
    m.encryptCashBases();
    EXPECT_EQ(bytesOf(cash), bytes);
}

TEST(BaseEncryption, MailSealedOnCloseNothingWithoutKey) {
    vort::test::TempDir home;
    const QString mail = home.path() + "/Sp/mail.db";
    {
        TModuleSQL m(home.path());
        m.FDConnectionMail.open();
        m.FDConnectionCash.open();
        m.closeAll();
        m.encryptCashBases();
        EXPECT_TRUE(vort::isSqliteFile(mail));
        EXPECT_TRUE(vort::isSqliteFile(home.path() + "/Sp/cashbase.db"));
    }
    TModuleSQL m(home.path());
    m.setAccountKey("k");
    m.FDConnectionMail.open();
    EXPECT_TRUE(vort::basecipher::isEncrypted(mail));  // the plain base of a key-less run sealed first
    m.FDConnectionMail.close();
    EXPECT_TRUE(vort::basecipher::isEncrypted(mail));
    EXPECT_FALSE(QFileInfo::exists(m.FDConnectionMail.workFileName()));
}

namespace {

constexpr const char* kSealKey = "seal-key";

// Movements in the cash base as the child leaves it; the base is opened the way the program does.
void writeMovement(TModuleSQL& m) {
    m.FDConnectionCash.db().exec(QStringLiteral("INSERT INTO cash (note) VALUES (?1)"), {QStringLiteral("движение")});
}

} // namespace

// Run in a child by the test below: one session of the cash book on the base named by the
// environment — unseal, write a movement, seal.
TEST(BaseEncryption, ChildSession) {
    const QString home = qEnvironmentVariable("VORT_SEAL_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by KilledSessionsLeaveNoPlainCopy";
    vort::test::announceStep("unseal");
    TModuleSQL m(home);
    m.setAccountKey(QString::fromLatin1(kSealKey));
    m.FDConnectionCash.open();
    vort::test::announceStep("write");
    writeMovement(m);
    vort::test::announceStep("seal");
    m.closeAll();
    m.encryptCashBases();
    vort::test::announceStep("done");
}

TEST(BaseEncryption, KilledSessionsLeaveNoPlainCopy) {
    vort::test::TempDir home;
    const QString sp = home.path() + "/Sp";
    const QString cash = sp + "/cashbase.db";
    {
        // About 16 MB, so that unsealing takes long enough to be hit.
        TModuleSQL m(home.path());
        m.setAccountKey(QString::fromLatin1(kSealKey));
        vort::SqlDb& db = m.FDConnectionCash.db();
        vort::SqlTransaction tr(db);
        vort::SqlStmt ins = db.prepare(QStringLiteral("INSERT INTO cash (note) VALUES (?)"));
        const QString pad(240, QLatin1Char('x'));
        for (int i = 0; i < 60000; ++i) {
            ins.bind(1, pad + QString::number(i));
            ins.exec();
            ins.reset();
        }
        tr.commit();
        m.closeAll();
        m.encryptCashBases();
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_SEAL_CHILD_HOME"), home.path());
    // A session killed after its unseal left the base plain: seal it again, so that every
    // session starts from a sealed base.
    auto resealed = [&] {
        if (vort::basecipher::isEncrypted(cash))
            return;
        TModuleSQL m(home.path());
        m.setAccountKey(QString::fromLatin1(kSealKey));
        m.FDConnectionCash.open();
        m.closeAll();
        m.encryptCashBases();
    };
    // The quickest of three whole sessions tells how long each step takes here (a loaded machine
    // only makes the later ones slower).
    QList<int> unseals, sessions;
    for (int i = 0; i < 3; ++i) {
        resealed();
        const vort::test::ChildRun whole = vort::test::runChildTest(QStringLiteral("BaseEncryption.ChildSession"), env);
        ASSERT_TRUE(whole.finished);
        unseals << whole.msOf(QStringLiteral("write"));
        sessions << whole.msOf(QStringLiteral("done"));
    }
    std::sort(unseals.begin(), unseals.end());
    std::sort(sessions.begin(), sessions.end());
    const int unsealMs = unseals[0] * 9 / 10, doneMs = sessions[0] * 9 / 10;
    ASSERT_GT(unsealMs, 0);

    int inUnseal = 0, inSession = 0;
    for (int i = 0; i < 40; ++i) {
        resealed();
        // Half the kills aimed at the unseal, half at the rest of the session.
        const int at = i % 2 == 0 ? int(QRandomGenerator::global()->bounded(unsealMs))
                                  : unsealMs + int(QRandomGenerator::global()->bounded(qMax(1, doneMs - unsealMs)));
        const vort::test::ChildRun run =
            vort::test::runChildTest(QStringLiteral("BaseEncryption.ChildSession"), env, at);
        if (!run.finished && run.lastStep() == QStringLiteral("unseal"))
            ++inUnseal;
        if (!run.finished && !run.steps.isEmpty() && run.lastStep() != QStringLiteral("done"))
            ++inSession;
        // The base is always there, sealed whole.
        ASSERT_TRUE(vort::basecipher::isEncrypted(cash)) << "kill at " << at;
        EXPECT_NO_THROW(vort::basecipher::decrypt(bytesOf(cash), QString::fromLatin1(kSealKey))) << "kill at " << at;
    }
    // Most kills land inside the session, a good part inside the unseal.
    EXPECT_GE(inUnseal, 10);
    EXPECT_GE(inSession, 24);
    RecordProperty("unseal_ms", unsealMs);
    RecordProperty("session_ms", doneMs);
    RecordProperty("kills_in_unseal", inUnseal);
    RecordProperty("kills_in_session", inSession);

    // One normal session: afterwards only the sealed base is left in its folder.
    {
        TModuleSQL m(home.path());
        m.setAccountKey(QString::fromLatin1(kSealKey));
        EXPECT_GE(m.FDConnectionCash.db().scalar(QStringLiteral("SELECT count(*) FROM cash")).toInt(), 60001);
        m.closeAll();
        m.encryptCashBases();
    }
    const QStringList left = QDir(sp).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : left)
        EXPECT_FALSE(vort::isSqliteFile(sp + "/" + f)) << f.toStdString() << " is a plain base";
    EXPECT_EQ(left.join(QLatin1Char(' ')).toStdString(), "cashbase.db");
    EXPECT_TRUE(vort::basecipher::isEncrypted(cash));
}

namespace {

constexpr const char* kWorkKey = "work-key";
constexpr const char* kSecret = "planted-secret-7Q";

// Every file under dir that starts with the SQLite header or holds the planted secret.
QStringList plainFilesUnder(const QString& dir) {
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QByteArray bytes = bytesOf(f);
        if (bytes.startsWith("SQLite format 3") || bytes.contains(kSecret))
            found << f;
    }
    return found;
}

} // namespace

// Run in a child by the test below: cash-book and mail work as the program does it, with the
// event loop running, until killed. Each movement is announced once its statement has returned.
TEST(BaseEncryption, ChildCashAndMailWork) {
    const QString home = qEnvironmentVariable("VORT_WORK_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by KilledWorkLeavesNothingInTheClear";
    vort::test::announceStep("start");
    TModuleSQL m(home);
    m.setAccountKey(QString::fromLatin1(kWorkKey));
    m.sealLeftBases();
    m.FDConnectionCash.open();
    m.FDConnectionMail.open();
    const QString secret = QString::fromLatin1(kSecret);
    for (int i = 0;; ++i) {
        // Bursts with pauses: seals come both after a quiet moment and at the latest bound.
        vort::test::waitFor([] { return false; }, i % 6 == 5 ? 1300 : 150);
        vort::SqlDb& cash = m.FDConnectionCash.db();
        {
            vort::SqlTransaction tr(cash);
            cash.exec(QStringLiteral("INSERT INTO cash (note) VALUES (?1)"), {QStringLiteral("m%1 ").arg(i) + secret});
            tr.commit();
        }
        vort::test::announceStep(qPrintable(QStringLiteral("m%1").arg(i)));
        m.FDConnectionMail.db().exec(QStringLiteral("INSERT INTO messages (subject) VALUES (?1)"), {secret});
    }
}

// The next start after a kill, as the program makes it: left copies sealed back before any base
// opens. Announces the movements the cash book holds.
TEST(BaseEncryption, ChildNextStart) {
    const QString home = qEnvironmentVariable("VORT_WORK_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by KilledWorkLeavesNothingInTheClear";
    TSqlConnection::sealBackLeftCopies(QString::fromLatin1(kWorkKey));
    TModuleSQL m(home);
    m.setAccountKey(QString::fromLatin1(kWorkKey));
    m.sealLeftBases();
    const auto rows = m.FDConnectionCash.db().rows(QStringLiteral("SELECT note FROM cash ORDER BY rowid"));
    for (const QStringList& r : rows)
        vort::test::announceStep(qPrintable(r.value(0).section(QLatin1Char(' '), 0, 0)));
    m.FDConnectionMail.db();
    m.closeAll();
    m.encryptCashBases();
}

// Killed at random moments during that work: nothing in the home is ever plain, the next start
// finds every movement confirmed longer ago than the sealing bound, and leaves no plain copy.
TEST(BaseEncryption, KilledWorkLeavesNothingInTheClear) {
    constexpr int kKills = 30, kParallel = 3;
    // The latest bound of sealing after a change (3 s), plus the poll, the seal itself and room
    // for a loaded machine.
    constexpr int kBoundMs = 4500;
    struct Outcome {
        int at = 0;
        vort::test::ChildRun run, next;
        QStringList plainSeen, plainAfterStart, leftInRuntime;
    };
    QList<int> ats;
    for (int i = 0; i < kKills; ++i)
        ats << 300 + int(QRandomGenerator::global()->bounded(7200));
    QList<Outcome> outcomes(kKills);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kParallel; ++w)
        workers.emplace_back([&] {
            for (int i = next++; i < kKills; i = next++) {
                Outcome& o = outcomes[i];
                o.at = ats[i];
                QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vort-kill-XXXXXX"));
                QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/vort-killrun-XXXXXX"));
                QProcessEnvironment env;
                env.insert(QStringLiteral("VORT_WORK_CHILD_HOME"), home.path());
                env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
                // The home is looked at without pause while the child works.
                std::atomic<bool> stop{false};
                std::thread watch([&] {
                    while (!stop) {
                        for (const QString& f : plainFilesUnder(home.path()))
                            if (!o.plainSeen.contains(f))
                                o.plainSeen << f;
                        QThread::msleep(2);
                    }
                });
                o.run = vort::test::runChildTest(QStringLiteral("BaseEncryption.ChildCashAndMailWork"), env, o.at);
                stop = true;
                watch.join();
                o.plainSeen << plainFilesUnder(home.path());
                o.next = vort::test::runChildTest(QStringLiteral("BaseEncryption.ChildNextStart"), env);
                o.plainAfterStart = plainFilesUnder(home.path());
                QDirIterator it(runtime.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext())
                    o.leftInRuntime << it.next();
            }
        });
    for (auto& t : workers)
        t.join();

    int checked = 0;
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(testing::Message() << "kill at " << o.at << " ms");
        EXPECT_FALSE(o.run.finished);
        EXPECT_TRUE(o.plainSeen.isEmpty()) << o.plainSeen.join(' ').toStdString();
        ASSERT_TRUE(o.next.finished);
        EXPECT_TRUE(o.plainAfterStart.isEmpty()) << o.plainAfterStart.join(' ').toStdString();
        EXPECT_TRUE(o.leftInRuntime.isEmpty()) << o.leftInRuntime.join(' ').toStdString();
        // Movements confirmed long enough before the kill are all there, in order; no others.
        QStringList confirmed;
        for (int k = 0; k < o.run.steps.size(); ++k)
            if (o.run.steps[k].startsWith('m') && o.run.stepMs[k] < o.at - kBoundMs)
                confirmed << o.run.steps[k];
        const QStringList found = o.next.steps;
        EXPECT_EQ(found.mid(0, confirmed.size()), confirmed);
        checked += int(confirmed.size());
        for (const QString& f : found)
            EXPECT_TRUE(o.run.steps.contains(f) || f.startsWith('m')) << f.toStdString();
    }
    // Enough kills came late enough for the bound to be tested.
    EXPECT_GT(checked, 10);
    RecordProperty("movements_checked", checked);
}

// Run in a child by the test below: the cash book open with the account key and the event loop
// running, as the program runs, until a termination signal ends it.
TEST(BaseEncryption, ChildCashUntilSignal) {
    const QString home = qEnvironmentVariable("VORT_SIGNAL_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by TerminationSignalsSealAndNothingPlainReachesTheHome";
    vort::exitsignals::quitOnTerminationSignals();
    {
        TModuleSQL m(home);
        m.setAccountKey(QString::fromLatin1(kWorkKey));
        m.FDConnectionCash.db().exec(QStringLiteral("INSERT INTO cash (note) VALUES (?1)"),
                                     {QStringLiteral("до сигнала ") + QString::fromLatin1(kSecret)});
        const QString work = m.FDConnectionCash.workFileName();
        vort::test::announceStep(work.startsWith(QStringLiteral("/dev/shm/")) ? "memory" : "disk");
        QCoreApplication::exec();
        vort::test::announceStep("loopLeft");
    }
    vort::test::announceStep("closed");
}

// Another local user has put a folder under the name the private folder once had in the shared
// /dev/shm, and $XDG_RUNTIME_DIR is unset (a private mount namespace with its own /dev/shm, so
// that nothing of the machine is touched). The plain cash base still goes to a fresh folder of
// its own in memory, never into the home, and SIGTERM, SIGHUP or SIGINT end the run as an exit
// does: the cash book sealed with its last row, the run ended normally.
TEST(BaseEncryption, TerminationSignalsSealAndNothingPlainReachesTheHome) {
    const QString other = QStringLiteral("nobody");
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vort-signal-XXXXXX"));
        const QString planted = QStringLiteral("/dev/shm/vort8-%1").arg(::getuid());
        const QString script = QStringLiteral("mount -t tmpfs -o size=32m,mode=1777 tmpfs /dev/shm || exit 97\n"
                                              "mkdir -m 0777 %1 && chown %2 %1 || exit 98\n"
                                              "unset XDG_RUNTIME_DIR")
                                   .arg(planted, other);
        QProcessEnvironment env;
        env.insert(QStringLiteral("VORT_SIGNAL_CHILD_HOME"), home.path());
        std::atomic<bool> stop{false};
        QStringList plainSeen;
        std::thread watch([&] {
            while (!stop) {
                for (const QString& f : plainFilesUnder(home.path()))
                    if (!plainSeen.contains(f))
                        plainSeen << f;
                QThread::msleep(2);
            }
        });
        const vort::test::ChildRun run = vort::test::runChildTest(
            QStringLiteral("BaseEncryption.ChildCashUntilSignal"), env, 1500, sig, vort::test::inMountNamespace(script));
        stop = true;
        watch.join();
        plainSeen << plainFilesUnder(home.path());
        EXPECT_EQ(run.steps, (QStringList{"memory", "loopLeft", "closed"}));
        EXPECT_TRUE(run.finished);
        EXPECT_TRUE(plainSeen.isEmpty()) << plainSeen.join(' ').toStdString();
        const QString cash = home.path() + "/Sp/cashbase.db";
        ASSERT_TRUE(vort::basecipher::isEncrypted(cash));
        TModuleSQL m(home.path());
        m.setAccountKey(QString::fromLatin1(kWorkKey));
        EXPECT_EQ(m.FDConnectionCash.db().scalar(QStringLiteral("SELECT count(*) FROM cash")).toInt(), 1);
    }
}

// Run in a child by the test below: a run without an account key that opened a mail attachment
// (its private folder with the run lock and mail/), killed while it works.
TEST(BaseEncryption, ChildRunWithoutKey) {
    const QString home = qEnvironmentVariable("VORT_NOKEY_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "run by KilledRunsFolderGoesWithoutAKey";
    TModuleSQL m(home);
    m.sealLeftBases();
    vort::runtimedir::subFolder(QStringLiteral("mail"));
    vort::test::announceStep("working");
    for (;;)
        QThread::msleep(100);
}

// Without an account key a later start still removes the folder a killed run left; a folder that
// holds a working copy waiting for the key, and one of a run still working, stay.
TEST(BaseEncryption, KilledRunsFolderGoesWithoutAKey) {
    vort::test::TempDir home, runtime;
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORT_NOKEY_CHILD_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    auto foldersNow = [&] {
        return QDir(runtime.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    };
    QProcess live;
    QProcessEnvironment liveEnv = QProcessEnvironment::systemEnvironment();
    for (const QString& k : env.keys())
        liveEnv.insert(k, env.value(k));
    live.setProcessEnvironment(liveEnv);
    live.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BaseEncryption.ChildRunWithoutKey")});
    ASSERT_TRUE(live.waitForStarted(10000));
    ASSERT_TRUE(vort::test::waitFor([&] { return foldersNow().size() == 1; }, 30000));
    const QString running = foldersNow().value(0);

    const vort::test::ChildRun killed = vort::test::runChildTest(QStringLiteral("BaseEncryption.ChildRunWithoutKey"), env, 200);
    EXPECT_EQ(killed.steps, QStringList{"working"});
    EXPECT_FALSE(killed.finished);
    QStringList left = foldersNow();
    left.removeAll(running);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(QFileInfo(runtime.file(left[0] + "/mail")).isDir());

    // An ended run's folder with a plain copy and its marker: only the key may take it home.
    const QString waiting = QStringLiteral("vort8-%1-Waits1").arg(::getuid());
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime.file(waiting)).constData(), 0700), 0);
    for (const char* f : {"/.run", "/0123456789abcdef-cashbase.db", "/0123456789abcdef-cashbase.db.target"})
        ASSERT_TRUE(QFile(runtime.file(waiting) + f).open(QIODevice::WriteOnly));

    vort::runtimedir::setMemoryParents({runtime.path()});
    {
        TModuleSQL next(home.path());
        next.sealLeftBases();
    }
    vort::runtimedir::setMemoryParents({});
    QStringList expected{waiting, running};
    expected.sort();
    EXPECT_EQ(foldersNow().join(u' ').toStdString(), expected.join(u' ').toStdString());
    EXPECT_TRUE(QFileInfo::exists(runtime.file(waiting) + "/0123456789abcdef-cashbase.db"));
    live.kill();
    live.waitForFinished(10000);
}

// A base whose home has gone (renamed away, a disk unplugged) is not made again, empty, in the
// home's old place; once the home is there its folder of bases is made as before.
TEST(BaseFolders, ABaseOfAHomeThatHasGoneIsNotMadeAgain) {
    vort::test::TempDir dir;
    for (const TSqlConnection::Cipher cipher : {TSqlConnection::Cipher::None, TSqlConnection::Cipher::DecryptOnConnectEncryptOnClose}) {
        SCOPED_TRACE(int(cipher));
        const QString home = dir.file(cipher == TSqlConnection::Cipher::None ? "home1" : "home2");
        TSqlConnection c(QStringLiteral("Cash"), {QStringLiteral("CREATE TABLE IF NOT EXISTS t (a TEXT)")}, cipher);
        c.setPassword(QStringLiteral("ключ"));
        c.setFileName(home + QStringLiteral("/Sp/cashbase.db"));
        EXPECT_ANY_THROW(c.open());
        EXPECT_FALSE(QFileInfo::exists(home));
        QDir().mkpath(home);
        c.open();
        c.close();
        EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/Sp/cashbase.db")));
    }
}
