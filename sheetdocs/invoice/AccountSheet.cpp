/*
 * Lays out the payment invoice form in code and fills a loaded copy of it from table Account.
 * buildAccountTemplate draws the empty form through the small drawing helpers, and
 * installAccountTemplate hands that builder to installTemplate. AccountExcelW writes into fixed
 * cells of the same form, so row and column numbers in the two functions must change together.
 * Account rows are mostly taken by position in id order; the second and third services are looked
 * up by name. Fixed cells are filled first, then extra service rows are inserted, then the total
 * formulas are written for the final row places.
 */
#include "sheetdocs/invoice/AccountSheet.h"
#include "platform/Failure.h"
#include "workbook/TemplateInstall.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFileInfo>

namespace vort::invoice {

using namespace vort::sheet;

namespace {

// Column index of a column name ("A" 0, "AH" 33).
constexpr int col(const char* name)
{
    // Reads the letters as a base 26 number with A as 1, then steps down to a 0-based index: "AH"
    // is 1 * 26 + 8 = 34, which gives 33. The name must be in capital Latin letters.
    int c = 0;
    for (const char* p = name; *p; ++p)
        c = c * 26 + (*p - 'A' + 1);
    return c - 1;
}

constexpr int cA = col("A"), cB = col("B"), cC = col("C"), cD = col("D"), cG = col("G"), cH = col("H"),
              cI = col("I"), cJ = col("J"), cK = col("K"), cL = col("L"), cM = col("M"), cN = col("N"),
              cO = col("O"), cS = col("S"), cT = col("T"), cU = col("U"), cV = col("V"), cW = col("W"),
              cX = col("X"), cY = col("Y"), cZ = col("Z"), cAA = col("AA"), cAB = col("AB"), cAC = col("AC"),
              cAD = col("AD"), cAG = col("AG"), cAH = col("AH"), cAL = col("AL");

// 1-based spreadsheet rows, as the form is read.
CellRange area(int c1, int r1, int c2, int r2) { return {c1, r1 - 1, c2, r2 - 1}; }
// Takes a 1-based row, as area and the helpers below do. Direct calls on the sheet such as
// setText, setNumber and setRowHeightPx take 0-based rows, so B11 is written as (cB, 10).
CellRange span(int c1, int c2, int r) { return area(c1, r, c2, r); }

const QString kFont = QStringLiteral("Arial");

// Writes the text into the top left cell, which stands for the whole merged block. A size of 0
// keeps the font size already set, and an empty text writes nothing, for the blocks that
// AccountExcelW fills later.
void box(Sheet& s, const CellRange& r, const QString& text = {}, double size = 0)
{
    s.merge(r);
    if (!text.isEmpty())
        s.setText(r.c1, r.r1, text);
    if (size > 0)
        s.setFontSize(r, size);
    s.setOutline(r, Border::Thin);
    s.setVAlign(r, VAlign::Top);
    s.setWrap(r, true);
}

// One line of the services table: number, name, quantity, unit, price and sum.
void serviceLine(Sheet& s, int row)
{
    // Sets merges, borders and formats but no values, so the template can use it for row 22 and
    // AccountExcelW for each row it inserts. Values belong in the first column of each merged
    // block: C, Y, AB, AD and AH.
    const int r = row;
    s.merge(span(cC, cX, r));
    s.merge(span(cY, cAA, r));
    s.merge(span(cAB, cAC, r));
    s.merge(span(cAD, cAG, r));
    s.merge(span(cAH, cAL, r));
    s.setOutline(span(cB, cAL, r), Border::Thin);
    // The outline draws the outer frame only, so the inner dividers are added as left borders
    // where each block begins.
    for (int c : {cC, cY, cAB, cAD, cAH})
        s.setLeftBorder(span(c, c, r), Border::Thin);
    s.setHAlign(span(cB, cB, r), HAlign::Center);
    s.setHAlign(span(cY, cAC, r), HAlign::Center);
    s.setHAlign(span(cAD, cAL, r), HAlign::Right);
    s.setNumberFormat(span(cAD, cAL, r), QStringLiteral("0.00"));
    s.setWrap(span(cC, cX, r), true);
    s.setVAlign(span(cB, cAL, r), VAlign::Top);
}

// The amount block AH to AL lies under the sum column of the services. It stays empty here,
// because its number or formula is written when the invoice is filled.
void totalLine(Sheet& s, int row, const QString& label)
{
    s.merge(span(cT, cAG, row));
    s.setText(cT, row - 1, label);
    s.setHAlign(span(cT, cAG, row), HAlign::Right);
    s.merge(span(cAH, cAL, row));
    s.setHAlign(span(cAH, cAL, row), HAlign::Right);
    s.setNumberFormat(span(cAH, cAL, row), QStringLiteral("0.00"));
    s.setFontStyle(span(cT, cAL, row), FontStyle::Bold);
}

// Three blocks side by side: the label, a ruled space to sign on, and the name, which
// AccountExcelW writes at column AC.
void signature(Sheet& s, int row, const QString& label)
{
    s.merge(span(cB, cH, row));
    s.setText(cB, row - 1, label);
    s.setFontStyle(span(cB, cH, row), FontStyle::Bold);
    s.merge(span(cI, cAB, row));
    s.setBottomBorder(span(cI, cAB, row), Border::Thin);
    s.merge(span(cAC, cAL, row));
    s.setBottomBorder(span(cAC, cAL, row), Border::Thin);
    s.setHAlign(span(cAC, cAL, row), HAlign::Center);
}

// Account rows as stored: name, value, note.
struct Row {
    QString name, value, note;
};

// Looks only at rows without a note. Service lines typed by the user are kept in the same table
// with a note such as "Row2", and a typed name that equals a field name must not be taken for that
// field. The first match wins; the pointer leads into rows and is null when nothing matches.
const Row* byName(const QVector<Row>& rows, const QString& name)
{
    for (const Row& r : rows)
        if (r.note.isEmpty() && r.name == name)
            return &r;
    return nullptr;
}

// A table with fewer rows than the form expects reads as empty text instead of running past the
// end. The index must not be negative.
QString valueAt(const QVector<Row>& rows, int i) { return i < rows.size() ? rows[i].value : QString(); }

// Figures go in as numbers so that the price and total formulas can work with them. Text that does
// not parse is written as it stands, and SUM passes over such a cell.
void setNumberOrText(Sheet& s, int c, int r, const QString& text)
{
    if (const auto v = numtext::parse(text))
        s.setNumber(c, r, double(*v));
    else
        s.setText(c, r, text);
}

} // namespace

QString templateFileName() { return QStringLiteral("Шаблон Счет на оплату.xlsx"); }

QString invoiceTitle(const QString& number, const QDate& date)
{
    // Genitive, lower case, as a date is written in a sentence.
    static const char* const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // The check also guards the month index: QDate gives month 0 for an invalid date, which would
    // index -1. Such a date leaves the title ending after "от ".
    QString when;
    if (date.isValid())
        when = QString::number(date.day()) + QLatin1Char(' ') + QString::fromUtf8(months[date.month() - 1]) +
               QLatin1Char(' ') + QString::number(date.year()) + QStringLiteral(" г.");
    return QStringLiteral("Счет на оплату № ") + number + QStringLiteral(" от ") + when;
}

Workbook buildAccountTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("Счет на оплату"));
    PageSetup& p = s.pageSetup();
    p.paperSize = 9;
    p.landscape = false;
    p.left = 0.5;
    p.right = 0.4;
    p.top = 0.5;
    p.bottom = 0.5;
    p.fitToPage = true;
    p.fitWidth = 1;
    p.fitHeight = 0;
    s.setColumnWidthPx(cA, 10);
    // The form is a grid of 37 narrow columns, B to AL, and each visible block is a merge over
    // some of them. This lets rows with different divisions share one sheet.
    for (int c = cB; c <= cAL; ++c)
        s.setColumnWidthPx(c, 18);
    // The base font goes on first, because the blocks below set their own sizes over it.
    s.setFontName(area(cA, 1, cAL, 40), kFont);
    s.setFontSize(area(cA, 1, cAL, 40), 9);

    s.merge(span(cB, cAL, 1));
    s.setText(cB, 0,
              QStringLiteral("Внимание! Оплата данного счета означает согласие с условиями оказания услуг."));
    s.setFontSize(span(cB, cAL, 1), 8);
    s.setHAlign(span(cB, cAL, 1), HAlign::Center);

    // Bank of the payee.
    box(s, area(cB, 3, cS, 4));
    box(s, span(cB, cS, 5), QStringLiteral("Банк получателя"), 8);
    // Each box above drew its own four sides. These lines frame both together and remove the edge
    // between rows 4 and 5, so the bank name and its caption look like one cell. They must come
    // after the box calls, which would draw the edge again.
    s.setOutline(area(cB, 3, cS, 5), Border::Thin);
    s.setBottomBorder(area(cB, 4, cS, 4), Border::None);
    s.setTopBorder(span(cB, cS, 5), Border::None);
    box(s, span(cT, cV, 3), QStringLiteral("БИК"));
    box(s, span(cW, cAL, 3));
    box(s, area(cT, 4, cV, 5), QStringLiteral("Сч. №"));
    box(s, area(cW, 4, cAL, 5));
    // Text format, since a BIK may begin with 0 and an account number has 20 digits, more than the
    // 15 a spreadsheet number keeps.
    s.setNumberFormat(span(cW, cAL, 3), QStringLiteral("@"));
    s.setNumberFormat(area(cW, 4, cAL, 5), QStringLiteral("@"));

    // Payee.
    box(s, span(cB, cC, 6), QStringLiteral("ИНН"));
    box(s, span(cD, cJ, 6));
    box(s, span(cK, cL, 6), QStringLiteral("КПП"));
    box(s, span(cM, cS, 6));
    box(s, area(cB, 7, cS, 8));
    box(s, span(cB, cS, 9), QStringLiteral("Получатель"), 8);
    s.setBottomBorder(area(cB, 7, cS, 8), Border::None);
    s.setTopBorder(span(cB, cS, 9), Border::None);
    box(s, area(cT, 6, cV, 9), QStringLiteral("Сч. №"));
    box(s, area(cW, 6, cAL, 9));
    s.setNumberFormat(span(cD, cJ, 6), QStringLiteral("@"));
    s.setNumberFormat(span(cM, cS, 6), QStringLiteral("@"));
    s.setNumberFormat(area(cW, 6, cAL, 9), QStringLiteral("@"));
    s.setRowHeightPx(7, 17);
    s.setRowHeightPx(8, 15);

    // Title.
    s.merge(span(cB, cAL, 11));
    s.setText(cB, 10, QStringLiteral("Счет на оплату № "));
    s.setFontSize(span(cB, cAL, 11), 14);
    s.setFontStyle(span(cB, cAL, 11), FontStyle::Bold);
    s.setVAlign(span(cB, cAL, 11), VAlign::Center);
    s.setRowHeightPx(10, 36);
    s.setBottomBorder(span(cB, cAL, 11), Border::Medium);

    // Parties.
    for (int r : {13, 17}) {
        // Rows 13 and 17 are where AccountExcelW writes the seller and the buyer, at column H.
        s.merge(span(cB, cG, r));
        s.setText(cB, r - 1, r == 13 ? QStringLiteral("Поставщик\n(Исполнитель):") : QStringLiteral("Покупатель\n(Заказчик):"));
        s.setWrap(span(cB, cG, r), true);
        s.merge(span(cH, cAL, r));
        s.setFontStyle(span(cH, cAL, r), FontStyle::Bold);
        s.setWrap(span(cH, cAL, r), true);
        s.setVAlign(span(cA, cAL, r), VAlign::Top);
        s.setRowHeightPx(r - 1, 30);
    }

    // Services.
    const int head = 21;
    s.merge(span(cC, cX, head));
    s.merge(span(cY, cAA, head));
    s.merge(span(cAB, cAC, head));
    s.merge(span(cAD, cAG, head));
    s.merge(span(cAH, cAL, head));
    s.setText(cB, head - 1, QStringLiteral("№"));
    s.setText(cC, head - 1, QStringLiteral("Товары (работы, услуги)"));
    s.setText(cY, head - 1, QStringLiteral("Кол-во"));
    s.setText(cAB, head - 1, QStringLiteral("Ед."));
    s.setText(cAD, head - 1, QStringLiteral("Цена"));
    s.setText(cAH, head - 1, QStringLiteral("Сумма"));
    s.setFontStyle(span(cB, cAL, head), FontStyle::Bold);
    s.setHAlign(span(cB, cAL, head), HAlign::Center);
    s.setVAlign(span(cB, cAL, head), VAlign::Center);
    s.setOutline(span(cB, cAL, head), Border::Medium);
    for (int c : {cC, cY, cAB, cAD, cAH})
        s.setLeftBorder(span(c, c, head), Border::Thin);
    s.setRowHeightPx(head - 1, 22);
    serviceLine(s, 22);
    s.setInteger(cB, 21, 1);
    s.setInteger(cY, 21, 1);
    s.setText(cAB, 21, QStringLiteral("усл."));
    // The quantity is written as 1, so the price repeats the sum and only the AH cell has to be
    // filled.
    s.setFormula(cAD, 21, QStringLiteral("AH22"));
    // Index 22 is row 23, a thin spacer that inserted service lines push down.
    s.setRowHeightPx(22, 8);

    // The fill step counts on these places. With one service line the totals are in rows 24 to 26,
    // the count of names in row 27 and the amount in words in row 29.
    totalLine(s, 24, QStringLiteral("Итого:"));
    totalLine(s, 25, QStringLiteral("В том числе НДС:"));
    totalLine(s, 26, QStringLiteral("Всего к оплате:"));
    s.merge(span(cB, cN, 27));
    s.setText(cB, 26, QStringLiteral("Всего наименований 1, на сумму"));
    s.merge(span(cO, cU, 27));
    s.setNumberFormat(span(cO, cU, 27), QStringLiteral("0.00"));
    s.setHAlign(span(cO, cU, 27), HAlign::Left);
    s.merge(span(cB, cAL, 29));
    s.setFontStyle(span(cB, cAL, 29), FontStyle::Bold);
    s.setBottomBorder(span(cB, cAL, 30), Border::Medium);
    signature(s, 32, QStringLiteral("Руководитель"));
    signature(s, 35, QStringLiteral("Главный бухгалтер"));
    // Thin spacer rows between the blocks.
    for (int r : {2, 10, 12, 14, 15, 16, 18, 19, 20})
        s.setRowHeightPx(r - 1, 8);
    s.setPrintArea(area(cA, 1, cAL, 36));
    return wb;
}

