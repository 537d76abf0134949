/*
 * Converts between a QTextDocument and the Doc model of blocks, table rows, cells, paragraphs and
 * runs. extract walks the frame tree down to text fragments and fills the model; build replays the
 * model through a QTextCursor. Header and footer paragraphs stay out of the body: build packs each
 * band as a small document with writeNative and hangs it on the target as a dynamic property,
 * which extract unpacks with readNative. Paragraph measures are twips in the model and picture
 * sizes are points, while Qt's formats take pixels.
 */
#include "platform/richtext/RichModel.h"
#include "platform/richtext/Native.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QPixmap>
#include <QTextImageFormat>
#include <QUrl>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace vort::richtext::model {

// Flattens blocks into plain paragraphs, table cells going row by row, left to right. Blank
// paragraphs survive as long as one paragraph has a run; if none has, the result is empty, which
// build takes as no band at all.
QVector<Para> bandParagraphs(const QVector<Block>& blocks) {
    QVector<Para> out;
    bool any = false;
    for (const Block& b : blocks) {
        if (!b.isTable) {
            out.push_back(b.para);
            continue;
        }
        for (const Row& r : b.rows)
            for (const Cell& c : r.cells)
                out += c.paras;
    }
    for (const Para& p : out)
        any = any || !p.runs.isEmpty();
    if (!any)
        out.clear();
    return out;
}

void Para::add(const QString& text, const CharFmt& f) {
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().fmt == f)
        runs.last().text += text;
    else
        runs.push_back({text, f});
}

// Keys shared by build, which sets them, and extract, which reads them. QTextDocument::clear()
// does not remove dynamic properties, so build has to set or unset each one every time.
const char* const kHeaderProperty = "vortRichHeader";
const char* const kFooterProperty = "vortRichFooter";
const char* const kLossyProperty = "vortRichLossy";

// A picture gets a run of its own, since putRuns treats a run with image bytes as a picture. A
// width or height of zero or less means the picture's own pixel size.
void Para::addImage(const QByteArray& bytes, double widthPt, double heightPt, const CharFmt& f) {
    if (bytes.isEmpty())
        return;
    Run r;
    r.fmt = f;
    r.image = bytes;
    r.width = widthPt;
    r.height = heightPt;
    runs.push_back(r);
}

namespace {

QByteArray imageBytes(const QTextDocument& doc, const QString& name) {
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(name));
    if (res.typeId() == QMetaType::QByteArray) {
        const QByteArray b = res.toByteArray();
        // PNG and JPEG signatures: such bytes pass through unchanged, so a JPEG is not encoded
        // again. Other forms are decoded and saved as PNG below; what cannot be decoded gives an
        // empty array, which addImage ignores.
        if (b.startsWith("\x89PNG") || b.startsWith("\xFF\xD8"))
            return b;
    }
    QImage img;
    if (res.typeId() == QMetaType::QImage)
        img = qvariant_cast<QImage>(res);
    else if (res.typeId() == QMetaType::QPixmap)
        img = qvariant_cast<QPixmap>(res).toImage();
    else if (res.typeId() == QMetaType::QByteArray)
        img.loadFromData(res.toByteArray());
    if (img.isNull())
        return {};
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

CharFmt charOf(const QTextCharFormat& f, const QFont& def) {
    CharFmt c;
    const QStringList fams = f.fontFamilies().toStringList();
    const QString fam = fams.isEmpty() ? QString() : fams.first();
    // The family is recorded only where it differs from the document's default; an empty one makes
    // qtChar leave the font unset, so the default applies.
    if (!fam.isEmpty() && fam != def.family())
        c.font = fam;
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        c.size = f.fontPointSize();
    // Weight is reduced to a flag: 600 and above counts as bold, and qtChar writes bold back as
    // 700.
    c.bold = f.fontWeight() >= QFont::DemiBold;
    c.italic = f.fontItalic();
    c.underline = f.fontUnderline();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        c.color = f.foreground().color();
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        c.background = f.background().color();
    if (f.isAnchor() && !f.anchorHref().isEmpty())
        c.href = f.anchorHref();
    return c;
}

ParaFmt paraOf(const QTextBlockFormat& f) {
    ParaFmt p;
    p.heading = std::clamp(f.headingLevel(), 0, 6);
    const Qt::Alignment h = f.alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter)
        p.align = Qt::AlignHCenter;
    else if (h & Qt::AlignRight)
        p.align = Qt::AlignRight;
    else if (h & Qt::AlignJustify)
        p.align = Qt::AlignJustify;
    // Qt's indent level is folded into the left margin at 40 px a level, QTextDocument's default
    // indent width. A margin of 10 px with indent 2 becomes 90 px before conversion, and qtBlock
    // then sets a margin alone.
    p.left = pxToTwips(f.leftMargin() + f.indent() * 40.0);
    p.right = pxToTwips(f.rightMargin());
    p.firstLine = pxToTwips(f.textIndent());
    p.before = pxToTwips(f.topMargin());
    p.after = pxToTwips(f.bottomMargin());
    return p;
}

