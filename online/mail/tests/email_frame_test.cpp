/*
 * Checks mail at two levels: how an account and its server settings are read from a home
 * directory, and how the mail window behaves against test IMAP and SMTP servers. Home lays out a
 * temporary directory with the account file and settings; the MailWindow fixture adds the servers,
 * the SQL module and scripted message boxes, and builds a TEmail over them. The window tests
 * choose a folder or press a button, run the event loop until a named job ends or the window is
 * idle, then compare the widgets with the messages table. The last test needs no server and
 * inspects only the buttons.
 */
#include "online/mail/AccountFile.h"
#include "dbstore/Settings.h"
#include "online/mail/ui/EmailAttachment_frame.h"
#include "online/mail/ui/EmailNew_frame.h"
#include "online/mail/ui/Email_frame.h"
#include "online/mail/tests/EmailWindowSupport.h"
#include "dbstore/IniFile.h"
#include "online/mail/MailAccount.h"
#include "online/mail/tests/MailServers.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vort::mail;
using vort::test::MailServersSuite;

namespace {

struct Home {
    vort::test::TempDir dir;
    Home() { QDir().mkpath(dir.path() + "/Sp"); }
    QString path() const { return dir.path(); }
    // ASSERT_TRUE returns from this helper only, which is why it is void; a caller carries on
    // after a failed write, with the failure recorded.
    void account(const QString& user, const QString& password) {
        ASSERT_TRUE(vort::frames::writeAccountFile(path() + "/user.txt", {user, password},
                                                   QString::fromLatin1(vort::frames::kDefaultAccountPassPhrase)));
    }
    // Without a CA path, MailCA is written as an empty string, so the key exists either way.
    void servers(const QString& imap, int imapPort, const QString& smtp, int smtpPort, const QString& ca = {}) {
        TSQLiteIniFile ini(path() + "/IniFile.db");
        ini.WriteString("Param", "EditIMAP", imap);
        ini.WriteInteger("Param", "SpinIMAP", imapPort);
        ini.WriteString("Param", "EditSMTP", smtp);
        ini.WriteInteger("Param", "SpinSMTP", smtpPort);
        ini.WriteString("Param", "MailCA", ca);
    }
};

TEST(MailAccountConfig, RolesTlsAndOAuthByTheLoginsDomainAndHosts) {
    struct Case {
        const char* login;
        const char* imap;
        const char* smtp;
        // Expected true only when the login's whole domain, in whatever letter case, and the
        // server hosts match. "gmail.com.evil.org" rules out a prefix match, "notgmail.com" a
        // suffix match, and the "imap.evil.org" row shows that the login alone does not decide.
        bool oauth;
    } cases[] = {
        {"ivan@gmail.com", "imap.gmail.com", "smtp.gmail.com", true},
        {"Ivan@GMail.com", "imap.gmail.com", "smtp.gmail.com", true},
        {"ivan@gmail.com.evil.org", "imap.gmail.com", "smtp.gmail.com", false},
        {"ivan@notgmail.com", "imap.gmail.com", "smtp.gmail.com", false},
        {"ivan@gmail.com", "imap.evil.org", "smtp.gmail.com", false},
        {"ivan@example.org", "mail.example.org", "mail.example.org", false},
    };
    for (const Case& c : cases) {
        // A new directory for each row keeps the files of one case out of the next.
        Home h;
        h.account(c.login, "pw");
        h.servers(c.imap, 993, c.smtp, 465);
        const MailAccount a = readMailAccount(*TAppSettings::of(h.path()), h.path());
        // Stops at the first account that is not Ready, since the role checks below would then
        // only add noise.
        ASSERT_EQ(a.state, AccountState::Ready) << c.login;
        EXPECT_EQ(a.oauth, c.oauth) << c.login << " " << c.imap;
        // Indexed by IMAP role, so the order matters: role 0 waits 180 s, roles 1 and 2 wait 60 s,
        // roles 3 and 4 wait 120 s. A sixth role would need a sixth entry here, or the loop would
        // read past the array.
        const int timeouts[] = {180000, 60000, 60000, 120000, 120000};
        for (int i = 0; i < kImapRoleCount; ++i) {
            EXPECT_EQ(a.imap[size_t(i)].tls, c.oauth ? TlsMode::Implicit : TlsMode::Automatic);
            EXPECT_EQ(a.imap[size_t(i)].timeoutMs, timeouts[i]);
            EXPECT_EQ(a.imap[size_t(i)].host, QString::fromLatin1(c.imap));
            EXPECT_EQ(a.imap[size_t(i)].user, QString::fromLatin1(c.login));
        }
        // Each row uses port 465, yet the expected mode differs, so for an OAuth account the mode
        // does not follow from the port.
        EXPECT_EQ(a.smtp.tls, c.oauth ? TlsMode::StartTls : TlsMode::Implicit);
        EXPECT_EQ(a.smtp.timeoutMs, 10000);
    }
}

TEST(MailAccountConfig, MissingOrIncompleteAccountFile) {
    Home none;
    EXPECT_EQ(readMailAccount(*TAppSettings::of(none.path()), none.path()).state, AccountState::NoFile);
    Home noLogin;
    // Two spaces: a login made of blanks counts as empty, not as a name.
    noLogin.account("  ", "pw");
    EXPECT_EQ(readMailAccount(*TAppSettings::of(noLogin.path()), noLogin.path()).state, AccountState::EmptyLogin);
    Home noPassword;
    noPassword.account("ivan@example.org", " ");
    const MailAccount a = readMailAccount(*TAppSettings::of(noPassword.path()), noPassword.path());
    EXPECT_EQ(a.state, AccountState::EmptyPassword);
    // The login is still filled in when the password is blank, so a caller can show whose password
    // is lacking.
    EXPECT_EQ(a.login, "ivan@example.org");
    Home damaged;
    // Written directly instead of through account(), because the content must be something the
    // reader cannot decode. That has to give Unreadable, distinct from NoFile.
    QFile f(damaged.path() + "/user.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02\x03garbage");
    // QFile buffers its writes; closing puts the bytes on disk before the account is read.
    f.close();
    EXPECT_EQ(readMailAccount(*TAppSettings::of(damaged.path()), damaged.path()).state, AccountState::Unreadable);
}

TEST(MailAccountConfig, AccountFileIsPrivate) {
    Home h;
    h.account("ivan@example.org", "secret");
    struct stat st {};
    ASSERT_EQ(::stat((h.path() + "/user.txt").toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Members are destroyed in reverse order, so the module goes before the directory it works in. The
// window holds plain pointers to module_ and msgs_, so a test keeps it in a local variable that
// dies before the fixture does.
class MailWindow : public MailServersSuite {
protected:
    void SetUp() override {
        MailServersSuite::SetUp();
        // A skip inside the base SetUp returns only from that function, so without this check the
        // lines below would go on to use the servers.
        if (IsSkipped())
            return;
        home_.account(imap()->user(), imap()->password());
        module_ = std::make_unique<TModuleSQL>(home_.path());
    }
    // Rewrites the server settings, then builds the window. With trustCa false no CA file is named
    // and the server's certificate leads to a question; fillPauseMs stretches a fill so that a
    // test can act in the middle of it.
    std::unique_ptr<TEmail> window(bool trustCa, int fillPauseMs = 0) {
        // Automatic TLS on a port other than 993 is STARTTLS.
        home_.servers(imap()->host(), imap()->imapPort(), smtp()->host(), smtp()->tlsPort(),
                      trustCa ? imap()->caFile() : QString());
        TMailContext c;
        c.homeDir = home_.path();
        c.settings = TAppSettings::of(home_.path());
        c.module = module_.get();
        c.messages = &msgs_;
        c.customers = [] { return QStringList{"ООО \"Ромашка\"", "Петров"}; };
        c.currentCustomer = [] { return QStringLiteral("Петров"); };
        c.fillPauseMs = fillPauseMs;
        return std::make_unique<TEmail>(c);
    }
    static bool waitFor(TEmail& w, const QString& kind, int ms = 60000) { return test::waitForJob(w, kind, ms); }
    static QTreeWidgetItem* folder(TEmail& w, const QString& text) { return test::folderItem(w, text); }

    Home home_;
    std::unique_ptr<TModuleSQL> module_;
    vort::ScriptedMessages msgs_;
};

TEST_F(MailWindow, EntryBuildsBothTreesAndAFolderFillsThenGetsNewMail) {
    for (int i = 1; i <= 3; ++i)
        imap()->deliver("INBOX", "From: a@example.com\r\nSubject: inbox " + QByteArray::number(i) +
                                     "\r\nMessage-ID: <in" + QByteArray::number(i) + "@x>\r\n\r\nx\r\n");
    // The three messages are delivered before the window exists, so the first fill has to find
    // them.
    auto w = window(true);
    w->FrameEnter();
    EXPECT_EQ(w->PanelUser->text(), "  Имя пользователя:  " + imap()->user());
    // The customers' tree: the root and one node per customer, the current one chosen.
    ASSERT_EQ(w->TreeView2->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(w->TreeView2->currentItem()->text(0), "Петров");
    EXPECT_EQ(w->PanelZakaz->text(), "  Петров");

    ASSERT_TRUE(waitFor(*w, "folders"));
    QTreeWidgetItem* inbox = folder(*w, "Входящие");
    ASSERT_TRUE(inbox);
    ASSERT_TRUE(folder(*w, "Отправленные"));
    EXPECT_TRUE(msgs_.shown.isEmpty());

    w->tvFolders->setCurrentItem(inbox);
    EXPECT_EQ(w->CurrentBox, "INBOX");
    ASSERT_TRUE(waitFor(*w, "fill"));
    EXPECT_EQ(w->lvMessages->topLevelItemCount(), 3);

    imap()->deliver("INBOX", "From: new@example.com\r\nSubject: brand new\r\nMessage-ID: <new1@x>\r\n\r\nx\r\n");
    // Going to another folder and back is what triggers the check: setting the item that is
    // already current changes nothing. INBOX already has its rows, so the return runs "newmail"
    // and not another "fill".
    w->tvFolders->setCurrentItem(folder(*w, "Отправленные"));
    ASSERT_TRUE(waitFor(*w, "fill"));
    w->tvFolders->setCurrentItem(inbox);
    ASSERT_TRUE(waitFor(*w, "newmail"));
    EXPECT_TRUE(w->lastNotice.contains("Новых сообщений: 1"));
    EXPECT_TRUE(w->lastNotice.contains("Тема: brand new от new@example.com"));
    // Three rows from the fill plus the one new message; a list fetched twice would show more.
    ASSERT_EQ(w->lvMessages->topLevelItemCount(), 4);
    ASSERT_TRUE(waitFor(*w, "sync"));
}

TEST_F(MailWindow, SelfSignedServerAsksOnceAcceptedAndAgainAfterNo) {
    // No: the folder list fails and nothing is remembered.
    {
        // The scripted reply to the certificate question. The inner block destroys this window
        // before the second one is built, so the two runs share only the module and the message
        // script.
        msgs_.answers = {vort::Answer::No};
        auto w = window(false);
        w->FrameEnter();
        ASSERT_TRUE(waitFor(*w, "folders"));
        ASSERT_EQ(msgs_.shown.size(), 1);
        EXPECT_TRUE(msgs_.shown[0].text.endsWith("\n Do you wish to proceed ?"));
        EXPECT_EQ(msgs_.shown[0].buttons, vort::Buttons::YesNo);
        EXPECT_TRUE(w->AcceptedCertificates.isEmpty());
    }
    // Yes: remembered while the window is open; the next connection asks nothing.
    module_->FDConnectionMail.db().exec("DELETE FROM folders");
    // Emptied so that the count below covers the second window alone.
    msgs_.shown.clear();
    msgs_.answers = {vort::Answer::Yes};
    auto w = window(false);
    w->FrameEnter();
    ASSERT_TRUE(waitFor(*w, "folders"));
    EXPECT_EQ(msgs_.shown.size(), 1);
    EXPECT_EQ(w->AcceptedCertificates.size(), 1);
    w->tvFolders->setCurrentItem(folder(*w, "Корзина"));
    ASSERT_TRUE(waitFor(*w, "fill"));
    // Still the one question from the folder list: the fill went through on the accepted
    // certificate.
    EXPECT_EQ(msgs_.shown.size(), 1);
}

TEST_F(MailWindow, ClosingDuringAFillLeavesTheBatchWholeOrAbsent) {
    for (int i = 1; i <= 150; ++i)
        imap()->deliver("Big", "From: a@example.com\r\nSubject: big " + QByteArray::number(i) + "\r\n\r\nx\r\n");
    auto w = window(true, 1000);
    w->FrameEnter();
    ASSERT_TRUE(waitFor(*w, "folders"));
    QTreeWidgetItem* big = folder(*w, "Big");
    ASSERT_TRUE(big);
    w->tvFolders->setCurrentItem(big);
    QDeadlineTimer t(20000);
    // The progress bar changes only while events are processed, so the loop runs them in short
    // slices, for 20 s at most.
    while (w->ProgressBarDownload->value() < 50 && !t.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QElapsedTimer closing;
    closing.start();
    w.reset();  // the window closes while the fill pauses between its batches
    // Closing has to cut the fill short instead of waiting for it to run to its end.
    EXPECT_LT(closing.elapsed(), 4000);
    // Read through the module, which outlives the window, so the count shows what was really
    // stored.
    const int rows = module_->FDConnectionMail.db()
                         .scalar("SELECT count(*) FROM messages WHERE namebox = 'Big'")
                         .toInt();
    // Progress had been shown, yet no row of the interrupted fill may remain in the table.
    EXPECT_EQ(rows, 0);
}

// Runs the event loop until no job of the window runs any more.
bool waitIdle(TEmail& w, int ms = 60000) {
    QDeadlineTimer t(ms);
    while (!t.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!w.busy()) {
            // A finished job can start another through events still in the queue, as "sync" comes
            // after "newmail". The second pass lets those run, and only a window idle both times
            // counts as idle.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!w.busy())
                return true;
        }
    }
    return false;
}

TEST_F(MailWindow, RefreshPressedWhileAFolderFillsOrChecksNewMailListsEachMessageOnce) {
    const QByteArray box = "Twice";
    auto mail = [](int i) {
        return "From: a@example.com\r\nSubject: twice " + QByteArray::number(i) + "\r\nMessage-ID: <tw" +
               QByteArray::number(i) + "@x>\r\n\r\nx\r\n";
    };
    for (int i = 1; i <= 120; ++i)
        imap()->deliver(box, mail(i));
    auto w = window(true);
    w->FrameEnter();
    ASSERT_TRUE(waitFor(*w, "folders"));
    QTreeWidgetItem* node = folder(*w, "Twice");
    ASSERT_TRUE(node);
    // Counts table rows apart from the list, so a duplicate is caught whether it was stored twice
    // or only shown twice.
    auto cached = [&] {
        return module_->FDConnectionMail.db().scalar("SELECT count(*) FROM messages WHERE namebox = 'Twice'").toInt();
    };

    // The first fill runs; "Обновить папку" is pressed at once.
    w->tvFolders->setCurrentItem(node);
    // Nothing is waited for between the selection and the click, so the refresh overlaps the fill
    // that the selection began.
    w->tbnUpdateMessClick();
    ASSERT_TRUE(waitIdle(*w));
    EXPECT_EQ(cached(), 120);
    EXPECT_EQ(w->lvMessages->topLevelItemCount(), 120);

    // Forty messages arrive; the new-mail check of the folder runs and the button is pressed.
    for (int i = 121; i <= 160; ++i)
        imap()->deliver(box, mail(i));
    w->tvFolders->setCurrentItem(folder(*w, "Входящие"));
    ASSERT_TRUE(waitIdle(*w));
    // The first round brings in the forty new messages, 120 + 40 = 160; the later rounds find
    // nothing new and must leave both counts at 160.
    for (int round = 0; round < 3; ++round) {
        w->tvFolders->setCurrentItem(node);
        w->tbnUpdateMessClick();
        ASSERT_TRUE(waitIdle(*w));
        EXPECT_EQ(cached(), 160) << round;
        EXPECT_EQ(w->lvMessages->topLevelItemCount(), 160) << round;
        // Leaves the folder so that selecting it in the next round is a real change of item.
        w->tvFolders->setCurrentItem(folder(*w, "Входящие"));
        ASSERT_TRUE(waitIdle(*w));
    }
}

// Every button of the mail windows shows a caption or an icon and says what it does when pointed at.
TEST(MailWindows, EveryButtonHasACaptionOrIconAndATooltip) {
    Home home;
    vort::ScriptedMessages msgs;
    TMailContext mail;
    mail.homeDir = home.path();
    mail.settings = TAppSettings::of(home.path());
    mail.messages = &msgs;
    // Callbacks that do nothing: the window gets its compose hooks, but no letter is opened.
    mail.openCompose = [](const TComposeRequest&, const ComposeStarted&) {};
    mail.openAttachmentPackage = [](const QString&, const ComposeOpener&) {};
    TEmail window(mail);
    TComposeContext compose;
    compose.homeDir = home.path();
    compose.settings = TAppSettings::of(home.path());
    compose.messages = &msgs;
    TEmailNew letter(compose);
    TEmailAttachment package;
    // The list type is spelled out because the three pointers have different classes, and a bare
    // braced list could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{&window, &letter, &package}) {
        QList<QAbstractButton*> buttons;
        // findChildren goes down through nested widgets. Tool buttons and push buttons are
        // gathered separately because a search for QAbstractButton would also bring in check boxes
        // and radio buttons.
        for (QToolButton* b : w->findChildren<QToolButton*>())
            if (!b->objectName().startsWith("qt_"))  // the tool bar's own extension arrow
                buttons << b;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            buttons << b;
        // Without a button the loop below would pass having checked nothing.
        ASSERT_FALSE(buttons.isEmpty());
        for (QAbstractButton* b : buttons) {
            EXPECT_TRUE(!b->text().trimmed().isEmpty() || !b->icon().isNull())
                << w->metaObject()->className() << " " << b->objectName().toStdString() << " shows nothing";
            EXPECT_FALSE(b->toolTip().trimmed().isEmpty())
                << w->metaObject()->className() << " " << b->objectName().toStdString() << " has no tooltip";
        }
    }
    EXPECT_EQ(window.RzToolButton1->text(), "Пожелание");
}

} // namespace
