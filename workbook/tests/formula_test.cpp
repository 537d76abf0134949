/*
 * Tests formulas from parsing to displayed text. Most tests put cells into a workbook, run
 * recalculate and then read the results through value, number or text; the others work on the
 * tokens of parseFormula and the text that formulaText makes of them. Cells are addressed by
 * column first, then row, both counted from zero, while the formulas use A1 names. Errors in
 * evaluation are expected as values of kind Err, whereas malformed text is expected to throw
 * AppError.
 */
#include "workbook/Workbook.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vort::sheet;

namespace {

struct EvalCase {
    const char* formula;
    double expected;   // used when error is null
    const char* error; // expected error code, or null
};

// Fixture: A1=10, A2=2, A3="1,5" (text with a decimal comma), A4="abc", A5 empty, B1=A1*2 (formula).
Workbook evalBook() {
    // A new workbook already has sheet 0. The indexes are column, row: (0, 1) is A2 and (1, 0) is
    // B1.
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setNumber(0, 0, 10);
    s.setNumber(0, 1, 2);
    s.setText(0, 2, QStringLiteral("1,5"));
    s.setText(0, 3, QStringLiteral("abc"));
    s.setFormula(1, 0, QStringLiteral("A1*2"));
    return wb;
}

} // namespace

TEST(FormulaEval, TableOfCases) {
    // A comma is a decimal sign in 1,15*A1 but separates arguments in SUM(A1,A2,5). Unary minus
    // binds tighter than the power, so -2^2 is (-2)^2 = 4. The text in A3 counts in A3*2 = 3 but
    // not in SUM(A1:A5) = 10 + 2. ROUND(-A3*A2/4,1) rounds -0.75 to -0.8.
    const EvalCase cases[] = {
        {"10%", 0.1, nullptr},
        {"-A1", -10, nullptr},
        {"1,15*A1", 11.5, nullptr},
        {"A1*1,15", 11.5, nullptr},
        {"A1*10%", 1, nullptr},
        {"A3*2", 3, nullptr},              // text with a decimal comma counts as a number
        {"A3+A5", 1.5, nullptr},           // empty cell is 0
        {"SUM(A1:A5)", 12, nullptr},       // SUM skips text
        {"SUM(A1:A4)-A2", 10, nullptr},
        {"(A1+A2)*A2", 24, nullptr},
        {"A1/A5", 0, "#DIV/0!"},
        {"A1/0", 0, "#DIV/0!"},
        {"A4*2", 0, "#VALUE!"},
        {"B1+1", 21, nullptr},             // formula referring to a formula
        {"$A$1+A$2", 12, nullptr},
        {"2+3*4", 14, nullptr},
        {"-2^2", 4, nullptr},
        {"SUM(A1,A2,5)", 17, nullptr},
        {"SUM(J5:J19)-J12-J15", 0, nullptr},
        {"FOO(1)", 0, "#NAME?"},
        {"1.5+1", 2.5, nullptr},
        {"ROUND(A1/3,2)", 3.33, nullptr},
        {"ROUND(-A3*A2/4,1)", -0.8, nullptr},       // half away from zero
        {"ROUND(A1*0.1005,2)", 1.01, nullptr},      // 1,005 held as 1,00499...
        {"ROUND(A5,2)", 0, nullptr},
        {"ROUND(A4,2)", 0, "#VALUE!"},
        {"ROUND(A1)", 0, "#VALUE!"},
    };
    for (const EvalCase& c : cases) {
        Workbook wb = evalBook();
        // (3, 3) is D4, outside the cells and ranges the table refers to, so no case becomes a
        // cycle. The book is new for each case, so no result carries over.
        wb.sheet(0).setFormula(3, 3, QString::fromUtf8(c.formula));
        wb.recalculate();
        Value v = wb.sheet(0).value(3, 3);
        if (c.error) {
            EXPECT_EQ(v.kind, Value::Err) << c.formula;
            EXPECT_EQ(v.str, QString::fromUtf8(c.error)) << c.formula;
        } else {
            // A value of another kind has no number worth comparing, so this ends the whole test,
            // and the cases after it do not run.
            ASSERT_EQ(v.kind, Value::Num) << c.formula << " gave " << v.str.toStdString();
            // Products such as 10*0.1 are not exact in binary, hence a tolerance and not equality.
            EXPECT_NEAR(v.num, c.expected, 1e-9) << c.formula;
        }
    }
}

