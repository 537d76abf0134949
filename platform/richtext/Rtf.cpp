// RTF reader and writer over the flat model. The reader is a single pass with an explicit group
// stack (no recursion), bounded control-word and parameter lengths, and it skips every
// destination it does not know, so that any input ends in a document or an AppError.
#include "platform/richtext/RichModel.h"
#include "platform/richtext/RichText.h"
#include "platform/Errors.h"
#include "platform/TextCodec.h"

#include <QImage>
#include <QTextDocument>

#include <array>
#include <iconv.h>

namespace vort::richtext {

using namespace model;

namespace {

// Single-byte code page tables made once through iconv.
std::array<QChar, 256> makeTable(const char* cp) {
    // ASCII maps to itself and the upper half starts as U+FFFD, so a code page that iconv does not
    // know, or a byte without a character, still gives a usable entry.
    std::array<QChar, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = QChar(i < 128 ? i : 0xFFFD);
    iconv_t cd = iconv_open("UTF-16LE", cp);
    if (cd == iconv_t(-1))
        return t;
    for (int i = 128; i < 256; ++i) {
        char in = char(i);
        char16_t out[4] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        // Returns the converter to its initial state, so that a byte that failed cannot affect the
        // next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Success alone is not enough: ol below the full size shows that a character was really
        // written to out.
        if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol < sizeof out)
            t[i] = QChar(out[0]);
    }
    iconv_close(cd);
    return t;
}

// The tables are built on the first call and shared from then on. A code page other than 1252 and
// 1250 falls back to 1251.
const std::array<QChar, 256>& table(int codepage) {
    static const auto t1251 = makeTable("CP1251");
    static const auto t1252 = makeTable("CP1252");
    static const auto t1250 = makeTable("CP1250");
    switch (codepage) {
    case 1252: return t1252;
    case 1250: return t1250;
    default: return t1251;
    }
}

// Zero means the font names no code page of its own, and codepageOf then takes the document's.
int codepageOfCharset(int cs) {
    switch (cs) {
    case 0: return 1252;
    case 238: return 1250;
    case 204: return 1251;
    default: return 0;  // the document's
    }
}

enum class Dest { Text, FontTable, ColorTable, Skip, FldInst, StyleSheet, Pict };

// What a group may change and its closing brace must undo: an opening brace pushes a copy, a
// closing one takes it back. The paragraph's format is not here but in para_, so it outlives the
// group that set it.
struct State {
    Dest dest = Dest::Text;
    CharFmt fmt;
    int fontIndex = -1;
    int uc = 1;
    bool intbl = false;
    int side = 0;           // 0 the body, 1 the page header, 2 the page footer
    bool listText = false;  // inside a list number's text
};

struct Font {
    QString name;
    int codepage = 0;
};

// Text flows through addChar into pending_, flushText turns that into a run of para_, and endPara
// moves the paragraph to the blocks or to the current cell; endRow and flushTable gather cells
// into rows and a table block. The fields are not reset, so one object reads one document, and the
// bytes given to it must outlive it.
class RtfReader {
public:
    explicit RtfReader(const QByteArray& d) : data_(d) {}

