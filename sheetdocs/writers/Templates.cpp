/*
 * Builds blank workbooks for the estimate, offer, local estimate, split-cost and act-request forms
 * and installs them as template files. installTemplates pairs a file name with a builder and hands
 * both to installTemplate; for the layouts, templateFileName and buildTemplate make that choice,
 * so their two switches must change together. Each builder here fills sheet 0 of a new Workbook:
 * basePage sets the page and base font first, then the small helpers lay titles, heads, rows and
 * totals over it. Calls count rows and columns from 0 while formula text counts rows from 1, so
 * moving a row means editing the formulas that name it.
 */
#include "sheetdocs/writers/Templates.h"
#include "workbook/TemplateInstall.h"
#include "sheetdocs/writers/KsTemplates.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>

namespace vort::writers {

using namespace vort::sheet;

namespace {

// One-row range, both ends included. CellRange takes column, row, column, row, so r goes in twice:
// span(4, 7, 8) is E9:H9.
CellRange span(int c1, int c2, int r) { return {c1, r, c2, r}; }

const QString kFont = QStringLiteral("Times New Roman");

// Shared look: a serif font, A4 portrait, one page wide.
void basePage(Sheet& s, int lastCol)
{
    PageSetup& p = s.pageSetup();
    p.paperSize = 9;
    p.landscape = false;
    p.left = 0.6;
    p.right = 0.4;
    p.top = 0.6;
    p.bottom = 0.6;
    p.fitToPage = true;
    p.fitWidth = 1;
    // Width is held to one page while a height of 0 sets no limit, so a long table runs on to
    // further pages instead of being shrunk to fit one.
    p.fitHeight = 0;
    // Reaches rows 1 to 61 up to lastCol; cells beyond keep the workbook's default font. Builders
    // call this before title and columnNumbers, whose own sizes would otherwise be reset to 10 by
    // the next statement.
    s.setFontName(CellRange{0, 0, lastCol, 60}, kFont);
    s.setFontSize(CellRange{0, 0, lastCol, 60}, 10);
}

// The row is merged from column A to lastCol, so the text goes into column 0, the one cell of a
// merge that shows. An empty text still leaves the merge and style ready for a later value.
void title(Sheet& s, int row, int lastCol, const QString& text, double size, bool bold = true)
{
    s.merge(span(0, lastCol, row));
    s.setText(0, row, text);
    s.setHAlign(span(0, lastCol, row), HAlign::Center);
    s.setFontSize(span(0, lastCol, row), size);
    if (bold)
        s.setFontStyle(span(0, lastCol, row), FontStyle::Bold);
}

// Writes a single unmerged cell, so a caption wider than its column runs over the empty cells to
// its right; a value in the very next column would cut it off.
void label(Sheet& s, int col, int row, const QString& text, bool bold = true)
{
    s.setText(col, row, text);
    if (bold)
        s.setFontStyle(span(col, col, row), FontStyle::Bold);
}

// The length of texts sets the width of the head: ten entries style columns A to J. Empty entries
// write nothing but still count, which keeps later captions in their columns and gives cells that
// are to be merged the same fill and border.
void header(Sheet& s, int row, const QStringList& texts, int heightPx = 34)
{
    for (int c = 0; c < texts.size(); ++c)
        if (!texts[c].isEmpty())
            s.setText(c, row, texts[c]);
    const int last = int(texts.size()) - 1;
    s.setFontStyle(span(0, last, row), FontStyle::Bold);
    s.setHAlign(span(0, last, row), HAlign::Center);
    s.setVAlign(span(0, last, row), VAlign::Center);
    s.setWrap(span(0, last, row), true);
    s.setFillColor(span(0, last, row), 0xE8, 0xE8, 0xE8);
    s.setOutline(span(0, last, row), Border::Thin);
    s.setInsideVertical(span(0, last, row), Border::Thin);
    s.setRowHeightPx(row, heightPx);
}

void columnNumbers(Sheet& s, int row, const QList<int>& cols)
{
    int n = 0;
    for (int c : cols)
        s.setText(c, row, QString::number(++n));
    const int last = cols.last();
    s.setHAlign(span(0, last, row), HAlign::Center);
    s.setFontSize(span(0, last, row), 8);
    s.setOutline(span(0, last, row), Border::Thin);
    s.setInsideVertical(span(0, last, row), Border::Thin);
}

// Sets frame and alignment only; the caller adds number formats for its own columns.
void itemRow(Sheet& s, int row, int lastCol)
{
    s.setOutline(span(0, lastCol, row), Border::Thin);
    s.setInsideVertical(span(0, lastCol, row), Border::Thin);
    s.setVAlign(span(0, lastCol, row), VAlign::Top);
}

// The caption is merged over c1 to c2 and right-aligned against its amount. The amount cell is
// formatted but left empty. valueCol must lie to the right of c2, or the amount would fall inside
// the merge.
void moneyLabel(Sheet& s, int row, int c1, int c2, int valueCol, const QString& text, bool bold)
{
    s.merge(span(c1, c2, row));
    s.setText(c1, row, text);
    s.setHAlign(span(c1, c2, row), HAlign::Right);
    s.setNumberFormat(span(valueCol, valueCol, row), QStringLiteral("0.00"));
    s.setHAlign(span(valueCol, valueCol, row), HAlign::Right);
    if (bold)
        s.setFontStyle(span(c1, valueCol, row), FontStyle::Bold);
}

// Layout 0: the product's own estimate or act.
Workbook estimateTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("Смета"));
    basePage(s, 9);
    // One width per column; the loop limit below must match the length of this array.
    const int widths[] = {51, 110, 100, 140, 70, 45, 55, 55, 60, 80};
    for (int c = 0; c < 10; ++c)
        s.setColumnWidthPx(c, widths[c]);

