// Office Open XML workbook reading (platform zip reader + pugixml) and writing (a zip writer on libdeflate).
#include "workbook/CellTextEscape.h"
#include "workbook/NumberFormat.h"
#include "workbook/Workbook.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/ZipParts.h"

#include <QFile>
#include <QHash>

#include <pugixml.hpp>
#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace vort::sheet {

namespace {

// The bound handed to the zip reader for a single part, 256 MiB. A part the reader reports as too
// large ends the import with a message of its own, apart from the one for a damaged file.
constexpr quint64 kMaxPartSize = 256ull * 1024 * 1024;

// Throws on every call, which [[noreturn]] tells the compiler, so callers use it in the middle of
// a branch without a return value after it. The text given is put into the user's message, so
// callers pass the part's name or the offending value.
[[noreturn]] void damaged(const QString& why) {
    throw AppError(QStringLiteral("Файл книги повреждён: %1").arg(why));
}

// ---------------- zip ----------------

ZipPartsReader openWorkbook(const QByteArray& data) {
    // Turns the zip reader's faults into AppError. Both branches throw, so control does not go
    // back into the reader after a fault; for TooLarge the detail is shown as the name of the
    // part.
    return ZipPartsReader(data, kMaxPartSize, [](ZipPartsReader::Fault f, const QString& detail) {
        if (f == ZipPartsReader::Fault::TooLarge)
            throw AppError(QStringLiteral("Файл книги слишком велик: часть %1").arg(detail));
        damaged(detail);
    });
}

// ---------------- XML helpers ----------------

bool named(const pugi::xml_node& n, const char* local) {
    // Compares by local name: "row" and "x:row" both match "row", since producers may bind the
    // spreadsheet namespace to a prefix. The namespace itself is not checked.
    const char* nm = n.name();
    if (std::strcmp(nm, local) == 0) return true;
    const char* colon = std::strrchr(nm, ':');
    return colon && std::strcmp(colon + 1, local) == 0;
}

// First child element with the local name, or a null node. pugixml accepts further calls on a null
// node, so chains such as child(child(root, "cols"), "col") need no test in between and simply end
// in a loop of no turns.
pugi::xml_node child(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && named(c, local)) return c;
    return {};
}

// Attribute by local name ("r:id" found as "id" with a prefix).
pugi::xml_attribute attr(const pugi::xml_node& n, const char* local) {
    // The part after the last colon is compared whole, so "id" matches "r:id" but not "sheetId".
    // The first match wins.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* nm = a.name();
        const char* colon = std::strrchr(nm, ':');
        if (std::strcmp(colon ? colon + 1 : nm, local) == 0) return a;
    }
    return {};
}

// pugixml gives an empty string, not a null pointer, for a missing name or value, so its results
// can go straight in here.
QString qs(const char* s) { return QString::fromUtf8(s); }

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Parses in place: pugixml rewrites the buffer and the nodes point into it, so data has to outlive
// doc and stay unchanged meanwhile. The extra flag keeps text made only of spaces when it is the
// sole content of an element; without it a shared string such as a single space would come out
// empty.
void parseXml(pugi::xml_document& doc, std::string& data, const QString& part) {
    pugi::xml_parse_result res = doc.load_buffer_inplace(data.data(), data.size(),
                                                         pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!res) damaged(part + QStringLiteral(": ") + qs(res.description()));
}

// Reads with from_chars, so the system's locale does not matter and the decimal sign is the point.
// Text after the number is ignored ("12.5pt" gives 12.5); empty, unreadable, out-of-range or
// non-finite input gives the fallback.
double toDouble(const char* s, double fallback = 0) {
    if (!s || !*s) return fallback;
    double v = 0;
    const char* end = s + std::strlen(s);
    while (s < end && *s == ' ') ++s;
    // from_chars does not accept a leading plus, though it may stand in the file.
    if (s < end && *s == '+') ++s;
    auto r = std::from_chars(s, end, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return fallback;
    return v;
}

// Leading digits are enough here: "12abc" gives 12. A leading space, a leading plus or an overflow
// gives the fallback. svInt below is the strict counterpart for the cell stream.
long long toInt(const char* s, long long fallback = 0) {
    if (!s || !*s) return fallback;
    long long v = 0;
    auto r = std::from_chars(s, s + std::strlen(s), v);
    return r.ec == std::errc() ? v : fallback;
}

// The fallback stands for a missing attribute only; a present one is true for "1" or "true" and
// false for anything else. Font flags pass true, because a bare <b/> switches bold on.
bool toBool(const pugi::xml_attribute& a, bool fallback = false) {
    if (!a) return fallback;
    const char* v = a.value();
    return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0;
}

// "AB12" -> col, row (0-based); false when malformed or outside the sheet.
bool parseRef(const char* s, int& col, int& row) {
    // Letters are digits 1 to 26 of a base without zero: for "AB12" A gives 1, B gives 1 * 26 + 2
    // = 28, so col is 27, and row is 12 - 1 = 11. Reading stops after four letters, enough to see
    // that there are more than three, which is refused. Small letters and "$" are refused as well.
    int c = 0, letters = 0;
    while (*s >= 'A' && *s <= 'Z' && letters < 4) { c = c * 26 + (*s - 'A' + 1); ++s; ++letters; }
    if (letters == 0 || letters > 3) return false;
    long long r = 0;
    int digits = 0;
    while (*s >= '0' && *s <= '9' && digits < 9) { r = r * 10 + (*s - '0'); ++s; ++digits; }
    // Whatever is left unread, including a tenth digit, makes the reference malformed. col and row
    // are written only after this test, so on false the caller's values stay as they were.
    if (*s || digits == 0 || r < 1 || r > kMaxRows || c > kMaxCols) return false;
    col = c - 1;
    row = int(r - 1);
    return true;
}

// Gathers the visible text of a shared string. Phonetic runs (<rPh>) are neither "t" nor "r" and
// so are passed over, as the inline strings of SheetDataReader do too. The escapes are undone
// once, on the joined text of the runs.
QString textOf(const pugi::xml_node& n) {
    // <t> directly or rich text runs <r><t>.
    QString out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (named(c, "t")) out += qs(c.child_value());
        else if (named(c, "r")) {
            pugi::xml_node t = child(c, "t");
            if (t) out += qs(t.child_value());
        }
    }
    return unescapeCellText(out);
}

// Gives a zip entry name from a relationship's target. A target with a leading slash counts from
// the package root and just loses the slash; another one counts from the folder of base. With base
// "xl/worksheets/sheet1.xml" and target "../media/a.png" the parts are xl, worksheets, then
// worksheets is dropped, giving "xl/media/a.png".
std::string resolvePath(const std::string& base, const std::string& target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string dir = base.substr(0, base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1);
    std::string path = dir + target;
    // Collapse "a/../b".
    std::vector<std::string> parts;
    size_t start = 0;
    // The test is <= because a path ending in a slash puts start exactly at its size, where the
    // segment is empty and the loop leaves by the break below.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A ".." with nothing left to drop is ignored, so the result stays inside the package
        // root.
        if (seg == "..") { if (!parts.empty()) parts.pop_back(); }
        else if (!seg.empty() && seg != ".") parts.push_back(seg);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) { if (i) out += '/'; out += parts[i]; }
    return out;
}

// Relationships of a part lie in a "_rels" folder beside it: "xl/workbook.xml" has them in
// "xl/_rels/workbook.xml.rels".
std::string relsPathFor(const std::string& part) {
    size_t slash = part.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

// Relationship id to entry name. Targets are resolved against the part that owns them, not against
// the .rels file, which lies one folder deeper. A part without a .rels file gives an empty map; on
// a repeated id the later entry replaces the earlier.
std::map<std::string, std::string> readRels(const ZipPartsReader& zip, const std::string& part) {
    std::map<std::string, std::string> out;
    std::string data;
    const std::string rp = relsPathFor(part);
    if (!zip.read(rp, data)) return out;
    pugi::xml_document doc;
    parseXml(doc, data, QString::fromStdString(rp));
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling())
        if (named(r, "Relationship"))
            out[r.attribute("Id").value()] = resolvePath(part, r.attribute("Target").value());
    return out;
}

// ---------------- styles ----------------

Argb indexedColor(int i) {
    static const Argb pal[] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    // 64 lies just past the table and gives opaque black; colorOf also passes it for an index it
    // cannot read. Other numbers outside the table give opaque white.
    if (i == 64) return 0xFF000000;
    if (i < 0 || i >= 64) return 0xFFFFFFFF;
    return 0xFF000000 | pal[i];
}

// A fixed palette of twelve, looked up by the number of the theme attribute. A number outside it
// gives opaque black.
Argb themeColor(int i) {
    static const Argb th[] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                              0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};
    if (i < 0 || i >= 12) return 0xFF000000;
    return 0xFF000000 | th[i];
}

// Resolves a colour element in the order rgb, indexed, theme; an element with none of them, or no
// element, gives the caller's fallback.
Argb colorOf(const pugi::xml_node& c, Argb fallback) {
    if (!c) return fallback;
    if (auto a = c.attribute("rgb")) {
        const char* v = a.value();
        unsigned long x = std::strtoul(v, nullptr, 16);
        if (std::strlen(v) == 6) x |= 0xFF000000ul;
        // The alpha byte is forced to FF whatever the file says: "00FF0000" becomes 0xFFFF0000, an
        // opaque red.
        return Argb(x) | 0xFF000000u;
    }
    if (auto a = c.attribute("indexed")) return indexedColor(int(toInt(a.value(), 64)));
    if (auto a = c.attribute("theme")) return themeColor(int(toInt(a.value(), 1)));
    return fallback;
}

// Folds the many line styles into the few the workbook keeps. Dotted and dashed lines become Thin,
// and a name not listed here, such as "thick" or "double", becomes Medium, so the line is kept
// even where its pattern is not.
Border borderOf(const pugi::xml_node& n) {
    if (!n) return Border::None;
    std::string s = n.attribute("style").value();
    if (s.empty() || s == "none") return Border::None;
    if (s == "hair") return Border::Hair;
    if (s == "thin" || s == "dotted" || s == "dashed" || s == "dashDot" || s == "dashDotDot") return Border::Thin;
    return Border::Medium;
}

// Formats a file may refer to by number without declaring them. readStyles asks here only after
// the file's own numFmts, and a number not listed is shown as General. 14 and 22 are given day
// first.
QString builtinFormat(int id) {
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("dd.mm.yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("dd.mm.yyyy h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
    }
}

