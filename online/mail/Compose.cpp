/*
 * Turns an edited rich-text document into a complete MIME message, hands it to an SMTP session and
 * keeps a copy of what was sent. TakeBody fills the plain text, HTML and pictures of a
 * ComposeMessage; addresses, subject and attachment paths must already come from the caller when
 * BuildMimeMessage joins everything into one byte string. The same string is then meant for
 * SendMessage and for the sent-copy functions, so that the kept copy matches what went out.
 * AppendSentCopy works on the IMAP session and AddLocalSentRow on the cache, which lets them run
 * on different threads; KeepSentCopy runs them one after the other.
 */
#include "online/mail/Compose.h"
#include "online/mail/MailText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <memory>

namespace vort::mail {

namespace {

// Two 64-bit numbers in base 36 give at most 26 digits and lower-case letters, so the token can
// stand in a boundary, a Content-ID or a Message-ID without escaping.
QByteArray randomToken()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 36)
           + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool looksLikePhotograph(const QImage& img)
{
    // Many distinct colours over a sizeable picture: JPEG keeps it small; drawings stay PNG.
    if (img.width() * img.height() < 200 * 200 || img.hasAlphaChannel())
        return false;
    // Colours are counted on a coarse grid to keep the cost low for large pictures. For 640 x 480
    // the steps are 10 and 7, which gives 64 x 69 = 4416 samples, and more than 1024 different
    // colours among them mean a photograph.
    QSet<QRgb> colours;
    const int stepX = std::max(1, img.width() / 64), stepY = std::max(1, img.height() / 64);
    for (int y = 0; y < img.height(); y += stepY)
        for (int x = 0; x < img.width(); x += stepX)
            colours.insert(img.pixel(x, y));
    return colours.size() > 1024;
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    // Room for the text plus two bytes of CRLF per line: 100 bytes become 136 characters, written
    // as lines of 76 and 60, 140 bytes in all. Empty data gives no line at all.
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) {
        out += QByteArrayView(b).sliced(i, std::min<qsizetype>(76, b.size() - i));
        out += "\r\n";
    }
    return out;
}

QString noBreaks(const QString& s)
{
    // A value placed in a header must stay on one line, or its remainder would be read as another
    // header or as the body. CR is dropped before LF becomes a space, so a CRLF leaves one space,
    // not two.
    QString out = s;
    out.remove(u'\r');
    out.replace(u'\n', u' ');
    return out.trimmed();
}

