/*
 * Builds the cash book template and fills it from a document's working base. The template fixes
 * the heading rows, and KassaBookExcel then writes the moves, their totals, the balances and, if
 * asked for, a table of receipts, each block placed relative to the number of moves. Figures come
 * from the financial table by position, so the order of its rows is part of the contract. Values
 * that must be numbers or dates throw when they are not, and KassaBookExcel turns that into one
 * message.
 */
#include "sheetdocs/cashreport/KassaSheet.h"
#include "platform/Failure.h"
#include "workbook/TemplateInstall.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFileInfo>

namespace vort::cashreport {

using namespace vort::sheet;

namespace {

// Zero-based sheet columns. The cash query selects its fields in this same order, so one index
// serves both a move's field and its cell; changing either order means changing both.
enum : int { cA = 0, cB, cC, cD, cE, cF, cG, cH };

CellRange span(int c1, int c2, int r) { return {c1, r, c2, r}; }

const QString kMoneyFmt = QStringLiteral("0.00");

// "As a number": the value read with the decimal comma, else the text as it stands.
void putNumberOrText(Sheet& s, int col, int row, const QString& text)
{
    if (const auto v = numtext::parse(text)) {
        s.setNumber(col, row, double(*v));
        s.setNumberFormat(span(col, col, row), kMoneyFmt);
    } else {
        s.setText(col, row, text);
    }
}

// The text is trimmed only for the date test; what is not a date goes into the cell exactly as it
// came.
void putDateOrText(Sheet& s, int col, int row, const QString& text)
{
    const QDate d = numtext::fromShortDate(text.trimmed());
    if (d.isValid()) {
        s.setDate(col, row, d);
        s.setNumberFormat(span(col, col, row), QStringLiteral("dd.mm.yyyy"));
    } else {
        s.setText(col, row, text);
    }
}

// For figures the book cannot do without: the exception ends the filling and is shown by
// KassaBookExcel. An empty string fails here too.
double digitsOrFail(const QString& text)
{
    if (const auto v = digitsOf(text))
        return *v;
    throw AppError(QStringLiteral("Нет числа в значении «%1»").arg(text));
}

QDate dateOrFail(const QString& text)
{
    const QDate d = numtext::fromShortDate(text.trimmed());
    if (!d.isValid())
        throw AppError(QStringLiteral("Не дата: «%1»").arg(text));
    return d;
}

void silver(Sheet& s, const CellRange& r) { s.setFillColor(r, 0xC0, 0xC0, 0xC0); }

} // namespace

QString kassaTemplateFileName() { return QStringLiteral("Шаблон Движение.xlsx"); }

// Rows are zero-based: 0 to 2 and 4 hold the document's details, 6 the title, 7 the period, 8 is
// left for the overall balance, 9 and 10 hold the column heads and their numbers. KassaBookExcel
// writes to these same rows, so moving one here means moving it there.
Workbook buildKassaTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("Движение средств"));
    CellStyle base;
    base.fontName = QStringLiteral("Arial");
    base.fontSize = 10;
    wb.setDefaultStyle(base);
    // One width for each column from cA to cH; the loop indexes this array by column, so a new
    // column needs a width here as well.
    const int widths[] = {78, 80, 80, 80, 80, 84, 80, 190};
    for (int c = cA; c <= cH; ++c)
        s.setColumnWidthPx(c, widths[c]);

    const QStringList heads = {QStringLiteral("Заказчик:"), QStringLiteral("Объект:"), QStringLiteral("Подрядчик:")};
    for (int r = 0; r < 3; ++r) {
        s.setText(cA, r, heads[r]);
        s.setFontStyle(span(cA, cA, r), FontStyle::Bold);
        s.merge(span(cB, cH, r));
        s.setHAlign(span(cB, cH, r), HAlign::Left);
    }
    s.merge(span(cA, cB, 4));
    s.setText(cA, 4, QStringLiteral("Наименование работ:"));
    s.setFontStyle(span(cA, cB, 4), FontStyle::Bold);
    s.merge(span(cC, cH, 4));
    s.setWrap(span(cC, cH, 4), true);
    s.setVAlign(span(cA, cH, 4), VAlign::Top);

    s.merge(span(cA, cH, 6));
    s.setText(cA, 6, QStringLiteral("ДВИЖЕНИЕ ДЕНЕЖНЫХ СРЕДСТВ"));
    s.setFontStyle(span(cA, cH, 6), FontStyle::Bold);
    s.setFontSize(span(cA, cH, 6), 14);
    s.setHAlign(span(cA, cH, 6), HAlign::Center);
    s.setRowHeightPx(6, 26);
    s.merge(span(cA, cH, 7));
    s.setHAlign(span(cA, cH, 7), HAlign::Center);

    const QStringList cols = {QStringLiteral("Дата"),      QStringLiteral("Приход"),     QStringLiteral("Моя з/п"),
                              QStringLiteral("Материал"),  QStringLiteral("Транспорт"),  QStringLiteral("З/п рабочим"),
                              QStringLiteral("Прочее"),    QStringLiteral("Примечание")};
    for (int c = cA; c <= cH; ++c) {
        s.setText(c, 9, cols[c]);
        s.setInteger(c, 10, c + 1);
    }
    s.setFontStyle(span(cA, cH, 9), FontStyle::Bold);
    s.setHAlign(span(cA, cH, 9), HAlign::Center);
    s.setVAlign(span(cA, cH, 9), VAlign::Center);
    s.setWrap(span(cA, cH, 9), true);
    s.setRowHeightPx(9, 30);
    s.setFillColor(span(cA, cH, 9), 0xE6, 0xE6, 0xE6);
    s.setFontSize(span(cA, cH, 10), 7);
    s.setHAlign(span(cA, cH, 10), HAlign::Center);
    for (int r : {9, 10}) {
        s.setOutline(span(cA, cH, r), Border::Thin);
        s.setInsideVertical(span(cA, cH, r), Border::Thin);
    }

    PageSetup& p = s.pageSetup();
    p.paperSize = 9;
    p.left = 0.5;
    p.right = 0.4;
    p.top = 0.5;
    p.bottom = 0.5;
    // The sheet is scaled to one page across, while the height of 0 sets no limit, so a long book
    // runs on to further pages.
    p.fitToPage = true;
    p.fitWidth = 1;
    p.fitHeight = 0;
    return wb;
}

