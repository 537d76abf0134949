/*
 * Loads, saves, prints and edits a QTextDocument, handing its bytes to the reader or writer that
 * the file's extension or leading bytes select. A load reads all bytes, settles the format and
 * lets one reader fill the document; a save builds the full output in memory before the file is
 * touched. Printing and page counting work on a clone whose root margin is zeroed, so the caller's
 * document stays as it was. The page header and footer ride as properties of the document, and
 * both printing and token replacement unpack them into temporary documents.
 */
#include "platform/richtext/RichText.h"
#include "platform/richtext/RichModel.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/TextCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <memory>

namespace vort::richtext {

// suffix() is the part after the last dot, so "a.rtf.docx" is Docx and a name without a dot is
// Unknown.
Format formatOfName(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("rtf"))
        return Format::Rtf;
    if (ext == QLatin1String("docx"))
        return Format::Docx;
    if (ext == QLatin1String("txt"))
        return Format::Text;
    if (ext == QLatin1String("doc"))
        return Format::Doc;
    return Format::Unknown;
}

// Plain text has no signature, so it comes out as Unknown, as does data shorter than a signature.
// A zip package of whatever content is reported as Docx.
Format sniff(const QByteArray& data) {
    if (data.startsWith("{\\rtf"))
        return Format::Rtf;
    if (data.startsWith("PK\x03\x04"))
        return Format::Docx;
    if (data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Format::Doc;
    return Format::Unknown;
}

void readText(const QByteArray& data, QTextDocument& doc) {
    QString s = textcodec::decodeLegacy(data);
    // The pair goes first; otherwise one CR LF would turn into two line feeds and add an empty
    // paragraph.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    model::Doc d;
    // Empty parts are kept: "a\n\nb" gives three paragraphs, and a closing line feed gives a last
    // empty one.
    for (const QString& line : s.split(QLatin1Char('\n'))) {
        model::Block b;
        b.para.add(line, {});
        d.blocks.push_back(b);
    }
    model::build(d, doc);
}

QByteArray writeText(const QTextDocument& doc) {
    QString s = doc.toPlainText();
    s.replace(QChar(0x2029), QLatin1Char('\n'));
    // A line break inside a paragraph becomes an ordinary line end here, so reading the file back
    // gives two paragraphs.
    s.replace(QChar(0x2028), QLatin1Char('\n'));
    // U+FFFC marks the place of an inline object such as a picture, which plain text cannot hold.
    s.remove(QChar(0xFFFC));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QByteArray("\xEF\xBB\xBF") + s.toUtf8();
}

void loadFile(const QString& path, QTextDocument& doc) {
    const QByteArray data = fileutil::readAll(path);
    Format f = formatOfName(path);
    if (f == Format::Docx || f == Format::Doc || f == Format::Unknown) {
        // Told by content: a ".doc" that is really RTF or DOCX still loads.
        const Format s = sniff(data);
        // A recognised signature wins over the name. Without one, a name of unknown type is read
        // as text, while ".docx" and ".doc" keep the format of their name.
        f = s == Format::Unknown ? (f == Format::Unknown ? Format::Text : f) : s;
    }
    switch (f) {
    case Format::Rtf: readRtf(data, doc); break;
    case Format::Docx: readDocx(data, doc); break;
    case Format::Text: readText(data, doc); break;
    default: throw AppError(QStringLiteral("Формат документа Word 97-2003 (.doc) не поддерживается."));
    }
}

void saveFile(const QTextDocument& doc, const QString& path) {
    QByteArray data;
    switch (formatOfName(path)) {
    case Format::Rtf: data = writeRtf(doc); break;
    case Format::Text: data = writeText(doc); break;
    // A ".doc" name also lands here and gets DOCX bytes, which loadFile then recognises by their
    // signature.
    default: data = writeDocx(doc); break;
    }
    fileutil::writeAtomic(path, data);
}

void printTo(const QTextDocument& doc, QPagedPaintDevice& device) {
    std::unique_ptr<QTextDocument> copy(doc.clone());
    QTextFrameFormat ff = copy->rootFrame()->frameFormat();
    ff.setMargin(0);  // the device's page margins are the only ones
    copy->rootFrame()->setFrameFormat(ff);
    // Laid out in the document's own units (96 per inch) on a page of the device's printable
    // size; print() scales that page onto the device whatever its resolution.
    const QSizeF pt = device.pageLayout().paintRect(QPageLayout::Point).size();
    // Points to pixels at 96 dpi: a printable width of 487 points becomes 649.3 units.
    const QSizeF page(pt.width() * 96.0 / 72.0, pt.height() * 96.0 / 72.0);
    // The page header and footer, laid out to the page's width.
    auto side = [&](const char* prop) -> std::unique_ptr<QTextDocument> {
        const QByteArray native = doc.property(prop).toByteArray();
        if (native.isEmpty())
            return nullptr;
        auto part = std::make_unique<QTextDocument>();
        try {
            readNative(native, *part);
        } catch (const std::exception&) {
            // A header or footer that cannot be read is left out, and the body still prints.
            return nullptr;
        }
        QTextFrameFormat pf = part->rootFrame()->frameFormat();
        pf.setMargin(0);
        part->rootFrame()->setFrameFormat(pf);
        // The width must be set before size() is asked, since the height depends on where the
        // lines wrap.
        part->setTextWidth(page.width());
        return part;
    };
    const std::unique_ptr<QTextDocument> header = side(model::kHeaderProperty);
    const std::unique_ptr<QTextDocument> footer = side(model::kFooterProperty);
    if (!header && !footer) {
        copy->setPageSize(page);
        copy->print(&device);
        return;
    }
    constexpr qreal kGap = 12;  // between the header or footer and the text, in document units
    const qreal top = header ? header->size().height() + kGap : 0;
    const qreal bottom = footer ? footer->size().height() + kGap : 0;
    // Tall bands leave the body at least a third of the page: 900 high with 400 taken at each end
    // gives 300, not 100.
    const qreal bodyHeight = std::max(page.height() - top - bottom, page.height() / 3);
    copy->setPageSize(QSizeF(page.width(), bodyHeight));
    const int pages = copy->pageCount();
    QPainter painter(&device);
    if (!painter.isActive())
        return;
    const qreal scale = device.logicalDpiX() / 96.0;
    for (int i = 0; i < pages; ++i) {
        // The painter starts on the device's first page, so a new page is wanted only between
        // pages.
        if (i > 0)
            device.newPage();
        painter.save();
        painter.scale(scale, scale);
        if (header)
            header->drawContents(&painter);
        // The inner save keeps the body's shift and clip from reaching the footer.
        painter.save();
        painter.translate(0, top);
        const QRectF view(0, i * bodyHeight, page.width(), bodyHeight);
        painter.setClipRect(QRectF(0, 0, page.width(), bodyHeight));
        // Slides the long layout up so that page i starts at the top of the band: with a body
        // height of 800, page index 2 is shifted by 1600. The clip, set before this shift, hides
        // the neighbouring pages.
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = view;
        copy->documentLayout()->draw(&painter, ctx);
        painter.restore();
        if (footer) {
            // The footer's bottom edge sits on the bottom of the printable area, whatever its
            // height.
            painter.translate(0, page.height() - footer->size().height());
            footer->drawContents(&painter);
        }
        painter.restore();
    }
}

int pageCount(const QTextDocument& doc, const QPageLayout& layout) {
    std::unique_ptr<QTextDocument> copy(doc.clone());
    QTextFrameFormat ff = copy->rootFrame()->frameFormat();
    // As in printTo, the page layout's margins are the only ones counted.
    ff.setMargin(0);
    copy->rootFrame()->setFrameFormat(ff);
    const QSizeF pt = layout.paintRect(QPageLayout::Point).size();
    copy->setPageSize(QSizeF(pt.width() * 96.0 / 72.0, pt.height() * 96.0 / 72.0));
    return copy->pageCount();
}

bool tryLoadFile(const QString& path, QTextDocument& doc) {
    try {
        loadFile(path, doc);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool trySaveFile(const QTextDocument& doc, const QString& path) {
    try {
        saveFile(doc, path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

void renderPdf(const QTextDocument& doc, QIODevice* dev, const PdfOptions& o) {
    QPdfWriter w(dev);
    w.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
    w.setCreator(o.creator);
    w.setTitle(o.title);
    // At 300 dots per inch printTo's scale is 300 / 96 = 3.125.
    w.setResolution(300);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, o.marginsInch, QPageLayout::Inch));
    printTo(doc, w);
}

} // namespace

// The painter and the PDF writer are gone when renderPdf returns, so the buffer holds the finished
// file before it is closed.
QByteArray pdfBytes(const QTextDocument& doc, const PdfOptions& options) {
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    renderPdf(doc, &buf, options);
    buf.close();
    return buf.data();
}

void writePdf(const QTextDocument& doc, const QString& path, const PdfOptions& options) {
    fileutil::writeAtomic(path, pdfBytes(doc, options));
}

namespace {

// pos counts from the start of the block's text, not of the document; token is an index into the
// filtered list, which leaves out empty tokens.
struct Hit {
    int pos, len, token;
};

} // namespace

namespace {
int replaceInBody(QTextDocument& doc, const QList<QPair<QString, QString>>& tokens);
}

int replaceTokens(QTextDocument& doc, const QList<QPair<QString, QString>>& tokens) {
    int count = replaceInBody(doc, tokens);
    // The page header and footer carry tokens too.
    for (const char* prop : {model::kHeaderProperty, model::kFooterProperty}) {
        const QByteArray native = doc.property(prop).toByteArray();
        if (native.isEmpty())
            continue;
        QTextDocument part;
        readNative(native, part);
        const int n = replaceInBody(part, tokens);
        // The property is rewritten only after a replacement, so a band without tokens keeps its
        // stored bytes.
        if (n > 0) {
            doc.setProperty(prop, writeNative(part));
            count += n;
        }
    }
    return count;
}

namespace {

int replaceInBody(QTextDocument& doc, const QList<QPair<QString, QString>>& tokens) {
    QList<QPair<QString, QString>> toks;
    QString firsts;  // first characters, folded
    for (const auto& t : tokens) {
        if (t.first.isEmpty())
            continue;
        QString v = t.second;
        // Values stay inside their paragraph, so that nothing inserted is met again.
        v.replace(QStringLiteral("\r\n"), QString(QChar(0x2028)));
        v.replace(QLatin1Char('\n'), QChar(0x2028));
        v.replace(QLatin1Char('\r'), QChar(0x2028));
        toks.push_back({t.first, v});
        firsts += t.first.at(0).toCaseFolded();
    }
    if (toks.isEmpty())
        return 0;
    // The blocks are listed before the edit. The list stays good because the values carry line
    // separators and create no new blocks.
    QVector<QTextBlock> blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks.push_back(b);
    int count = 0;
    QTextCursor c(&doc);
    c.beginEditBlock();
    for (auto bi = blocks.crbegin(); bi != blocks.crend(); ++bi) {
        const QTextBlock& b = *bi;
        const QString text = b.text();
        QVector<Hit> hits;
        // The leftmost match wins, and at one place the token listed first: with "AB" before
        // "ABC", the text "ABC" matches "AB".
        for (int i = 0; i < text.size();) {
            const QChar f = text.at(i).toCaseFolded();
            bool found = false;
            if (firsts.contains(f)) {
                for (int k = 0; k < toks.size(); ++k) {
                    const QString& tk = toks[k].first;
                    if (tk.at(0).toCaseFolded() == f &&
                        QStringView(text).mid(i, tk.size()).compare(tk, Qt::CaseInsensitive) == 0) {
                        hits.push_back({i, int(tk.size()), k});
                        i += int(tk.size());
                        found = true;
                        break;
                    }
                }
            }
            if (!found)
                ++i;
        }
        // Going backwards keeps the offsets of earlier hits true: a longer value put at 10 does
        // not move the hit at 3.
        for (auto h = hits.crbegin(); h != hits.crend(); ++h) {
            const int at = b.position() + h->pos;
            // charFormat() describes the character before the cursor, hence one past the token's
            // start.
            c.setPosition(at + 1);
            const QTextCharFormat fmt = c.charFormat();  // of the token's first character
            c.setPosition(at);
            c.setPosition(at + h->len, QTextCursor::KeepAnchor);
            c.insertText(toks[h->token].second, fmt);
            ++count;
        }
    }
    c.endEditBlock();
    return count;
}

} // namespace

bool replaceFirst(QTextDocument& doc, const QString& needle, const QString& value) {
    if (needle.isEmpty())
        return false;
    // The default search flags ignore case, and a match lies within one block.
    QTextCursor hit = doc.find(needle, 0);
    if (hit.isNull())
        return false;
    QTextCursor one(&doc);
    one.setPosition(hit.selectionStart() + 1);
    const QTextCharFormat fmt = one.charFormat();
    QString v = value;
    v.replace(QLatin1Char('\n'), QChar(0x2028));
    hit.insertText(v, fmt);
    return true;
}

// A link without a scheme is refused, and so are "mailto:" without an address and an http link
// without a host.
bool isSafeLink(const QString& href) {
    const QUrl u(href.trimmed(), QUrl::StrictMode);
    if (!u.isValid())
        return false;
    const QString s = u.scheme().toLower();
    if (s == QLatin1String("mailto"))
        return !u.path().isEmpty();
    return (s == QLatin1String("http") || s == QLatin1String("https")) && !u.host().isEmpty();
}

} // namespace vort::richtext
