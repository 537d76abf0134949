/*
 * Moves stock rows between the storage table, the two grid views and workbooks. Rows are read as
 * eight text cells, of which cells 4 and 5 hold sum and limit in the warehouse but markup and sale
 * price in the shop. An edit changes the cells first and then writes them to the table by the
 * row's id. Import is split in two: readStockImport checks the whole workbook before replaceStock
 * touches the table. Numbers stay text and are parsed just for arithmetic, with blank text
 * counting as no value rather than zero.
 */
#include "stock/SkladMat.h"

#include "platform/Errors.h"
#include "stock/ListMat.h"
#include "platform/NumText.h"
#include "platform/Sql.h"
#include "workbook/Workbook.h"
#include "workbook/XlsValues.h"

namespace vort::stock {

using sheet::CellRange;
using sheet::HAlign;

namespace {

std::optional<long double> num(const QString& t)
{
    if (t.trimmed().isEmpty())
        return std::nullopt;
    return numtext::parse(t);
}

// The text is taken by value, so the caller's copy keeps its points: "1.5" comes back as "1,5".
QString commaText(QString t)
{
    return t.replace(u'.', u',');
}

// Markup is the sale price less the purchase price, and a missing purchase price counts as 0. A
// price of 120 and a sale of 150 give 30; without the price the result is 150, and without a sale
// price it is empty.
QString markupText(const QString& price, const QString& sale)
{
    const auto p = num(price), s = num(sale);
    if (!s)
        return {};
    return numtext::fmt(*s - p.value_or(0), 2);
}

} // namespace

// The sum is worked out afresh when quantity and price both read as numbers; otherwise the stored
// sum is shown as it is.
StockGridRow warehouseRow(const StockRow& s)
{
    const auto q = num(s.kolvo), p = num(s.price);
    const QString sum = q && p ? numtext::fmt(*q * *p, 2) : s.summa;
    return {s.name, s.unit, s.kolvo, s.price, sum, s.minlimit, s.id, s.data};
}

// The markup is derived on reading, since the table keeps the sale price and the edits write to
// that column.
StockGridRow shopRow(const StockRow& s)
{
    return {s.name, s.unit, s.kolvo, s.price, markupText(s.price, s.sale), s.sale, s.id, s.data};
}

QVector<StockGridRow> readStockView(SqlDb& listmat, StoreMode mode)
{
    upgradeStorage(listmat);
    QVector<StockGridRow> out;
    SqlStmt st = listmat.prepare(QStringLiteral("SELECT ") + QLatin1String(materials::kStockColumns) +
                                 QStringLiteral(" FROM storage ORDER BY rowid"));
    while (st.step()) {
        const StockRow s = materials::stockRowAt(st);
        out.push_back(mode == StoreMode::Shop ? shopRow(s) : warehouseRow(s));
    }
    return out;
}

// The warehouse total adds sums already rounded to two decimals, so it agrees with the column on
// screen. Two rows of 0.3 at 0.38 show 0.11 each and total 0.22, where the unrounded products
// would give 0.23. A row lacking either number keeps its sum cell and adds nothing.
QString recalcTotals(QVector<StockGridRow>& rows, StoreMode mode)
{
    long double total = 0;
    for (StockGridRow& r : rows) {
        const auto q = num(r.value(ColQty));
        if (mode == StoreMode::Warehouse) {
            const auto p = num(r.value(ColPrice));
            if (q && p) {
                r[ColSum] = numtext::fmt(*q * *p, 2);
                total += numtext::roundTo(*q * *p, 2);
            }
        } else if (const auto m = num(r.value(ShopMarkup)); q && m) {
            // Shop products are added unrounded; rounding happens once, when the total is
            // formatted.
            total += *q * *m;
        }
    }
    return numtext::fmt(total, 2);
}

// With a limit of 5, a quantity of 5 gives kLimitReached, 4 gives kBelowLimit and 6 gives no
// colour. A blank quantity or limit gives no colour either.
std::optional<unsigned> quantityColour(const QString& qty, const QString& limit)
{
    const auto q = num(qty), l = num(limit);
    if (!q || !l)
        return std::nullopt;
    if (*q == *l)
        return kLimitReached;
    if (*q < *l)
        return kBelowLimit;
    return std::nullopt;
}

// Both modes share the start, then the warehouse branch writes and returns on its own. Column
// names are joined into the SQL because they cannot be bound, so they come from fixed lists and
// never from the typed text.
void editStockCell(SqlDb& listmat, StoreMode mode, StockGridRow& row, int col, const QString& text)
{
    // Pads a short row so that the id and date cells can be indexed below.
    while (row.size() < 8)
        row << QString();
    // Name, unit and date lie outside this range and keep their points; a date such as 05.03.2024
    // must stay readable to fromShortDate.
    const QString t = col >= ColQty && col <= ColLimit ? commaText(text) : text;
    const QString id = row[ColId];
    if (mode == StoreMode::Warehouse) {
        // The order matches ColName to ColLimit, so the grid column is the index. The range test
        // that follows has to stay ahead of the lookup, and it also keeps the id and date cells
        // from being edited here.
        static const char* cols[] = {"namemat", "edizm", "kolvo", "price", "summa", "minlimit"};
        if (col < 0 || col > ColLimit)
            return;
        row[col] = t;
        if (col == ColQty || col == ColPrice) {
            const auto q = num(row[ColQty]), p = num(row[ColPrice]);
            // If either number is missing the sum is emptied, in the cell and in the table,
            // instead of keeping a value that no longer matches.
            row[ColSum] = q && p ? numtext::fmt(*q * *p, 2) : QString();
            // The stored value follows the quantity and the price, so it never goes stale.
            listmat.exec(QStringLiteral("UPDATE storage SET ") + QLatin1String(cols[col]) +
                             QStringLiteral("=?, summa=? WHERE id=?"),
                         {t, row[ColSum], id});
            return;
        }
        listmat.exec(QStringLiteral("UPDATE storage SET ") + QLatin1String(cols[col]) + QStringLiteral("=? WHERE id=?"),
                     {t, id});
        return;
    }
    QString column;
    QString value = t;
    switch (col) {
    case ColName: column = QStringLiteral("namemat"); break;
    case ColUnit: column = QStringLiteral("edizm"); break;
    case ColQty: column = QStringLiteral("kolvo"); break;
    case ColPrice: column = QStringLiteral("price"); break;
    // A markup is stored as the sale price it leads to: a purchase price of 100 and a markup of 25
    // write 125 to sale. A markup that is not a number leaves the sale price unchanged.
    case ShopMarkup: {
        const auto m = num(t);
        if (m)
            row[ShopSale] = numtext::fmtShort(numtext::roundTo(num(row[ColPrice]).value_or(0) + *m, 9));
        column = QStringLiteral("sale");
        value = row[ShopSale];
        break;
    }
    case ShopSale: column = QStringLiteral("sale"); break;
    case ColDate: column = QStringLiteral("data"); break;
    default: return;
    }
    row[col] = t;
    // After a markup edit the typed markup stays as entered; just the other two prices cause it to
    // be worked out again.
    if (col == ColPrice || col == ShopSale)
        row[ShopMarkup] = markupText(row[ColPrice], row[ShopSale]);
    // Read after the cell has taken its new text, so an edit of the date stamps the new month,
    // year and key. A date that cannot be read stores all three as empty text.
    const QDate d = numtext::fromShortDate(row[ColDate]);
    listmat.exec(QStringLiteral("UPDATE storage SET ") + column +
                     QStringLiteral("=?, month=?, year=?, date_compare=? WHERE id=?"),
                 {value, d.isValid() ? QString::number(d.month()) : QString(),
                  d.isValid() ? QString::number(d.year()) : QString(), d.isValid() ? numtext::dateKey(d) : QString(), id});
}

QString addShopRow(SqlDb& listmat, const QDate& date)
{
    listmat.exec(QStringLiteral("INSERT INTO storage (data) values(?)"), {numtext::shortDate(date)});
    return QString::number(listmat.lastInsertId());
}

// Name and price are compared as exact text, so "10" and "10,00" are different prices. With
// duplicates the lowest index wins.
std::optional<int> matchingStockRow(const QVector<StockGridRow>& rows, const EstimateMaterial& m)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value(ColName) == m.name && rows[i].value(ColPrice) == m.price)
            return i;
    return std::nullopt;
}

