/*
 * Checks how a composed letter becomes MIME source and what happens to that source on sending.
 * sampleMessage() makes a letter with text, two pictures and two attachments; BuildMimeMessage()
 * turns it into bytes, which are read back by ParseMimeMessage() and by Python's email package.
 * The sending tests give the same bytes to SendMessage() and then to KeepSentCopy(), whose result
 * says whether the copy went to the server's Sent mailbox, into a local cache row or nowhere. The
 * sample's names and addresses contain spaces, capitals and line breaks, so the built headers show
 * whether these were normalised.
 */
#include "online/mail/Compose.h"
#include "online/mail/tests/ImapStubs.h"
#include "online/mail/tests/MailServers.h"
#include "online/mail/MailText.h"
#include "online/mail/MimeView.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <gtest/gtest.h>

using namespace vort::mail;
using vort::test::MailServersSuite;

namespace {

// A body as the editor holds it: text and two different pictures.
void fillBody(QTextDocument& doc)
{
    QTextCursor cur(&doc);
    cur.insertText(QStringLiteral("Добрый день! Смета во вложении."));
    for (int i = 1; i <= 2; ++i) {
        // The widths, 10 and 20, identify the pictures later: the tests decode the image bytes and
        // compare widths.
        QImage img(10 * i, 8, QImage::Format_RGB32);
        img.fill(i == 1 ? Qt::red : Qt::green);
        const QString name = QStringLiteral("pic%1").arg(i);
        // The resource name must equal the name in the image format below; otherwise the document
        // holds an image position with no picture behind it.
        doc.addResource(QTextDocument::ImageResource, QUrl(name), img);
        QTextImageFormat f;
        f.setName(name);
        cur.insertBlock();
        cur.insertImage(f);
    }
}

// Creates the two attachment files in attachDir, which must exist. The message keeps only their
// paths, so the folder has to live until BuildMimeMessage() has read them.
ComposeMessage sampleMessage(const QString& attachDir)
{
    ComposeMessage m;
    m.fromAddress = QStringLiteral(" Ivan@Example.ORG ");
    // Written as it is, the line break would begin a new Bcc header. The tests expect the name and
    // the subject to stay in one header each, the subject with a space where the break was.
    m.fromName = QStringLiteral("Иван\r\nBcc: evil@x.ru");
    m.toAddress = QStringLiteral("Petr@Example.COM");
    m.subject = QStringLiteral("Смета № 5 на 1 200 € — ремонт кухни, окончательная редакция\r\nBcc: evil@x.ru");
    QTextDocument doc;
    fillBody(doc);
    // The document ends with this function, so the message must hold its own copy of the text and
    // the picture bytes.
    TakeBody(doc, m);
    for (const char* n : {"Смета.pdf", "a b.xlsx"}) {
        QFile f(attachDir + u'/' + QString::fromUtf8(n));
        f.open(QIODevice::WriteOnly);
        // The content repeats the file name in UTF-8, so bytes attached under the wrong name would
        // show.
        f.write(QByteArray("content of ") + n);
        m.attachmentPaths << f.fileName();
    }
    return m;
}

} // namespace