bool isPlainAscii(const QString& s)
{
    // Control characters, tab included, count as not plain and so lead to encoding. An empty
    // string is plain.
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

QByteArray mailboxHeader(const QString& name, const QString& address)
{
    const QByteArray addr = noBreaks(address).toLower().toUtf8();
    const QString n = noBreaks(name);
    if (n.isEmpty())
        return addr;
    QByteArray enc;
    if (isPlainAscii(n)) {
        QString q = n;
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // added for a quote would itself be doubled. A name a"b goes out as "a\"b".
        q.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        enc = '"' + q.toLatin1() + '"';
    } else {
        enc = EncodeHeaderText(n);
    }
    return enc + " <" + addr + '>';
}

// RFC 2231 parameter value for a file name.
QByteArray fileNameParams(const QString& name)
{
    const QString clean = noBreaks(name);
    if (isPlainAscii(clean) && !clean.contains(u'"') && !clean.contains(u'\\'))
        return "; filename=\"" + clean.toLatin1() + '"';
    // The listed characters stay literal and other bytes outside letters and digits become %XX, so
    // "Акт.pdf" is sent as %D0%90%D0%BA%D1%82.pdf. Quotes and backslashes also take this route,
    // which needs no quoted string.
    return "; filename*=UTF-8''" + clean.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

QByteArray nameParam(const QString& name)
{
    const QString clean = noBreaks(name);
    if (isPlainAscii(clean) && !clean.contains(u'"') && !clean.contains(u'\\'))
        return "; name=\"" + clean.toLatin1() + '"';
    return "; name=\"" + EncodeHeaderText(clean) + '"';
}

QByteArray datePart(const QDateTime& now) { return now.toString(Qt::RFC2822Date).toLatin1(); }

} // namespace

void TakeBody(const QTextDocument& body, ComposeMessage& msg)
{
    // The plain alternative is the typed text: a picture stands in the document as U+FFFC.
    msg.plain = body.toPlainText().remove(QChar::ObjectReplacementCharacter);
    // The picture names are rewritten in a clone, so the document in the editor keeps its own
    // names and can be taken again.
    std::unique_ptr<QTextDocument> copy(body.clone());
    msg.pictures.clear();
    // The token is drawn once per call, so picture numbers that restart at 1 for each message
    // still give Content-IDs that differ between messages.
    const QByteArray domain = randomToken() + ".vort";
    QMap<QString, QString> renamed;  // resource name -> cid url, one part per distinct picture
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            QTextImageFormat fmt = f.charFormat().toImageFormat();
            const QString name = fmt.name();
            // A picture used several times is encoded once, and later uses find its cid here. A
            // name that could not be read is not recorded, so it takes no number and is tried
            // again at its next use.
            if (!renamed.contains(name)) {
                // The picture is sought first as a decoded resource, then as encoded bytes held in
                // the document, and last as a file whose path is the name itself.
                const QVariant res = body.resource(QTextDocument::ImageResource, QUrl(name));
                QImage img = res.typeId() == QMetaType::QImage    ? qvariant_cast<QImage>(res)
                             : res.typeId() == QMetaType::QPixmap ? qvariant_cast<QPixmap>(res).toImage()
                                                                  : QImage();
                if (img.isNull() && res.typeId() == QMetaType::QByteArray)
                    img.loadFromData(res.toByteArray());
                if (img.isNull())
                    img.load(name);
                if (img.isNull())
                    continue;  // a picture that cannot be read is left as it stands
                const bool jpeg = looksLikePhotograph(img);
                ComposePicture p;
                const int n = int(msg.pictures.size()) + 1;
                p.fileName = QStringLiteral("img%1.%2").arg(n).arg(jpeg ? u"jpg" : u"png");
                p.contentId = p.fileName.toLatin1() + '@' + domain;
                p.mimeType = jpeg ? "image/jpeg" : "image/png";
                QBuffer buf(&p.bytes);
                buf.open(QIODevice::WriteOnly);
                // Quality 88 applies to JPEG; -1 leaves PNG at the default of its writer.
                img.save(&buf, jpeg ? "JPEG" : "PNG", jpeg ? 88 : -1);
                renamed.insert(name, QStringLiteral("cid:") + QString::fromLatin1(p.contentId));
                msg.pictures.push_back(std::move(p));
            }
            // Only the name changes in the copied format, so a width and height set in the editor
            // still reach the HTML.
            fmt.setName(renamed.value(name));
            QTextCursor cur(copy.get());
            cur.setPosition(f.position());
            cur.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            cur.setCharFormat(fmt);
        }
    }
    // The HTML is produced after the loop, when the readable pictures already carry their cid
    // names.
    msg.html = copy->toHtml();
}

