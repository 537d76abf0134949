/*
 * Turns cell text into its escaped form and back, both ways using one test for what looks like an
 * escape. Writing replaces characters that need a code and guards underscores that would be
 * mistaken for one. Reading goes left to right once and does not look again at what it has
 * decoded, so "_x005F_x0041_" ends as "_x0041_" and not as "A".
 */
#include "workbook/CellTextEscape.h"

namespace vort::sheet {

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// "_x" (either case) + four hex digits + "_" at i.
bool escapeLikeAt(const QString& s, qsizetype i, bool lowerOnly)
{
    // The length test comes first, so the reads up to i + 6 stay inside the string.
    if (i + 7 > s.size() || s[i] != u'_' || s[i + 6] != u'_')
        return false;
    if (s[i + 1] != u'x' && (lowerOnly || s[i + 1] != u'X'))
        return false;
    for (int k = 2; k < 6; ++k)
        if (!isHex(s[i + k]))
            return false;
    return true;
}

// Characters XML 1.0 cannot carry, and the carriage return that a parser would turn into a line feed.
bool needsCode(const QString& s, qsizetype i)
{
    const char16_t u = s[i].unicode();
    if (u < 0x20)
        return u != u'\t' && u != u'\n';
    if (u == 0xFFFE || u == 0xFFFF)
        return true;
    // Half of a surrogate pair needs a code only when its partner is not next to it.
    if (QChar::isHighSurrogate(u))
        return i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode());
    if (QChar::isLowSurrogate(u))
        return i == 0 || !QChar::isHighSurrogate(s[i - 1].unicode());
    return false;
}

void appendCode(QString& out, char16_t u)
{
    out += QStringLiteral("_x") + QStringLiteral("%1").arg(unsigned(u), 4, 16, QLatin1Char('0')).toUpper() +
           QLatin1Char('_');
}

} // namespace

QString escapeCellText(const QString& s)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (needsCode(s, i) || (s[i] == u'_' && escapeLikeAt(s, i, false))) {
            first = i;
            break;
        }
    if (first < 0)
        return s;
    QString out = s.left(first);
    out.reserve(s.size() + 16);
    for (qsizetype i = first; i < s.size(); ++i) {
        if (needsCode(s, i))
            appendCode(out, s[i].unicode());
        else if (s[i] == u'_' && escapeLikeAt(s, i, false))
            out += QStringLiteral("_x005F_");
        else
            out += s[i];
    }
    return out;
}

QString unescapeCellText(const QString& s)
{
    qsizetype i = s.indexOf(QStringLiteral("_x"));
    if (i < 0)
        return s;
    QString out = s.left(i);
    out.reserve(s.size());
    while (i < s.size()) {
        if (escapeLikeAt(s, i, true)) {
            out += QChar(char16_t(s.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 7;
        } else {
            out += s[i++];
        }
    }
    return out;
}

} // namespace vort::sheet
