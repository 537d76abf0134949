#include "XlsValues.h"

#include "Errors.h"
#include "NumText.h"

#include <QFile>
#include <freexl.h>

#include <algorithm>
#include <cmath>

namespace vort::sheet {

namespace {

AppError unreadable(const QString& path)
{
    return AppError(QStringLiteral("Не удаётся прочитать книгу Excel: ") + path);
}

// libfreexl keeps a handle; this closes it on every path out.
struct XlsHandle {
    const void* h = nullptr;
    ~XlsHandle()
    {
        if (h)
            freexl_close(h);
    }
};

Workbook readXls(const QString& path)
{
    XlsHandle x;
    const QByteArray native = QFile::encodeName(path);
    if (freexl_open(native.constData(), &x.h) != FREEXL_OK)
        throw unreadable(path);
    unsigned int sheets = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw unreadable(path);

    Workbook wb;
    long long cells = 0;
    for (unsigned int i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        QString sheetName = QStringLiteral("Лист%1").arg(i + 1);
        if (freexl_get_worksheet_name(x.h, static_cast<unsigned short>(i), &name) == FREEXL_OK && name && *name)
            sheetName = QString::fromUtf8(name);
        Sheet* s = nullptr;
        if (i == 0) {
            s = &wb.sheet(0);
            try {
                s->setName(sheetName);
            } catch (const AppError&) {
                // A name the writer refuses is of no use for values; the default stays.
            }
        } else {
            try {
                s = &wb.addSheet(sheetName);
            } catch (const AppError&) {
                s = &wb.addSheet(QStringLiteral("Лист%1").arg(i + 1));
            }
        }
        if (freexl_select_active_worksheet(x.h, static_cast<unsigned short>(i)) != FREEXL_OK)
            throw unreadable(path);
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(x.h, &rows, &cols) != FREEXL_OK)
            throw unreadable(path);
        if (rows > unsigned(kMaxRows) || cols > kMaxCols)
            throw unreadable(path);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(x.h, r, c, &v) != FREEXL_OK)
                    throw unreadable(path);
                if (v.type == FREEXL_CELL_NULL)
                    continue;
                if (++cells > Workbook::kMaxCells)
                    throw unreadable(path);
                switch (v.type) {
                case FREEXL_CELL_INT:
                    s->setNumber(c, int(r), v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    s->setNumber(c, int(r), v.value.double_value);
                    break;
                case FREEXL_CELL_DATE: {
                    const QDate d = QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate);
                    if (d.isValid())
                        s->setDate(c, int(r), d);
                    else
                        s->setText(c, int(r), QString::fromUtf8(v.value.text_value));
                    break;
                }
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value)
                        s->setText(c, int(r), QString::fromUtf8(v.value.text_value));
                    break;
                default:
                    break;
                }
            }
        }
    }
    return wb;
}

} // namespace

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
    case WorkbookFormat::Xlsx:
        return Workbook::fromFile(path);
    case WorkbookFormat::Xls:
        return readXls(path);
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

QString cellValueText(const Sheet& s, int col, int row)
{
    switch (s.type(col, row)) {
    case CellType::Empty:
        return {};
    case CellType::Text:
        return s.rawText(col, row).trimmed();
    case CellType::Number: {
        const QString fmt = s.style(col, row).numFmt;
        const double v = s.number(col, row);
        // A date cell reads as the date the user sees, not as its serial number.
        if (fmt.contains(u'd', Qt::CaseInsensitive) && fmt.contains(u'y', Qt::CaseInsensitive))
            return s.text(col, row).trimmed();
        if (!std::isfinite(v))
            return {};
        return valueText(v);
    }
    default:
        return s.text(col, row).trimmed();
    }
}

} // namespace vort::sheet
