/*
 * Drives the settings frame through its real widgets and checks what reaches the store, the
 * account file, the program's state and the hooks. The fixture supplies a temporary home, scripted
 * messages, a shell that records instead of opening, and hooks in place of dialogs. frame() builds
 * the frame and enters it, which loads the stored values into the fields, so a test prepares its
 * stores and extra hooks first. Stored values are mostly read back through a newly opened ini
 * file. Several tests make a second frame on the same home to show what survives closing.
 */
#include "online/mail/AccountFile.h"
#include "dbstore/IniFile.h"
#include "dbstore/Settings.h"
#include "app/frames/LinkStore.h"
#include "app/frames/LinkToolbar.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "app/frames/Settings_frame.h"
#include "app/frames/SettingsLogic.h"
#include "platform/tests/TestSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One flat colour per icon, so a single pixel from the middle is enough to tell later whose icon
// is shown.
QByteArray icoOf(QColor c) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "ico").write(img);
    return bytes;
}

// Types into a field key by key, as the user does.
void typeInto(QLineEdit* e, const QString& text) {
    // Key events make QLineEdit emit textEdited and change its text once per character, while
    // setText emits no textEdited. The frame thus sees each prefix of the text: "i", "iv", "iva"
    // and so on.
    e->setFocus();
    for (const QChar ch : text) {
        // The key code is 0 because the field inserts the event's text, not its code.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(e, &press);
    }
}
void clearField(QLineEdit* e) {
    // With everything selected, one Backspace empties the field in a single user edit.
    e->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(e, &del);
}

// The pixel at 16, 16 lies in the middle of the 32 by 32 picture, away from its edges.
QColor centreOf(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage().pixelColor(16, 16);
}

class SettingsFrame : public ::testing::Test {
protected:
    void SetUp() override {
        state.setHome(home.path());
        state.DocumentsDir = home.path() + "/Sm";
        state.CashBasePath = home.path() + "/Sp/cashbase.db";
        QDir().mkpath(home.path() + "/Sp");
        // The interval lands in a member, in milliseconds, where a test can compare it with the
        // minutes in the spin box.
        hooks.setAutosaveInterval = [this](int ms) { autosaveMs = ms; };
        hooks.links = &links;
        // nextFile is read when the dialog would open, so a test may set it after the frame was
        // made.
        hooks.chooseFile = [this](const QString&, const QString&) { return nextFile; };
    }
    // The caller owns the frame, which has no parent widget. As a local of the test body it is
    // destroyed before the fixture's members that it refers to.
    std::unique_ptr<TSettings> frame() {
        auto f = std::make_unique<TSettings>(nullptr, state, &module, msg, shell, hooks);
        f->FrameEnter();
        return f;
    }
    // The order of the members matters: the module takes the path of the home, and the toolbar
    // takes the window and the shell. In reverse order of destruction each user goes before what
    // it uses.
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages msg;
    vort::RecordingShell shell;
    QMainWindow mw;
    TLinkToolbar links{&mw, shell};
    SettingsHooks hooks;
    int autosaveMs = 0;
    QString nextFile;
};

} // namespace

TEST_F(SettingsFrame, FreshStoreWritesAutosaveMinutesAndSetsTheTimer) {
    auto f = frame();
    TSQLiteIniFile ini(home.path() + "/IniFile.db");
    // The fallback of -1 separates a key that was really written from a default: a missing key
    // would give -1, not 5.
    EXPECT_EQ(ini.ReadInteger("Param", "SpinAutosave", -1), 5);
    EXPECT_EQ(ini.ReadInteger("Param", "SpinDelAutoSave", -1), 3);
    // The box counts minutes and the timer milliseconds: 5 minutes are 300000 ms, and the 12 set
    // below become 720000.
    EXPECT_EQ(autosaveMs, 5 * 60000);
    f->SpinAutosave->setValue(12);
    EXPECT_EQ(autosaveMs, 12 * 60000);
    EXPECT_EQ(TSQLiteIniFile(home.path() + "/IniFile.db").ReadInteger("Param", "SpinAutosave", -1), 12);
    // Toolbar check boxes write under their own names when clicked.
    f->CheckBoxCalc->click();
    EXPECT_TRUE(TSQLiteIniFile(home.path() + "/IniFile.db").ReadBool("Param", "CheckBoxCalc", false));
}

