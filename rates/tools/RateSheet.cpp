/*
 * Carries rate lists between the local tables and a sheet in both directions. For export,
 * readLocalList gathers the rates and their resources by key, and exportRasExcel fills a workbook
 * that already holds the template. For import, readRasFile and parseRasSheet build a list that
 * replaceLocalList stores in place of the old one, or from which updateBrigadePrices takes prices
 * alone. Both directions depend on the same columns, the "м" marker, the note heading that ends
 * the list and the hidden key column, so a change on one side needs its match on the other.
 */
#include "rates/tools/RateSheet.h"
#include "platform/Failure.h"
#include "workbook/TemplateInstall.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "rates/RateKinds.h"
#include "rates/RateList.h"
#include "platform/Services.h"
#include "workbook/SheetPages.h"
#include "platform/Sql.h"
#include "workbook/XlsValues.h"

#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>

#include <cmath>

namespace vort::rates::tools {

using namespace vort::sheet;

namespace {

// Cells c1 to c2 of row r, both ends included and counted from 0; CellRange takes left, top,
// right, bottom.
CellRange span(int c1, int c2, int r) { return {c1, r, c2, r}; }

const QString kFont = QStringLiteral("Times New Roman");

// A value goes out as a number when it is one in its canonical form and a spreadsheet number
// gives that same text back, so that the sheet computes with it and a re-import gives the same
// text; anything else ("100-300", "12,50", "договорная", 17 digits) as the text it is.
void putNumberOrText(Sheet& s, int col, int row, const QString& value)
{
    QString t = value.trimmed();
    t.replace(u'.', u',');
    if (const auto v = numtext::parse(t); v && numtext::fmtShort(*v) == t && valueText(double(*v)) == t) {
        s.setNumber(col, row, double(*v));
        return;
    }
    // The value's own text goes out, not t: "12.50" fails the test above and keeps its point.
    s.setText(col, row, value.trimmed());
}

} // namespace

QString ratesTemplateFileName()
{
    return QStringLiteral("Шаблон Расценки.xlsx");
}

Workbook buildRatesTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("Расценки"));
    PageSetup& p = s.pageSetup();
    p.paperSize = 9;
    p.left = 0.6;
    p.right = 0.4;
    p.top = 0.6;
    p.bottom = 0.6;
    p.fitToPage = true;
    p.fitWidth = 1;
    p.fitHeight = 0;
    CellStyle base = wb.styleAt(0);
    base.fontName = kFont;
    base.fontSize = 10;
    wb.setDefaultStyle(base);
    // Five widths but four headings: column E gets its heading and border from exportRasExcel, and
    // only when the list has resources.
    const int widths[] = {60, 380, 64, 80, 80};
    for (int c = 0; c < 5; ++c)
        s.setColumnWidthPx(c, widths[c]);
    // Row 1: the export puts the date (or "Для бригады" and the date) into B1.
    s.setFontStyle(span(0, 4, 0), FontStyle::Bold);
    s.setFontSize(span(0, 4, 0), 12);
    s.setRowHeightPx(0, 24);
    s.setVAlign(span(0, 4, 0), VAlign::Center);
    const QStringList heads{QStringLiteral("№"), QStringLiteral("Наименование работ"), QStringLiteral("Ед. изм."),
                            QStringLiteral("Цена")};
    for (int c = 0; c < heads.size(); ++c)
        s.setText(c, 1, heads[c]);
    s.setFontStyle(span(0, 4, 1), FontStyle::Bold);
    s.setHAlign(span(0, 4, 1), HAlign::Center);
    s.setVAlign(span(0, 4, 1), VAlign::Center);
    s.setFillColor(span(0, 3, 1), 0xE8, 0xE8, 0xE8);
    s.setOutline(span(0, 3, 1), Border::Thin);
    s.setInsideVertical(span(0, 3, 1), Border::Thin);
    s.setRowHeightPx(1, 24);
    return wb;
}