// Returns the map from a cell's "s" number, a position in cellXfs, to the workbook's own style
// number. Fonts, fills and borders are read first because an xf refers to them by position.
// Without a styles part the map is empty, and the style lookups then fall back to style 0.
std::vector<uint32_t> readStyles(Workbook& wb, const ZipPartsReader& zip, const std::string& path) {
    std::vector<uint32_t> xfMap;
    std::string data;
    if (path.empty() || !zip.read(path, data)) return xfMap;
    pugi::xml_document doc;
    parseXml(doc, data, QString::fromStdString(path));
    pugi::xml_node root = doc.document_element();
    QHash<int, QString> fmts;
    for (pugi::xml_node n = child(child(root, "numFmts"), "numFmt"); n; n = n.next_sibling())
        if (named(n, "numFmt")) fmts.insert(int(toInt(n.attribute("numFmtId").value())), qs(n.attribute("formatCode").value()));
    struct FontRec { QString name; double size; bool b, i, u; Argb color; };
    std::vector<FontRec> fonts;
    for (pugi::xml_node f = child(root, "fonts").first_child(); f; f = f.next_sibling()) {
        // Other nodes are skipped without an entry, while each font gets one, even a bare one: the
        // position in the vector has to equal the file's fontId.
        if (!named(f, "font")) continue;
        // What a font keeps when its element leaves a property out. A size is held within 1 to 409
        // points, so a zero or absurd one does not reach the layout.
        FontRec r{QStringLiteral("Arial"), 10, false, false, false, 0xFF000000};
        if (auto n = child(f, "name")) r.name = qs(n.attribute("val").value());
        if (auto n = child(f, "sz")) r.size = std::clamp(toDouble(n.attribute("val").value(), 10), 1.0, 409.0);
        if (auto n = child(f, "b")) r.b = toBool(n.attribute("val"), true);
        if (auto n = child(f, "i")) r.i = toBool(n.attribute("val"), true);
        // A bare <u/> has an empty value, which differs from "none", and so means underlined.
        if (auto n = child(f, "u")) r.u = std::strcmp(n.attribute("val").value(), "none") != 0;
        r.color = colorOf(child(f, "color"), 0xFF000000);
        fonts.push_back(r);
    }
    struct FillRec { bool filled; Argb color; };
    std::vector<FillRec> fills;
    for (pugi::xml_node f = child(root, "fills").first_child(); f; f = f.next_sibling()) {
        if (!named(f, "fill")) continue;
        FillRec r{false, 0xFFFFFFFF};
        pugi::xml_node p = child(f, "patternFill");
        std::string type = p.attribute("patternType").value();
        // "none" and "gray125" are what files put in the first two places of the fill table, and
        // both are taken as no fill here. For other patterns the foreground colour stands for the
        // whole fill, then the background colour, then white.
        if (p && !type.empty() && type != "none" && type != "gray125") {
            r.filled = true;
            r.color = colorOf(child(p, "fgColor"), colorOf(child(p, "bgColor"), 0xFFFFFFFF));
        }
        fills.push_back(r);
    }
    struct BorderRec { Border l, r, t, b; };
    std::vector<BorderRec> borders;
    for (pugi::xml_node f = child(root, "borders").first_child(); f; f = f.next_sibling()) {
        if (!named(f, "border")) continue;
        borders.push_back({borderOf(child(f, "left")), borderOf(child(f, "right")), borderOf(child(f, "top")),
                           borderOf(child(f, "bottom"))});
    }
    for (pugi::xml_node x = child(root, "cellXfs").first_child(); x; x = x.next_sibling()) {
        if (!named(x, "xf")) continue;
        CellStyle st;
        // A missing attribute gives 0, the first font. A negative number turns into a huge size_t,
        // so the single comparison below refuses both ends, and the style keeps CellStyle's own
        // font values. Fill and border numbers work the same way.
        size_t fi = size_t(toInt(x.attribute("fontId").value()));
        if (fi < fonts.size()) {
            const FontRec& f = fonts[fi];
            st.fontName = f.name;
            st.fontSize = f.size;
            st.bold = f.b;
            st.italic = f.i;
            st.underline = f.u;
            st.fontColor = f.color;
        }
        size_t fl = size_t(toInt(x.attribute("fillId").value()));
        if (fl < fills.size()) { st.filled = fills[fl].filled; st.fillColor = st.filled ? fills[fl].color : 0xFFFFFFFF; }
        size_t bi = size_t(toInt(x.attribute("borderId").value()));
        if (bi < borders.size()) { st.left = borders[bi].l; st.right = borders[bi].r; st.top = borders[bi].t; st.bottom = borders[bi].b; }
        int nf = int(toInt(x.attribute("numFmtId").value()));
        // The file's own declaration goes before the built-in table, so a file may redefine a
        // built-in number.
        st.numFmt = fmts.contains(nf) ? fmts.value(nf) : builtinFormat(nf);
        if (pugi::xml_node a = child(x, "alignment")) {
            std::string h = a.attribute("horizontal").value();
            // Centring across a selection is kept as plain centring, and other unlisted kinds
            // become General. For the vertical side a missing or unlisted value gives Bottom,
            // which is also what stylesXml leaves unwritten.
            st.hAlign = h == "left" ? HAlign::Left : h == "center" || h == "centerContinuous" ? HAlign::Center
                      : h == "right" ? HAlign::Right : HAlign::General;
            std::string v = a.attribute("vertical").value();
            st.vAlign = v == "top" ? VAlign::Top : v == "center" ? VAlign::Center : VAlign::Bottom;
            st.wrap = toBool(a.attribute("wrapText"));
        }
        // The first xf becomes the workbook's default style and so is number 0. Cells without an
        // "s" attribute are given 0 as well, so this entry must go through setDefaultStyle and not
        // be interned as an ordinary style. Later entries may intern to the same number when they
        // look alike.
        if (xfMap.empty()) {
            wb.setDefaultStyle(st);
            xfMap.push_back(0);
        } else {
            xfMap.push_back(wb.internStyle(st));
        }
    }
    return xfMap;
}

// The sample of a shared formula: its tokens and the 0-based cell they were written for. Cells
// that carry only the group's number get a copy shifted by their distance from this cell.
struct SharedFormula {
    Tokens toks;
    int row = 0, col = 0;
};

// ---------------- streaming reader of <sheetData> ----------------

bool svEq(std::string_view a, const char* b) { return a == std::string_view(b); }

// The whole view has to be a number: "12a", " 12" and an empty view give the fallback. Callers
// pass -1 to tell malformed input from a real index.
long long svInt(std::string_view s, long long fallback) {
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : fallback;
}

// More lenient than svInt: leading spaces and pluses are dropped and text after the number is
// ignored. Infinities, NaN and out-of-range numbers give the fallback, so stored cell numbers are
// finite.
double svDouble(std::string_view s, double fallback) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && std::isfinite(v) ? v : fallback;
}

bool svBool(std::string_view s) { return s == "1" || s == "true"; }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits a sheet's part around its <sheetData> element: the element's inner text stays in `data`
// at [begin, end) for the streaming reader, and `rest` gets the small remainder with the element
// left as "<sheetData/>", for pugixml. False when the element is missing or empty.
bool splitSheetData(const std::string& data, size_t& begin, size_t& end, std::string& rest) {
    // Looks for the start tag by plain text search, as the part has not been parsed yet. Each hit
    // on the word is tested for being a tag name, and the search goes on after a hit that is not.
    size_t pos = 0;
    for (;;) {
        pos = data.find("sheetData", pos);
        if (pos == std::string::npos) return false;
        // Walks back over a possible prefix to the character after "<", at most 32 steps. For
        // "<x:sheetData>" it stops at x, with "<" before it and ":" before the word, and is
        // accepted. For "</sheetData>" the character before the word is "/", so the hit is
        // refused.
        size_t lt = pos;
        while (lt > 0 && data[lt - 1] != '<' && data[lt - 1] != '>' && !isXmlSpace(data[lt - 1]) && pos - lt < 32) --lt;
        // 9 is the length of "sheetData". The character after it has to end the name, or a longer
        // name that begins the same way would be taken for it.
        const size_t after = pos + 9;
        if (lt > 0 && data[lt - 1] == '<' && (lt == pos || data[pos - 1] == ':') && after < data.size() &&
            (isXmlSpace(data[after]) || data[after] == '>' || data[after] == '/'))
            break;
        pos = after;
    }
    // The loop above has proved that a "<" stands before the name, so this second walk back ends
    // there without a bound.
    size_t lt = pos;
    while (data[lt - 1] != '<') --lt;
    const std::string prefix = data.substr(lt, pos - lt);  // "x:" or empty
    const size_t gt = data.find('>', pos);
    if (gt == std::string::npos) return false;
    // An empty element has no cells to stream. The caller then gives the whole part to pugixml, as
    // it does when the element is missing.
    if (data[gt - 1] == '/') return false;  // <sheetData/>
    // The closing tag is sought with the same prefix as the opening one, since both must carry the
    // same name.
    const std::string close = "</" + prefix + "sheetData";
    const size_t ce = data.find(close, gt);
    if (ce == std::string::npos) damaged(QStringLiteral("нет конца данных листа"));
    const size_t ceEnd = data.find('>', ce);
    if (ceEnd == std::string::npos) damaged(QStringLiteral("нет конца данных листа"));
    // The offsets refer to data, which is left unchanged here. They stay good in readSheet because
    // it then parses rest in place, not data.
    begin = gt + 1;
    end = ce;
    // lt is the place after "<", so lt - 1 bytes precede the element. From
    // "<worksheet><sheetData><row/></sheetData></worksheet>" rest becomes
    // "<worksheet><sheetData/></worksheet>", and data between begin and end is "<row/>".
    rest.reserve(lt - 1 + prefix.size() + 13 + data.size() - ceEnd - 1);
    rest.assign(data, 0, lt - 1);
    rest += '<';
    rest += prefix;
    rest += "sheetData/>";
    rest.append(data, ceEnd + 1);
    return true;
}

// A small pull scanner over a buffer it does not own: next() gives tags one at a time and
// readText() takes the text that follows the last tag. Names and attribute values are views into
// the buffer, so it must outlive them. The scanner does not match end tags with start tags;
// SheetDataReader::run keeps track of where it is.
class XmlScanner {
public:
    XmlScanner(const char* b, const char* e) : p_(b), end_(e) {}

    // One Tag is handed to next() again and again, so the attribute vector keeps its memory from
    // tag to tag. Attribute values are the raw characters between the quotes, with entities left
    // as written.
    struct Tag {
        bool end = false, selfClose = false;
        std::string_view name;  // local name
        std::vector<std::pair<std::string_view, std::string_view>> attrs;
        // A missing attribute and an empty one both give an empty view; has() tells them apart
        // where that matters, as for the row number.
        std::string_view attr(const char* n) const {
            for (const auto& a : attrs)
                if (svEq(a.first, n)) return a.second;
            return {};
        }
        bool has(const char* n) const {
            for (const auto& a : attrs)
                if (svEq(a.first, n)) return true;
            return false;
        }
    };