Para paraFromBlock(const QTextBlock& b, const QFont& def) {
    Para p;
    p.fmt = paraOf(b.blockFormat());
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fr = it.fragment();
        if (!fr.isValid())
            continue;
        if (fr.charFormat().isImageFormat() && b.document()) {
            const QTextImageFormat im = fr.charFormat().toImageFormat();
            const QByteArray bytes = imageBytes(*b.document(), im.name());
            // Qt holds a picture as one object character and joins neighbours of equal format into
            // one fragment, so the same picture three times in a row arrives as length 3. Sizes go
            // from pixels to points: 100 px is 75 pt. An unset size stays 0.
            for (int k = 0; k < fr.length(); ++k)
                p.addImage(bytes, im.width() * 0.75, im.height() * 0.75, charOf(fr.charFormat(), def));
            continue;
        }
        QString t = fr.text();
        // Line separators (shift+enter) are kept as line breaks inside the paragraph.
        t.replace(QChar(0x2029), QChar(0x2028));
        t.remove(QChar(0xFFFC));  // objects (images) are not carried
        p.add(t, charOf(fr.charFormat(), def));
    }
    return p;
}

// Appends to d.blocks in document order. Frames that are not tables are entered recursively and
// their paragraphs join the same flat list, so the frame itself leaves no trace in the model.
void walkFrame(QTextFrame* frame, Doc& d, const QFont& def) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* t = qobject_cast<QTextTable*>(child)) {
                Block bl;
                bl.isTable = true;
                for (int r = 0; r < t->rows(); ++r) {
                    Row row;
                    for (int c = 0; c < t->columns(); ++c) {
                        Cell cell;
                        const QTextTableCell tc = t->cellAt(r, c);
                        // cellAt() returns the same merged cell for each position it covers. Its
                        // text is taken only at its top left position; a cell spanning two columns
                        // gives its text once, then a blank cell, and the row keeps its full
                        // column count.
                        if (tc.row() == r && tc.column() == c) {
                            for (auto ci = tc.begin(); !ci.atEnd(); ++ci)
                                if (ci.currentBlock().isValid())
                                    cell.paras.push_back(paraFromBlock(ci.currentBlock(), def));
                        }
                        // A cell has at least one paragraph, even when it is covered by a merge.
                        if (cell.paras.isEmpty())
                            cell.paras.push_back({});
                        row.cells.push_back(cell);
                    }
                    bl.rows.push_back(row);
                }
                d.blocks.push_back(bl);
            } else {
                walkFrame(child, d, def);
            }
        } else if (it.currentBlock().isValid()) {
            Block bl;
            bl.para = paraFromBlock(it.currentBlock(), def);
            d.blocks.push_back(bl);
        }
    }
}

QTextCharFormat qtChar(const CharFmt& c) {
    QTextCharFormat f;
    if (!c.font.isEmpty())
        f.setFontFamilies({c.font});
    if (c.size > 0)
        f.setFontPointSize(c.size);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    if (c.color.isValid())
        f.setForeground(c.color);
    if (c.background.isValid())
        f.setBackground(c.background);
    if (!c.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(c.href);
    }
    return f;
}

QTextBlockFormat qtBlock(const ParaFmt& p) {
    QTextBlockFormat f;
    if (p.heading > 0)
        f.setHeadingLevel(p.heading);
    f.setAlignment(p.align == Qt::AlignLeft ? Qt::AlignLeft | Qt::AlignAbsolute : p.align);
    if (p.align == Qt::AlignLeft)
        f.setAlignment(Qt::AlignLeft);
    // Indents may be negative, as a hanging first line needs, but the space before and after may
    // not: a left of -40000 becomes -31680, a before of -200 becomes 0.
    f.setLeftMargin(twipsToPx(std::clamp(p.left, -31680, 31680)));
    f.setRightMargin(twipsToPx(std::clamp(p.right, -31680, 31680)));
    f.setTextIndent(twipsToPx(std::clamp(p.firstLine, -31680, 31680)));
    f.setTopMargin(twipsToPx(std::clamp(p.before, 0, 31680)));
    f.setBottomMargin(twipsToPx(std::clamp(p.after, 0, 31680)));
    return f;
}

void putRuns(QTextCursor& c, const Para& p) {
    for (const Run& r : p.runs) {
        if (!r.image.isEmpty()) {
            QImage img;
            if (!img.loadFromData(r.image) || !c.document())
                continue;
            // The name comes from the content, so a picture repeated in the document shares one
            // resource, and writeNative, which goes by name, stores it once.
            const QString name = QStringLiteral("vortimg:") +
                                 QString::fromLatin1(QCryptographicHash::hash(r.image, QCryptographicHash::Sha1).toHex());
            // The file's own bytes stay the resource, so that a save writes them unchanged.
            c.document()->addResource(QTextDocument::ImageResource, QUrl(name), r.image);
            QTextImageFormat f;
            f.setName(name);
            // Reverses the points taken in paraFromBlock: 75 pt gives 100 px.
            f.setWidth(r.width > 0 ? r.width / 0.75 : img.width());
            f.setHeight(r.height > 0 ? r.height / 0.75 : img.height());
            c.insertImage(f);
            continue;
        }
        QString t = r.text;
        // insertText() would start a new paragraph at a newline or paragraph separator; U+2028
        // breaks the line inside the current one.
        t.replace(QLatin1Char('\n'), QChar(0x2028));
        t.replace(QLatin1Char('\r'), QChar(0x2028));
        t.replace(QChar(0x2029), QChar(0x2028));
        c.insertText(t, qtChar(r.fmt));
    }
}

} // namespace

