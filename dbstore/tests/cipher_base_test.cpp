// The cash, mobile-cash and mail bases: plain while connected, sealed with the account key when closed.
#include "BaseCipher.h"
#include "KillRun.h"
#include "ModuleSQL_m.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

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
        EXPECT_TRUE(vort::isSqliteFile(cash));  // plain while connected
        EXPECT_EQ(QFile::permissions(cash) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        m.closeAll();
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
    m.FDConnectionMail.close();
    EXPECT_TRUE(vort::basecipher::isEncrypted(mail));
    m.FDConnectionMail.open();
    EXPECT_TRUE(vort::isSqliteFile(mail));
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
        // The base is always there, sealed whole or plain.
        const QByteArray bytes = bytesOf(cash);
        if (vort::basecipher::isEncrypted(cash))
            EXPECT_NO_THROW(vort::basecipher::decrypt(bytes, QString::fromLatin1(kSealKey))) << "kill at " << at;
        else
            EXPECT_TRUE(vort::isSqliteFile(cash)) << "kill at " << at;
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