    // Next start or end tag; text, comments and instructions in between are skipped.
    bool next(Tag& t) {
        for (;;) {
            while (p_ < end_ && *p_ != '<') ++p_;
            if (p_ >= end_) return false;
            // Comments and CDATA have to be tested before the general "<!" below, which ends at
            // the first ">": a comment holding "a > b" would otherwise be left in its middle and
            // its rest scanned for tags.
            if (starts("<!--")) { skipPast("-->"); continue; }
            if (starts("<![CDATA[")) { skipPast("]]>"); continue; }
            if (starts("<?") || starts("<!")) { skipPast(">"); continue; }
            break;
        }
        ++p_;
        t.attrs.clear();
        // End tags run through the same loop as start tags; normally it meets ">" at once.
        t.end = p_ < end_ && *p_ == '/';
        if (t.end) ++p_;
        t.name = localName(readName());
        t.selfClose = false;
        for (;;) {
            while (p_ < end_ && isXmlSpace(*p_)) ++p_;
            if (p_ >= end_) bad();
            if (*p_ == '>') { ++p_; return true; }
            // A slash counts only together with the ">" after it. A stray slash falls through to
            // readName(), which finds an empty name there and reports damage.
            if (*p_ == '/' && p_ + 1 < end_ && p_[1] == '>') { t.selfClose = true; p_ += 2; return true; }
            std::string_view an = localName(readName());
            while (p_ < end_ && isXmlSpace(*p_)) ++p_;
            if (p_ >= end_ || *p_ != '=') bad();
            ++p_;
            while (p_ < end_ && isXmlSpace(*p_)) ++p_;
            if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) bad();
            // The value runs to the same kind of quote that opened it, so the other kind and a ">"
            // may stand inside it.
            const char q = *p_++;
            const char* vb = p_;
            while (p_ < end_ && *p_ != q) ++p_;
            if (p_ >= end_) bad();
            t.attrs.push_back({an, std::string_view(vb, size_t(p_ - vb))});
            ++p_;
        }
    }

    // Character data up to the next tag, entities decoded, appended to out.
    void readText(std::string& out) {
        // Stops in front of the next tag without consuming it, so that next() finds it. Comments
        // inside the text are left out and the text around them is joined. The result is appended,
        // so the caller clears out when it wants a fresh text.
        for (;;) {
            const char* b = p_;
            while (p_ < end_ && *p_ != '<' && *p_ != '&') ++p_;
            out.append(b, size_t(p_ - b));
            // Reaching the end here is not reported: next() then returns false and run() finds the
            // cell still open.
            if (p_ >= end_) return;
            if (*p_ == '&') { entity(out); continue; }
            if (starts("<![CDATA[")) {
                // 9 is the length of "<![CDATA[". The section is copied as it stands, without
                // decoding entities; skipPast() leaves p_ behind the closing "]]>", hence the 3
                // taken off the length.
                p_ += 9;
                const char* cb = p_;
                skipPast("]]>");
                out.append(cb, size_t(p_ - 3 - cb));
                continue;
            }
            if (starts("<!--")) { skipPast("-->"); continue; }
            return;
        }
    }

