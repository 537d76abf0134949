/*
 * Drives the compose window as a user would, from typing and attaching to sending and closing, and
 * checks what reached the SMTP server, the Sent mailbox, the cache and the disk. The fixture
 * prepares a home folder with settings and an account; context() gives the window its services,
 * with hooks that count sessions, answer questions and supply chosen files. compose() opens the
 * window through the program's opener, runs a test's steps from the event loop and returns once
 * the window is closed, while tests that need no dialog build TEmailNew directly. A transfer runs
 * in the event loop, so its results are read after sendFinished. An unsent body passes from one
 * window to the next through Temp/mess.rvf in the home folder.
 */
#include "online/mail/AccountFile.h"
#include "dbstore/SettingKeys.h"
#include "online/mail/tests/ImapStubs.h"
#include "online/mail/ui/EmailNew_frame.h"
#include "dbstore/IniFile.h"
#include "online/InternetState.h"
#include "online/mail/MailCache.h"
#include "online/mail/tests/MailServers.h"
#include "online/mail/MailText.h"
#include "online/mail/MimeView.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vort::mail;
using vort::test::MailServersSuite;

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    // Creates the missing parent folders, so a test can write Sh/signature.html into a new home at
    // once.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An ASSERT in a helper returns from the helper only: the failure is recorded, but the calling
    // test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Saves a one-colour picture and returns its path, ready for the images_ queue. The width is the