// The cells come back in warehouse order, with an empty limit and the new id, so the caller can
// append the row without reading the table again.
StockGridRow takeIntoStock(SqlDb& listmat, const EstimateMaterial& m, const QDate& date, const QString& client)
{
    const QString d = numtext::shortDate(date);
    listmat.exec(QStringLiteral("INSERT INTO storage (data, namemat, edizm, kolvo, price, summa, client) "
                                "values(?,?,?,?,?,?,?)"),
                 {d, m.name, m.unit, m.qty, m.price, m.sum, client});
    return {m.name, m.unit, m.qty, m.price, m.sum, QString(), QString::number(listmat.lastInsertId()), d};
}

// Writes the six visible cells but not the date. When the price is not a number, the sum cell goes
// back to the table as it was.
void setStockQuantity(SqlDb& listmat, StockGridRow& row, long double total)
{
    row[ColQty] = numtext::fmtShort(numtext::roundTo(total, 9));
    if (const auto p = num(row[ColPrice]))
        row[ColSum] = numtext::fmt(total * *p, 2);
    listmat.exec(QStringLiteral("UPDATE storage SET namemat=?, edizm=?, kolvo=?, price=?, summa=?, minlimit=? WHERE id=?"),
                 {row[ColName], row[ColUnit], row[ColQty], row[ColPrice], row[ColSum], row[ColLimit], row[ColId]});
}