private:
    [[noreturn]] void bad() { damaged(QStringLiteral("неверная разметка данных листа")); }
    // Compares within what is left of the buffer, so it can be asked near the end without reading
    // past it.
    bool starts(const char* s) const {
        const size_t n = std::strlen(s);
        return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    // Leaves p_ just behind the marker. A construct that is opened but has no end by the buffer's
    // end counts as damage.
    void skipPast(const char* s) {
        const size_t n = std::strlen(s);
        while (p_ < end_ && !starts(s)) ++p_;
        if (p_ >= end_) bad();
        p_ += n;
    }
    // An empty name is refused, which also makes sure that the attribute loop of next() moves
    // forward on each turn.
    std::string_view readName() {
        const char* b = p_;
        while (p_ < end_ && !isXmlSpace(*p_) && *p_ != '>' && *p_ != '/' && *p_ != '=') ++p_;
        if (p_ == b) bad();
        return std::string_view(b, size_t(p_ - b));
    }
    static std::string_view localName(std::string_view n) {
        size_t c = n.rfind(':');
        return c == std::string_view::npos ? n : n.substr(c + 1);
    }
    // Called with p_ on the ampersand. The name is sought within 12 characters, so a bare "&" in
    // the text is reported at once and does not run on to some far semicolon. An entity outside
    // the five predefined ones and the numeric forms is damage.
    void entity(std::string& out) {
        const char* b = ++p_;
        while (p_ < end_ && *p_ != ';' && p_ - b < 12) ++p_;
        if (p_ >= end_ || *p_ != ';') bad();
        std::string_view e(b, size_t(p_ - b));
        ++p_;
        if (e == "lt") out += '<';
        else if (e == "gt") out += '>';
        else if (e == "amp") out += '&';
        else if (e == "quot") out += '"';
        else if (e == "apos") out += '\'';
        else if (e.size() > 1 && e[0] == '#') {
            unsigned long cp = 0;
            auto r = e[1] == 'x' || e[1] == 'X' ? std::from_chars(e.data() + 2, e.data() + e.size(), cp, 16)
                                                : std::from_chars(e.data() + 1, e.data() + e.size(), cp, 10);
            // Zero, numbers beyond Unicode and lone surrogates have no valid UTF-8 form, so they
            // are refused before encoding.
            if (r.ec != std::errc() || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) bad();
            // Encodes the code point as UTF-8 by its size. For "&#x416;" cp is 0x416, below 0x800:
            // the first byte is 0xC0 | 0x10 = 0xD0 and the second 0x80 | 0x16 = 0x96.
            if (cp < 0x80) out += char(cp);
            else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
            else if (cp < 0x10000) { out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
            else { out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
        } else {
            bad();
        }
    }
    const char* p_;
    const char* end_;
};

QString qsv(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Turns the tags of one sheet's data into rows and cells: run() gathers a cell's pieces into the
// fields, finishCell() makes a Cell of them and storeIfStyled() puts it into the current row. One
// reader serves one sheet, since shared formulas and positions are per sheet, while the strings,
// the style map and the cell budget belong to the whole workbook. The members are references, so
// the reader lives no longer than the readSheet call that makes it.
struct SheetDataReader {
    Workbook& wb;
    Sheet& sh;
    const QString& part;
    const std::vector<QString>& sst;
    const std::vector<uint32_t>& xf;
    long long& cellBudget;

    // Samples by the group number "si". Filled as the stream goes, so a sample has to come before
    // the cells that use it.
    std::map<long long, SharedFormula> shared;
    // Row and cell references may be left out of the file; then the element takes the place after
    // the previous one. nextRow and nextCol hold that place, 0-based, and rowIdx is the row being
    // read.
    int nextRow = 0, nextCol = 0, rowIdx = -1;
    // Points into the sheet's row vector while inside a <row>, and is null outside, which is how a
    // stray cell is noticed. beginRow() takes it anew after the vector may have moved.
    Sheet::Row* row = nullptr;

    // The cell being read.
    std::string_view ref, sAttr, tAttr;
    // Strings rather than views, since text may arrive in pieces and with entities decoded. They
    // are cleared for each cell but keep their memory, which spares allocations over many cells.
    std::string v, f, inl, fType, fSi;
    bool hasV = false, hasF = false, hasIs = false;
    QString fText;  // the formula as text, its buffer reused from cell to cell

    // Widens a pure ASCII formula byte by byte and leaves the UTF-8 decoder to the others. The
    // returned reference is to the reused buffer, so it holds until the next call.
    const QString& formulaText() {
        bool ascii = true;
        for (char ch : f) ascii &= static_cast<unsigned char>(ch) < 0x80;
        if (!ascii) return fText = QString::fromUtf8(f.data(), qsizetype(f.size()));
        fText.resize(qsizetype(f.size()));
        QChar* out = fText.data();
        for (char ch : f) *out++ = QLatin1Char(ch);
        return fText;
    }

    // Missing, malformed and out-of-range style numbers all give the default style 0: a wrong
    // style does not stop the import, unlike a wrong shared string number.
    uint32_t style(std::string_view a) const {
        if (a.empty()) return 0;
        long long i = svInt(a, -1);
        return i >= 0 && size_t(i) < xf.size() ? xf[size_t(i)] : 0;
    }

    // Settles which row the following cells go to. After a row with r="5", rowIdx is 4 and nextRow
    // 5, so a next row without a number becomes the sixth.
    void beginRow(const XmlScanner::Tag& t) {
        rowIdx = nextRow;
        if (t.has("r")) {
            long long r = svInt(t.attr("r"), -1);
            if (r < 1 || r > kMaxRows) damaged(part + QStringLiteral(": номер строки %1").arg(qsv(t.attr("r"))));
            rowIdx = int(r - 1);
        }
        // The check above covers a written number; this one catches a row without a number that
        // follows the last possible one.
        if (rowIdx >= kMaxRows) damaged(part + QStringLiteral(": слишком много строк"));
        nextRow = rowIdx + 1;
        nextCol = 0;
        auto& rows = sh.rowsMut();
        // Grows and does not shrink: rows left out of the file become empty entries, and a row
        // given twice or out of order is found again and added to.
        if (rows.size() <= size_t(rowIdx)) rows.resize(size_t(rowIdx) + 1);
        // Taken after the resize, which may move the rows in memory.
        row = &rows[size_t(rowIdx)];
        // A height with customHeight="0" is one the application worked out itself, so it is not
        // kept as the row's own; a height with no such attribute is. A value that cannot be read
        // gives -1, which the writer takes as no own height.
        if (t.has("ht") && (!t.has("customHeight") || svBool(t.attr("customHeight"))))
            row->height = float(std::clamp(svDouble(t.attr("ht"), -1), -1.0, 409.5));
        row->hidden = svBool(t.attr("hidden"));
        if (svBool(t.attr("customFormat"))) {
            row->customFormat = true;
            row->style = style(t.attr("s"));
        }
    }

    // Called at the cell's end tag, or straight from its start tag when it is self-closed. It
    // works from the gathered fields, whose strings may all be empty by then.
    void finishCell() {
        if (!row) damaged(part + QStringLiteral(": ячейка вне строки"));
        // The budget runs through all sheets of the workbook and counts each cell element, also
        // one that ends up storing nothing, so it bounds the work as well as the memory.
        if (--cellBudget < 0) throw AppError(QStringLiteral("Книга слишком велика: больше %1 ячеек").arg(Workbook::kMaxCells));
        int col = nextCol, rr = rowIdx;
        // A written reference takes the place of the running column and must name the row the cell
        // stands in. Without one the cell goes right after the previous cell of the row.
        if (!ref.empty()) {
            const std::string r(ref);
            if (!parseRef(r.c_str(), col, rr)) damaged(part + QStringLiteral(": адрес ячейки %1").arg(qsv(ref)));
            if (rr != rowIdx) damaged(part + QStringLiteral(": ячейка %1 не в своей строке").arg(qsv(ref)));
        }
        // parseRef has checked the written references; this is for a running column past the edge,
        // and it comes before the number is narrowed to 16 bits.
        if (col >= kMaxCols) damaged(part + QStringLiteral(": слишком много столбцов"));
        nextCol = col + 1;
        Cell cell;
        cell.col = uint16_t(col);
        cell.style = style(sAttr);
        const std::string_view t = tAttr;
        // A formula is looked at before the type, because with a formula the "t" attribute tells
        // the kind of the saved result and not of the content.
        if (hasF) {
            Tokens toks;
            try {
                if (fType == "shared") {
                    long long si = svInt(fSi, -1);
                    // In a shared group the cell that has text is the sample and the others bring
                    // just the group number. A later sample with the same number replaces the
                    // earlier one for the cells after it.
                    if (!f.empty()) {
                        toks = parseFormula(formulaText());
                        shared[si] = {toks, rowIdx, col};
                    } else {
                        auto it = shared.find(si);
                        if (it == shared.end()) damaged(part + QStringLiteral(": общая формула без образца"));
                        toks = it->second.toks;
                        // The shift is the distance from the sample. For a sample in C2 and this
                        // cell in C5 it is 4 - 1 = 3 rows and 2 - 2 = 0 columns.
                        offsetRelative(toks, rowIdx - it->second.row, col - it->second.col);
                    }
                } else {
                    // Formulas of other kinds are parsed from their own text as ordinary ones.
                    toks = parseFormula(formulaText());
                }
            } catch (const AppError& e) {
                // The parser's message says nothing of the place, so the cell and the sheet are
                // added here. The missing sample reported above is thrown inside the same try and
                // gets the place too.
                throw AppError(QStringLiteral("Ячейка %1 листа \"%2\": %3").arg(cellName(col, rowIdx), sh.name(), e.message()));
            }
            Sheet::Formula fm;
            fm.assign(std::move(toks));
            // A formula saved without its result (generators such as openpyxl write them so) waits
            // to be computed; a text result may well be empty.
            const bool textResult = t == "str" || t == "inlineStr";
            // 0 leaves the formula waiting for a result and 2 marks the cached one as present. A
            // plain formula with no <v> gets 0; one with t="str" and an empty <v> gets 2 and an
            // empty text as its result.
            fm.state = v.empty() && !textResult ? 0 : 2;
            if (textResult) fm.cached = Value::text(unescapeCellText(QString::fromStdString(v)));
            else if (t == "b") fm.cached = Value::boolean(v == "1");
            else if (t == "e") fm.cached = Value::error(QString::fromStdString(v));
            else if (!v.empty()) fm.cached = Value::number(svDouble(v, 0));
            auto& formulas = sh.formulasMut();
            // The formula goes into the sheet's own list and the cell keeps its position there, so
            // entries of that list must not be moved without changing the cells.
            formulas.push_back(std::move(fm));
            cell.type = CellType::Formula;
            cell.idx = uint32_t(formulas.size() - 1);
        } else if (t == "s") {
            // A cell that names a shared string but gives no number holds nothing but its style.
            if (!hasV) return storeIfStyled(cell);
            // Here -1 stands for malformed text, so that and a number beyond the table end the
            // import: showing some other text in its place would be worse than refusing.
            long long i = svInt(v, -1);
            if (i < 0 || size_t(i) >= sst.size()) damaged(part + QStringLiteral(": нет строки №%1").arg(QString::fromStdString(v)));
            // An empty shared string leaves the cell Empty, so it is kept only if it has a style
            // of its own.
            if (!sst[size_t(i)].isEmpty()) {
                cell.type = CellType::Text;
                cell.idx = wb.internString(sst[size_t(i)]);
            }
        } else if (t == "inlineStr") {
            if (!inl.empty()) { cell.type = CellType::Text; cell.idx = wb.internString(unescapeCellText(QString::fromStdString(inl))); }
        } else if (t == "str") {
            if (!v.empty()) { cell.type = CellType::Text; cell.idx = wb.internString(unescapeCellText(QString::fromStdString(v))); }
        } else if (t == "b") {
            if (hasV) { cell.type = CellType::Bool; cell.num = v == "1" ? 1 : 0; }
        } else if (t == "e") {
            // The error's text, such as "#N/A", goes into the string table, from which the writer
            // takes it back.
            if (hasV) { cell.type = CellType::Error; cell.idx = wb.internString(QString::fromStdString(v)); }
        } else if (!v.empty()) {
            // Reached for a plain number and for a type not named above. Type "d" holds an ISO
            // date as text and is turned into a serial number, as date cells are otherwise kept; a
            // date that cannot be read gives 0.
            cell.type = CellType::Number;
            if (t == "d") {
                QDateTime dt = QDateTime::fromString(QString::fromStdString(v), Qt::ISODate);
                cell.num = dt.isValid() ? dateToSerial(dt) : 0;
            } else {
                cell.num = svDouble(v, 0);
            }
        }
        storeIfStyled(cell);
    }

    // Adds the cell to the current row while keeping the row's cells sorted by column, one per
    // column. The lookup below and the order of cells in the saved file rest on that.
    void storeIfStyled(const Cell& cell) {
        // A blank cell with the default style says nothing and is dropped. A blank one with
        // another style is kept for its fill and borders.
        if (cell.type == CellType::Empty && cell.style == 0) return;
        auto& cells = row->cells;
        // In a file in the usual order the new column is beyond the last one and a plain append
        // does; the search is for the rest.
        if (!cells.empty() && cells.back().col >= cell.col) {
            // Out of order or repeated cells: keep the list sorted, the later one wins.
            auto it = std::lower_bound(cells.begin(), cells.end(), int(cell.col),
                                       [](const Cell& x, int c) { return x.col < c; });
            if (it != cells.end() && it->col == cell.col) *it = cell;
            else cells.insert(it, cell);
        } else {
            cells.push_back(cell);
        }
    }

    // Walks the tags between the ends of <sheetData>. The flags tell where it is: inCell between
    // <c> and </c>, inIs inside an inline string, inPhonetic inside its reading hints, whose text
    // must not be mixed into the cell's. Tags it does not know are passed over.
    void run(const char* b, const char* e) {
        XmlScanner sc(b, e);
        XmlScanner::Tag t;
        bool inCell = false, inIs = false, inPhonetic = false;
        while (sc.next(t)) {
            if (t.end) {
                // inIs is reset here too, so an inline string left open in one cell does not carry
                // over into the next.
                if (t.name == "c" && inCell) { finishCell(); inCell = false; inIs = false; }
                else if (t.name == "is") inIs = false;
                else if (t.name == "rPh") inPhonetic = false;
                else if (t.name == "row") row = nullptr;
                continue;
            }
            if (t.name == "row") {
                if (inCell) damaged(part + QStringLiteral(": строка внутри ячейки"));
                beginRow(t);
                // A self-closed row has no end tag to clear the pointer later, so it is cleared at
                // once; its height and style are already stored.
                if (t.selfClose) row = nullptr;
            } else if (t.name == "c") {
                if (inCell) damaged(part + QStringLiteral(": ячейка внутри ячейки"));
                // These views point into the sheet's data and not into the tag, so they stay good
                // when next() refills t for the cell's inner elements.
                ref = t.attr("r");
                sAttr = t.attr("s");
                tAttr = t.attr("t");
                v.clear(); f.clear(); inl.clear(); fType.clear(); fSi.clear();
                hasV = hasF = hasIs = false;
                // A self-closed cell, such as a blank one with a border, has no end tag to wait
                // for.
                if (t.selfClose) finishCell();
                else inCell = true;
            } else if (inCell && t.name == "v") {
                hasV = true;
                if (!t.selfClose) sc.readText(v);
            } else if (inCell && t.name == "f") {
                hasF = true;
                // Copied before the text is read; a shared formula's dependent cell usually has
                // these attributes and no text at all.
                fType.assign(t.attr("t"));
                fSi.assign(t.attr("si"));
                if (!t.selfClose) sc.readText(f);
            } else if (inCell && t.name == "is") {
                hasIs = true;
                inIs = !t.selfClose;
            } else if (inIs && t.name == "rPh") {
                inPhonetic = !t.selfClose;
            } else if (inIs && !inPhonetic && t.name == "t" && !t.selfClose) {
                // Appends, so the runs of a rich inline string join into one text.
                sc.readText(inl);
            }
        }
        // The data ended between <c> and </c>, so the last cell was not stored.
        if (inCell) damaged(part + QStringLiteral(": ячейка без конца"));
    }
};

// Fills one empty sheet from its part. The buffer data has to stay untouched until the cells are
// read, as the scanner works right in it. Damage in the cell data throws, while column and merge
// entries that make no sense are skipped.
void readSheet(Workbook& wb, Sheet& sh, std::string& data, const QString& part,
               const std::vector<QString>& sst, const std::vector<uint32_t>& xf, long long& cellBudget) {
    // The cells are read by a streaming scanner; the small rest of the part goes through pugixml.
    size_t cellsBegin = 0, cellsEnd = 0;
    std::string rest;
    const bool split = splitSheetData(data, cellsBegin, cellsEnd, rest);
    pugi::xml_document doc;
    // When the part was split, this parses rest in place and leaves data as it was. Otherwise data
    // itself is consumed, which is fine as there are no cells to stream from it.
    parseXml(doc, split ? rest : data, part);
    pugi::xml_node root = doc.document_element();
    if (!named(root, "worksheet")) damaged(part);
    // The counterpart of the reader's style() for attributes from pugixml. A negative number
    // becomes a huge size_t and so falls to style 0 with the out-of-range ones.
    auto style = [&](const pugi::xml_attribute& a) -> uint32_t {
        if (!a) return 0;
        size_t i = size_t(toInt(a.value()));
        return i < xf.size() ? xf[i] : 0;
    };
    if (pugi::xml_node f = child(root, "sheetFormatPr")) {
        if (auto a = f.attribute("defaultRowHeight")) sh.setDefaultRowHeightPt(std::clamp(toDouble(a.value(), 12.75), 0.0, 409.5));
        // A written default width goes before the base width, which is turned into a width only
        // when the former is missing.
        if (auto a = f.attribute("defaultColWidth")) sh.setDefaultColumnWidth(std::clamp(toDouble(a.value(), 9.140625), 0.0, 255.0));
        else if (auto b = f.attribute("baseColWidth")) {
            // Characters of the base width plus padding, rounded up to whole 8 pixels.
            const int px = int(std::clamp(toDouble(b.value(), 8), 0.0, 255.0) * 7 + 5);
            sh.setDefaultColumnWidth(widthPxToChars((px + 7) / 8 * 8));
        }
    }
    for (pugi::xml_node c = child(child(root, "cols"), "col"); c; c = c.next_sibling()) {
        if (!named(c, "col")) continue;
        long long mn = toInt(c.attribute("min").value(), 1), mx = toInt(c.attribute("max").value(), mn);
        if (mn < 1 || mn > kMaxCols) continue;
        // A max below min is raised to min and one past the last column is cut to it. The span is
        // then limited: min 5 with a max of 2000 is more than 1024 apart, so column 5 alone gets
        // the width and style.
        mx = std::clamp(mx, mn, (long long)kMaxCols);
        // A trailing "all remaining columns" style entry is common; keep it bounded.
        if (mx - mn > 1024) mx = mn;
        auto& cols = sh.colsMut();
        // Grows only, as column entries may come in any order and an earlier one may reach further
        // right.
        if (cols.size() < size_t(mx)) cols.resize(size_t(mx));
        for (long long i = mn; i <= mx; ++i) {
            Sheet::Col& col = cols[size_t(i - 1)];
            // -1 stands for a column without a width of its own; the writer goes by the sign.
            if (auto w = c.attribute("width")) col.width = std::clamp(toDouble(w.value(), -1), -1.0, 255.0);
            col.hidden = toBool(c.attribute("hidden"));
            col.style = style(c.attribute("style"));
        }
    }
    SheetDataReader reader{wb, sh, part, sst, xf, cellBudget};
    // The cells go straight into the sheet's rows, while the elements around them came from
    // pugixml.
    if (split) reader.run(data.data() + cellsBegin, data.data() + cellsEnd);
    for (pugi::xml_node m = child(child(root, "mergeCells"), "mergeCell"); m; m = m.next_sibling()) {
        if (!named(m, "mergeCell")) continue;
        CellRange cr;
        // A reference that cannot be read is skipped, and so is an area of a single cell, which
        // merges nothing.
        if (!parseRangeName(qs(m.attribute("ref").value()), cr)) continue;
        if (cr.c1 == cr.c2 && cr.r1 == cr.r2) continue;
        sh.merge(cr);  // an area overlapping an earlier one replaces it, as no application keeps both
    }
    PageSetup& ps = sh.pageSetup();
    if (pugi::xml_node pr = child(child(root, "sheetPr"), "pageSetUpPr")) ps.fitToPage = toBool(pr.attribute("fitToPage"));
    if (pugi::xml_node po = child(root, "printOptions")) {
        ps.centerHorizontally = toBool(po.attribute("horizontalCentered"));
        ps.gridLines = toBool(po.attribute("gridLines"));
    }
    if (pugi::xml_node pm = child(root, "pageMargins")) {
        // A margin missing from the file keeps the value PageSetup starts with, passed in as the
        // fallback.
        auto m = [&](const char* n, double d) { return std::clamp(toDouble(pm.attribute(n).value(), d), 0.0, 20.0); };
        ps.left = m("left", ps.left);
        ps.right = m("right", ps.right);
        ps.top = m("top", ps.top);
        ps.bottom = m("bottom", ps.bottom);
        ps.header = m("header", ps.header);
        ps.footer = m("footer", ps.footer);
    }
    if (pugi::xml_node pg = child(root, "pageSetup")) {
        // The numbers are clamped as long long before the cast, so an oversized one ends at the
        // limit and does not wrap round in int. The fallbacks are used when the attribute is
        // missing or unreadable.
        ps.paperSize = int(std::clamp(toInt(pg.attribute("paperSize").value(), 9), 1LL, 200LL));
        ps.landscape = std::strcmp(pg.attribute("orientation").value(), "landscape") == 0;
        ps.scale = int(std::clamp(toInt(pg.attribute("scale").value(), 100), 10LL, 400LL));
        ps.fitWidth = int(std::clamp(toInt(pg.attribute("fitToWidth").value(), 1), 0LL, 32767LL));
        ps.fitHeight = int(std::clamp(toInt(pg.attribute("fitToHeight").value(), 1), 0LL, 32767LL));
    }
}

// ---------------- writing ----------------

void esc(std::string& out, const QString& s) { appendXmlText(out, s); }

void escUtf8(std::string& out, std::string_view s) { appendXmlText(out, s); }

// Numbers as the shortest text that reads back as the same double; whole numbers as integers.
char* putNum(char* p, double v) {
    // An infinity or NaN has no number form in a cell, so it is written as 0.
    if (!std::isfinite(v)) v = 0;
    // Whole numbers below 1e15 go through the integer form: 1250.0 gives "1250", and 300000.0
    // cannot turn into an exponent form. Negative zero is left to the line below, since the cast
    // would lose its sign. The caller must give at least 32 bytes.
    if (v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v)))
        return std::to_chars(p, p + 24, (long long)v).ptr;
    return std::to_chars(p, p + 32, v).ptr;
}

void appendNum(std::string& out, double v) {
    char buf[40];
    out.append(buf, size_t(putNum(buf, v) - buf));
}

void appendInt(std::string& out, long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, size_t(r.ptr - buf));
}

