// The message area of the mail window against a real dovecot: showing, downloading and caching a
// message, saving it and its attachments, reply, print, and the commands on the server.
#include "platform/RuntimeDir.h"
#include "dbstore/Settings.h"
#include "online/mail/AccountFile.h"
#include "online/mail/ui/Email_frame.h"
#include "online/mail/tests/EmailWindowSupport.h"
#include "dbstore/IniFile.h"
#include "online/InternetState.h"
#include "online/mail/tests/MailServers.h"
#include "online/mail/AttachmentFiles.h"
#include "online/mail/MailText.h"
#include "online/mail/MessageFile.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSet>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vort::mail;
using vort::test::MailServersSuite;

namespace {

// Wraps Base64 the way a mail body carries it: lines of at most 76 characters, each ended by CRLF.
// 60 bytes encode to 80 characters, so they give one line of 76 and one of 4; empty data gives no
// line at all. The closing CRLF matters to the callers, which append a boundary straight after and
// need it at the start of a line.
QByteArray b64Lines(const QByteArray& data) {
    QByteArray out;
    const QByteArray b = data.toBase64();
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// Makes the picture in memory, so the tests need no image file. It has to be a real PNG, because
// the view is later asked for it as a decoded QImage.
QByteArray pngBytes() {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// One attachment for multipart() or phoneMessage(). The two treat the name differently:
// multipart() puts it between quotes as it stands, so backslashes must come already escaped, while
// phoneMessage() percent-encodes it.
struct Part {
    QByteArray name;  // empty: no file name at all
    QByteArray data;
};

// A multipart: quoted-printable windows-1251 text, Base64 HTML showing an inline picture, and the
// attachments given.
QByteArray multipart(const QByteArray& subject, const QByteArray& messageId, const QList<Part>& attachments) {
    // The cid in the img tag must equal the Content-ID of the image part below, without its angle
    // brackets; otherwise the picture cannot be found.
    const QByteArray html = QStringLiteral("<html><body><p>Смета во вложении</p><img src=\"cid:pic1@x\"></body></html>").toUtf8();
    // The parts nest as mixed, related, alternative. Each inner multipart is closed (--ALT--, then
    // --REL--) before the next part of the one around it begins. The subject goes in unencoded, so
    // a caller with non-ASCII text passes a ready encoded-word.
    QByteArray m = "From: =?UTF-8?B?" + QStringLiteral("Пётр Иванов").toUtf8().toBase64() + "?= <petr@example.org>\r\n"
                   "To: ivan@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + messageId + ">\r\n"
                   "Date: Mon, 14 Dec 2026 10:00:00 +0300\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"MIX\"\r\n\r\n"
                   "--MIX\r\nContent-Type: multipart/related; boundary=\"REL\"\r\n\r\n"
                   "--REL\r\nContent-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n"
                   "--ALT\r\nContent-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                   "=D1=EC=E5=F2=E0 =E2=EE =E2=EB=EE=E6=E5=ED=E8=E8\r\n"
                   "--ALT\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                   + b64Lines(html) +
                   "--ALT--\r\n"
                   "--REL\r\nContent-Type: image/png\r\nContent-ID: <pic1@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                   + b64Lines(pngBytes()) + "--REL--\r\n";
    // With an empty list the message is still multipart/mixed, holding just the text and its
    // picture.
    for (const Part& a : attachments) {
        m += "--MIX\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n";
        // Leaving out the filename parameter altogether makes the window invent a name, which the
        // saving test expects to be "(1).dat".
        if (a.name.isEmpty())
            m += "Content-Disposition: attachment\r\n\r\n";
        else
            m += "Content-Disposition: attachment; filename=\"" + a.name + "\"\r\n\r\n";
        m += b64Lines(a.data);
    }
    return m + "--MIX--\r\n";
}

// A message without MIME headers, so its body is plain ASCII text by default. The subject is
// inserted as given; non-ASCII text has to be encoded by the caller.
QByteArray plain(const QByteArray& subject, const QByteArray& messageId) {
    return "From: a@example.org\r\nTo: ivan@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + messageId
           + ">\r\nDate: Tue, 15 Dec 2026 10:00:00 +0300\r\n\r\nplain body\r\n";
}

// The home directory of one test. The member dir is built before the constructor body runs, so its
// path is already valid when the subfolder is made.
struct Home {
    vort::test::TempDir dir;
    Home() { QDir().mkpath(dir.path() + "/Sp"); }
    QString path() const { return dir.path(); }
};

// Runs the real window against a real server and a real SQLite cache, but replaces whatever would
// need a user or a desktop: boxes, dialogs, shell, printing and the compose window are scripted or
// recorded in members. The home and the database are new for each test. Tests work in mailboxes
// with names of their own and recreate a mailbox whose exact contents they count.
class MailView : public MailServersSuite {
protected:
    // The account and the settings are written to the home before the database module is opened
    // and before a test makes a window, since both work from that home.
    void SetUp() override {
        MailServersSuite::SetUp();
        // A skip in the base SetUp ends just that function. Without this return the code below
        // would go on to use the servers.
        if (IsSkipped())
            return;
        // A failed ASSERT here is fatal for SetUp, and gtest then leaves out the test body, so no
        // test runs with a missing account.
        ASSERT_TRUE(vort::frames::writeAccountFile(home_.path() + "/user.txt", {imap()->user(), imap()->password()},
                                                   QString::fromLatin1(vort::frames::kDefaultAccountPassPhrase)));
        TSQLiteIniFile ini(home_.path() + "/IniFile.db");
        ini.WriteString("Param", "EditIMAP", imap()->host());
        ini.WriteInteger("Param", "SpinIMAP", imap()->imapPort());
        ini.WriteString("Param", "EditSMTP", smtp()->host());
        ini.WriteInteger("Param", "SpinSMTP", smtp()->tlsPort());
        ini.WriteString("Param", "MailCA", imap()->caFile());
        module_ = std::make_unique<TModuleSQL>(home_.path());
    }

    // Binds a new window to the fixture's doubles. The context holds pointers to members and
    // lambdas that capture this, so the window must be gone before the fixture is; the tests
    // ensure it by keeping the window in a local variable.
    std::unique_ptr<TEmail> window() {
        TMailContext c;
        c.homeDir = home_.path();
        c.settings = TAppSettings::of(home_.path());
        c.module = module_.get();
        c.messages = &msgs_;
        c.internet = &internet_;
        c.shell = &shell_;
        c.fillPauseMs = 0;
        c.customers = [] { return QStringList{"Петров"}; };
        c.currentCustomer = [] { return QStringLiteral("Петров"); };
        c.chooseMessageFile = [this](const QString& proposed) {
            proposedPaths << proposed;
            return proposed;  // the user keeps what the dialog proposes
        };
        // The lambda reads chosenFolder when the dialog would open, so a test can set it after the
        // window exists. The same holds for openPick in the next one.
        c.chooseFolder = [this](const QString&) { return chosenFolder; };
        c.chooseOpenFile = [this](const QString&) { return openPick; };
        // The request is recorded and the callback ignored, so no compose window opens.
        c.openCompose = [this](const TComposeRequest& r, const ComposeStarted&) { composed << r; };
        c.printPreview = [this](QTextDocument& d) { printed << d.toPlainText(); };
        // Applied last, so a test can add hooks or override the defaults above. Entries must be in
        // extra_ before window() or openOn() is called; later ones have no effect on a window
        // already made.
        for (const auto& f : extra_)
            f(c);
        return std::make_unique<TEmail>(c);
    }

    // The kind names the background job to wait for, such as "folders", "fill", "sync" or
    // "message". The default limit is one minute, and a false result means that the checks after
    // it would look at an unfinished state.
    static bool waitFor(TEmail& w, const QString& kind, int ms = 60000) { return test::waitForJob(w, kind, ms); }
    static QTreeWidgetItem* folder(TEmail& w, const QString& text) { return test::folderItem(w, text); }
    // Looks for an exact match in column 1, the subject, among the top-level rows. Of several
    // equal subjects it returns the first, so tests give the messages of a mailbox different ones.
    // The result is null when nothing matches.
    static QTreeWidgetItem* message(TEmail& w, const QString& subject) {
        const auto found = w.lvMessages->findItems(subject, Qt::MatchExactly, 1);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Opens the window on a folder and waits until its list is filled.
    std::unique_ptr<TEmail> openOn(const QString& shown) {
        auto w = window();
        // Entering starts the loading of the folder tree; the folder can be looked up once that
        // job is done.
        w->FrameEnter();
        EXPECT_TRUE(waitFor(*w, "folders"));
        QTreeWidgetItem* f = folder(*w, shown);
        EXPECT_TRUE(f) << shown.toStdString();
        // EXPECT records the failure but does not stop, and ASSERT cannot be used in a function
        // that returns a value. This return keeps a null item away from setCurrentItem.
        if (!f)
            return w;
        w->tvFolders->setCurrentItem(f);
        EXPECT_TRUE(waitFor(*w, "fill"));
        return w;
    }
    // Shows a message; waits for its download when it is not cached.
    static void show(TEmail& w, const QString& subject) {
        // A failed ASSERT in here ends show() alone; the calling test carries on with its next
        // line.
        QTreeWidgetItem* it = message(w, subject);
        ASSERT_TRUE(it) << subject.toStdString();
        // Choosing the row either shows the cached message at once or starts a download, and
        // downloading() tells which. For a cached message there is no job to wait for. Choosing
        // the row that is already current changes nothing.
        w.lvMessages->setCurrentItem(it);
        if (w.downloading())
            ASSERT_TRUE(waitFor(w, "message"));
    }
    // Reads one column of the cache for a mailbox, in _id order, so that index 0 is the oldest row
    // stored. The column name is pasted into the SQL and so must be a literal from the test; the
    // mailbox is bound as a parameter.
    QStringList rowsOf(const QString& box, const QString& column) {
        QStringList out;
        for (const QStringList& r : module_->FDConnectionMail.db().rows(
                 "SELECT " + column + " FROM messages WHERE namebox = ? ORDER BY _id", {box}))
            out << r.value(0);
        return out;
    }
    // What the server holds in a mailbox, as another client sees it.
    std::vector<ImapSummary> onServer(const QByteArray& box) {
        MailServer s;
        s.host = imap()->host();
        s.port = imap()->imapPort();
        s.user = imap()->user();
        s.password = imap()->password();
        s.caFile = imap()->caFile();
        // Opens a connection of its own, so the answer depends neither on the window's session nor
        // on its cache. The mailbox must be selected before the search, and the session is closed
        // again before the result goes back.
        auto c = makeImapSession(s);
        c->connect();
        c->select(box);
        auto out = c->fetchSummaries(c->uidSearchAll());
        c->close();
        return out;
    }

    // Members are destroyed in reverse order. With home_ declared before module_, the database is
    // closed while its directory still exists.
    Home home_;
    std::unique_ptr<TModuleSQL> module_;
    vort::ScriptedMessages msgs_;
    vort::RecordingShell shell_;
    vort::online::TFixedInternetState internet_{true};
    QList<std::function<void(TMailContext&)>> extra_;
    QStringList proposedPaths;
    QString chosenFolder, openPick;
    QList<TComposeRequest> composed;
    QStringList printed;
};

// Follows one large message through its whole life in the window: download, cache, a refresh
// around it, display while offline, and the clearing when another folder is chosen.
TEST_F(MailView, UncachedMessageDownloadsWithProgressIsCachedAndShownFromTheCacheAfterwards) {
    imap()->createMailbox("View1");
    // About 3 MB: the HTML with its inline picture and a big attachment.
    QByteArray big(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 3);
    // 3,145,728 bytes become 4,194,304 Base64 characters, and line ends bring the attachment to
    // about 4.3 MB on the wire, enough for the progress to be seen in several steps.
    imap()->deliver("View1", multipart("big one", "big@x", {{"a.pdf", big}}));
    imap()->deliver("View1", plain("second", "second@x"));
    auto w = openOn("View1");
    ASSERT_EQ(w->lvMessages->topLevelItemCount(), 2);
    w->show();
    EXPECT_FALSE(w->tbnAttachMessage->isVisible()) << "no attachments package: not offered";

    QList<int> values;
    QStringList counters;
    // Connected before the message is chosen, so that no step is missed. The label is copied at
    // each change because the panel is already hidden when the test comes to look at it.
    QObject::connect(w->ProgressBarDownload, &QProgressBar::valueChanged, [&](int v) {
        values << v;
        counters << w->LabelCounter->text();
    });
    w->lvMessages->setCurrentItem(message(*w, "big one"));
    // The selection returns while the download is still running. The checks from here down to
    // waitFor see the window in that state.
    ASSERT_TRUE(w->downloading());
    EXPECT_EQ(w->LabelDownload->text(), "Загрузка письма");
    EXPECT_FALSE(w->PanelDownload->isHidden());
    // While it downloads, the list keeps its node and the tree its folder.
    QTreeWidgetItem* focused = w->lvMessages->currentItem();
    // The window puts the old row back before setCurrentItem returns, so the check needs no pass
    // through the event loop. The folder tree below behaves the same way.
    w->lvMessages->setCurrentItem(message(*w, "second"));
    EXPECT_EQ(w->lvMessages->currentItem(), focused);
    QTreeWidgetItem* box = w->tvFolders->currentItem();
    w->tvFolders->setCurrentItem(folder(*w, "Входящие"));
    EXPECT_EQ(w->tvFolders->currentItem(), box);
    ASSERT_TRUE(waitFor(*w, "message"));

    // The set drops repeated values, so the bar must have stood at four different positions at
    // least.
    EXPECT_GE(QSet<int>(values.begin(), values.end()).size(), 4) << "the bar moves while the message comes";
    EXPECT_TRUE(counters.contains("100 %"));
    EXPECT_TRUE(w->PanelDownload->isHidden());
    EXPECT_EQ(w->EditHeaderSubject->text(), "big one");
    EXPECT_EQ(w->EditHeaderFromName->text(), "Пётр Иванов");
    EXPECT_EQ(w->EditHeaderFromMail->text(), "petr@example.org");
    EXPECT_EQ(w->lbNumCountMess->text(), "Сообщение 1 из 2");
    // The HTML is shown, not the plain alternative, with the message's own picture.
    EXPECT_TRUE(w->ViewDocument->toPlainText().contains("Смета во вложении"));
    EXPECT_FALSE(w->ViewDocument->toPlainText().contains("<html>"));
    // Asks the document for the same cid URL that the HTML uses. A picture that was not found or
    // not decoded would come back as a null QImage.
    EXPECT_FALSE(w->ViewDocument->resource(QTextDocument::ImageResource, QUrl("cid:pic1@x")).value<QImage>().isNull());
    ASSERT_EQ(w->CheckListBoxAttachment->count(), 1);
    EXPECT_EQ(w->CheckListBoxAttachment->item(0)->text(), "a.pdf");
    EXPECT_EQ(w->CheckListBoxAttachment->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(w->PanelAttachment->isHidden());

    // Cached: the source as it came and the attachment names.
    const QStringList bodies = rowsOf("View1", "body");
    // Both messages have a row although one was downloaded: filling the list stores the rows, and
    // the body stays empty until the message is shown.
    ASSERT_EQ(bodies.size(), 2);
    // The body column holds the whole source in Base64. multipart() returns the same bytes for the
    // same arguments, so a second call gives the size to expect.
    EXPECT_EQ(DecodeBase64Bytes(bodies[0]).size(), multipart("big one", "big@x", {{"a.pdf", big}}).size());
    // Each name is stored with a CRLF after it, the last one too.
    EXPECT_EQ(rowsOf("View1", "attachment")[0], "a.pdf\r\n");
    EXPECT_TRUE(bodies[1].isEmpty());

    // A refresh that brings new mail keeps the message focused and shown.
    imap()->deliver("View1", plain("third", "third@x"));
    w->tbnUpdateMessClick();
    ASSERT_TRUE(waitFor(*w, "sync"));
    ASSERT_EQ(w->lvMessages->topLevelItemCount(), 3);
    // The row is looked up again by subject, which holds whether the refresh kept its node or made
    // a new one.
    EXPECT_EQ(w->lvMessages->currentItem(), message(*w, "big one"));
    EXPECT_EQ(w->lbNumCountMess->text(), "Сообщение 1 из 3");
    EXPECT_EQ(w->EditHeaderSubject->text(), "big one");

    // Offline: the cached message is shown from the cache, the other one says why it is not.
    internet_.set(false);
    // With no connection an uncached message starts no download; the reason appears in the message
    // area itself, not in a box.
    w->lvMessages->setCurrentItem(message(*w, "second"));
    EXPECT_FALSE(w->downloading());
    EXPECT_EQ(w->ViewDocument->toPlainText(), "Отсутствует подключение к интернету");
    EXPECT_TRUE(w->PanelAttachment->isHidden());
    w->lvMessages->setCurrentItem(message(*w, "big one"));
    EXPECT_FALSE(w->downloading());
    EXPECT_TRUE(w->ViewDocument->toPlainText().contains("Смета во вложении"));

    // Another folder returns the area to its empty state.
    internet_.set(true);
    w->tvFolders->setCurrentItem(folder(*w, "Входящие"));
    // Checked before the wait below, so the area must be emptied at the moment the folder changes,
    // not when the new list arrives.
    EXPECT_TRUE(w->EditHeaderSubject->text().isEmpty());
    EXPECT_TRUE(w->lbNumCountMess->text().isEmpty());
    EXPECT_TRUE(w->PanelAttachment->isHidden());
    EXPECT_TRUE(w->ViewDocument->toPlainText().trimmed().isEmpty());
    // Lets the fill started by the folder change finish before the window is destroyed. The result
    // is of no interest here.
    waitFor(*w, "fill");
}

// Covers the two ways to an attachment: saving the ticked ones to a folder the user chooses, and
// opening one from a temporary folder that belongs to its message.
TEST_F(MailView, AttachmentsSavedOnlyTickedInsideTheChosenFolderAndOpenedPerMessage) {
    imap()->createMailbox("View2");
    // The names try to leave the chosen folder with "..", with backslashes and with an absolute
    // path. Each is expected to shrink to its last component, so "/etc/passwd" becomes "passwd".
    // The doubled backslashes in the header stand for single ones, as a quoted string requires.
    imap()->deliver("View2", multipart("hostile", "h@x",
                                       {{"../../evil.txt", "E"}, {"..\\\\..\\\\win.ini", "W"}, {"/etc/passwd", "P"},
                                        {"", "NONAME"}, {"keep.txt", "NEW"}}));
    imap()->deliver("View2", multipart("one a", "a1@x", {{"a.pdf", "first message"}, {"b.txt", "b"}}));
    imap()->deliver("View2", multipart("two a", "a2@x", {{"a.pdf", "second message"}}));
    auto w = openOn("View2");
    show(*w, "hostile");
    ASSERT_EQ(w->CheckListBoxAttachment->count(), 5);

    vort::test::TempDir out;
    // The target lies one level below the temporary directory, so a file written through "../"
    // would show up in the listing of out further down.
    const QString target = out.path() + "/target";
    QDir().mkpath(target);
    QFile keep(target + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    // The message carries a keep.txt with the text "NEW". The different content on disk shows
    // whether that attachment was written.
    keep.write("OLD");
    keep.close();
    chosenFolder = target;
    openPick = target + "/evil.txt";
    // Nothing ticked: nothing asked, nothing written.
    for (int i = 0; i < 5; ++i)
        w->CheckListBoxAttachment->item(i)->setCheckState(Qt::Unchecked);
    w->btnSaveAttachment->click();
    EXPECT_EQ(msgs_.lastText(), "Нет выбранных файлов");
    EXPECT_EQ(msgs_.shown.last().caption, "Предупреждение");
    // The one file counted is the keep.txt made above.
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 1);

    // Ticks the first four and leaves the fifth, keep.txt, unticked.
    for (int i = 0; i < 4; ++i)
        w->CheckListBoxAttachment->item(i)->setCheckState(Qt::Checked);
    w->btnSaveAttachment->click();
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name),
              (QStringList{"(1).dat", "evil.txt", "keep.txt", "passwd", "win.ini"}));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"target"});
    QFile kept(target + "/keep.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "OLD") << "an unticked attachment leaves its namesake alone";
    QFile noname(target + "/(1).dat");
    ASSERT_TRUE(noname.open(QIODevice::ReadOnly));
    EXPECT_EQ(noname.readAll(), "NONAME");
    // After saving, the file picked in the dialog is handed to the shell; openPick named it
    // beforehand.
    EXPECT_EQ(shell_.opened.value(0), target + "/evil.txt");
    EXPECT_EQ(w->AttachFolder, target + "/");
    // A second save makes a fresh name for the unnamed one.
    w->btnSaveAttachment->click();
    // "(1).dat" is taken by the first save, so the unnamed attachment moves on to the next free
    // number.
    EXPECT_TRUE(QFileInfo::exists(target + "/(2).dat"));

    // "Открыть файл": each message has its own folder, and the second opening writes nothing.
    shell_.opened.clear();
    show(*w, "one a");
    // This message has two attachments and none is current, so the window asks for a choice and
    // opens nothing. That is why two openings are counted below and not three.
    w->btnViewAttachment->click();
    EXPECT_EQ(msgs_.lastText(), "Выберите имя файла");
    w->CheckListBoxAttachment->setCurrentRow(0);
    w->btnViewAttachment->click();
    show(*w, "two a");
    w->btnViewAttachment->click();  // a single attachment is taken without choosing
    ASSERT_EQ(shell_.opened.size(), 2);
    // Both files are called a.pdf, so just their folders can tell them apart. In a shared folder
    // the second would take the place of the first.
    EXPECT_NE(shell_.opened[0], shell_.opened[1]);
    EXPECT_EQ(QFileInfo(shell_.opened[0]).fileName(), "a.pdf");
    // Opened in the private runtime folder, never on the home's disk.
    const QString runtime = vort::runtimedir::path() + "/mail/";
    EXPECT_TRUE(runtime.startsWith(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath() + "/"));
    EXPECT_TRUE(shell_.opened[0].startsWith(runtime)) << shell_.opened[0].toStdString();
    EXPECT_EQ(QFile::permissions(runtime) & 0077, QFile::Permissions());
    QFile first(shell_.opened[0]), second(shell_.opened[1]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "first message");
    EXPECT_EQ(second.readAll(), "second message");
    second.close();
    // Stands for a user editing the file in another program. Opening the attachment again must
    // lead to the same path and leave the edited text as it is.
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("opened and edited");
    second.close();
    w->btnViewAttachment->click();
    ASSERT_EQ(shell_.opened.size(), 3);
    EXPECT_EQ(shell_.opened[2], shell_.opened[1]);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "opened and edited");

    // The view folders go with the window; those a killed run left go at the next start.
    const QString viewFolder = QFileInfo(shell_.opened[0]).absolutePath();
    w.reset();
    EXPECT_FALSE(QFileInfo::exists(viewFolder));
    // Leftovers are looked for in two places: the runtime folder and the home's Temp. Both names
    // start with "mail-".
    const QString left = runtime + "mail-AbC123", older = home_.path() + "/Temp/mail-XyZ789";
    for (const QString& d : {left, older}) {
        QDir().mkpath(d);
        QFile f(d + "/a.pdf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder in the same place without the "mail-" prefix; the cleanup must leave it alone.
    QDir().mkpath(runtime + "other");
    RemoveLeftViewFolders(home_.path());
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_TRUE(QFileInfo::exists(runtime + "other"));
}

// A message as a phone sends it: every photo "image.jpg"; names in RFC 2231 form.
QByteArray phoneMessage(const QByteArray& subject, const QByteArray& id, const QList<Part>& parts) {
    QByteArray m = "From: a@example.org\r\nTo: ivan@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + id
                   + ">\r\nDate: Tue, 15 Dec 2026 10:00:00 +0300\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"MIX\"\r\n\r\n"
                     "--MIX\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nФото\r\n";
    // The name is written as percent-encoded UTF-8 after the charset and an empty language tag, so
    // a header line stays ASCII whatever letters the name has.
    for (const Part& a : parts)
        m += "--MIX\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename*=UTF-8''" + a.name.toPercentEncoding() + "\r\n\r\n"
             + b64Lines(a.data);
    return m + "--MIX--\r\n";
}

// Saves and opens attachments whose names collide, are too long for the file system, or cannot be
// written, and checks that each of the others still arrives with its own bytes.
TEST_F(MailView, SameNamedAndOverlongAttachmentsAreEachSavedAndOpenedWhole) {
    imap()->createMailbox("View5");
    const QString longName = QString(153, QChar(0x0416)) + ".pdf";  // "ЖЖЖ…", 310 bytes of UTF-8
    // The attachment that fails stands second, so the three after and before it show that one
    // failure does not stop the rest. The namesakes are kept apart in the list to show that
    // content goes by position, not by name.
    imap()->deliver("View5", phoneMessage("photos", "ph@x",
                                          {{"image.jpg", "FIRST PHOTO"},
                                           {"blocked.txt", "cannot be written"},
                                           {longName.toUtf8(), "LONG"},
                                           {"image.jpg", "SECOND PHOTO"}}));
    auto w = openOn("View5");
    show(*w, "photos");
    ASSERT_EQ(w->CheckListBoxAttachment->count(), 4);

    vort::test::TempDir out;
    QDir().mkpath(out.path() + "/blocked.txt");  // a folder of that name: that one file fails
    chosenFolder = out.path();
    // An empty path means that the user picks no file to open after saving, so the shell receives
    // just the three openings made further down.
    openPick.clear();
    // Nothing is ticked here by hand: attachments are ticked when the message is shown.
    w->btnSaveAttachment->click();
    ASSERT_EQ(msgs_.shown.size(), 1);
    EXPECT_EQ(msgs_.shown[0].caption, "Ошибка");
    EXPECT_EQ(msgs_.lastText(), "Не удалось записать файл \"" + out.path() + "/blocked.txt\"");
    // A file name may take 255 bytes. 125 letters of 2 bytes and ".pdf" make 254; one letter more
    // would make 256. The extension survives and the stem is cut.
    const QString fitted = QString(125, QChar(0x0416)) + ".pdf";  // 250 + 4 bytes
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name), (QStringList{"image(1).jpg", "image.jpg", fitted}));
    // A file that cannot be opened reads as empty, so the comparison fails instead of the test
    // breaking off.
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(bytes(out.path() + "/image.jpg"), "FIRST PHOTO");
    EXPECT_EQ(bytes(out.path() + "/image(1).jpg"), "SECOND PHOTO");
    EXPECT_EQ(bytes(out.path() + "/" + fitted), "LONG");

    // "Открыть файл": each item its own bytes, the long one too.
    for (int row : {0, 3, 2}) {
        // The rows are taken in the order 0, 3, 2, which is also the order of shell_.opened below.
        // Row 1 is the one that could not be saved.
        w->CheckListBoxAttachment->setCurrentRow(row);
        w->btnViewAttachment->click();
    }
    ASSERT_EQ(shell_.opened.size(), 3);
    EXPECT_EQ(bytes(shell_.opened[0]), "FIRST PHOTO");
    EXPECT_EQ(bytes(shell_.opened[1]), "SECOND PHOTO");
    EXPECT_EQ(bytes(shell_.opened[2]), "LONG");
    // Still the single box from the failed save: opening the attachments raised no other.
    EXPECT_EQ(msgs_.shown.size(), 1);

    // "Сохранить" of a message whose subject is 130 Cyrillic letters: the proposed name is taken.
    const QString subject(130, QChar(0x0416));
    // 130 letters take 260 bytes in UTF-8, over the limit even before ".eml" is added. The subject
    // travels as an encoded-word, while the list is searched for its decoded form.
    imap()->deliver("View5", plain("=?UTF-8?B?" + subject.toUtf8().toBase64() + "?=", "long@x"));
    w->tbnUpdateMessClick();
    ASSERT_TRUE(waitFor(*w, "sync"));
    show(*w, subject);
    w->btnMessSave->click();
    ASSERT_EQ(proposedPaths.size(), 1);
    // Measured in UTF-8 bytes, not in characters, because the file system counts bytes.
    EXPECT_LE(QFileInfo(proposedPaths[0]).fileName().toUtf8().size(), 255);
    EXPECT_TRUE(proposedPaths[0].endsWith(".eml"));
    // The scripted dialog returns the proposed path unchanged, so the message must have been
    // written exactly there.
    EXPECT_TRUE(bytes(proposedPaths[0]).contains("plain body"));
    EXPECT_EQ(msgs_.shown.size(), 1);
}

// The headers hold raw 8-bit text without any encoded-word. The sender is in windows-1251 and the
// subject in UTF-8, so the charset has to be found for each header separately, not once for the
// message.
TEST_F(MailView, RawEightBitSubjectAndSenderReadInTheListAndTheHeader) {
    imap()->createMailbox("View6");
    imap()->deliver("View6", "From: \xCF\xE5\xF2\xF0 \xC8\xE2\xE0\xED\xEE\xE2 <petr@example.org>\r\n"  // windows-1251
                             "To: ivan@example.org\r\nSubject: " + QStringLiteral("Счёт за ремонт").toUtf8() +
                             "\r\nMessage-ID: <raw8@x>\r\nDate: Tue, 15 Dec 2026 10:00:00 +0300\r\n\r\nbody\r\n");
    auto w = openOn("View6");
    ASSERT_EQ(w->lvMessages->topLevelItemCount(), 1);
    EXPECT_EQ(w->lvMessages->topLevelItem(0)->text(1), "Счёт за ремонт");
    EXPECT_EQ(w->lvMessages->topLevelItem(0)->text(2), "Петр Иванов");
    show(*w, "Счёт за ремонт");
    EXPECT_EQ(w->EditHeaderSubject->text(), "Счёт за ремонт");
    EXPECT_EQ(w->EditHeaderFromName->text(), "Петр Иванов");
    // The cache keeps the decoded subject, not the raw bytes.
    EXPECT_EQ(rowsOf("View6", "subject"), QStringList{"Счёт за ремонт"});
}

// Goes through the commands that take a shown message elsewhere: to a file, a reply, the printer
// and the document package.
TEST_F(MailView, SaveAsEmlReplyPrintWishAndDocuments) {
    imap()->createMailbox("View3");
    // The subject holds a colon and a slash to try the making of a file name. The source is kept
    // so that the saved file can be compared with it byte for byte.
    const QByteArray source = multipart("=?UTF-8?B?" + QStringLiteral("Отчёт: 1/2").toUtf8().toBase64() + "?=", "r@x", {});
    imap()->deliver("View3", source);
    const QString chosen = QStringLiteral("Петров");
    QString packageCustomer = "unset";
    bool packageGotOpener = false;
    // Must come before openOn, which builds the context. The hooks write to locals of this test by
    // reference; these are declared before the window and so outlive it.
    extra_ << [&](TMailContext& c) {
        c.estimateTotalNonZero = [] { return true; };
        c.openAttachmentPackage = [&](const QString& customer, const ComposeOpener& open) {
            packageCustomer = customer;
            packageGotOpener = bool(open);
        };
        // Returns the last index in place of a random one: for 100 wishes that is 99, the last
        // entry.
        c.randomIndex = [](int n) { return n - 1; };
    };
    auto w = openOn("View3");
    show(*w, "Отчёт: 1/2");

    // "Сохранить": the proposed name in AttachFolder; the file is the message's whole source,
    // from the cache and, when the row has lost its body, from the server.
    w->btnMessSave->click();
    ASSERT_EQ(proposedPaths.size(), 1);
    // The colon turns into a space, which together with the space after it gives two, and the
    // slash turns into a backtick.
    EXPECT_EQ(proposedPaths[0], home_.path() + "/Temp/Отчёт  1`2.eml");
    QFile saved(proposedPaths[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), source);
    saved.close();
    // Removed so that the second save has to create the file again; otherwise the old copy would
    // satisfy the checks.
    QFile::remove(proposedPaths[0]);
    // Empties the body in the cache while the message is still on screen, which leaves the server
    // as the source for the next save.
    module_->FDConnectionMail.db().exec("UPDATE messages SET body = ''");
    w->btnMessSave->click();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), source);
    EXPECT_TRUE(msgs_.shown.isEmpty());

    // Reply: the decoded text is quoted, never the source.
    w->btnMessReply->click();
    ASSERT_EQ(composed.size(), 1);
    EXPECT_EQ(composed[0].toEmail, "petr@example.org");
    EXPECT_EQ(composed[0].toName, "Пётр Иванов");
    EXPECT_EQ(composed[0].subject, "Re: Отчёт: 1/2");
    EXPECT_TRUE(composed[0].quote.contains(" Пётр Иванов пишет:\n---\n")) << composed[0].quote.toStdString();
    EXPECT_TRUE(composed[0].quote.contains("Смета во вложении"));
    EXPECT_FALSE(composed[0].quote.contains("Content-Transfer-Encoding"));
    // "=D1" is how the quoted-printable plain part begins; finding it in the quote would mean that
    // undecoded source had been used.
    EXPECT_FALSE(composed[0].quote.contains("=D1"));

    // Print: the preview gets the document shown.
    w->btnMessPrint->click();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("Смета во вложении"));

    // The wish: the hundredth entry here, in a box of its own.
    w->RzToolButton1->click();
    EXPECT_EQ(msgs_.shown.last().caption, "Пожелание");
    EXPECT_EQ(msgs_.shown.last().icon, vort::Icon::Information);
    EXPECT_EQ(msgs_.lastText(), "Прекрасного праздника!");
    const QStringList& wishes = MailWishes();
    EXPECT_EQ(wishes.size(), 100);
    // The list contains repeats: its 100 entries have 98 different texts.
    EXPECT_EQ(QSet<QString>(wishes.begin(), wishes.end()).size(), 98);

    // "Отправить документы": the customer chosen in the tree, none for "Все заказчики".
    w->show();
    ASSERT_TRUE(w->tbnAttachMessage->isVisible());
    EXPECT_TRUE(w->tbnAttachMessage->isEnabled());
    w->tbnAttachMessage->click();
    EXPECT_EQ(packageCustomer, chosen);
    EXPECT_TRUE(packageGotOpener);
    w->TreeView2->setCurrentItem(w->TreeView2->topLevelItem(0));
    w->tbnAttachMessage->click();
    EXPECT_EQ(packageCustomer, "");
}