TEST_F(SettingsFrame, AddressPresetsFillTheMailFields) {
    auto f = frame();
    f->EditPassword->setText("old");
    // The part before the @ becomes the user name and the domain selects the servers and ports.
    f->EditEmail->setText("petrov@yandex.ru");
    EXPECT_EQ(f->EditSMTP->text(), QStringLiteral("smtp.yandex.ru"));
    EXPECT_EQ(f->SpinSMTP->value(), 465);
    EXPECT_EQ(f->EditIMAP->text(), QStringLiteral("imap.yandex.ru"));
    EXPECT_EQ(f->EditUser->text(), QStringLiteral("petrov"));
    EXPECT_EQ(f->EditPassword->text(), QStringLiteral("old"));  // what the user typed stays
    // The fields still hold the first proposal, which the frame made itself, so the new address
    // may replace it: the SMTP port goes from 465 to 587.
    f->EditEmail->setText("petrov@gmail.com");
    EXPECT_EQ(f->SpinSMTP->value(), 587);
    EXPECT_EQ(f->smtpTls, vort::frames::TlsMode::StartTls);
    EXPECT_EQ(f->EditBoxSent->text(), QStringLiteral("Отправленные"));
}

// The proposal for the address fills empty fields and those it filled itself; it never clears what
// the user typed or what was stored.
TEST_F(SettingsFrame, ProviderProposalKeepsTypedFields) {
    {
        // The SMTP server is the one left out, so it is the only server field open to a proposal.
        // The block closes the store before the frame is made.
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        ini.WriteString("Param", "Email", "petrov@firma.ru");
        ini.WriteString("Param", "EditIMAP", "imap.firma.ru");
        ini.WriteInteger("Param", "SpinIMAP", 143);
    }
    // The login differs from the "petrov" of the address, so the checks can tell whether the user
    // name came from the file or from a proposal.
    ASSERT_TRUE(vort::frames::writeAccountFile(home.path() + "/user.txt", {"petrov-login", "pw"},
                                               QString::fromLatin1(vort::frames::kDefaultAccountPassPhrase)));
    {
        // Entering with an empty SMTP server proposes only that.
        auto f = frame();
        // For this domain the server is built as "mail." plus the part after the @.
        EXPECT_EQ(f->EditSMTP->text(), QStringLiteral("mail.firma.ru"));
        EXPECT_EQ(f->EditIMAP->text(), QStringLiteral("imap.firma.ru"));
        // 143 came from the store. A proposal that touched the port as well would have changed it.
        EXPECT_EQ(f->SpinIMAP->value(), 143);
        EXPECT_EQ(f->EditUser->text(), QStringLiteral("petrov-login"));
        EXPECT_EQ(f->EditPassword->text(), QStringLiteral("pw"));

        // Editing the SMTP server, then the address, keeps the typed user name and password.
        clearField(f->EditSMTP);
        typeInto(f->EditSMTP, "smtp.firma.ru");
        clearField(f->EditEmail);
        // By its last letter the address has a preset of its own, yet the typed SMTP server, the
        // stored IMAP server and the login read from the file all stay.
        typeInto(f->EditEmail, "ivan@yandex.ru");
        EXPECT_EQ(f->EditSMTP->text(), QStringLiteral("smtp.firma.ru"));
        EXPECT_EQ(f->EditIMAP->text(), QStringLiteral("imap.firma.ru"));
        EXPECT_EQ(f->EditUser->text(), QStringLiteral("petrov-login"));
        EXPECT_EQ(f->EditPassword->text(), QStringLiteral("pw"));
        // Remembering must be on for the close to write the account file, which the next frame
        // reads.
        f->CheckBoxEmailPassword->setChecked(true);
        f->btnCloseClick();
    }
    // The first frame is gone by now, so these values can only come from the store and the account
    // file.
    auto again = frame();
    EXPECT_EQ(again->EditSMTP->text(), QStringLiteral("smtp.firma.ru"));
    EXPECT_EQ(again->EditUser->text(), QStringLiteral("petrov-login"));
    EXPECT_EQ(again->EditPassword->text(), QStringLiteral("pw"));

    // Empty fields take the proposal of the whole address, however it was typed.
    clearField(again->EditSMTP);
    clearField(again->EditIMAP);
    clearField(again->EditUser);
    clearField(again->EditEmail);
    typeInto(again->EditEmail, "ivan@yandex.ru");
    EXPECT_EQ(again->EditSMTP->text(), QStringLiteral("smtp.yandex.ru"));
    EXPECT_EQ(again->EditIMAP->text(), QStringLiteral("imap.yandex.ru"));
    // The port was 143 until here. It follows the proposal now because the server field it belongs
    // to was empty.
    EXPECT_EQ(again->SpinIMAP->value(), 993);
    EXPECT_EQ(again->EditUser->text(), QStringLiteral("ivan"));
    // An address proposes no password, so the one that was read back stays.
    EXPECT_EQ(again->EditPassword->text(), QStringLiteral("pw"));
}