TEST(FormulaEval, CanonicalTextUsesDecimalPoint) {
    // The leading = is dropped and the decimal comma becomes a point; in the next line the
    // semicolon between arguments becomes a comma.
    EXPECT_EQ(formulaText(parseFormula(QStringLiteral("=X1*1,15"))), QStringLiteral("X1*1.15"));
    EXPECT_EQ(formulaText(parseFormula(QStringLiteral("SUM(A1;B2)"))), QStringLiteral("SUM(A1,B2)"));
    EXPECT_EQ(formulaText(parseFormula(QStringLiteral("(Y34+Z34)*U34"))), QStringLiteral("(Y34+Z34)*U34"));
    EXPECT_EQ(formulaText(parseFormula(QStringLiteral("'Мой лист'!$A$1:B2"))), QStringLiteral("'Мой лист'!$A$1:B2"));
}

TEST(FormulaEval, BadFormulasAreRejectedClearly) {
    // An unclosed parenthesis, one too many, an unclosed string, and a column one past XFD, the
    // last of the format.
    const char* bad[] = {"SUM(A1:A3", "(1+2))", "\"abc", "A1+XFE1"};
    for (const char* f : bad) {
        Workbook wb;
        EXPECT_THROW(wb.sheet(0).setFormula(0, 0, QString::fromUtf8(f)), vort::AppError) << f;
        // A refused formula must leave the cell as it was, here empty, and not half set.
        EXPECT_EQ(wb.sheet(0).type(0, 0), CellType::Empty) << f;
    }
}

TEST(FormulaEval, LongChainsAndCyclesDoNotCrash) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    const int n = 20000;
    // Each cell refers to the one below: deep dependency in reading order.
    for (int r = 0; r < n - 1; ++r) s.setFormula(0, r, QStringLiteral("A%1+1").arg(r + 2));
    s.setNumber(0, n - 1, 1);
    // B1 and B2 refer to each other, so neither has a value to start from and the result must be
    // an error.
    s.setFormula(1, 0, QStringLiteral("B2"));
    s.setFormula(1, 1, QStringLiteral("B1"));
    wb.recalculate();
    EXPECT_DOUBLE_EQ(s.number(0, 0), n);
    EXPECT_EQ(s.value(1, 0).kind, Value::Err);
}

TEST(FormulaEval, TextGettersShowNumbersTheRussianWay) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setNumber(0, 0, 1234.5);
    // The range {0, 0, 0, 0} is the single cell A1. B1 gets no format, so its number shows just
    // the digits it needs.
    s.setNumberFormat({0, 0, 0, 0}, QStringLiteral("#,##0.00"));
    s.setNumber(1, 0, 0.7);
    s.setDate(2, 0, QDate(2024, 3, 5));
    s.setNumber(3, 0, 12.345);
    s.setNumberFormat({3, 0, 3, 0}, QStringLiteral("0.00"));
    s.setNumber(4, 0, 0.15);
    s.setNumberFormat({4, 0, 4, 0}, QStringLiteral("0%"));
    EXPECT_EQ(s.text(0, 0), QStringLiteral("1 234,50"));
    EXPECT_EQ(s.text(1, 0), QStringLiteral("0,7"));
    EXPECT_EQ(s.text(2, 0), QStringLiteral("05.03.2024"));
    EXPECT_EQ(s.text(3, 0), QStringLiteral("12,35"));
    EXPECT_EQ(s.text(4, 0), QStringLiteral("15%"));
}

TEST(FormulaEval, DeepNestingGivesAnErrorNotACrash) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    const QString deep = QString(5000, u'(') + QStringLiteral("1") + QString(5000, u')');
    const QString minus = QString(5000, u'-') + QStringLiteral("1");
    // Each formula reads the one below it, each deeply nested.
    for (int r = 0; r < 300; ++r) s.setFormula(0, r, QStringLiteral("((((((((((A%1+1))))))))))").arg(r + 2));
    // Setting these must not throw; the excessive depth shows up only as an error value after
    // recalculation.
    s.setFormula(1, 0, deep);
    s.setFormula(2, 0, minus);
    wb.recalculate();
    EXPECT_EQ(s.value(1, 0).kind, Value::Err);
    EXPECT_EQ(s.value(2, 0).kind, Value::Err);
    EXPECT_EQ(s.value(0, 0).kind, Value::Num);
    EXPECT_DOUBLE_EQ(s.number(0, 0), 300);

    // A cycle through deep nesting ends with errors, not a hang.
    Workbook cyc;
    Sheet& c = cyc.sheet(0);
    c.setFormula(0, 0, QString(350, u'(') + QStringLiteral("B1") + QString(350, u')'));
    c.setFormula(1, 0, QString(350, u'(') + QStringLiteral("A1") + QString(350, u')'));
    cyc.recalculate();
    EXPECT_EQ(c.value(0, 0).kind, Value::Err);
    EXPECT_EQ(c.value(1, 0).kind, Value::Err);
}

