#include "workbook/XlsValues.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "workbook/XlsIsolated.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace vort::sheet {

WorkbookFormat formatOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return WorkbookFormat::Unknown;
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04"))
        return WorkbookFormat::Xlsx;
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == ole)
        return WorkbookFormat::Xls;
    return WorkbookFormat::Unknown;
}

Workbook readValues(const QString& path)
{
    switch (formatOf(path)) {
    case WorkbookFormat::Xlsx: {
        // What a spreadsheet application shows for a formula the file keeps no result of.
        Workbook wb = Workbook::fromFile(path);
        wb.computeMissingResults();
        return wb;
    }
    case WorkbookFormat::Xls:
        // Out of process: a fault of libfreexl on a crafted file must not end the program.
        return readXlsIsolated(path);
    case WorkbookFormat::Unknown:
        break;
    }
    if (!QFile::exists(path))
        throw AppError(QStringLiteral("Файл не найден: ") + path);
    throw AppError(QStringLiteral("Файл не является книгой Excel: ") + path);
}

QString valueText(double v)
{
    if (!std::isfinite(v))
        return {};
    if (std::fabs(v) >= 1e15) {
        // Fifteen significant digits and zeros after them, not the double's binary tail.
        const QString e = QString::number(std::fabs(v), 'e', 14);  // d.dddddddddddddde+XX
        const int exp = e.mid(e.indexOf(u'e') + 1).toInt();
        QString digits = e.left(e.indexOf(u'e')).remove(u'.');
        digits += QString(std::max(0, exp + 1 - int(digits.size())), u'0');
        return (v < 0 ? QStringLiteral("-") : QString()) + digits;
    }
    // Fifteen significant digits are what a spreadsheet shows of a double.
    QString t = QString::number(v, 'f', std::max(0, 14 - int(std::floor(std::log10(std::max(1.0, std::fabs(v)))))));
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    if (t == QStringLiteral("-0"))
        t = QStringLiteral("0");
    return t.replace(u'.', u',');
}

namespace {

QString numberCellText(const Sheet& s, int col, int row, double v)
{
    const QString fmt = s.style(col, row).numFmt;
    // A date cell reads as the date the user sees, not as its serial number.
    if (fmt.contains(u'd', Qt::CaseInsensitive) && fmt.contains(u'y', Qt::CaseInsensitive))
        return s.text(col, row).trimmed();
    if (!std::isfinite(v))
        return {};
    return valueText(v);
}

} // namespace

QString cellValueText(const Sheet& s, int col, int row)
{
    switch (s.type(col, row)) {
    case CellType::Empty:
        return {};
    case CellType::Text:
        return s.rawText(col, row).trimmed();
    case CellType::Number:
        return numberCellText(s, col, row, s.number(col, row));
    case CellType::Formula: {
        // A formula's result reads as the same value typed in would.
        const Value v = s.value(col, row);
        switch (v.kind) {
        case Value::Num: return numberCellText(s, col, row, v.num);
        case Value::Str: return v.str.trimmed();
        case Value::Err:
        case Value::Empty: return {};
        case Value::Bool: break;
        }
        return s.text(col, row).trimmed();
    }
    case CellType::Error:
        return {};
    default:
        return s.text(col, row).trimmed();
    }
}

bool valueUnreadable(const Sheet& s, int col, int row)
{
    return s.value(col, row).kind == Value::Err;
}

} // namespace vort::sheet