bool installRatesTemplate(const QString& homeDir)
{
    return installTemplate(homeDir, ratesTemplateFileName(), buildRatesTemplate);
}

void readResources(SqlDb& price, const QString& resTable, RasExportData& into)
{
    const QString& res = checkedResourceTable(resTable);
    // Run on every call, so that the SELECT below has a table even in a base that never held
    // resources.
    price.exec(resourceTableCreateSql(res));
    SqlStmt q = price.prepare(QStringLiteral("SELECT ras, name, edizm, cena, norma FROM ") + res +
                              QStringLiteral(" ORDER BY id"));
    into.hasResources = false;
    while (q.step()) {
        // Set before the blank-row test: a table of blank rows still counts as having resources,
        // and the export then lays out column E.
        into.hasResources = true;
        // A row with nothing in it is no material price and no material.
        if (q.text(1).trimmed().isEmpty() && q.text(2).trimmed().isEmpty() && q.text(3).trimmed().isEmpty() &&
            q.text(4).trimmed().isEmpty())
            continue;
        // The order by id matters within a key, since exportRasExcel treats the first entry
        // specially. The key is trimmed here because the export looks it up trimmed.
        into.resources[q.text(0).trimmed()].push_back({q.text(1), q.text(2), q.text(3), q.text(4)});
    }
}

RasExportData readLocalList(SqlDb& price, const QString& priceTable, const QString& resTable, const QString& valuta)
{
    const QString& t = checkedPriceTable(priceTable);
    const QString& v = checkedValutaColumn(valuta);
    RasExportData d;
    price.exec(priceTableCreateSql(t));
    SqlStmt q = price.prepare(QStringLiteral("SELECT edras, nameras, edizm, ") + v + QStringLiteral(", rec FROM ") + t +
                              QStringLiteral(" ORDER BY id"));
    while (q.step()) {
        // A row without name, unit and price is no row of the list.
        if (q.text(1).trimmed().isEmpty() && q.text(2).trimmed().isEmpty() && q.text(3).trimmed().isEmpty())
            continue;
        d.rates.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)});
    }
    readResources(price, resTable, d);
    return d;
}

namespace {

// A resource row with nothing but a price: the rate's material price.
bool isMaterialPriceRow(const ExportResource& m)
{
    // The price itself is not tested: readResources has already passed over rows that are blank
    // throughout.
    return m.name.trimmed().isEmpty() && m.unit.trimmed().isEmpty() && m.norma.trimmed().isEmpty();
}

} // namespace

