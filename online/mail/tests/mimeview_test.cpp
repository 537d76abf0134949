/*
 * Parses hand-made MIME messages and checks the decoded fields, then shows one in a text document
 * to see which pictures load. The helpers build a nested message whose HTML names one enclosed
 * picture and one remote one. The first test passes the parsed view to MessageDocument, lays it
 * out and paints it, while a local server counts connections. The other tests feed the parser
 * plain text in an old charset, damaged input and a part with an unknown transfer encoding.
 */
#include "online/mail/MimeView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QImage>
#include <QTextBlock>
#include <QTextImageFormat>
#include <gtest/gtest.h>

using namespace vort::mail;

namespace {

// The picture is 4 pixels wide, and the multipart test relies on that width to recognise it after
// decoding. The format is named in save() because a buffer has no file suffix to take it from.
QByteArray pngBytes(QColor colour)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// Wraps base64 at 76 characters, the MIME limit for a line. mid() clips at the end, so 100
// characters give lines of 76 and 24, and empty data gives no line at all.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// The nesting is mixed(related(alternative(plain, html), png), pdf). The HTML refers to the png by
// its Content-ID without the angle brackets. The plain part is quoted-printable windows-1251 and
// the HTML is base64 UTF-8, so both decoding paths run in one message. Each boundary needs its
// closing line with two trailing dashes before the outer level goes on.
QByteArray multipartMessage(const QString& remotePicture = QStringLiteral("http://tracker.example/p.gif"))
{
    const QByteArray html = (QStringLiteral("<html><body><p>Смета готова</p><img src=\"cid:pic1@vort\">"
                                            "<img src=\"") + remotePicture + QStringLiteral("\"></body></html>"))
                                .toUtf8();
    QByteArray m;
    m += "From: =?UTF-8?B?0JjQstCw0L0=?= <ivan@example.ru>\r\n"
         "To: client@example.ru\r\n"
         "Subject: =?UTF-8?B?" + QStringLiteral("Смета € 1").toUtf8().toBase64() + "?=\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n\r\n"
         "--OUT\r\n"
         "Content-Type: multipart/related; boundary=\"REL\"\r\n\r\n"
         "--REL\r\n"
         "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n"
         "--ALT\r\n"
         "Content-Type: text/plain; charset=windows-1251\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
         "=D1=EC=E5=F2=E0 =E3=EE=F2=EE=E2=E0\r\n"
         "--ALT\r\n"
         "Content-Type: text/html; charset=utf-8\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(html);
    m += "--ALT--\r\n"
         "--REL\r\n"
         "Content-Type: image/png\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "Content-ID: <pic1@vort>\r\n"
         "Content-Disposition: inline\r\n\r\n";
    m += base64Lines(pngBytes(Qt::red));
    m += "--REL--\r\n"
         "--OUT\r\n"
         "Content-Type: application/pdf; name=\"=?UTF-8?B?0KHQvNC10YLQsC5wZGY=?=\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"../../.profile\"\r\n\r\n";
    m += base64Lines("%PDF-1.4 body");
    m += "--OUT--\r\n";
    return m;
}

} // namespace

TEST(MimeView, MultipartShowsItsHtmlWithItsOwnPicture)
{
    // A local server stands for the tracker; it counts every connection made to it.
    QTcpServer tracker;
    ASSERT_TRUE(tracker.listen(QHostAddress::LocalHost));
    int requests = 0;
    // The server lives in this thread, so the signal arrives only while events are processed. The
    // inner loop takes all pending connections, since one signal may stand for several.
    QObject::connect(&tracker, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = tracker.nextPendingConnection()) {
            ++requests;
            s->close();
        }
    });
    // Runs the event loop for 1.5 seconds, so that a fetch started late or from a timer still has
    // time to reach the server before the count is read.
    auto settle = [] {
        QDeadlineTimer t(1500);
        while (!t.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    {  // the counter counts
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, tracker.serverPort());
        ASSERT_TRUE(probe.waitForConnected(3000));
        settle();
        ASSERT_EQ(requests, 1);
        // The probe's own connection is taken off, so that the final check for zero counts just
        // what showing the message causes.
        requests = 0;
    }
    const QString remote = QStringLiteral("http://127.0.0.1:%1/p.gif").arg(tracker.serverPort());
    const MimeView v = ParseMimeMessage(multipartMessage(remote));
    EXPECT_EQ(v.subject, QStringLiteral("Смета € 1"));
    EXPECT_EQ(v.from, QStringLiteral("Иван <ivan@example.ru>"));
    EXPECT_EQ(v.plain.trimmed(), QStringLiteral("Смета готова"));
    EXPECT_TRUE(v.html.contains(QStringLiteral("Смета готова")));
    // Both counts are asserted, not just expected, because the lines after them index into the
    // attachments and would read past the end of an empty list.
    ASSERT_EQ(v.pictures.count(QStringLiteral("pic1@vort")), 1u);
    ASSERT_EQ(v.attachments.size(), 1u);
    // The part has two names. The file name from Content-Disposition wins over the name in
    // Content-Type, and its directories are cut off: "../../.profile" leaves ".profile".
    EXPECT_EQ(v.attachments[0].name, QStringLiteral(".profile"));
    EXPECT_EQ(v.attachments[0].data, QByteArray("%PDF-1.4 body"));
    EXPECT_TRUE(v.displayHtml().contains(QStringLiteral("<p>Смета готова</p>")));

    MessageDocument doc;
    doc.show(v);
    // An inline picture is a text fragment with an image format whether or not its data could be
    // had. So shown counts the img tags that were kept, and loaded counts those whose resource is
    // a real picture. A missing or foreign resource casts to a null QImage of width 0 and fails
    // the test for 4.
    int shown = 0, loaded = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                ++shown;
                const QVariant res = doc.resource(QTextDocument::ImageResource,
                                                  QUrl(it.fragment().charFormat().toImageFormat().name()));
                if (res.isValid() && qvariant_cast<QImage>(res).width() == 4)
                    ++loaded;
            }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(loaded, 1);  // the cid: picture only
    // Shown as the window shows it, laid out and painted: the remote picture is never fetched.
    QTextBrowser browser;
    // The document is a child of the browser and also lives on the stack. Declared after the
    // browser, it is destroyed first and leaves its parent's list; in the other order the browser
    // would delete a stack object.
    MessageDocument shownDoc(&browser);
    shownDoc.show(v);
    browser.setDocument(&shownDoc);
    browser.resize(600, 400);
    browser.show();
    QImage canvas(600, 400, QImage::Format_RGB32);
    QPainter painter(&canvas);
    shownDoc.drawContents(&painter);
    painter.end();
    settle();
    EXPECT_EQ(requests, 0);
}