QByteArray EncodeHeaderText(const QString& text)
{
    const QString t = noBreaks(text);
    // Plain text that contains "=?" is encoded too, because a mail reader could take it for an
    // encoded word and decode it.
    if (isPlainAscii(t) && !t.contains(QStringLiteral("=?")))
        return t.toLatin1();
    // Encoded words of at most 75 characters: 45 bytes of UTF-8, never splitting a character.
    const QByteArray utf8 = t.toUtf8();
    QByteArray out;
    qsizetype i = 0;
    while (i < utf8.size()) {
        // 45 bytes make 60 base64 characters, and the 12 around them bring a word to 72. If the
        // cut falls on a continuation byte it moves back to the start of that character: in purely
        // Cyrillic text, two bytes a letter, byte 45 is the second half of a letter, so the word
        // ends at 44 bytes, or 22 letters.
        qsizetype end = std::min(utf8.size(), i + 45);
        while (end < utf8.size() && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        // Words are separated by a folded line. Readers drop the white space between neighbouring
        // encoded words, so the pieces join without a gap.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(i, end - i).toBase64() + "?=";
        i = end;
    }
    return out;
}

QByteArray BuildMimeMessage(const ComposeMessage& msg, const QDateTime& now)
{
    const QByteArray from = noBreaks(msg.fromAddress).toLower().toUtf8();
    // The Message-ID takes the sender's own domain; an address without '@' falls back to
    // localhost.
    const QByteArray domain = from.contains('@') ? from.mid(from.indexOf('@') + 1) : QByteArray("localhost");
    const QByteArray tok = randomToken();

    QByteArray head;
    head += "Date: " + datePart(now) + "\r\n";
    head += "From: " + mailboxHeader(msg.fromName, msg.fromAddress) + "\r\n";
    head += "To: " + noBreaks(msg.toAddress).toLower().toUtf8() + "\r\n";
    head += "Subject: " + EncodeHeaderText(msg.subject) + "\r\n";
    head += "Message-ID: <" + tok + '@' + domain + ">\r\n";
    head += "MIME-Version: 1.0\r\n";
    head += "X-Mailer: Vort-Smeta 8\r\n";

    // Base64 text holds no hyphen, so a boundary line cannot occur inside a part. It ends in CRLF,
    // or is empty after the blank line, so the next boundary starts on its own line either way.
    auto textPart = [](const char* type, const QString& text) {
        return QByteArray("Content-Type: ") + type + "; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               + base64Lines(text.toUtf8());
    };
    // The body always begins with its own Content-Type line. It can therefore follow the head
    // directly or be placed behind a boundary of an outer container, and each wrapping step below
    // replaces it with the larger whole.
    QByteArray body;
    QByteArray bodyType;
    // Without HTML there is nothing to refer to the pictures, so they are not sent.
    if (msg.html.isEmpty()) {
        body = textPart("text/plain", msg.plain);
    } else {
        const QByteArray alt = "alt-" + tok;
        body = "Content-Type: multipart/alternative; boundary=\"" + alt + "\"\r\n\r\n";
        body += "--" + alt + "\r\n" + textPart("text/plain", msg.plain);
        // HTML comes after the plain text because readers show the last alternative they can
        // handle.
        body += "--" + alt + "\r\n" + textPart("text/html", msg.html);
        body += "--" + alt + "--\r\n";
        if (!msg.pictures.empty()) {
            // The three containers share the token but differ in prefix, so no boundary is the
            // beginning of another when they are nested.
            const QByteArray rel = "rel-" + tok;
            QByteArray r = "Content-Type: multipart/related; type=\"multipart/alternative\"; boundary=\"" + rel
                           + "\"\r\n\r\n";
            // The alternative part goes first: without a start parameter, the first part of
            // multipart/related is the root that refers to the others.
            r += "--" + rel + "\r\n" + body;
            for (const ComposePicture& p : msg.pictures) {
                r += "--" + rel + "\r\n";
                r += "Content-Type: " + p.mimeType + nameParam(p.fileName) + "\r\n";
                r += "Content-Transfer-Encoding: base64\r\n";
                r += "Content-ID: <" + p.contentId + ">\r\n";
                r += "Content-Disposition: inline" + fileNameParams(p.fileName) + "\r\n\r\n";
                r += base64Lines(p.bytes);
            }
            r += "--" + rel + "--\r\n";
            body = r;
        }
    }
    if (!msg.attachmentPaths.isEmpty()) {
        const QByteArray mix = "mix-" + tok;
        QByteArray m = "Content-Type: multipart/mixed; boundary=\"" + mix + "\"\r\n\r\n";
        m += "--" + mix + "\r\n" + body;
        for (const QString& path : msg.attachmentPaths) {
            QFile f(path);
            // One unreadable attachment ends the build before anything is returned, so a message
            // is never sent with a file silently left out.
            if (!f.open(QIODevice::ReadOnly))
                throw MailError(QStringLiteral("Не удалось прочитать файл %1").arg(QFileInfo(path).fileName()));
            const QString name = QFileInfo(path).fileName();
            m += "--" + mix + "\r\n";
            m += "Content-Type: application/octet-stream" + nameParam(name) + "\r\n";
            m += "Content-Transfer-Encoding: base64\r\n";
            m += "Content-Disposition: attachment" + fileNameParams(name) + "\r\n\r\n";
            m += base64Lines(f.readAll());
        }
        m += "--" + mix + "--\r\n";
        body = m;
    }
    return head + body;
}

QString ProgressText(quint64 done, quint64 total)
{
    // Half of the total is added to round to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67.
    // A total of zero shows 0, and a count beyond the total is held at 100.
    const quint64 pct = total ? (done * 100 + total / 2) / total : 0;
    return QString::number(std::min<quint64>(pct, 100)) + QStringLiteral(" %");
}

void SendMessage(ISmtpSession& smtp, const ComposeMessage& msg, const QByteArray& source, const Progress& progress)
{
    smtp.connect();
    // The envelope addresses are cleaned and lower-cased in the same way as those in the From and
    // To headers of the built message.
    smtp.send(noBreaks(msg.fromAddress).toLower(), {noBreaks(msg.toAddress).toLower()}, source, progress);
    smtp.close();
}

QByteArray FindSentMailbox(const std::vector<ImapMailbox>& listed, const QVector<FolderRow>& cached)
{
    // The server's own mark is looked for in the whole list before any name is considered, so a
    // marked mailbox wins whatever it is called and wherever it stands.
    for (const ImapMailbox& m : listed)
        if (m.flags.contains(QStringLiteral("\\Sent"), Qt::CaseInsensitive))
            return m.name;
    // A cached name counts only while the server still lists it; the cache may remember a folder
    // that has since been removed or renamed.
    auto isListed = [&](const QByteArray& name) {
        return std::any_of(listed.begin(), listed.end(), [&](const ImapMailbox& m) { return m.name == name; });
    };
    for (const FolderRow& r : cached)
        if (r.nameboxrus == QStringLiteral("Отправленные") && isListed(r.namebox))
            return r.namebox;
    for (const ImapMailbox& m : listed)
        if (m.name == "Sent" || m.name == "INBOX" + m.separator.toLatin1() + "Sent")
            return m.name;
    return {};
}

SentCopy AppendSentCopy(IImapSession& imap, const QVector<FolderRow>& cachedFolders, const QByteArray& source)
{
    imap.connect();
    const auto listed = imap.list();
    if (listed.empty())
        return SentCopy::Skipped;
    // With mailboxes listed but none fit for sent mail, nothing is appended and LocalRow tells the
    // caller to keep the row itself.
    const QByteArray sent = FindSentMailbox(listed, cachedFolders);
    if (sent.isEmpty())
        return SentCopy::LocalRow;
    imap.append(sent, {}, source);
    return SentCopy::Appended;
}

void AddLocalSentRow(TMailCache& cache, const ComposeMessage& msg, const QByteArray& source)
{
    const QByteArray box = "Sent";
    // The cut keeps the CRLF that ends the last header line and leaves out the blank line and the
    // body. The source must contain that blank line, as the result of BuildMimeMessage does.
    MessageRow row = rowFromHeader(source.left(source.indexOf("\r\n\r\n") + 2));
    row.body = EncodeBase64Bytes(source);
    QStringList names;
    for (const QString& p : msg.attachmentPaths)
        names << QFileInfo(p).fileName() + QStringLiteral("\r\n");
    // Each name ends in CRLF, the same form that rowFromSummary writes for messages from the
    // server.
    row.attachment = names.join(QString());
    row.flag = QStringLiteral("\\Recent");
    // The missing UID marks the row as a local copy: insertMessages does not check it for
    // duplicates, and replaceFolders and dropServerRows leave it in place.
    row.uId.clear();
    row.numMess = cache.messages(box).size() + 1;
    cache.insertMessages(box, {row});
}

SentCopy KeepSentCopy(IImapSession& imap, TMailCache& cache, const ComposeMessage& msg, const QByteArray& source)
{
    const SentCopy r = AppendSentCopy(imap, cache.folders(), source);
    if (r == SentCopy::LocalRow)
        AddLocalSentRow(cache, msg, source);
    return r;
}

} // namespace vort::mail
