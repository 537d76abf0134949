/*
 * Reads formula text into tokens, writes tokens back as text, adjusts the references in them and
 * computes their value. A single-pass parser builds the token list that the writers, the reference
 * shifters and the evaluator all work on. Tokens count rows and columns from zero, while text
 * counts rows from one. Bad syntax met while reading throws AppError, but trouble met while
 * evaluating comes back as an error value. Evaluation fetches cells through an EvalSource, and a
 * counter kept per thread bounds how deep it may nest.
 */
#include "workbook/Formula.h"

#include "platform/Errors.h"

#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <string>
#include <cmath>
#include <limits>

namespace vort::sheet {

namespace {

// The formula is cut to 200 characters so that a huge one does not swamp the message.
[[noreturn]] void formulaError(const QString& text, const QString& why) {
    throw AppError(QStringLiteral("Ошибка в формуле \"%1\": %2").arg(text.left(200), why));
}

// A name may start with one of these; digits, "." and "?" are accepted only further on, by
// isNameChar.
bool isLetter(QChar ch) { return ch.isLetter() || ch == u'_' || ch == u'\\'; }
bool isNameChar(QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch == u'.' || ch == u'\\' || ch == u'?'; }

// Parses "$A$1" inside [p, end); returns characters used or 0.
int scanRef(const QChar* p, const QChar* end, int& col, int& row, bool& absCol, bool& absRow) {
    // The result has three meanings: a positive length for an address, 0 for text that is not an
    // address, and -1 for a well-formed address outside the sheet. Callers must tell 0 from -1,
    // since the first may still be a name. The column and row are written only on success, the two
    // flags in every case.
    const QChar* s = p;
    absCol = absRow = false;
    if (s < end && *s == u'$') { absCol = true; ++s; }
    int c = 0, letters = 0;
    // A fourth letter is read only to find out that there are too many; "ABCD1" is then refused as
    // an address and left to be a name.
    while (s < end && letters < 4) {
        ushort u = s->unicode();
        if (u >= 'a' && u <= 'z') u -= 32;
        if (u < 'A' || u > 'Z') break;
        // Letters form a base-26 number whose digits run from 1 to 26. For "AB", c goes from 1 to
        // 1 * 26 + 2 = 28, which becomes zero-based column 27.
        c = c * 26 + (u - 'A' + 1);
        ++letters; ++s;
    }
    if (letters == 0 || letters > 3) return 0;
    if (s < end && *s == u'$') { absRow = true; ++s; }
    long long r = 0;
    int digits = 0;
    while (s < end && s->unicode() >= '0' && s->unicode() <= '9') {
        r = r * 10 + (s->unicode() - '0');
        // Capping the value keeps a very long run of digits from overflowing, and the capped value
        // is still above kMaxRows, so the range test below turns it down.
        if (r > kMaxRows * 10LL) r = kMaxRows * 10LL;
        ++digits; ++s;
    }
    if (digits == 0) return 0;
    if (s < end && isNameChar(*s)) return 0;  // a longer name such as "A1B"
    if (c > kMaxCols || r < 1 || r > kMaxRows) return -1;
    col = c - 1;
    row = int(r) - 1;
    return int(s - p);
}

// Decides whether a sheet name must stand in apostrophes when written. A name that starts with a
// digit, holds a character other than letters, digits, "_" and ".", or reads as a cell address
// such as "A1" needs them. An empty name means no prefix at all.
bool needsQuotes(const QString& sheet) {
    if (sheet.isEmpty()) return false;
    if (sheet.at(0).isDigit()) return true;
    for (QChar ch : sheet)
        if (!(ch.isLetterOrNumber() || ch == u'_' || ch == u'.')) return true;
    int c, r;
    return parseCellName(sheet, c, r);
}

void appendRef(QString& out, int col, int row, bool absCol, bool absRow) {
    if (absCol) out += u'$';
    out += columnName(col);
    if (absRow) out += u'$';
    out += QString::number(row + 1);
}

} // namespace

// The reverse of the letter loop in scanRef. Taking one away before each division is what makes up
// for the missing zero digit: column 27 gives c = 28, so "B" comes first, then c = 1 gives "A",
// and the buffer is read backwards as "AB". A negative column gives an empty string.
QString columnName(int col) {
    QChar buf[4];
    int n = 0;
    int c = col + 1;
    while (c > 0 && n < 4) {
        int m = (c - 1) % 26;
        buf[n++] = QChar(char16_t(u'A' + m));
        c = (c - 1) / 26;
    }
    QString s;
    s.reserve(n);
    while (n > 0) s += buf[--n];
    return s;
}

QString cellName(int col, int row) { return columnName(col) + QString::number(row + 1); }

// The whole text must be the address, so "A1+2" is refused although scanRef finds "A1" at its
// start. An address outside the sheet is refused as well. The column and row mean something only
// when the result is true.
bool parseCellName(const QString& s, int& col, int& row) {
    bool ac, ar;
    int n = scanRef(s.constData(), s.constData() + s.size(), col, row, ac, ar);
    return n > 0 && n == s.size();
}

// A range of one cell is written as a single address, without the colon. One flag fixes all parts:
// B2:C7 comes out as "$B$2:$C$7" when absolute is set.
QString rangeName(const CellRange& r, bool absolute) {
    QString out;
    appendRef(out, r.c1, r.r1, absolute, absolute);
    if (r.c1 != r.c2 || r.r1 != r.r2) {
        out += u':';
        appendRef(out, r.c2, r.r2, absolute, absolute);
    }
    return out;
}

// A single address gives a one-cell range. Corners given in any order are sorted, columns and rows
// apart, so "C2:A5" becomes A2:C5. When the result is false, r may already be partly filled and
// must not be used.
bool parseRangeName(const QString& s, CellRange& r) {
    int colon = s.indexOf(u':');
    if (colon < 0) {
        if (!parseCellName(s, r.c1, r.r1)) return false;
        r.c2 = r.c1;
        r.r2 = r.r1;
        return true;
    }
    if (!parseCellName(s.left(colon), r.c1, r.r1) || !parseCellName(s.mid(colon + 1), r.c2, r.r2))
        return false;
    if (r.c1 > r.c2) std::swap(r.c1, r.c2);
    if (r.r1 > r.r2) std::swap(r.r1, r.r2);
    return true;
}

bool sameSheetName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Gives the shortest text that reads back as the same double, with a decimal point whatever the
// locale is. Infinity and NaN have no spelling in a formula and become "0"; the test for zero also
// drops the sign of a negative zero.
QString numberText(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    if (v == 0) return QStringLiteral("0");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

namespace {

// Operators' texts, shared by every token that names them (no allocation per token).
const QString& operatorText(QChar first, QChar second) {
    static const QString plus = QStringLiteral("+"), minus = QStringLiteral("-"), times = QStringLiteral("*"),
                         divide = QStringLiteral("/"), power = QStringLiteral("^"), concat = QStringLiteral("&"),
                         eq = QStringLiteral("="), lt = QStringLiteral("<"), gt = QStringLiteral(">"),
                         le = QStringLiteral("<="), ge = QStringLiteral(">="), ne = QStringLiteral("<>");
    switch (first.unicode()) {
    case u'+': return plus;
    case u'-': return minus;
    case u'*': return times;
    case u'/': return divide;
    case u'^': return power;
    case u'&': return concat;
    case u'=': return eq;
    case u'<': return second == u'=' ? le : second == u'>' ? ne : lt;
    default: return second == u'=' ? ge : gt;
    }
}

// Number text as collected (decimal point): parsed without building a string when it is ASCII.
bool numberValue(const QChar* s, qsizetype n, double& out) {
    char buf[64];
    bool ascii = n < qsizetype(sizeof buf);
    for (qsizetype i = 0; ascii && i < n; ++i) {
        if (s[i].unicode() >= 0x80) ascii = false;
        else buf[i] = char(s[i].unicode());
    }
    if (ascii) {
        const auto r = std::from_chars(buf, buf + n, out);
        if (r.ec == std::errc() && r.ptr == buf + n) return true;
    }
    // Rare shapes (out of range, unusual digits) keep the library's verdict.
    bool ok = false;
    out = QString(s, n).toDouble(&ok);
    return ok;
}

// One pass over a formula's text; each kind of token has its own step.
class FormulaParser {
public:
    // Skips leading spaces and one "=", then looks ahead for a semicolon outside string literals.
    // This has to be known before the first number is read, because it decides what a comma inside
    // a function's arguments means. A doubled quote flips the flag twice and so leaves it
    // unchanged. The parser keeps pointers into the text, which must outlive it.
    FormulaParser(const QString& text, Tokens& toks) : text_(text), toks_(toks) {
        p_ = text.constData();
        end_ = p_ + text.size();
        while (p_ < end_ && p_->isSpace()) ++p_;
        if (p_ < end_ && *p_ == u'=') ++p_;
        // Text written the Russian way separates arguments by ";", and then "," is always decimal.
        bool quoted = false;
        for (const QChar* q = p_; q < end_; ++q) {
            if (*q == u'"') quoted = !quoted;
            else if (*q == u';' && !quoted) { semicolons_ = true; break; }
        }
    }

    // Each step moves p_ past what it has read, or throws. The order of the tests matters: a point
    // starts a number only before a digit, and only what no other step takes is tried as a
    // reference or a name.
    void run() {
        while (p_ < end_) {
            const QChar ch = *p_;
            if (ch.isSpace()) { ++p_; continue; }
            if (ch.isDigit() || (ch == u'.' && p_ + 1 < end_ && p_[1].isDigit())) number();
            else if (ch == u'"') stringLiteral();
            else if (ch == u'#') errorLiteral();
            else if (!punctuation(ch)) {
                if (ch == u'{' || ch == u'}') fail(QStringLiteral("массивы не поддерживаются"));
                refOrName(ch);
            }
        }
        if (!parens_.empty()) fail(QStringLiteral("не закрыта скобка"));
    }

private:
    [[noreturn]] void fail(const QString& why) const { formulaError(text_, why); }

    void push(FToken& t) { toks_.push_back(std::move(t)); }
    void push(TokKind kind) {
        toks_.emplace_back();
        toks_.back().kind = kind;
    }

    void number() {
        QVarLengthArray<QChar, 48> num;
        // A comma separates arguments only directly inside a function's parentheses and only when
        // the text has no semicolon outside strings. So "SUM(1,5)" has two arguments, "SUM(1,5;2)"
        // has 1.5 and 2, and "SUM((1,5))" has one, 1.5, because the inner parenthesis is a plain
        // one.
        const bool inArgs = !semicolons_ && !parens_.empty() && parens_.back();
        bool point = false;
        while (p_ < end_) {
            const QChar c = *p_;
            if (c.isDigit() || c == u'.') { point |= c == u'.'; num.append(c); ++p_; }
            else if (c == u',' && !inArgs && p_ + 1 < end_ && p_[1].isDigit() && !point) {
                num.append(u'.'); point = true; ++p_;
            } else if ((c == u'e' || c == u'E') && p_ + 1 < end_ &&
                       (p_[1].isDigit() || ((p_[1] == u'+' || p_[1] == u'-') && p_ + 2 < end_ && p_[2].isDigit()))) {
                // The character after "e" is taken together with it, so a sign there belongs to
                // the exponent and does not become an operator: "2e-3" is one number.
                num.append(c); num.append(p_[1]); p_ += 2;
            } else break;
        }
        FToken t;
        // "1:1" whole-row references are kept as names.
        if (p_ < end_ && (*p_ == u':' || isLetter(*p_))) {
            while (p_ < end_ && (isNameChar(*p_) || *p_ == u':' || *p_ == u'$')) num.append(*p_++);
            t.kind = TokKind::Name;
            t.text = QString(num.constData(), num.size());
            push(t);
            return;
        }
        if (!numberValue(num.constData(), num.size(), t.num)) fail(QStringLiteral("неверное число"));
        t.kind = TokKind::Number;
        push(t);
    }

    // A quote inside the literal is written twice, so the second quote has to be looked at before
    // the first can be taken as the end. The token holds the text with single quotes, and
    // formulaText doubles them again.
    void stringLiteral() {
        ++p_;
        QString s;
        bool closed = false;
        while (p_ < end_) {
            if (*p_ == u'"') {
                if (p_ + 1 < end_ && p_[1] == u'"') { s += u'"'; p_ += 2; continue; }
                ++p_; closed = true; break;
            }
            s += *p_++;
        }
        if (!closed) fail(QStringLiteral("незакрытая строка"));
        FToken t;
        t.kind = TokKind::String;
        t.text = s;
        push(t);
    }

    // Matching ignores case, but the token gets the spelling from the table, so "#n/a" is stored
    // as "#N/A".
    void errorLiteral() {
        static const char* const errs[] = {"#REF!", "#DIV/0!", "#VALUE!", "#NAME?", "#N/A", "#NUM!", "#NULL!"};
        const QStringView rest(p_, end_);
        for (const char* e : errs) {
            QLatin1String le(e);
            if (rest.startsWith(le, Qt::CaseInsensitive)) {
                FToken t;
                t.kind = TokKind::Error;
                t.text = QString(le);
                p_ += le.size();
                push(t);
                return;
            }
        }
        fail(QStringLiteral("неизвестная ошибка"));
    }

    // Parentheses, separators, percent and operators; false for anything else.
    bool punctuation(QChar ch) {
        if (ch == u'(') {
            // Whether the parenthesis opens an argument list is told by the token before it, so
            // this must run before the Open token is pushed. The stack drives the meaning of
            // commas in number().
            parens_.push_back(!toks_.empty() && toks_.back().kind == TokKind::Func);
            push(TokKind::Open);
        } else if (ch == u')') {
            if (parens_.empty()) fail(QStringLiteral("лишняя закрывающая скобка"));
            parens_.pop_back();
            push(TokKind::Close);
        } else if (ch == u',' || ch == u';') {
            // Both separators give the same token; formulaText writes it as a comma.
            push(TokKind::Sep);
        } else if (ch == u'%') {
            push(TokKind::Percent);
        } else if (ch == u'+' || ch == u'-' || ch == u'*' || ch == u'/' || ch == u'^' || ch == u'&' ||
                   ch == u'=' || ch == u'<' || ch == u'>') {
            const QChar next = p_ + 1 < end_ ? p_[1] : QChar();
            // Only "<=", ">=" and "<>" take two characters. The second is skipped here, the first
            // by the common step at the end.
            const bool two = (ch == u'<' || ch == u'>') && (next == u'=' || (ch == u'<' && next == u'>'));
            FToken t;
            t.kind = TokKind::Op;
            t.text = operatorText(ch, two ? next : QChar());
            push(t);
            if (two) ++p_;
        } else {
            return false;
        }
        ++p_;
        return true;
    }

    // A sheet prefix ("Лист1!" or "'Лист 1'!") before a reference or a name; empty when none.
    QString sheetPrefix(QChar ch) {
        QString sheet;
        if (ch == u'\'') {
            ++p_;
            bool closed = false;
            while (p_ < end_) {
                if (*p_ == u'\'') {
                    if (p_ + 1 < end_ && p_[1] == u'\'') { sheet += u'\''; p_ += 2; continue; }
                    ++p_; closed = true; break;
                }
                sheet += *p_++;
            }
            if (!closed || p_ >= end_ || *p_ != u'!') fail(QStringLiteral("неверное имя листа"));
            ++p_;
        } else if (isLetter(ch) || ch == u'$') {
            const QChar* q = p_;
            while (q < end_ && (isNameChar(*q) || *q == u'$')) ++q;
            if (q < end_ && *q == u'!') {
                sheet = QString(p_, int(q - p_));
                p_ = q + 1;
            }
        } else {
            fail(QStringLiteral("недопустимый символ \"%1\"").arg(ch));
        }
        return sheet;
    }

    // A cell or a range ("A1", "$B$2:C7"); false when the text there is not one.
    bool reference(const QString& sheet) {
        int col, row;
        bool ac, ar;
        const int n = scanRef(p_, end_, col, row, ac, ar);
        if (n < 0) fail(QStringLiteral("адрес за пределами листа"));
        // Text that scans as an address but has "(" right after it is a function's name. Nothing
        // has been consumed yet, so the caller can read it again as a word.
        if (n == 0 || (p_ + n < end_ && p_[n] == u'(')) return false;
        FToken t;
        t.kind = TokKind::Ref;
        t.c1 = t.c2 = col;
        t.r1 = t.r2 = row;
        // Bits 1 and 2 fix the column and row of the first corner, bits 4 and 8 those of the
        // second. "$B$2:C$7" gives 1 + 2 + 8 = 11. The shifters and writers test the same bits.
        t.abs = uint8_t((ac ? 1 : 0) | (ar ? 2 : 0));
        t.sheet = sheet;
        p_ += n;
        if (p_ < end_ && *p_ == u':') {
            int col2, row2;
            bool ac2, ar2;
            const int n2 = scanRef(p_ + 1, end_, col2, row2, ac2, ar2);
            if (n2 < 0) fail(QStringLiteral("адрес за пределами листа"));
            // When no address follows the colon, the colon is left unread. The main loop then
            // meets it as a character that can start nothing, and the formula is refused.
            if (n2 > 0) {
                t.kind = TokKind::Range;
                t.c2 = col2;
                t.r2 = row2;
                t.abs |= uint8_t((ac2 ? 4 : 0) | (ar2 ? 8 : 0));
                p_ += 1 + n2;
            }
        }
        push(t);
        return true;
    }

    // Sheet prefix, reference, range, function or name.
    void refOrName(QChar ch) {
        const QString sheet = sheetPrefix(ch);
        if (p_ < end_ && *p_ == u'#') {  // Лист1!#REF!
            if (!QStringView(p_, end_).startsWith(QLatin1String("#REF!"), Qt::CaseInsensitive))
                fail(QStringLiteral("неверная ссылка"));
            FToken t;
            t.kind = TokKind::Error;
            t.text = QStringLiteral("#REF!");
            p_ += 5;
            push(t);
            return;
        }
        if (reference(sheet)) return;
        QString word;
        while (p_ < end_ && (isNameChar(*p_) || *p_ == u'$' || *p_ == u':')) word += *p_++;
        if (word.isEmpty()) fail(QStringLiteral("недопустимый символ \"%1\"").arg(*p_));
        FToken t;
        if (!sheet.isEmpty()) {
            t.kind = TokKind::Name;
            // A name with a sheet keeps the prefix inside its text, quoted again where needed,
            // because the apostrophes were removed while reading. Only Ref and Range tokens carry
            // the sheet in a field of its own.
            t.text = (needsQuotes(sheet) ? u'\'' + QString(sheet).replace(u'\'', QLatin1String("''")) + u'\'' : sheet) + u'!' + word;
        } else if (p_ < end_ && *p_ == u'(') {
            // The parenthesis is tested before TRUE and FALSE, so "TRUE(" is a function. Upper
            // case is needed because the evaluator compares names exactly.
            t.kind = TokKind::Func;
            t.text = word.toUpper();
        } else if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                   word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
            t.kind = TokKind::Bool;
            t.num = word.size() == 4 ? 1 : 0;
        } else {
            t.kind = TokKind::Name;
            t.text = word;
        }
        push(t);
    }

    const QString& text_;
    Tokens& toks_;
    const QChar* p_;
    const QChar* end_;
    std::vector<bool> parens_;  // true: a function's argument list
    bool semicolons_ = false;
};

} // namespace

Tokens parseFormula(const QString& textIn) {
    // Tokens gather in a buffer kept by the thread and are then moved into a vector of their exact
    // size: a sheet holds thousands of formulas, and each costs one allocation.
    thread_local Tokens scratch;
    // Parsing can throw and leave tokens behind, so the buffer is emptied before use as well as
    // after it.
    scratch.clear();
    FormulaParser(textIn, scratch).run();
    Tokens toks(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
    scratch.clear();
    return toks;
}

// Writes no leading "=" and puts a comma between arguments, whichever separator was typed. Text
// made of tokens in an unusual order may be read differently; textReadsBack finds such cases.
QString formulaText(const Tokens& toks) {
    QString out;
    out.reserve(int(toks.size()) * 4);
    for (const FToken& t : toks) {
        switch (t.kind) {
        case TokKind::Number: out += numberText(t.num); break;
        case TokKind::String: out += u'"' + QString(t.text).replace(u'"', QLatin1String("\"\"")) + u'"'; break;
        case TokKind::Bool: out += t.num != 0 ? QLatin1String("TRUE") : QLatin1String("FALSE"); break;
        case TokKind::Error: case TokKind::Func: case TokKind::Op: case TokKind::Name: out += t.text; break;
        case TokKind::Ref:
        case TokKind::Range:
            if (!t.sheet.isEmpty()) {
                if (needsQuotes(t.sheet)) out += u'\'' + QString(t.sheet).replace(u'\'', QLatin1String("''")) + u'\'';
                else out += t.sheet;
                out += u'!';
            }
            appendRef(out, t.c1, t.r1, t.abs & 1, t.abs & 2);
            if (t.kind == TokKind::Range) {
                out += u':';
                appendRef(out, t.c2, t.r2, t.abs & 4, t.abs & 8);
            }
            break;
        case TokKind::Open: out += u'('; break;
        case TokKind::Close: out += u')'; break;
        case TokKind::Sep: out += u','; break;
        case TokKind::Percent: out += u'%'; break;
        }
    }
    return out;
}

// Gives the same text as formulaText, but writes numbers, unprefixed references and punctuation
// straight into the UTF-8 string without temporary strings. The other tokens go through
// formulaText one at a time, so a change to how a token is written there must be repeated here for
// the kinds handled directly.
void appendFormulaUtf8(std::string& out, const Tokens& toks) {
    char buf[32];
    auto ref = [&](int col, int row, bool absCol, bool absRow) {
        if (absCol) out += '$';
        char letters[4];
        int n = 0;
        for (int c = col + 1; c > 0 && n < 4; c = (c - 1) / 26) letters[n++] = char('A' + (c - 1) % 26);
        while (n > 0) out += letters[--n];
        if (absRow) out += '$';
        auto r = std::to_chars(buf, buf + sizeof buf, row + 1);
        out.append(buf, size_t(r.ptr - buf));
    };
    for (const FToken& t : toks) {
        switch (t.kind) {
        case TokKind::Number: {
            if (!std::isfinite(t.num) || t.num == 0) { out += '0'; break; }
            auto r = std::to_chars(buf, buf + sizeof buf, t.num);
            out.append(buf, size_t(r.ptr - buf));
            break;
        }
        case TokKind::Ref:
        case TokKind::Range:
            if (!t.sheet.isEmpty()) {  // rare: written the slow, careful way
                out += formulaText(Tokens{t}).toStdString();
                break;
            }
            ref(t.c1, t.r1, t.abs & 1, t.abs & 2);
            if (t.kind == TokKind::Range) {
                out += ':';
                ref(t.c2, t.r2, t.abs & 4, t.abs & 8);
            }
            break;
        case TokKind::Open: out += '('; break;
        case TokKind::Close: out += ')'; break;
        case TokKind::Sep: out += ','; break;
        case TokKind::Percent: out += '%'; break;
        default: out += formulaText(Tokens{t}).toStdString(); break;
        }
    }
}

// Looks for token sequences whose written text parseFormula would split or understand in another
// way, and answers false on the first one. Such lists can arise when tokens do not come from
// parsed text. The checks mirror the parser's rules, including its stack of argument lists, and
// must follow any change to them.
bool textReadsBack(const Tokens& toks) {
    auto operand = [](TokKind k) {
        return k == TokKind::Number || k == TokKind::String || k == TokKind::Bool || k == TokKind::Error ||
               k == TokKind::Ref || k == TokKind::Range || k == TokKind::Name || k == TokKind::Func;
    };
    std::vector<bool> parens;  // true: a function's argument list
    for (size_t i = 0; i < toks.size(); ++i) {
        const FToken& t = toks[i];
        const FToken* prev = i ? &toks[i - 1] : nullptr;
        switch (t.kind) {
        case TokKind::Open:
            if (prev && operand(prev->kind) && prev->kind != TokKind::Func) return false;  // "A1 (" would read as a function
            parens.push_back(prev && prev->kind == TokKind::Func);
            break;
        case TokKind::Close:
            if (!parens.empty()) parens.pop_back();
            break;
        case TokKind::Sep:
            // Outside an argument list "1,5" would come back as the number 1.5 and not as two
            // numbers.
            if (parens.empty() || !parens.back()) return false;  // "," there would be a decimal comma
            break;
        case TokKind::Op:
            if (!prev && t.text == u'=') return false;  // a leading "=" is taken as the formula's mark
            // A name such as "300e" before "+5" would read as an exponent.
            if (prev && prev->kind == TokKind::Name && (prev->text.endsWith(u'e') || prev->text.endsWith(u'E')) &&
                (t.text == u'+' || t.text == u'-'))
                return false;
            // "<" then "=" would join into one operator.
            if (prev && prev->kind == TokKind::Op && (prev->text == u'<' || prev->text == u'>') &&
                (t.text.startsWith(u'=') || t.text.startsWith(u'>')))
                return false;
            break;
        case TokKind::Name:
            // A name read after an empty sheet prefix ("''!0.5") may read back as something else.
            if (prev && operand(prev->kind)) return false;
            try {
                // A name can hold many shapes, so it is simply parsed by itself and must give one
                // Name with the same text. "A1" stored as a name fails this, since it comes back
                // as a reference.
                const Tokens alone = parseFormula(t.text);
                if (alone.size() != 1 || alone[0].kind != TokKind::Name || alone[0].text != t.text) return false;
            } catch (const AppError&) {
                return false;
            }
            break;
        case TokKind::Func: {
            if (i + 1 >= toks.size() || toks[i + 1].kind != TokKind::Open) return false;
            // Read back as a function only when it starts as a word does ("''!1(" would not).
            if (t.text.isEmpty() || !(isLetter(t.text.front()) || t.text.front() == u'$')) return false;
            for (QChar ch : t.text)
                if (!(isNameChar(ch) || ch == u'$' || ch == u':')) return false;
            if (prev && operand(prev->kind)) return false;
            break;
        }
        default:
            if (prev && operand(prev->kind)) return false;  // two operands would run together
            break;
        }
    }
    return true;
}

// Adjusts references after rows or columns were inserted (count above zero) or deleted (count
// below zero) at zero-based index at. Fixed "$" parts move as well, because the cells themselves
// have moved. The result tells whether some token changed, so that the caller can keep the old
// text otherwise.
bool shiftRefs(Tokens& toks, bool ownIsChanged, const QString& changedSheet, bool byRows, int at,
               int count) {
    bool changed = false;
    const int limit = byRows ? kMaxRows : kMaxCols;
    for (FToken& t : toks) {
        if (t.kind != TokKind::Ref && t.kind != TokKind::Range) continue;
        // A reference without a sheet name points to the formula's own sheet, so ownIsChanged
        // answers for it; a named one is compared with the changed sheet.
        if (t.sheet.isEmpty() ? !ownIsChanged : !sameSheetName(t.sheet, changedSheet)) continue;
        int& a = byRows ? t.r1 : t.c1;
        int& b = byRows ? t.r2 : t.c2;
        if (count > 0) {
            // An end at or after the insertion point moves, one before it stays. Two rows inserted
            // at index 4 turn A3:A10 (indexes 2 to 9) into A3:A12, while A1:A3 is untouched.
            int na = a >= at ? a + count : a;
            int nb = b >= at ? b + count : b;
            if (nb >= limit) {  // pushed off the sheet
                if (na >= limit) { t = FToken{TokKind::Error, 0, 0, 0, 0, 0, 0, QStringLiteral("#REF!"), {}}; changed = true; continue; }
                // A range that still begins on the sheet is cut at the last row or column; only
                // one that starts beyond it becomes #REF!.
                nb = limit - 1;
            }
            if (na != a || nb != b) { a = na; b = nb; changed = true; }
        } else {
            const int n = -count;
            const int last = at + n - 1;
            // A reference that ends before the deleted block is not affected.
            if (b < at) continue;
            if (a >= at && b <= last) {
                t = FToken{TokKind::Error, 0, 0, 0, 0, 0, 0, QStringLiteral("#REF!"), {}};
                changed = true;
                continue;
            }
            // An end inside the deleted block moves to its edge: the start to the first index
            // after the gap closes, the end to the one before it. With indexes 4 to 6 deleted,
            // A6:A10 becomes A5:A7, A3:A6 becomes A3:A4, and A3:A10 around the block becomes
            // A3:A7.
            int na = a < at ? a : (a > last ? a - n : at);
            int nb = b > last ? b - n : at - 1;
            if (t.kind == TokKind::Ref && a >= at && a <= last) {
                t = FToken{TokKind::Error, 0, 0, 0, 0, 0, 0, QStringLiteral("#REF!"), {}};
                changed = true;
                continue;
            }
            a = na;
            b = nb;
            changed = true;
        }
    }
    return changed;
}

// Moves references as when a formula is copied to another cell: parts marked with "$" stay and the
// rest follow. One row down turns "B2+$A$1" into "B3+$A$1". Unlike shiftRefs, it does not look at
// the sheet name.
void offsetRelative(Tokens& toks, int dRow, int dCol) {
    for (FToken& t : toks) {
        if (t.kind != TokKind::Ref && t.kind != TokKind::Range) continue;
        if (!(t.abs & 1)) t.c1 += dCol;
        if (!(t.abs & 2)) t.r1 += dRow;
        // A single cell keeps its second corner equal to the first; shiftRefs and the bounds check
        // below read both.
        if (t.kind == TokKind::Ref) { t.c2 = t.c1; t.r2 = t.r1; continue; }
        if (!(t.abs & 4)) t.c2 += dCol;
        if (!(t.abs & 8)) t.r2 += dRow;
    }
    // Bounds are checked after all parts have moved. A reference with a part off the sheet becomes
    // #REF! whole, and is not cut as in shiftRefs.
    for (FToken& t : toks) {
        if ((t.kind == TokKind::Ref || t.kind == TokKind::Range) &&
            (t.r1 < 0 || t.c1 < 0 || t.r2 < 0 || t.c2 < 0 || t.r1 >= kMaxRows || t.r2 >= kMaxRows ||
             t.c1 >= kMaxCols || t.c2 >= kMaxCols))
            t = FToken{TokKind::Error, 0, 0, 0, 0, 0, 0, QStringLiteral("#REF!"), {}};
    }
}

// ---- evaluation ----

namespace {

const QString kDiv0 = QStringLiteral("#DIV/0!");
const QString kValue = QStringLiteral("#VALUE!");
const QString kName = QStringLiteral("#NAME?");

bool textToNumber(const QString& s, double& out) {
    QString t = s.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(u' ');
    if (t.isEmpty()) return false;
    t.replace(u',', u'.');
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

QString generalText(double v) {
    QString s = numberText(v);
    return s;
}

// Nesting of parentheses, functions and unary signs over every evaluation running on this thread
// (formulas reading formulas included), so that no file can exhaust the stack.
thread_local int tlNesting = 0;
constexpr int kMaxNesting = 600;

// The counter goes up even when the limit is passed and goes down in the destructor, so it stays
// balanced on each way out. The holder must test ok and return an error before going deeper. In
// "-(1)" three guards are held at once: by evaluate, by the sign and by the parenthesis.
struct NestGuard {
    bool ok;
    NestGuard() : ok(++tlNesting <= kMaxNesting) {}
    ~NestGuard() { --tlNesting; }
};

// A recursive descent over the tokens, one method per level from loosest to tightest: comparison,
// "&", sums, products, powers, signs, percent, then single operands. Each method reads the tighter
// level first and then loops over its own operators, so equal operators group from the left. All
// methods share pos, which points to the next unread token. Tokens and source are held by
// reference and must outlive the object.
class Evaluator {
public:
    Evaluator(const Tokens& t, EvalSource& s) : toks(t), src(s) {}

    // An empty formula is 0. Tokens left over after a full expression, such as a separator outside
    // a function, make the whole result #VALUE!.
    Value run() {
        if (toks.empty()) return Value::number(0);
        Value v = compare();
        if (pos != toks.size()) return Value::error(kValue);
        return v;
    }

private:
    const Tokens& toks;
    EvalSource& src;
    size_t pos = 0;

    const FToken* peek() const { return pos < toks.size() ? &toks[pos] : nullptr; }
    bool peekOp(const char* op) const {
        const FToken* t = peek();
        return t && t->kind == TokKind::Op && t->text == QLatin1String(op);
    }

    // Reads a value as a number. Empty cells and empty strings count as 0, and other text must
    // pass textToNumber. On false err holds the error to hand on, which is the value's own error
    // when it had one.
    static bool num(const Value& v, double& out, Value& err) {
        switch (v.kind) {
        case Value::Empty: out = 0; return true;
        case Value::Num: case Value::Bool: out = v.num; return true;
        case Value::Str:
            if (v.str.isEmpty()) { out = 0; return true; }
            if (textToNumber(v.str, out)) return true;
            err = Value::error(kValue);
            return false;
        case Value::Err: err = v; return false;
        }
        return false;
    }

    static QString str(const Value& v) {
        switch (v.kind) {
        case Value::Num: return generalText(v.num);
        case Value::Bool: return v.num != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case Value::Str: case Value::Err: return v.str;
        default: return {};
        }
    }

    Value compare() {
        Value a = concat();
        while (const FToken* t = peek()) {
            if (t->kind != TokKind::Op) break;
            const QString op = t->text;
            if (op != u'=' && op != u'<' && op != u'>' && op != QLatin1String("<=") &&
                op != QLatin1String(">=") && op != QLatin1String("<>"))
                break;
            ++pos;
            // The right side is read even when the left is already an error, since its tokens must
            // be consumed. The leftmost error then wins. concat() works the same way.
            Value b = concat();
            if (a.kind == Value::Err) continue;
            if (b.kind == Value::Err) { a = b; continue; }
            int c;
            bool aText = a.kind == Value::Str, bText = b.kind == Value::Str;
            // Two texts are compared without regard to case. Text against a value of another kind
            // is the greater one whatever it says, so "5">7 is true when the 5 is a string.
            if (aText || bText) {
                if (aText && bText) c = a.str.compare(b.str, Qt::CaseInsensitive);
                else c = aText ? 1 : -1;  // numbers sort before text
            } else {
                double x = a.kind == Value::Empty ? 0 : a.num, y = b.kind == Value::Empty ? 0 : b.num;
                c = x < y ? -1 : (x > y ? 1 : 0);
            }
            bool r = op == u'=' ? c == 0 : op == u'<' ? c < 0 : op == u'>' ? c > 0
                   : op == QLatin1String("<=") ? c <= 0 : op == QLatin1String(">=") ? c >= 0 : c != 0;
            a = Value::boolean(r);
        }
        return a;
    }

    Value concat() {
        Value a = additive();
        while (peekOp("&")) {
            ++pos;
            Value b = additive();
            if (a.kind == Value::Err) continue;
            if (b.kind == Value::Err) { a = b; continue; }
            // Numbers join in their shortest form with a decimal point: 1.5&"a" gives "1.5a".
            a = Value::text(str(a) + str(b));
        }
        return a;
    }

    Value additive() {
        Value a = multiplicative();
        while (peekOp("+") || peekOp("-")) {
            bool plus = toks[pos].text == u'+';
            ++pos;
            Value b = multiplicative();
            a = arith(a, b, plus ? '+' : '-');
        }
        return a;
    }

    Value multiplicative() {
        Value a = power();
        while (peekOp("*") || peekOp("/")) {
            bool mul = toks[pos].text == u'*';
            ++pos;
            Value b = power();
            a = arith(a, b, mul ? '*' : '/');
        }
        return a;
    }

    // Operands come from unary(), so a sign binds tighter than the power: -2^2 is (-2)^2 = 4.
    // Repeated powers group from the left: 2^3^2 is 8^2 = 64.
    Value power() {
        Value a = unary();
        while (peekOp("^")) {
            ++pos;
            Value b = unary();
            a = arith(a, b, '^');
        }
        return a;
    }

    // When both sides hold errors, the left one is returned.
    Value arith(const Value& a, const Value& b, char op) {
        double x, y;
        Value err;
        if (!num(a, x, err)) return err;
        if (!num(b, y, err)) return err;
        double r = 0;
        switch (op) {
        case '+': r = x + y; break;
        case '-': r = x - y; break;
        case '*': r = x * y; break;
        case '/': if (y == 0) return Value::error(kDiv0); r = x / y; break;
        case '^': r = std::pow(x, y); break;
        }
        // Catches overflow and powers with no real result, such as (-8)^0.5.
        if (!std::isfinite(r)) return Value::error(QStringLiteral("#NUM!"));
        return Value::number(r);
    }

    Value unary() {
        if (peekOp("-") || peekOp("+")) {
            bool neg = toks[pos].text == u'-';
            ++pos;
            // Each sign is one more recursive call, so a long run of signs has to count against
            // the nesting limit.
            NestGuard g;
            if (!g.ok) return Value::error(kValue);
            Value v = unary();
            // A plus sign hands the value on unchanged, text included, while a minus turns it into
            // a number or an error.
            if (!neg) return v;
            double x;
            Value err;
            if (!num(v, x, err)) return err;
            return Value::number(-x);
        }
        return postfix();
    }

    // Signs can repeat, each dividing by 100: 50%% is 0.005. An error value passes through them
    // unchanged.
    Value postfix() {
        Value v = primary();
        while (const FToken* t = peek()) {
            if (t->kind != TokKind::Percent) break;
            ++pos;
            double x;
            Value err;
            if (!num(v, x, err)) v = err;
            else v = Value::number(x / 100.0);
        }
        return v;
    }

    Value primary() {
        const FToken* t = peek();
        if (!t) return Value::error(kValue);
        ++pos;
        switch (t->kind) {
        case TokKind::Number: return Value::number(t->num);
        case TokKind::String: return Value::text(t->text);
        case TokKind::Bool: return Value::boolean(t->num != 0);
        case TokKind::Error: return Value::error(t->text);
        // The source takes the row before the column, the other way round from cellName and
        // parseCellName.
        case TokKind::Ref: return src.cell(t->sheet, t->r1, t->c1);
        // A range has no single value. It is useful only as a whole argument, where function()
        // picks it up before this point is reached.
        case TokKind::Range: return Value::error(kValue);
        case TokKind::Name: return Value::error(kName);
        case TokKind::Open: {
            NestGuard g;
            if (!g.ok) return Value::error(kValue);
            Value v = compare();
            // compare() stops at the first token it cannot use, which must be the matching
            // parenthesis.
            if (!peek() || peek()->kind != TokKind::Close) return Value::error(kValue);
            ++pos;
            return v;
        }
        case TokKind::Func: return function(t->text);
        default: return Value::error(kValue);
        }
    }

    // Called with pos just after the name. SUM and ROUND are the functions computed; for another
    // name the arguments are still read up to the closing parenthesis, so that the rest of the
    // formula can go on, and the result is #NAME?.
    Value function(const QString& name) {
        if (!peek() || peek()->kind != TokKind::Open) return Value::error(kValue);
        ++pos;
        NestGuard g;
        if (!g.ok) return Value::error(kValue);
        const bool isSum = name == QLatin1String("SUM");
        if (name == QLatin1String("ROUND")) return round();
        double total = 0;
        Value firstErr;
        bool hasErr = false;
        // The first error is kept and later values are ignored, though their tokens are still
        // read. Values from cells count only if they are numbers, while written ones are
        // converted: SUM("5",1) is 6, but a cell holding the text "5" adds nothing.
        auto addArg = [&](const Value& v, bool fromRef) {
            if (hasErr) return;
            if (v.kind == Value::Err) { firstErr = v; hasErr = true; return; }
            if (v.kind == Value::Num) { total += v.num; return; }
            if (fromRef) return;  // text, logical and empty cells are skipped
            double x;
            Value err;
            if (!num(v, x, err)) { firstErr = err; hasErr = true; return; }
            total += x;
        };
        if (peek() && peek()->kind == TokKind::Close) {
            ++pos;
        } else {
            for (;;) {
                const FToken* a = peek();
                const FToken* after = pos + 1 < toks.size() ? &toks[pos + 1] : nullptr;
                // A reference counts as a cell argument only when it stands alone. In "A1*2" the
                // next token is an operator, so the argument is computed as an expression; so is
                // "(A1)", whose text would then be converted.
                bool simple = !after || after->kind == TokKind::Sep || after->kind == TokKind::Close;
                if (a && a->kind == TokKind::Range && simple) {
                    ++pos;
                    // The parser keeps corners as they were typed, so they are put in order here
                    // before the source is asked.
                    CellRange r{std::min(a->c1, a->c2), std::min(a->r1, a->r2), std::max(a->c1, a->c2), std::max(a->r1, a->r2)};
                    src.range(a->sheet, r, [&](const Value& v) { addArg(v, true); });
                } else if (a && a->kind == TokKind::Ref && simple) {
                    ++pos;
                    addArg(src.cell(a->sheet, a->r1, a->c1), true);
                } else {
                    addArg(compare(), false);
                }
                const FToken* sep = peek();
                if (!sep) return Value::error(kValue);
                ++pos;
                if (sep->kind == TokKind::Close) break;
                if (sep->kind != TokKind::Sep) return Value::error(kValue);
            }
        }
        if (!isSum) return Value::error(kName);
        if (hasErr) return firstErr;
        return Value::number(total);
    }

    // ROUND(number; digits), after the opening parenthesis: half away from zero, as spreadsheet
    // applications round, a product such as 1,005 that binary cannot hold exactly included.
    Value round() {
        double arg[2] = {0, 0};
        // Exactly two arguments are required: a separator must follow the first and the closing
        // parenthesis the second, or the result is #VALUE!.
        for (int i = 0; i < 2; ++i) {
            Value v = compare();
            if (v.kind == Value::Err) return v;
            Value err;
            if (!num(v, arg[i], err)) return err;
            const FToken* sep = peek();
            if (!sep) return Value::error(kValue);
            ++pos;
            if (sep->kind != (i == 0 ? TokKind::Sep : TokKind::Close)) return Value::error(kValue);
        }
        const int digits = int(std::trunc(arg[1]));
        if (digits > 15 || digits < -15) return Value::error(kValue);
        // The scale is a power of ten of at least 1, and negative digits divide by it, since
        // fractions such as 0.01 are not exact in binary. ROUND(1234;-2) gives y = 12.34, then 12,
        // then 1200.
        const double scale = std::pow(10.0, std::abs(digits));
        const double y = digits >= 0 ? arg[0] * scale : arg[0] / scale;
        double r = std::round(y);
        const double whole = std::trunc(y);
        // A fraction within a small tolerance of one half is taken as a half and moved away from
        // zero. For ROUND(1,005;2) y is about 100.49999999999999, which std::round would make 100;
        // whole is 100, so r becomes 101 and the result 1.01. The tolerance grows with y because
        // the spacing of doubles does.
        if (std::fabs(std::fabs(y - whole) - 0.5) < 64 * DBL_EPSILON * std::max(1.0, std::fabs(y)))
            r = whole + (y < 0 ? -1 : 1);
        return Value::number(digits >= 0 ? r / scale : r * scale);
    }
};

} // namespace

// Levels now open on the calling thread, 0 when no evaluation is running there.
int evaluationNesting() { return tlNesting; }

// Takes one level for itself, so formulas that read each other through the source are bounded even
// when they hold no parentheses. Past the limit the answer is #VALUE! and no exception is thrown.
Value evaluate(const Tokens& toks, EvalSource& src) {
    NestGuard g;
    if (!g.ok) return Value::error(kValue);
    Evaluator e(toks, src);
    return e.run();
}

} // namespace vort::sheet
