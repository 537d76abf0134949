/*
 * Checks the settings logic without a window: the mail account file, the mail keys in the store,
 * and moving the cash book's base to another folder. Each test works in a temporary folder of its
 * own, so every stored value starts absent. The move tests share a fixture that makes a real base
 * with one marker row. They then compare the places that must agree after a move: the path in the
 * state, the file behind the connection and the path in the ini store. The scripted messages show
 * whether the user was asked or told of an error.
 */
#include "online/mail/AccountFile.h"
#include "dbstore/Settings.h"
#include "dbstore/IniFile.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "app/frames/SettingsLogic.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vort::frames;

TEST(SettingsLogic, RememberPasswordWritesTheAccountFileOnlyWithAPassword) {
    vort::test::TempDir home;
    const QString pass = QStringLiteral("abcdef123456");
    // Three blanks count as no password: the call returns false and makes no file, although
    // remembering is on.
    EXPECT_FALSE(saveAccountOnOk(home.path(), true, QStringLiteral("ivan"), QStringLiteral("   "), pass));
    EXPECT_FALSE(QFile::exists(accountFilePath(home.path())));
    EXPECT_FALSE(saveAccountOnOk(home.path(), false, QStringLiteral("ivan"), QStringLiteral("secret"), pass));
    EXPECT_FALSE(QFile::exists(accountFilePath(home.path())));

    EXPECT_TRUE(saveAccountOnOk(home.path(), true, QStringLiteral("ivan"), QStringLiteral("secret"), pass));
    // Unchecked later: the file stays as it was.
    EXPECT_FALSE(saveAccountOnOk(home.path(), false, QStringLiteral("other"), QStringLiteral("x"), pass));
    // Reading needs the pass phrase the file was written with. The refused call above passed
    // "other" and "x", and neither may turn up here.
    const auto a = readAccountFile(accountFilePath(home.path()), pass);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->user, QStringLiteral("ivan"));
    EXPECT_EQ(a->password, QStringLiteral("secret"));
}

TEST(SettingsLogic, MailKeysRoundTrip) {
    vort::test::TempDir home;
    const auto store = TAppSettings::atFile(home.file(QStringLiteral("IniFile.db")));
    TAppSettings& ini = *store;
    // Nothing is stored yet, so these are the defaults. The SMTP port written below is 587, so a
    // read that fell back to 465 would show.
    EXPECT_EQ(readMailSettings(ini).smtpPort, 465);
    EXPECT_EQ(readMailSettings(ini).imapPort, 993);
    writeMailSettings(ini, {"a@b.ru", "Иван", "smtp.b.ru", 587, "imap.b.ru", 143});
    const MailSettings m = readMailSettings(ini);
    EXPECT_EQ(m.nameAvtor, QStringLiteral("Иван"));
    EXPECT_EQ(m.smtpPort, 587);
    EXPECT_EQ(m.imap, QStringLiteral("imap.b.ru"));
}

class CashMove : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before the base is opened in it, because SQLite makes files but
        // not folders.
        QDir().mkpath(home.path() + "/Sp");
        state.setHome(home.path());
        state.CashBasePath = home.path() + "/Sp/cashbase.db";
        module.setCashBasePath(state.CashBasePath);
        // The marker row tells a copied base from a freshly made one with the same name.
        module.FDConnectionCash.db().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS marker (v TEXT)"));
        module.FDConnectionCash.db().exec(QStringLiteral("INSERT INTO marker VALUES ('old data')"));
        // The connection is closed here, so each test starts its move with the base as a finished
        // file on disk.
        module.FDConnectionCash.close();
        ini = home.path() + "/IniFile.db";
        QDir().mkpath(home.path() + "/New");
    }
    QString stored() const {
        TSQLiteIniFile s(ini);
        return s.ReadString(QStringLiteral("Path"), QStringLiteral("Cashbook"), QStringLiteral("<none>"));
    }
    // The folder is declared before the module, whose initialiser takes its path. Destruction runs
    // in reverse, so the module is gone before the folder is.
    vort::test::TempDir home;
    TModuleSQL module{home.path()};
    TMainState state;
    vort::ScriptedMessages msg;
    QString ini;
};

TEST_F(CashMove, CopiesAndMovesThePath) {
    const QString folder = home.path() + "/New";
    ASSERT_TRUE(moveCashBase(module, state, folder, msg));
    EXPECT_EQ(state.CashBasePath, folder + "/cashbase.db");
    EXPECT_EQ(module.FDConnectionCash.fileName(), folder + "/cashbase.db");
    EXPECT_EQ(stored(), folder + "/cashbase.db");
    // The query goes through the module's own connection, which proves that it now reads the copy.
    EXPECT_EQ(module.FDConnectionCash.db().scalar(QStringLiteral("SELECT v FROM marker")).toString(),
              QStringLiteral("old data"));
    EXPECT_TRUE(QFile::exists(home.path() + "/Sp/cashbase.db"));  // the old file stays
    EXPECT_TRUE(msg.shown.isEmpty());
}

TEST_F(CashMove, ExistingBaseInTheFolderIsReplacedOnlyWhenTheUserAgrees) {
    const QString folder = home.path() + "/New";
    QFile f(folder + "/cashbase.db");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text, not a database: the bytes alone tell later whether the file was overwritten.
    f.write("other base");
    f.close();

    msg.answers = {vort::Answer::No};
    EXPECT_FALSE(moveCashBase(module, state, folder, msg));
    // Exactly one question was asked, and after No neither the state, the store nor the file in
    // the folder has changed.
    ASSERT_EQ(msg.shown.size(), 1);
    EXPECT_EQ(msg.shown[0].icon, vort::Icon::Question);
    EXPECT_EQ(state.CashBasePath, home.path() + "/Sp/cashbase.db");
    EXPECT_EQ(stored(), QStringLiteral("<none>"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("other base"));
    f.close();

    // The same call with the other answer now goes through.
    msg.answers = {vort::Answer::Yes};
    EXPECT_TRUE(moveCashBase(module, state, folder, msg));
    EXPECT_EQ(state.CashBasePath, folder + "/cashbase.db");
}

TEST_F(CashMove, FailedCopyLeavesThePathWhereItWas) {
    // A "folder" that is a plain file: nothing can be written into it.
    const QString notAFolder = home.path() + "/New/plain";
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(moveCashBase(module, state, notAFolder, msg));
    EXPECT_EQ(state.CashBasePath, home.path() + "/Sp/cashbase.db");
    // The connection must still name the old file, otherwise later cash entries would go to a base
    // that the state does not point to.
    EXPECT_EQ(module.FDConnectionCash.fileName(), home.path() + "/Sp/cashbase.db");
    EXPECT_EQ(stored(), QStringLiteral("<none>"));
    ASSERT_FALSE(msg.shown.isEmpty());
    EXPECT_EQ(msg.shown.last().icon, vort::Icon::Error);
}
