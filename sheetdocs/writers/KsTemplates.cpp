/*
 * Draws the blank KS-2 and KS-3 act forms as workbooks, one sheet each. Small helpers merge, write
 * or frame a span of cells, and the two builders call them from the form's code boxes down to the
 * signatures. Both builders style the whole used area first, so the sizes and alignments set later
 * win over it. Rows are 0-based in the calls, while formula text counts from 1. The positions are
 * a contract with the writer that fills the forms, so moving a row or column here means moving it
 * there as well.
 */
#include "sheetdocs/writers/KsTemplates.h"
#include "sheetdocs/writers/SheetCells.h"

namespace vort::writers {

using namespace vort::sheet;

namespace {

using namespace vort::writers::cells;

const QString kFont = QStringLiteral("Times New Roman");

// Every cell of the form up to its last row gets the form's font; nothing is styled below it, so
// the last used row is the form's own (the KS-2 writer counts from it).
void formPage(Sheet& s, int lastCol, int lastRow)
{
    PageSetup& p = s.pageSetup();
    p.paperSize = 9;
    p.landscape = false;
    p.left = 0.4;
    p.right = 0.3;
    p.top = 0.4;
    p.bottom = 0.4;
    // Width is held to one page and the height is left at 0, the spreadsheet convention for no
    // limit, so a table made longer by inserted rows runs on to more pages.
    p.fitToPage = true;
    p.fitWidth = 1;
    p.fitHeight = 0;
    // Runs before any text is written: the helpers and builders set other sizes on their own spans
    // afterwards, and a later call here would bring them all back to 9.
    s.setFontName(area(0, 0, lastCol, lastRow), kFont);
    s.setFontSize(area(0, 0, lastCol, lastRow), 9);
}

// Puts the text into the left cell of the span, the one that shows once the span is merged. A size
// of 0 keeps the form's 9 and bold false leaves the style alone, so neither argument resets what
// an earlier call set.
void text(Sheet& s, int c1, int c2, int r, const QString& t, HAlign h = HAlign::Left, double size = 0,
          bool bold = false)
{
    if (c2 > c1)
        s.merge(span(c1, c2, r));
    s.setText(c1, r, t);
    s.setHAlign(span(c1, c2, r), h);
    s.setVAlign(span(c1, c2, r), VAlign::Center);
    if (size > 0)
        s.setFontSize(span(c1, c2, r), size);
    if (bold)
        s.setFontStyle(span(c1, c2, r), FontStyle::Bold);
}

// A line to write on: merged, with a thin rule under it.
void line(Sheet& s, int c1, int c2, int r)
{
    s.merge(span(c1, c2, r));
    s.setBottomBorder(span(c1, c2, r), Border::Thin);
    s.setHAlign(span(c1, c2, r), HAlign::Left);
    s.setVAlign(span(c1, c2, r), VAlign::Top);
}

// Callers pass the row below the rule, so a line with its caption takes two rows.
void caption(Sheet& s, int c1, int c2, int r, const QString& t)
{
    text(s, c1, c2, r, t, HAlign::Center, 7);
    // text() has just centred the span vertically; this puts the words back up against the rule
    // above them.
    s.setVAlign(span(c1, c2, r), VAlign::Top);
}

// A framed code or value cell of the form.
void box(Sheet& s, int c1, int c2, int r, const QString& t = {}, Border b = Border::Thin)
{
    s.merge(span(c1, c2, r));
    if (!t.isEmpty())
        s.setText(c1, r, t);
    s.setHAlign(span(c1, c2, r), HAlign::Center);
    s.setVAlign(span(c1, c2, r), VAlign::Center);
    s.setOutline(span(c1, c2, r), b);
}

// Takes a range that may cover several rows, unlike the helpers above, and wraps its text. It sets
// no font size, so the builders shrink a finished head to 8 in one call over its whole area.
void headCell(Sheet& s, const CellRange& r, const QString& t)
{
    s.merge(r);
    s.setText(r.c1, r.r1, t);
    s.setHAlign(r, HAlign::Center);
    s.setVAlign(r, VAlign::Center);
    s.setWrap(r, true);
    s.setOutline(r, Border::Thin);
}

// A table row split into merged column groups, framed.
void tableRow(Sheet& s, int r, const QList<QPair<int, int>>& groups)
{
    for (const auto& g : groups) {
        if (g.second > g.first)
            s.merge(span(g.first, g.second, r));
        s.setOutline(span(g.first, g.second, r), Border::Thin);
    }
}

// The eight column groups of the KS-2 table, from A to AG without a gap. They must agree with the
// head cells above them, and their order gives the numbers 1 to 8 in the numbering row.
const QList<QPair<int, int>>& ks2Groups()
{
    static const QList<QPair<int, int>> g{{A, B}, {C, E}, {F, N}, {O, P}, {Q, T}, {U, X}, {Y, AC}, {AD, AG}};
    return g;
}

// The five column groups of the KS-3 table, from A to BA without a gap, again matching its head
// cells. A row framed with them has its name in E and its three sums in AE, AL and AT.
const QList<QPair<int, int>>& ks3Groups()
{
    static const QList<QPair<int, int>> g{{A, D}, {E, AD}, {AE, AK}, {AL, AS}, {AT, BA}};
    return g;
}

// "Сдал" or "Принял" with the position, name and the captions under them.
void ks2Signer(Sheet& s, int r, const QString& who)
{
    // A signer takes rows r and r + 1. Column M stays free, so the rules for the position and for
    // the signature read as two separate lines.
    text(s, C, E, r, who, HAlign::Left, 0, true);
    line(s, F, L, r);
    line(s, N, AG, r);
    s.setFontStyle(span(N, AG, r), FontStyle::Italic);
    caption(s, F, L, r + 1, QStringLiteral("(должность)"));
    caption(s, N, AG, r + 1, QStringLiteral("(подпись, расшифровка подписи)"));
}

} // namespace

QString ks2TemplateFileName() { return QStringLiteral("Шаблон КС-2.xlsx"); }
QString ks3TemplateFileName() { return QStringLiteral("Шаблон КС-3.xlsx"); }

// Rows 0 to 19 are the head, 21 to 23 the document number and dates, 26 the contract value, 28 to
// 32 the table and 35 to 43 the signatures. The sample line is row 31 with the total right under
// it.
Workbook buildKs2Template()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("КС-2"));
    formPage(s, AH, 43);
    for (int c = A; c <= AH; ++c)
        s.setColumnWidthPx(c, 22);
    // Must follow the loop, which gave every column 22. The form is then 32 x 22 + 2 x 16 = 736
    // pixels wide.
    for (int c : {A, B})
        s.setColumnWidthPx(c, 16);

    s.setText(Y, 0, QStringLiteral("Унифицированная форма № КС-2"));
    s.setText(Y, 1, QStringLiteral("Утверждена постановлением Госкомстата России"));
    s.setText(Y, 2, QStringLiteral("от 11.11.99 № 100"));
    s.setFontSize(area(Y, 0, Y, 2), 7);
    box(s, AD, AG, 3, QStringLiteral("Код"));
    text(s, Y, AC, 4, QStringLiteral("Форма по ОКУД"), HAlign::Right, 8);
    box(s, AD, AG, 4, QStringLiteral("0322005"), Border::Medium);

    const struct {
        int row;
        const char* label;
        const char* under;
    } parties[] = {{6, "Инвестор", "(организация, адрес, телефон, факс)"},
                   {8, "Заказчик (Генподрядчик)", "(организация, адрес, телефон, факс)"},
                   {10, "Подрядчик (Субподрядчик)", "(организация, адрес, телефон, факс)"}};
    // Each party takes two rows, its line and the caption below, so rows 6, 8 and 10 follow one
    // another without a gap.
    for (const auto& p : parties) {
        text(s, B, D, p.row, QString::fromUtf8(p.label), HAlign::Left, 8);
        // B to D is 16 + 22 + 22 = 60 pixels, too narrow for the longer labels on one line.
        s.setWrap(span(B, D, p.row), true);
        // The labels beside the code boxes are as wide as their words at the form's font.
        line(s, E, Z, p.row);
        text(s, AA, AC, p.row, QStringLiteral("по ОКПО"), HAlign::Right, 8);
        box(s, AD, AG, p.row);
        caption(s, E, Z, p.row + 1, QString::fromUtf8(p.under));
    }
    text(s, B, D, 12, QStringLiteral("Стройка"), HAlign::Left, 8);
    line(s, E, AC, 12);
    caption(s, J, T, 13, QStringLiteral("(наименование, адрес)"));
    text(s, B, D, 14, QStringLiteral("Объект"), HAlign::Left, 8);
    line(s, E, AC, 14);
    caption(s, J, T, 15, QStringLiteral("(наименование)"));
    text(s, T, AC, 16, QStringLiteral("Вид деятельности по ОКДП"), HAlign::Right, 8);
    box(s, AD, AG, 16);
    text(s, T, AA, 17, QStringLiteral("Договор подряда (контракт)"), HAlign::Right, 8);
    text(s, AB, AC, 17, QStringLiteral("номер"), HAlign::Right, 8);
    box(s, AD, AG, 17);
    text(s, AB, AC, 18, QStringLiteral("дата"), HAlign::Right, 8);
    box(s, AD, AG, 18);
    text(s, Z, AC, 19, QStringLiteral("Вид операции"), HAlign::Right, 8);
    box(s, AD, AG, 19);

    headCell(s, area(N, 21, P, 22), QStringLiteral("Номер документа"));
    headCell(s, area(Q, 21, V, 22), QStringLiteral("Дата составления"));
    headCell(s, area(W, 21, AD, 21), QStringLiteral("Отчетный период"));
    headCell(s, area(W, 22, Z, 22), QStringLiteral("с"));
    headCell(s, area(AA, 22, AD, 22), QStringLiteral("по"));
    s.setFontSize(area(N, 21, AD, 22), 8);
    text(s, B, L, 23, QStringLiteral("АКТ"), HAlign::Right, 12, true);
    for (const auto& g : QList<QPair<int, int>>{{N, P}, {Q, V}, {W, Z}, {AA, AD}})
        box(s, g.first, g.second, 23, {}, Border::Medium);
    text(s, A, AG, 25, QStringLiteral("О ПРИЕМКЕ ВЫПОЛНЕННЫХ РАБОТ"), HAlign::Center, 11, true);

    text(s, A, K, 26, QStringLiteral("Сметная (договорная) стоимость в соответствии с договором подряда (субподряда)"),
         HAlign::Left, 8);
    s.setWrap(span(A, K, 26), true);
    s.setRowHeightPx(26, 30);
    line(s, L, AE, 26);
    s.setWrap(span(L, AE, 26), true);
    text(s, AG, AG, 26, QStringLiteral("руб."), HAlign::Left, 8);

    headCell(s, area(A, 27 + 1, E, 28), QStringLiteral("Номер"));
    headCell(s, area(A, 29, B, 29), QStringLiteral("по порядку"));
    headCell(s, area(C, 29, E, 29), QStringLiteral("позиции по смете"));
    headCell(s, area(F, 28, N, 29), QStringLiteral("Наименование работ"));
    headCell(s, area(O, 28, P, 29), QStringLiteral("Номер единичной расценки"));
    headCell(s, area(Q, 28, T, 29), QStringLiteral("Единица измерения"));
    headCell(s, area(U, 28, AG, 28), QStringLiteral("Выполнено работ"));
    headCell(s, area(U, 29, X, 29), QStringLiteral("количество"));
    headCell(s, area(Y, 29, AC, 29), QStringLiteral("цена за единицу, руб."));
    headCell(s, area(AD, 29, AG, 29), QStringLiteral("стоимость, руб."));
    s.setFontSize(area(A, 28, AG, 29), 8);
    s.setRowHeightPx(29, 40);

    // Column numbers, the sample row the writer replaces, and the total row.
    tableRow(s, 30, ks2Groups());
    int n = 0;
    for (const auto& g : ks2Groups())
        s.setText(g.first, 30, QString::number(++n));
    s.setHAlign(span(A, AG, 30), HAlign::Center);
    s.setFontSize(span(A, AG, 30), 8);
    tableRow(s, 31, ks2Groups());
    // Price and sum show two decimals. The quantity in U to X is aligned with them but gets no
    // format, so 1.125 is not shown as 1.13.
    s.setNumberFormat(span(Y, AG, 31), QStringLiteral("0.00"));
    s.setHAlign(span(U, AG, 31), HAlign::Right);
    text(s, Y, AC, 32, QStringLiteral("Итого"), HAlign::Right, 0, true);
    s.merge(span(AD, AG, 32));
    s.setOutline(span(AD, AG, 32), Border::Thin);
    s.setFontStyle(span(AD, AG, 32), FontStyle::Bold);
    s.setHAlign(span(AD, AG, 32), HAlign::Right);
    s.setNumberFormat(span(AD, AG, 32), QStringLiteral("0.00"));

    ks2Signer(s, 35, QStringLiteral("Сдал"));
    text(s, C, E, 38, QStringLiteral("М.П."), HAlign::Left, 8);
    ks2Signer(s, 40, QStringLiteral("Принял"));
    text(s, C, E, 43, QStringLiteral("М.П."), HAlign::Left, 8);
    return wb;
}