bool installKassaTemplate(const QString& homeDir)
{
    return installTemplate(homeDir, kassaTemplateFileName(), buildKassaTemplate);
}

// Keeps digits, commas and minus signs and drops the rest, so "1 234,50 р." becomes "1234,50" and
// gives 1234.5. Full stops are dropped too, which leaves the comma as the only decimal mark. Text
// without a digit, or whose remainder does not parse, gives no value.
std::optional<double> digitsOf(const QString& text)
{
    QString kept;
    bool digit = false;
    for (QChar ch : text) {
        if (ch.isDigit()) {
            digit = true;
            kept += ch;
        } else if (ch == u',' || ch == u'-') {
            kept += ch;
        }
    }
    if (!digit)
        return std::nullopt;
    const auto v = numtext::parse(kept);
    if (!v)
        return std::nullopt;
    return double(*v);
}

// The materials bought on receipts, below the book from row head on.
static void kassaReceiptsTable(writers::TFrameExcel& fe, Sheet& s, const QVector<QStringList>& cheki, int head)
{
    s.merge(span(cA, cG, head));
    // The heading takes the note of the first receipt only, so cheki must not be empty; the caller
    // checks that.
    s.setText(cA, head, QStringLiteral("Материалы (") + cheki.first().value(6) + QStringLiteral("):"));
    s.setFontStyle(span(cA, cG, head), FontStyle::Bold);
    s.setHAlign(span(cA, cG, head), HAlign::Center);

    const int cols = head + 1;
    s.merge(span(cB, cC, cols));
    s.setText(cA, cols, QStringLiteral("Дата"));
    s.setText(cB, cols, QStringLiteral("Наименование"));
    s.setText(cD, cols, QStringLiteral("Ед. изм."));
    s.setText(cE, cols, QStringLiteral("Кол-во"));
    s.setText(cF, cols, QStringLiteral("Цена"));
    s.setText(cG, cols, QStringLiteral("Сумма"));
    s.setFontStyle(span(cA, cG, cols), FontStyle::Bold);
    s.setHAlign(span(cA, cG, cols), HAlign::Center);
    s.setOutline(span(cA, cG, cols), Border::Thin);
    s.setInsideVertical(span(cA, cG, cols), Border::Thin);

    double sum = 0;
    int row = cols + 1;
    for (const QStringList& r : cheki) {
        putDateOrText(s, cA, row, r.value(0));
        s.merge(span(cB, cC, row));
        s.setText(cB, row, r.value(1));
        s.setFontSize(span(cB, cC, row), 8.6);
        s.setWrap(span(cB, cC, row), true);
        s.setHAlign(span(cB, cC, row), HAlign::Left);
        s.setVAlign(span(cA, cG, row), VAlign::Top);
        // Comes after the text, font size and wrap of the merged name cells, because these decide
        // how many lines the name takes.
        fe.AutoHeightRow(cB, cC, row);
        s.setText(cD, row, r.value(2));
        s.setHAlign(span(cD, cE, row), HAlign::Center);
        putNumberOrText(s, cE, row, r.value(3));
        putNumberOrText(s, cF, row, r.value(4));
        putNumberOrText(s, cG, row, r.value(5));
        // A sum that does not parse still stands in its cell as text but adds nothing to the
        // total.
        if (const auto v = numtext::parse(r.value(5)))
            sum += double(*v);
        s.setOutline(span(cA, cG, row), Border::Hair);
        s.setInsideVertical(span(cA, cG, row), Border::Hair);
        ++row;
    }
    // With a sum of zero or less there is no total line.
    if (sum > 0) {
        s.setText(cF, row, QStringLiteral("Итого"));
        s.setNumber(cG, row, sum);
        s.setNumberFormat(span(cG, cG, row), kMoneyFmt);
        s.setFontStyle(span(cF, cG, row), FontStyle::Bold);
    }
}