bool installAccountTemplate(const QString& homeDir)
{
    return installTemplate(homeDir, templateFileName(), buildAccountTemplate);
}

void AccountExcelW(writers::TFrameExcel& fe, SqlDb& working, IMessageService& msgs)
{
    // Rows are read before the sheet is touched, so a failed query or an empty table returns
    // without a message and leaves the sheet as it was. The id order matters, because values are
    // picked by position: 0 is the number, 1 the date, 4 the seller, 5 the buyer.
    QVector<Row> rows;
    try {
        for (const QStringList& r :
             working.rows(QStringLiteral("SELECT name, value, note FROM Account WHERE 1 ORDER BY id")))
            rows.push_back({r.value(0), r.value(1), r.value(2)});
    } catch (const std::exception&) {
        return;
    }
    if (rows.isEmpty())
        return;
    Sheet& s = fe.XSS.sheet(0);
    try {
        s.setName(QStringLiteral("Счет на оплату"));
        const QString number = valueAt(rows, 0);
        const QDate date = numtext::fromShortDate(valueAt(rows, 1));
        s.setText(cB, 10, invoiceTitle(number, date));

        // Seller in the payee box and as supplier; buyer.
        const QString seller = valueAt(rows, 4);
        s.setFontSize(area(cB, 7, cS, 8), 8);
        s.setText(cB, 6, seller);
        // The seller's block spans rows 7 and 8, so when row 7 grows to fit the text, 14 px are
        // taken off again, but never below its former height. From 20 px, growth to 48 ends at 34,
        // and growth to 30 ends at 20.
        const int row7 = s.rowHeightPx(6);
        fe.AutoHeightRow(cB, cS, 6);
        if (s.rowHeightPx(6) != row7)
            s.setRowHeightPx(6, std::max(row7, s.rowHeightPx(6) - 14));
        for (auto [r, text] : {std::pair{13, seller}, {17, valueAt(rows, 5)}}) {
            // Replaces the template's bold and sets the font and wrapping before AutoHeightRow, so
            // the row is fitted to the text in its final look.
            s.setFontStyle(span(cH, cAL, r), FontStyle::None);
            s.setFontSize(span(cH, cAL, r), 8.9);
            s.setHAlign(span(cH, cAL, r), HAlign::Left);
            s.setWrap(span(cH, cAL, r), true);
            s.setVAlign(span(cA, cAL, r), VAlign::Top);
            s.setText(cH, r - 1, text);
            fe.AutoHeightRow(cH, cAL, r - 1);
        }

        // First service line; its price is the line's own (the sum is in the totals).
        s.setText(cC, 21, valueAt(rows, 6));
        setNumberOrText(s, cAH, 21, valueAt(rows, 7));

        // Cells with a fixed place are all written before service rows are inserted, since
        // everything below row 22 moves then. The text formats are set again so that the digits
        // stay text whatever format the loaded sheet has.
        s.setNumberFormat(span(cD, cJ, 6), QStringLiteral("@"));
        s.setText(cD, 5, valueAt(rows, 15));
        s.setText(cM, 5, valueAt(rows, 16));
        s.setText(cAC, 31, valueAt(rows, 17));
        s.setText(cAC, 34, valueAt(rows, 18));
        s.setNumberFormat(area(cW, 6, cAL, 9), QStringLiteral("@"));
        s.setText(cW, 5, valueAt(rows, 19));
        s.setText(cB, 2, valueAt(rows, 20));
        s.setNumberFormat(span(cW, cAL, 3), QStringLiteral("@"));
        s.setText(cW, 2, valueAt(rows, 21));
        s.setNumberFormat(area(cW, 4, cAL, 5), QStringLiteral("@"));
        s.setText(cW, 3, valueAt(rows, 22));
        s.setWrap(span(cB, cAL, 29), true);
        s.setHAlign(span(cB, cAL, 29), HAlign::Center);
        s.setText(cB, 28, valueAt(rows, 23));
        fe.AutoHeightRow(cB, cAL, 28);

        s.setFontSize(span(cAH, cAH, 25), 8.9);
        // A VAT value that does not parse leaves the cell empty, and a formula that adds an empty
        // cell counts it as 0.
        if (const auto vat = numtext::parse(valueAt(rows, 24)))
            s.setNumber(cAH, 24, double(*vat));
        else
            s.clear(cAH, 24);

        // Services 3 then 2, each inserted under the first line.
        int lines = 1;
        // Both go in at row 23, so the one inserted last ends up higher: 3 goes in first and 2
        // then pushes it to row 24. A service with an empty name gets no row and is not counted.
        for (int n : {3, 2}) {
            const Row* name = byName(rows, QStringLiteral("EditNameWork") + QString::number(n));
            if (!name || name->value.isEmpty())
                continue;
            const Row* price = byName(rows, QStringLiteral("edSumma") + QString::number(n));
            s.setBottomBorder(span(cB, cAL, 22), Border::Hair);
            s.insertRows(22, 1);
            serviceLine(s, 23);
            s.setBottomBorder(span(cB, cAL, 23), Border::Hair);
            s.setInteger(cB, 22, n);
            s.setText(cC, 22, name->value);
            setNumberOrText(s, cAH, 22, price ? price->value : QString());
            s.setInteger(cY, 22, 1);
            s.setText(cAB, 22, QStringLiteral("усл."));
            // Written for row 23. When service 2 is inserted above service 3, the formula of
            // service 3 has to move with its row and become AH24.
            s.setFormula(cAD, 22, QStringLiteral("AH23"));
            ++lines;
        }
        // The count line is row 27 with one service and row 29 with three (index 25 + 3 = 28).
        s.setText(cB, 25 + lines, QStringLiteral("Всего наименований ") + QString::number(lines) +
                                      QStringLiteral(", на сумму"));

        // Totals by formula over the printed lines: "Итого:" is their sum, "Всего к оплате:" adds
        // the VAT row only when the VAT comes on top of it.
        const int itogo = 23 + lines;  // 1-based rows, moved down by the inserted lines
        // Positions 12 and 14 are CheckBoxNDS and rbtSumma, and both must hold "-1". With three
        // lines worth 1150 and a VAT of 230, AH28 is then AH26 + AH27 = 1380; otherwise AH28
        // repeats AH26.
        const bool vatOnTop = valueAt(rows, 12) == QStringLiteral("-1") && valueAt(rows, 14) == QStringLiteral("-1");
        s.setFormula(cAH, itogo - 1, QStringLiteral("SUM(AH22:AH%1)").arg(21 + lines));
        s.setFormula(cAH, itogo + 1, vatOnTop ? QStringLiteral("AH%1+AH%2").arg(itogo).arg(itogo + 1)
                                              : QStringLiteral("AH%1").arg(itogo));
        // The amount in the count line refers to the amount to pay, so the two cannot differ.
        s.setFormula(cO, itogo + 2, QStringLiteral("AH%1").arg(itogo + 2));
        if (vatOnTop)
            s.setText(cT, itogo, QStringLiteral("НДС:"));
    } catch (const std::exception& e) {
        msgs.show(QStringLiteral("Счет на оплату"),
                  QStringLiteral("Ошибка в модуле \"AccountExcelW\".\n") +
                      vort::failureText(e),
                  Icon::Error, Buttons::Ok);
    }
}

} // namespace vort::invoice
