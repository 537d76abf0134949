/*
 * Checks the text and file helpers of the mail code, mostly through tables of input and expected
 * result. The text half covers address checks, base64 and the finding of links, first in a plain
 * string and then in a document. The attachment half follows a name from the message to the disk:
 * it is cleaned, shortened, made distinct and placed in a folder that belongs to one open message.
 * The last test reads attachment and mailbox names from a raw IMAP answer.
 */
#include "online/mail/AttachmentFiles.h"
#include "online/mail/MailCache.h"
#include "online/mail/MailSession.h"
#include "online/mail/MailText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace vort::mail;

TEST(MailText, AddressCheckTable)
{
    const struct { const char* text; bool ok; } cases[] = {
        {"a@b.cde", true},     {" a@b.cde ", true},  {".a@.b.cd", true},  {"Ivan.P-1_x@mail.ru", true},
        {"a@b.cd", false},     {"a@bcde.", false},   {"@b.cde", false},   {"a b@c.de", false},
        {"a@b@c.de", false},   {"", false},          {"   ", false},      {"a@bc.de", true},
        {"a@bcd.e", false},    {"a@bcd.ef", true},   {"abc.de", false},   {"иван@b.cde", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEmailAddress(QString::fromUtf8(c.text)), c.ok) << c.text;
}

TEST(MailText, Base64InLinesOf76RoundTrips)
{
    QString text;
    // Forty lines make the encoded text long enough to wrap several times, and the dash and the
    // euro sign need more than one byte each in UTF-8.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Строка %1 — €\r\n").arg(i);
    const QString enc = EncodeBase64Str(text);
    const QStringList lines = enc.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 2);
    // The last line is left out of the exact check because it holds the remainder and may be
    // shorter.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_LE(lines.back().size(), 76);
    EXPECT_FALSE(enc.contains(u'\n') && !enc.contains(QStringLiteral("\r\n")));
    EXPECT_EQ(DecodeBase64Str(enc), text);
    EXPECT_EQ(DecodeBase64Str(QString()), QString());
    EXPECT_EQ(EncodeBase64Str(QStringLiteral("abc")), QStringLiteral("YWJj"));

    QByteArray raw;
    // The cast keeps the low 8 bits, so i = 37 gives 259 and is stored as 3. As 7 is odd, the
    // first 256 steps reach each byte value once, zero included, so no byte may be lost on the
    // way.
    for (int i = 0; i < 1000; ++i)
        raw += char(i * 7);
    EXPECT_EQ(DecodeBase64Bytes(EncodeBase64Bytes(raw)), raw);
}

namespace {
// Writes the links found as "text>target", joined with "|", so that a table row can state the
// result as one string. Pieces that are not links are left out, and a text without links gives an
// empty string.
QString linksOf(const QString& text)
{
    QStringList out;
    for (const auto& p : SplitLinks(text))
        if (p.link)
            out << p.text + u'>' + p.target;
    return out.join(u'|');
}
} // namespace

TEST(MailText, LinkDetectionTable)
{
    const struct { const char* text; const char* links; } cases[] = {
        {"See www.vort.ru.", "www.vort.ru>www.vort.ru"},
        {"(https://a.ru/x)", "https://a.ru/x>https://a.ru/x"},
        {"https://ru.wikipedia.org/wiki/A_(b) ok", "https://ru.wikipedia.org/wiki/A_(b)>https://ru.wikipedia.org/wiki/A_(b)"},
        {"write to ivan@mail.ru, please", "ivan@mail.ru>mailto:ivan@mail.ru"},
        {"mailto:ivan@mail.ru", "mailto:ivan@mail.ru>mailto:ivan@mail.ru"},
        {"version 1.2.3 here", ""},
        {"http:// alone", ""},
        {"«ftp.site.org»", "ftp.site.org>ftp.site.org"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linksOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.links)) << c.text;

    // The pieces put back together give the text unchanged.
    const QString t = QStringLiteral("a www.x.ru. b (c@d.ef) e");
    QString joined;
    for (const auto& p : SplitLinks(t))
        joined += p.text;
    EXPECT_EQ(joined, t);
}

