/*
 * Moves a materials list between a spreadsheet's first sheet and a list table. importSheet asks,
 * picks a file, has readImportRows turn it into numbered rows and stores them with replaceSheet;
 * exportSheet writes rows out under a heading line. Both directions use columns 0 to 2 for name,
 * unit and price and keep row 0 for headings, so an exported file can be imported again. Row
 * numbers are not exported, since renumber works them out again on import.
 */
#include "stock/MatExchange.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "workbook/Workbook.h"
#include "workbook/XlsValues.h"

namespace vort::stock {

using sheet::CellRange;
using sheet::HAlign;

std::optional<QVector<ListMatRow>> readImportRows(const QString& path, QStringList* unreadable)
{
    const sheet::Workbook wb = sheet::readValues(path);
    const sheet::Sheet& s = wb.sheet(0);
    // Rows count from 0 and row 0 holds the headings, so a last row of 0 or below means there is
    // no data.
    const int last = s.lastValueRow();
    if (last <= 0)
        return std::nullopt;
    QVector<ListMatRow> rows;
    rows.reserve(last);
    for (int r = 1; r <= last; ++r) {
        ListMatRow m;
        m.name = sheet::cellValueText(s, 0, r);
        m.unit = sheet::cellValueText(s, 1, r);
        m.price = sheet::cellValueText(s, 2, r);
        // The message uses r + 1 because spreadsheet programs count rows from 1: r = 4 is reported
        // as row 5.
        if (unreadable && sheet::valueUnreadable(s, 2, r))
            *unreadable << QStringLiteral("строка %1: %2").arg(r + 1).arg(m.name);
        // A wholly empty line between blocks is no group without a name.
        if (m.name.isEmpty() && m.unit.isEmpty() && m.price.isEmpty())
            continue;
        rows.push_back(std::move(m));
    }
    if (rows.isEmpty())
        return std::nullopt;
    renumber(rows);
    return rows;
}

bool importSheet(SqlDb& db, const QString& table, IMessageService& msg, const std::function<QString()>& chooseFile)
{
    const QString caption = QStringLiteral("Импорт материалов");
    if (sheetHasRows(db, table) && msg.ask(caption, QStringLiteral("Заменить список материалов?")) != Answer::Yes)
        return false;
    const QString path = chooseFile ? chooseFile() : QString();
    if (path.isEmpty()) {
        msg.info(QStringLiteral("Сделано.    "), caption);
        return false;
    }
    // The file is read completely before the table is touched, and replaceSheet works in one
    // transaction, so after either error message the old list is still in place.
    std::optional<QVector<ListMatRow>> rows;
    QStringList unreadable;
    try {
        rows = readImportRows(path, &unreadable);
    } catch (const AppError&) {
        msg.error(QStringLiteral("Материал не загружен"), QStringLiteral("Ошибка"));
        return false;
    }
    if (!rows) {
        msg.warning(QStringLiteral("Что-то пошло не так"), QStringLiteral("Предупреждение"));
        return false;
    }
    try {
        replaceSheet(db, table, *rows);
    } catch (const AppError&) {
        msg.error(QStringLiteral("Материал не загружен"), QStringLiteral("Ошибка"));
        return false;
    }
    if (!unreadable.isEmpty()) {
        // Keeps the message to a readable length: with 25 unread prices it names 20 rows and adds
        // that there are 5 more.
        const int shown = 20;
        QString text = QStringLiteral("Цены этих строк файла не прочитаны (ошибка или формула, которую не удалось "
                                      "вычислить), они оставлены пустыми:\n") +
                       QStringList(unreadable.mid(0, shown)).join(u'\n');
        if (unreadable.size() > shown)
            text += QStringLiteral("\n… и ещё %1").arg(unreadable.size() - shown);
        msg.warning(text, caption);
    }
    msg.info(QStringLiteral("Сделано.    "), caption);
    return true;
}

namespace {

// A price in its canonical number form goes out as a number the spreadsheet can compute with;
// anything else ("1 200 руб", "12,50") as the text it is, so that a re-import gives it back.
bool canonicalNumber(const QString& t, double& out)
{
    // The number is turned back into text and must match the original exactly, so a price that
    // would come back spelled differently stays text. out is set only on success.
    const auto v = numtext::parse(t);
    if (!v || sheet::valueText(double(*v)) != t)
        return false;
    out = double(*v);
    return true;
}

} // namespace

void exportSheet(const QVector<ListMatRow>& rows, const QString& path)
{
    sheet::Workbook wb;
    sheet::Sheet& s = wb.sheet(0);
    s.setText(0, 0, QStringLiteral("Наименование материала"));
    s.setText(1, 0, QStringLiteral("Ед. изм."));
    s.setText(2, 0, QStringLiteral("Цена"));
    int r = 1;
    for (const ListMatRow& m : rows) {
        s.setText(0, r, m.name);
        s.setText(1, r, m.unit);
        double v = 0;
        if (canonicalNumber(m.price, v))
            s.setNumber(2, r, v);
        else
            s.setText(2, r, m.price);
        ++r;
    }
    // r stands one past the last row written: three materials leave r at 4 and last at 3, while an
    // empty list gives 0, the heading row alone.
    const int last = std::max(0, r - 1);
    s.setColumnWidthPx(0, 400);
    s.setColumnWidthPx(2, 80);
    s.setHAlign(CellRange{0, 0, 2, 0}, HAlign::Center);
    s.setFillColor(CellRange{0, 0, 2, 0}, 0xE4, 0xEE, 0xD8);
    s.setFontName(CellRange{0, 0, 2, last}, QStringLiteral("Times New Roman"));
    s.setFontSize(CellRange{0, 0, 2, last}, 9);
    s.setHAlign(CellRange{1, 0, 1, last}, HAlign::Center);
    // Starts at row 1 so that the price heading stays centred. Without data rows the range would
    // end above its start, hence the test.
    if (last >= 1)
        s.setHAlign(CellRange{2, 1, 2, last}, HAlign::Right);
    wb.save(path);
}

} // namespace vort::stock