// The inverse of the letters in parseRef, with a short way for A to Z. For col 27, c is 28: 27 %
// 26 = 1 gives B, then c is 27 / 26 = 1 and gives A. The letters come out last first, so they are
// copied back in reverse as "AB".
char* putCol(char* p, int col) {
    if (col < 26) {
        *p++ = char('A' + col);
        return p;
    }
    char tmp[4];
    int k = 0;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) tmp[k++] = char('A' + (c - 1) % 26);
    while (k > 0) *p++ = tmp[--k];
    return p;
}

// Takes 0-based numbers and writes the 1-based row: col 2, row 4 gives "C5".
void appendRef(std::string& out, int col, int row) {
    char buf[16];
    char* p = putCol(buf, col);
    p = std::to_chars(p, buf + sizeof buf, row + 1).ptr;
    out.append(buf, size_t(p - buf));
}

// The length is taken from the array type, less the closing zero, so a literal is copied with a
// size known to the compiler. Meant for literals: a buffer filled in part would be copied to its
// full size. The caller has made the room.
template <size_t N>
inline char* put(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

// Writes at most 6 bytes, the length of "&quot;". xmlText() counts on that when it reserves 6
// bytes for each input byte or UTF-16 unit.
inline char* putXmlByte(char* p, char ch) {
    switch (ch) {
    case '&': return put(p, "&amp;");
    case '<': return put(p, "&lt;");
    case '>': return put(p, "&gt;");
    case '"': return put(p, "&quot;");
    default:
        // control characters XML 1.0 does not allow are dropped
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r') *p++ = ch;
        return p;
    }
}

// Has to agree with putXmlByte: true for exactly the bytes that one copies unchanged. Bytes of
// 0x80 and above count as plain, so UTF-8 sequences pass in whole runs.
inline bool plainXmlByte(unsigned char ch) {
    return ch >= 0x20 ? ch != '&' && ch != '<' && ch != '>' && ch != '"' : ch == '\t' || ch == '\n' || ch == '\r';
}

// The text of a part as it is built. Literals and short fields are copied in place through put():
// std::string's append calls memcpy for every few bytes, which was most of the sheet's time.
class PartBuf {
public:
    PartBuf() = default;
    // The block comes from realloc, so it goes back through free. Copying is switched off below
    // because two owners would free it twice.
    ~PartBuf() { std::free(b_); }
    PartBuf(const PartBuf&) = delete;
    PartBuf& operator=(const PartBuf&) = delete;

    const char* data() const { return b_; }
    size_t size() const { return n_; }
    // Forgets the content and keeps the memory, which the next part then fills without growing
    // again.
    void clear() { n_ = 0; }
    // k is the room wanted beyond the present content, unlike std::string::reserve, which takes
    // the total. Growing moves the block, so a pointer from an earlier room() does not survive it.
    void reserve(size_t k) {
        if (cap_ - n_ < k) grow(k);
    }
    // At least k bytes free from the returned place on; commit() says how far they were used.
    char* room(size_t k) {
        reserve(k);
        return b_ + n_;
    }
    // p has to come from the latest room() call. Bytes written past the last commit are not part
    // of the content yet, and the next append would overwrite them.
    void commit(char* p) { n_ = size_t(p - b_); }

    template <size_t N>
    PartBuf& operator+=(const char (&s)[N]) {
        commit(put(room(N), s));
        return *this;
    }
    PartBuf& operator+=(char c) {
        reserve(1);
        b_[n_++] = c;
        return *this;
    }
    PartBuf& operator+=(std::string_view s) {
        reserve(s.size());
        std::memcpy(b_ + n_, s.data(), s.size());
        n_ += s.size();
        return *this;
    }
    PartBuf& operator+=(const std::string& s) { return *this += std::string_view(s); }

    // UTF-8 text with XML's entities; runs of plain bytes go in one copy.
    void xmlText(std::string_view s) {
        // Room for the worst case, a text made of quotes alone, is made once, so the loop needs no
        // checks. Just the bytes really written are committed.
        char* p = room(s.size() * 6);
        const char* i = s.data();
        const char* const e = i + s.size();
        while (i < e) {
            const char* run = i;
            while (i < e && plainXmlByte(static_cast<unsigned char>(*i))) ++i;
            std::memcpy(p, run, size_t(i - run));
            p += i - run;
            // The byte that ended the run is one that needs an entity or is dropped.
            if (i < e) p = putXmlByte(p, *i++);
        }
        commit(p);
    }
    // UTF-16 text as UTF-8 with XML's entities, without an intermediate copy. A lone surrogate
    // becomes U+FFFD, as QString::toUtf8 makes it.
    void xmlText(const QString& s) {
        const char16_t* i = reinterpret_cast<const char16_t*>(s.utf16());
        const char16_t* const e = i + s.size();
        // 6 bytes per unit cover each case: an entity takes up to 6, a character outside ASCII up
        // to 3, and a surrogate pair 4 for its two units.
        char* p = room(size_t(s.size()) * 6);
        while (i < e) {
            const char32_t u = *i++;
            if (u < 0x80) {
                if (plainXmlByte(static_cast<unsigned char>(u))) *p++ = char(u);
                else p = putXmlByte(p, char(u));
            } else if (u < 0x800) {
                *p++ = char(0xC0 | (u >> 6));
                *p++ = char(0x80 | (u & 0x3F));
            } else if (u >= 0xD800 && u < 0xDC00 && i < e && *i >= 0xDC00 && *i < 0xE000) {
                // Joins the pair and steps over its second half. For D83D DE00 this is 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600, written in four bytes.
                const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (char32_t(*i++) - 0xDC00);
                *p++ = char(0xF0 | (cp >> 18));
                *p++ = char(0x80 | ((cp >> 12) & 0x3F));
                *p++ = char(0x80 | ((cp >> 6) & 0x3F));
                *p++ = char(0x80 | (cp & 0x3F));
            } else {
                // A surrogate that gets here has no partner, as whole pairs were taken by the
                // branch above.
                const char32_t cp = (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u;
                *p++ = char(0xE0 | (cp >> 12));
                *p++ = char(0x80 | ((cp >> 6) & 0x3F));
                *p++ = char(0x80 | (cp & 0x3F));
            }
        }
        commit(p);
    }

private:
    void grow(size_t k) {
        // Doubles, so that many small appends cost few copies, but takes at least what is asked
        // for and 64 KiB. With 60000 of 65536 bytes used and 10000 wanted, the new size is 131072.
        const size_t cap = std::max({cap_ * 2, n_ + k, size_t(1) << 16});
        char* b = static_cast<char*>(std::realloc(b_, cap));
        // realloc leaves the old block alone when it fails, and b_ still holds it, so the
        // destructor frees it as usual.
        if (!b) throw std::bad_alloc();
        b_ = b;
        cap_ = cap;
    }

    char* b_ = nullptr;
    size_t n_ = 0, cap_ = 0;
};

// Eight digits with the alpha byte written as FF, whatever the stored colour has there; colorOf
// reads it back opaque too.
std::string hex(Argb c) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "FF%06X", unsigned(c & 0xFFFFFF));
    return buf;
}

// Null for no line; the caller then writes the side as an empty element.
const char* borderName(Border b) {
    switch (b) {
    case Border::Thin: return "thin";
    case Border::Medium: return "medium";
    case Border::Hair: return "hair";
    default: return nullptr;
    }
}