// A recreated mailbox gets a new UIDVALIDITY, and the UIDs stored under the old one then point to
// other messages. The test shows that commands notice this before they touch anything, and that
// the cache is rebuilt afterwards.
TEST_F(MailView, AfterAnotherClientRecreatedTheFolderCommandsRefuseAndTheFolderIsFilledAnew) {
    for (const QByteArray box : {"Trash", "Again"})
        imap()->recreateMailbox(box);
    for (const char* subject : {"first", "second", "third"})
        imap()->deliver("Again", plain(subject, QByteArray(subject) + "@x"));
    auto w = openOn("Again");
    ASSERT_EQ(w->lvMessages->topLevelItemCount(), 3);
    // Queries the database at each call, so the value can be compared before and after a refresh.
    auto stored = [&] {
        return module_->FDConnectionMail.db().scalar("SELECT uidvalidity FROM folders WHERE namebox = 'Again'").toString();
    };
    const QString validity = stored();
    // Without this check two empty values would compare as equal below and prove nothing.
    ASSERT_FALSE(validity.isEmpty());

    // "Обновить дерево папок" keeps what is known of the folders still listed.
    w->NUpdateFoldersClick();
    ASSERT_TRUE(waitFor(*w, "folders"));
    EXPECT_EQ(stored(), validity);
    // The refreshed tree needs its folder chosen again. The rows are cached by now, so the job to
    // wait for is "sync" and not the first "fill".
    w->tvFolders->setCurrentItem(folder(*w, "Again"));
    ASSERT_TRUE(waitFor(*w, "sync"));
    show(*w, "first");

    // Another client recreates the folder with its messages in the other order: UID 1 is "third" now.
    imap()->recreateMailbox("Again");
    for (const char* subject : {"third", "second", "first"})
        imap()->deliver("Again", plain(subject, QByteArray(subject) + "@x"));
    // Taken after the mailbox was recreated and before the click, so the later checks measure what
    // the delete did. A delete by the old UID 1 would have moved "third".
    const size_t inTrash = onServer("Trash").size();
    w->btnMessDelete->click();
    EXPECT_EQ(msgs_.lastText(), "Не найден номер сообщения");
    EXPECT_EQ(onServer("Trash").size(), inTrash);
    EXPECT_EQ(onServer("Again").size(), 3u);
    // The star is refused in the same way; all three messages are checked, since a wrong UID could
    // have marked any of them.
    w->spdFlag->click();
    for (const ImapSummary& m : onServer("Again"))
        EXPECT_FALSE(m.flags.contains("\\Flagged"));
    // The refusal starts the refill: the cache follows the new UIDs.
    ASSERT_TRUE(waitFor(*w, "sync"));
    EXPECT_NE(stored(), validity);
    EXPECT_EQ(rowsOf("Again", "subject"), (QStringList{"third", "second", "first"}));
    // The choice followed the message by its Message-ID, not its old number.
    ASSERT_TRUE(w->lvMessages->currentItem());
    EXPECT_EQ(w->lvMessages->currentItem()->text(1), "first");
    EXPECT_EQ(w->EditHeaderSubject->text(), "first");
    show(*w, "first");
    w->btnMessDelete->click();
    // ASSERT and not EXPECT, because back() on an empty vector is undefined.
    ASSERT_EQ(onServer("Trash").size(), inTrash + 1);
    EXPECT_TRUE(onServer("Trash").back().header.contains("Subject: first"));
}

