/*
 * Turns a number into display text by way of a format string. The format is cut into sections and
 * the sign of the value picks one; a date section goes to the date writer, which reads the value
 * as a date serial, and a plain or scientific format goes to the general writer. Otherwise the
 * section is scanned once, gathering digit counts, flags and the literal text before and after the
 * number, and the pieces are joined at the end with a decimal comma.
 */
#include "workbook/NumberFormat.h"

#include "workbook/SerialDate.h"

#include <QStringList>
#include <cmath>

namespace vort::sheet {

namespace {

// Splits at ";" outside quotes.
QStringList sections(const QString& fmt) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < fmt.size(); ++i) {
        QChar ch = fmt[i];
        if (ch == u'"') quoted = !quoted;
        // The backslash stays with its character, so an escaped ";" does not split and the later
        // scan still sees the escape.
        if (ch == u'\\' && i + 1 < fmt.size()) { cur += ch; cur += fmt[++i]; continue; }
        if (ch == u';' && !quoted) { out << cur; cur.clear(); continue; }
        cur += ch;
    }
    // Pushed even when empty, so the caller can rely on a first section.
    out << cur;
    return out;
}

QString groupDigits(const QString& intPart) {
    QString out;
    int n = intPart.size();
    for (int i = 0; i < n; ++i) {
        out += intPart[i];
        int left = n - 1 - i;
        // A blank follows a digit when a multiple of three digits remains: "1234567" gives "1 234
        // 567".
        if (left > 0 && left % 3 == 0) out += u' ';
    }
    return out;
}

QString general(double v) {
    if (v == 0) return QStringLiteral("0");
    double a = std::fabs(v);
    QString s;
    if (a >= 1e11 || a < 1e-9) {
        s = QString::number(v, 'E', 5);
        s.replace(u'.', u',');
        return s;
    }
    int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
    // Integer digits and decimals together come to about ten: 1234.5 has 4 integer digits, is
    // written with 6 decimals as "1234.500000" and is then trimmed to "1234,5".
    int decimals = std::max(0, 10 - intDigits);
    s = QString::number(v, 'f', decimals);
    // Zeros are trimmed only after a decimal point; those ending a whole number such as
    // 12345678900 must stay.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    s.replace(u'.', u',');
    return s;
}

QString dateText(double v, const QString& fmt) {
    QDateTime dt = serialToDate(v);
    QString out;
    QString f = fmt;
    // Needed to tell minutes from months. In "dd.mm.yyyy hh:mm" the first "mm" touches no colon
    // and is the month, while the second follows "hh:" and is the minutes.
    bool hasHour = f.contains(u'h', Qt::CaseInsensitive);
    int i = 0;
    while (i < f.size()) {
        QChar ch = f[i].toLower();
        int n = 1;
        while (i + n < f.size() && f[i + n].toLower() == ch) ++n;
        if (ch == u'"') {
            int j = f.indexOf(u'"', i + 1);
            if (j < 0) j = f.size();
            out += f.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (ch == u'\\' && i + 1 < f.size()) { out += f[i + 1]; i += 2; continue; }
        if (ch == u'[' ) { int j = f.indexOf(u']', i); i = j < 0 ? f.size() : j + 1; continue; }
        switch (ch.unicode()) {
        case 'y': out += n <= 2 ? QString::number(dt.date().year() % 100).rightJustified(2, u'0') : QString::number(dt.date().year()); break;
        case 'd':
            if (n <= 2) out += QString::number(dt.date().day()).rightJustified(n, u'0');
            else out += dt.date().toString(n == 3 ? QStringLiteral("ddd") : QStringLiteral("dddd"));
            break;
        case 'm':
            // "m" after "h" or before "s" is minutes.
            if (hasHour && n <= 2 && (out.endsWith(u':') || (i + n < f.size() && f[i + n] == u':'))) {
                out += QString::number(dt.time().minute()).rightJustified(n, u'0');
            } else if (n <= 2) {
                out += QString::number(dt.date().month()).rightJustified(n, u'0');
            } else {
                out += dt.date().toString(n == 3 ? QStringLiteral("MMM") : QStringLiteral("MMMM"));
            }
            break;
        case 'h': out += QString::number(dt.time().hour()).rightJustified(n, u'0'); break;
        case 's': out += QString::number(dt.time().second()).rightJustified(n, u'0'); break;
        default: out += QString(n, f[i]); break;
        }
        i += n;
    }
    return out;
}

} // namespace