// The formats written by number instead of by text. Others give -1 and are declared in the file,
// dates among them, so the day-first text travels with the file and does not depend on how an
// application shows a built-in date.
int builtinId(const QString& f) {
    static const QHash<QString, int> ids = {
        {QStringLiteral("General"), 0}, {QStringLiteral("0"), 1},         {QStringLiteral("0.00"), 2},
        {QStringLiteral("#,##0"), 3},   {QStringLiteral("#,##0.00"), 4},  {QStringLiteral("0%"), 9},
        {QStringLiteral("0.00%"), 10},  {QStringLiteral("@"), 49}};
    return ids.value(f, -1);
}

// Only the styles in use are written, in order of first use (style 0 first): a workbook edited a
// lot holds many intermediate styles, and spreadsheet applications limit their number.
struct StyleMap {
    // UINT32_MAX marks a style not used so far. The two vectors are each other's inverse for the
    // styles in use.
    std::vector<uint32_t> remap;  // workbook style -> written index
    std::vector<uint32_t> order;  // written index -> workbook style
    // Gives the written number and assigns the next free one at first use: styles met in the order
    // 0, 7, 3 are written as 0, 1, 2. Calling it therefore changes the map, so it has to be called
    // just for styles that really go into the file.
    uint32_t operator()(uint32_t s) {
        // A number outside the table is written as the default style.
        if (s >= remap.size()) s = 0;
        uint32_t& m = remap[s];
        if (m == UINT32_MAX) { m = uint32_t(order.size()); order.push_back(s); }
        return m;
    }
};

// Needs the finished map, so it runs after the sheets are written. For each style in use it writes
// an xf, in the order of used.order, so an xf's position is the number the cells carry. Fonts,
// fills, borders and formats that repeat are written once and found again by a text key.
std::string stylesXml(const Workbook& wb, const StyleMap& used) {
    std::string fonts, fills, borders, xfs, numFmts;
    QHash<QString, int> fontIdx, fillIdx, borderIdx, fmtIdx;
    // Solid fills start at 2 because the two fills below must stand first in the table, and
    // declared formats start at 164, as lower numbers are kept for the built-in ones.
    int nFonts = 0, nFills = 2, nBorders = 0, nextFmt = 164;
    fills = "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    for (uint32_t styleIdx : used.order) {
        const CellStyle& s = wb.styleAt(styleIdx);
        // The key joins what goes into the font element; the three flags are packed in one number,
        // so bold with underline gives 1 | 4 = 5. A new property written to the element has to go
        // into the key as well, or differing fonts would share an entry.
        QString fk = s.fontName + u'|' + QString::number(s.fontSize) + u'|' + QString::number(int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2) + u'|' + QString::number(s.fontColor);
        int fi = fontIdx.value(fk, -1);
        if (fi < 0) {
            fi = nFonts++;
            fontIdx.insert(fk, fi);
            fonts += "<font>";
            if (s.bold) fonts += "<b/>";
            if (s.italic) fonts += "<i/>";
            if (s.underline) fonts += "<u/>";
            fonts += "<sz val=\"";
            appendNum(fonts, s.fontSize);
            fonts += "\"/><color rgb=\"" + hex(s.fontColor) + "\"/><name val=\"";
            esc(fonts, s.fontName);
            fonts += "\"/><family val=\"2\"/><charset val=\"204\"/></font>";
        }
        // 0 is the "none" fill, used for styles without a fill whatever colour they hold.
        int fl = 0;
        if (s.filled) {
            QString key = QString::number(s.fillColor);
            fl = fillIdx.value(key, -1);
            if (fl < 0) {
                fl = nFills++;
                fillIdx.insert(key, fl);
                fills += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + hex(s.fillColor) +
                         "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
            }
        }
        // Two bits for each side, so the keys stay distinct as long as the values of Border are
        // below 4.
        QString bk = QString::number(int(s.left) | int(s.right) << 2 | int(s.top) << 4 | int(s.bottom) << 6);
        int bi = borderIdx.value(bk, -1);
        if (bi < 0) {
            bi = nBorders++;
            borderIdx.insert(bk, bi);
            borders += "<border>";
            // The four sides are written even without a line, as empty elements, in the order the
            // format expects.
            auto edge = [&](const char* name, Border b) {
                const char* st = borderName(b);
                if (!st) { borders += std::string("<") + name + "/>"; return; }
                borders += std::string("<") + name + " style=\"" + st + "\"><color indexed=\"64\"/></" + name + ">";
            };
            edge("left", s.left);
            edge("right", s.right);
            edge("top", s.top);
            edge("bottom", s.bottom);
            borders += "<diagonal/></border>";
        }
        int nf = builtinId(s.numFmt);
        if (nf < 0) {
            nf = fmtIdx.value(s.numFmt, -1);
            if (nf < 0) {
                nf = nextFmt++;
                fmtIdx.insert(s.numFmt, nf);
                numFmts += "<numFmt numFmtId=\"" + std::to_string(nf) + "\" formatCode=\"";
                esc(numFmts, s.numFmt);
                numFmts += "\"/>";
            }
        }
        // fontId, fillId and borderId are positions in the tables built above. The apply flags are
        // left out for number 0, the entry the base style uses.
        xfs += "<xf numFmtId=\"" + std::to_string(nf) + "\" fontId=\"" + std::to_string(fi) + "\" fillId=\"" +
               std::to_string(fl) + "\" borderId=\"" + std::to_string(bi) + "\" xfId=\"0\"";
        if (nf) xfs += " applyNumberFormat=\"1\"";
        if (fi) xfs += " applyFont=\"1\"";
        if (fl) xfs += " applyFill=\"1\"";
        if (bi) xfs += " applyBorder=\"1\"";
        // Written only when something differs from General, Bottom and no wrapping, which is also
        // what readStyles assumes when the element is missing.
        const bool align = s.hAlign != HAlign::General || s.vAlign != VAlign::Bottom || s.wrap;
        if (align) {
            xfs += " applyAlignment=\"1\"><alignment";
            if (s.hAlign == HAlign::Left) xfs += " horizontal=\"left\"";
            else if (s.hAlign == HAlign::Center) xfs += " horizontal=\"center\"";
            else if (s.hAlign == HAlign::Right) xfs += " horizontal=\"right\"";
            if (s.vAlign == VAlign::Top) xfs += " vertical=\"top\"";
            else if (s.vAlign == VAlign::Center) xfs += " vertical=\"center\"";
            if (s.wrap) xfs += " wrapText=\"1\"";
            xfs += "/></xf>";
        } else {
            xfs += "/>";
        }
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // The sections follow the fixed order of the styles part. The strings were gathered apart
    // because each table states its count before its entries.
    if (!fmtIdx.isEmpty()) out += "<numFmts count=\"" + std::to_string(fmtIdx.size()) + "\">" + numFmts + "</numFmts>";
    out += "<fonts count=\"" + std::to_string(nFonts) + "\">" + fonts + "</fonts>";
    out += "<fills count=\"" + std::to_string(nFills) + "\">" + fills + "</fills>";
    out += "<borders count=\"" + std::to_string(nBorders) + "\">" + borders + "</borders>";
    // The one base style that xfId="0" of the entries refers to; the named style below points at
    // it too.
    out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    out += "<cellXfs count=\"" + std::to_string(used.order.size()) + "\">" + xfs + "</cellXfs>";
    out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
    out += "</styleSheet>";
    return out;
}

// The same number text as in the std::string version, written straight into the part; 40 bytes are
// more than putNum asks for.
void appendNum(PartBuf& out, double v) { out.commit(putNum(out.room(40), v)); }

// The package written into memory. Each part is built whole in part() and deflated in one call at
// the usual level of office files (libdeflate: files as small as other writers', faster than zlib).
class ZipWriter {
public:
    // A compressor that cannot be made ends the save at once, before a part is built. The
    // compressor is kept for all parts of the package.
    ZipWriter() : z_(libdeflate_alloc_compressor(kLevel)) {
        if (!z_) fail();
        out_.reserve(qsizetype(1) << 16);
    }
    ~ZipWriter() { libdeflate_free_compressor(z_); }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts a part: its content goes into part() until end().
    void begin(const char* name) {
        name_ = name;
        part_.clear();
    }
    PartBuf& part() { return part_; }
    // Compresses what has been gathered. The part's buffer is left as it is and is emptied by the
    // next begin().
    void end() { add(name_.c_str(), std::string_view(part_.data(), part_.size())); }
    void add(const char* name, std::string_view data) {
        // The offset is where the local header starts; finish() writes it into the directory, so
        // it is taken before the first byte goes out. The name is copied, so the caller's string
        // may go away after the call.
        entries_.push_back({name, 0, 0, 0, size_t(out_.size())});
        Entry& e = entries_.back();
        e.usize = data.size();
        e.crc = libdeflate_crc32(0, data.data(), data.size());
        put32(0x04034b50);
        put16(20);  // version needed: deflate
        put16(0);   // flags: normal deflate
        put16(8);   // deflate
        put16(0);   // 00:00
        put16(kDosDate);
        put32(0);   // crc and sizes, filled in below
        put32(0);
        put32(0);
        put16(uint16_t(e.name.size()));
        put16(0);
        out_.append(e.name.data(), qsizetype(e.name.size()));
        const size_t dataStart = size_t(out_.size());
        // The size that is enough for the worst case, so compression into out_ needs no second
        // buffer. The surplus is cut off again below.
        const size_t bound = libdeflate_deflate_compress_bound(z_, data.size());
        // Grows by half when more is needed, so that several parts in a row do not copy the whole
        // package each time.
        if (size_t(out_.capacity()) < dataStart + bound)
            out_.reserve(qsizetype(std::max(dataStart + bound, size_t(out_.capacity()) * 3 / 2)));
        out_.resize(qsizetype(dataStart + bound));  // not filled: the compressor writes it
        e.csize = libdeflate_deflate_compress(z_, data.data(), data.size(), out_.data() + dataStart, bound);
        // The compressor returns 0 when the result does not fit.
        if (e.csize == 0 && !data.empty()) fail();
        out_.resize(qsizetype(dataStart + e.csize));
        // The header fields have 32 bits and no wider form is written, so a larger size is refused
        // rather than cut.
        if (e.usize > 0xFFFFFFFFu || e.csize > 0xFFFFFFFFu || dataStart > 0xFFFFFFFFu) fail();
        // Fills in the zeros written above. The checksum stands 14 bytes into the header (4 for
        // the signature, five fields of 2), and the two sizes follow at 18 and 22.
        patch32(e.offset + 14, uint32_t(e.crc));
        patch32(e.offset + 18, uint32_t(e.csize));
        patch32(e.offset + 22, uint32_t(e.usize));
    }
    // Writes the directory, which repeats each part's name and sizes and tells where it starts,
    // and then the closing record. The package is moved out, so the writer is done after this
    // call.
    QByteArray finish() {
        const size_t dirStart = size_t(out_.size());
        for (const Entry& e : entries_) {
            put32(0x02014b50);
            put16(20);  // made by
            put16(20);  // needed
            put16(0);   // normal deflate
            put16(8);
            put16(0);
            put16(kDosDate);
            put32(uint32_t(e.crc));
            put32(uint32_t(e.csize));
            put32(uint32_t(e.usize));
            put16(uint16_t(e.name.size()));
            put16(0);  // extra
            put16(0);  // comment
            put16(0);  // disk
            put16(0);  // internal attributes
            put32(0);  // external attributes
            put32(uint32_t(e.offset));
            out_.append(e.name.data(), qsizetype(e.name.size()));
        }
        const size_t dirSize = size_t(out_.size()) - dirStart;
        // The closing record counts parts in 16 bits and places in 32. The directory itself is
        // included in the size by now.
        if (entries_.size() > 0xFFFF || size_t(out_.size()) > 0xFFFFFFFFu) fail();
        put32(0x06054b50);
        put16(0);
        put16(0);
        // The number of parts is written twice: those on this disk and those in total, the same
        // for a file in one piece.
        put16(uint16_t(entries_.size()));
        put16(uint16_t(entries_.size()));
        put32(uint32_t(dirSize));
        put32(uint32_t(dirStart));
        put16(0);
        return std::move(out_);
    }

private:
    static constexpr int kLevel = 6;
    // The DOS form packs the year since 1980, the month and the day: 0 * 512 + 1 * 32 + 2 = 34.
    // Being fixed, it makes no difference between two saves of the same workbook.
    static constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 2;  // 1980-01-02: a fixed stamp
    // What finish() has to know of a part already written: its checksum, both sizes and the place
    // of its local header.
    struct Entry {
        std::string name;
        uint32_t crc;
        size_t csize, usize, offset;
    };
    [[noreturn]] static void fail() { throw AppError(QStringLiteral("Не удалось собрать файл книги")); }
    // Zip fields are little-endian; the bytes are put out one by one, so the machine's own order
    // does not matter.
    void put16(uint16_t v) {
        out_ += char(v & 0xFF);
        out_ += char(v >> 8);
    }
    void put32(uint32_t v) {
        put16(uint16_t(v & 0xFFFF));
        put16(uint16_t(v >> 16));
    }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out_[qsizetype(at) + i] = char((v >> (8 * i)) & 0xFF);
    }

    libdeflate_compressor* z_;
    QByteArray out_;
    std::string name_;
    PartBuf part_;  // kept from one sheet to the next: its memory is already mapped
    std::vector<Entry> entries_;
};