    label(s, 0, 0, QStringLiteral("Заказчик:"));
    label(s, 0, 1, QStringLiteral("Объект:"));
    label(s, 0, 2, QStringLiteral("Подрядчик:"));
    label(s, 0, 3, QStringLiteral("Наименование работ:"));
    title(s, 5, 9, QStringLiteral("СМЕТА"), 14);
    title(s, 6, 9, QStringLiteral("На строительно-монтажные работы"), 11, false);
    title(s, 7, 9, QStringLiteral("№"), 10, false);
    // The row holds two merges, E9:H9 for the caption and I9:J9 for the amount. The amount belongs
    // in I9, the left cell of its merge, which is why the number format is set on column 8 alone.
    s.merge(span(4, 7, 8));
    s.setText(4, 8, QStringLiteral("Сметная стоимость"));
    s.setFontStyle(span(4, 9, 8), FontStyle::Bold);
    s.merge(span(8, 9, 8));
    s.setHAlign(span(8, 9, 8), HAlign::Right);
    s.setNumberFormat(span(8, 8, 8), QStringLiteral("0.00"));

    // The four empty entries are C to F, which the merge below joins to the caption in B.
    header(s, 10, {QStringLiteral("№ рас."), QStringLiteral("Наименование работ"), {}, {}, {}, {},
                   QStringLiteral("Ед. изм."), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
                   QStringLiteral("Сумма")});
    s.merge(span(1, 5, 10));
    columnNumbers(s, 11, {0, 1, 6, 7, 8, 9});
    s.merge(span(1, 5, 11));
    // This layout lays out no item rows or totals, so the format is set in advance on H13:J201,
    // the quantity, price and amount columns. Rows below 201 do not get it.
    s.setNumberFormat(CellRange{7, 12, 9, 200}, QStringLiteral("0.00"));
    return wb;
}