void deleteStockRow(SqlDb& listmat, const QString& id)
{
    listmat.exec(QStringLiteral("DELETE FROM storage WHERE id=?"), {id});
}

void clearStock(SqlDb& listmat)
{
    listmat.exec(QStringLiteral("DELETE FROM storage"));
}

QString exportFileName(StoreMode mode)
{
    return mode == StoreMode::Shop ? QStringLiteral("Склад материалов (магазин).xlsx")
                                   : QStringLiteral("Склад материалов (склад).xlsx");
}

namespace {

void putCell(sheet::Sheet& s, int col, int row, const QString& t)
{
    // A number in its canonical form goes out as a number; any other text as it is, so that a
    // re-import gives the same text back.
    const auto v = numtext::parse(t);
    if (v && sheet::valueText(double(*v)) == t)
        s.setNumber(col, row, double(*v));
    else
        s.setText(col, row, t);
}

} // namespace

void exportStock(const QVector<StockGridRow>& rows, StoreMode mode, const QString& path)
{
    const QStringList heads = mode == StoreMode::Shop
        ? QStringList{"Наименование материала", "Ед. изм.", "Кол-во", "Цена закупки", "Наценка", "Цена продажи", "Дата"}
        : QStringList{"Наименование материала", "Ед. изм.", "Кол-во", "Цена", "Сумма", "Лимит", "Дата"};
    sheet::Workbook wb;
    sheet::Sheet& s = wb.sheet(0);
    for (int c = 0; c < heads.size(); ++c)
        s.setText(c, 0, heads[c]);
    int r = 1;
    for (const StockGridRow& g : rows) {
        // A row without name, quantity and price is skipped and r does not advance, so the sheet
        // has no gaps.
        if (g.value(ColName).isEmpty() && g.value(ColQty).isEmpty() && g.value(ColPrice).isEmpty())
            continue;
        // Cell 6 holds the id, so the seventh exported column takes ColDate in its place.
        const QStringList cells{g.value(0), g.value(1), g.value(2), g.value(3), g.value(4), g.value(5), g.value(ColDate)};
        for (int c = 0; c < cells.size(); ++c)
            putCell(s, c, r, cells[c]);
        ++r;
    }
    // Index of the last written row. It is 0 when there are no lines, which limits the fonts to
    // the heading and skips the line alignment below, where a range from row 1 would end before it
    // starts.
    const int last = std::max(0, r - 1);
    s.setColumnWidthPx(0, 300);
    s.setColumnWidthPx(6, 80);
    s.setHAlign(CellRange{0, 0, 5, 0}, HAlign::Center);
    s.setFillColor(CellRange{0, 0, 5, 0}, 0xE4, 0xEE, 0xD8);
    s.setFontName(CellRange{0, 0, 6, last}, QStringLiteral("Times New Roman"));
    s.setFontSize(CellRange{0, 0, 6, last}, 9);
    if (last >= 1) {
        s.setHAlign(CellRange{1, 1, 2, last}, HAlign::Center);
        s.setHAlign(CellRange{3, 1, 6, last}, HAlign::Right);
    }
    if (mode == StoreMode::Shop) {
        s.setRowHeightPx(0, 36);
        for (int c : {0, 1, 2, 4, 6})
            s.setVAlign(CellRange{c, 0, c, 0}, sheet::VAlign::Center);
        s.setWrap(CellRange{3, 0, 3, 0}, true);
        s.setWrap(CellRange{5, 0, 5, 0}, true);
    }
    wb.save(path);
}