TEST_F(SettingsFrame, OkWritesTheAccountFileOnlyWithRememberAndAPassword) {
    {
        auto f = frame();
        f->EditEmail->setText("petrov@stroyka.ru");
        f->CheckBoxEmailPassword->setChecked(true);
        // Blanks alone are not a password: the close saves the other settings but makes no account
        // file.
        f->EditPassword->setText("  ");
        f->btnCloseClick();
        EXPECT_FALSE(QFile::exists(home.path() + "/user.txt"));
        EXPECT_EQ(TSQLiteIniFile(home.path() + "/IniFile.db").ReadString("Param", "EditSMTP", ""),
                  QStringLiteral("mail.stroyka.ru"));
        // The same frame is closed a second time, now with a password, so this alone accounts for
        // the file that appears.
        f->EditPassword->setText("s3cret");
        f->btnCloseClick();
        ASSERT_TRUE(QFile::exists(home.path() + "/user.txt"));
    }
    auto again = frame();  // the account file is read back into the fields
    // This domain's proposal takes the whole address as user name, unlike the yandex.ru preset,
    // which uses just the part before the @.
    EXPECT_EQ(again->EditUser->text(), QStringLiteral("petrov@stroyka.ru"));
    EXPECT_EQ(again->EditPassword->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(again->EditIMAP->text(), QStringLiteral("mail.stroyka.ru"));
}

TEST_F(SettingsFrame, LinkGridIconsFollowTheirOwnRows) {
    vort::SqlDb& people = module.FDConnectionPeople.db();
    vort::frames::addLink(people, "/opt/a.sh", icoOf(Qt::red));
    // The link in the middle has no icon. If icons were matched to rows by counting those present,
    // blue would slip from the third row to the second.
    vort::frames::addLink(people, "/opt/b.sh", {});
    vort::frames::addLink(people, "/opt/c.sh", icoOf(Qt::blue));
    // The toolbar is filled before the frame is made, as the frame works on a toolbar that already
    // exists.
    links.ReadSQlToolBarLink(people, *TAppSettings::atFile(home.path() + "/IniFile.db"));
    ASSERT_NE(links.toolBar(), nullptr);
    EXPECT_EQ(links.buttons().size(), 3);

    auto f = frame();
    QTableWidget* g = f->AdvStringGrid1;
    ASSERT_EQ(g->rowCount(), 3);
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("/opt/a.sh"));
    EXPECT_EQ(centreOf(g->item(0, 0)->icon()), QColor(Qt::red));
    EXPECT_EQ(centreOf(g->item(1, 0)->icon()), centreOf(TLinkToolbar::defaultIcon()));  // no icon of its own
    EXPECT_EQ(centreOf(g->item(2, 0)->icon()), QColor(Qt::blue));
    // Column 4 holds the row's link id as text. The button is looked up by that id, not by its
    // position.
    EXPECT_EQ(centreOf(links.buttonFor(g->item(2, 4)->text().toLongLong())->icon()), QColor(Qt::blue));

    // Add one through the dialog, then delete all: the toolbar goes with the last button.
    QFile target(home.path() + "/run.sh");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // The answer that the file dialog's hook will give to the click below.
    nextFile = home.path() + "/run.sh";
    f->btnAddLinkClick();
    ASSERT_EQ(g->rowCount(), 4);
    EXPECT_EQ(vort::frames::readLinks(people).size(), 4);
    EXPECT_EQ(links.buttons().size(), 4);
    // The newest button must open the file just added; the recording shell keeps the path instead
    // of starting it.
    links.buttons().last()->click();
    EXPECT_EQ(shell.opened, QStringList{home.path() + "/run.sh"});

    // The loop looks at the id in row 0 because the row count does not reach 0: once the last link
    // is deleted, one row without an id remains.
    while (g->item(0, 4) && !g->item(0, 4)->text().isEmpty())
        f->deleteLink(0);
    EXPECT_EQ(g->rowCount(), 1);
    EXPECT_TRUE(vort::frames::readLinks(people).isEmpty());
    EXPECT_EQ(links.toolBar(), nullptr);
    // The toolbar is gone from the window too, not just from the links object.
    EXPECT_TRUE(mw.findChildren<QToolBar*>().isEmpty());
}