    Doc read() {
        if (!data_.startsWith("{\\rtf"))
            throw AppError(QStringLiteral("Файл не является документом RTF."));
        stack_.reserve(64);
        State st;
        int pos = 0;
        const int n = int(data_.size());
        int skipChars = 0;  // characters still to skip after a \uN
        while (pos < n) {
            const char ch = data_[pos];
            if (ch == '{') {
                // The limit bounds the memory that a file made of opening braces could take.
                if (stack_.size() > 4096)
                    throw AppError(QStringLiteral("Документ RTF вложен слишком глубоко."));
                // The outer state is saved and st goes on as the inner group's copy.
                stack_.push_back(st);
                firstInGroup_ = true;
                starred_ = false;
                ++pos;
                skipChars = 0;
                continue;
            }
            if (ch == '}') {
                // Runs before the pop, because it compares the closing group with the one around
                // it, still on top of the stack.
                endGroup(st);
                // A closing brace with no group open ends the reading; what follows it is ignored.
                if (stack_.isEmpty()) {
                    ++pos;
                    break;
                }
                // The header's or footer's outermost group is closing: the group around it belongs
                // to the body. Inner groups inherit side and do not trigger this.
                if (st.side != 0 && stack_.last().side == 0)
                    endSide(st);
                st = stack_.takeLast();
                firstInGroup_ = false;
                ++pos;
                skipChars = 0;
                continue;
            }
            if (ch == '\\') {
                ++pos;
                if (pos >= n)
                    break;
                const char c = data_[pos];
                if (c == '\'') {
                    if (pos + 2 < n && isHex(data_[pos + 1]) && isHex(data_[pos + 2])) {
                        // For \'cf this is 12 * 16 + 15 = 207, which is U+041F in code page 1251
                        // but U+00CF in 1252, hence the lookup by the current font.
                        const int b = hexVal(data_[pos + 1]) * 16 + hexVal(data_[pos + 2]);
                        pos += 3;
                        if (skipChars > 0) {
                            --skipChars;
                            continue;
                        }
                        addChar(st, table(codepageOf(st))[b]);
                    } else {
                        // Without two hex digits only the apostrophe is dropped, and what follows
                        // is read as ordinary input.
                        pos += 1;
                    }
                    firstInGroup_ = false;
                    continue;
                }
                if (!isAlpha(c)) {
                    ++pos;
                    firstInGroup_ = false;
                    // A backslash before a line end is a paragraph mark, so it is obeyed even
                    // while fallback characters are being skipped.
                    if (skipChars > 0 && c != '\r' && c != '\n') {
                        --skipChars;
                        continue;
                    }
                    controlSymbol(st, c);
                    continue;
                }
                // Control word: letters, optional signed number, optional one blank.
                int s = pos;
                while (pos < n && isAlpha(data_[pos]) && pos - s < 32)
                    ++pos;
                const QByteArray word = data_.mid(s, pos - s);
                // The rest of an overlong word is consumed too, so that its letters do not turn up
                // as text and its parameter is still found.
                while (pos < n && isAlpha(data_[pos]))
                    ++pos;  // overlong words are cut
                bool hasParam = false;
                bool neg = false;
                long long param = 0;
                // A minus belongs to the parameter only when a digit follows; otherwise it stays
                // in the input as text.
                if (pos < n && data_[pos] == '-' && pos + 1 < n && isDigit(data_[pos + 1])) {
                    neg = true;
                    ++pos;
                }
                int digits = 0;
                while (pos < n && isDigit(data_[pos])) {
                    // Ten digits fit a long long with room to spare; further ones are consumed but
                    // not counted. The clamp below then makes the cast to int exact.
                    if (digits < 10)
                        param = param * 10 + (data_[pos] - '0');
                    ++digits;
                    ++pos;
                    hasParam = true;
                }
                if (neg)
                    param = -param;
                param = std::clamp<long long>(param, -2147483647LL, 2147483647LL);
                // One blank belongs to the control word as its end; a second one is text.
                if (pos < n && data_[pos] == ' ')
                    ++pos;
                if (skipChars > 0 && word != "u") {
                    // A control word counts as one character of the \uN fallback.
                    --skipChars;
                    firstInGroup_ = false;
                    continue;
                }
                const bool first = firstInGroup_;
                firstInGroup_ = false;
                if (word == "bin" && hasParam) {
                    // Raw bytes follow; they may hold braces and backslashes.
                    pos += int(std::clamp<long long>(param, 0, n - pos));
                    continue;
                }
                if (word == "u" && hasParam) {
                    int v = int(param);
                    if (v < 0)
                        v += 65536;
                    if (v >= 0 && v <= 0xFFFF)
                        addChar(st, QChar(char16_t(v)));
                    // Set even when the value was out of range, since the fallback characters
                    // follow all the same.
                    skipChars = st.uc;
                    continue;
                }
                controlWord(st, word, hasParam, int(param), first);
                continue;
            }
            ++pos;
            // Bare line ends only break up the RTF source and carry no text; they do not count as
            // fallback characters either.
            if (ch == '\r' || ch == '\n')
                continue;
            firstInGroup_ = false;
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            if (ch == '\t') {
                addChar(st, QLatin1Char('\t'));
                continue;
            }
            // Bytes above 127 may also stand unescaped and are decoded like \'hh.
            const unsigned char u = static_cast<unsigned char>(ch);
            addChar(st, u < 128 ? QChar(u) : table(codepageOf(st))[u]);
        }
        // Text after the last \par is a paragraph of its own; the last \par itself closes one.
        flushText();
        if (!para_.runs.isEmpty())
            endPara(st, false);
        flushTable();
        // The result holds at least one block, so an RTF file without text still gives an empty
        // paragraph.
        if (doc_.blocks.isEmpty())
            doc_.blocks.push_back({});
        return doc_;
    }

private:
    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static int hexVal(char c) {
        if (isDigit(c))
            return c - '0';
        return (c | 0x20) - 'a' + 10;
    }

    // The font's own code page comes first, so a Central European font can appear in a Cyrillic
    // document. Fonts without one, or not in the table, use that of \ansicpg.
    int codepageOf(const State& st) const {
        if (st.fontIndex >= 0) {
            auto it = fonts_.constFind(st.fontIndex);
            if (it != fonts_.constEnd() && it->codepage)
                return it->codepage;
        }
        return ansiCodepage_;
    }

    // Each decoded character passes here, and the group's destination decides where it collects.
    // The size limits drop the excess and let the reading go on.
    void addChar(State& st, QChar c) {
        // A list number is collected aside and joins the paragraph as a run when its group ends.
        if (st.dest == Dest::Text && st.listText) {
            if (listText_.size() < 64)
                listText_ += c;
            return;
        }
        switch (st.dest) {
        case Dest::StyleSheet:
            if (c == QLatin1Char(';')) {
                styleNames_[curStyle_] = styleName_.trimmed();
                styleName_.clear();
            } else if (styleName_.size() < 256) {
                styleName_ += c;
            }
            break;
        case Dest::Pict:
            // Keeps hex digits and passes over the blanks between them. The limit of 33554432
            // digits allows a picture of 16 MiB.
            if (isHex(char(c.unicode())) && pictHex_.size() < (32 << 20))
                pictHex_ += char(c.unicode());
            break;
        case Dest::Text:
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                return;
            pending_ += c;
            // One format serves all pending text, because setFmt and endGroup flush before the
            // format changes.
            pendingFmt_ = st.fmt;
            break;
        case Dest::FontTable:
            if (c == QLatin1Char(';')) {
                fonts_[curFont_].name = fontName_.trimmed();
                fontName_.clear();
            } else if (fontName_.size() < 256) {
                fontName_ += c;
            }
            break;
        case Dest::ColorTable:
            // A semicolon closes an entry. In "\colortbl ;\red255;" the first entry sets no
            // component and is stored as an invalid colour, meaning automatic, and the second is
            // red at index 1.
            if (c == QLatin1Char(';')) {
                if (colors_.size() < 4096)
                    colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
                red_ = green_ = blue_ = 0;
                colorSet_ = false;
            }
            break;
        case Dest::FldInst:
            if (fldInst_.size() < 4096)
                fldInst_ += c;
            break;
        case Dest::Skip:
            break;
        }
    }