Doc extract(const QTextDocument& doc) {
    Doc d;
    const QFont def = doc.defaultFont();
    d.defaultFont = def.family();
    // A font sized in pixels reports -1 points, hence the fallback of 12.
    d.defaultSize = def.pointSizeF() > 0 ? def.pointSizeF() : 12;
    walkFrame(doc.rootFrame(), d, def);
    auto side = [&](const char* prop, QVector<Para>& out) {
        const QByteArray native = doc.property(prop).toByteArray();
        if (native.isEmpty())
            return;
        QTextDocument part;
        // A band that cannot be read is left empty, so damage there does not cost the user the
        // body.
        try {
            readNative(native, part);
        } catch (const std::exception&) {
            return;
        }
        Doc pd;
        walkFrame(part.rootFrame(), pd, part.defaultFont());
        for (const Block& b : pd.blocks)
            if (!b.isTable)
                out.push_back(b.para);
    };
    side(kHeaderProperty, d.header);
    side(kFooterProperty, d.footer);
    d.lossy = doc.property(kLossyProperty).toBool();
    return d;
}

// Replaces the document's content, default font and band properties. It also calls itself once for
// each band that has paragraphs.
void build(const Doc& d, QTextDocument& doc) {
    doc.clear();
    QFont def(d.defaultFont.isEmpty() ? QStringLiteral("Times New Roman") : d.defaultFont);
    def.setPointSizeF(d.defaultSize > 0 && d.defaultSize < 1000 ? d.defaultSize : 12);
    doc.setDefaultFont(def);
    QTextCursor c(&doc);
    c.beginEditBlock();
    bool needBlock = false;  // the cursor's block already holds a paragraph
    for (const Block& bl : d.blocks) {
        if (!bl.isTable) {
            if (needBlock)
                c.insertBlock();
            c.setBlockFormat(qtBlock(bl.para.fmt));
            // insertBlock() carries over the formats at the cursor. Both are set anew so that a
            // heading or link does not run on into the next paragraph.
            c.setBlockCharFormat(QTextCharFormat());
            putRuns(c, bl.para);
            needBlock = true;
            continue;
        }
        // Rows may differ in length: the widest sets the column count, so rows of 2 and 3 cells
        // make 3 columns and the short row ends in an empty cell.
        int cols = 0;
        for (const Row& r : bl.rows)
            cols = std::max<int>(cols, r.cells.size());
        if (bl.rows.isEmpty() || cols == 0)
            continue;
        cols = std::min(cols, 64);
        // The table goes after the cursor's paragraph, which stays before it.
        QTextTableFormat tf;
        tf.setBorder(1);
        tf.setCellPadding(2);
        tf.setCellSpacing(0);
        tf.setBorderCollapse(true);
        QTextTable* t = c.insertTable(int(bl.rows.size()), cols, tf);
        for (int r = 0; r < bl.rows.size(); ++r) {
            for (int col = 0; col < cols && col < bl.rows[r].cells.size(); ++col) {
                QTextCursor cc = t->cellAt(r, col).firstCursorPosition();
                const Cell& cell = bl.rows[r].cells[col];
                for (int i = 0; i < cell.paras.size(); ++i) {
                    // A new cell already holds one empty block, which takes the first paragraph.
                    if (i > 0)
                        cc.insertBlock();
                    cc.setBlockFormat(qtBlock(cell.paras[i].fmt));
                    putRuns(cc, cell.paras[i]);
                }
            }
        }
        // QTextDocument keeps a paragraph after every table: the next paragraph goes there.
        c = t->lastCursorPosition();
        c.movePosition(QTextCursor::NextBlock);
        // That paragraph is still empty, so the next block fills it; inserting another would leave
        // a blank line under the table.
        needBlock = false;
    }
    // The cursor may have been replaced after a table, but edit blocks are counted on the
    // document, so this still closes the one opened above.
    c.endEditBlock();
    auto side = [&](const char* prop, const QVector<Para>& paras) {
        if (paras.isEmpty()) {
            // An invalid QVariant removes the property, so a band from an earlier build does not
            // linger.
            doc.setProperty(prop, QVariant());
            return;
        }
        Doc pd;
        pd.defaultFont = d.defaultFont;
        pd.defaultSize = d.defaultSize;
        for (const Para& p : paras)
            pd.blocks.push_back({false, p, {}});
        QTextDocument part;
        // pd has no header or footer of its own, so the recursion ends after one level.
        build(pd, part);
        doc.setProperty(prop, writeNative(part));
    };
    side(kHeaderProperty, d.header);
    side(kFooterProperty, d.footer);
    doc.setProperty(kLossyProperty, d.lossy ? QVariant(true) : QVariant());
}

} // namespace vort::richtext::model