// Works in two separate steps, the list and then the note, so a failure in the first does not stop
// the second. Rows written before a failure stay in the workbook, and the note is placed after the
// last row reached.
QString exportRasExcel(Workbook& wb, const RasExportData& data, const RasExportOptions& opt,
                       IMessageService& msgs)
{
    Sheet& s = wb.sheet(0);
    const bool hasRes = data.hasResources;
    const int lastCol = hasRes ? 4 : 3;
    // Index of the last row taken, starting at the column headings. It is advanced before each
    // rate and each material, and the borders and the note are placed by it, so a new kind of row
    // must advance it too.
    int row = 1;
    QString failure;
    try {
        if (hasRes)
            s.setColumnWidthPx(1, 431);
        s.setFontSize(span(0, 4, 1), 10);
        // Remembers whether any price went beside its rate in column E; the headings of D and E
        // are chosen by it after the loop.
        bool matColumn = false;
        for (const ExportRate& r : data.rates) {
            ++row;
            s.setFontStyle(span(0, 4, row), FontStyle::None);
            s.setFontColor(span(0, 4, row), 0xFF000000);
            // Numbers such as "1" or "12" are shaded as headings, while "1-1" already has three
            // characters and is not.
            if (r.number.size() < 3) {
                s.setFontStyle(span(0, 1, row), FontStyle::Bold);
                s.setFillColor(span(0, lastCol, row), 0xFE, 0xF6, 0xE5);
            }
            s.setText(0, row, r.number);
            s.setText(1, row, r.name);
            s.setWrap(span(1, 1, row), true);
            s.setVAlign(span(0, 4, row), VAlign::Top);
            s.setFontSize(span(0, 3, row), 10);
            // Comes after the text, wrapping and font size, because the needed height depends on
            // them.
            autoHeightRow(s, 1, 1, row);
            s.setText(2, row, r.unit);
            if (isSubKindUnit(r.unit)) {
                s.setFontStyle(span(0, 1, row), FontStyle::BoldItalic);
                // White text hides the unit without removing it: parseRasSheet tells a sub-kind by
                // the content of this cell.
                s.setFontColor(span(2, 2, row), 0xFFFFFFFF);
            }
            if (!r.price.trimmed().isEmpty())
                putNumberOrText(s, 3, row, r.price);
            // A rate without a key leaves the cell blank, and updateBrigadePrices then falls back
            // to number and name.
            if (opt.brigade && !r.rec.trimmed().isEmpty())
                s.setText(kKeyColumn, row, r.rec.trimmed());
            const auto it = data.resources.constFind(r.rec.trimmed());
            // Resources stored without a key are gathered under the empty string; the first test
            // keeps them from being printed under every rate that has no key.
            if (!r.rec.trimmed().isEmpty() && it != data.resources.constEnd() && !it->isEmpty()) {
                const QVector<ExportResource>& res = *it;
                // A first row holding only a material price goes beside the rate, in column E, as
                // the import reads it; every other row, a later price row too, is a row "м" of its own.
                qsizetype from = 0;
                if (isMaterialPriceRow(res.first())) {
                    putNumberOrText(s, 4, row, res.first().cena);
                    matColumn = true;
                    from = 1;
                }
                for (qsizetype i = from; i < res.size(); ++i) {
                    const ExportResource& m = res[i];
                    ++row;
                    const CellRange all = span(0, 4, row);
                    s.setFillColor(all, 0xE8, 0xFE, 0xFF);
                    s.setFontStyle(all, FontStyle::Italic);
                    s.setFontColor(all, 0xFF008000);
                    // By this marker parseRasSheet takes the row as a material of the rate above
                    // instead of counting a new rate.
                    s.setText(0, row, QStringLiteral("м"));
                    s.setText(1, row, m.name);
                    s.setWrap(span(1, 1, row), true);
                    s.setFontSize(all, 10);
                    autoHeightRow(s, 1, 1, row);
                    s.setText(2, row, m.unit);
                    putNumberOrText(s, 3, row, m.cena);
                    putNumberOrText(s, 4, row, m.norma);
                    s.setHAlign(span(2, 4, row), HAlign::Center);
                }
            }
            s.setHAlign(span(2, 4, row), HAlign::Center);
        }
        // An empty list leaves row at 1; the body range then still covers row index 2 instead of
        // ending before it starts.
        const int last = std::max(row, 2);
        if (hasRes) {
            s.merge(CellRange{0, 0, 4, 0});
            s.setHAlign(span(4, 4, 1), HAlign::Center);
            s.setVAlign(span(4, 4, 1), VAlign::Center);
            // With prices beside the rates, D is headed as the price of work and E as the price of
            // material; otherwise E holds only the quantities of the material rows.
            if (matColumn) {
                s.setText(3, 1, QStringLiteral("Цена раб."));
                s.setText(4, 1, QStringLiteral("Цена мат."));
            } else {
                s.setText(4, 1, QStringLiteral("Кол-во"));
            }
            s.setOutline(span(4, 4, 1), Border::Medium);
        }
        const CellRange body{0, 2, lastCol, last};
        s.setTopBorder(body, Border::Hair);
        s.setBottomBorder(body, Border::Hair);
        s.setInsideVertical(body, Border::Hair);
        s.setOutline(body, Border::Hair);
        if (opt.brigade) {
            s.setText(kKeyColumn, 1, QStringLiteral("Ключ"));
            // Hidden from the reader only; the import still takes the keys from this column.
            s.setColumnHidden(kKeyColumn, true);
        }
        // The heading's cell is A1 once row 1 is merged: the date goes there, or it would not show.
        const int dateCol = hasRes ? 0 : 1;
        if (opt.brigade)
            s.setText(dateCol, 0, QStringLiteral("Для бригады ") + numtext::shortDate(opt.date));
        else
            s.setDate(dateCol, 0, opt.date);
        // After the merge only A1 shows, so whatever stood in B1 is removed instead of staying out
        // of sight.
        if (hasRes)
            s.clear(1, 0);
        s.setHAlign(span(dateCol, dateCol, 0), HAlign::Left);
    } catch (const std::exception& e) {
        failure = vort::failureText(e);
        msgs.show(QStringLiteral("Экспорт расценок"),
                  QStringLiteral("Ошибка в модуле \"ExportRasExcel\".\n") + failure, Icon::Error, Buttons::Ok);
    }
    try {
        // Leaves one empty row after the list: when the last row has index 10, the heading goes to
        // 12 and the text to 13.
        const int noteRow = row + 2;
        s.setText(0, noteRow, QStringLiteral("Примечание:"));
        s.setFontStyle(span(0, 0, noteRow), FontStyle::Bold);
        s.merge(CellRange{1, noteRow + 1, 3, noteRow + 1});
        s.setWrap(span(1, 3, noteRow + 1), true);
        s.setVAlign(span(1, 3, noteRow + 1), VAlign::Top);
        s.setText(1, noteRow + 1, opt.note);
        s.setFontSize(CellRange{0, noteRow, 1, noteRow + 1}, 10);
        autoHeightRow(s, 1, 3, noteRow + 1);
    } catch (const std::exception&) {
        // The note is an addition; the list itself is what counts.
    }
    return failure;
}

