/*
 * Converts between long double and text with a decimal comma, with small helpers for dates and
 * switches. Reading rests on parse(), which reports bad text as nullopt; its callers turn that
 * into a fallback, a bool or an AppError. Writing goes through roundTo() and fmt(), whose text the
 * other formatters group or shorten. moneyText() stands apart: it rearranges the stored digits
 * without converting them to a number.
 */
#include "platform/NumText.h"

#include "platform/Errors.h"

#include <cmath>
#include <cstdio>

namespace vort::numtext {

QString normalize(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\t')
            continue;
        out.append(c == u'.' ? QChar(u',') : c);
    }
    return out;
}

namespace {

// Has to accept the same characters as normalize(): parse() skips blanks with this test but hands
// an exponent to normalize().
bool blank(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u'\t';
}

} // namespace

// One pass: a sign, then digits before the separator into intPart and those after it into frac.
// Text without a digit, such as "-" or ",", gives nullopt, while ",5" and "5," both read.
std::optional<long double> parse(const QString& s)
{
    // Hand-written so the C locale never decides what a decimal separator is. Reads the text as
    // normalize() gives it (blanks skipped, "." as ",") without making that copy: it runs for every
    // figure of a document on each recalculation.
    const QChar* p = s.constData();
    const qsizetype len = s.size();
    qsizetype i = 0;
    while (i < len && blank(p[i]))
        ++i;
    if (i == len)
        return std::nullopt;
    bool neg = false;
    if (p[i] == u'-' || p[i] == u'+') {
        neg = p[i] == u'-';
        ++i;
    }
    long double intPart = 0;
    long double frac = 0;
    long double scale = 1;
    bool digits = false;
    bool comma = false;
    for (; i < len; ++i) {
        const QChar c = p[i];
        if (blank(c))
            continue;
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (comma) {
                scale /= 10;
                // For "12,34" scale goes 0.1, 0.01 and frac 0.3, 0.34.
                frac += (c.unicode() - u'0') * scale;
            } else {
                intPart = intPart * 10 + (c.unicode() - u'0');
            }
        } else if ((c == u',' || c == u'.') && !comma) {
            // A second separator fails this branch's test and ends in nullopt, so "1.234,5" is no
            // number.
            comma = true;
        } else if ((c == u'e' || c == u'E') && digits) {
            // The whole remaining text must be an integer exponent: "1,5e3" gives 1500, "1e" gives
            // nullopt.
            bool ok = false;
            const int e = normalize(s.mid(i + 1)).toInt(&ok);
            if (!ok)
                return std::nullopt;
            const long double v = (intPart + frac) * std::pow(10.0L, e);
            return neg ? -v : v;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    const long double v = intPart + frac;
    return neg ? -v : v;
}

long double toNum(const QString& s, long double fallback)
{
    const auto v = parse(s);
    return v ? *v : fallback;
}

bool isNumber(const QString& s)
{
    return parse(s).has_value();
}

long double rangeFirst(const QString& s, long double fallback)
{
    const QString n = normalize(s);
    // A leading minus is a sign, not a range separator.
    const int dash = n.indexOf(u'-', 1);
    // "-5-10" has its dash at 2 and yields -5.
    return toNum(dash > 0 ? n.left(dash) : n, fallback);
}

long double roundTo(long double v, int decimals)
{
    const long double p = std::pow(10.0L, decimals);
    // The small nudge keeps values like 2.675 (stored as 2.67499..) rounding as typed.
    const long double x = v * p;
    // The nudge follows the sign of x, so -2.675 at two decimals becomes -2.68, mirroring the
    // positive case.
    const long double r = std::round(x + (x >= 0 ? 1e-9L : -1e-9L));
    return r / p;
}

long double roundHalfEven(long double v)
{
    const long double f = std::floor(v);
    const long double d = v - f;
    // The tolerance lets a fraction that is almost 0.5 count as a tie: 2.5 gives 2, 3.5 gives 4,
    // and -2.5 has floor -3, which is odd, so it gives -2.
    if (std::fabs(d - 0.5L) < 1e-9L)
        return std::fmod(f, 2.0L) == 0 ? f : f + 1;
    return std::round(v);
}

QString fmt(long double v, int decimals)
{
    const long double r = roundTo(v, decimals);
    char buf[128];
    // Negative zero compares equal to 0 and is swapped for a plain one; -0.001 would otherwise
    // print as "-0,00".
    std::snprintf(buf, sizeof buf, "%.*Lf", decimals, r == 0 ? 0.0L : r);
    QString s = QString::fromLatin1(buf);
    s.replace(u'.', u',');
    return s;
}

QString fmtGrouped(long double v, int decimals)
{
    QString s = fmt(v, decimals);
    const bool neg = s.startsWith(u'-');
    // With the sign left in, "-123,00" would be grouped as "- 123,00".
    if (neg)
        s.remove(0, 1);
    int comma = s.indexOf(u',');
    if (comma < 0)
        comma = s.size();
    // Working from right to left keeps the positions still to come valid: "1234567,50" gets blanks
    // at 4, then at 1.
    for (int i = comma - 3; i > 0; i -= 3)
        s.insert(i, u' ');
    return neg ? QStringLiteral("-") + s : s;
}

QString moneyText(const QString& stored)
{
    // Read by hand: a grid asks for every cell it paints.
    const QString t = normalize(stored);
    int i = 0;
    const bool minus = t.startsWith(u'-');
    if (minus)
        ++i;
    const int wholeStart = i;
    // isDigit() also accepts digits of other scripts; the limit of 128 leaves just 0 to 9.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    const int wholeEnd = i;
    if (wholeEnd == wholeStart)
        return stored;
    int fracStart = i, fracEnd = i;
    if (i < t.size() && t[i] == u',') {
        fracStart = ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
        fracEnd = i;
    }
    // Leftover characters, as in "150-200", mean this is no plain number, so the caller's text
    // goes back with its own blanks and points.
    if (i != t.size())
        return stored;
    // Leading zeros go but the last digit stays: "007" becomes "7" and "000" becomes "0".
    int first = wholeStart;
    while (first < wholeEnd - 1 && t[first] == u'0')
        ++first;
    QString whole = t.mid(first, wholeEnd - first);
    for (int k = whole.size() - 3; k > 0; k -= 3)
        whole.insert(k, u' ');
    QString decimals = t.mid(fracStart, fracEnd - fracStart);
    while (decimals.size() < 2)
        decimals += u'0';
    // A minus is dropped when no digit differs from zero, so "-0,00" shows as "0,00".
    bool zero = true;
    for (int k = wholeStart; k < fracEnd && zero; ++k)
        zero = t[k] == u'0' || t[k] == u',';
    return (minus && !zero ? QStringLiteral("-") : QString()) + whole + u',' + decimals;
}

QString fmtShort(long double v, int maxDecimals)
{
    QString s = fmt(v, maxDecimals);
    // Without this test, zero decimals would turn "100" into "1".
    if (s.contains(u',')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u','))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

QString fmtFormula(long double v, int maxDecimals)
{
    QString s = fmtShort(v, maxDecimals);
    // fmtShort() puts in no thousands blanks, so the comma is the one thing to change.
    s.replace(u',', u'.');
    return s;
}

bool toBool(const QString& s, bool fallback)
{
    const QString t = s.trimmed().toLower();
    if (t == QLatin1String("-1") || t == QLatin1String("1") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false"))
        return false;
    // Other text, empty or "2" for instance, leaves the choice to the caller.
    return fallback;
}

QString dateKey(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString shortDate(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate fromShortDate(const QString& s)
{
    const QString t = s.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d;
}

QString notANumberMessage(const QString& text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\" не является числом");
}

long double requireNumber(const QString& text)
{
    const auto v = parse(text);
    // Testing the optional keeps a typed 0 apart from unreadable text, which toNum() with its
    // default fallback would not.
    if (!v)
        throw AppError(notANumberMessage(text));
    return *v;
}

} // namespace vort::numtext