// Checks each command in three places: on the server through a second connection, in the cache
// tables and in the window. The clicks are followed at once by the checks, so these commands
// finish before click() returns.
TEST_F(MailView, StarDeleteMoveAndEmptyTrashOnTheServerAndInTheCache) {
    // Emptied first because the test counts the exact contents of these mailboxes.
    for (const QByteArray box : {"INBOX", "Trash", "Work"})
        imap()->recreateMailbox(box);
    imap()->deliver("Work", plain("keep", "keep@x"));
    imap()->deliver("Work", plain("to trash", "del@x"));
    imap()->deliver("Work", plain("to inbox", "mov@x"));
    auto w = openOn("Work");
    ASSERT_EQ(w->lvMessages->topLevelItemCount(), 3);
    EXPECT_TRUE(w->btnMessMove->isEnabled());

    // Star and unstar.
    show(*w, "keep");
    w->spdFlag->click();
    // The pointer is used again after the star is removed, which works because starring recolours
    // the row and does not rebuild the list.
    QTreeWidgetItem* kept = message(*w, "keep");
    EXPECT_EQ(kept->foreground(1).color(), QColor(Qt::red));
    // The tooltip names what the next click will do, so it changes with the state of the star.
    EXPECT_EQ(w->spdFlag->toolTip(), "Убрать звёздочку");
    // Asks the server afresh at each call. The CRLF in the search text makes the whole subject
    // match and not just its beginning. A message that is not found also gives false.
    auto flagged = [&](const QByteArray& subject) {
        for (const ImapSummary& s : onServer("Work"))
            if (s.header.contains("Subject: " + subject + "\r\n"))
                return s.flags.contains("\\Flagged");
        return false;
    };
    EXPECT_TRUE(flagged("keep"));
    EXPECT_TRUE(rowsOf("Work", "flag")[0].contains("\\Flagged"));
    w->spdFlag->click();
    EXPECT_FALSE(flagged("keep"));
    EXPECT_FALSE(rowsOf("Work", "flag")[0].contains("Flagged"));
    EXPECT_EQ(w->spdFlag->toolTip(), "Отметить звёздочкой");
    EXPECT_NE(kept->foreground(1).color(), QColor(Qt::red));

    // Delete: into the trash, the node and the view gone, the cache renumbered.
    show(*w, "to trash");
    w->btnMessDelete->click();
    EXPECT_TRUE(msgs_.shown.isEmpty()) << msgs_.lastText().toStdString();
    EXPECT_FALSE(message(*w, "to trash"));
    EXPECT_TRUE(w->EditHeaderSubject->text().isEmpty());
    EXPECT_FALSE(w->lvMessages->currentItem());
    EXPECT_EQ(rowsOf("Work", "subject"), (QStringList{"keep", "to inbox"}));
    // numMess has no gaps: with the second of three messages gone, "to inbox" moves from 3 to 2.
    EXPECT_EQ(rowsOf("Work", "numMess"), (QStringList{"1", "2"}));
    EXPECT_EQ(onServer("Work").size(), 2u);
    ASSERT_EQ(onServer("Trash").size(), 1u);
    EXPECT_TRUE(onServer("Trash")[0].header.contains("Subject: to trash"));

    // Move to the inbox.
    show(*w, "to inbox");
    w->btnMessMove->click();
    EXPECT_FALSE(message(*w, "to inbox"));
    EXPECT_EQ(rowsOf("Work", "subject"), QStringList{"keep"});
    ASSERT_EQ(onServer("INBOX").size(), 1u);
    EXPECT_TRUE(onServer("INBOX")[0].header.contains("Subject: to inbox"));

    // The inbox cannot be moved into; offline commands say so and change nothing.
    w->tvFolders->setCurrentItem(folder(*w, "Входящие"));
    ASSERT_TRUE(waitFor(*w, "fill"));
    // The move command leads to the inbox, so it is disabled while the inbox itself is open.
    EXPECT_FALSE(w->btnMessMove->isEnabled());
    internet_.set(false);
    // The message has not been downloaded and there is no connection, so show() starts no job and
    // returns at once. The row is still chosen, which is what the delete needs.
    show(*w, "to inbox");
    w->btnMessDelete->click();
    EXPECT_EQ(msgs_.lastText(), "Отсутствует подключение к интернету");
    EXPECT_EQ(onServer("INBOX").size(), 1u);
    internet_.set(true);

    // Emptying the trash: offered for the trash only, and only after Yes.
    w->PopupMenuFoldersPopup();
    EXPECT_FALSE(w->NClearTrash->isVisible());
    w->tvFolders->setCurrentItem(folder(*w, "Корзина"));
    ASSERT_TRUE(waitFor(*w, "fill"));
    ASSERT_EQ(w->lvMessages->topLevelItemCount(), 1);
    w->PopupMenuFoldersPopup();
    EXPECT_TRUE(w->NClearTrash->isVisible());
    EXPECT_EQ(w->NClearTrash->text(), "Очистить \"Удалённые\"");
    // Drops earlier boxes so that the count below covers the question alone. The answer must be in
    // place before trigger(), which asks it.
    msgs_.shown.clear();
    msgs_.answers = {vort::Answer::No};
    w->NClearTrash->trigger();
    ASSERT_EQ(msgs_.shown.size(), 1);
    EXPECT_EQ(msgs_.shown[0].caption, "Удаление");
    EXPECT_EQ(msgs_.shown[0].text, "Удалить все письма в папке \"Корзина\"?");
    EXPECT_EQ(onServer("Trash").size(), 1u);
    EXPECT_EQ(w->lvMessages->topLevelItemCount(), 1);
    msgs_.answers = {vort::Answer::Yes};
    w->NClearTrash->trigger();
    // After Yes the messages must be gone from the server, the list and the cache alike.
    EXPECT_TRUE(onServer("Trash").empty());
    EXPECT_EQ(w->lvMessages->topLevelItemCount(), 0);
    EXPECT_TRUE(rowsOf("Trash", "subject").isEmpty());
}