TEST_F(SettingsFrame, AccountFileOfAnotherPassPhraseLeavesTheFieldsEmpty) {
    {
        TSQLiteIniFile ini(home.path() + "/IniFile.db");
        // Both servers are stored, so the checks show that an account file which cannot be read
        // does not keep the other settings from loading.
        ini.WriteString("Param", "EditSMTP", "smtp.firma.ru");
        ini.WriteString("Param", "EditIMAP", "imap.firma.ru");
    }
    // The phrase differs from the one the frame reads with, so the file is present but gives no
    // account.
    ASSERT_TRUE(vort::frames::writeAccountFile(home.path() + "/user.txt", {"ivan", "pw"}, "another1pass"));
    auto f = frame();
    EXPECT_TRUE(f->EditUser->text().isEmpty());
    EXPECT_TRUE(f->EditPassword->text().isEmpty());
    EXPECT_EQ(f->EditSMTP->text(), QStringLiteral("smtp.firma.ru"));
}

TEST_F(SettingsFrame, FolderThemeAndFontSizeControlsWriteAndReachTheWindow) {
    QString theme;
    int fontApplied = 0;
    QStringList checked;
    hooks.changeTheme = [&](const QString& t) { theme = t; };
    hooks.applyFontSize = [&] { ++fontApplied; };
    // Collects only the items that were switched on; switching one off leaves no trace here.
    hooks.setMenuChecked = [&](const QString& item, bool on) {
        if (on)
            checked << item;
    };
    // One hook serves both folder buttons, told apart by the caption. The cash book gets a folder;
    // any other caption gets an empty string, which stands for a cancelled dialog.
    hooks.chooseFolder = [&](const QString& caption, const QString&) {
        return caption == QStringLiteral("Выбор папки для кассовой книги") ? home.path() + "/Касса" : QString();
    };
    QDir().mkpath(home.path() + "/Касса");
    auto f = frame();

    // An empty size falls back to 9, and the box itself shows the corrected value.
    f->FontSizeTable->setCurrentText(QString());
    EXPECT_EQ(f->FontSizeTable->currentText(), QStringLiteral("9"));
    f->FontSizeTable->setCurrentText(QStringLiteral("12"));
    EXPECT_EQ(state.viewOptions().tableFontSize(), 12);
    // The counter was running before the frame was entered, and it stands at one for each of the
    // two changes.
    EXPECT_EQ(fontApplied, 2);
    EXPECT_EQ(TSQLiteIniFile(home.path() + "/IniFile.db").ReadString("View", "FontSizeTable", ""), QStringLiteral("12"));

    f->ComboBoxTheme->setCurrentText(QStringLiteral("Windows10 SlateGray"));
    // Selecting by code does not emit the signal that QComboBox sends for a user's pick, so the
    // handler is called directly.
    f->ComboBoxThemeSelect();
    EXPECT_EQ(theme, QStringLiteral("Windows10 SlateGray"));
    EXPECT_TRUE(f->FontSizeTable->styleSheet().contains(QStringLiteral("#4b5963")));

    f->CheckBoxBoss->click();  // on by default: now off
    EXPECT_FALSE(state.viewOptions().suggestsDocFolder());
    // The fallback is true, so false can only be the stored value.
    EXPECT_FALSE(TSQLiteIniFile(home.path() + "/IniFile.db").ReadBool("View", "CheckBoxBoss", true));
    f->CheckBoxDetailAddress->click();
    EXPECT_TRUE(checked.contains(QStringLiteral("Детализиция адреса для создания папок")));

    f->spdOpenFKassaClick();
    // The state keeps the path of the base file, while the field shows just its folder in the
    // platform's separators. That is why the next check converts it first.
    EXPECT_EQ(state.CashBasePath, home.path() + "/Касса/cashbase.db");
    EXPECT_EQ(QDir::fromNativeSeparators(f->EditCashBook->text()), home.path() + "/Касса");
    f->spdOpenBossClick();  // cancelled: nothing changes
    EXPECT_EQ(state.DocumentsDir, home.path() + "/Sm");
}