// The sheet's part, built in the zip writer's current part.
void writeSheetXml(ZipWriter& zw, const Sheet& sh, bool selected, std::vector<uint32_t>& sstMap,
                   std::vector<uint32_t>& sstOrder, StyleMap& styles) {
    // sstMap, sstOrder and styles are shared by the sheets of one save. They give out numbers at
    // first use while the cells are written, and the strings and styles parts, built afterwards,
    // list their entries in that same order.
    const Workbook& wb = *sh.workbook();
    PartBuf& out = zw.part();
    {
        // Room for the usual markup of a row and its cells, so the part is not copied as it grows.
        size_t cells = 0;
        // An estimate, not a limit: 1000 rows of 10 cells reserve 4096 + 32000 + 400000 = 436096
        // bytes. A sheet that needs more still grows.
        for (const Sheet::Row& row : sh.rows()) cells += row.cells.size();
        out.reserve(4096 + sh.rows().size() * 32 + cells * 40);
    }
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    const PageSetup& ps = sh.pageSetup();
    // From here on the order of the elements is fixed by the format: sheetPr, dimension, views,
    // format, cols, sheetData, mergeCells, printOptions, pageMargins, pageSetup. A new one has to
    // go into its proper place.
    if (ps.fitToPage) out += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    int lastRow = sh.lastUsedRow(), lastCol = std::max(0, sh.lastUsedCol());
    std::string head = "<dimension ref=\"A1";
    // An empty sheet, or one with just A1 in use, keeps the plain "A1". With the last cell in C5
    // the reference becomes "A1:C5".
    if (lastRow > 0 || lastCol > 0) { head += ':'; appendRef(head, lastCol, std::max(0, lastRow)); }
    head += "\"/><sheetViews><sheetView workbookViewId=\"0\"";
    if (selected) head += " tabSelected=\"1\"";
    head += "/></sheetViews><sheetFormatPr defaultRowHeight=\"";
    appendNum(head, sh.defaultRowHeightPt());
    head += "\" defaultColWidth=\"";
    appendNum(head, sh.defaultColumnWidth());
    head += "\"/>";
    const auto& cols = sh.cols();
    std::string colXml;
    for (size_t i = 0; i < cols.size(); ++i) {
        const Sheet::Col& c = cols[i];
        // Columns that differ in nothing from the default are left out. The others get an element
        // each, with min and max both the 1-based number.
        if (c.width < 0 && c.style == 0 && !c.hidden) continue;
        colXml += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) + "\" width=\"";
        appendNum(colXml, c.width >= 0 ? c.width : sh.defaultColumnWidth());
        colXml += "\"";
        if (c.width >= 0) colXml += " customWidth=\"1\"";
        if (c.style) colXml += " style=\"" + std::to_string(styles(c.style)) + "\"";
        if (c.hidden) colXml += " hidden=\"1\"";
        colXml += "/>";
    }
    if (!colXml.empty()) head += "<cols>" + colXml + "</cols>";
    out += head;
    out += "<sheetData>";
    const auto& rows = sh.rows();
    const auto& formulas = sh.formulas();
    // Reused from formula to formula, so its memory is allocated few times.
    std::string ftext;
    // Markup of one cell apart from its formula and texts: tag, reference, style, type, number.
    constexpr size_t kCellRoom = 128;
    for (size_t r = 0; r < rows.size(); ++r) {
        const Sheet::Row& row = rows[r];
        // A row with nothing of its own is left out. The others carry their number, so the gaps do
        // not shift them.
        if (row.cells.empty() && row.height < 0 && !row.customFormat && !row.hidden) continue;
        char rowNo[16];
        // The row number is turned into digits once and copied into the reference of each of the
        // row's cells.
        const size_t rowLen = size_t(std::to_chars(rowNo, rowNo + sizeof rowNo, long(r) + 1).ptr - rowNo);
        // p is a cursor into the buffer's free room, and nothing counts as written until commit().
        // Between the two, out must not be appended to or grown, or the cursor would point at the
        // wrong place.
        char* p = out.room(kCellRoom);
        p = put(p, "<row r=\"");
        p = std::copy_n(rowNo, rowLen, p);
        *p++ = '"';
        if (row.height >= 0) { p = put(p, " ht=\""); p = putNum(p, row.height); p = put(p, "\" customHeight=\"1\""); }
        if (row.customFormat) {
            p = put(p, " s=\"");
            p = std::to_chars(p, p + 12, styles(row.style)).ptr;
            p = put(p, "\" customFormat=\"1\"");
        }
        if (row.hidden) p = put(p, " hidden=\"1\"");
        *p++ = '>';
        out.commit(p);
        for (const Cell& c : row.cells) {
            // New room for each cell, since the one before has used some up and its texts may have
            // moved the buffer.
            p = out.room(kCellRoom);
            p = put(p, "<c r=\"");
            p = putCol(p, c.col);
            p = std::copy_n(rowNo, rowLen, p);
            *p++ = '"';
            if (c.style) {
                p = put(p, " s=\"");
                p = std::to_chars(p, p + 12, styles(c.style)).ptr;
                *p++ = '"';
            }
            switch (c.type) {
            // A blank cell is here for its style, already written above.
            case CellType::Empty: p = put(p, "/>"); break;
            case CellType::Number:
                p = put(p, "><v>");
                p = putNum(p, c.num);
                p = put(p, "</v></c>");
                break;
            case CellType::Bool:
                p = put(p, " t=\"b\"><v>");
                *p++ = c.num != 0 ? '1' : '0';
                p = put(p, "</v></c>");
                break;
            case CellType::Error:
                // xmlText() takes room of its own and may move the buffer. So the markup before
                // the text is committed first, and the cursor is taken anew after it.
                out.commit(put(p, " t=\"e\"><v>"));
                out.xmlText(wb.stringAt(c.idx));
                p = put(out.room(8), "</v></c>");
                break;
            case CellType::Text: {
                // Strings get their number in the shared table when a cell first uses them;
                // strings of the workbook that no cell holds are thus not written.
                uint32_t& m = sstMap[c.idx];
                if (m == UINT32_MAX) { m = uint32_t(sstOrder.size()); sstOrder.push_back(c.idx); }
                p = put(p, " t=\"s\"><v>");
                p = std::to_chars(p, p + 12, m).ptr;
                p = put(p, "</v></c>");
                break;
            }
            case CellType::Formula: {
                const Sheet::Formula& f = formulas[c.idx];
                const Value& v = f.cached;
                // The type of a formula cell is that of its saved result. A number or a missing
                // result needs none.
                if (v.kind == Value::Str) p = put(p, " t=\"str\"");
                else if (v.kind == Value::Bool) p = put(p, " t=\"b\"");
                else if (v.kind == Value::Err) p = put(p, " t=\"e\"");
                out.commit(put(p, "><f>"));
                // A formula that still holds its text is written from it; otherwise the text is
                // made from the tokens.
                if (f.text.empty()) {
                    ftext.clear();
                    appendFormulaUtf8(ftext, f.toks);
                    out.xmlText(std::string_view(ftext));
                } else {
                    out.xmlText(std::string_view(f.text));
                }
                p = put(out.room(kCellRoom), "</f>");
                // A result of kind Empty gets no <v>, and fromData then takes the formula as one
                // still to be computed.
                if (v.kind == Value::Num) { p = put(p, "<v>"); p = putNum(p, v.num); p = put(p, "</v>"); }
                else if (v.kind == Value::Bool) { p = put(p, "<v>"); *p++ = v.num != 0 ? '1' : '0'; p = put(p, "</v>"); }
                else if (v.kind == Value::Str || v.kind == Value::Err) {
                    out.commit(put(p, "<v>"));
                    // The cell escapes are applied first and the XML entities after them; reading
                    // undoes them in the reverse order for a text result.
                    out.xmlText(escapeCellText(v.str));
                    p = put(out.room(8), "</v>");
                }
                p = put(p, "</c>");
                break;
            }
            }
            out.commit(p);
        }
        out += "</row>";
    }
    out += "</sheetData>";
    // The element is written only when there are areas, and its count has to match the entries.
    if (const std::vector<CellRange> merges = sh.merges(); !merges.empty()) {
        out += "<mergeCells count=\"" + std::to_string(merges.size()) + "\">";
        for (const CellRange& m : merges) {
            out += "<mergeCell ref=\"";
            out += rangeName(m).toStdString();
            out += "\"/>";
        }
        out += "</mergeCells>";
    }
    if (ps.centerHorizontally || ps.gridLines) {
        out += "<printOptions";
        if (ps.centerHorizontally) out += " horizontalCentered=\"1\"";
        if (ps.gridLines) out += " gridLines=\"1\"";
        out += "/>";
    }
    out += "<pageMargins left=\"";
    appendNum(out, ps.left);
    out += "\" right=\"";
    appendNum(out, ps.right);
    out += "\" top=\"";
    appendNum(out, ps.top);
    out += "\" bottom=\"";
    appendNum(out, ps.bottom);
    out += "\" header=\"";
    appendNum(out, ps.header);
    out += "\" footer=\"";
    appendNum(out, ps.footer);
    out += "\"/><pageSetup paperSize=\"" + std::to_string(ps.paperSize) + "\"";
    // Left out at 100, which is also what readSheet takes for a missing attribute. The page counts
    // are written only while fitting to pages is switched on.
    if (ps.scale != 100) out += " scale=\"" + std::to_string(ps.scale) + "\"";
    if (ps.fitToPage) out += " fitToWidth=\"" + std::to_string(ps.fitWidth) + "\" fitToHeight=\"" + std::to_string(ps.fitHeight) + "\"";
    if (ps.landscape) out += " orientation=\"landscape\"/>";
    else out += " orientation=\"portrait\"/>";
    out += "</worksheet>";
}

} // namespace