StockImport readStockImport(const QString& path)
{
    const QString failed = QStringLiteral("Файл не загружен");
    sheet::Workbook wb;
    try {
        wb = sheet::readValues(path);
    } catch (const AppError&) {
        throw AppError(failed);
    }
    const sheet::Sheet& s = wb.sheet(0);
    StockImport in;
    // One matching heading out of the three is enough for the shop; otherwise the mode stays at
    // its warehouse default.
    if (sheet::cellValueText(s, 3, 0) == QStringLiteral("Цена закупки") ||
        sheet::cellValueText(s, 4, 0) == QStringLiteral("Наценка") ||
        sheet::cellValueText(s, 5, 0) == QStringLiteral("Цена продажи"))
        in.mode = StoreMode::Shop;
    const int last = s.lastValueRow();
    for (int r = 1; r <= last; ++r) {
        QStringList cells;
        bool any = false;
        // Each kept line gets exactly seven cells, blank ones included; replaceStock indexes up to
        // c[6] without checking the length.
        for (int c = 0; c < 7; ++c) {
            cells << sheet::cellValueText(s, c, r);
            any = any || !cells.last().isEmpty();
        }
        if (any)
            in.rows.push_back(cells);
    }
    // A workbook without a single stock line is no stock: the old one stays.
    if (in.rows.isEmpty())
        throw AppError(failed);
    return in;
}

void replaceStock(SqlDb& listmat, const StockImport& in)
{
    upgradeStorage(listmat);
    SqlTransaction tx(listmat);
    // Keys keep counting up: estimate rows sold earlier still name their old stock rows.
    listmat.exec(QStringLiteral("DELETE FROM storage"));
    if (in.mode == StoreMode::Shop) {
        SqlStmt st = listmat.prepare(
            QStringLiteral("INSERT INTO storage (namemat,edizm,kolvo,price,sale,data) values(?,?,?,?,?,?)"));
        for (const QStringList& c : in.rows) {
            st.reset();
            // c[4], the markup, is left out because shopRow derives it again from price and sale.
            st.bindAll({c[0], c[1], c[2], c[3], c[5], c[6]});
            st.exec();
        }
    } else {
        SqlStmt st = listmat.prepare(QStringLiteral(
            "INSERT INTO storage (namemat,edizm,kolvo,price,sale,summa,minlimit,data) values(?,?,?,?,?,?,?,?)"));
        for (const QStringList& c : in.rows) {
            st.reset();
            // A warehouse sheet has no sale price, so c[3] fills both price and sale. The shop
            // view of such a row therefore starts with a markup of zero.
            st.bindAll({c[0], c[1], c[2], c[3], c[3], c[4], c[5], c[6]});
            st.exec();
        }
    }
    tx.commit();
}

} // namespace vort::stock