// Follows the same plan as the KS-2 on a finer grid: 53 columns of 14 pixels make 742, close to
// the width of the other form. Rows 27 to 43 are the table body, 44 to 46 the totals and 48 to 55
// the signatures.
Workbook buildKs3Template()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("КС-3"));
    formPage(s, BA, 55);
    for (int c = A; c <= BA; ++c)
        s.setColumnWidthPx(c, 14);

    s.setText(AP, 0, QStringLiteral("Унифицированная форма № КС-3"));
    s.setText(AP, 1, QStringLiteral("Утверждена постановлением Госкомстата России"));
    s.setText(AP, 2, QStringLiteral("от 11.11.99 № 100"));
    s.setFontSize(area(AP, 0, AP, 2), 7);
    box(s, AV, BA, 3, QStringLiteral("Код"));
    text(s, AK, AU, 4, QStringLiteral("Форма по ОКУД"), HAlign::Right, 8);
    box(s, AV, BA, 4, QStringLiteral("0322001"), Border::Medium);

    const struct {
        int row, labelEnd, lineStart;
        const char* label;
    } parties[] = {{6, L, M, "Инвестор"}, {8, L, M, "Заказчик (Генподрядчик)"}, {10, M, N, "Подрядчик (Субподрядчик)"}};
    // The third label is longer and ends at M instead of L, so its line starts one column later.
    for (const auto& p : parties) {
        text(s, A, p.labelEnd, p.row, QString::fromUtf8(p.label), HAlign::Left, 8);
        line(s, p.lineStart, AJ, p.row);
        text(s, AK, AU, p.row, QStringLiteral("по ОКПО"), HAlign::Right, 8);
        box(s, AV, BA, p.row);
        caption(s, p.lineStart, AJ, p.row + 1, QStringLiteral("(организация, адрес, телефон, факс)"));
    }
    text(s, A, D, 12, QStringLiteral("Стройка"), HAlign::Left, 8);
    line(s, E, AJ, 12);
    caption(s, E, AJ, 13, QStringLiteral("(наименование, адрес)"));
    text(s, AK, AU, 14, QStringLiteral("Вид деятельности по ОКДП"), HAlign::Right, 8);
    box(s, AV, BA, 14);
    text(s, AB, AL, 15, QStringLiteral("Договор подряда (контракт)"), HAlign::Right, 8);
    text(s, AM, AO, 15, QStringLiteral("номер"), HAlign::Right, 8);
    box(s, AP, BA, 15);
    text(s, AM, AO, 16, QStringLiteral("дата"), HAlign::Right, 8);
    box(s, AP, BA, 16);
    text(s, AK, AU, 17, QStringLiteral("Вид операции"), HAlign::Right, 8);
    box(s, AV, BA, 17);

    headCell(s, area(X, 19, AF, 20), QStringLiteral("Номер документа"));
    headCell(s, area(AG, 19, AQ, 20), QStringLiteral("Дата составления"));
    headCell(s, area(AR, 19, BA, 19), QStringLiteral("Отчетный период"));
    headCell(s, area(AR, 20, AV, 20), QStringLiteral("с"));
    headCell(s, area(AW, 20, BA, 20), QStringLiteral("по"));
    s.setFontSize(area(X, 19, BA, 20), 8);
    text(s, A, W, 21, QStringLiteral("СПРАВКА"), HAlign::Right, 12, true);
    for (const auto& g : QList<QPair<int, int>>{{X, AF}, {AG, AQ}, {AR, AV}, {AW, BA}})
        box(s, g.first, g.second, 21, {}, Border::Medium);
    text(s, A, BA, 22, QStringLiteral("О СТОИМОСТИ ВЫПОЛНЕННЫХ РАБОТ И ЗАТРАТ"), HAlign::Center, 11, true);

    headCell(s, area(A, 24, D, 25), QStringLiteral("Номер по порядку"));
    headCell(s, area(E, 24, AD, 25),
             QStringLiteral("Наименование пусковых комплексов, этапов, объектов, видов выполненных работ, "
                            "оборудования, затрат"));
    headCell(s, area(AE, 24, BA, 24), QStringLiteral("Стоимость выполненных работ и затрат, руб."));
    headCell(s, area(AE, 25, AK, 25), QStringLiteral("с начала проведения работ"));
    headCell(s, area(AL, 25, AS, 25), QStringLiteral("с начала года"));
    headCell(s, area(AT, 25, BA, 25), QStringLiteral("в том числе за отчетный период"));
    s.setFontSize(area(A, 24, BA, 25), 8);
    s.setRowHeightPx(25, 40);
    tableRow(s, 26, ks3Groups());
    int n = 0;
    for (const auto& g : ks3Groups())
        s.setText(g.first, 26, QString::number(++n));
    s.setHAlign(span(A, BA, 26), HAlign::Center);
    s.setFontSize(span(A, BA, 26), 8);

    tableRow(s, 27, ks3Groups());
    s.setText(E, 27, QStringLiteral("Всего работ и затрат, включаемых в стоимость работ"));
    s.setFontStyle(span(A, BA, 27), FontStyle::Bold);
    tableRow(s, 28, ks3Groups());
    s.setText(E, 28, QStringLiteral("в том числе:"));
    s.setFontStyle(span(E, E, 28), FontStyle::Italic);
    tableRow(s, 29, ks3Groups());
    s.setRowHeightPx(29, 6);
    // Fourteen section lines; the writer adds more above the totals or drops the unused ones.
    for (int r = 30; r <= 43; ++r) {
        tableRow(s, r, ks3Groups());
        s.setHAlign(span(A, D, r), HAlign::Center);
        s.setWrap(span(E, AD, r), true);
    }
    // Covers the sums of the table and, through row 46, the totals written next. The totals loop
    // sets neither number format nor alignment on its value cells and relies on this call.
    s.setNumberFormat(area(AE, 27, BA, 46), QStringLiteral("0.00"));
    s.setHAlign(area(AE, 27, BA, 46), HAlign::Right);
    s.setVAlign(area(A, 27, BA, 43), VAlign::Top);

    const struct {
        int row;
        const char* label;
        bool bold;
    } totals[] = {{44, "Итого", true}, {45, "Сумма НДС", false}, {46, "Всего с учетом НДС", true}};
    for (const auto& t : totals) {
        text(s, E, AS, t.row, QString::fromUtf8(t.label), HAlign::Right, 0, t.bold);
        s.merge(span(AT, BA, t.row));
        s.setOutline(span(AT, BA, t.row), Border::Thin);
        if (t.bold)
            s.setFontStyle(span(AT, BA, t.row), FontStyle::Bold);
    }
    // The cell is row 46 counted from 0, which is AT47 on the sheet. Its terms AT45 and AT46 are
    // rows 44 and 45 here, the total and the VAT.
    s.setFormula(AT, 46, QStringLiteral("AT45+AT46"));

    const struct {
        int row;
        const char* label;
    } signers[] = {{48, "Заказчик (Генподрядчик)"}, {53, "Подрядчик (Субподрядчик)"}};
    // Each block takes three rows, the rules, their captions and the stamp mark: 48 to 50 and 53
    // to 55. Row 55 is also the last row given to formPage.
    for (const auto& g : signers) {
        text(s, A, M, g.row, QString::fromUtf8(g.label), HAlign::Left, 8, true);
        line(s, N, Z, g.row);
        line(s, AB, AH, g.row);
        line(s, AJ, BA, g.row);
        s.setFontStyle(span(AJ, BA, g.row), FontStyle::Italic);
        caption(s, N, Z, g.row + 1, QStringLiteral("(должность)"));
        caption(s, AB, AH, g.row + 1, QStringLiteral("(подпись)"));
        caption(s, AJ, BA, g.row + 1, QStringLiteral("(расшифровка подписи)"));
        text(s, A, D, g.row + 2, QStringLiteral("М.П."), HAlign::Left, 8);
    }
    return wb;
}

} // namespace vort::writers