static void kassaPeriodLine(Sheet& s, const QVector<QStringList>& cash, const QString& period)
{
    // Period line.
    const QString firstText = cash.first().value(0), lastText = cash.last().value(0);
    // Here the two texts are printed as stored, with no check that they are dates. In the other
    // branch the first must be a date or the book stops with an error, while an unreadable last
    // one just leads to the month range below.
    if (period == QStringLiteral("Месяц")) {
        s.setText(cA, 7, firstText + QStringLiteral(" – ") + lastText);
    } else {
        const QDate first = dateOrFail(firstText);
        const QDate last = numtext::fromShortDate(lastText.trimmed());
        if (last.isValid() && last.year() == first.year()) {
            s.setText(cA, 7, QStringLiteral("За  ") + period + QStringLiteral("  ") + QString::number(first.year()) +
                                 QStringLiteral("г."));
        } else {
            // The month's last day is found by going to the first of the next month and one day
            // back: for 15 February 2024 that is 1 March less a day, 29 February.
            const QDate from(first.year(), first.month(), 1);
            s.setText(cA, 7, numtext::shortDate(from) + QStringLiteral(" – ") +
                                 numtext::shortDate(from.addMonths(1).addDays(-1)));
        }
    }
}

static void kassaBalances(Sheet& s, const QVector<QStringList>& fin, int total, double overall)
{
    // Numbers count from 1, so f(12) is the twelfth row's value. A row that is not there reads as
    // an empty string, which is not "0,00" and so makes digitsOrFail throw.
    auto f = [&fin](int n) { return fin.value(n - 1).value(1); };
    auto summary = [&](int row, const QString& label, const QString& value) {
        s.setText(cA, row, label);
        // A zero figure keeps its label but leaves the number cell blank.
        if (value != QStringLiteral("0,00")) {
            s.setNumber(cC, row, digitsOrFail(value));
            s.setNumberFormat(span(cC, cC, row), kMoneyFmt);
        }
    };
    summary(total + 2, QStringLiteral("Приход"), f(12));
    summary(total + 3, QStringLiteral("Расход"), f(18));
    summary(total + 4, QStringLiteral("Текущий остаток"), f(19));
    // The current balance keeps its sign, so the previous balance comes out right when it is negative.
    const double current = f(19) == QStringLiteral("0,00") ? 0.0 : digitsOrFail(f(19));

    // The previous balance is worked back from the other two: with 500 overall and a current
    // balance of -200 it is 700. Without this flag the two rows stay empty, and the receipts below
    // do not move up.
    if (f(10) == QStringLiteral("-1")) {
        s.setText(cA, total + 5, QStringLiteral("Предыдущий остаток"));
        s.setNumber(cC, total + 5, overall - current);
        s.setNumberFormat(span(cC, cC, total + 5), kMoneyFmt);
        s.setBottomBorder(span(cA, cC, total + 5), Border::Thin);
        s.setText(cA, total + 6, QStringLiteral("Итого остаток"));
        s.setNumber(cC, total + 6, overall);
        s.setNumberFormat(span(cC, cC, total + 6), kMoneyFmt);
        s.setFontStyle(span(cA, cC, total + 6), FontStyle::Bold);
        silver(s, span(cA, cC, total + 6));
    }
}

