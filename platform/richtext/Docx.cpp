// DOCX reader and writer over the flat model (libzip + pugixml). The reader takes the body's
// paragraphs, runs and tables with direct formatting, the look of paragraph styles (resolved into
// direct formatting; headings keep their level), list numbers and bullets as their text, inline
// pictures (PNG, JPEG and what Qt reads, kept as PNG) and the default page header and footer.
// Anything else that would be lost on writing marks the document lossy.
#include "platform/richtext/RichModel.h"
#include "platform/richtext/RichText.h"
#include "platform/Errors.h"
#include "platform/ZipParts.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTextDocument>

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <memory>

namespace vort::richtext {

using namespace model;

namespace {

constexpr quint64 kMaxPart = 64u << 20;  // a part larger than this is refused (zip bombs)

AppError notDocx() { return AppError(QStringLiteral("Файл не является документом DOCX.")); }

// A part larger than kMaxPart is refused (zip bombs); every other fault reads as "not a DOCX".
ZipPartsReader openDocx(const QByteArray& data) {
    // Both ways out of the handler throw. The reader keeps pointing at data's bytes, so data has
    // to outlive it.
    return ZipPartsReader(data, kMaxPart, [](ZipPartsReader::Fault f, const QString&) {
        if (f == ZipPartsReader::Fault::TooLarge)
            throw AppError(QStringLiteral("Документ DOCX слишком велик."));
        throw notDocx();
    });
}

// The tag name after the colon: "w:p" gives "p". A file may choose its own prefixes, so the reader
// compares local names. The result points into the parsed document and is valid only as long as
// that is.
const char* localName(const pugi::xml_node& n) {
    const char* s = n.name();
    const char* c = std::strrchr(s, ':');
    return c ? c + 1 : s;
}
bool is(const pugi::xml_node& n, const char* name) { return std::strcmp(localName(n), name) == 0; }

// The first direct child element with this local name. A null parent gives a null node, so calls
// can be nested without a check at each step.
pugi::xml_node child(const pugi::xml_node& n, const char* name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && is(c, name))
            return c;
    return {};
}

// An attribute by local name ("w:val" and "val" alike).
const char* attr(const pugi::xml_node& n, const char* name) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* s = a.name();
        const char* c = std::strrchr(s, ':');
        if (std::strcmp(c ? c + 1 : s, name) == 0)
            return a.value();
    }
    return nullptr;
}

// A missing or unreadable number gives def. "240.7" is cut to 240, and large values are limited to
// a million either way before the cast, since a double outside int's range must not be converted.
int intAttr(const pugi::xml_node& n, const char* name, int def = 0) {
    const char* v = attr(n, name);
    if (!v)
        return def;
    bool ok = false;
    const double d = QByteArray(v).toDouble(&ok);
    if (!ok)
        return def;
    return int(std::clamp(d, -1e6, 1e6));
}

// An absent element means off, and an element without val means on, as in a bare w:b. The word
// "none" is in the list for w:u, where val names a line style.
bool onOff(const pugi::xml_node& n) {
    if (!n)
        return false;
    const char* v = attr(n, "val");
    if (!v)
        return true;
    return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0 ||
             std::strcmp(v, "none") == 0);
}

// Invalid stands for "not set" in CharFmt. The value "auto" has four characters and so ends up
// invalid.
QColor hexColor(const char* v) {
    if (!v || std::strlen(v) != 6)
        return {};
    const QColor c(QStringLiteral("#") + QString::fromLatin1(v));
    return c.isValid() ? c : QColor();
}

// Highlights are fixed names, not hex values. A name outside the table, "none" included, gives an
// invalid colour, which takes away a background set by a style.
QColor highlightColor(const char* v) {
    static const QHash<QByteArray, QColor> named = {
        {"yellow", QColor(255, 255, 0)},   {"green", QColor(0, 255, 0)},     {"cyan", QColor(0, 255, 255)},
        {"magenta", QColor(255, 0, 255)},  {"blue", QColor(0, 0, 255)},      {"red", QColor(255, 0, 0)},
        {"darkBlue", QColor(0, 0, 128)},   {"darkCyan", QColor(0, 128, 128)}, {"darkGreen", QColor(0, 128, 0)},
        {"darkMagenta", QColor(128, 0, 128)}, {"darkRed", QColor(128, 0, 0)}, {"darkYellow", QColor(128, 128, 0)},
        {"darkGray", QColor(128, 128, 128)}, {"lightGray", QColor(192, 192, 192)}, {"black", QColor(0, 0, 0)},
        {"white", QColor(255, 255, 255)}};
    return v ? named.value(QByteArray(v)) : QColor();
}

// Changes only the properties that rPr names, so formatting is built up by repeated calls on one
// CharFmt: the style chain from its base on, then the run's own properties. Where highlight and a
// valid shd both set the background, the later one in the file wins.
void applyRunProps(const pugi::xml_node& rPr, CharFmt& f) {
    if (!rPr)
        return;
    for (pugi::xml_node c = rPr.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (is(c, "b"))
            f.bold = onOff(c);
        else if (is(c, "i"))
            f.italic = onOff(c);
        else if (is(c, "u"))
            f.underline = onOff(c);
        else if (is(c, "sz")) {
            // Sizes are in half-points: 21 gives 10.5 pt. Outside 2 to 3276 (1 to 1638 pt) the
            // size so far is kept; that includes a missing val, which reads as 0.
            const int hp = intAttr(c, "val");
            if (hp >= 2 && hp <= 3276)
                f.size = hp / 2.0;
        } else if (is(c, "rFonts")) {
            const char* v = attr(c, "ascii");
            if (!v)
                v = attr(c, "hAnsi");
            if (!v)
                v = attr(c, "cs");
            if (v && *v)
                f.font = QString::fromUtf8(v).left(128);
        } else if (is(c, "color")) {
            f.color = hexColor(attr(c, "val"));
        } else if (is(c, "highlight")) {
            f.background = highlightColor(attr(c, "val"));
        } else if (is(c, "shd")) {
            const QColor bg = hexColor(attr(c, "fill"));
            if (bg.isValid())
                f.background = bg;
        }
    }
}