    void flushText() {
        if (!pending_.isEmpty()) {
            para_.add(pending_, pendingFmt_);
            pending_.clear();
        }
    }

    // Characters already read must become a run in the old format before f changes it.
    void setFmt(State& st, const std::function<void(CharFmt&)>& f) {
        flushText();
        f(st.fmt);
    }

    void controlSymbol(State& st, char c) {
        switch (c) {
        case '\\': case '{': case '}':
            addChar(st, QLatin1Char(c));
            break;
        case '~':
            addChar(st, QChar(0x00A0));
            break;
        case '_':
            addChar(st, QChar(0x2011));
            break;
        // The star only sets a flag here. Treating the next word as the group's first lets
        // destinationWord see both the word and the star.
        case '*':
            if (st.dest == Dest::Text || st.dest == Dest::FontTable || st.dest == Dest::ColorTable ||
                st.dest == Dest::Pict || st.dest == Dest::StyleSheet)
                starred_ = true;
            firstInGroup_ = true;  // the destination's word follows
            break;
        case '\r': case '\n':
            endPara(st, false);
            break;
        default:
            break;  // \- (optional hyphen), \: and the rest
        }
    }

    // The whole word is compared, case included. Text in these groups is not part of the
    // document's flow and would show up as stray paragraphs if it were read.
    bool isSkippedDest(const QByteArray& w) const {
        static const QList<QByteArray> skip = {
            "info", "object", "headerl", "headerf",
            "footerl", "footerf", "footnote", "annotation", "listtable", "listoverridetable",
            "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
            "datastore", "bkmkstart", "bkmkend", "shp", "shpinst", "nonshppict", "pntxta",
            "pntxtb", "revtbl", "filetbl", "mmathPr", "docvar", "template", "title",
            "author", "operator", "comment", "doccomm", "keywords", "subject", "company", "fldtype",
            "atnid", "atnauthor", "xe", "tc", "txe", "private", "userprops", "pgdsctbl", "wgrffmtfilter",
            "ftnsep", "ftnsepc", "aftnsep", "aftnsepc", "mhtmltag", "htmltag", "background"};
        return skip.contains(w);
    }

    // The order matters: a group's first word may switch the destination, a skipped group then
    // ignores everything, the tables and pictures take their own words, and what is left formats
    // text.
    void controlWord(State& st, const QByteArray& w, bool hasParam, int p, bool first) {
        if (first && destinationWord(st, w))
            return;
        if (st.dest == Dest::Skip)
            return;
        if (destinationTableWord(st, w, hasParam, p))
            return;
        if (st.dest == Dest::FldInst)
            return;
        textWord(st, w, hasParam, p);
    }

    // A control word that opens a group: it may choose the group's destination. True when the word
    // is taken.
    bool destinationWord(State& st, const QByteArray& w) {
        const bool star = starred_;
        // The star holds for this one word, so it is cleared whichever way the word is taken.
        starred_ = false;
        if (w == "fonttbl") {
            st.dest = Dest::FontTable;
            return true;
        }
        if (w == "colortbl") {
            st.dest = Dest::ColorTable;
            return true;
        }
        if (w == "fldinst") {
            flushText();
            st.dest = Dest::FldInst;
            fldInst_.clear();
            return true;
        }
        if (w == "fldrslt") {
            // The text before the link must become a run before href changes.
            flushText();
            // The instruction group was read earlier in the same field and left its text in
            // fldInst_. The target sits in the group's state, so it ends with the result group.
            st.fmt.href = hyperlinkOf(fldInst_);
            if (st.fmt.href.isEmpty() && !fldInst_.trimmed().isEmpty())
                doc_.lossy = true;  // page numbers and other fields are kept as their last text
            return true;
        }
        if (w == "stylesheet") {
            st.dest = Dest::StyleSheet;
            return true;
        }
        // The word usually comes starred, so it has to be taken before the star test below would
        // skip the group.
        if (w == "shppict")
            return true;  // the picture inside is read
        if (w == "pict" && st.dest == Dest::Text) {
            flushText();
            st.dest = Dest::Pict;
            pictHex_.clear();
            pictType_.clear();
            // A picture need not state its size or scale, and those of an earlier one must not
            // carry over.
            pictW_ = pictH_ = 0;
            pictSX_ = pictSY_ = 100;
            return true;
        }
        if ((w == "header" || w == "headerr" || w == "footer" || w == "footerr") && st.dest == Dest::Text &&
            st.side == 0) {
            flushText();
            // The body is set aside and the blocks emptied, so that the header's paragraphs build
            // up through the same code as the body's. endSide puts the body back.
            savedBlocks_ = doc_.blocks;
            savedPara_ = para_;
            doc_.blocks.clear();
            // The header starts with a plain paragraph format, not the one the body had reached.
            para_ = Para();
            st.side = w.startsWith("header") ? 1 : 2;
            st.intbl = false;
            return true;
        }
        if ((w == "listtext" || w == "pntext") && st.dest == Dest::Text) {
            flushText();
            st.listText = true;  // the number's text is kept as text
            return true;
        }
        // These are dropped, so the document is marked as one that a save would not give back
        // whole.
        if ((w == "headerl" || w == "headerf" || w == "footerl" || w == "footerf" || w == "footnote" ||
             w == "object") &&
            st.dest == Dest::Text)
            doc_.lossy = true;
        // An unknown starred destination (\*\panose, \*\falt in the font table too) is skipped.
        if (isSkippedDest(w) || star) {
            st.dest = Dest::Skip;
            return true;
        }
        return false;
    }

