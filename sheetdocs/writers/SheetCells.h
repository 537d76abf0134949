#pragma once
#include "platform/Errors.h"
#include "platform/NumText.h"
#include "workbook/Formula.h"

// Cell addressing the sheet writers share: column letters, ranges by 0-based row, references
// and the numbers a formula's text carries.
namespace vort::writers::cells {

// Column letters as 0-based indexes; the KS forms run to BA.
enum Column : int {
    A = 0, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    AA, AB, AC, AD, AE, AF, AG, AH, AI, AJ, AK, AL, AM, AN, AO, AP, AQ, AR, AS, AT, AU, AV, AW, AX, AY, AZ, BA
};

inline sheet::CellRange span(int c1, int c2, int r) { return {c1, r, c2, r}; }
inline sheet::CellRange area(int c1, int r1, int c2, int r2) { return {c1, r1, c2, r2}; }
// "J15" for column J and 0-based row 14.
inline QString ref(int col, int rowIdx) { return sheet::columnName(col) + QString::number(rowIdx + 1); }
inline QString num1(int rowIdx) { return QString::number(rowIdx + 1); }

// 1-based row number of a reference such as "J15"; 0 when it is not one.
inline int refRow(const QString& r)
{
    int c = 0, row = 0;
    return sheet::parseCellName(r, c, row) ? row + 1 : 0;
}

// A number the document holds as text; anything else stops the writing with the user's message.
inline long double parseNumber(const QString& text)
{
    const auto v = numtext::parse(text);
    if (!v)
        throw AppError(QStringLiteral("\"%1\" не является числом").arg(text));
    return *v;
}

} // namespace vort::writers::cells
