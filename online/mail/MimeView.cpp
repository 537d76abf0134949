/*
 * Turns the bytes of a raw message into a MimeView and feeds such a view to a text document.
 * ParseMimeMessage lets vmime split the message, reads the main headers through headerText and
 * then sends a Walker down the part tree, which sorts the leaves into HTML, plain text, inline
 * pictures and attachments. Charsets are decoded by Qt in DecodeHeaderBytes, for headers and
 * bodies alike. MessageDocument::show has to run before pictures can resolve, because loadResource
 * answers from the map copied there.
 */
#include "online/mail/MimeView.h"
#include "online/mail/AttachmentFiles.h"

#include <QImage>
#include <QStringDecoder>
#include <QTextDocumentFragment>
#include <QUrl>

#include <vmime/vmime.hpp>
#include <vmime/contentDispositionField.hpp>
#include <vmime/contentTypeField.hpp>

namespace vort::mail {

namespace {

// The message itself is walked at depth 0, so a part at depth 40 is still read, while one at 41 is
// skipped with everything below it.
constexpr int kMaxDepth = 40;  // nesting beyond this is hostile, not mail
// Counted over the whole message, multipart containers included. The 2001st part and later ones
// are left out, and the view keeps what it already has.
constexpr size_t kMaxParts = 2000;

QString toUtf16(const std::string& bytes, const std::string& charsetName)
{
    return DecodeHeaderBytes(QByteArray::fromStdString(bytes), QString::fromStdString(charsetName));
}

QString wordsText(const vmime::text& t)
{
    // Each word carries its own charset, so the words are decoded one by one and joined with
    // nothing between them.
    QString out;
    for (size_t i = 0; i < t.getWordCount(); ++i) {
        const auto w = t.getWordAt(i);
        out += toUtf16(w->getBuffer(), w->getCharset().getName());
    }
    return out;
}

QString wordText(const vmime::word& w) { return toUtf16(w.getBuffer(), w.getCharset().getName()); }

// The address as written, without vmime's IDNA conversion (which leaks on bad input).
QString addressText(const vmime::emailAddress& a)
{
    const QString local = QString::fromUtf8(QByteArray::fromStdString(a.getLocalName().getBuffer()));
    const QString domain = QString::fromUtf8(QByteArray::fromStdString(a.getDomainName().getBuffer()));
    return domain.isEmpty() ? local : local + u'@' + domain;
}

QString mailboxText(const vmime::mailbox& mb)
{
    const QString name = wordsText(mb.getName()).trimmed();
    const QString addr = addressText(mb.getEmail());
    return name.isEmpty() ? addr : name + QStringLiteral(" <") + addr + u'>';
}

// The rendering follows the type vmime parsed the value into. A missing field, a type not handled
// here and an exception all give an empty string, so one broken header does not stop the others
// from being read.
QString headerText(const vmime::shared_ptr<const vmime::header>& h, const char* field)
{
    try {
        auto f = h->findField(field);
        if (!f)
            return {};
        if (auto t = vmime::dynamicCast<const vmime::text>(f->getValue()))
            return wordsText(*t);
        if (auto ml = vmime::dynamicCast<const vmime::mailboxList>(f->getValue())) {
            QStringList out;
            for (size_t i = 0; i < ml->getMailboxCount(); ++i)
                out << mailboxText(*ml->getMailboxAt(i));
            return out.join(QStringLiteral(", "));
        }
        if (auto mb = vmime::dynamicCast<const vmime::mailbox>(f->getValue()))
            return mailboxText(*mb);
        if (auto al = vmime::dynamicCast<const vmime::addressList>(f->getValue())) {
            QStringList out;
            // An address list may hold groups beside mailboxes; the mailboxes standing directly in
            // it are shown.
            for (size_t i = 0; i < al->getAddressCount(); ++i)
                if (auto mb2 = vmime::dynamicCast<const vmime::mailbox>(al->getAddressAt(i)))
                    out << mailboxText(*mb2);
            return out.join(QStringLiteral(", "));
        }
        // The date is generated back as header text, and simplified() turns a folded line into
        // single spaces.
        if (vmime::dynamicCast<const vmime::datetime>(f->getValue()))
            return QString::fromStdString(f->getValue()->generate()).simplified();
        return {};
    } catch (...) {
        return {};
    }
}

// A part in a transfer encoding vmime does not know is kept as it came, so that one bad part
// neither hides the parts after it nor makes the view list what saving cannot produce.
std::string decodedBody(const vmime::shared_ptr<const vmime::body>& body)
{
    try {
        std::string out;
        vmime::utility::outputStreamStringAdapter os(out);
        body->getContents()->extract(os);
        return out;
    } catch (...) {
    }
    try {
        // A fresh string, so that bytes extract wrote before it threw do not end up in front of
        // the raw ones.
        std::string out;
        vmime::utility::outputStreamStringAdapter os(out);
        body->getContents()->extractRaw(os);
        return out;
    } catch (...) {
        return {};
    }
}

// The state of one pass over the part tree. view is a reference and parts is shared by the whole
// recursion, so the limit covers the message, not a branch, and whatever was stored stays with the
// caller if a later part throws.
struct Walker {
    MimeView& view;
    bool attachmentData = true;
    size_t parts = 0;