// mark by which a test knows the picture again after sending or restoring.
QString picture(const QString& dir, const char* name, QColor colour, int w) {
    QImage img(w, 12, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir + u'/' + QString::fromLatin1(name);
    img.save(path);
    return path;
}

// Counts new and cur together, since a message moves from one to the other once a session has seen
// it.
int countFiles(const QString& maildir) {
    return int(QDir(maildir + "/new").entryList(QDir::Files).size() + QDir(maildir + "/cur").entryList(QDir::Files).size());
}

// The home folder of one test: IniFile.db with the mail keys, user.txt, Temp and Sh.
struct Home {
    vort::test::TempDir dir;
    Home() {
        QDir().mkpath(dir.path() + "/Sp");
        QDir().mkpath(dir.path() + "/Temp");
    }
    QString path() const { return dir.path(); }
    void account(const QString& user, const QString& password) {
        ASSERT_TRUE(vort::frames::writeAccountFile(path() + "/user.txt", {user, password},
                                                   QString::fromLatin1(vort::frames::kDefaultAccountPassPhrase)));
    }
    void settings(const QString& email, const QString& name) {
        TSQLiteIniFile ini(path() + "/IniFile.db");
        ini.WriteString("Param", "Email", email);
        ini.WriteString("Param", "EditNameAvtor", name);
    }
    // One host serves both protocols and only the ports differ; MailCA is a single setting, so its
    // file has to cover both servers.
    void servers(const QString& host, int imapPort, int smtpPort, const QString& ca) {
        TSQLiteIniFile ini(path() + "/IniFile.db");
        ini.WriteString("Param", "EditIMAP", host);
        ini.WriteInteger("Param", "SpinIMAP", imapPort);
        ini.WriteString("Param", "EditSMTP", host);
        ini.WriteInteger("Param", "SpinSMTP", smtpPort);
        ini.WriteString("Param", "MailCA", ca);
    }
};

// A server without a Sent mailbox: the copy stays in the cache.
class ComposeWindow : public MailServersSuite {
protected:
    void SetUp() override {
        MailServersSuite::SetUp();
        // The skip in the base class does not end this function, and the lines below need running
        // servers.
        if (IsSkipped())
            return;
        // One file trusting both test servers' CAs, as a private CA setting would.
        bothCa_ = home_.path() + "/ca-both.pem";
        // A PEM file may hold several certificates one after another, so joining the two files is
        // enough.
        writeFile(bothCa_, readAll(smtp()->caFile()) + readAll(imap()->caFile()));
        home_.account(smtp()->user(), smtp()->password());
        home_.settings("Ivan@Example.ORG", "Иван Петров");
        // Automatic TLS on a port other than 993 is STARTTLS; SMTP goes by implicit TLS.
        home_.servers(smtp()->host(), imap()->imapPort(), smtp()->tlsPort(), bothCa_);
        // Opened after the settings and the account are on disk, so that it starts from a complete
        // home folder.
        module_ = std::make_unique<TModuleSQL>(home_.path());
        // A window closed with a letter not sent asks first; the tests mean to close it.
        msgs_.defaultAnswer = vort::Answer::Yes;
    }

    // The services and hooks point into the fixture, so a window built from this context must not
    // outlive it. Callers may replace single entries before they build the window.
    TComposeContext context() {
        TComposeContext c;
        c.homeDir = home_.path();
        c.settings = TAppSettings::of(home_.path());
        c.module = module_.get();
        c.messages = &msgs_;
        c.shell = &shell_;
        c.internet = &internet_;
        // Counts the request and keeps its note in place of opening a settings window, which would
        // wait for a user.
        c.openSettings = [this](const QString& missing) {
            ++settingsOpened_;
            settingsNote_ = missing;
        };
        // The two test servers know the user by different passwords.
        c.makeImap = [this](MailServer s) {
            ++imapSessions_;
            s.password = imap()->password();
            // Null means that no override is set. QString::clear() makes the string null again, so
            // clearing it brings the configured CA file back.
            if (!imapCaOverride_.isNull())
                s.caFile = imapCaOverride_;
            return makeImapSession(s);
        };
        c.makeSmtp = [this](const MailServer& s) {
            ++smtpSessions_;
            return makeSmtpSession(s);
        };
        // Each click takes the next path from the front of the queue. An empty queue returns an
        // empty string, which is how a cancelled dialog looks to the window.
        c.chooseImage = [this](QWidget*) { return images_.isEmpty() ? QString() : images_.takeFirst(); };
        c.chooseAttachment = [this](QWidget*) { return files_.isEmpty() ? QString() : files_.takeFirst(); };
        return c;
    }

    // Opens the window through the program's opener; `drive` runs once it is open. A window
    // left open is closed after `finished` when closeAfter is set.
    bool compose(const TComposeRequest& r, const std::function<void(TEmailNew&)>& drive, bool closeAfter = false) {
        // Becomes true only when sendFinished arrives, whether the send succeeded or not. Tests
        // that close the window without sending ignore the result.
        bool finished = false;
        QPointer<QDialog> host;
        makeComposeOpener(context())(r, [&](IComposeFrame& frame) {
            auto* f = static_cast<TEmailNew*>(frame.widget());
            host = qobject_cast<QDialog*>(f->window());
            QObject::connect(host, &QDialog::finished, [this](int result) { hostResult_ = result; });
            frame_ = f;
            QObject::connect(f, &TEmailNew::sendProgress, [this](const QString& t) { progress_ << t; });
            QObject::connect(f, &TEmailNew::sendFinished, [&, f](bool) {
                finished = true;
                // Posted and not called directly, so that the window is not closed while it is
                // still in the middle of emitting its signal.
                if (closeAfter)
                    QTimer::singleShot(0, f->window(), &QWidget::close);
            });
            // Runs from the event loop, when the dialog is already open. With f as the context
            // object the call is dropped if the frame is gone by then.
            QTimer::singleShot(0, f, [f, drive] { drive(*f); });
            // Nothing here may hang the suite.
            QTimer::singleShot(60000, f->window(), &QWidget::close);
        });
        return finished;
    }

    // Declared before module_, so it is destroyed after it: the folder must still exist while the
    // module closes its databases.
    Home home_;
    std::unique_ptr<TModuleSQL> module_;
    vort::ScriptedMessages msgs_;
    vort::RecordingShell shell_;
    vort::online::TFixedInternetState internet_{true};
    QString bothCa_, imapCaOverride_;
    // images_ and files_ are queues that the two choose hooks use up; progress_ collects each
    // progress text in order.
    QStringList images_, files_, progress_;
    QPointer<TEmailNew> frame_;
    // Neither Accepted (1) nor Rejected (0), so a window that never finished cannot pass for
    // either.
    int hostResult_ = -1;
    int settingsOpened_ = 0, smtpSessions_ = 0, imapSessions_ = 0;
    QString settingsNote_;
};

TEST_F(ComposeWindow, SendsPicturesAttachmentsAndSubjectThenKeepsTheCopyInSentAndCloses) {
    vort::test::TempDir files;
    // Widths 10 and 20, in the order in which the two InsertImageClick() calls below take them.
    images_ = {picture(files.path(), "red.png", Qt::red, 10), picture(files.path(), "green.png", Qt::green, 20)};
    writeFile(files.file("Смета.pdf"), "%PDF-1.4 смета");
    writeFile(files.file("Счёт.xlsx"), "PK счёт");
    const int received = smtp()->received().size();
    const int sentBefore = countFiles(imap()->maildir("Sent"));

    TComposeRequest r;
    // Written with capitals; the envelope and the To header are expected in lower case.
    r.toEmail = "Petr@Example.COM";
    r.toName = "Пётр";
    r.subject = "Смета № 5 на 1 200 € — кухня";
    r.attachments = {files.file("Смета.pdf")};
    files_ = {files.file("Счёт.xlsx")};
    const bool finished = compose(r, [](TEmailNew& f) {
        // The steps start with FrameEnter(): the other tests look for the signature, the quote or
        // a kept body only after this call.
        f.FrameEnter();
        f.RichViewEdit1->textCursor().insertText("Добрый день! Смета во вложении. Сайт: www.vort8.example.");
        f.InsertImageClick();
        f.RichViewEdit1->textCursor().insertText(" и ");
        f.InsertImageClick();
        // Takes the one path in files_. The request has already brought the PDF, so the expected
        // order is PDF first, spreadsheet second.
        f.btnInsertFileClick();
        // isVisibleTo() asks whether the panel would show with the frame, so it also works where
        // the frame itself is not on screen.
        EXPECT_TRUE(f.PanelBottom->isVisibleTo(&f));
        f.btnSend->click();
        // The transfer runs while the window stays live; the message stays as it went meanwhile.
        EXPECT_FALSE(f.btnSend->isEnabled());
        EXPECT_TRUE(f.RichViewEdit1->isReadOnly());
    });
    ASSERT_TRUE(finished);
    // Neither an error nor the question about an unsent letter: once sent, the letter no longer
    // needs asking about.
    EXPECT_TRUE(msgs_.shown.isEmpty()) << msgs_.lastText().toStdString();
    EXPECT_EQ(hostResult_, QDialog::Accepted);  // the send closed its window
    ASSERT_FALSE(progress_.isEmpty());
    EXPECT_EQ(progress_.last(), "100 %");

    const auto got = smtp()->received();
    ASSERT_EQ(got.size(), received + 1);
    EXPECT_TRUE(got.last().contains("X-Envelope-From: ivan@example.org\r\n"));
    EXPECT_TRUE(got.last().contains("X-Envelope-To: petr@example.com\r\n"));
    const MimeView v = ParseMimeMessage(got.last());
    EXPECT_EQ(v.subject, "Смета № 5 на 1 200 € — кухня");
    EXPECT_TRUE(v.plain.contains("Добрый день! Смета во вложении."));
    // The address was typed as plain text; the link appears because the send looks for addresses
    // before it builds the message.
    EXPECT_TRUE(v.html.contains("href=\"www.vort8.example\"")) << v.html.toStdString();  // links found on send
    ASSERT_EQ(v.pictures.size(), 2u);
    QList<int> widths;
    for (const auto& [cid, bytes] : v.pictures) {
        EXPECT_TRUE(v.html.contains("cid:" + cid)) << cid.toStdString();
        widths << QImage::fromData(bytes).width();
    }
    // The pictures come ordered by content id, not by their place in the text, so the widths are
    // sorted before they are compared.
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (QList<int>{10, 20}));
    ASSERT_EQ(v.attachments.size(), 2u);
    EXPECT_EQ(v.attachments[0].name, "Смета.pdf");
    EXPECT_EQ(v.attachments[1].name, "Счёт.xlsx");
    EXPECT_EQ(v.attachments[1].data, QByteArray("PK счёт"));
    // The same judged by another reader: Python's email package.
    const QJsonObject p = vort::test::parsedByPythonEmail(got.last());
    ASSERT_FALSE(p.isEmpty());
    EXPECT_EQ(p["defects"].toInt(), 0);
    EXPECT_EQ(p["subject"].toString(), "Смета № 5 на 1 200 € — кухня");
    EXPECT_EQ(p["to"].toString(), "petr@example.com");
    EXPECT_FALSE(p["plain"].toString().contains(QChar::ObjectReplacementCharacter));
    // simplified() folds the line breaks and spaces around the pictures. The text ends with "и"
    // because the second picture follows it and leaves nothing in the plain part.
    EXPECT_EQ(p["plain"].toString().simplified(), "Добрый день! Смета во вложении. Сайт: www.vort8.example. и");
    EXPECT_EQ(p["inline"].toArray().size(), 2);
    for (const QJsonValue& cid : p["inline"].toArray())
        EXPECT_TRUE(p["html"].toString().contains("cid:" + cid.toString()));
    const QJsonArray att = p["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject()["name"].toString(), "Смета.pdf");
    EXPECT_EQ(QByteArray::fromHex(att[0].toObject()["hex"].toString().toLatin1()), QByteArray("%PDF-1.4 смета"));
    EXPECT_EQ(att[1].toObject()["name"].toString(), "Счёт.xlsx");
    EXPECT_EQ(QByteArray::fromHex(att[1].toObject()["hex"].toString().toLatin1()), QByteArray("PK счёт"));

    EXPECT_EQ(countFiles(imap()->maildir("Sent")), sentBefore + 1);
    // A body still kept after a successful send would turn up again in the next window.
    EXPECT_FALSE(QFile::exists(home_.path() + "/Temp/mess.rvf"));
    // The server holds the copy, so no local row is written beside it.
    EXPECT_EQ(module_->FDConnectionMail.db().scalar("SELECT count(*) FROM messages").toInt(), 0);
}

TEST_F(ComposeWindow, RefusedLoginShowsTheReasonKeepsTheWindowAndTheNextComposeGetsTheBody) {
    // Replaces the account that SetUp() wrote; the user name stays right and only the password is
    // wrong.
    home_.account(smtp()->user(), "wrong-secret-123");
    vort::test::TempDir files;
    images_ = {picture(files.path(), "blue.png", Qt::blue, 14)};
    bool openAfterFailure = false;
    QStringList busy;
    bool editableAgain = false;
    compose({}, [&](TEmailNew& f) {
        f.FrameEnter();
        f.EditTo->setText("petr@example.com");
        f.RichViewEdit1->textCursor().insertText("Текст, который нельзя терять");
        f.InsertImageClick();
        f.btnSendClick();
        // Both clicks come within one step, before the event loop gets to turn again, so the first
        // send cannot have ended.
        f.btnSendClick();  // a second click while the first send runs
        busy = {msgs_.lastText()};
        // Looks at the window at the moment the failure is reported, then posts the close. It has
        // to be connected after the clicks only because nothing can finish before this step
        // returns to the event loop.
        QObject::connect(&f, &TEmailNew::sendFinished, &f, [&, w = f.window(), pf = &f] {
            openAfterFailure = w->isVisible();
            editableAgain = pf->btnSend->isEnabled() && !pf->RichViewEdit1->isReadOnly();
            QTimer::singleShot(0, w, &QWidget::close);
        });
    });
    EXPECT_EQ(busy, QStringList{"Компонент SMTP занят"});
    EXPECT_TRUE(openAfterFailure);
    EXPECT_TRUE(editableAgain);
    // In order: the busy notice for the second click, the failed login, and the question on
    // closing, answered with the default Yes.
    ASSERT_EQ(msgs_.shown.size(), 3);
    EXPECT_EQ(msgs_.shown[2].text, "Письмо не отправлено. Закрыть без отправки?");  // closing the window
    const auto& failed = msgs_.shown[1];
    EXPECT_EQ(failed.caption, "Ошибка");
    EXPECT_EQ(failed.icon, vort::Icon::Error);
    EXPECT_TRUE(failed.text.startsWith("Не удалось отправить сообщение\n"));
    EXPECT_TRUE(failed.text.endsWith(": сервер не принял имя пользователя или пароль")) << failed.text.toStdString();
    EXPECT_FALSE(failed.text.contains("wrong-secret-123"));
    // The copy for Sent is attempted only after SMTP has taken the letter, so a refused login
    // opens no IMAP session.
    EXPECT_EQ(imapSessions_, 0);
    ASSERT_TRUE(QFile::exists(home_.path() + "/Temp/mess.rvf"));

    // The next window starts with the unsent body, its picture included.
    QString text;
    QImage img;
    compose({}, [&](TEmailNew& f) {
        f.FrameEnter();
        QTextDocument* d = f.RichViewEdit1->document();
        text = d->toPlainText();
        // A picture in a QTextDocument is a fragment whose format names a resource. Loading that
        // resource proves that the image data came back and not only its place in the text.
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    img = qvariant_cast<QImage>(d->resource(QTextDocument::ImageResource,
                                                             QUrl(it.fragment().charFormat().toImageFormat().name())));
        f.window()->close();
    });
    EXPECT_TRUE(text.contains("Текст, который нельзя терять"));
    // 14 is the width given to blue.png above, so this is the same picture.
    EXPECT_EQ(img.width(), 14);
}

// Closing the window during a transfer cancels it; the body comes back in the next window.
TEST_F(ComposeWindow, ClosingDuringTheTransferKeepsTheBody) {
    vort::test::TempDir files;
    // 20,000,000 bytes become about 26.7 million in base64, enough to keep the transfer busy when
    // the close follows straight after the click.
    writeFile(files.file("big.bin"), QByteArray(20'000'000, 'z'));
    const int received = smtp()->received().size();
    QElapsedTimer closing;
    compose({"petr@example.com", {}, "большое", {files.file("big.bin")}, {}}, [&](TEmailNew& f) {
        f.FrameEnter();
        f.RichViewEdit1->setPlainText("не отправлено");
        f.btnSendClick();
        // Started right before the close and read once compose() has returned, so it covers the
        // question, the cancelling and the end of the window. The limit would catch a close that
        // hangs.
        closing.start();
        f.window()->close();
    });
    EXPECT_LT(closing.elapsed(), 15000);
    ASSERT_EQ(msgs_.shown.size(), 1);  // the letter has not gone yet: closing asks, "Да" closes
    EXPECT_EQ(msgs_.shown[0].text, "Письмо не отправлено. Закрыть без отправки?");
    EXPECT_TRUE(QFile::exists(home_.path() + "/Temp/mess.rvf"));
    // The second window gets an empty request, so the text it shows can only come from the kept
    // body.
    QString text;
    compose({}, [&](TEmailNew& f) {
        f.FrameEnter();
        text = f.RichViewEdit1->toPlainText();
        f.window()->close();
    });
    EXPECT_TRUE(text.startsWith("не отправлено"));
    // A cancelled transfer must not leave a delivered letter behind: the count is the one from
    // before the send.
    EXPECT_EQ(smtp()->received().size(), received);
}

// A letter not sent is not dropped without asking: by the close button or Escape, "Нет" keeps the
// window with everything typed; a window with nothing but its signature closes at once.
TEST_F(ComposeWindow, ClosingALetterNotSentAsksFirst) {
    writeFile(home_.path() + "/Sh/signature.html", "<html><body><p>Иван Петров, сметчик</p></body></html>");
    vort::test::TempDir files;
    writeFile(files.file("Смета.pdf"), "%PDF-1.4");
    // type makes one change in a fresh window, and asks says whether that change alone must bring
    // up the question.
    struct Case {
        const char* what;
        std::function<void(TEmailNew&)> type;
        bool asks;
    } cases[] = {
        {"signature only", [](TEmailNew&) {}, false},
        {"text", [](TEmailNew& f) { f.RichViewEdit1->textCursor().insertText("Добрый день"); }, true},
        {"recipient", [](TEmailNew& f) { f.EditTo->setText("petr@example.com"); }, true},
        {"subject", [](TEmailNew& f) { f.EditSubject->setText("Смета"); }, true},
        {"attachment", [&](TEmailNew& f) { f.addAttachment(files.file("Смета.pdf")); }, true},
    };
    for (const Case& c : cases) {
        // Both ways of closing go through each case: five cases by two ways make ten windows.
        for (const bool escape : {false, true}) {
            msgs_.shown.clear();
            // One scripted answer only: the first close gets No, and the second finds the list
            // used up and gets the default Yes.
            msgs_.answers = {vort::Answer::No};
            bool keptOnNo = false, closedOnYes = false;
            QString body;
            compose({}, [&](TEmailNew& f) {
                f.FrameEnter();
                c.type(f);
                // Taken after the change and including the signature, so that the comparison after
                // No covers the whole text.
                body = f.RichViewEdit1->toPlainText();
                QWidget* host = f.window();
                auto close = [&] {
                    if (escape) {
                        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        // Sent to the editor, where the key lands while the user types; it must
                        // lead to the same question as the close button.
                        QCoreApplication::sendEvent(f.RichViewEdit1, &esc);
                    } else {
                        host->close();
                    }
                };
                close();
                // The first close has already ended a window without changes, so there is no
                // second one to try.
                if (!c.asks)
                    return;
                keptOnNo = host->isVisible() && f.RichViewEdit1->toPlainText() == body;
                close();  // the default answer: "Да"
                closedOnYes = !host->isVisible();
            });
            if (!c.asks) {
                EXPECT_TRUE(msgs_.shown.isEmpty()) << c.what << " " << escape;
                continue;
            }
            // One question for each close; fewer would mean that a close went through without
            // asking.
            ASSERT_EQ(msgs_.shown.size(), 2) << c.what << " " << escape;
            EXPECT_EQ(msgs_.shown[0].text, "Письмо не отправлено. Закрыть без отправки?");
            EXPECT_EQ(msgs_.shown[0].buttons, vort::Buttons::YesNo);
            EXPECT_TRUE(keptOnNo) << c.what << " " << escape;
            EXPECT_TRUE(closedOnYes) << c.what << " " << escape;
        }
    }
}

// Each refused send leaves nothing behind: no session, no kept body.
TEST_F(ComposeWindow, ChecksBeforeSendingRefuseWithTheirMessages) {
    struct Case {
        const char* name;
        bool online;
        const char* from;
        const char* to;
        const char* user;  // nullptr: no user.txt
        const char* password;
        const char* text;     // the message shown; nullptr: the settings open instead
        const char* caption;  // or, when the settings open, the line saying what is missing
    } cases[] = {
        {"offline", false, "ivan@example.org", "petr@example.com", "ivan@example.org", "pw",
         "Отсутствует подключение к интернету", "Предупреждение"},
        {"short domain", true, "ivan@example.org", "petr@b.cd", "ivan@example.org", "pw", "Некорректный адрес e-mail",
         "Ошибка"},
        {"two @", true, "ivan@example.org", "a@b@c.de", "ivan@example.org", "pw", "Некорректный адрес e-mail", "Ошибка"},
        {"no sender", true, "", "petr@example.com", "ivan@example.org", "pw", "Некорректный адрес e-mail", "Ошибка"},
        {"no account", true, "ivan@example.org", "petr@example.com", nullptr, nullptr, nullptr,
         "Учётная запись почты не сохранена: укажите имя пользователя и пароль и отметьте «Запомнить пароль»."},
        {"no password", true, "ivan@example.org", "petr@example.com", "ivan@example.org", "  ", nullptr,
         "Пароль почты не сохранён: введите пароль и отметьте «Запомнить пароль»."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A home of its own for each case, so that an account file or setting from one cannot let
        // the next one pass.
        Home h;
        h.settings(QString::fromUtf8(c.from), "Иван");
        if (c.user)
            h.account(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        msgs_.shown.clear();
        settingsOpened_ = smtpSessions_ = 0;
        internet_.set(c.online);
        // The hooks and counters of the fixture stay in use; only the folder and the settings
        // point to the case's own home.
        TComposeContext ctx = context();
        ctx.homeDir = h.path();
        ctx.settings = TAppSettings::of(h.path());
        TEmailNew f(ctx);
        f.FrameEnter();
        f.EditTo->setText(QString::fromUtf8(c.to));
        // The refusals happen inside this call, so the results can be read at once, without
        // turning the event loop.
        f.btnSendClick();
        // A refusal takes one of two forms, a message or the opened settings with a note, and each
        // branch also checks that the other one did not happen.
        if (c.text) {
            ASSERT_EQ(msgs_.shown.size(), 1);
            EXPECT_EQ(msgs_.shown[0].text, QString::fromUtf8(c.text));
            EXPECT_EQ(msgs_.shown[0].caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(settingsOpened_, 0);
        } else {
            EXPECT_TRUE(msgs_.shown.isEmpty());
            EXPECT_EQ(settingsOpened_, 1);
            EXPECT_EQ(settingsNote_, QString::fromUtf8(c.caption));
        }
        EXPECT_FALSE(f.sending());
        EXPECT_FALSE(f.PanelProgress->isVisibleTo(&f));
        // No session may even be created, so the checks have to come before the connection.
        EXPECT_EQ(smtpSessions_, 0);
        EXPECT_FALSE(QFile::exists(h.path() + "/Temp/mess.rvf"));
    }
    internet_.set(true);
}

TEST_F(ComposeWindow, SignatureGoesInDirectlyAfterTheQuoteWithItsPictureAndLinks) {
    QDir().mkpath(home_.path() + "/Sh");
    // Lies beside signature.html, since the HTML names it by a relative path.
    picture(home_.path() + "/Sh", "logo.png", Qt::darkCyan, 16);
    writeFile(home_.path() + "/Sh/signature.html",
              "<html><head><meta charset=\"utf-8\"></head><body><p>С уважением, Иван.</p>"
              "<p>Сайт www.vort8.example, почта ivan@example.org <img src=\"logo.png\"></p><p> </p></body></html>");
    // The text must still be there after FrameEnter(): putting in the signature may not go by way
    // of the user's clipboard.
    QApplication::clipboard()->setText("скопировано пользователем");

    TComposeRequest r;
    r.toEmail = "petr@example.com";
    r.subject = "Re: смета";
    // It contains line breaks and an empty line, yet the checks below expect all of it in a single
    // block.
    r.quote = "01.02.2026, Пётр пишет:\n---\n\nПришлите смету.";
    TEmailNew f(context());
    f.apply(r);
    f.FrameEnter();
    EXPECT_EQ(QApplication::clipboard()->text(), "скопировано пользователем");

    QTextDocument* d = f.RichViewEdit1->document();
    QStringList blocks;
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
        blocks << b.text();
    // Two empty blocks, the quote, two empty ones, "--" and two signature paragraphs make eight.
    // The blank paragraph at the end of the HTML would be a ninth.
    ASSERT_EQ(blocks.size(), 8) << blocks.join('|').toStdString();
    EXPECT_EQ(blocks.mid(0, 2), (QStringList{"", ""}));
    EXPECT_TRUE(blocks[2].startsWith("01.02.2026, Пётр пишет:"));
    EXPECT_TRUE(blocks[2].contains("Пришлите смету."));  // one paragraph
    const QTextBlock quote = d->findBlockByNumber(2);
    // The quote is marked twice: by a property on the block and by italics on its characters.
    EXPECT_EQ(quote.blockFormat().property(QTextFormat::UserProperty).toString(), "Quest");
    EXPECT_TRUE(quote.begin().fragment().charFormat().fontItalic());
    EXPECT_EQ(blocks.mid(3, 4), (QStringList{"", "", "--", "С уважением, Иван."}));
    // Text inserted after a quote can inherit its character format, so the separator is checked to
    // be upright.
    EXPECT_FALSE(d->findBlockByNumber(5).begin().fragment().charFormat().fontItalic());  // "--" not in the quote
    EXPECT_TRUE(blocks.last().startsWith("Сайт www.vort8.example"));  // the blank last paragraph went

    QStringList links;
    QImage logo;
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (cf.isAnchor())
                links << cf.anchorHref();
            if (cf.isImageFormat())
                logo = qvariant_cast<QImage>(d->resource(QTextDocument::ImageResource, QUrl(cf.toImageFormat().name())));
        }
    // A web address is linked just as written, while a mail address gets the mailto: prefix.
    EXPECT_TRUE(links.contains("www.vort8.example")) << links.join(' ').toStdString();
    EXPECT_TRUE(links.contains("mailto:ivan@example.org"));
    EXPECT_EQ(logo.width(), 16);
}

TEST_F(ComposeWindow, CopyOfTheSentMessageByTheServersCertificateAnswerOrInTheCache) {
    imapCaOverride_ = smtp()->caFile();  // dovecot's certificate now fails verification
    struct Case {
        vort::Answer answer;
        bool appended;
    } cases[] = {{vort::Answer::Yes, true}, {vort::Answer::No, false}};
    for (const Case& c : cases) {
        msgs_.shown.clear();
        // The only scripted answer goes to the certificate question, which is the first message
        // shown.
        msgs_.answers = {c.answer};
        const int sentBefore = countFiles(imap()->maildir("Sent"));
        const int received = smtp()->received().size();
        // Stays false if the window has closed itself, because the posted check below belongs to
        // the window and is dropped with it.
        bool open = false;
        compose({"petr@example.com", {}, "копия", {}, {}}, [&](TEmailNew& f) {
            f.FrameEnter();
            f.RichViewEdit1->setPlainText("текст");
            QObject::connect(&f, &TEmailNew::sendFinished, &f, [&, w = f.window()] {
                // Put off by one turn of the event loop, so that a window that closes itself after
                // a send has had the chance to do so.
                QTimer::singleShot(0, w, [&, w] {
                    open = w->isVisible();
                    w->close();
                });
            });
            f.btnSendClick();
        });
        // The letter is delivered with either answer: the IMAP certificate matters only for the
        // copy.
        EXPECT_EQ(smtp()->received().size(), received + 1);
        ASSERT_GE(msgs_.shown.size(), 1);
        EXPECT_TRUE(msgs_.shown[0].text.endsWith("\n Do you wish to proceed ?"));
        EXPECT_EQ(msgs_.shown[0].buttons, vort::Buttons::YesNo);
        EXPECT_EQ(countFiles(imap()->maildir("Sent")), sentBefore + (c.appended ? 1 : 0));
        if (c.appended) {
            EXPECT_EQ(msgs_.shown.size(), 1);
            EXPECT_FALSE(open);
        } else {
            // The certificate question and then the warning. There is no third message, so closing
            // the window does not ask about a letter that has gone.
            ASSERT_EQ(msgs_.shown.size(), 2);
            EXPECT_EQ(msgs_.shown[1].text, "Не удалось сделать копию сообщения");
            EXPECT_EQ(msgs_.shown[1].caption, "Предупреждение");
            EXPECT_TRUE(open);  // the message went; the window stays
            EXPECT_FALSE(QFile::exists(home_.path() + "/Temp/mess.rvf"));
        }
    }
    imapCaOverride_.clear();
    msgs_.answers.clear();

    // A server without a Sent mailbox: one row in the cache's "Sent", with the base names.
    vort::test::TempDir files;
    writeFile(files.file("Смета.pdf"), "%PDF");
    msgs_.shown.clear();
    TComposeContext ctx = context();
    // Replaces the fixture's hook, so no connection is made and no certificate question can come
    // up.
    ctx.makeImap = [](const MailServer&) {
        return std::make_unique<vort::mail::test::NullImapSession>(std::vector{vort::mail::test::mailbox("INBOX")});
    };
    TEmailNew f(ctx);
    f.FrameEnter();
    f.EditTo->setText("petr@example.com");
    f.addAttachment(files.file("Смета.pdf"));
    bool done = false;
    QObject::connect(&f, &TEmailNew::sendFinished, [&](bool) { done = true; });
    f.btnSendClick();
    // No dialog loop runs here, so the test turns the event loop itself, in passes of up to 50 ms,
    // and gives up after 30 seconds.
    QDeadlineTimer t(30000);
    while (!done && !t.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(done);
    EXPECT_TRUE(msgs_.shown.isEmpty()) << msgs_.lastText().toStdString();
    // Opened for the user whose account SetUp() saved, in the same database that the window wrote
    // to.
    TMailCache cache(module_->FDConnectionMail.db(), smtp()->user());
    const auto rows = cache.messages("Sent");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].flag, "\\Recent");
    EXPECT_TRUE(rows[0].uId.isEmpty());
    // The base name without its folder, closed by CRLF.
    EXPECT_EQ(rows[0].attachment, "Смета.pdf\r\n");
    // The settings hold this address with capitals; the row gets it in lower case.
    EXPECT_EQ(rows[0].emailfrom, "ivan@example.org");
}

TEST_F(ComposeWindow, AttachmentListOpensChosenFilesAndHidesWhenEmpty) {
    vort::test::TempDir files;
    writeFile(files.file("a.pdf"), "a");
    TEmailNew f(context());
    EXPECT_FALSE(f.PanelBottom->isVisibleTo(&f));
    // With the queue empty the chooser returns no path, as when the user cancels.
    files_ = {};
    f.btnInsertFileClick();  // cancelled with an empty list
    EXPECT_FALSE(f.PanelBottom->isVisibleTo(&f));
    f.addAttachment(files.file("a.pdf"));
    // A path without a file is accepted into the list; that it is missing comes out only when the
    // line is opened.
    f.addAttachment(files.file("gone.pdf"));
    EXPECT_TRUE(f.PanelBottom->isVisibleTo(&f));
    f.ListBoxFiles->clearSelection();
    // No current row and two lines to choose from, so the double click has to ask for a choice.
    f.ListBoxFiles->setCurrentRow(-1);
    f.ListBoxFilesDblClick();
    EXPECT_EQ(msgs_.lastText(), "Выберите имя файла");
    f.ListBoxFiles->setCurrentRow(1);
    f.ListBoxFilesDblClick();
    EXPECT_EQ(msgs_.lastText(), "Файл не найден");
    // Removes the current line, row 1, which is the missing file; a.pdf is the only one left.
    f.DeleteSelectionClick();
    ASSERT_EQ(f.ListBoxFiles->count(), 1);
    f.ListBoxFiles->setCurrentRow(-1);
    f.ListBoxFilesDblClick();  // the one line is taken
    // The shell only records what it is asked to open. One entry shows that the two earlier double
    // clicks opened nothing.
    EXPECT_EQ(shell_.opened, QStringList{files.file("a.pdf")});
    f.spdClearFilesClick();
    EXPECT_FALSE(f.PanelBottom->isVisibleTo(&f));

    // No support address set: nobody made-up is put in, the user is told.
    f.spdInsertEmailVortClick();
    EXPECT_EQ(f.EditTo->text(), "");
    EXPECT_EQ(msgs_.lastText(), "Адрес электронной почты поддержки не задан в настройках");
    {
        // The inner scope ends the writer before the next click reads the setting.
        TSQLiteIniFile ini(home_.path() + "/IniFile.db");
        ini.WriteString(setting::supportEmail.section, setting::supportEmail.key, "help@example.net");
    }
    // The same window now finds the address, so the setting is looked up on each click and not
    // once when the window is built.
    f.spdInsertEmailVortClick();
    EXPECT_EQ(f.EditTo->text(), "help@example.net");
    EXPECT_EQ(f.EditToName->text(), "Служба поддержки Ворт-Смета");
    EXPECT_EQ(f.EditSubject->text(), "Ворт-Смета 8");
}

} // namespace