    // A word inside the style sheet, a picture, the font table or the colour table. True when the
    // group is one of those.
    bool destinationTableWord(State& st, const QByteArray& w, bool hasParam, int p) {
        if (st.dest == Dest::StyleSheet) {
            if (w == "s" && hasParam) {
                // The number starts a new style entry, and the characters up to the semicolon form
                // its name.
                curStyle_ = p;
                styleName_.clear();
            }
            return true;
        }
        if (st.dest == Dest::Pict) {
            // The type is kept for endGroup, which takes only PNG and JPEG; "other" leads to the
            // lossy mark there.
            if (w == "pngblip" || w == "jpegblip")
                pictType_ = w;
            else if (w == "picwgoal" && hasParam)
                pictW_ = p;
            else if (w == "pichgoal" && hasParam)
                pictH_ = p;
            else if (w == "picscalex" && hasParam)
                pictSX_ = std::clamp(p, 1, 10000);
            else if (w == "picscaley" && hasParam)
                pictSY_ = std::clamp(p, 1, 10000);
            else if (w == "wmetafile" || w == "emfblip" || w == "macpict" || w == "dibitmap" || w == "wbitmap")
                pictType_ = "other";
            return true;
        }
        if (st.dest == Dest::FontTable) {
            // New font numbers are accepted up to 4096 entries, while fonts already known can
            // still be chosen after that.
            if (w == "f" && hasParam && (fonts_.contains(p) || fonts_.size() < 4096)) {
                curFont_ = p;
                // Creates the entry, so that it exists even if no name follows.
                fonts_[p];
                fontName_.clear();
            } else if (w == "fcharset" && hasParam) {
                fonts_[curFont_].codepage = codepageOfCharset(p);
            } else if (w == "cpg" && hasParam && (p == 1251 || p == 1252 || p == 1250)) {
                fonts_[curFont_].codepage = p;
            }
            return true;
        }
        if (st.dest == Dest::ColorTable) {
            // Setting one component is enough to make the entry a real colour; those not given
            // stay 0.
            if (w == "red") red_ = std::clamp(p, 0, 255), colorSet_ = true;
            else if (w == "green") green_ = std::clamp(p, 0, 255), colorSet_ = true;
            else if (w == "blue") blue_ = std::clamp(p, 0, 255), colorSet_ = true;
            return true;
        }
        return false;
    }