// Examples: "1 200.50 руб" gives "1200,50", and "100 - 300" gives "100-300", or "100" without
// withDash. Text that starts with neither a digit, a comma nor an accepted minus gives an empty
// string.
QString cleanPrice(const QString& cell, bool withDash)
{
    QString t;
    t.reserve(cell.size());
    for (QChar c : cell)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F))
            t += c == u'.' ? QChar(u',') : c;
    // A number in exponent form, as a spreadsheet may show a large one: written out in full.
    static const QRegularExpression exp(QStringLiteral("^-?[0-9]+(,[0-9]*)?[eE][+-]?[0-9]{1,3}"));
    // Must come before the plain scan, which stops at the "e" and would make "1e5" into "1"
    // instead of "100000". A number too large for a double, such as "1e999", is left to that scan.
    if (const QRegularExpressionMatch m = exp.match(t); m.hasMatch())
        if (const auto v = numtext::parse(m.captured(0)); v && std::isfinite(double(*v)))
            return numtext::fmtShort(*v);
    // Length of the accepted start. A leading minus is counted separately because it is allowed
    // even when withDash is false.
    int n = 0;
    if (t.startsWith(u'-'))
        ++n;
    while (n < t.size() && (t[n].isDigit() || t[n] == u',' || (withDash && t[n] == u'-')))
        ++n;
    // A minus with nothing usable after it is no price: "-руб" gives an empty string.
    return n == 1 && t.startsWith(u'-') ? QString() : t.left(n);
}