// For domains named in MailTrashlessDomains a delete removes the message from its mailbox and puts
// no copy in Trash.
TEST_F(MailView, TrashlessProviderDeleteOnlyRemovesTheMessage) {
    for (const QByteArray box : {"Trash", "Work2"})
        imap()->recreateMailbox(box);
    imap()->deliver("Work2", plain("gone", "gone@x"));
    imap()->deliver("Work2", plain("stays", "stays@x"));
    // Written before openOn so that the window finds the setting when it is made. The list is
    // separated by commas, here with a space after one.
    TSQLiteIniFile(home_.path() + "/IniFile.db").WriteString("Param", "MailTrashlessDomains", "mail.example, example.org");
    auto w = openOn("Work2");
    show(*w, "gone");
    w->btnMessDelete->click();
    EXPECT_TRUE(msgs_.shown.isEmpty()) << msgs_.lastText().toStdString();
    // Trash was recreated empty at the start, so any copy made by the delete would be seen here.
    EXPECT_TRUE(onServer("Trash").empty());
    ASSERT_EQ(onServer("Work2").size(), 1u);
    EXPECT_TRUE(onServer("Work2")[0].header.contains("Subject: stays"));
    EXPECT_EQ(rowsOf("Work2", "subject"), QStringList{"stays"});
}

} // namespace