// Applied in layers like applyRunProps(), but by whole elements: an absent element leaves its
// fields alone, while ind or spacing, when present, sets all of its fields, with 0 for missing
// attributes. Lengths stay in twentieths of a point, the file's unit.
void applyParaProps(const pugi::xml_node& pPr, ParaFmt& p) {
    if (!pPr)
        return;
    if (pugi::xml_node jc = child(pPr, "jc")) {
        const QByteArray v = attr(jc, "val");
        if (v == "center")
            p.align = Qt::AlignHCenter;
        else if (v == "right" || v == "end")
            p.align = Qt::AlignRight;
        else if (v == "both" || v == "distribute")
            p.align = Qt::AlignJustify;
        else
            p.align = Qt::AlignLeft;
    }
    if (pugi::xml_node ind = child(pPr, "ind")) {
        p.left = intAttr(ind, "left", intAttr(ind, "start", 0));
        p.right = intAttr(ind, "right", intAttr(ind, "end", 0));
        // A hanging indent is stored as a negative first line, so hanging 360 becomes -360, and it
        // outranks firstLine. The writer's para() turns the sign back into the attribute.
        if (attr(ind, "hanging"))
            p.firstLine = -intAttr(ind, "hanging");
        else
            p.firstLine = intAttr(ind, "firstLine");
    }
    if (pugi::xml_node sp = child(pPr, "spacing")) {
        p.before = std::max(0, intAttr(sp, "before"));
        p.after = std::max(0, intAttr(sp, "after"));
    }
}