    void walk(const vmime::shared_ptr<const vmime::bodyPart>& part, int depth)
    {
        if (depth > kMaxDepth || ++parts > kMaxParts)
            return;
        auto header = part->getHeader();
        auto body = part->getBody();
        // A part without a usable Content-Type counts as plain text, the MIME default.
        vmime::mediaType type(vmime::mediaTypes::TEXT, vmime::mediaTypes::TEXT_PLAIN);
        if (auto ct = header->findField(vmime::fields::CONTENT_TYPE))
            if (auto mt = vmime::dynamicCast<const vmime::mediaType>(ct->getValue()))
                type = *mt;
        const std::string mainType = type.getType();
        if (mainType == vmime::mediaTypes::MULTIPART) {
            // Children are visited in message order, which matters because the first HTML and the
            // first plain text win below.
            for (size_t i = 0; i < body->getPartCount(); ++i)
                walk(body->getPartAt(i), depth + 1);
            return;
        }
        bool attachmentDisposition = false;
        QString rawName;
        if (auto cd = header->findField<vmime::contentDispositionField>(vmime::fields::CONTENT_DISPOSITION)) {
            if (auto d = vmime::dynamicCast<const vmime::contentDisposition>(cd->getValue()))
                attachmentDisposition = d->getName() == vmime::contentDispositionTypes::ATTACHMENT;
            if (cd->hasFilename())
                rawName = wordText(cd->getFilename());
        }
        // The name parameter of Content-Type is a fallback; a filename in Content-Disposition
        // takes precedence.
        if (rawName.isEmpty())
            if (auto ctf = header->findField<vmime::contentTypeField>(vmime::fields::CONTENT_TYPE))
                if (auto p = ctf->findParameter("name"))
                    rawName = wordText(p->getValue());
        QString cid;
        if (auto f = header->findField(vmime::fields::CONTENT_ID)) {
            if (auto id = vmime::dynamicCast<const vmime::messageId>(f->getValue()))
                cid = QString::fromUtf8(QByteArray::fromStdString(id->getId())).trimmed();
            // HTML refers to the picture as cid:img1, so "<img1>" is stored as "img1" for
            // loadResource to find.
            if (cid.startsWith(u'<') && cid.endsWith(u'>'))
                cid = cid.mid(1, cid.size() - 2);
        }
        const std::string subType = type.getSubType();
        // A text part with a file name or an attachment disposition is a file, not the body: an
        // attached notes.txt goes to the attachment list.
        const bool textual = mainType == vmime::mediaTypes::TEXT && rawName.isEmpty() && !attachmentDisposition;
        if (textual && subType == vmime::mediaTypes::TEXT_HTML && view.html.isEmpty()) {
            view.html = toUtf16(decodedBody(body), charsetOf(header));
            return;
        }
        if (textual && subType == vmime::mediaTypes::TEXT_PLAIN && view.plain.isEmpty()) {
            view.plain = toUtf16(decodedBody(body), charsetOf(header));
            return;
        }
        if (textual && (subType == vmime::mediaTypes::TEXT_HTML || subType == vmime::mediaTypes::TEXT_PLAIN))
            return;  // a second alternative of the same kind adds nothing to the view
        // An image marked as an attachment stays in the attachment list even when it has a
        // Content-ID. When two pictures share an ID, emplace keeps the first.
        if (!cid.isEmpty() && mainType == vmime::mediaTypes::IMAGE && !attachmentDisposition) {
            // A picture the HTML shows is part of the body, not an attachment.
            view.pictures.emplace(cid, QByteArray::fromStdString(decodedBody(body)));
            return;
        }
        MimeAttachment a;
        a.rawName = rawName;
        a.name = CleanAttachmentName(rawName);
        // With two attachments already listed, a nameless third becomes "attachment3". rawName
        // stays empty, so the invented name can be told from a real one.
        if (a.name.isEmpty())
            a.name = mainType == vmime::mediaTypes::MESSAGE ? QStringLiteral("message.eml")
                                                            : QStringLiteral("attachment%1").arg(view.attachments.size() + 1);
        a.mimeType = QString::fromStdString(type.generate());
        // The entry is added either way, so positions in the list are the same with and without
        // the data.
        if (attachmentData)
            a.data = QByteArray::fromStdString(decodedBody(body));
        view.attachments.push_back(std::move(a));
    }