    // A word of the text: characters, character and paragraph formats, table marks.
    void textWord(State& st, const QByteArray& w, bool hasParam, int p) {
        // A switch without a parameter or with a nonzero one turns on, and zero turns off: \b and
        // \b1 against \b0.
        const bool on = !hasParam || p != 0;
        if (w == "par") {
            endPara(st, false);
        } else if (w == "cell") {
            endPara(st, true);
        } else if (w == "nestcell") {
            // The model has no tables inside cells, so the texts of a nested row are set apart by
            // tabs within the outer cell.
            addChar(st, QLatin1Char('\t'));
        } else if (w == "row") {
            endRow();
        } else if (w == "line") {
            addChar(st, QChar(0x2028));
        } else if (w == "tab") {
            addChar(st, QLatin1Char('\t'));
        } else if (w == "emdash") {
            addChar(st, QChar(0x2014));
        } else if (w == "endash") {
            addChar(st, QChar(0x2013));
        } else if (w == "bullet") {
            addChar(st, QChar(0x2022));
        } else if (w == "lquote") {
            addChar(st, QChar(0x2018));
        } else if (w == "rquote") {
            addChar(st, QChar(0x2019));
        } else if (w == "ldblquote") {
            addChar(st, QChar(0x201C));
        } else if (w == "rdblquote") {
            addChar(st, QChar(0x201D));
        } else if (w == "ansicpg" && hasParam) {
            if (p == 1251 || p == 1252 || p == 1250)
                ansiCodepage_ = p;
        } else if (w == "deff" && hasParam) {
            deff_ = p;
        } else if (w == "uc" && hasParam) {
            st.uc = std::clamp(p, 0, 10);
        } else if (w == "plain") {
            setFmt(st, [&](CharFmt& f) {
                // The link comes from the field around the text, not from its formatting, so a
                // reset inside a link must not lose it.
                const QString href = f.href;
                f = CharFmt();
                f.href = href;
            });
            // The font number goes as well, so that bytes are again decoded with the document's
            // code page.
            st.fontIndex = -1;
        } else if (w == "b") {
            setFmt(st, [&](CharFmt& f) { f.bold = on; });
        } else if (w == "i") {
            setFmt(st, [&](CharFmt& f) { f.italic = on; });
        } else if (w == "ulnone") {
            setFmt(st, [&](CharFmt& f) { f.underline = false; });
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth" || w == "uldash" ||
                   w == "ulwave") {
            setFmt(st, [&](CharFmt& f) { f.underline = on; });
        } else if (w == "fs" && hasParam) {
            // The unit is half a point: \fs21 gives 10.5, and the limits are 1 and 1638 points.
            setFmt(st, [&](CharFmt& f) { f.size = std::clamp(p, 2, 3276) / 2.0; });
        } else if (w == "f" && hasParam) {
            st.fontIndex = p;
            // A font number that is not in the table gives an empty name, which means the default
            // font.
            setFmt(st, [&](CharFmt& f) { f.font = fonts_.value(p).name; });
        } else if (w == "cf" && hasParam) {
            setFmt(st, [&](CharFmt& f) { f.color = colorAt(p); });
        } else if ((w == "cb" || w == "chcbpat" || w == "highlight") && hasParam) {
            setFmt(st, [&](CharFmt& f) { f.background = colorAt(p); });
        } else if (w == "pard") {
            if (st.listText)
                return;  // the list number's own group keeps the paragraph as it is
            flushText();
            para_.fmt = ParaFmt();
            st.intbl = false;
        } else if (w == "s" && hasParam) {
            const QString name = styleNames_.value(p).toLower();
            // Headings are known by the style's name, not its number: "heading 3" gives 3 from the
            // ninth character on. A name without a number there gives 0, an ordinary paragraph,
            // and levels above 6 become 6.
            if (name.startsWith(QStringLiteral("heading ")))
                para_.fmt.heading = std::clamp(name.mid(8).toInt(), 0, 6);
        } else if (w == "intbl") {
            st.intbl = true;
        } else if (w == "ql") {
            para_.fmt.align = Qt::AlignLeft;
        } else if (w == "qc") {
            para_.fmt.align = Qt::AlignHCenter;
        } else if (w == "qr") {
            para_.fmt.align = Qt::AlignRight;
        } else if (w == "qj") {
            para_.fmt.align = Qt::AlignJustify;
        } else if ((w == "li" || w == "lin") && hasParam) {
            para_.fmt.left = p;
        } else if ((w == "ri" || w == "rin") && hasParam) {
            para_.fmt.right = p;
        } else if (w == "fi" && hasParam) {
            para_.fmt.firstLine = p;
        } else if (w == "sb" && hasParam) {
            para_.fmt.before = p;
        } else if (w == "sa" && hasParam) {
            para_.fmt.after = p;
        } else if (w == "field") {
            // Drops the instruction of an earlier field, so that a result without its own
            // instruction does not inherit an old link.
            fldInst_.clear();
        }
    }

    // Index 0 is the automatic colour, and an index past the table is treated the same.
    QColor colorAt(int i) const { return i > 0 && i < colors_.size() ? colors_[i] : QColor(); }

    // Takes the first quoted part, so HYPERLINK "a" \o "b" gives a. Without quotes it is the first
    // word after the nine letters of the keyword, and without a closing quote the rest of the
    // text. An empty result means no link.
    static QString hyperlinkOf(const QString& inst) {
        const QString s = inst.trimmed();
        if (!s.startsWith(QStringLiteral("HYPERLINK"), Qt::CaseInsensitive))
            return {};
        const int q1 = s.indexOf(QLatin1Char('"'));
        if (q1 < 0)
            return s.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
        const int q2 = s.indexOf(QLatin1Char('"'), q1 + 1);
        return q2 < 0 ? s.mid(q1 + 1) : s.mid(q1 + 1, q2 - q1 - 1);
    }

    // Finishes what the closing group collected while st still holds its format and destination.
    // Groups nested in a list number or a picture inherit that role, so those two are completed
    // only when the enclosing group lies outside.
    void endGroup(State& st) {
        flushText();
        if (st.listText && (stack_.isEmpty() || !stack_.last().listText)) {
            // A list's number or bullet, as text before the paragraph's own.
            QString t = listText_.trimmed();
            listText_.clear();
            // A lone private-use character, or the middle dot, is a glyph number of a symbol font
            // and would look wrong in the text's own font.
            if (t.size() == 1 && (t.at(0).unicode() >= 0xF000 || t.at(0) == QChar(0xB7)))
                t = QString(QChar(0x2022));  // a Symbol-font bullet
            // A number whose text is blank adds nothing. Otherwise the blank parts it from the
            // text, and it takes the format of the enclosing group.
            if (!t.isEmpty())
                para_.add(t + QLatin1Char(' '), stack_.isEmpty() ? st.fmt : stack_.last().fmt);
        }
        // The last name may come without its semicolon; the group's end closes it.
        if (st.dest == Dest::StyleSheet && !styleName_.trimmed().isEmpty()) {
            styleNames_[curStyle_] = styleName_.trimmed();
            styleName_.clear();
        }
        if (st.dest == Dest::Pict && (stack_.isEmpty() || stack_.last().dest != Dest::Pict)) {
            const QByteArray bytes = QByteArray::fromHex(pictHex_);
            pictHex_.clear();
            // The declared type and the first bytes must agree. The size goes from twips to points
            // and is scaled: a goal of 2880 at 50 percent is 2880 / 20 * 0.5 = 72 points.
            if ((pictType_ == "pngblip" && bytes.startsWith("\x89PNG")) ||
                (pictType_ == "jpegblip" && bytes.startsWith("\xFF\xD8")))
                para_.addImage(bytes, pictW_ / 20.0 * pictSX_ / 100.0, pictH_ / 20.0 * pictSY_ / 100.0, st.fmt);
            else
                doc_.lossy = true;
        }
        if (st.dest == Dest::FontTable && !fontName_.trimmed().isEmpty()) {
            fonts_[curFont_].name = fontName_.trimmed();
            fontName_.clear();
        }
    }