TEST(Compose, AnotherMailReaderSeesTheTypedTextThePicturesAndTheAttachments)
{
    vort::test::TempDir dir;
    const ComposeMessage m = sampleMessage(dir.path());
    const QJsonObject p = vort::test::parsedByPythonEmail(BuildMimeMessage(m));
    ASSERT_FALSE(p.isEmpty());
    EXPECT_EQ(p["defects"].toInt(), 0);
    EXPECT_EQ(p["subject"].toString(),
              QStringLiteral("Смета № 5 на 1 200 € — ремонт кухни, окончательная редакция Bcc: evil@x.ru"));
    EXPECT_EQ(p["to"].toString(), "petr@example.com");
    EXPECT_TRUE(p["from"].toString().endsWith("<ivan@example.org>")) << p["from"].toString().toStdString();
    // The plain alternative holds the typed text and nothing for the pictures.
    const QString plain = p["plain"].toString();
    // Qt puts U+FFFC into a document's plain text for each inline image; none may reach the plain
    // part.
    EXPECT_FALSE(plain.contains(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(plain.trimmed(), QStringLiteral("Добрый день! Смета во вложении."));
    const QJsonArray inline_ = p["inline"].toArray();
    ASSERT_EQ(inline_.size(), 2);
    // An inline part is shown in its place only if the HTML refers to its Content-ID.
    for (const QJsonValue& cid : inline_)
        EXPECT_TRUE(p["html"].toString().contains("cid:" + cid.toString()));
    const QJsonArray att = p["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject()["name"].toString(), QStringLiteral("Смета.pdf"));
    // JSON has no binary type, so the contents come back as hex.
    EXPECT_EQ(QByteArray::fromHex(att[0].toObject()["hex"].toString().toLatin1()), QByteArray("content of Смета.pdf"));
    EXPECT_EQ(att[1].toObject()["name"].toString(), QStringLiteral("a b.xlsx"));
    EXPECT_EQ(QByteArray::fromHex(att[1].toObject()["hex"].toString().toLatin1()), QByteArray("content of a b.xlsx"));
}

TEST(Compose, BuiltMessageCarriesMatchingPicturesNamedAttachmentsAndCleanHeaders)
{
    vort::test::TempDir dir;
    const ComposeMessage m = sampleMessage(dir.path());
    ASSERT_EQ(m.pictures.size(), 2u);
    EXPECT_EQ(m.pictures[0].mimeType, "image/png");
    EXPECT_NE(m.pictures[0].contentId, m.pictures[1].contentId);
    const QByteArray src = BuildMimeMessage(m);

    // The headers end at the first empty line; the checks below must not be misled by body text.
    const QByteArray head = src.left(src.indexOf("\r\n\r\n"));
    // Only a Bcc: that starts a line is a header of its own; the same letters inside the subject's
    // value are allowed.
    EXPECT_FALSE(head.contains("\nBcc:")) << head.constData();
    EXPECT_TRUE(head.contains("To: petr@example.com\r\n"));
    EXPECT_TRUE(head.contains("<ivan@example.org>"));
    // The mail format limits a line to 998 characters without its CRLF. Splitting at '\n' leaves
    // the '\r' in the count, so this is one character stricter.
    for (const QByteArray& line : head.split('\n'))
        EXPECT_LE(line.size(), 998);

    const MimeView v = ParseMimeMessage(src);
    EXPECT_EQ(v.subject, QStringLiteral("Смета № 5 на 1 200 € — ремонт кухни, окончательная редакция Bcc: evil@x.ru"));
    EXPECT_TRUE(v.plain.startsWith(QStringLiteral("Добрый день!")));
    ASSERT_EQ(v.pictures.size(), 2u);
    // The parsed pictures are looked up by content id and not by order; equal widths prove that
    // the id leads to the right image.
    for (const ComposePicture& p : m.pictures) {
        EXPECT_TRUE(v.html.contains(QStringLiteral("cid:") + QString::fromLatin1(p.contentId)));
        ASSERT_EQ(v.pictures.count(QString::fromLatin1(p.contentId)), 1u);
        EXPECT_EQ(QImage::fromData(v.pictures.at(QString::fromLatin1(p.contentId))).width(),
                  QImage::fromData(p.bytes).width());
    }
    ASSERT_EQ(v.attachments.size(), 2u);
    EXPECT_EQ(v.attachments[0].name, QStringLiteral("Смета.pdf"));
    EXPECT_EQ(v.attachments[0].data, QByteArray("content of Смета.pdf"));
    EXPECT_EQ(v.attachments[1].name, QStringLiteral("a b.xlsx"));

    // An attachment that cannot be found must stop the build, so that no letter goes out silently
    // without it.
    ComposeMessage missing = m;
    missing.attachmentPaths << dir.path() + QStringLiteral("/gone.pdf");
    EXPECT_THROW(BuildMimeMessage(missing), MailError);
}

TEST(Compose, ProgressTextAndSentMailboxChoice)
{
    // A total of zero must not be divided by; 1 of 3 gives the whole number 33.
    EXPECT_EQ(ProgressText(0, 0), QStringLiteral("0 %"));
    EXPECT_EQ(ProgressText(1, 3), QStringLiteral("33 %"));
    EXPECT_EQ(ProgressText(200, 200), QStringLiteral("100 %"));

    auto box = [](const char* n, QStringList flags = {}) {
        ImapMailbox b;
        b.name = n;
        b.separator = QStringLiteral(".");
        b.flags = flags;
        return b;
    };
    // The \Sent flag outweighs a name: the flagged Outbox is chosen although a mailbox named Sent
    // comes before it.
    EXPECT_EQ(FindSentMailbox({box("INBOX"), box("Sent"), box("Outbox", {"\\Sent"})}, {}), "Outbox");
    EXPECT_EQ(FindSentMailbox({box("INBOX"), box("INBOX.Sent")}, {}), "INBOX.Sent");
    // An encoded server name is recognised with the help of the folder row that holds its display
    // name. The last check has the same row but no such mailbox on the server, so the answer is
    // empty.
    FolderRow r;
    r.namebox = "&BB4EQgQ,BEAEMAQyBDsENQQ9BD0ESwQ1-";
    r.nameboxrus = QStringLiteral("Отправленные");
    EXPECT_EQ(FindSentMailbox({box("INBOX"), box(r.namebox.constData())}, {r}), r.namebox);
    EXPECT_EQ(FindSentMailbox({box("INBOX"), box("Drafts")}, {r}), QByteArray());
}

class ComposeSend : public MailServersSuite {
protected:
    MailServer smtpServer(int port) const
    {
        MailServer s;
        s.host = smtp()->host();
        s.port = port;
        // The port decides the TLS mode, which lets the test run the same code over implicit TLS
        // and STARTTLS.
        s.tls = port == smtp()->tlsPort() ? TlsMode::Implicit : TlsMode::StartTls;
        s.timeoutMs = 10000;
        s.user = smtp()->user();
        s.password = smtp()->password();
        s.caFile = smtp()->caFile();
        return s;
    }
    MailServer imapServer() const
    {
        MailServer s;
        s.host = imap()->host();
        s.port = imap()->imapsPort();
        s.tls = TlsMode::Implicit;
        s.timeoutMs = 10000;
        s.user = imap()->user();
        s.password = imap()->password();
        s.caFile = imap()->caFile();
        return s;
    }
};

TEST_F(ComposeSend, SendsOverBothPortsAndAppendsTheCopyToSent)
{
    vort::test::TempDir dir;
    const ComposeMessage m = sampleMessage(dir.path());
    const QByteArray src = BuildMimeMessage(m);
    // The server may hold letters from earlier tests, so counts are compared with this starting
    // value.
    const int before = smtp()->received().size();
    for (int port : {smtp()->tlsPort(), smtp()->startTlsPort()}) {
        auto s = makeSmtpSession(smtpServer(port));
        QString last;
        // Each call overwrites the text, so what remains is the last progress reported, which must
        // be 100 %.
        SendMessage(*s, m, src, [&](quint64 d, quint64 t) { last = ProgressText(d, t); });
        EXPECT_EQ(last, QStringLiteral("100 %"));
    }
    const auto got = smtp()->received();
    ASSERT_EQ(got.size(), before + 2);
    EXPECT_TRUE(got.last().contains("X-Envelope-From: ivan@example.org"));
    EXPECT_TRUE(got.last().contains("X-Envelope-To: petr@example.com"));
    const MimeView v = ParseMimeMessage(got.last());
    EXPECT_EQ(v.pictures.size(), 2u);
    EXPECT_EQ(v.attachments.size(), 2u);

    vort::SqlDb db;
    db.open(dir.file("mail.db"));
    for (const QString& sql : schema::mail())
        db.exec(sql);
    TMailCache cache(db, imap()->user());
    // In a maildir a message lies in new until a session has seen it and then in cur, so both are
    // counted.
    const int sentBefore = int(QDir(imap()->maildir("Sent") + "/new").entryList(QDir::Files).size()
                               + QDir(imap()->maildir("Sent") + "/cur").entryList(QDir::Files).size());
    auto imapS = makeImapSession(imapServer());
    EXPECT_EQ(KeepSentCopy(*imapS, cache, m, src), SentCopy::Appended);
    imapS->close();
    const int sentAfter = int(QDir(imap()->maildir("Sent") + "/new").entryList(QDir::Files).size()
                              + QDir(imap()->maildir("Sent") + "/cur").entryList(QDir::Files).size());
    EXPECT_EQ(sentAfter, sentBefore + 1);
    // A copy kept by the server adds no cache row; only the LocalRow result does.
    EXPECT_TRUE(cache.messages("Sent").isEmpty());
}

TEST_F(ComposeSend, RefusedLoginFailsWithoutThePassword)
{
    vort::test::TempDir dir;
    const ComposeMessage m = sampleMessage(dir.path());
    MailServer bad = smtpServer(smtp()->tlsPort());
    bad.password = QStringLiteral("wrong-secret-123");
    auto s = makeSmtpSession(bad);
    try {
        SendMessage(*s, m, BuildMimeMessage(m));
        FAIL() << "sent with a wrong password";
    } catch (const MailError& e) {
        // The error text reaches the user, so it must say something but never repeat the password.
        EXPECT_FALSE(e.message().contains(QStringLiteral("wrong-secret-123")));
        EXPECT_FALSE(e.message().isEmpty());
    }
}

namespace {
// A server whose mailboxes include no Sent folder.
} // namespace

TEST(Compose, WithoutASentMailboxOneLocalRowIsKeptAndWithoutMailboxesNothing)
{
    vort::test::TempDir dir;
    const ComposeMessage m = sampleMessage(dir.path());
    const QByteArray src = BuildMimeMessage(m);
    vort::SqlDb db;
    db.open(dir.file("mail.db"));
    for (const QString& sql : schema::mail())
        db.exec(sql);
    TMailCache cache(db, QStringLiteral("ivan@example.org"));
    vort::mail::test::NullImapSession s({vort::mail::test::mailbox("INBOX")});
    EXPECT_EQ(KeepSentCopy(s, cache, m, src), SentCopy::LocalRow);
    // Keeping the same letter twice gives two rows, numbered 1 and 2: nothing is merged.
    EXPECT_EQ(KeepSentCopy(s, cache, m, src), SentCopy::LocalRow);
    EXPECT_EQ(s.appended, 0);
    const auto rows = cache.messages("Sent");
    ASSERT_EQ(rows.size(), 2);
    // The server never had this copy, so the row has no UID.
    EXPECT_TRUE(rows[0].uId.isEmpty());
    EXPECT_EQ(rows[0].flag, QStringLiteral("\\Recent"));
    // Base names only, each closed by CRLF, the last one too.
    EXPECT_EQ(rows[0].attachment, QStringLiteral("Смета.pdf\r\na b.xlsx\r\n"));
    EXPECT_EQ(rows[1].numMess, 2);
    auto st = db.prepare(QStringLiteral("SELECT body FROM messages WHERE namebox = 'Sent' ORDER BY _id"));
    ASSERT_TRUE(st.step());
    // The body column holds the whole message source in base64, not just its text.
    EXPECT_EQ(DecodeBase64Bytes(st.text(0)), src);

    // With no mailboxes listed at all nothing is kept, and the two rows from before stay as they
    // are.
    vort::mail::test::NullImapSession empty;
    EXPECT_EQ(KeepSentCopy(empty, cache, m, src), SentCopy::Skipped);
    EXPECT_EQ(cache.messages("Sent").size(), 2);
}