// Numbers of a list level: 1, a, A, i, I.
QString numberText(int n, const QByteArray& fmt) {
    // Letters have no zero, so each step takes off 1 first: 28 gives 27 % 26 = 1, "b", then 27 /
    // 26 = 1, "a", so the text is "ab". The last letter is found first, hence prepend(). Numbers
    // below 1 count as 1.
    if (fmt == "lowerLetter" || fmt == "upperLetter") {
        QString s;
        for (int v = std::max(n, 1); v > 0; v = (v - 1) / 26)
            s.prepend(QChar(char16_t('a' + (v - 1) % 26)));
        return fmt == "upperLetter" ? s.toUpper() : s;
    }
    if (fmt == "lowerRoman" || fmt == "upperRoman") {
        // The order from large to small, with the subtractive pairs in place, must stay: 14 gives
        // x, then iv.
        static const QList<QPair<int, const char*>> r{{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                      {90, "xc"},   {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                      {5, "v"},     {4, "iv"},   {1, "i"}};
        QString s;
        int v = std::clamp(n, 1, 3999);
        for (const auto& [k, t] : r)
            for (; v >= k; v -= k)
                s += QLatin1String(t);
        return fmt == "upperRoman" ? s.toUpper() : s;
    }
    return QString::number(n);
}

// Turns one DOCX archive into a Doc. read() loads relationships, styles and numbering first,
// because the walk through the body looks them up. The walk must keep document order: list
// counters run on from paragraph to paragraph and field state from run to run. Nothing is reset at
// the start, so an object serves for one document.
class DocxReader {
public:
    Doc read(const QByteArray& data) {
        const ZipPartsReader zip = openDocx(data);
        // Lets relsOf() and picture() reach the archive. It points at a local variable, so it must
        // not be used after read() has ended.
        zip_ = &zip;
        const auto main = zip.part("word/document.xml");
        if (!main)
            throw notDocx();
        // Link and picture ids in the body are resolved through this table, so it must be there
        // before blockLevel() runs.
        rels_ = relsOf("word/_rels/document.xml.rels");
        if (auto styles = zip.part("word/styles.xml")) {
            // pugixml copies the buffer, so the part's bytes may go when this block ends.
            if (styles_.load_buffer(styles->constData(), size_t(styles->size()))) {
                pugi::xml_node defs = child(child(child(styles_.first_child(), "docDefaults"), "rPrDefault"), "rPr");
                CharFmt f;
                applyRunProps(defs, f);
                if (!f.font.isEmpty())
                    doc_.defaultFont = f.font;
                if (f.size > 0)
                    doc_.defaultSize = f.size;
                // Style ids lead to nodes inside styles_, which therefore has to live as long as
                // the map. Of two styles with the same id the later one replaces the earlier.
                for (pugi::xml_node st = styles_.first_child().first_child(); st; st = st.next_sibling())
                    if (is(st, "style") && attr(st, "styleId"))
                        styleNodes_.insert(QByteArray(attr(st, "styleId")), st);
            }
        }
        if (auto numbering = zip.part("word/numbering.xml"))
            numbering_.load_buffer(numbering->constData(), size_t(numbering->size()));
        pugi::xml_document xd;
        if (!xd.load_buffer(main->constData(), size_t(main->size())))
            throw notDocx();
        pugi::xml_node body = child(xd.first_child(), "body");
        if (!body)
            throw notDocx();
        blockLevel(body, doc_.blocks, 0);
        // The default page header and footer of the last section.
        if (pugi::xml_node sect = child(body, "sectPr")) {
            // Relationship ids belong to one part: rId1 in a header is not rId1 in the body. rels_
            // is swapped for the header's own table while its paragraphs are read, so the
            // references are looked up in this copy.
            const QHash<QString, QString> bodyRels = rels_;
            for (pugi::xml_node ref = sect.first_child(); ref; ref = ref.next_sibling()) {
                const bool header = is(ref, "headerReference"), footer = is(ref, "footerReference");
                if (!header && !footer)
                    continue;
                const QByteArray type = attr(ref, "type") ? QByteArray(attr(ref, "type")) : QByteArray("default");
                if (type != "default") {
                    doc_.lossy = true;  // first-page and even-page headers are not carried
                    continue;
                }
                const QString target = bodyRels.value(QString::fromUtf8(attr(ref, "id")));
                if (target.isEmpty())
                    continue;
                const QString path = partPath(target);
                const auto part = zip.part(path.toStdString());
                pugi::xml_document hd;
                if (!part || !hd.load_buffer(part->constData(), size_t(part->size())))
                    continue;
                // word/header1.xml is cut after its slash, which makes
                // word/_rels/header1.xml.rels, the place where that part's relationships are kept.
                const int slash = int(path.lastIndexOf(QLatin1Char('/')));
                rels_ = relsOf((path.left(slash + 1) + QStringLiteral("_rels/") + path.mid(slash + 1) +
                                QStringLiteral(".rels"))
                                   .toStdString());
                QVector<Block> blocks;
                blockLevel(hd.first_child(), blocks, 0);
                QVector<Para>& out = header ? doc_.header : doc_.footer;
                // An empty header (one empty paragraph) is no header.
                out += bandParagraphs(blocks);
            }
            rels_ = bodyRels;
        }
        for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling())
            if (is(n, "p") && child(child(n, "pPr"), "sectPr"))
                doc_.lossy = true;  // further sections (page set-ups, headers) are not carried
        zip_ = nullptr;
        if (doc_.blocks.isEmpty())
            doc_.blocks.push_back({});
        // Formatting equal to the document's defaults becomes "not set" (an empty font, size 0),
        // so that the writer puts it in the styles part and not on each run. A block read from the
        // file has either a paragraph or rows, and the steps for the other kind find nothing to
        // do.
        for (Block& b : doc_.blocks) {
            auto clean = [&](Para& p) {
                for (Run& r : p.runs) {
                    if (r.fmt.font == doc_.defaultFont)
                        r.fmt.font.clear();
                    if (r.fmt.size == doc_.defaultSize)
                        r.fmt.size = 0;
                }
            };
            clean(b.para);
            for (Row& row : b.rows)
                for (Cell& c : row.cells)
                    for (Para& p : c.paras)
                        clean(p);
        }
        return doc_;
    }

    // Every other part's path is relative to word/.
    static QString partPath(const QString& target) {
        // Gives the name inside the archive. "media/image1.png" becomes "word/media/image1.png",
        // "../media/image1.png" becomes "media/image1.png", and a leading slash means the
        // archive's root. Further "../" steps are dropped, since word/ is one level deep.
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        QString t = target;
        QString base = QStringLiteral("word");
        while (t.startsWith(QStringLiteral("../"))) {
            t = t.mid(3);
            base.clear();
        }
        return base.isEmpty() ? t : base + QLatin1Char('/') + t;
    }

    // Maps ids to targets as the file writes them; partPath() is applied by the callers, since a
    // hyperlink's target is an address and not a part. A missing part gives an empty table.
    QHash<QString, QString> relsOf(const std::string& path) const {
        QHash<QString, QString> out;
        if (auto rels = zip_->part(path)) {
            pugi::xml_document rd;
            if (rd.load_buffer(rels->constData(), size_t(rels->size())))
                for (pugi::xml_node r = rd.first_child().first_child(); r; r = r.next_sibling())
                    if (is(r, "Relationship") && attr(r, "Id") && attr(r, "Target"))
                        out.insert(QString::fromUtf8(attr(r, "Id")), QString::fromUtf8(attr(r, "Target")));
        }
        return out;
    }

    // The paragraph style chain, base first.
    QVector<pugi::xml_node> styleChain(const QByteArray& id) const {
        // Follows basedOn and puts each style in front, so Heading1 based on Normal gives Normal,
        // Heading1, and the derived style is applied last and wins. The limit of sixteen steps
        // ends a chain that refers back to itself; an unknown id ends it too.
        QVector<pugi::xml_node> chain;
        QByteArray cur = id;
        for (int depth = 0; depth < 16 && !cur.isEmpty(); ++depth) {
            const pugi::xml_node st = styleNodes_.value(cur);
            if (!st)
                break;
            chain.prepend(st);
            const pugi::xml_node based = child(st, "basedOn");
            cur = based ? QByteArray(attr(based, "val")) : QByteArray();
        }
        return chain;
    }

    // "1.", "a)" or the bullet of a numbered paragraph, counting on from the list's earlier ones.
    QString listLabel(const QByteArray& numId, int ilvl, ParaFmt& fmt) {
        // numId 0 is the format's way to switch off numbering that a style would bring.
        if (numId.isEmpty() || numId == "0" || !numbering_)
            return {};
        pugi::xml_node root = numbering_.first_child();
        QByteArray abstractId;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
            if (is(n, "num") && QByteArray(attr(n, "numId")) == numId)
                abstractId = attr(child(n, "abstractNumId"), "val");
        pugi::xml_node abs;
        for (pugi::xml_node n = root.first_child(); n && !abs; n = n.next_sibling())
            if (is(n, "abstractNum") && QByteArray(attr(n, "abstractNumId")) == abstractId)
                abs = n;
        if (!abs)
            return {};
        auto level = [&](int l) {
            for (pugi::xml_node n = abs.first_child(); n; n = n.next_sibling())
                if (is(n, "lvl") && intAttr(n, "ilvl", -1) == l)
                    return n;
            return pugi::xml_node();
        };
        const pugi::xml_node lvl = level(ilvl);
        if (!lvl)
            return {};
        // The level's indents go in here, before paragraph() applies the paragraph's own, so the
        // own ones win.
        applyParaProps(child(lvl, "pPr"), fmt);
        // Counters are kept by numId for the whole document, so a list goes on after paragraphs
        // between its items. Calling this twice for one paragraph would count it twice.
        QVector<int>& counters = counters_[numId];
        if (counters.size() < 9)
            counters.resize(9, 0);
        // The level was looked up with the file's own number; from here on it is also an index
        // into nine counters.
        ilvl = std::clamp(ilvl, 0, 8);
        auto startOf = [&](int l) { return intAttr(child(level(l), "start"), "val", 1); };
        counters[ilvl] = counters[ilvl] == 0 ? startOf(ilvl) : counters[ilvl] + 1;
        // An item restarts the deeper levels. With starts of 1 and the text "%1.%2", the items 1,
        // 1.1, 1.2, 2 leave the first two counters at 2 and 0, so the next sub-item becomes 2.1.
        for (int l = ilvl + 1; l < 9; ++l)
            counters[l] = 0;
        const QByteArray numFmt = attr(child(lvl, "numFmt"), "val");
        QString text = QString::fromUtf8(attr(child(lvl, "lvlText"), "val"));
        // A bullet's lvlText is the mark itself. The label is shown in the paragraph's font, where
        // a Symbol-font code would mean nothing, so such codes become a plain bullet.
        if (numFmt == "bullet") {
            // Symbol-font bullets live in the private use area.
            if (text.isEmpty() || text.at(0).unicode() >= 0xF000)
                return QString(QChar(0x2022));
            return text;
        }
        if (numFmt == "none")
            return {};
        // %1 to %9 stand for the levels' numbers, each in its own level's format: counters 2 and 3
        // turn "%1.%2." into "2.3.". A level that has not begun shows its start value without
        // being counted.
        for (int l = 0; l < 9; ++l) {
            const QString key = QStringLiteral("%") + QString::number(l + 1);
            if (text.contains(key))
                text.replace(key, numberText(counters[l] == 0 ? startOf(l) : counters[l],
                                             attr(child(level(l), "numFmt"), "val")));
        }
        return text;
    }

private:
    void blockLevel(const pugi::xml_node& parent, QVector<Block>& out, int depth) {
        // Limits the recursion through nested tables and wrappers, so that a deeply nested file
        // does not use up the stack; content further down is dropped.
        if (depth > 32)
            return;
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            if (is(n, "p")) {
                Block b;
                b.para = paragraph(n);
                out.push_back(b);
            } else if (is(n, "tbl")) {
                Block b;
                b.isTable = true;
                for (pugi::xml_node tr = n.first_child(); tr; tr = tr.next_sibling()) {
                    if (!is(tr, "tr"))
                        continue;
                    Row row;
                    for (pugi::xml_node tc = tr.first_child(); tc; tc = tc.next_sibling()) {
                        if (!is(tc, "tc") || row.cells.size() >= 64)
                            continue;
                        // A cell is read like a small body and then flattened, since the model's
                        // cells hold paragraphs only. Inner tables have been flattened by their
                        // own call already: one of 2 by 2 cells with a paragraph each adds four
                        // paragraphs, row by row.
                        QVector<Block> inner;
                        blockLevel(tc, inner, depth + 1);
                        Cell cell;
                        for (const Block& ib : inner) {
                            if (!ib.isTable) {
                                cell.paras.push_back(ib.para);
                                continue;
                            }
                            // A nested table's cells become paragraphs of this cell.
                            for (const Row& r : ib.rows)
                                for (const Cell& c : r.cells)
                                    cell.paras += c.paras;
                        }
                        row.cells.push_back(cell);
                    }
                    if (!row.cells.isEmpty())
                        b.rows.push_back(row);
                }
                if (!b.rows.isEmpty())
                    out.push_back(b);
            } else if (is(n, "sdt")) {
                blockLevel(child(n, "sdtContent"), out, depth + 1);
            } else if (is(n, "customXml") || is(n, "ins") || is(n, "smartTag")) {
                blockLevel(n, out, depth + 1);
            }
        }
    }

    // Builds a paragraph in layers, each over the one before: the style chain, the list level, the
    // paragraph's own properties. The styles' run properties gather in base_, which run() copies
    // as its starting point, so base_ must be complete before inlineLevel() is called.
    Para paragraph(const pugi::xml_node& p) {
        Para para;
        const pugi::xml_node pPr = child(p, "pPr");
        // The paragraph style's look first, then the paragraph's own properties.
        base_ = CharFmt();
        QByteArray numId;
        int ilvl = 0;
        // List id and level are overridden separately: a paragraph may take numId from its style
        // and give only ilvl, or give numId 0 to leave the style's list.
        auto takeNum = [&](const pugi::xml_node& props) {
            if (pugi::xml_node np = child(props, "numPr")) {
                if (pugi::xml_node id = child(np, "numId"))
                    numId = attr(id, "val");
                if (pugi::xml_node l = child(np, "ilvl"))
                    ilvl = intAttr(l, "val");
            }
        };
        if (pugi::xml_node ps = child(pPr, "pStyle")) {
            const QByteArray id = attr(ps, "val");
            for (const pugi::xml_node& st : styleChain(id)) {
                applyParaProps(child(st, "pPr"), para.fmt);
                applyRunProps(child(st, "rPr"), base_);
                takeNum(child(st, "pPr"));
                // Headings are known by the style's name, since ids can differ between files.
                // "heading 2" leaves "2" after eight characters; levels above 6 become 6, and text
                // that is no number gives 0. A style based on a heading inherits its level through
                // the chain.
                const QString name = QString::fromUtf8(attr(child(st, "name"), "val")).toLower();
                if (name.startsWith(QStringLiteral("heading ")))
                    para.fmt.heading = std::clamp(name.mid(8).toInt(), 0, 6);
            }
        }
        takeNum(pPr);
        // Must run once for each paragraph and in document order, since it moves the counters. It
        // comes before the paragraph's own properties, which may override the level's indents.
        const QString label = listLabel(numId, ilvl, para.fmt);
        applyParaProps(pPr, para.fmt);
        if (!label.isEmpty())
            para.add(label + QLatin1Char(' '), base_);
        // A field left open in an earlier paragraph does not hide text in this one.
        field_ = {};
        inlineLevel(p, para, QString(), 0);
        return para;
    }

    // The link is passed down as an argument, so runs nested in a hyperlink get its address and
    // what follows the hyperlink does not.
    void inlineLevel(const pugi::xml_node& parent, Para& para, const QString& href, int depth) {
        if (depth > 32)
            return;
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            if (is(n, "r")) {
                run(n, para, href);
            } else if (is(n, "hyperlink")) {
                // An id leads to a target in the current part's relationships; an anchor is a
                // place in this document and is kept as "#name". The text is kept even when the id
                // is not found.
                QString h;
                if (const char* id = attr(n, "id"))
                    h = rels_.value(QString::fromUtf8(id));
                else if (const char* a = attr(n, "anchor"))
                    h = QStringLiteral("#") + QString::fromUtf8(a);
                inlineLevel(n, para, h.left(2048), depth + 1);
            } else if (is(n, "fldSimple")) {
                if (!QByteArray(attr(n, "instr")).trimmed().toUpper().startsWith("HYPERLINK"))
                    doc_.lossy = true;
                inlineLevel(n, para, href, depth + 1);
            } else if (is(n, "ins") || is(n, "smartTag") || is(n, "customXml") ||
                       is(n, "bdo") || is(n, "dir")) {
                // Wrappers are read in place, so a tracked insertion counts as accepted. Deleted
                // text, held in del, matches no branch and is left out.
                inlineLevel(n, para, href, depth + 1);
            } else if (is(n, "sdt")) {
                inlineLevel(child(n, "sdtContent"), para, href, depth + 1);
            }
        }
    }

    // A picture of the run: its file bytes (PNG or JPEG as stored; anything else Qt reads, as PNG)
    // and the size the document shows.
    void picture(const pugi::xml_node& n, Para& para, const CharFmt& f) {
        const pugi::xml_node blip = n.find_node([](const pugi::xml_node& x) {
            return (is(x, "blip") && attr(x, "embed")) || (is(x, "imagedata") && attr(x, "id"));
        });
        const pugi::xml_node extent = n.find_node([](const pugi::xml_node& x) { return is(x, "extent"); });
        QByteArray bytes;
        if (blip) {
            const char* id = is(blip, "blip") ? attr(blip, "embed") : attr(blip, "id");
            const QString target = rels_.value(QString::fromUtf8(id));
            if (!target.isEmpty())
                if (auto b = zip_->part(partPath(target).toStdString()))
                    bytes = *b;
        }
        // The first bytes decide, not the file name. PNG and JPEG are passed on untouched, which
        // avoids a loss from encoding again; a missing picture has no bytes and fails both tests.
        if (!bytes.startsWith("\x89PNG") && !bytes.startsWith("\xFF\xD8")) {
            QImage img;
            if (bytes.isEmpty() || !img.loadFromData(bytes)) {
                doc_.lossy = true;
                return;
            }
            // QBuffer writes over the array from its start, so without this a longer original
            // would leave its tail behind the PNG.
            bytes.clear();
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
        }
        double w = 0, h = 0;
        if (extent) {
            // Extents are in EMU, 12,700 to a point: 952500 gives 75 pt. Without an extent both
            // sizes stay 0, and the writer then works them out from the pixels.
            w = std::clamp(QByteArray(attr(extent, "cx")).toLongLong() / 12700.0, 0.0, 2000.0);
            h = std::clamp(QByteArray(attr(extent, "cy")).toLongLong() / 12700.0, 0.0, 2000.0);
        }
        para.addImage(bytes, w, h, f);
    }

    // Adds a run's content to the paragraph in file order. A field is spread over several runs
    // (begin, instruction, separate, result, end), so its state lives in field_ between calls. An
    // enclosing hyperlink element outranks a link from a field.
    void run(const pugi::xml_node& r, Para& para, const QString& href) {
        CharFmt f = base_;
        applyRunProps(child(r, "rPr"), f);
        f.href = href.isEmpty() ? field_.href : href;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            if (is(c, "fldChar")) {
                const QByteArray t = attr(c, "fldCharType");
                if (t == "begin") {
                    field_ = {};
                    field_.inInstr = true;
                } else if (t == "separate") {
                    field_.inInstr = false;
                    const QString s = field_.instr.trimmed();
                    if (!s.isEmpty() && !s.startsWith(QStringLiteral("HYPERLINK"), Qt::CaseInsensitive))
                        doc_.lossy = true;  // page numbers and other fields are kept as their last text
                    if (s.startsWith(QStringLiteral("HYPERLINK"), Qt::CaseInsensitive)) {
                        // The first quoted string is the address: in HYPERLINK "doc.htm" the
                        // quotes are at 11 and 19, so seven characters from 12 are taken. Without
                        // an opening or a closing quote q2 is -1 and no link is set.
                        const int q1 = s.indexOf(QLatin1Char('"'));
                        const int q2 = q1 < 0 ? -1 : s.indexOf(QLatin1Char('"'), q1 + 1);
                        if (q2 > q1)
                            field_.href = s.mid(q1 + 1, q2 - q1 - 1);
                    }
                    f.href = href.isEmpty() ? field_.href : href;
                } else if (t == "end") {
                    field_ = {};
                    f.href = href;
                }
            } else if (is(c, "instrText")) {
                // An instruction may be split over several runs, so the pieces are joined. Once
                // 4096 characters are reached no more is added.
                if (field_.inInstr && field_.instr.size() < 4096)
                    field_.instr += QString::fromUtf8(c.text().get());
            } else if (field_.inInstr) {
                // Between begin and separate nothing is shown. This branch has to come after the
                // two field branches and before the text ones, or text belonging to the
                // instruction would appear in the document.
                continue;
            } else if (is(c, "t")) {
                para.add(QString::fromUtf8(c.text().get()), f);
            } else if (is(c, "tab") || is(c, "ptab")) {
                para.add(QStringLiteral("\t"), f);
            } else if (is(c, "br") || is(c, "cr")) {
                // U+2028 is Qt's line break inside a paragraph; the writer turns it back into
                // w:br.
                para.add(QString(QChar(0x2028)), f);
            } else if (is(c, "noBreakHyphen")) {
                para.add(QString(QChar(0x2011)), f);
            } else if (is(c, "drawing") || is(c, "pict")) {
                if (c.find_node([](const pugi::xml_node& x) { return is(x, "txbxContent"); }))
                    doc_.lossy = true;  // text boxes are not carried
                picture(c, para, f);
            } else if (is(c, "object") || is(c, "footnoteReference") || is(c, "endnoteReference") ||
                       is(c, "AlternateContent")) {
                doc_.lossy = true;
            }
        }
    }

    // State of the field being read. inInstr holds from begin to separate; href is set at separate
    // and lasts until end.
    struct Field {
        bool inInstr = false;
        QString instr;
        QString href;
    } field_;
    QHash<QString, QString> rels_;
    const ZipPartsReader* zip_ = nullptr;
    pugi::xml_document styles_, numbering_;
    QHash<QByteArray, pugi::xml_node> styleNodes_;
    QHash<QByteArray, QVector<int>> counters_;
    CharFmt base_;
    Doc doc_;
};