TEST(MailText, DetectLinksMarksTheDocumentOnce)
{
    QTextDocument doc;
    QTextCursor cur(&doc);
    cur.insertText(QStringLiteral("Сайт www.vort.ru. Почта ivan@mail.ru"));
    cur.insertBlock();
    // insertTable() leaves the cursor in the first cell, so the next text lands inside the table.
    // Links there must be found too, and walking the blocks of the document reaches cells as well.
    cur.insertTable(1, 1);
    cur.insertText(QStringLiteral("см. https://a.ru/x"));
    EXPECT_TRUE(DetectLinks(doc));
    QStringList hrefs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) {
                hrefs << it.fragment().text() + u'>' + it.fragment().charFormat().anchorHref();
                EXPECT_TRUE(it.fragment().charFormat().fontUnderline());
            }
    EXPECT_EQ(hrefs.join(u'|'),
              QStringLiteral("www.vort.ru>www.vort.ru|ivan@mail.ru>mailto:ivan@mail.ru|https://a.ru/x>https://a.ru/x"));
    // The first 17 characters run up to and including the full stop after the address, so marking
    // has not changed the text.
    EXPECT_EQ(doc.toPlainText().left(17), QStringLiteral("Сайт www.vort.ru."));
    // A second pass finds nothing new to mark and says so, which makes repeated calls harmless.
    EXPECT_FALSE(DetectLinks(doc));
}

TEST(MailAttachments, HostileNamesStayInsideTheFolder)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/save");
    QDir().mkpath(folder);
    // Both kinds of slash count as separators, whatever the platform, and the part after the last
    // one is kept. Control characters and colons are dropped from it. If that leaves nothing, "."
    // or "..", the result is empty.
    const struct { const char* raw; const char* name; } cases[] = {
        {"a.pdf", "a.pdf"},
        {"../../.profile", ".profile"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"/etc/passwd", "passwd"},
        {"C:\\boot.ini", "boot.ini"},
        {"sub/dir/Смета.xlsx", "Смета.xlsx"},
        {"bad\x01name\r\n.txt", "badname.txt"},
        {"..", ""},
        {".", ""},
        {"dir/..", ""},
        {"x/", ""},
        {"", ""},
        {"c:evil", "cevil"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanAttachmentName(QString::fromUtf8(c.raw)), QString::fromUtf8(c.name)) << c.raw;
        const QString path = AttachmentPathIn(folder, QString::fromUtf8(c.raw));
        if (*c.name) {
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath()) << c.raw;
        } else {
            // An empty path is the sign that the name cannot be used; joined to the folder, an
            // empty name would give the folder itself.
            EXPECT_TRUE(path.isEmpty()) << c.raw;
        }
    }
}

TEST(MailAttachments, NamesFitTheFileSystemKeepingTheExtensionAndStayDistinct)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7");  // 4 bytes, a surrogate pair
    // The limit is 255 bytes of UTF-8, not characters. With a 4-byte extension, 251 letters "a"
    // fit; of 2-byte letters 125 fit, as 126 would make 256; of 4-byte emoji 62 fit, and none is
    // cut in half. An extension of 40 letters is not worth keeping, so that name is simply cut at
    // 255.
    const struct {
        QString name;
        QString fitted;
    } cases[] = {
        {"image.jpg", "image.jpg"},
        {QString(300, u'a') + ".txt", QString(251, u'a') + ".txt"},
        {QString(153, QChar(0x0416)) + ".pdf", QString(125, QChar(0x0416)) + ".pdf"},
        {emoji.repeated(70) + ".png", emoji.repeated(62) + ".png"},
        {QString(300, u'b') + "." + QString(40, u'x'), QString(255, u'b')},
    };
    for (const auto& c : cases) {
        const QString f = FitFileName(c.name);
        EXPECT_EQ(f, c.fitted) << c.name.left(20).toStdString();
        EXPECT_LE(f.toUtf8().size(), 255);
    }
    // Names are compared without regard to case. "IMAGE.JPG" finds both the plain name and number
    // 1 taken and gets 2. The real "image(1).jpg" comes after the number had been given out, so it
    // gets a number of its own. Empty names become "noname".
    EXPECT_EQ(DistinctAttachmentNames({"image.jpg", "a.pdf", "image.jpg", "IMAGE.JPG", "image(1).jpg", "", ""}),
              (QStringList{"image.jpg", "a.pdf", "image(1).jpg", "IMAGE(2).JPG", "image(1)(1).jpg", "noname", "noname(1)"}));
    const QStringList longTwice = DistinctAttachmentNames({QString(300, u'c') + ".jpg", QString(300, u'c') + ".jpg"});
    // The number has to fit within the limit too: 248 letters, 3 characters for "(1)" and 4 for
    // ".jpg" make 255.
    EXPECT_EQ(longTwice[1], QString(248, u'c') + "(1).jpg");
}

