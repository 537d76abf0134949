/*
 * Lays out the electrics lists of the schemes on the first sheet of a new workbook. electroLists
 * runs the takeoff for each scheme, and electroWorkbook places the results two abreast, summing by
 * item name as it writes. The customer line is inserted above the finished lists, which moves them
 * down a row, and the total block is then placed from the corrected last row.
 */
#include "schemes/ElectroSheet.h"

#include "schemes/ElectroCalc.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QHash>

namespace vort::schemes {

using vort::sheet::Border;
using vort::sheet::CellRange;

QVector<TElectroList> electroLists(const QVector<TScheme>& schemes)
{
    QVector<TElectroList> out;
    out.reserve(schemes.size());
    for (const TScheme& s : schemes)
        out.append({s.name, ElectroCalc(s)});
    return out;
}

QString electroListFile(const QString& folder, const QString& tabCaption)
{
    // The caption is a file name or "Новый документ"; it must not reach outside the folder.
    return QDir(folder).filePath(fileutil::cleanFileName(QStringLiteral("Список электрики ") + tabCaption) +
                                 QStringLiteral(".xlsx"));
}

namespace {

// The order of the total block (lights: wall lights before chandeliers, as the total lists them).
const QStringList& totalOrder()
{
    // These texts are the keys for reading the totals and must equal the names ElectroCalc writes;
    // a name not listed here would be summed but not printed.
    static const QStringList order = {
        QStringLiteral("Розетка ~220В"), QStringLiteral("Internet"), QStringLiteral("TV"),
        QStringLiteral("Выключатель"), QStringLiteral("Выключатель 2-х кл."), QStringLiteral("Выключатель 3-х кл."),
        QStringLiteral("Подрозетники"), QStringLiteral("Рамка 1-мест."), QStringLiteral("Рамка 2-мест."),
        QStringLiteral("Рамка 3-мест."), QStringLiteral("Рамка 4-мест."), QStringLiteral("Рамка 5-мест."),
        QStringLiteral("Потолочный свет."), QStringLiteral("Бра"), QStringLiteral("Люстра"),
        QStringLiteral("Кабель 3х2,5"), QStringLiteral("Кабель 2х1,5"), QStringLiteral("Кабель 3х1,5"),
        QStringLiteral("Кабель 4х1,5"), QStringLiteral("Кабель UTP"), QStringLiteral("Кабель RG-6")};
    return order;
}

} // namespace

// Without schemes the sheet holds the customer line alone: last goes from -1 to 0 and the total is
// skipped.
vort::sheet::Workbook electroWorkbook(const QVector<TElectroList>& schemes, const QString& customer,
                                      const QString& object)
{
    vort::sheet::Workbook wb;
    vort::sheet::Sheet& s = wb.sheet(0);
    // Columns 0 to 2 hold the left list, 3 is the gap, 4 to 6 hold the right list.
    const int widths[7] = {155, 40, 50, 100, 155, 40, 50};
    for (int c = 0; c < 7; ++c)
        s.setColumnWidthPx(c, widths[c]);
    const QString suffix = object.isEmpty() ? QStringLiteral(" ") : QStringLiteral(", ") + object;

    // Whole numbers kept as floating values: a quantity beyond the integer range must not wrap.
    QHash<QString, long double> total;
    int start = 0;  // 0-based first row of the current pair
    int last = -1;  // 0-based last used row
    for (int i = 0; i < schemes.size(); ++i) {
        const TElectroList& l = schemes[i];
        const int c = i % 2 == 0 ? 0 : 4;
        // An even index opens a new pair below the longer list of the previous one. Lists of 3 and
        // 5 lines starting at row 0 leave last = 5, so the next pair starts at row 7 and row 6
        // stays blank.
        if (i % 2 == 0 && i > 0)
            start = last + 2;
        const int r = start;
        s.setRowHeightPx(r, 30);
        s.merge({c, r, c + 2, r});
        s.setText(c, r, l.name);
        s.setBottomBorder({c, r, c + 2, r}, Border::Medium);
        // Counts the heading itself, so a scheme with an empty list still takes up its row.
        last = std::max(last, r);
        for (int k = 0; k < l.lines.size(); ++k) {
            const TElectroLine& e = l.lines[k];
            // Cable is rounded to whole metres, ties to the even number: 2,5 gives 2 and 3,5 gives
            // 4. The total adds the rounded values and so agrees with the printed ones: 2,4 and
            // 2,4 print as 2 and 2 and total 4, not 5.
            const long double q = numtext::roundHalfEven(e.qty);
            s.setText(c, r + k + 1, e.name);
            s.setText(c + 1, r + k + 1, e.unit);
            s.setNumber(c + 2, r + k + 1, double(q));
            s.setBottomBorder({c, r + k + 1, c + 2, r + k + 1}, Border::Hair);
            total[e.name] += q;
            last = std::max(last, r + k + 1);
        }
    }

    s.insertRows(0, 1);
    // The inserted row pushed the lists down; without this step the total would lose the blank row
    // above it.
    ++last;
    s.merge({0, 0, 6, 0});
    s.setText(0, 0, customer + suffix);

    if (schemes.size() >= 2) {
        int r = last + 2;
        s.merge({0, r, 6, r});
        s.setText(0, r, QStringLiteral("Итого"));
        s.setHAlign({0, r, 6, r}, vort::sheet::HAlign::Center);
        s.setFontStyle({0, r, 6, r}, vort::sheet::FontStyle::Bold);
        s.setTopBorder({0, r, 6, r}, Border::Medium);
        s.setBottomBorder({0, r, 6, r}, Border::Medium);
        s.setFillColor({0, r, 6, r}, 0xC0, 0xC0, 0xC0);
        r += 2;
        for (const QString& name : totalOrder()) {
            // An item that no scheme has reads as 0 and is skipped.
            const long double q = total.value(name);
            if (q <= 0)
                continue;
            s.setText(0, r, name);
            // The sums carry no unit, so it is taken from the name: the cable captions in
            // totalOrder all begin with "Кабель".
            s.setText(1, r, name.startsWith(QStringLiteral("Кабель")) ? QStringLiteral("м/п") : QStringLiteral("шт"));
            s.setNumber(2, r, double(q));
            s.setBottomBorder({0, r, 2, r}, Border::Hair);
            ++r;
        }
    }
    return wb;
}

} // namespace vort::schemes
