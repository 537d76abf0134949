#pragma once
#include <QDate>
#include <QString>
#include <optional>

// Number and date text as the bases and grids keep it: decimal comma, no locale involved.
namespace vort::numtext {

// Blanks and no-break spaces removed, "." read as ",".
QString normalize(const QString& s);

// Parses a number typed or stored with a decimal comma or point; nullopt when it is not one.
std::optional<long double> parse(const QString& s);
// As parse, with a fallback for text that is not a number (empty included).
long double toNum(const QString& s, long double fallback = 0.0L);
bool isNumber(const QString& s);

// The number before a "-" of a range such as "150-200" (or the whole text).
long double rangeFirst(const QString& s, long double fallback = 0.0L);

// Rounds half away from zero to the given decimals (what "%.2f" shows).
long double roundTo(long double v, int decimals);
// Banker's rounding to an integer (ties to even).
long double roundHalfEven(long double v);

// "%.Nf" with a decimal comma: fmt(1234.5) == "1234,50".
QString fmt(long double v, int decimals = 2);
// Like fmt but with blanks between thousands: "1 234,50".
QString fmtGrouped(long double v, int decimals = 2);
// Money as a window shows a stored amount: groups of thousands and at least two decimals, the
// stored decimals beyond two kept ("2061037,8" -> "2 061 037,80"); text that is not a plain
// number (a range, a word, empty) is shown as it stands.
QString moneyText(const QString& stored);
// Shortest text that reads back as the same value, decimal comma, no exponent ("0,7", "12").
QString fmtShort(long double v, int maxDecimals = 10);
// Canonical form for formulas: decimal point, no grouping ("1.15").
QString fmtFormula(long double v, int maxDecimals = 10);

// Switches as stored: "-1" on, "0" off.
inline QString fromBool(bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); }
bool toBool(const QString& s, bool fallback = false);

// Date keys "YYYYMMDD" and the short Russian date "DD.MM.YYYY".
QString dateKey(const QDate& d);
QString shortDate(const QDate& d);
QDate fromShortDate(const QString& s);

// "\"x\" не является числом": the message shown when a typed number does not read.
QString notANumberMessage(const QString& text);
// The number text holds; an AppError with notANumberMessage when it holds none.
long double requireNumber(const QString& text);

} // namespace vort::numtext
