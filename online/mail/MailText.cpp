/*
 * Checks typed e-mail addresses, converts message sources to and from line-broken Base64, and
 * turns web and e-mail addresses in a text document into links. These three groups share no state.
 * For links, the document walk hands each run of text to a splitter, which finds words between
 * delimiters and asks two small tests whether a word is a web or an e-mail address. The splitter's
 * pieces, joined together, give the text back unchanged, and the walk relies on that to compute
 * positions.
 */
#include "online/mail/MailText.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace vort::mail {

// An empty text passes, so a caller that needs content must check for it first.
bool IsEmailChars(const QString& text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        const bool ok = u == '-' || u == '.' || u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')
                        || (u >= 'a' && u <= 'z');
        if (!ok)
            return false;
    }
    return true;
}

bool CheckEmailAddress(const QString& address)
{
    const QString t = address.trimmed();
    // The first "@" splits the address; a second one lands in the domain and fails the character
    // check at the end.
    const qsizetype at = t.indexOf(u'@');
    if (at < 0)
        return false;
    const QString local = t.left(at);
    const QString domain = t.mid(at + 1);
    if (local.isEmpty() || domain.size() < 5)
        return false;
    const qsizetype dot = domain.indexOf(u'.');
    // For "mail.ru" the size is 7 and the dot at 4, and 5 > 5 is false, so it passes; "mail.r"
    // gives 5 > 4 and is refused.
    if (dot < 0 || dot + 1 > domain.size() - 2)
        return false;
    return IsEmailChars(local) && IsEmailChars(domain);
}

QString EncodeBase64Bytes(const QByteArray& bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    // The break goes in front of every line but the first, so the result has no trailing CR LF:
    // 100 bytes make 136 characters, cut into lines of 76 and 60.
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i)
            out += "\r\n";
        out += b64.mid(i, 76);
    }
    return QString::fromLatin1(out);
}

QByteArray DecodeBase64Bytes(const QString& text)
{
    // Written through a pointer: a cached message is megabytes long and shown on every click.
    QByteArray clean(text.size(), Qt::Uninitialized);
    char* out = clean.data();
    qsizetype n = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '=')
            out[n++] = char(u);
    }
    clean.truncate(n);
    return QByteArray::fromBase64(clean);
}

QString EncodeBase64Str(const QString& text) { return EncodeBase64Bytes(text.toUtf8()); }
// For text only: bytes that are not valid UTF-8 come back as replacement characters, so raw
// messages go through the byte functions.
QString DecodeBase64Str(const QString& text) { return QString::fromUtf8(DecodeBase64Bytes(text)); }

namespace {

struct Delims {
    bool opening = false, closing = false, dotColon = false;
};

bool isFixedDelimiter(QChar c)
{
    switch (c.unicode()) {
    case '"': case '\'': case ',': case ';': case '<': case '>': case '[':
    case 0x00AB: case 0x00BB: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x201E:
        return true;
    default:
        return false;
    }
}

bool isLinkDelimiter(QChar c, Delims d)
{
    if (isFixedDelimiter(c))
        return true;
    const ushort u = c.unicode();
    if (d.opening && (u == '(' || u == '{'))
        return true;
    if (d.closing && (u == ')' || u == ']'))
        return true;
    if (d.dotColon && (u == '.' || u == ':'))
        return true;
    return false;
}

bool isUrl(const QString& word)
{
    static const char* const prefixes[] = {"http://", "ftp://", "file://", "gopher://", "mailto:", "https://",
                                           "news:",   "telnet:", "wais:",  "www.",      "ftp."};
    const QString lower = word.toLower();
    for (const char* p : prefixes) {
        const QLatin1StringView pv(p);
        if (lower.size() > pv.size() && lower.startsWith(pv))
            return true;
    }
    return false;
}

bool isEmail(const QString& word)
{
    const qsizetype at = word.indexOf(u'@');
    return at >= 0 && word.indexOf(u'.', at + 1) > at;
}

} // namespace

std::vector<TextPiece> SplitLinks(const QString& text)
{
    std::vector<TextPiece> pieces;
    qsizetype plainFrom = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace() || isLinkDelimiter(c, {true, true, false})) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && !text[end].isSpace() && !isFixedDelimiter(text[end]))
            ++end;
        QString word = text.mid(i, end - i);
        const QChar last = word.back();
        bool drop = isLinkDelimiter(last, {true, false, true});
        if (!drop) {
            if (last == u')')
                drop = !word.contains(u'(');
            else if (last == u'}')
                drop = !word.contains(u'{');
            else if (last == u']')
                drop = !word.contains(u'[');
        }
        if (drop) {
            word.chop(1);
            if (word.isEmpty()) {
                // Steps over the lone character; without this the loop would not advance.
                ++i;
                continue;
            }
        }
        const bool url = word.contains(u'.') && isUrl(word);
        if (word.contains(u'.') && (url || isEmail(word))) {
            if (i > plainFrom)
                pieces.push_back({text.mid(plainFrom, i - plainFrom), false, {}});
            // A word that already starts with "mailto:" counts as a URL, so the prefix is not
            // added twice.
            pieces.push_back({word, true, url ? word : QStringLiteral("mailto:") + word});
            plainFrom = i + word.size();
        }
        i += word.size();
    }
    // The text after the last link; an empty text still gives one empty plain piece.
    if (plainFrom < n || pieces.empty())
        pieces.push_back({text.mid(plainFrom), false, {}});
    return pieces;
}

bool DetectLinks(QTextDocument& doc, bool storeTargets)
{
    bool changed = false;
    // Fragments are edited from the end so positions found earlier stay valid.
    for (QTextBlock block = doc.lastBlock(); block.isValid(); block = block.previous()) {
        // Collected before any edit, because setting a format can split or join the fragments the
        // iterator walks over.
        std::vector<QTextFragment> fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                fragments.push_back(it.fragment());
        for (auto f = fragments.rbegin(); f != fragments.rend(); ++f) {
            // Existing links keep their format and target, so a second run over the same document
            // changes nothing.
            if (f->charFormat().isAnchor())
                continue;
            const auto pieces = SplitLinks(f->text());
            int pos = f->position();
            for (const TextPiece& p : pieces) {
                if (p.link) {
                    QTextCharFormat fmt = f->charFormat();
                    fmt.setFontPointSize(10);
                    fmt.setFontUnderline(true);
                    fmt.setForeground(Qt::blue);
                    fmt.setAnchor(true);
                    if (storeTargets)
                        fmt.setAnchorHref(p.target);
                    if (fmt != f->charFormat()) {
                        QTextCursor cur(&doc);
                        cur.setPosition(pos);
                        cur.setPosition(pos + int(p.text.size()), QTextCursor::KeepAnchor);
                        cur.setCharFormat(fmt);
                        changed = true;
                    }
                }
                pos += int(p.text.size());
            }
        }
    }
    return changed;
}

} // namespace vort::mail