// Writer ---------------------------------------------------------------------------------------

void xmlText(QByteArray& out, const QString& s) { appendXmlText(out, s); }

QByteArray hex(const QColor& c) { return c.name(QColor::HexRgb).mid(1).toUpper().toLatin1(); }

// Builds the parts as text and packs them. para(), run() and image() write XML and at the same
// time note links and pictures in *part_, so the relationships of a part can be made only after
// its content. The lists are not emptied between writes, so an object serves for one document.
class DocxWriter {
public:
    QByteArray write(const Doc& d) {
        QByteArray body;
        for (const Block& b : d.blocks) {
            if (!b.isTable) {
                para(body, b.para);
                continue;
            }
            table(body, b);
            // A table must not be the body's last element before sectPr in Word's eyes.
        }
        if (d.blocks.isEmpty() || d.blocks.last().isTable)
            body += "<w:p/>";

        static const QByteArray kNs =
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
        // The page header and footer, each a part of its own.
        auto side = [&](const QVector<Para>& paras, PartRefs& refs, const char* tag) {
            if (paras.isEmpty())
                return QByteArray();
            // While this is set, para() records links and pictures for the header or footer. It
            // must point back to the body afterwards, as ids count separately in each part.
            part_ = &refs;
            QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:" + QByteArray(tag) +
                           " " + kNs + ">";
            for (const Para& p : paras)
                para(x, p);
            x += "</w:" + QByteArray(tag) + ">";
            part_ = &body_;
            return x;
        };
        // Both run before the relationships and the parts list are built, because they add to
        // headerRefs_, footerRefs_ and media_.
        const QByteArray header = side(d.header, headerRefs_, "hdr");
        const QByteArray footer = side(d.footer, footerRefs_, "ftr");

        QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + kNs + "><w:body>";
        doc += body;
        doc += "<w:sectPr>";
        if (!header.isEmpty())
            doc += "<w:headerReference w:type=\"default\" r:id=\"rIdH\"/>";
        if (!footer.isEmpty())
            doc += "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/>";
        // Lengths are twentieths of a point: an A4 page, with 720 being half an inch and 1440 an
        // inch.
        doc += "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"720\" w:right=\"720\" "
               "w:bottom=\"720\" w:left=\"1440\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/></w:sectPr>"
               "</w:body></w:document>";

        // The ids rIdH and rIdF must match the references in sectPr. They cannot clash with the
        // generated ones, which start with rIdL or rIdI.
        QByteArray extra = "<Relationship Id=\"rId1\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                           "Target=\"styles.xml\"/>";
        if (!header.isEmpty())
            extra += "<Relationship Id=\"rIdH\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
                     "Target=\"header1.xml\"/>";
        if (!footer.isEmpty())
            extra += "<Relationship Id=\"rIdF\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
                     "Target=\"footer1.xml\"/>";
        const QByteArray rels = relsOf(body_, extra);
        const QByteArray styles = stylesXml(d);

        const QByteArray kTypes = contentTypes(!header.isEmpty(), !footer.isEmpty());
        static const char* kRootRels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>";
        QList<QPair<QByteArray, QByteArray>> parts{{"[Content_Types].xml", kTypes},
                                                   {"_rels/.rels", kRootRels},
                                                   {"word/document.xml", doc},
                                                   {"word/_rels/document.xml.rels", rels},
                                                   {"word/styles.xml", styles}};
        if (!header.isEmpty()) {
            parts.push_back({"word/header1.xml", header});
            parts.push_back({"word/_rels/header1.xml.rels", relsOf(headerRefs_, {})});
        }
        if (!footer.isEmpty()) {
            parts.push_back({"word/footer1.xml", footer});
            parts.push_back({"word/_rels/footer1.xml.rels", relsOf(footerRefs_, {})});
        }
        parts += media_;
        return pack(parts);
    }

private:
    // A table block: its columns share the page width.
    void table(QByteArray& body, const Block& b) {
        int cols = 0;
        for (const Row& r : b.rows)
            cols = std::max<int>(cols, r.cells.size());
        if (cols == 0)
            return;
        // The page leaves 11906 - 720 - 1440 = 9746 units between the margins, so 9600 fits. Three
        // columns get 3200 each; seven get 1371, as the remainder is dropped.
        const int w = 9600 / cols;
        body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
                "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
                "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
                "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
                "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
                "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
                "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>"
                "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (int c = 0; c < cols; ++c)
            body += "<w:gridCol w:w=\"" + QByteArray::number(w) + "\"/>";
        body += "</w:tblGrid>";
        for (const Row& r : b.rows) {
            body += "<w:tr>";
            for (int c = 0; c < cols; ++c) {
                body += "<w:tc><w:tcPr><w:tcW w:w=\"" + QByteArray::number(w) + "\" w:type=\"dxa\"/></w:tcPr>";
                // Short rows are filled up with empty cells to match the grid, and the format
                // requires a paragraph in each cell.
                const Cell cell = c < r.cells.size() ? r.cells[c] : Cell();
                if (cell.paras.isEmpty())
                    body += "<w:p/>";
                for (const Para& p : cell.paras)
                    para(body, p);
                body += "</w:tc>";
            }
            body += "</w:tr>";
        }
        body += "</w:tbl>";
    }

