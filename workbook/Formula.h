#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Formula text as tokens. References are kept as numbers (0-based row and column of the cell they
// name, not offsets), so moving rows and columns only adjusts integers and never re-parses text.
namespace vort::sheet {

constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

// "A" for 0, "Z" for 25, "AA" for 26.
QString columnName(int col);
// "C5" for (col 2, row 4).
QString cellName(int col, int row);
// Parses "C5" or "$C$5"; false when the text is not a cell address.
bool parseCellName(const QString& s, int& col, int& row);

struct CellRange {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;  // 0-based, inclusive
    bool contains(int c, int r) const { return c >= c1 && c <= c2 && r >= r1 && r <= r2; }
    bool intersects(const CellRange& o) const {
        return !(o.c2 < c1 || o.c1 > c2 || o.r2 < r1 || o.r1 > r2);
    }
    bool operator==(const CellRange&) const = default;
    int rows() const { return r2 - r1 + 1; }
    int cols() const { return c2 - c1 + 1; }
};
// "A1:C3" (or "A1" for a single cell).
QString rangeName(const CellRange& r, bool absolute = false);
// Parses "A1:C3", "$A$1:$C$3" or "A1"; false otherwise.
bool parseRangeName(const QString& s, CellRange& r);

enum class TokKind : uint8_t {
    Number, String, Bool, Error, Ref, Range, Func, Open, Close, Sep, Op, Percent, Name
};

struct FToken {
    TokKind kind = TokKind::Number;
    // Ref/Range: 1 = $col1, 2 = $row1, 4 = $col2, 8 = $row2.
    uint8_t abs = 0;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    double num = 0;
    QString text;   // operator, function name, string literal, error or name text
    QString sheet;  // sheet of a qualified reference, empty for the own sheet
};

using Tokens = std::vector<FToken>;

// Splits a formula (with or without the leading "=") into tokens. Accepts "," as a decimal
// comma between digits outside a function's argument list ("X*1,15"), and everywhere when the
// text separates arguments by ";" ("SUM(A1;1,5)"). Throws AppError on unbalanced parentheses, an unterminated string or an address
// out of the sheet.
Tokens parseFormula(const QString& text);
// Canonical text without "=": decimal point, "," between arguments.
QString formulaText(const Tokens& toks);
// The same text appended as UTF-8 (the file writer's fast path).
void appendFormulaUtf8(std::string& out, const Tokens& toks);

// True when formulaText(toks) parses back into exactly these tokens. Text the parser was given
// with spaces between two operands ("1 A1"), an argument separator outside a function's list, or
// similar shapes would read back otherwise; such tokens are kept as they are.
bool textReadsBack(const Tokens& toks);

// Moves references for rows (byRows) or columns inserted (count > 0) or deleted (count < 0) at
// index `at` of sheet `changedSheet`; `ownIsChanged` tells whether the formula's own sheet is that
// sheet (unqualified references then move). A reference to a deleted cell, or a range wholly
// deleted, becomes #REF!. Returns true when anything changed.
bool shiftRefs(Tokens& toks, bool ownIsChanged, const QString& changedSheet, bool byRows, int at,
               int count);
// Moves relative references by an offset (shared formulas of a read file).
void offsetRelative(Tokens& toks, int dRow, int dCol);
bool sameSheetName(const QString& a, const QString& b);

struct Value {
    enum Kind : uint8_t { Empty, Num, Str, Bool, Err } kind = Empty;
    double num = 0;
    QString str;  // text, or the error code "#DIV/0!"
    static Value number(double v) { return {Num, v, {}}; }
    static Value text(const QString& s) { return {Str, 0, s}; }
    static Value error(const QString& e) { return {Err, 0, e}; }
    static Value boolean(bool b) { return {Bool, b ? 1.0 : 0.0, {}}; }
};

// What the evaluator reads: single cells and the cells of a range (empty ones may be skipped).
class EvalSource {
public:
    virtual ~EvalSource() = default;
    virtual Value cell(const QString& sheet, int row, int col) = 0;
    virtual void range(const QString& sheet, const CellRange& r,
                       const std::function<void(const Value&)>& each) = 0;
};

// Evaluates tokens: numbers, text, references, ranges, SUM, ROUND, + - * / ^ &, comparisons, unary
// minus, postfix %, parentheses. Empty cells count as 0; SUM skips text met in ranges; text with
// a decimal comma ("1,5") counts as a number in arithmetic. Unknown functions give #NAME?.
Value evaluate(const Tokens& toks, EvalSource& src);
// How deeply evaluations are nested on this thread now (formulas reading formulas defer past a
// bound and are computed in a later pass).
int evaluationNesting();

// Number text that reads back as a formula literal or a cell value: decimal point, shortest form.
QString numberText(double v);

} // namespace vort::sheet