// Layout 1: commercial offer.
Workbook offerTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("КП"));
    basePage(s, 6);
    const int widths[] = {40, 230, 95, 95, 60, 80, 95};
    for (int c = 0; c < 7; ++c)
        s.setColumnWidthPx(c, widths[c]);

    label(s, 0, 0, QStringLiteral("Подрядчик:"));
    label(s, 0, 1, QStringLiteral("Заказчик:"));
    title(s, 4, 6, QString(), 11, false);                      // object
    title(s, 6, 6, QStringLiteral("Коммерческое предложение"), 14);
    title(s, 7, 6, QString(), 11, false);                      // name of works
    header(s, 8, {QStringLiteral("№ п/п"), QStringLiteral("Наименование"), {}, QStringLiteral("Ед. изм."),
                  QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма")});
    s.merge(span(1, 2, 8));
    columnNumbers(s, 9, {0, 1, 3, 4, 5, 6});
    s.merge(span(1, 2, 9));
    // Row 11 is the blank row for works and row 14 the one for materials, each with its total
    // directly below, in G12 and G15.
    itemRow(s, 10, 6);
    s.setNumberFormat(span(4, 6, 10), QStringLiteral("0.00"));
    moneyLabel(s, 11, 0, 5, 6, QStringLiteral("Итого:"), true);
    s.setText(0, 12, QStringLiteral("Материалы"));
    s.setFontStyle(span(0, 0, 12), FontStyle::BoldItalic);
    itemRow(s, 13, 6);
    s.setNumberFormat(span(4, 6, 13), QStringLiteral("0.00"));
    moneyLabel(s, 14, 0, 5, 6, QStringLiteral("Итого материалы:"), true);
    moneyLabel(s, 15, 0, 5, 6, QStringLiteral("ВСЕГО:"), true);
    // G12 is the works total (row index 11) and G15 the materials total (row index 14). Both are
    // still empty, so the sum is 0 until they are filled.
    s.setFormula(6, 15, QStringLiteral("G12+G15"));
    s.setTopBorder(span(0, 6, 15), Border::Medium);
    // Merging C and D gives each signature one unbroken line, 95 + 95 = 190 px wide.
    for (int r : {20, 21, 22, 23}) {
        s.merge(span(2, 3, r));
        s.setVAlign(span(0, 6, r), VAlign::Top);
        s.setBottomBorder(span(2, 3, r), Border::Hair);
    }
    label(s, 0, 20, QStringLiteral("Исполнитель:"));
    label(s, 0, 21, QStringLiteral("Составил:"), false);
    label(s, 0, 22, QStringLiteral("Проверил:"), false);
    label(s, 0, 23, QStringLiteral("Заказчик:"));
    return wb;
}

// Layout 2: local resource estimate.
Workbook localTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("Локальная смета"));
    basePage(s, 6);
    const int widths[] = {40, 60, 260, 60, 70, 80, 95};
    for (int c = 0; c < 7; ++c)
        s.setColumnWidthPx(c, widths[c]);

    s.setText(0, 0, QStringLiteral("Составлена"));
    s.setText(5, 0, QString());
    s.setHAlign(span(3, 6, 0), HAlign::Center);
    title(s, 2, 6, QStringLiteral("Наименование стройки (объекта): "), 11, false);
    // title has just centred this row, so the left alignment has to come after it.
    s.setHAlign(span(0, 6, 2), HAlign::Left);
    title(s, 4, 6, QStringLiteral("ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ"), 13);
    title(s, 5, 6, QStringLiteral("(ЛОКАЛЬНАЯ РЕСУРСНАЯ СМЕТА)"), 10, false);
    header(s, 9, {QStringLiteral("№"), QStringLiteral("Наименование работ и затрат"), {}, QStringLiteral("Ед. изм."),
                  QStringLiteral("Кол-во"), QStringLiteral("Цена за ед."), QStringLiteral("Стоимость")});
    s.merge(span(1, 2, 9));
    columnNumbers(s, 10, {0, 1, 3, 4, 5, 6});
    s.merge(span(1, 2, 10));
    itemRow(s, 11, 6);
    s.setNumberFormat(span(4, 6, 11), QStringLiteral("0.00"));

    s.setText(0, 12, QStringLiteral("Итоги по смете"));
    s.setFontStyle(span(0, 6, 12), FontStyle::Bold);
    const QStringList labels{QStringLiteral("Стоимость работ"),      QStringLiteral("Дополнительные работы"),
                             QStringLiteral("Итого по работам"),     QStringLiteral("Стоимость материалов"),
                             QStringLiteral("Транспортные расходы"), QStringLiteral("Итого по материалам"),
                             QStringLiteral("ВСЕГО по смете")};
    // The seven captions take row indexes 13 to 19, that is sheet rows 14 to 20. An amount must go
    // into F, the left cell of its F:G merge, because the total's formula reads column F.
    for (int k = 0; k < labels.size(); ++k) {
        const int r = 13 + k;
        s.merge(span(1, 4, r));
        s.setText(1, r, labels[k]);
        s.merge(span(5, 6, r));
        s.setNumberFormat(span(5, 6, r), QStringLiteral("0.00"));
        s.setHAlign(span(5, 6, r), HAlign::Right);
        s.setBottomBorder(span(1, 6, r), Border::Hair);
    }
    // Index 19 is the last caption, 13 + 6. Adding a caption means moving the bold, the border and
    // the formula along with it.
    s.setFontStyle(span(1, 6, 19), FontStyle::Bold);
    s.setTopBorder(span(0, 6, 19), Border::Medium);
    // F16 is the works subtotal (k = 2) and F19 the materials subtotal (k = 5). The lines above
    // each subtotal are its parts and stay out of the sum, so nothing is counted twice.
    s.setFormula(5, 19, QStringLiteral("F16+F19"));
    label(s, 1, 22, QStringLiteral("Составил:"));
    s.setBottomBorder(span(3, 5, 22), Border::Hair);
    label(s, 1, 24, QStringLiteral("Проверил:"));
    s.setBottomBorder(span(3, 5, 24), Border::Hair);
    return wb;
}