    static std::string charsetOf(const vmime::shared_ptr<const vmime::header>& header)
    {
        if (auto ctf = header->findField<vmime::contentTypeField>(vmime::fields::CONTENT_TYPE))
            if (auto p = ctf->findParameter("charset"))
                return p->getValue().getBuffer();
        // DecodeHeaderBytes treats this name as "no charset given", so such a body gets the same
        // UTF-8, then windows-1251 guess as a raw header.
        return "us-ascii";
    }
};

} // namespace

QString DecodeHeaderBytes(const QByteArray& bytes, const QString& charsetName)
{
    const QString cs = charsetName.trimmed();
    if (cs.isEmpty() || cs.compare(u"us-ascii", Qt::CaseInsensitive) == 0) {
        // No charset named: raw 8-bit text as mailers send it, UTF-8 when it is valid, else the
        // Russian Windows code page.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        // The error state means something only after decoding. "Привет" in windows-1251 starts
        // with CF F0, which is not valid UTF-8, so it goes on to the next decoder.
        if (!utf8.hasError())
            return text;
        QStringDecoder cp1251("windows-1251");
        if (cp1251.isValid())
            return cp1251.decode(bytes);
        return QString::fromUtf8(bytes);
    }
    // Qt decodes every charset ICU knows; vmime's own converters leak when one fails to open.
    QStringDecoder dec(cs.toLatin1().constData());
    if (dec.isValid())
        return dec.decode(bytes);
    // For a charset Qt cannot open, bytes that are not UTF-8 show as replacement characters
    // instead of the text being lost.
    return QString::fromUtf8(bytes);
}

QString DecodeHeaderText(const vmime::text& t)
{
    QString out;
    for (size_t i = 0; i < t.getWordCount(); ++i) {
        const auto w = t.getWordAt(i);
        out += DecodeHeaderBytes(QByteArray::fromStdString(w->getBuffer()), QString::fromStdString(w->getCharset().getName()));
    }
    return out;
}

MimeView ParseMimeMessage(const QByteArray& raw, bool attachmentData)
{
    MimeView view;
    try {
        auto msg = vmime::make_shared<vmime::message>();
        msg->parse(raw.toStdString());
        auto h = msg->getHeader();
        // Headers are read before the walk, so a part that throws still leaves a view with its
        // subject and sender.
        view.subject = headerText(h, vmime::fields::SUBJECT);
        view.from = headerText(h, vmime::fields::FROM);
        view.to = headerText(h, vmime::fields::TO);
        view.date = headerText(h, vmime::fields::DATE);
        Walker w{view, attachmentData};
        w.walk(msg, 0);
    } catch (...) {
        // vmime throws on what it cannot make sense of; keep what was read so far.
    }
    return view;
}

QString MimeView::displayHtml() const
{
    if (!html.isEmpty())
        return html;
    // Escaping keeps a "<" in plain mail from being read as a tag; pre-wrap keeps the line breaks
    // and still wraps long lines.
    return QStringLiteral("<pre style=\"white-space: pre-wrap\">") + plain.toHtmlEscaped() + QStringLiteral("</pre>");
}

QString MimeView::bodyText() const
{
    // The preference is the reverse of displayHtml: plain text comes first, because a quote needs
    // no markup.
    if (!plain.isEmpty())
        return plain;
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

void MessageDocument::show(const MimeView& view)
{
    // The pictures must be in place before setHtml, since loading the HTML can ask for them.
    // clear() drops the resources cached for the previous message, whose IDs may be the same.
    pictures_ = view.pictures;
    clear();
    setHtml(view.displayHtml());
}

QVariant MessageDocument::loadResource(int type, const QUrl& name)
{
    // The base class, which can read local files, is not called, so an image with another scheme
    // stays empty.
    if (type != QTextDocument::ImageResource || name.scheme().compare(u"cid", Qt::CaseInsensitive) != 0)
        return {};
    // The link is percent-encoded while the map holds plain IDs: "cid:a%2Bb" looks up "a+b".
    const auto it = pictures_.find(QUrl::fromPercentEncoding(name.path().toUtf8()));
    if (it == pictures_.end())
        return {};
    QImage img;
    if (!img.loadFromData(it->second))
        return {};
    return img;
}

} // namespace vort::mail