    // Closes the paragraph and files it: in a table it joins the open cell, otherwise it becomes a
    // block. A cell mark counts as being in a table even when \intbl was not given.
    void endPara(State& st, bool cellEnd) {
        flushText();
        if (st.intbl || cellEnd) {
            cell_.paras.push_back(para_);
            if (cellEnd) {
                // A row keeps at most 64 cells here; the content of further ones is dropped.
                if (row_.cells.size() < 64)
                    row_.cells.push_back(cell_);
                cell_ = Cell();
            }
        } else {
            // The first paragraph outside a table ends it, and the table's block must come before
            // the paragraph's.
            flushTable();
            doc_.blocks.push_back({false, para_, {}});
        }
        // Only the runs go. The format stays for the next paragraph, as RTF keeps it until \pard.
        para_.runs.clear();
    }

    void endRow() {
        flushText();
        // Text not closed by a cell mark before the row's end still becomes the row's last cell.
        if (!cell_.paras.isEmpty() || !para_.runs.isEmpty()) {
            if (!para_.runs.isEmpty())
                cell_.paras.push_back(para_);
            para_.runs.clear();
            row_.cells.push_back(cell_);
            cell_ = Cell();
        }
        // A row mark without cells adds no row.
        if (!row_.cells.isEmpty())
            table_.push_back(row_);
        row_ = Row();
    }

    void flushTable() {
        // The file may stop, or body text begin, in the middle of a row; what was read of it is
        // kept as a row.
        if (!row_.cells.isEmpty() || !cell_.paras.isEmpty())
            endRow();
        if (!table_.isEmpty()) {
            Block b;
            b.isTable = true;
            b.rows = table_;
            doc_.blocks.push_back(b);
            table_.clear();
        }
    }

    // The header's or footer's group ends: its paragraphs go aside and the body goes on.
    void endSide(State& st) {
        flushText();
        // An unfinished last paragraph counts only if it has text, as at the end of the document.
        if (!para_.runs.isEmpty())
            endPara(st, false);
        flushTable();
        QVector<Para>& out = st.side == 1 ? doc_.header : doc_.footer;
        // The band is taken out before the body's blocks return to doc_. A later header group
        // replaces an earlier one.
        out = bandParagraphs(doc_.blocks);
        doc_.blocks = savedBlocks_;
        para_ = savedPara_;
    }