// Layout 3: unit costs split into material and work.
Workbook materialsInRowsTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("Смета"));
    basePage(s, 9);
    const int widths[] = {35, 270, 55, 60, 70, 70, 75, 90, 80, 80};
    for (int c = 0; c < 10; ++c)
        s.setColumnWidthPx(c, widths[c]);

    title(s, 0, 7, QStringLiteral("Расчёт стоимости работ"), 14);
    s.setText(6, 4, QStringLiteral("Дата:"));
    s.setHAlign(span(6, 7, 4), HAlign::Right);
    const QStringList heads{QStringLiteral("Контактное лицо:"), QStringLiteral("Телефон:"),
                            QStringLiteral("E-mail:"), QStringLiteral("Клиент:")};
    // The value area starts at C, not B: column A is only 35 px wide, so its captions need an
    // empty B to run into.
    for (int k = 0; k < heads.size(); ++k) {
        label(s, 0, 6 + k, heads[k]);
        s.merge(span(2, 7, 6 + k));
        s.setHAlign(span(2, 7, 6 + k), HAlign::Left);
    }
    title(s, 11, 7, QStringLiteral("Смета на "), 12);
    header(s, 14, {QStringLiteral("№"), QStringLiteral("Наименование работ"), QStringLiteral("Ед. изм."),
                   QStringLiteral("Кол-во"), QStringLiteral("Материал за ед."), QStringLiteral("Работа за ед."),
                   QStringLiteral("Цена за ед."), QStringLiteral("Сумма"), QStringLiteral("Мат"),
                   QStringLiteral("Раб")});
    for (int r : {15, 16})
        itemRow(s, r, 7);

    // All four amounts, H19 to H22, are left blank; the bottom line has no formula, unlike G16 of
    // the offer.
    moneyLabel(s, 18, 0, 6, 7, QStringLiteral("Стоимость работ"), false);
    moneyLabel(s, 19, 0, 6, 7, QStringLiteral("Стоимость материалов"), false);
    moneyLabel(s, 20, 0, 6, 7, QStringLiteral("Доставка материалов"), false);
    moneyLabel(s, 21, 0, 6, 7, QStringLiteral("ИТОГО:"), true);
    s.setTopBorder(span(0, 7, 21), Border::Medium);
    // I18:J22, beside the free row 18 and the four total lines.
    s.setNumberFormat(CellRange{8, 17, 9, 21}, QStringLiteral("0.00"));
    label(s, 0, 25, QStringLiteral("Исполнитель"));
    s.setBottomBorder(span(2, 5, 25), Border::Thin);
    return wb;
}