TEST(MimeView, PlainTextInItsCharsetAndBrokenInput)
{
    const QByteArray koi = "Subject: =?KOI8-R?Q?=F3=CD=C5=D4=C1?=\r\n"
                           "Content-Type: text/plain; charset=koi8-r\r\n"
                           "Content-Transfer-Encoding: 8bit\r\n\r\n"
                           "\xF3\xCD\xC5\xD4\xC1 <b>\r\n";
    const MimeView v = ParseMimeMessage(koi);
    EXPECT_EQ(v.subject, QStringLiteral("Смета"));
    EXPECT_EQ(v.plain.trimmed(), QStringLiteral("Смета <b>"));
    EXPECT_TRUE(v.html.isEmpty());
    // Plain text must be escaped on its way into HTML, or "<b>" would act as a tag and vanish from
    // view. bodyText() gives the same text unescaped, which is what a reply needs.
    EXPECT_TRUE(v.displayHtml().contains(QStringLiteral("Смета &lt;b&gt;")));
    EXPECT_EQ(v.bodyText().trimmed(), QStringLiteral("Смета <b>"));

    // In order: nothing at all; a multipart without its closing boundary and with an unknown
    // charset; base64 with no valid characters; an attachment whose name is the parent directory.
    // None may crash the parser or yield an unusable file name.
    const QByteArray broken[] = {
        "",
        "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain; charset=nonsense-7\r\n\r\nhi\r\n",
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!***",
        "Content-Type: application/octet-stream; name=\"..\"\r\n\r\nxx",
    };
    for (const QByteArray& b : broken) {
        const MimeView bv = ParseMimeMessage(b);
        for (const auto& a : bv.attachments)
            EXPECT_FALSE(a.name.isEmpty() || a.name == QStringLiteral("..") || a.name.contains(u'/'));
    }
    EXPECT_EQ(ParseMimeMessage(broken[1]).plain.trimmed(), QStringLiteral("hi"));
    // Nothing usable is left of "..", so the attachment gets a numbered name instead.
    EXPECT_EQ(ParseMimeMessage(broken[3]).attachments.at(0).name, QStringLiteral("attachment1"));
}

TEST(MimeView, UnknownTransferEncodingHidesNothingAfterIt)
{
    // The first part's encoding is unknown, so its text is taken as it stands. The HTML and PDF
    // after it must still be found, and with the same attachment name whether or not the bytes are
    // asked for.
    const QByteArray m = "Content-Type: multipart/mixed; boundary=x\r\n\r\n"
                         "--x\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         "Content-Transfer-Encoding: quoted-p71\r\n\r\nfirst\r\n"
                         "--x\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>second</p>\r\n"
                         "--x\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--x--\r\n";
    // The window lists the attachments without their bytes; saving parses them with: both see one file.
    for (bool data : {true, false}) {
        const MimeView v = ParseMimeMessage(m, data);
        EXPECT_EQ(v.plain.trimmed(), QStringLiteral("first"));
        EXPECT_TRUE(v.html.contains(QStringLiteral("second")));
        ASSERT_EQ(v.attachments.size(), 1u);
        EXPECT_EQ(v.attachments[0].name, QStringLiteral("a.pdf"));
        if (data)
            EXPECT_EQ(v.attachments[0].data, QByteArray("%PDF-"));
    }
}