    const QByteArray& data_;
    QVector<State> stack_;
    QHash<int, QString> styleNames_;
    int curStyle_ = 0;
    QString styleName_;
    QByteArray pictHex_, pictType_;
    int pictW_ = 0, pictH_ = 0, pictSX_ = 100, pictSY_ = 100;
    QString listText_;
    QVector<Block> savedBlocks_;
    Para savedPara_;
    bool firstInGroup_ = false;
    bool starred_ = false;
    // Holds until \ansicpg names another of the three supported code pages.
    int ansiCodepage_ = 1251;
    int deff_ = 0;
    QHash<int, Font> fonts_;
    int curFont_ = 0;
    QString fontName_;
    QVector<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;
    QString fldInst_;
    QString pending_;
    CharFmt pendingFmt_;
    Para para_;
    Cell cell_;
    Row row_;
    QVector<Row> table_;
    Doc doc_;

public:
    // Meaningful only after read(), which fills the font table and deff_. Empty when the font is
    // not listed.
    QString defaultFontName() const { return fonts_.value(deff_).name; }
};

// Writer ---------------------------------------------------------------------------------------

class RtfWriter {
public:
    // The body and the bands are written to separate buffers first, because writing them is what
    // fills the font and colour tables. The tables must stand before the text in the file, so the
    // parts are joined at the end.
    QByteArray write(const Doc& d) {
        // Registered first so that it gets number 0, which \deff0 and each paragraph's \f0 refer
        // to.
        fontIndex(d.defaultFont);
        QByteArray body;
        for (const Block& b : d.blocks) {
            if (!b.isTable) {
                body += "\\pard\\plain";
                writePara(body, b.para, d);
                body += "\\par\n";
                continue;
            }
            // The widest row sets the grid, and shorter rows are filled up with empty cells, so
            // that the cell edges line up in all rows.
            int cols = 0;
            for (const Row& r : b.rows)
                cols = std::max<int>(cols, r.cells.size());
            if (cols == 0)
                continue;
            // The width in twips is shared equally, and \cellx takes right edges: three columns
            // end at 3200, 6400 and 9600.
            const int w = 9600 / cols;
            for (const Row& r : b.rows) {
                body += "\\trowd\\trgaph108";
                for (int c = 0; c < cols; ++c)
                    body += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                            "\\clbrdrr\\brdrs\\brdrw10\\cellx" + QByteArray::number(w * (c + 1));
                body += "\n";
                for (int c = 0; c < cols; ++c) {
                    const Cell cell = c < r.cells.size() ? r.cells[c] : Cell();
                    for (int i = 0; i < cell.paras.size(); ++i) {
                        body += "\\pard\\plain\\intbl";
                        writePara(body, cell.paras[i], d);
                        // Only between paragraphs: \cell itself closes the last one, and a \par
                        // before it would add an empty paragraph.
                        if (i + 1 < cell.paras.size())
                            body += "\\par\n";
                    }
                    if (cell.paras.isEmpty())
                        body += "\\pard\\plain\\intbl";
                    body += "\\cell\n";
                }
                body += "\\row\n";
            }
            // Leaves the table state, so that text after the table is not taken for another cell.
            body += "\\pard\n";
        }
        // The page header and footer: their fonts and colours join the tables before they are written.
        QByteArray sides;
        for (const auto& [word, paras] : {std::pair{"header", &d.header}, std::pair{"footer", &d.footer}}) {
            if (paras->isEmpty())
                continue;
            sides += QByteArray("{\\") + word;
            for (const Para& p : *paras) {
                sides += "\\pard\\plain";
                writePara(sides, p, d);
                sides += "\\par\n";
            }
            sides += "}\n";
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fcharset204 " + escape(fonts_[i]) + ";}";
        // The lone semicolon is entry 0, the automatic colour, so the listed colours count from 1
        // as colorIndex returns them.
        out += "}\n{\\colortbl ;";
        for (const QColor& c : colors_)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                   QByteArray::number(c.blue()) + ";";
        out += "}\n";
        // Style numbers equal heading levels, so writePara can write the level as the number; the
        // reader goes by the name "heading N".
        out += "{\\stylesheet{\\s0 Normal;}";
        for (int level = 1; level <= 6; ++level)
            out += "{\\s" + QByteArray::number(level) + "\\sbasedon0\\snext0 heading " + QByteArray::number(level) + ";}";
        out += "}\n";
        // An A4 page in twips with a left margin of 1 inch and the others half an inch.
        out += "\\paperw11906\\paperh16838\\margl1440\\margr720\\margt720\\margb720\n";
        out += sides;
        out += "\\f0\\fs" + QByteArray::number(int(d.defaultSize * 2 + 0.5)) + "\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    // A font's number is its place in the list, so entries are only appended; numbers already
    // written into the text stay true.
    int fontIndex(const QString& name) {
        int i = fonts_.indexOf(name);
        if (i < 0) {
            fonts_ << name;
            i = int(fonts_.size()) - 1;
        }
        return i;
    }
    int colorIndex(const QColor& c) {
        // Reduced to opaque RGB, since the colour table has no transparency; colours that differ
        // only in alpha share one entry.
        const QColor rgb = QColor(c.rgb());
        int i = colors_.indexOf(rgb);
        if (i < 0) {
            colors_ << rgb;
            i = int(colors_.size()) - 1;
        }
        return i + 1;
    }

    // Gives pure ASCII output. Tabs, breaks and hard spaces become control words, and other
    // control characters are dropped.
    static QByteArray escape(const QString& s) {
        static const auto& t = table(1251);
        QByteArray out;
        out.reserve(s.size());
        for (QChar ch : s) {
            const char16_t u = ch.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u == 0x2028 || u == '\n' || u == 0x2029) {
                out += "\\line ";
            } else if (u == 0x00A0) {
                out += "\\~";
            } else if (u < 0x20) {
                continue;
            } else if (u < 0x80) {
                out += char(u);
            } else {
                int b = -1;
                for (int i = 128; i < 256; ++i)
                    if (t[i] == ch) {
                        b = i;
                        break;
                    }
                if (b >= 0) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\'";
                    out += hex[b >> 4];
                    out += hex[b & 15];
                } else {
                    // RTF wants a signed 16-bit number, so U+F0B7 is written as -3913. A character
                    // beyond the basic plane goes out as its two surrogates, one after the other.
                    out += "\\u" + QByteArray::number(int(int16_t(u))) + "?";
                }
            }
        }
        return out;
    }

    static QByteArray picture(const Run& r) {
        QImage img;
        img.loadFromData(r.image);
        const bool jpeg = r.image.startsWith("\xFF\xD8");
        // Without a given size the picture is shown at 96 pixels per inch: 200 pixels are 150
        // points.
        const double wPt = r.width > 0 ? r.width : img.width() * 0.75;
        const double hPt = r.height > 0 ? r.height : img.height() * 0.75;
        // \picw and \pich are in pixels, the goal sizes in twips, 20 to a point.
        QByteArray out = QByteArray("{\\pict") + (jpeg ? "\\jpegblip" : "\\pngblip") + "\\picw" +
                         QByteArray::number(img.width()) + "\\pich" + QByteArray::number(img.height()) + "\\picwgoal" +
                         QByteArray::number(int(wPt * 20 + 0.5)) + "\\pichgoal" + QByteArray::number(int(hPt * 20 + 0.5)) +
                         "\n";
        const QByteArray hex = r.image.toHex();
        // Lines of 128 digits, 64 bytes each; readers pass over the line ends between them.
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + "\n";
        out += "}";
        return out;
    }