TEST(FormulaEval, SemicolonSeparatesArgumentsAndCommaStaysDecimalOutsideThem) {
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setNumber(0, 0, 2);
    // After the semicolon the comma is decimal: 2 + 1.5 = 3.5. Taken as a separator it would give
    // 2 + 1 + 5 = 8.
    s.setFormula(1, 0, QStringLiteral("SUM(A1;1,5)"));
    s.setFormula(2, 0, QStringLiteral("SUM(A1,1.5)"));
    // These parentheses only group and hold no argument list, so the comma stays decimal: (2 +
    // 1.5)*2 = 7.
    s.setFormula(3, 0, QStringLiteral("(A1+1,5)*2"));
    wb.recalculate();
    EXPECT_DOUBLE_EQ(s.number(1, 0), 3.5);
    EXPECT_DOUBLE_EQ(s.number(2, 0), 3.5);
    EXPECT_DOUBLE_EQ(s.number(3, 0), 7);
}

TEST(FormulaEval, Utf8TextMatchesCanonicalText) {
    for (const char* f : {"SUM(J5:J19)-J12-J15", "$A$1*1,15+'Мой лист'!B2:C3", "\"т\"&A1", "-A1%+1E-7", "TRUE+#REF!"}) {
        Tokens t = parseFormula(QString::fromUtf8(f));
        // The function appends, so the string has to start empty for each formula.
        std::string u;
        appendFormulaUtf8(u, t);
        EXPECT_EQ(QString::fromStdString(u), formulaText(t)) << f;
    }
}

// Formulas are kept as their canonical text when it reads back as the same tokens: random texts
// built from the parser's pieces (spaces, decimal commas, separators, sheet prefixes, names) check
// that promise, and the shapes that would read back otherwise are recognised.
TEST(FormulaEval, KeptTextReadsBackAsTheSameTokens) {
    // The sizes are compared first, which keeps the index valid for both lists. NaN differs from
    // itself, so two NaN numbers are explicitly taken as equal.
    auto same = [](const Tokens& a, const Tokens& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const FToken &x = a[i], &y = b[i];
            if (x.kind != y.kind || x.abs != y.abs || x.r1 != y.r1 || x.c1 != y.c1 || x.r2 != y.r2 || x.c2 != y.c2 ||
                x.text != y.text || x.sheet != y.sheet || (x.num != y.num && !(std::isnan(x.num) && std::isnan(y.num))))
                return false;
        }
        return true;
    };
    // These texts parse, but their tokens cannot simply be written side by side: 1 and .5 would
    // run together as 1.5, and < followed by = would become <=.
    for (const char* f : {"1 A1", "A1 B1", "(1;2)", "1,5;2", "A1< =B1", "A1> =B1", "A1< >B1", "\"a\" \"b\"", "A1 (2)",
                          "TRUE FALSE", "#REF! 1", "1 .5", "==A1", "300e +5", "1< >=2", "''!0.5", "''!?", "''!1()", "''!?(5)"}) {
        const Tokens t = parseFormula(QString::fromUtf8(f));
        EXPECT_FALSE(textReadsBack(t)) << f;
    }
    const char* pieces[] = {"A1", "$B$2", ":", "C7", "1", "2", ",", "5", ".", "e", "+", "-", "*", "/", "^", "&",
                            "=", "<", ">", "(", ")", ";", "%", "\"x\"", "\"a\"\"b\"", "SUM", "ROUND", "'Мой лист'!",
                            "Лист1!", "''!", "?", "#REF!", "#N/A", "TRUE", "false", " ", "foo", "1:1", "A:A", "0.5", "1E+300"};
    const int n = int(sizeof pieces / sizeof *pieces);
    // The fixed default seed makes runs repeatable; VORT_SEED chooses another, and the seed is
    // printed with a token mismatch so that it can be replayed.
    const uint seed = qEnvironmentVariableIsSet("VORT_SEED") ? qEnvironmentVariable("VORT_SEED").toUInt() : 64;
    std::mt19937 rng(seed);
    int kept = 0;
    for (int i = 0; i < 40000; ++i) {
        QString f;
        // Joins 1 to 10 pieces. Many are only parts of a token, so that neighbours can merge, as <
        // and = do.
        for (int k = 1 + int(rng() % 10); k > 0; --k) f += QString::fromUtf8(pieces[rng() % n]);
        Tokens t;
        try {
            t = parseFormula(f);
        } catch (const vort::AppError&) {
            // Random text is often malformed; a refusal by AppError is a proper answer, while
            // another exception would fail the test.
            continue;
        }
        // The promise covers only the token lists this check accepts; the others are not compared.
        if (!textReadsBack(t)) continue;
        ++kept;
        const QString text = formulaText(t);
        Tokens back;
        ASSERT_NO_THROW(back = parseFormula(text)) << f.toStdString() << " -> " << text.toStdString();
        EXPECT_TRUE(same(t, back)) << f.toStdString() << " -> " << text.toStdString() << " seed " << seed;
    }
    // Guards against an empty success: if nearly all texts were refused or skipped, the loop would
    // pass without having compared much.
    EXPECT_GT(kept, 1000);
}