bool isDateFormat(const QString& fmt) {
    bool quoted = false;
    for (int i = 0; i < fmt.size(); ++i) {
        QChar ch = fmt[i];
        if (ch == u'"') { quoted = !quoted; continue; }
        if (quoted) continue;
        if (ch == u'\\') { ++i; continue; }
        if (ch == u'[') { int j = fmt.indexOf(u']', i); if (j < 0) break; i = j; continue; }
        QChar l = ch.toLower();
        // The first date letter outside quotes, escapes and brackets settles the answer. An "m"
        // counts only when the format has no "0", and an "s" makes a date only when there is a ":"
        // somewhere, otherwise the answer is false at once.
        if (l == u'd' || l == u'y' || l == u'h' || (l == u'm' && !fmt.contains(u'0')) || l == u's')
            return l != u's' || fmt.contains(u':');
        if (ch == u';') break;
    }
    return false;
}

QString formatNumber(double v, const QString& fmtIn) {
    if (!std::isfinite(v)) return QStringLiteral("#NUM!");
    QString fmt = fmtIn;
    if (fmt.isEmpty() || fmt.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return general(v);
    if (fmt == u'@') return general(v);
    QStringList secs = sections(fmt);
    QString sec = secs[0];
    bool useAbs = false;
    // The negative section brings its own sign, so the value loses its minus: -1.5 under
    // "0.00;(0.00)" shows "(1,50)". With an empty second section the first one is used and the
    // minus is kept.
    if (v < 0 && secs.size() >= 2 && !secs[1].isEmpty()) { sec = secs[1]; useAbs = true; }
    else if (v == 0 && secs.size() >= 3) sec = secs[2];
    if (isDateFormat(sec)) return dateText(v, sec);
    double x = useAbs ? std::fabs(v) : v;
    // Scan the section: count decimals, grouping, percent; keep literal text around the number.
    QString prefix, suffix;
    int decimals = 0, minInt = 0;
    bool grouping = false, percent = false, seenDigit = false, afterPoint = false, numberDone = false;
    for (int i = 0; i < sec.size(); ++i) {
        QChar ch = sec[i];
        QString lit;
        if (ch == u'"') {
            int j = sec.indexOf(u'"', i + 1);
            if (j < 0) j = sec.size();
            lit = sec.mid(i + 1, j - i - 1);
            i = j;
        } else if (ch == u'\\' && i + 1 < sec.size()) {
            lit = sec[++i];
        } else if (ch == u'[') {
            int j = sec.indexOf(u']', i);
            i = j < 0 ? sec.size() : j;
            continue;
        } else if (ch == u'_' && i + 1 < sec.size()) {
            ++i;
            lit = QStringLiteral(" ");
        } else if (ch == u'*' && i + 1 < sec.size()) {
            ++i;
            continue;
        } else if (ch == u'0' || ch == u'#' || ch == u'?') {
            // Placeholders after the number has ended are dropped; the section shows one number
            // only.
            if (numberDone) continue;
            seenDigit = true;
            // All three placeholders count alike after the point, so 1.5 under "0.##" shows
            // "1,50".
            if (afterPoint) ++decimals;
            else if (ch == u'0') ++minInt;
            continue;
        } else if (ch == u'.' && !numberDone) {
            afterPoint = true;
            seenDigit = true;
            continue;
        } else if (ch == u',' && seenDigit && !afterPoint) {
            grouping = true;
            continue;
        } else if (ch == u'%') {
            percent = true;
            lit = QStringLiteral("%");
        } else if (ch == u'E' || ch == u'e') {
            // Scientific formats are rare here; shown in general form.
            return general(v);
        } else {
            lit = ch;
        }
        // The first literal after a digit ends the number, and from there on literals gather in
        // the suffix.
        if (seenDigit) { numberDone = true; suffix += lit; }
        else prefix += lit;
    }
    // A section without placeholders shows its literal text alone.
    if (!seenDigit) return prefix + suffix;
    if (percent) x *= 100;
    QString s = QString::number(std::fabs(x), 'f', decimals);
    // The minus is kept only if a non-zero digit survives rounding: -0.001 under "0.00" shows
    // "0,00".
    bool negative = false;
    if (x < 0)
        for (QChar c : s)
            if (c >= u'1' && c <= u'9') { negative = true; break; }
    QString intPart = s, frac;
    int dot = s.indexOf(u'.');
    if (dot >= 0) { intPart = s.left(dot); frac = s.mid(dot + 1); }
    // Without a "0" before the point a lone zero is not shown: 0.5 under "#.00" gives ",50".
    if (minInt == 0 && intPart == QLatin1String("0")) intPart.clear();
    while (intPart.size() < minInt) intPart.prepend(u'0');
    if (grouping) intPart = groupDigits(intPart);
    QString num = intPart;
    if (decimals > 0) num += u',' + frac;
    if (negative) num.prepend(u'-');
    return prefix + num + suffix;
}

} // namespace vort::sheet