namespace {

// The account key is entered in the settings: stored through the hook (outside the home folder),
// taken by the program at once, never shown; an empty entry or a failing store changes nothing.
TEST_F(SettingsFrame, AccountKeyIsEnteredAndChanged) {
    QStringList stored;
    bool failing = false;
    // The store is replaced by a list. With failing set it throws before adding anything, as a
    // store that cannot be written would.
    hooks.writeAccountKey = [&](const QString& key) {
        if (failing)
            throw vort::AppError(QStringLiteral("Не удалось записать ключ учётной записи"));
        stored << key;
    };
    auto f = frame();
    EXPECT_EQ(f->LabelAccountKey->text(), QStringLiteral("Ключ не задан."));
    // The field masks what is typed into it.
    EXPECT_EQ(f->EditAccountKey->echoMode(), QLineEdit::Password);
    struct Case {
        const char* typed;
        bool fails;
        const char* key;  // the program's key afterwards
        int stores;       // keys stored so far
    };
    // The rows build on one another. The third fails to store "user_2", so "user_1" from the
    // second must remain in force; the fourth repeats the entry and succeeds.
    const Case cases[] = {{"  ", false, "", 0},
                          {"user_1", false, "user_1", 1},
                          {"user_2", true, "user_1", 1},
                          {"user_2", false, "user_2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        failing = c.fails;
        // Cleared for each row, because every entry gives exactly one message, whether it was
        // empty, stored or failed.
        msg.shown.clear();
        f->EditAccountKey->setText(QString::fromUtf8(c.typed));
        f->spdAccountKeyClick();
        EXPECT_EQ(stored.size(), c.stores);
        EXPECT_EQ(state.AccountKey, QString::fromUtf8(c.key));
        // The state and the SQL module hold the key separately and must agree on whether there is
        // one.
        EXPECT_EQ(module.hasAccountKey(), !QString::fromUtf8(c.key).isEmpty());
        EXPECT_EQ(msg.shown.size(), 1);
    }
    EXPECT_EQ(stored, (QStringList{QStringLiteral("user_1"), QStringLiteral("user_2")}));
    EXPECT_TRUE(f->EditAccountKey->text().isEmpty());
    EXPECT_EQ(f->LabelAccountKey->text(), QStringLiteral("Ключ задан."));
}

} // namespace