    // The styles part: the document's default font and size, the hyperlink and heading styles.
    static QByteArray stylesXml(const Doc& d) {
        QByteArray headingStyles;
        // The names "heading 1" to "heading 6" are what the reader looks for, and the ids are what
        // para() refers to. Outline levels count from 0, so Heading1 gets 0. The styles set no
        // font or size of their own.
        for (int level = 1; level <= 6; ++level) {
            const QByteArray n = QByteArray::number(level);
            headingStyles += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n +
                             "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/>"
                             "<w:outlineLvl w:val=\"" + QByteArray::number(level - 1) + "\"/></w:pPr></w:style>";
        }

        QByteArray styles =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults>"
            "<w:rPrDefault><w:rPr><w:rFonts w:ascii=\"";
        xmlText(styles, d.defaultFont);
        styles += "\" w:hAnsi=\"";
        xmlText(styles, d.defaultFont);
        styles += "\" w:cs=\"";
        xmlText(styles, d.defaultFont);
        styles += "\" w:eastAsia=\"";
        xmlText(styles, d.defaultFont);
        // Half-points, rounded: 10.5 pt gives 21.5, cut to 21.
        const QByteArray hp = QByteArray::number(int(d.defaultSize * 2 + 0.5));
        styles += "\"/><w:sz w:val=\"" + hp + "\"/><w:szCs w:val=\"" + hp +
                  "\"/><w:lang w:val=\"ru-RU\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr/></w:pPrDefault>"
                  "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
                  "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
                  "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/>"
                  "<w:rPr><w:color w:val=\"0000FF\"/><w:u w:val=\"single\"/></w:rPr></w:style>" +
                  headingStyles + "</w:styles>";
        return styles;
    }