TEST(MailAttachments, TwoMessagesOpenTwoDifferentFiles)
{
    QTemporaryDir home;
    QString first, second, folder1;
    {
        MessageViewFolder m1(home.path() + QStringLiteral("/Temp"));
        MessageViewFolder m2(home.path() + QStringLiteral("/Temp"));
        ASSERT_TRUE(m1.isValid() && m2.isValid());
        first = m1.place(QStringLiteral("a.pdf"), "first");
        second = m2.place(QStringLiteral("a.pdf"), "second");
        EXPECT_NE(first, second);
        EXPECT_TRUE(first.startsWith(home.path() + QStringLiteral("/Temp/")));
        QFile f1(first), f2(second);
        ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
        EXPECT_EQ(f1.readAll(), "first");
        EXPECT_EQ(f2.readAll(), "second");
        // place() cleans the name itself: directories are cut off, and a name with nothing left
        // gives an empty path.
        EXPECT_TRUE(m1.place(QStringLiteral("../x"), "y").endsWith(QStringLiteral("/x")));
        EXPECT_TRUE(m1.place(QStringLiteral(".."), "y").isEmpty());
        folder1 = m1.path();
    }
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QDir(folder1).exists());
}

TEST(ImapAnswers, AttachmentNamesAndFoldersAreReadFromTheServersAnswer) {
    // The structure has a text part and a PDF, and only the PDF is listed. It carries two names,
    // an encoded word in NAME and a percent-encoded FILENAME*, but must appear once.
    const vort::mail::ImapAnswer a = vort::mail::parseImapAnswer(
        "* 1 FETCH (UID 17 FLAGS (\\Seen) RFC822.SIZE 2048 BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"utf-8\") "
        "NIL NIL \"7BIT\" 12 1 NIL NIL NIL NIL)(\"APPLICATION\" \"PDF\" (\"NAME\" \"=?utf-8?B?0KHQvNC10YLQsC5wZGY=?=\") "
        "NIL NIL \"BASE64\" 400 NIL (\"ATTACHMENT\" (\"FILENAME*\" \"utf-8''%D0%A1%D0%BC%D0%B5%D1%82%D0%B0.pdf\")) NIL NIL) "
        "\"MIXED\" (\"BOUNDARY\" \"b\") NIL NIL NIL))\r\n"
        "* LIST (\\HasNoChildren) \"/\" \"&BCAEMAQxBD4EQgQw-\"\r\n");
    ASSERT_EQ(a.summaries.size(), 1u);
    EXPECT_EQ(a.summaries[0].uid, 17u);
    EXPECT_EQ(a.summaries[0].size, 2048u);
    EXPECT_EQ(a.summaries[0].attachments, QStringList{QStringLiteral("Смета.pdf")});
    ASSERT_EQ(a.mailboxes.size(), 1u);
    // The answer keeps the mailbox name as the server sent it, since commands need that form;
    // decoding from modified UTF-7 is a separate step for display.
    EXPECT_EQ(vort::mail::decodeMailboxName(a.mailboxes[0].name), QStringLiteral("Работа"));
    // The brackets are never closed. A truncated answer has to throw, so that half a structure is
    // not taken for a whole one.
    EXPECT_THROW(vort::mail::parseImapAnswer("* 1 FETCH (UID 17 BODYSTRUCTURE (\"TEXT\"\r\n"), vort::mail::MailError);
    // A blank after the opening parenthesis gives an empty item in the parser's list.
    const vort::mail::ImapAnswer odd = vort::mail::parseImapAnswer(
        "* 3 FETCH ( BODYSTRUCTURE (\"APPLICATION\" \"OCTET-STREAM\" (\"name\" \"a.pdf\") NIL NIL \"BASE64\" 4 NIL NIL "
        "NIL NIL))\r\n");
    // This answer has no UID either, and it gives no summary, but it does not throw.
    EXPECT_TRUE(odd.summaries.empty());
}