    // Expects the caller to have written \pard\plain, so only what differs from a fresh paragraph
    // is needed, and leaves the closing mark to the caller, since it may be \par or \cell.
    void writePara(QByteArray& out, const Para& p, const Doc& d) {
        if (p.fmt.heading > 0)
            out += "\\s" + QByteArray::number(std::clamp(p.fmt.heading, 1, 6));
        switch (p.fmt.align) {
        case Qt::AlignHCenter: out += "\\qc"; break;
        case Qt::AlignRight: out += "\\qr"; break;
        case Qt::AlignJustify: out += "\\qj"; break;
        default: out += "\\ql"; break;
        }
        if (p.fmt.left) out += "\\li" + QByteArray::number(p.fmt.left);
        if (p.fmt.right) out += "\\ri" + QByteArray::number(p.fmt.right);
        if (p.fmt.firstLine) out += "\\fi" + QByteArray::number(p.fmt.firstLine);
        if (p.fmt.before) out += "\\sb" + QByteArray::number(p.fmt.before);
        if (p.fmt.after) out += "\\sa" + QByteArray::number(p.fmt.after);
        // Gives an empty paragraph its height too. The blank ends the last control word, so that
        // text after it is not read as part of it.
        out += "\\f0\\fs" + QByteArray::number(int(d.defaultSize * 2 + 0.5)) + " ";
        for (int i = 0; i < p.runs.size(); ++i) {
            const Run& r = p.runs[i];
            if (!r.image.isEmpty()) {
                out += picture(r);
                continue;
            }
            // Each run gets a group of its own, so its properties end at the brace and need no
            // switching off.
            QByteArray props = "\\f" + QByteArray::number(fontIndex(r.fmt.font.isEmpty() ? d.defaultFont : r.fmt.font));
            // Half points, rounded: 10.5 gives int(21.5) = 21.
            props += "\\fs" + QByteArray::number(int((r.fmt.size > 0 ? r.fmt.size : d.defaultSize) * 2 + 0.5));
            if (r.fmt.bold) props += "\\b";
            if (r.fmt.italic) props += "\\i";
            if (r.fmt.underline) props += "\\ul";
            if (r.fmt.color.isValid()) props += "\\cf" + QByteArray::number(colorIndex(r.fmt.color));
            if (r.fmt.background.isValid()) {
                const QByteArray n = QByteArray::number(colorIndex(r.fmt.background));
                // Both words are written because programs differ in which of them they show as the
                // background.
                props += "\\chcbpat" + n + "\\cb" + n;
            }
            if (!r.fmt.href.isEmpty()) {
                // Consecutive runs of one link become one field.
                QByteArray text;
                int j = i;
                for (; j < p.runs.size() && p.runs[j].fmt.href == r.fmt.href; ++j) {
                    const Run& x = p.runs[j];
                    QByteArray xp = "\\f" + QByteArray::number(fontIndex(x.fmt.font.isEmpty() ? d.defaultFont : x.fmt.font));
                    xp += "\\fs" + QByteArray::number(int((x.fmt.size > 0 ? x.fmt.size : d.defaultSize) * 2 + 0.5));
                    if (x.fmt.bold) xp += "\\b";
                    if (x.fmt.italic) xp += "\\i";
                    if (x.fmt.underline) xp += "\\ul";
                    if (x.fmt.color.isValid()) xp += "\\cf" + QByteArray::number(colorIndex(x.fmt.color));
                    text += "{" + xp + " " + escape(x.text) + "}";
                }
                QString href = r.fmt.href;
                // A quote inside the target would end it early, as hyperlinkOf stops at the second
                // quote.
                href.replace(QLatin1Char('"'), QStringLiteral("%22"));
                out += "{\\field{\\*\\fldinst{HYPERLINK \"" + escape(href) + "\"}}{\\fldrslt{" + text + "}}}";
                // j is the first run after the link; the loop's own step moves on to it.
                i = j - 1;
                continue;
            }
            out += "{" + props + " " + escape(r.text) + "}";
        }
    }

    QStringList fonts_;
    QList<QColor> colors_;
};

} // namespace

void readRtf(const QByteArray& data, QTextDocument& doc) {
    RtfReader r(data);
    Doc d = r.read();
    // Asked after read(), since the table is empty before.
    const QString def = r.defaultFontName();
    if (!def.isEmpty())
        d.defaultFont = def;
    // Runs in the default font carry no font of their own.
    for (Block& b : d.blocks) {
        auto clean = [&](Para& p) {
            for (Run& run : p.runs)
                if (run.fmt.font == d.defaultFont)
                    run.fmt.font.clear();
        };
        clean(b.para);
        for (Row& row : b.rows)
            for (Cell& c : row.cells)
                for (Para& p : c.paras)
                    clean(p);
    }
    build(d, doc);
}

QByteArray writeRtf(const QTextDocument& doc) {
    // A fresh writer for each document, because its font and colour tables keep what they collect.
    return RtfWriter().write(extract(doc));
}

} // namespace vort::richtext