// The act-request form: a blank the contractor fills in by hand at the customer's, to print.
Workbook actRequestTemplate()
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    s.setName(QStringLiteral("Акт-Заявка"));
    basePage(s, 5);
    const int widths[] = {35, 330, 70, 70, 110, 45};
    for (int c = 0; c < 6; ++c)
        s.setColumnWidthPx(c, widths[c]);
    title(s, 0, 4, QStringLiteral("АКТ-ЗАЯВКА"), 14);
    title(s, 1, 4, QStringLiteral("на выполнение работ"), 11, false);
    title(s, 2, 4, QStringLiteral("№ ________  от «____» ________________ 20___ г."), 10, false);
    const QStringList parties{QStringLiteral("Заказчик:"), QStringLiteral("Адрес объекта:"),
                              QStringLiteral("Телефон:"), QStringLiteral("Исполнитель:")};
    for (int k = 0; k < parties.size(); ++k) {
        const int r = 4 + k;
        label(s, 0, r, parties[k]);
        s.setBottomBorder(span(2, 4, r), Border::Hair);
        s.setRowHeightPx(r, 22);
    }
    header(s, 9, {QStringLiteral("№"), QStringLiteral("Наименование работ"), QStringLiteral("Ед. изм."),
                  QStringLiteral("Кол-во"), QStringLiteral("Примечание")});
    // k = 0 gives row index 10 with number 1, k = 14 gives index 24 with number 15. A seventeenth
    // row would land on the deadline caption at index 26.
    for (int k = 0; k < 15; ++k) {
        const int r = 10 + k;
        itemRow(s, r, 4);
        s.setInteger(0, r, k + 1);
        s.setHAlign(span(0, 0, r), HAlign::Center);
        s.setRowHeightPx(r, 24);
    }
    label(s, 0, 26, QStringLiteral("Сроки выполнения:"));
    s.setBottomBorder(span(2, 4, 26), Border::Hair);
    label(s, 0, 28, QStringLiteral("Заявку принял:"));
    s.setBottomBorder(span(2, 3, 28), Border::Thin);
    s.setText(4, 28, QStringLiteral("/               /"));
    label(s, 0, 30, QStringLiteral("Заказчик:"));
    s.setBottomBorder(span(2, 3, 30), Border::Thin);
    s.setText(4, 30, QStringLiteral("/               /"));
    return wb;
}

} // namespace

// Standard, like a value outside the enumerators, leaves the switch and gets the estimate's name.
// With no default label, a compiler can warn when a new layout has no case.
QString templateFileName(DocLayout layout)
{
    switch (layout) {
    case DocLayout::CommercialOffer: return QStringLiteral("Шаблон КП.xlsx");
    case DocLayout::LocalEstimate: return QStringLiteral("Шаблон Локальная.xlsx");
    case DocLayout::MaterialsInRows: return QStringLiteral("Шаблон Zadavaridazeduv.xlsx");
    case DocLayout::Standard: break;
    }
    return QStringLiteral("Шаблон Смета.xlsx");
}

QString actRequestFileName()
{
    return QStringLiteral("Акт-Заявка.xlsx");
}

// installTemplates calls this and templateFileName with the same layout, so a mismatch between
// them would save one form under another's name. Unmatched values fall back to the estimate here
// too.
Workbook buildTemplate(DocLayout layout)
{
    switch (layout) {
    case DocLayout::CommercialOffer: return offerTemplate();
    case DocLayout::LocalEstimate: return localTemplate();
    case DocLayout::MaterialsInRows: return materialsInRowsTemplate();
    case DocLayout::Standard: break;
    }
    return estimateTemplate();
}

QStringList installTemplates(const QString& homeDir)
{
    QStringList written;
    // Lists a path only when installTemplate returns true. The builder is passed as a callable, so
    // no workbook has been built at the point of the call.
    auto install = [&](const QString& name, const std::function<vort::sheet::Workbook()>& build) {
        if (vort::sheet::installTemplate(homeDir, name, build))
            written << vort::sheet::installedTemplatePath(homeDir, name);
    };
    for (const DocLayout layout : kDocLayouts)
        install(templateFileName(layout), [layout] { return buildTemplate(layout); });
    // An exception from one install ends the function: the forms after it are not tried, and the
    // caller does not get the list of paths written so far.
    install(ks2TemplateFileName(), buildKs2Template);
    install(ks3TemplateFileName(), buildKs3Template);
    install(actRequestFileName(), actRequestTemplate);
    return written;
}

} // namespace vort::writers
