// The cash, mobile-cash and mail bases: plain while connected, sealed with the account key when closed.
#include "BaseCipher.h"
#include "ModuleSQL_m.h"
#include "TestSupport.h"

#include <QFile>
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