    static QByteArray contentTypes(bool withHeader, bool withFooter) {
        QByteArray kTypes =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "<Override PartName=\"/word/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
        if (withHeader)
            kTypes += "<Override PartName=\"/word/header1.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
        if (withFooter)
            kTypes += "<Override PartName=\"/word/footer1.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>";
        kTypes += "</Types>";
        return kTypes;
    }

    // Writes the parts into a zip archive in memory. Ownership changes on the way, so each failure
    // has its own clean-up: before the archive is open this function holds src; after
    // zip_source_keep() both hold a reference, which zip_discard() and zip_source_free() let go.
    static QByteArray pack(const QList<QPair<QByteArray, QByteArray>>& parts) {
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
        zip_t* za = src ? zip_open_from_source(src, ZIP_TRUNCATE, &ze) : nullptr;
        zip_error_fini(&ze);
        if (!za) {
            if (src)
                zip_source_free(src);
            throw AppError(QStringLiteral("Не удалось собрать документ DOCX."));
        }
        // zip_close() gives up the archive's reference, and without this second one the finished
        // bytes would be gone before they are read.
        zip_source_keep(src);
        for (const auto& p : parts) {
            // The bytes are borrowed, not copied, and libzip reads them in zip_close(), so parts
            // must not change until then.
            zip_source_t* s = zip_source_buffer(za, p.second.constData(), zip_uint64_t(p.second.size()), 0);
            if (!s || zip_file_add(za, p.first.constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
                // A source that was added belongs to the archive; after a failed add it is still
                // ours to free.
                if (s)
                    zip_source_free(s);
                zip_discard(za);
                zip_source_free(src);
                throw AppError(QStringLiteral("Не удалось собрать документ DOCX."));
            }
        }
        // The compression and writing happen here. On failure the archive stays open and has to be
        // discarded.
        if (zip_close(za) != 0) {
            zip_discard(za);
            zip_source_free(src);
            throw AppError(QStringLiteral("Не удалось собрать документ DOCX."));
        }
        QByteArray out;
        if (zip_source_open(src) == 0) {
            zip_source_seek(src, 0, SEEK_END);
            const zip_int64_t n = zip_source_tell(src);
            zip_source_seek(src, 0, SEEK_SET);
            out.resize(qsizetype(n));
            zip_source_read(src, out.data(), zip_uint64_t(n));
            zip_source_close(src);
        }
        zip_source_free(src);
        return out;
    }

    // The children of pPr stand in the order the schema fixes (pStyle, spacing, ind, jc), so a new
    // property must go in at its own place. Zero spacing and indents are left out.
    void para(QByteArray& out, const Para& p) {
        out += "<w:p><w:pPr>";
        if (p.fmt.heading > 0)
            out += "<w:pStyle w:val=\"Heading" + QByteArray::number(std::clamp(p.fmt.heading, 1, 6)) + "\"/>";
        if (p.fmt.before || p.fmt.after)
            out += "<w:spacing w:before=\"" + QByteArray::number(p.fmt.before) + "\" w:after=\"" +
                   QByteArray::number(p.fmt.after) + "\"/>";
        if (p.fmt.left || p.fmt.right || p.fmt.firstLine) {
            out += "<w:ind w:left=\"" + QByteArray::number(p.fmt.left) + "\" w:right=\"" + QByteArray::number(p.fmt.right) + "\"";
            if (p.fmt.firstLine < 0)
                out += " w:hanging=\"" + QByteArray::number(-p.fmt.firstLine) + "\"";
            else if (p.fmt.firstLine > 0)
                out += " w:firstLine=\"" + QByteArray::number(p.fmt.firstLine) + "\"";
            out += "/>";
        }
        switch (p.fmt.align) {
        case Qt::AlignHCenter: out += "<w:jc w:val=\"center\"/>"; break;
        case Qt::AlignRight: out += "<w:jc w:val=\"right\"/>"; break;
        case Qt::AlignJustify: out += "<w:jc w:val=\"both\"/>"; break;
        default: out += "<w:jc w:val=\"left\"/>"; break;
        }
        out += "</w:pPr>";
        // Runs with the same link that follow each other share one hyperlink element, so a link
        // with a bold word in it stays one link.
        for (int i = 0; i < p.runs.size(); ++i) {
            const QString href = p.runs[i].fmt.href;
            if (href.isEmpty()) {
                run(out, p.runs[i]);
                continue;
            }
            // An address used again in the same part keeps its relationship. The index counts from
            // 0 and the id from 1, as in relsOf().
            int idx = part_->links.indexOf(href);
            if (idx < 0) {
                part_->links << href;
                idx = int(part_->links.size()) - 1;
            }
            out += "<w:hyperlink r:id=\"rIdL" + QByteArray::number(idx + 1) + "\">";
            for (; i < p.runs.size() && p.runs[i].fmt.href == href; ++i)
                run(out, p.runs[i]);
            // The inner loop stops one past the group, and the outer loop adds 1. With links on
            // runs 1 and 2, i is 3 here and goes back to 2; without this step run 3 would be lost.
            --i;
            out += "</w:hyperlink>";
        }
        out += "</w:p>";
    }

    void image(QByteArray& out, const Run& r) {
        // The signature gives the extension, and with it the content type. Anything but JPEG is
        // named .png, which fits the pictures the reader lets through.
        const bool jpeg = r.image.startsWith("\xFF\xD8");
        QImage img;
        img.loadFromData(r.image);
        // A size of 0 means none was given; then a pixel counts as 0.75 pt, that is 96 to the
        // inch. A picture 100 pixels wide becomes 75 pt, or 952500 EMU.
        const double wPt = r.width > 0 ? r.width : img.width() * 0.75;
        const double hPt = r.height > 0 ? r.height : img.height() * 0.75;
        const QByteArray cx = QByteArray::number(qint64(wPt * 12700)), cy = QByteArray::number(qint64(hPt * 12700));
        // File names count through the whole archive, while relationship ids count within a part:
        // after two pictures in the body, the header's first PNG is image3.png with the id rIdI1.
        const QByteArray name = "image" + QByteArray::number(++imageCount_) + (jpeg ? ".jpeg" : ".png");
        media_.push_back({"word/media/" + name, r.image});
        part_->images << name;
        const QByteArray rid = "rIdI" + QByteArray::number(part_->images.size());
        const QByteArray id = QByteArray::number(imageCount_);
        out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
               "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + id + "\" name=\"Picture " + id +
               "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
               "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"" + name +
               "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + rid +
               "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
               "<a:ext cx=\"" + cx + "\" cy=\"" + cy +
               "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
               "</a:graphic></wp:inline></w:drawing></w:r>";
    }

    // The properties are put together once and repeated on each w:r that the text is split into.
    // They stand in the schema's order, from rFonts to shd, which new ones must respect. For a
    // picture run the text is ignored.
    void run(QByteArray& out, const Run& r) {
        if (!r.image.isEmpty()) {
            image(out, r);
            return;
        }
        QByteArray props;
        if (!r.fmt.font.isEmpty()) {
            QByteArray f;
            xmlText(f, r.fmt.font);
            props += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:cs=\"" + f + "\" w:eastAsia=\"" + f + "\"/>";
        }
        if (r.fmt.bold)
            props += "<w:b/><w:bCs/>";
        if (r.fmt.italic)
            props += "<w:i/><w:iCs/>";
        if (r.fmt.color.isValid())
            props += "<w:color w:val=\"" + hex(r.fmt.color) + "\"/>";
        if (r.fmt.size > 0) {
            const QByteArray hp = QByteArray::number(int(r.fmt.size * 2 + 0.5));
            props += "<w:sz w:val=\"" + hp + "\"/><w:szCs w:val=\"" + hp + "\"/>";
        }
        if (r.fmt.underline)
            props += "<w:u w:val=\"single\"/>";
        // Written as shading, since highlight allows only a fixed set of named colours; the reader
        // takes it back from fill.
        if (r.fmt.background.isValid())
            props += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + hex(r.fmt.background) + "\"/>";
        const QByteArray rPr = props.isEmpty() ? QByteArray() : "<w:rPr>" + props + "</w:rPr>";
        // Tabs and line breaks are elements of their own inside the run.
        QString chunk;
        // Writes the text gathered so far as one w:r. Without xml:space the spaces at its ends
        // could be dropped.
        auto flush = [&] {
            if (chunk.isEmpty())
                return;
            out += "<w:r>" + rPr + "<w:t xml:space=\"preserve\">";
            xmlText(out, chunk);
            out += "</w:t></w:r>";
            chunk.clear();
        };
        for (QChar c : r.text) {
            if (c == QLatin1Char('\t')) {
                flush();
                out += "<w:r>" + rPr + "<w:tab/></w:r>";
            } else if (c == QChar(0x2028) || c == QLatin1Char('\n')) {
                flush();
                out += "<w:r>" + rPr + "<w:br/></w:r>";
            } else {
                chunk += c;
            }
        }
        // The text after the last tab or break is still waiting: for "a", tab, "b" this writes the
        // "b".
        flush();
    }

    // What a part (the body, the header, the footer) refers to through its relationships.
    struct PartRefs {
        // The position in the list plus 1 is the number in the id, so entries must not be moved or
        // removed once para() has used them.
        QStringList links;
        QList<QByteArray> images;  // media file names
    };
    // Makes a relationships part from what para() and image() noted. Links are marked as external,
    // or the address would be taken for a part of the archive; they are escaped because addresses
    // often hold "&".
    QByteArray relsOf(const PartRefs& refs, const QByteArray& extra) const {
        QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                          extra;
        for (int i = 0; i < refs.links.size(); ++i) {
            rels += "<Relationship Id=\"rIdL" + QByteArray::number(i + 1) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"";
            xmlText(rels, refs.links[i]);
            rels += "\" TargetMode=\"External\"/>";
        }
        for (int i = 0; i < refs.images.size(); ++i)
            rels += "<Relationship Id=\"rIdI" + QByteArray::number(i + 1) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                    "Target=\"media/" + refs.images[i] + "\"/>";
        rels += "</Relationships>";
        return rels;
    }

    PartRefs body_, headerRefs_, footerRefs_;
    // Points into this object, so a copy of a DocxWriter would write into the original's lists.
    PartRefs* part_ = &body_;
    QList<QPair<QByteArray, QByteArray>> media_;
    int imageCount_ = 0;
};

} // namespace

// The archive is read in full before build() starts, so when reading throws, doc has not been
// touched yet.
void readDocx(const QByteArray& data, QTextDocument& doc) {
    build(DocxReader().read(data), doc);
}

QByteArray writeDocx(const QTextDocument& doc) {
    return DocxWriter().write(extract(doc));
}

} // namespace vort::richtext