// Fills the first sheet of fe's workbook, which must already have the template's layout. If cash
// or financial cannot be read or is empty, it returns silently with the sheet untouched. A failure
// after that is shown to the user, and the cells written so far stay.
void KassaBookExcel(writers::TFrameExcel& fe, SqlDb& working, IMessageService& msgs)
{
    QVector<QStringList> cash, fin, cheki;
    try {
        cash = working.rows(QStringLiteral(
            "SELECT data, prihod, myzp, material, transport, workzp, prochee, note FROM cash ORDER BY id"));
        fin = working.rows(QStringLiteral("SELECT name, value FROM financial ORDER BY id"));
    } catch (const std::exception&) {
        return;
    }
    if (cash.isEmpty() || fin.isEmpty())
        return;
    auto f = [&fin](int n) { return fin.value(n - 1).value(1); };

    Sheet& s = fe.XSS.sheet(0);
    try {
        const int n = int(cash.size());
        s.setText(cB, 0, f(1));
        s.setText(cB, 1, f(2));
        s.setText(cB, 2, f(3));
        s.setText(cC, 4, f(4));
        // The two dates are only checked, not printed: a bad one stops the book before the moves
        // are written.
        dateOrFail(f(5));
        dateOrFail(f(6));
        s.setText(cC, 9, QStringLiteral("Моя з/п"));

        kassaPeriodLine(s, cash, f(7));

        s.setText(cH, 8, QStringLiteral("Общий остаток  ") + f(9));
        s.setFontStyle(span(cH, cH, 8), FontStyle::Bold);
        s.setHAlign(span(cH, cH, 8), HAlign::Right);
        silver(s, span(cH, cH, 8));
        const double overall = digitsOrFail(f(9));

        for (int i = 0; i < n; ++i) {
            const QStringList& r = cash[i];
            const int row = kFirstMoveRow + i;
            putDateOrText(s, cA, row, r.value(0));
            // Empty fields are skipped, so their cells stay blank.
            for (int c = cB; c <= cG; ++c)
                if (!r.value(c).isEmpty())
                    putNumberOrText(s, c, row, r.value(c));
            if (!r.value(7).isEmpty())
                s.setText(cH, row, r.value(7));
            s.setHAlign(span(cA, cG, row), HAlign::Center);
            // Shades the first move, the third and so on.
            if (i % 2 == 0)
                silver(s, span(cA, cH, row));
        }
        const int lastMove = kFirstMoveRow + n - 1;
        s.setBottomBorder(span(cA, cH, lastMove), Border::Thin);

        // The total goes right under the last move, and the later blocks count from it: balances
        // take total + 2 to total + 6, receipts start at total + 8.
        const int total = lastMove + 1;
        s.setText(cA, total, QStringLiteral("ИТОГО"));
        s.setFontStyle(span(cA, cA, total), FontStyle::Bold);
        // Figures 12 to 17 are the totals of columns cB to cG in order, so k = 2 puts f(14) under
        // cD. A zero total is left blank.
        for (int k = 0; k < 6; ++k) {
            const QString t = f(12 + k);
            if (t != QStringLiteral("0,00")) {
                s.setNumber(cB + k, total, digitsOrFail(t));
                s.setNumberFormat(span(cB + k, cB + k, total), kMoneyFmt);
            }
        }
        s.setHAlign(span(cA, cG, total), HAlign::Center);

        kassaBalances(s, fin, total, overall);

        // The table is looked for first because querying a base without it would throw and end the
        // book with an error. The field order of the query is what kassaReceiptsTable indexes by.
        if (f(11) == QStringLiteral("-1") && working.tableExists(QStringLiteral("Cheki")))
            cheki = working.rows(
                QStringLiteral("SELECT data, name, edizm, kolvo, price, sum, note FROM Cheki ORDER BY id"));
        if (!cheki.isEmpty())
            kassaReceiptsTable(fe, s, cheki, total + 8);  // sheet row N + 20
    } catch (const std::exception& e) {
        msgs.show(QStringLiteral("Кассовая книга"),
                  QStringLiteral("Ошибка в модуле \"KassaBookExcel\".\n") +
                      vort::failureText(e),
                  Icon::Error, Buttons::Ok);
    }
}

} // namespace vort::cashreport