ImportedList parseRasSheet(const Sheet& s)
{
    ImportedList out;
    const int last = s.lastValueRow();
    // k, j and n count kinds, sub-kinds and rates, and make up the code. i is never set back: it
    // numbers all rows that are not materials and is the key tying resources to their row.
    int k = 0, j = 0, n = 0, i = 0;
    for (int r = 2; r <= last; ++r) {
        const QString a = cellValueText(s, 0, r);
        const QString b = cellValueText(s, 1, r);
        const QString c = cellValueText(s, 2, r);
        const QString d = cellValueText(s, 3, r);
        const QString e = cellValueText(s, 4, r);
        // The export writes "Примечание:"; a cell that starts so ends the list.
        if (a.startsWith(QStringLiteral("Примечание"), Qt::CaseInsensitive))
            break;
        // Asked before the empty-row test, so a row is reported even when its unreadable cell is
        // all it holds. Adding 1 gives the row number the user sees.
        if (valueUnreadable(s, 3, r) || valueUnreadable(s, 4, r))
            out.unreadable << QStringLiteral("строка %1: %2").arg(r + 1).arg(b);
        // An empty row (the user's gap, a row inserted and left empty) is passed over, not an end.
        if (b.isEmpty() && c.isEmpty() && d.isEmpty() && e.isEmpty())
            continue;
        if (a.toLower() == QStringLiteral("м")) {
            // A material without a norm is still the rate's material.
            out.resources.push_back({b, c, d, e, QString::number(i)});
            continue;
        }
        ++i;
        QString code;
        // The kind of row follows from unit and price alone; the number in column A is not used. A
        // kind, a rate, a sub-kind, a rate, a kind and a rate in turn get "1", "1-1", "1-1",
        // "1-1-1", "2" and "2-1". As this shows, codes can repeat, which is why resources are tied
        // by i.
        if (c.isEmpty() && d.isEmpty()) {
            ++k;
            j = n = 0;
            code = QString::number(k);
        } else if (c.toLower() == QStringLiteral("пв") && d.isEmpty()) {
            ++j;
            n = 0;
            code = QString::number(k) + u'-' + QString::number(j);
        } else {
            ++n;
            code = j == 0 ? QString::number(k) + u'-' + QString::number(n)
                          : QString::number(k) + u'-' + QString::number(j) + u'-' + QString::number(n);
        }
        // The last field, rec, is the new key by position, used by replaceLocalList. The key read
        // from the sheet on the next line is the old one, used only by updateBrigadePrices.
        ImportedRate rate{code, b, c, cleanPrice(d), QString::number(i)};
        rate.key = cellValueText(s, kKeyColumn, r);
        rate.sheetNumber = a;
        rate.sheetRow = r + 1;
        out.rates.push_back(rate);
        // Added before the materials of the rows below, so it is the first resource of its rate
        // and the next export puts it back into column E.
        if (!e.isEmpty())
            out.resources.push_back({QString(), QString(), cleanPrice(e, false), QString(), QString::number(i)});
    }
    return out;
}

ImportedList readRasFile(const QString& path)
{
    const Workbook wb = readValues(path);
    return parseRasSheet(wb.sheet(0));
}

namespace {

// Both callers hold a transaction open, so the rows and the key counter change together. The table
// name is joined into the SQL and must already be checked. SQLite has sqlite_sequence only once a
// table with AUTOINCREMENT was created, hence the test.
void emptyTable(SqlDb& price, const QString& table)
{
    price.exec(QStringLiteral("DELETE FROM ") + table);
    // Keys start at 1 again, as in a table made anew.
    if (price.tableExists(QStringLiteral("sqlite_sequence")))
        price.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
}

} // namespace