Workbook Workbook::fromFile(const QString& path) {
    QFile f(path);
    if (!f.exists()) throw AppError(QStringLiteral("Файл не найден: %1").arg(path));
    if (!f.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("Не удалось открыть файл %1").arg(path));
    // Tested before reading, so a file beyond 512 MiB is not loaded into memory at all.
    if (f.size() > qint64(512) * 1024 * 1024) throw AppError(QStringLiteral("Файл слишком велик: %1").arg(path));
    return fromData(f.readAll());
}

Workbook Workbook::fromData(const QByteArray& data) {
    // The signature of the OLE2 container. Both the old .xls and a password-protected .xlsx are
    // kept in one, and the first bytes do not tell which, so the message names both.
    if (data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        throw AppError(QStringLiteral("Файл в старом формате Excel 97-2003 (.xls) или защищён паролем; нужна книга .xlsx без пароля"));
    if (!data.startsWith(QByteArray("PK\x03\x04", 4)))
        throw AppError(QStringLiteral("Файл не является книгой Excel (.xlsx)"));
    const ZipPartsReader zip = openWorkbook(data);
    // The usual place, used when the package has no root relationships or none of the wanted type.
    std::string wbPath = "xl/workbook.xml";
    {
        std::string buf;
        if (zip.read("_rels/.rels", buf)) {
            pugi::xml_document doc;
            parseXml(doc, buf, QStringLiteral("_rels/.rels"));
            // Just the tail of the type is compared, as the part before it differs between
            // variants of the format. If several match, the last one is taken.
            for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling())
                if (named(r, "Relationship") && endsWith(r.attribute("Type").value(), "/officeDocument"))
                    wbPath = resolvePath("", r.attribute("Target").value());
        }
    }
    std::string wbXml;
    if (!zip.read(wbPath, wbXml)) throw AppError(QStringLiteral("Файл не является книгой Excel: нет части %1").arg(QString::fromStdString(wbPath)));
    auto rels = readRels(zip, wbPath);
    pugi::xml_document wdoc;
    parseXml(wdoc, wbXml, QString::fromStdString(wbPath));
    pugi::xml_node wroot = wdoc.document_element();
    if (!named(wroot, "workbook")) damaged(QString::fromStdString(wbPath));

    Workbook wb;
    // The sheets come from the file alone, so whatever a new workbook starts with is removed.
    wb.sheets_.clear();
    std::string stylesPath, sstPath;
    // These parts are recognised by words in their path and not by the relationship type. Either
    // may be missing: cells then have the default style, or there are no shared strings to refer
    // to.
    for (auto& [id, target] : rels) {
        if (target.find("styles") != std::string::npos && target.size() >= 4 && target.compare(target.size() - 4, 4, ".xml") == 0)
            stylesPath = target;
        if (target.find("sharedStrings") != std::string::npos) sstPath = target;
    }
    std::vector<QString> sst;
    {
        std::string buf;
        if (!sstPath.empty() && zip.read(sstPath, buf)) {
            pugi::xml_document doc;
            parseXml(doc, buf, QString::fromStdString(sstPath));
            // Empty strings are added as well, since cells refer to the entries by position.
            for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling())
                if (named(si, "si")) sst.push_back(textOf(si));
        }
    }
    // Read before the sheets, which turn their style numbers into the workbook's through this map.
    std::vector<uint32_t> xf = readStyles(wb, zip, stylesPath);
    // One budget for the whole workbook: each sheet takes its cells from what the earlier ones
    // have left.
    long long budget = kMaxCells;
    for (pugi::xml_node s = child(child(wroot, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (!named(s, "sheet")) continue;
        QString name = qs(s.attribute("name").value());
        // Sheets are looked up by name, so an empty name or one already taken is treated as
        // damage.
        if (name.isEmpty() || wb.sheetIndex(name) >= 0) damaged(QStringLiteral("имя листа \"%1\"").arg(name));
        std::string rid = attr(s, "id").value();
        auto it = rels.find(rid);
        // The sheet's part goes into a buffer the thread keeps: reading one workbook after another
        // then reuses memory already mapped instead of faulting in megabytes afresh each time.
        thread_local std::string partBuffer;
        std::string& data = partBuffer;
        // Runs at the end of each turn of the loop, also when readSheet throws. Above 32 MiB the
        // swap with an empty string frees the memory, which clear() would keep; a smaller buffer
        // stays for the next sheet.
        struct Release {
            std::string& b;
            ~Release() {
                if (b.capacity() > (size_t(32) << 20)) std::string().swap(b);  // a huge sheet's memory goes back
            }
        } release{data};
        if (it == rels.end() || !zip.read(it->second, data))
            throw AppError(QStringLiteral("В книге нет листа \"%1\"").arg(name));
        wb.sheets_.push_back(std::make_unique<Sheet>(&wb, name));
        const std::string state = s.attribute("state").value();
        // Both kinds of hidden sheet become one flag, so a "veryHidden" sheet is saved again as
        // "hidden".
        wb.sheets_.back()->setHidden(state == "hidden" || state == "veryHidden");
        readSheet(wb, *wb.sheets_.back(), data, QString::fromStdString(it->second), sst, xf, budget);
        wb.sheets_.back()->setDefaultRowHeightPt(wb.sheets_.back()->defaultRowHeightPt());
    }
    if (wb.sheets_.empty()) throw AppError(QStringLiteral("В книге нет ни одного листа"));
    if (pugi::xml_node v = child(child(wroot, "bookViews"), "workbookView"))
        wb.setActiveSheet(int(toInt(v.attribute("activeTab").value(), 0)));
    for (pugi::xml_node d = child(child(wroot, "definedNames"), "definedName"); d; d = d.next_sibling()) {
        if (!named(d, "definedName")) continue;
        DefinedName n;
        n.name = qs(d.attribute("name").value());
        // -1 stands for a name valid in the whole workbook. A name bound to a sheet number past
        // the last sheet is dropped below. This is read after the sheets because it needs their
        // count.
        n.localSheet = d.attribute("localSheetId") ? int(toInt(d.attribute("localSheetId").value(), -1)) : -1;
        if (n.localSheet >= wb.sheetCount()) continue;
        try {
            n.toks = parseFormula(qs(d.child_value()));
        } catch (const AppError&) {
            continue;  // a name we cannot read is dropped, not fatal
        }
        wb.names_.push_back(std::move(n));
    }
    return wb;
}

QByteArray Workbook::toData() {
    // Brings the formulas' results up to date first, since the cells are written together with
    // them.
    recalculate();
    ZipWriter zw;
    const int n = sheetCount();
    std::string ct = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                     "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                     "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    // The names sheet1.xml to sheetN.xml appear three times: here, in the workbook's relationships
    // and as the names of the zip parts. They have to agree.
    for (int i = 1; i <= n; ++i)
        ct += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
              ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    ct += "</Types>";
    zw.add("[Content_Types].xml", ct);
    zw.add("_rels/.rels",
           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
           "</Relationships>");
    std::string wx = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<bookViews><workbookView activeTab=\"" + std::to_string(active_) + "\"/></bookViews><sheets>";
    std::string wrels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < n; ++i) {
        wx += "<sheet name=\"";
        esc(wx, sheets_[size_t(i)]->name());
        // Sheet ids are numbered anew from 1, and the relationship ids rId1 to rIdN go with them;
        // the next two, N + 1 and N + 2, are the styles and the shared strings. With three sheets
        // the styles are rId4 and the strings rId5.
        wx += "\" sheetId=\"" + std::to_string(i + 1) + "\"";
        if (sheets_[size_t(i)]->hidden()) wx += " state=\"hidden\"";
        wx += " r:id=\"rId" + std::to_string(i + 1) + "\"/>";
        wrels += "<Relationship Id=\"rId" + std::to_string(i + 1) +
                 "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" +
                 std::to_string(i + 1) + ".xml\"/>";
    }
    wx += "</sheets>";
    if (!names_.empty()) {
        wx += "<definedNames>";
        for (const DefinedName& d : names_) {
            wx += "<definedName name=\"";
            esc(wx, d.name);
            wx += '"';
            if (d.localSheet >= 0) wx += " localSheetId=\"" + std::to_string(d.localSheet) + "\"";
            wx += '>';
            esc(wx, formulaText(d.toks));
            wx += "</definedName>";
        }
        wx += "</definedNames>";
    }
    wx += "<calcPr calcId=\"191029\"/></workbook>";
    wrels += "<Relationship Id=\"rId" + std::to_string(n + 1) +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId" + std::to_string(n + 2) +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>";
    zw.add("xl/workbook.xml", wx);
    zw.add("xl/_rels/workbook.xml.rels", wrels);
    // UINT32_MAX means a string has no written number yet; writeSheetXml gives the numbers out.
    std::vector<uint32_t> sstMap(strings_.size(), UINT32_MAX), sstOrder;
    StyleMap styleMap{std::vector<uint32_t>(styles_.size(), UINT32_MAX), {}};
    // Claims written number 0 for the default style before a sheet can claim it: cells without an
    // "s" attribute mean 0, and fromData makes the first entry the default again.
    styleMap(0);
    for (int i = 0; i < n; ++i) {
        std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        zw.begin(name.c_str());
        writeSheetXml(zw, *sheets_[size_t(i)], i == active_, sstMap, sstOrder, styleMap);
        zw.end();
    }
    // The styles and strings parts come after the sheets, because writing the sheets decides which
    // entries are in use and in what order.
    zw.add("xl/styles.xml", stylesXml(*this, styleMap));
    zw.begin("xl/sharedStrings.xml");
    PartBuf& sx = zw.part();
    sx += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    sx += std::to_string(sstOrder.size()) + "\" uniqueCount=\"" + std::to_string(sstOrder.size()) + "\">";
    for (uint32_t idx : sstOrder) {
        const QString& s = strings_[idx];
        // Spaces at either end of a text may be dropped by a reader unless the element asks to
        // keep them.
        bool keep = !s.isEmpty() && (s.front().isSpace() || s.back().isSpace());
        if (keep) sx += "<si><t xml:space=\"preserve\">";
        else sx += "<si><t>";
        sx.xmlText(escapeCellText(s));
        sx += "</t></si>";
    }
    sx += "</sst>";
    zw.end();
    return zw.finish();
}

void Workbook::save(const QString& path) {
    // The whole package is built in memory before the file is touched, so an error while building
    // it leaves an existing file at path as it was.
    QByteArray data = toData();
    fileutil::writeAtomic(path, data);
}

} // namespace vort::sheet