void replaceLocalList(SqlDb& price, const QString& priceTable, const QString& resTable, const QString& valuta,
                      const ImportedList& list)
{
    const QString& t = checkedPriceTable(priceTable);
    const QString& res = checkedResourceTable(resTable);
    const QString& v = checkedValutaColumn(valuta);
    // The tables are created ahead of the transaction, so they remain after a failure, with their
    // rows untouched.
    price.exec(priceTableCreateSql(t));
    price.exec(resourceTableCreateSql(res));
    SqlTransaction tx(price);
    emptyTable(price, t);
    emptyTable(price, res);
    // Only the chosen currency column is filled. Since whole rows were deleted above, prices that
    // stood in other currency columns do not survive the import.
    SqlStmt ins = price.prepare(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (nameras, edizm, ") + v +
                                QStringLiteral(", edras, rec) VALUES (?,?,?,?,?)"));
    for (const ImportedRate& r : list.rates) {
        ins.bind(1, r.name).bind(2, r.unit).bind(3, r.price).bind(4, r.code).bind(5, r.rec);
        ins.exec();
        // SQLite takes new values for a statement only after it has been reset.
        ins.reset();
    }
    SqlStmt put = price.prepare(QStringLiteral("INSERT INTO ") + res +
                                QStringLiteral(" (name, edizm, cena, norma, ras) VALUES (?,?,?,?,?)"));
    SqlStmt mat = price.prepare(QStringLiteral("INSERT INTO ") + res + QStringLiteral(" (cena, ras) VALUES (?,?)"));
    // Both statements insert in list order, so the ids keep a rate's material price ahead of its
    // materials, as readResources will return them.
    for (const ImportedResource& m : list.resources) {
        if (m.name.isEmpty() && m.unit.isEmpty() && m.norma.isEmpty()) {
            mat.bind(1, m.cena).bind(2, m.ras);
            mat.exec();
            mat.reset();
            continue;
        }
        put.bind(1, m.name).bind(2, m.unit).bind(3, m.cena).bind(4, m.norma).bind(5, m.ras);
        put.exec();
        put.reset();
    }
    tx.commit();
}

BrigadeImport updateBrigadePrices(SqlDb& price, const ImportedList& list)
{
    price.exec(priceTableCreateSql(QStringLiteral("price1")));
    struct Stored {
        QString id, rec, number, name;
    };
    // The rates are read into memory once, as every sheet row is compared with all of them.
    QVector<Stored> rates;
    {
        SqlStmt q = price.prepare(QStringLiteral("SELECT id, rec, edras, nameras FROM price1 ORDER BY id"));
        while (q.step())
            rates.push_back({q.text(0), q.text(1).trimmed(), q.text(2).trimmed(), q.text(3).trimmed()});
    }
    BrigadeImport out;
    SqlTransaction tx(price);
    SqlStmt up = price.prepare(QStringLiteral("UPDATE price1 SET link = ? WHERE id = ?"));
    for (const ImportedRate& r : list.rates) {
        const QString name = r.name.trimmed();
        QVector<QString> ids;
        for (const Stored& s : rates) {
            // With a key, the stored rec must equal it; without one, column A must equal the
            // stored number, and an empty number matches nothing. The name must agree in both
            // cases, so a key left on a row whose name was changed does not reprice the old rate.
            const bool same = r.key.isEmpty() ? s.number == r.sheetNumber.trimmed() && !s.number.isEmpty()
                                              : s.rec == r.key;
            if (same && s.name == name)
                ids.push_back(s.id);
        }
        // Without a key only one rate of that number and name is surely the row's.
        if (ids.isEmpty() || (r.key.isEmpty() && ids.size() > 1)) {
            out.unmatched << QStringLiteral("строка %1: %2").arg(r.sheetRow).arg(name);
            // The row is only listed; the others are still updated and committed.
            continue;
        }
        // Several ids occur only with a key, when stored rates share both rec and name; each of
        // them then gets the price.
        for (const QString& id : ids) {
            up.bind(1, r.price).bind(2, id);
            up.exec();
            // Counts updated table rows, so the total can exceed the number of sheet rows.
            out.changed += price.changes();
            up.reset();
        }
    }
    tx.commit();
    return out;
}

void clearResources(SqlDb& price, const QString& resTable)
{
    const QString& res = checkedResourceTable(resTable);
    price.exec(resourceTableCreateSql(res));
    // Covers both deletes of emptyTable, the rows and the key counter.
    SqlTransaction tx(price);
    emptyTable(price, res);
    tx.commit();
}

} // namespace vort::rates::tools
