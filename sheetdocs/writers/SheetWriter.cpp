/*
 * Fills the first sheet of a template with an estimate, an act or a KS form and builds its totals
 * as live formulas. ExportExcel makes a State for one export, which reads the template's head,
 * writes the rows in one of four layouts and then runs a tail shared by the kinds that carry money
 * rows. The steps pass cell references through MemoRoom and MemoRazdel, whose last entry is the
 * current running total in the tail. Calls take 0-based rows while formula text is 1-based, hence
 * the many n = r + 1. A failure stops the export and is stored and shown.
 */
#include "sheetdocs/writers/SheetWriter.h"
#include "platform/Failure.h"
#include "sheetdocs/writers/SheetCells.h"
#include "sheetdocs/writers/KsSheets.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QRgb>

#include <cmath>

#include <QRgb>

namespace vort::writers {

using namespace vort::sheet;

namespace {

enum : int { cA = 0, cB, cC, cD, cE, cF, cG, cH, cI, cJ, cK };

using cells::area;
using cells::num1;
using cells::parseNumber;
using cells::ref;
using cells::refRow;
using cells::span;

// A value stored as text goes into its cell as a number; an empty text leaves the cell alone.
void putNumber(Sheet& s, int col, int row, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    // parseNumber throws AppError for text that is not a number, and outside the optional blocks
    // that ends the whole export.
    s.setNumber(col, row, double(parseNumber(text)));
}

// Field of the extras page read as a number; an empty field counts as 0.
long double fieldValue(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0;
    return parseNumber(text);
}

// Changes the first occurrence only, where QString::replace with two strings would change them
// all. Text without a match comes back as it was.
QString firstReplaced(QString s, const QString& what, const QString& with)
{
    const int i = s.indexOf(what);
    if (i >= 0)
        s.replace(i, what.size(), with);
    return s;
}

// Rows are inserted in one step and each is given the cell formats of the row above just before it
// is filled, as inserting them one by one would, without moving every reference once per row.
void formatLikeAbove(Sheet& s, int r)
{
    // Does nothing for row 0, which has no row above, or for a row past the stored ones.
    auto& rows = s.rowsMut();
    if (r <= 0 || size_t(r) >= rows.size())
        return;
    const Sheet::Row& above = rows[size_t(r - 1)];
    // Formats only: a height fitted to the text of the row above would make every row that tall.
    Sheet::Row proto;
    proto.style = above.style;
    proto.customFormat = above.customFormat;
    for (const Cell& c : above.cells)
        if (c.style != 0) {
            Cell n;
            n.col = c.col;
            n.style = c.style;
            proto.cells.push_back(n);
        }
    // The whole row is replaced, contents included, so this must run before the first value is
    // written into row r.
    rows[size_t(r)] = std::move(proto);
}

// Row kinds are told apart by these words in the row's name, and case counts: "Итого по разделу"
// does not contain "РАЗДЕЛ". A sub-section total does contain "§", so a test for the bare sign
// matches both the heading and its total.
const QString kRazdel = QStringLiteral("РАЗДЕЛ");
const QString kItogoRazdel = QStringLiteral("Итого по разделу");
const QString kPar = QStringLiteral("§");
const QString kItogoPar = QStringLiteral("Итого по §");
const QString kTimes = QStringLiteral("Times New Roman");
const QString kArial = QStringLiteral("Arial");
constexpr QRgb kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF008000,
               kGrey = 0xFF808080;

} // namespace

// Parsing first means that a stored value that is not a number throws AppError here instead of
// ending up inside a formula.
QString formulaValue(const QString& stored)
{
    return numtext::fmtFormula(parseNumber(stored));
}

// X is the reference or bracketed expression the coefficient acts on, and n is the 1-based number
// of the coefficient's own row. The total can therefore point at the amount beside it: an increase
// of 10 percent on I40 in row 41 gives the amount I40*10% and the total I40+G41. A plain factor
// has no amount, just the total I40*1.1.
TCoefCells coefRowCells(const TSheetKoefRow& k, const QString& X, const QString& amountCol, int n)
{
    const QString v = formulaValue(k.value);
    const bool proc = k.NumOrProc == QStringLiteral("proc");
    const QString amountRef = amountCol + QString::number(n);
    TCoefCells c;
    if (k.actionn == QStringLiteral("inc")) {
        if (!proc) {
            c.text = k.title + QStringLiteral(" k=") + k.value;
            c.total = X + QStringLiteral("*") + v;
        } else {
            c.text = k.title + QStringLiteral(" ") + k.value;
            c.amount = X + QStringLiteral("*") + v + QStringLiteral("%");
            c.total = X + QStringLiteral("+") + amountRef;
        }
    } else if (k.actionn == QStringLiteral("dec")) {
        if (!proc) {
            c.text = k.title + QStringLiteral(" k=") + k.value;
            // Takes off as much as the factor would have added. For X = 100 and k = 1.2 this is
            // 100 - (120 - 100) = 80, not 100 / 1.2.
            c.total = X + QStringLiteral("-(") + X + QStringLiteral("*") + v + QStringLiteral("-") + X +
                      QStringLiteral(")");
        } else {
            c.text = k.title + QStringLiteral(" ") + k.value;
            c.amount = X + QStringLiteral("*") + v + QStringLiteral("%");
            c.total = X + QStringLiteral("-") + amountRef;
        }
    } else {  // "в т.ч."
        // The amount is the part already contained in X, so the total below stays X. With X = 120,
        // a factor of 1.2 gives 120 - 120/1.2 = 20, and 20 percent gives 120 - 120/(1 + 20/100) =
        // 20 as well.
        if (!proc) {
            c.text = QStringLiteral("В том числе ") + k.title + QStringLiteral(" k=") + k.value;
            c.amount = X + QStringLiteral("-(") + X + QStringLiteral("/(") + v + QStringLiteral("))");
        } else {
            c.text = QStringLiteral("В том числе ") + k.title + QStringLiteral(" ") + k.value;
            c.amount = X + QStringLiteral("-(") + X + QStringLiteral("/(1+(") + v +
                       QStringLiteral("/100)))");
        }
        c.total = X;
    }
    return c;
}

// Everything one export needs while it runs. It holds references to the frame, its first sheet and
// the sources, so it must not outlive them. The KS forms use a second State for their tail, set up
// from what the form writer hands over.
struct TFrameExcel::State {
    TFrameExcel& fx;
    Sheet& s;
    const TExportSources& src;
    const TExportHeader& h;
    int kind = 0, layout = 0;
    int cur = 0;           // current row
    int anchor = 0;        // layout row anchor
    // Row of the total shown in the head; -1 while the template has no "АКТ" or "СМЕТА" title.
    int headSumRow = -1;
    int tailStart = -1;  // current row when the tail began
    QString numberText;
    QString contractorLabel;
    QString customerText;
    // References, not values: the current work total and the current materials total. Later blocks
    // move them on to the newest row, and an empty matRef means that the sheet has no materials
    // figure to join.
    QString workRef, matRef;
    // KS-2 layout 3: the table total, which holds the materials as well as the work.
    QString ksTableTotal;
    QStringList sectionTotals;
    // 1-based number of the latest "§" heading row, where the sum of its sub-section total begins.
    int subStart = 0;
    // Pieces of formula text with their sign, such as "+G42" or "-C31", appended to a total as
    // they are. They stay empty when there is no such row, and the total then needs no special
    // case.
    QString overheadAddend, remainderDeduction;
    // Set once a VAT row is written. Its total already includes the overhead, so the grand total
    // must not add the overhead again.
    bool vatRow = false;

    State(TFrameExcel& f, const TExportSources& sources)
        : fx(f), s(f.XSS.sheet(0)), src(sources), h(sources.header)
    {
    }

    bool koefChecked() { return src.koef && anyKoefChecked(*src.koef); }
    // Whether ticked materials coefficients change the materials total.
    bool materialsCoefficients()
    {
        return !koef(QStringLiteral("2"), QStringLiteral("inc")).isEmpty() ||
               !koef(QStringLiteral("2"), QStringLiteral("dec")).isEmpty();
    }
    // The materials total written into the sheet: the exact base when coefficients act on it (the
    // last of them rounds), else rounded to kopecks, the figure the window adds.
    double matBaseValue()
    {
        return double(materialsCoefficients() ? h.MatBase : numtext::roundTo(h.MatBase, 2));
    }
    // The materials figure as the document adds it: rounded to kopecks.
    QString matShown() const { return QStringLiteral("ROUND(") + matRef + QStringLiteral(",2)"); }
    // The running amount that work coefficients and extras act on. While it is still the KS-2
    // layout-3 table total, that is the work part only: the materials join once, at "ФОТ".
    QString workBase() const
    {
        // Needs an entry in MemoRoom; tail() throws before its first use when the list is empty.
        const QString& last = fx.MemoRoom.last();
        if (!ksTableTotal.isEmpty() && last == ksTableTotal && !workRef.isEmpty() && workRef != last)
            return QStringLiteral("(") + workRef + QStringLiteral(")");
        return last;
    }
    // Whether "ФОТ" and "Итого с материалами" must join the materials to the running total.
    bool materialsJoinNeeded()
    {
        if (kind == 2) {
            // Layouts 0-2 list the materials below the table; layout 3 has them in the table total,
            // so they need joining only once the total moved off it.
            return ksTableTotal.isEmpty() || koefChecked() || fx.MemoRoom.last() != ksTableTotal;
        }
        // Layout 0 has no total of its own over works and materials, so it needs the join. The
        // other layouts carry such a total, which stands until ticked coefficients change one of
        // its parts.
        return mode() == TailMode::Layout0 || koefChecked();
    }
    QVector<TSheetKoefRow> koef(const QString& type, const QString& action)
    {
        return src.koef ? readKoef(*src.koef, type, action) : QVector<TSheetKoefRow>{};
    }
    // The kind is looked at before the layout, so a KS-2 of layout 3 still writes its tail into
    // the KS-2 form's columns and not into those of the estimate's layout 3.
    TailMode mode() const
    {
        return kind == 2 ? TailMode::KS2 : layout == 0 ? TailMode::Layout0 : TailMode::Inserted;
    }
    QString amountCol() const { return columnName(amountColIndex()); }
    // 24 is column Y and 29 is column AD of the KS-2 form, the same positions as cY and cAD, which
    // are declared further down. Formula text takes its letter from this index, so the written
    // cell and the reference to it stay together.
    int amountColIndex() const { return kind == 2 ? 24 : layout == 0 ? cG : cF; }
    int totalCol() const { return kind == 2 ? 29 : layout == 0 ? cI : cG; }
    int textCol() const { return kind == 2 ? cF : cB; }

    // ---- head and rows ----
    void scanTemplate();
    void layout0Rows();
    void layout1Rows();
    int nextLayout1Row();
    void layout1Materials();
    void layout1ContractorLines();
    void layout1CustomerLines();
    void layout2Rows();
    void layout3Head();
    void layout3Rows();
    QString sectionTotalFormula(const QString& col, int n);

    // ---- tail ----
    int placeRow();  // places a row as the mode does and returns it
    void coefficientLayout(int r, bool mergedAmount);
    void writeCoefCells(int r, const QString& text, const QString& amount, const QString& total);
    int coefficientRow(const TSheetKoefRow& k, const QString& X);
    void tail();
    void coefBlock(const QString& type, const QString& action, bool fixedBase, QStringList& list,
                   bool skipOverheadVat = false);
    void extrasRows();
    void extrasCashSummary(const TExtras& x, bool ks2);
    void extrasMoneyRow(bool ks2, const QString& text, const QString& comment, long double amount, bool minus,
                        QRgb colour, bool wideColour);
    int extrasCashRow(bool ks2, const QString& label, std::optional<long double> value, const QString& comment,
                      bool italicComment);
    void materialsList();
    void fotRows();
    void overheadAndVat(const QVector<TSheetKoefRow>& inc);
    void totalRow();
    void footer();
    QString resolveContractor(const QString& text, bool headOnly);
    QString resolveCustomer(const QString& text, const QString& fallback);
    QString remark();
};

// ---------------------------------------------------------------- head

void TFrameExcel::State::scanTemplate()
{
    // Walks down column A and fills the head by the label found in each row, so labels may stand
    // in any order. The walk ends at the table head, which sets anchor. Layouts 2 and 3 later
    // replace that anchor with fixed rows of their own.
    for (int i = 0; i <= 150; ++i) {
        const QString t = s.text(cA, i).trimmed();
        if (t.isEmpty())
            continue;
        // The row of column numbers closes the head. Layout 0 writes its first item in the row
        // after it.
        if (t == QStringLiteral("1")) {
            anchor = i;
            return;
        }
        // In a commercial offer the table head itself is the landmark, and the texts above it are
        // placed by their distance from it. The tests on i keep those rows from going negative in
        // a template with a short head.
        if (t == QStringLiteral("№ п/п")) {
            s.setName(QStringLiteral("Коммерческое предложение"));
            if (i >= 1) {
                s.setText(cA, i - 1, h.EditNameWork);
                s.setHAlign(span(cA, cA, i - 1), HAlign::Center);
            }
            if (i >= 2)
                s.setText(cA, i - 2, QStringLiteral("Коммерческое предложение ") + numberText);
            if (i >= 4) {
                s.setText(cA, i - 4, h.ComboBoxObject);
                s.setHAlign(span(cA, cA, i - 4), HAlign::Center);
            }
            // Leaves two rows below the caption to the head, so layout 0 starts three rows under
            // it.
            anchor = i + 2;
            return;
        }
        if (t == QStringLiteral("Заказчик:")) {
            customerText = h.ComboBoxZakaz.trimmed();
            if (!customerText.isEmpty() && h.ZCheckBoxUridDan) {
                const auto c = findCustomer(src, customerText);
                if (c && !c->note.isEmpty()) {
                    s.setFontStyle(span(cC, cC, i), FontStyle::None);
                    s.setFontSize(span(cC, cC, i), 9);
                    s.setFontName(span(cC, cC, i), kTimes);
                    customerText += QStringLiteral(", ") + c->note;
                }
            }
            s.merge(span(cC, cH, i));
            s.setWrap(span(cC, cH, i), true);
            s.setHAlign(span(cC, cH, i), HAlign::Left);
            s.setVAlign(span(cA, cJ, i), VAlign::Top);
            s.setText(cC, i, customerText);
            s.setFontStyle(span(cC, cC, i), FontStyle::None);
            // Comes after the text is set, because the height is fitted to what the cell holds at
            // this moment.
            fx.AutoHeightRow(cC, cH, i);
        } else if (t == QStringLiteral("Объект:")) {
            s.setText(cC, i, h.ComboBoxObject);
            s.setFontStyle(span(cC, cC, i), FontStyle::None);
        } else if (t == QStringLiteral("Подрядчик:")) {
            s.merge(span(cC, cH, i));
            s.setWrap(span(cC, cH, i), true);
            s.setHAlign(span(cC, cH, i), HAlign::Left);
            s.setVAlign(span(cA, cJ, i), VAlign::Top);
            // The label in column A is replaced only when the settings give another one; otherwise
            // the template's own word stays.
            if (!contractorLabel.isEmpty())
                s.setText(cA, i, contractorLabel);
            if (h.MPCheckBoxUridDan) {
                if (const auto id = findContractorId(src, h.ComboBoxPodryad)) {
                    s.setFontStyle(span(cC, cC, i), FontStyle::None);
                    s.setFontSize(span(cC, cC, i), 9);
                    s.setFontName(span(cC, cC, i), kTimes);
                    if (const auto rq = findRequisite(src, *id))
                        s.setText(cC, i, h.ComboBoxPodryad + QStringLiteral(", ") + rq->note);
                }
            } else {
                s.setText(cC, i, h.ComboBoxPodryad);
            }
            s.setFontStyle(span(cC, cC, i), FontStyle::None);
            fx.AutoHeightRow(cC, cH, i);
        } else if (t == QStringLiteral("Наименование работ:")) {
            s.merge(area(cC, i, cJ, i + 1));
            s.setHAlign(span(cC, cJ, i), HAlign::Left);
            s.setVAlign(span(cA, cJ, i), VAlign::Top);
            s.setWrap(span(cC, cJ, i), true);
            s.setFontStyle(span(cC, cJ, i), FontStyle::None);
            s.setText(cC, i, h.EditNameWork);
        } else if (t == QStringLiteral("АКТ") || t == QStringLiteral("СМЕТА")) {
            s.setText(cA, i, h.kindText);
            // The title, its subtitle, the number and the total's label take four rows from here.
            // The defaults are written first, and a non-empty setting then overwrites the title or
            // the subtitle on its own.
            const TSheetSettings& st = src.settings;
            if (kind == 0) {
                s.setText(cA, i + 1, QStringLiteral("На строительно-монтажные работы"));
                if (!st.EditSmetaName.isEmpty())
                    s.setText(cA, i, st.EditSmetaName);
                if (!st.EditSmeta.isEmpty())
                    s.setText(cA, i + 1, st.EditSmeta);
            } else if (kind == 1) {
                s.setText(cA, i + 1, QStringLiteral("Выполненных монтажно-строительных работ"));
                if (!st.EditAktName.isEmpty())
                    s.setText(cA, i, st.EditAktName);
                if (!st.EditAkt.isEmpty())
                    s.setText(cA, i + 1, st.EditAkt);
            }
            s.setText(cA, i + 2, numberText);
            s.setText(cE, i + 3, h.documentTotalLabel);
            headSumRow = i + 3;
        }
    }
}

// Section total: from the section start to the row above, less the sub-section totals that lie
// inside that section (compared as row numbers, not as text).
QString TFrameExcel::State::sectionTotalFormula(const QString& col, int n)
{
    // Callers make sure that MemoRoom has an entry, which during the table is the latest section
    // heading. With a heading in J15, a sub-section total in J18 and this total in row 20, the
    // result is SUM(J15:J19)-J18. The heading's own sum cell is empty and adds nothing.
    // Sub-section totals of earlier sections lie above row 15 and are left out by the comparison.
    const QString start = fx.MemoRoom.last();
    const int startRow = refRow(start);
    QString f = QStringLiteral("SUM(") + start + QStringLiteral(":") + col + QString::number(n - 1) +
                QStringLiteral(")");
    for (const QString& r : fx.MemoRazdel)
        if (refRow(r) > startRow)
            f += QStringLiteral("-") + r;
    return f;
}

void TFrameExcel::State::layout0Rows()
{
    // Set before the rows, whose heights are fitted to names wrapped over B to F: 110 + 100 + 140
    // + 70 + 45 = 465 pixels.
    static const int widths[] = {51, 110, 100, 140, 70, 45, 55, 55, 60, 80};
    for (int c = 0; c < 10; ++c)
        s.setColumnWidthPx(c, widths[c]);

    cur = anchor;
    for (const TSmetaRow& row : src.rows) {
        // Stepping first leaves the head row alone and makes cur the last written row at every
        // moment.
        ++cur;
        const int n = cur + 1;
        const QString name = row.nameras.trimmed();
        const bool par = name.contains(kPar);
        const bool parTotal = name.contains(kItogoPar);
        const bool secTotal = name.contains(kItogoRazdel);
        // Six is the length of "РАЗДЕЛ". Only a name that begins with the word opens a section; a
        // name with the word further in is drawn like a heading below but starts no sum.
        if (name.left(6) == kRazdel)
            fx.MemoRoom << ref(cJ, cur);
        else if (par && !parTotal)
            subStart = n;
        else if (secTotal) {
            // Kept apart from the sub-section totals, since the grand total has to subtract both
            // kinds.
            sectionTotals << ref(cJ, cur);
            if (!fx.MemoRoom.isEmpty())
                s.setFormula(cJ, cur, sectionTotalFormula(QStringLiteral("J"), n));
        }

        if (!par && (name.contains(kRazdel) || secTotal)) {
            s.setFontStyle(span(cB, cJ, cur), FontStyle::Bold);
            s.merge(span(cB, cF, cur));
            if (secTotal)
                s.setHAlign(span(cB, cF, cur), HAlign::Center);
            s.setText(cB, cur, name);
            s.setFontSize(span(cB, cB, cur), 9);
            s.setFontName(span(cB, cB, cur), kTimes);
            s.setVAlign(span(cA, cJ, cur), VAlign::Top);
        } else if (!par) {
            s.setText(cA, cur, row.edras);
            s.merge(span(cB, cF, cur));
            s.setText(cB, cur, name);
            s.setHAlign(span(cB, cB, cur), HAlign::Left);
            s.setWrap(span(cB, cB, cur), true);
            s.setFontSize(span(cB, cB, cur), 9);
            s.setFontName(span(cB, cB, cur), kTimes);
            s.setText(cG, cur, row.edizm);
            putNumber(s, cH, cur, row.kolvo);
            putNumber(s, cI, cur, row.price);
            if (!row.summa.isEmpty())
                // Rounded to kopecks as the window rounds each row before adding it.
                s.setFormula(cJ, cur, QStringLiteral("ROUND(H%1*I%1,2)").arg(n));
            s.setVAlign(span(cA, cJ, cur), VAlign::Top);
        } else {
            s.setFontStyle(span(cB, cJ, cur), FontStyle::Bold);
            s.merge(span(cB, cF, cur));
            s.setText(cB, cur, QStringLiteral("        ") + name);
            s.setWrap(span(cB, cB, cur), true);
            s.setFontSize(span(cB, cB, cur), 9);
            s.setFontName(span(cB, cB, cur), kTimes);
            s.setVAlign(span(cA, cJ, cur), VAlign::Top);
            if (parTotal) {
                fx.MemoRazdel << ref(cJ, cur);
                // Starts at the sub-section's heading row, whose sum cell is empty, and ends just
                // above this row.
                s.setFormula(cJ, cur, QStringLiteral("SUM(J%1:J%2)").arg(subStart).arg(n - 1));
            }
        }
        fx.AutoHeightRow(cB, cF, cur);
        s.setOutline(span(cA, cJ, cur), Border::Hair);
        s.setInsideVertical(span(cA, cJ, cur), Border::Hair);
    }

    s.setOutline(area(cA, anchor - 1 < 0 ? 0 : anchor - 1, cJ, anchor), Border::Thin);
    s.setInsideVertical(area(cA, anchor - 1 < 0 ? 0 : anchor - 1, cJ, anchor), Border::Thin);
    s.setOutline(span(cA, cJ, anchor + 1), Border::Hair);
    s.setInsideVertical(span(cA, cJ, anchor + 1), Border::Hair);

    ++cur;
    const int t = cur + 1;
    s.merge(span(cE, cF, cur));
    s.setFontStyle(span(cE, cI, cur), FontStyle::Bold);
    s.setFontColor(span(cE, cI, cur), kRed);
    s.setHAlign(span(cE, cE, cur), HAlign::Center);
    s.setText(cE, cur, QStringLiteral("Итого"));
    s.merge(span(cI, cJ, cur));
    s.setFontStyle(span(cI, cI, cur), FontStyle::Bold);

    // Section and sub-section totals lie inside the summed range: take each out once. Only the
    // references that exist are joined.
    QString f = QStringLiteral("SUM(J%1:J%2)").arg(anchor + 2).arg(t - 1);
    // Example with the first item in row 22, a sub-section total in J26 and a section total in
    // J30: SUM(J22:J30)-J30-J26. J30 already has J26 taken out, so each item is left in the sum
    // exactly once.
    for (const QString& r : sectionTotals)
        f += QStringLiteral("-") + r;
    for (const QString& r : fx.MemoRazdel)
        f += QStringLiteral("-") + r;
    s.setFormula(cI, cur, f);
    s.setNumberFormat(span(cI, cI, cur), QStringLiteral("0.00"));
    s.merge(span(cI, cJ, cur));

    // Until here the lists held section starts and sub-section totals. The tail reads them as
    // running totals, so the old entries must go before the work total becomes the first one.
    fx.MemoRazdel.clear();
    fx.MemoRoom.clear();
    // The tail's placeRow() steps on before it writes, so the row now at cur stays free between
    // the table and the first row of the tail.
    ++cur;
    workRef = QStringLiteral("I") + QString::number(t);
    fx.MemoRoom << workRef;
}

// Returns the row anchor stood on and moves anchor one down, so after the last item anchor is the
// first unused row. It also draws the frame, which the callers therefore leave out.
int TFrameExcel::State::nextLayout1Row()
{
    ++anchor;
    const int r = anchor - 1;
    s.setOutline(span(cA, cG, r), Border::Thin);
    s.setInsideVertical(span(cA, cG, r), Border::Thin);
    return r;
}

void TFrameExcel::State::layout1Rows()
{
    // These are fixed rows of the template, so the captions must be changed before any insertion
    // moves them down.
    if (koefChecked()) {
        s.setText(cA, 11, QStringLiteral("Итого по услугам"));
        s.setText(cA, 14, QStringLiteral("Итого по материалам"));
        s.setText(cA, 15, QStringLiteral("ВСЕГО по смете"));
    }
    // The rows for all items go in below the template's item row at once, each with that row's
    // formats; each item then fills the row above the advancing anchor.
    int number = 0;
    s.insertRows(anchor + 1, int(src.rows.size()));
    for (const TSmetaRow& row : src.rows) {
        const int r = nextLayout1Row();
        s.setInteger(cA, r, ++number);
        s.merge(span(cB, cC, r));
        s.setHAlign(span(cB, cC, r), HAlign::Left);
        s.setVAlign(span(cA, cG, r), VAlign::Top);
        s.setWrap(span(cB, cC, r), true);
        s.setText(cB, r, row.nameras);
        fx.AutoHeightRow(cB, cC, r);
        s.setText(cD, r, row.edizm);
        putNumber(s, cE, r, row.kolvo);
        putNumber(s, cF, r, row.price);
        putNumber(s, cG, r, row.summa);
    }
    // One row is left over: with anchor at 10 and three items, rows 11 to 13 were inserted, items
    // fill 10 to 12 and anchor is 13. Deleting row 13 brings the template's total row up to
    // anchor. With no items it is the template's own item row that goes.
    s.deleteRows(anchor, 1);
    s.clear(cG, anchor);
    s.setNumber(cG, anchor, double(h.worksTotal));
    workRef = ref(cG, anchor);
    fx.MemoRoom << workRef;

    // From the works total to the template's item row for materials, two rows further down. The
    // same fill and delete scheme follows, so anchor ends on the materials total.
    anchor += 2;
    layout1Materials();
    s.deleteRows(anchor, 1);
    s.clear(cG, anchor);
    s.setNumber(cG, anchor, matBaseValue());
    matRef = ref(cG, anchor);

    if (!koefChecked()) {
        anchor += 6;
    } else {
        // Both branches reach the same signature block. It starts six rows below the materials
        // total; after three of the rows between are deleted, it starts three rows below.
        s.deleteRows(anchor + 2, 3);
        anchor += 3;
    }
    cur = anchor;

    layout1ContractorLines();

    layout1CustomerLines();
}

void TFrameExcel::State::layout1Materials()
{
    const QVector<TMaterialRow> mats = src.working ? readMaterials(*src.working) : QVector<TMaterialRow>{};
    if (!mats.isEmpty()) {
        int own = 0, customers = 0;
        for (const TMaterialRow& m : mats)
            (m.isCustomers() ? customers : own)++;
        // The customer's materials need one more row for their heading: three own and two of the
        // customer's make 3 + 2 + 1 = 6 rows. The count must match the calls of nextLayout1Row()
        // below, or the template's rows would be overwritten or gaps left.
        s.insertRows(anchor + 1, own + (customers > 0 ? customers + 1 : 0));
        int number = 0;
        for (const TMaterialRow& m : mats) {
            if (m.isCustomers())
                continue;
            const int r = nextLayout1Row();
            s.setVAlign(span(cA, cG, r), VAlign::Top);
            s.setInteger(cA, r, ++number);
            s.merge(span(cB, cC, r));
            s.setText(cB, r, m.namemat);
            fx.AutoHeightRow(cB, cC, r);
            s.setText(cD, r, m.edizm);
            putNumber(s, cE, r, m.kolvo);
            putNumber(s, cF, r, m.price);
            putNumber(s, cG, r, m.summa);
        }
        bool headed = false;
        for (const TMaterialRow& m : mats) {
            if (!m.isCustomers())
                continue;
            if (!headed) {
                headed = true;
                const int r = nextLayout1Row();
                s.setFontStyle(span(cA, cG, r), FontStyle::BoldItalic);
                s.setFontColor(span(cA, cG, r), kGreen);
                s.clear(cA, r);
                s.merge(span(cB, cC, r));
                s.setText(cB, r, QStringLiteral("Материалы заказчика:"));
            }
            const int r = nextLayout1Row();
            s.setFontStyle(span(cA, cG, r), FontStyle::Italic);
            s.setVAlign(span(cA, cG, r), VAlign::Top);
            s.setFontColor(span(cA, cG, r), kGreen);
            // The numbering runs on from the contractor's own materials; the heading between them
            // takes no number.
            s.setInteger(cA, r, ++number);
            s.merge(span(cB, cC, r));
            s.setText(cB, r, m.namemat);
            fx.AutoHeightRow(cB, cC, r);
            s.setText(cD, r, m.edizm);
            const QString values[] = {m.kolvo, m.price, m.summa};
            // The customer's figures go in as text with two decimals, unlike the own materials
            // above, which are numbers. A sum over a range skips text, so they would not count in
            // one.
            for (int k = 0; k < 3; ++k)
                if (!values[k].trimmed().isEmpty())
                    s.setText(cE + k, r, numtext::fmt(parseNumber(values[k]), 2));
        }
    }
}

void TFrameExcel::State::layout1ContractorLines()
{
    // Contractor line.
    QString contractorText = h.ComboBoxPodryad;
    // Kept beyond the lookup because the name of the head may be needed below even when the
    // details are not shown in the contractor line.
    std::optional<TRequisite> contractorReq;
    if (const auto id = findContractorId(src, h.ComboBoxPodryad)) {
        contractorReq = findRequisite(src, *id);
        if (contractorReq && h.MPCheckBoxUridDan) {
            if (!contractorReq->note.isEmpty())
                contractorText += QStringLiteral(", ") + contractorReq->note;
            s.setFontStyle(span(cC, cC, anchor), FontStyle::None);
        }
    }
    s.setFontSize(span(cC, cC, anchor), 10);
    s.setText(cC, anchor, contractorText);
    s.setWrap(span(cC, cC, anchor), true);
    s.setHAlign(span(cC, cC, anchor), HAlign::Left);
    s.setVAlign(span(cA, cG, anchor), VAlign::Top);
    fx.AutoHeightRow(cC, cD, anchor);

    // When the document has an extras page, its signature fields replace the general settings
    // altogether; the two are not mixed.
    const bool form2 = src.extras.has_value();
    const bool sostOn = form2 ? src.extras->CheckBoxSostavil : src.settings.CheckBoxSost;
    const QString sostText = form2 ? src.extras->EditSostavil : src.settings.EditSostavil;
    if (sostOn) {
        QString t;
        // The bracketed words are placeholders: one stands for the head of the contractor, one for
        // the contractor line with any details added above. Other text is printed as typed. If the
        // head cannot be found, an empty text is written.
        if (sostText == QStringLiteral("[Руководитель]")) {
            if (!h.ComboBoxPodryad.isEmpty() && contractorReq)
                t = contractorReq->boss;
        } else if (sostText == QStringLiteral("[Подрядчик]")) {
            t = contractorText;
        } else {
            t = sostText;
        }
        s.setText(cC, anchor + 1, t);
    }
}

void TFrameExcel::State::layout1CustomerLines()
{
    // Customer line.
    const bool form2 = src.extras.has_value();
    // Uses the rows next to the contractor's: that line is at anchor and its signature at anchor +
    // 1, while the customer's signature goes to anchor + 2 and the customer line to anchor + 3.
    // customerText keeps the full line with its details.
    customerText = h.ComboBoxZakaz;
    const auto customer = findCustomer(src, h.ComboBoxZakaz);
    if (customer && h.ZCheckBoxUridDan) {
        if (!customer->note.isEmpty())
            customerText += QStringLiteral(", ") + customer->note;
        s.setFontStyle(span(cC, cC, anchor + 3), FontStyle::None);
    }
    const bool provOn = form2 ? src.extras->CheckBoxProveril : src.settings.CheckBoxProveril;
    const QString provText = form2 ? src.extras->EditProveril : src.settings.EditProveril;
    if (provOn) {
        QString t;
        // The head of the customer is looked up by the customer's id in the requisites, not by the
        // name, so it needs a customer found in the directory.
        if (provText == QStringLiteral("[Руководитель]")) {
            if (!h.ComboBoxZakaz.isEmpty() && customer)
                if (const auto rq = findRequisiteZak(src, customer->id))
                    t = rq->boss;
        } else if (provText == QStringLiteral("[Заказчик]")) {
            t = customerText;
        } else {
            t = provText;
        }
        s.setText(cC, anchor + 2, t);
    }
    s.setFontSize(span(cC, cC, anchor + 3), 10);
    s.setText(cC, anchor + 3, customerText);
    s.setWrap(span(cC, cC, anchor + 3), true);
    s.setHAlign(span(cC, cC, anchor + 3), HAlign::Left);
    s.setVAlign(span(cA, cG, anchor + 3), VAlign::Top);
    fx.AutoHeightRow(cC, cD, anchor + 3);
}

void TFrameExcel::State::layout2Rows()
{
    const QDate d = h.DateEdit;
    s.setText(cD, 0, QStringLiteral("«") + QString::number(d.day()) + QStringLiteral("»"));
    // An invalid QDate gives 0 for its month, so the month name is asked for a valid date only.
    if (d.isValid())
        s.setText(cE, 0, monthGenitive(d.month()));
    s.setText(cG, 0, QString::number(d.year()) + QStringLiteral("г."));
    s.setText(cA, 2, QStringLiteral("Наименование стройки (объекта): ") + h.ComboBoxObject);
    s.setText(cA, 4, src.settings.EditLocal + QStringLiteral(" ") + numberText);
    s.setText(cA, 5, src.settings.EditAfterLocal);

    // Index of the template's item row. New rows start at 12, and the item row itself is deleted
    // after the loop.
    anchor = 11;
    int number = 0;
    // The resources of all rows are read before anything is written, because the number of rows to
    // insert has to be known in advance. A row without a price list or an id there has no
    // resources and counts as one.
    QVector<QVector<TResourceRow>> resources(src.rows.size());
    int inserted = 0;
    for (int k = 0; k < src.rows.size(); ++k) {
        const TSmetaRow& row = src.rows[k];
        if (!row.idRas.isEmpty() && !row.NamePrice.isEmpty())
            resources[k] = readResources(src.price, row.NamePrice, row.idRas);
        inserted += 1 + int(resources[k].size());
    }
    s.insertRows(anchor + 1, inserted);
    for (int k = 0; k < src.rows.size(); ++k) {
        const TSmetaRow& row = src.rows[k];
        ++anchor;
        formatLikeAbove(s, anchor);
        const int r = anchor;
        // The row above may be a grey italic resource row whose formats were just copied, so fill,
        // style, colour and size are all set back here.
        s.setFillColor(span(cA, cG, r), 0xFF, 0xFF, 0xFF);
        s.setFontStyle(span(cA, cG, r), FontStyle::Bold);
        s.setFontColor(span(cA, cG, r), kBlack);
        s.setFontSize(span(cA, cG, r), 10);
        s.merge(span(cB, cC, r));
        s.setHAlign(span(cB, cC, r), HAlign::Left);
        s.setWrap(span(cB, cC, r), true);
        s.setVAlign(span(cA, cG, r), VAlign::Top);
        s.setInteger(cA, r, ++number);
        s.setText(cB, r, row.nameras);
        fx.AutoHeightRow(cB, cC, r);
        s.setText(cD, r, row.edizm);
        putNumber(s, cE, r, row.kolvo);
        putNumber(s, cF, r, row.price);
        s.setText(cG, r, row.summa);

        for (const TResourceRow& res : resources[k]) {
            ++anchor;
            formatLikeAbove(s, anchor);
            const int q = anchor;
            s.setFontStyle(span(cA, cG, q), FontStyle::Italic);
            s.setFontColor(span(cA, cG, q), kGrey);
            s.setFontSize(span(cA, cG, q), 8);
            s.setFillColor(span(cA, cG, q), 0xFF, 0xFF, 0xFF);
            s.setFillColor(span(cB, cB, q), 0xC0, 0xC0, 0xC0);
            s.unmerge(span(cB, cC, q));
            s.setText(cC, q, res.name);
            s.setHAlign(span(cC, cC, q), HAlign::Left);
            s.setWrap(span(cC, cC, q), true);
            s.setVAlign(span(cA, cG, q), VAlign::Top);
            fx.AutoHeightRow(cC, cC, q);
            s.setText(cD, q, res.edizm);
            // A norm or price stored with a word in it ("0,5 кг") is printed as it stands and named
            // afterwards; the rest of the sheet is written all the same.
            const auto field = [&](const QString& text, const QString& what) -> std::optional<long double> {
                // A blank gives no value and no warning. Text that does not parse also gives no
                // value, but it is added to textValues, which ExportExcel() lists for the user at
                // the end.
                if (text.trimmed().isEmpty())
                    return std::nullopt;
                if (const auto v = numtext::parse(text))
                    return v;
                fx.textValues << QStringLiteral("«%1»: %2 «%3»").arg(res.name, what, text);
                return std::nullopt;
            };
            const auto norma = field(res.norma, QStringLiteral("норма"));
            const auto cena = field(res.cena, QStringLiteral("цена"));
            const bool hasQty = !row.kolvo.isEmpty();
            // The resource's quantity is its norm times the quantity of the work: a norm of 0.5
            // for 10 units gives 5, and at a price of 40 the sum is 200. Without the work's
            // quantity neither figure is written, while the price still is.
            if (norma && hasQty)
                s.setNumber(cE, q, double(*norma * parseNumber(row.kolvo)));
            else if (!norma && !res.norma.trimmed().isEmpty())
                s.setText(cE, q, res.norma);
            if (cena)
                s.setNumber(cF, q, double(*cena));
            else if (!res.cena.trimmed().isEmpty())
                s.setText(cF, q, res.cena);
            if (cena && norma && hasQty)
                s.setNumber(cG, q, double(*cena * *norma * parseNumber(row.kolvo)));
        }
    }
    // One work with two resources fills rows 12 to 14 and leaves anchor at 14. Deleting row 11
    // moves them to 11 to 13, so from here anchor is the first row below the table.
    s.deleteRows(11, 1);
    s.setOutline(span(cA, cG, 10), Border::Thin);
    s.setInsideVertical(span(cA, cG, 10), Border::Thin);
    s.setHAlign(area(cF, 11, cG, anchor + 8), HAlign::Right);
    s.setFillColor(span(cA, cG, anchor), 0xD6, 0xD6, 0xD6);
    s.merge(span(cA, cE, anchor));
    s.merge(span(cF, cG, anchor));
    s.setNumber(cF, anchor + 1, double(h.worksTotal));

    if (!koefChecked()) {
        // With anchor at 14, the works figure is F16 and its total F18 = SUM(F16:F17). The
        // materials are F19 with the total F21 = SUM(F19:F20). The rows between the figures belong
        // to the template and are summed with them.
        s.setFormula(cF, anchor + 3, QStringLiteral("SUM(F%1:F%2)").arg(anchor + 2).arg(anchor + 3));
        for (int r : {anchor + 1, anchor + 3}) {
            s.setFontStyle(span(cF, cG, r), FontStyle::Bold);
            s.setFontColor(span(cF, cG, r), kBlack);
        }
        workRef = QStringLiteral("F") + QString::number(anchor + 4);
        fx.MemoRoom << workRef;
        s.setNumber(cF, anchor + 4, double(h.materialsTotal));
        s.setFormula(cF, anchor + 6, QStringLiteral("SUM(F%1:F%2)").arg(anchor + 5).arg(anchor + 6));
        s.setFontStyle(span(cF, cF, anchor + 6), FontStyle::Bold);
        s.setFontColor(span(cF, cF, anchor + 6), kBlack);
        matRef = QStringLiteral("F") + QString::number(anchor + 7);
        cur = anchor + 9;
    } else {
        // With coefficients the template's block of totals gives way to two plain rows, works and
        // materials, since the tail builds the totals itself. Deletions run from the upper rows
        // down, so each later index counts the rows that are left.
        s.deleteRows(anchor + 2, 4);
        s.clear(cA, anchor + 1);
        s.setText(cB, anchor + 1, QStringLiteral("Стоимость работ"));
        s.clear(cA, anchor + 2);
        s.setText(cB, anchor + 2, QStringLiteral("Стоимость материалов"));
        workRef = QStringLiteral("F") + QString::number(anchor + 2);
        fx.MemoRoom << workRef;
        s.setNumber(cF, anchor + 2, matBaseValue());
        matRef = QStringLiteral("F") + QString::number(anchor + 3);
        s.deleteRows(anchor + 3, 1);
        s.clear(cA, anchor + 3);
        s.setFontStyle(area(cB, anchor + 1, cG, anchor + 2), FontStyle::Bold);
        cur = anchor + 4;
    }
}

void TFrameExcel::State::layout3Head()
{
    s.setText(cH, 4, numtext::shortDate(h.DateEdit));
    const QString nw = h.EditNameWork;
    // The first letter is lowered so that the name continues the phrase: "Ремонт офиса" becomes
    // "Смета на ремонт офиса".
    s.setText(cA, 11, QStringLiteral("Смета на ") + nw.left(1).toLower() + nw.mid(1));
    if (!nw.isEmpty()) {
        s.setWrap(span(cA, cA, 11), true);
        s.setVAlign(span(cA, cH, 11), VAlign::Top);
        fx.AutoHeightRow(cA, cH, 11);
    }
    s.setText(cI, 14, QStringLiteral("Мат"));
    s.setText(cJ, 14, QStringLiteral("Раб"));

    if (!h.ComboBoxZakaz.isEmpty()) {
        if (const auto c = findCustomer(src, h.ComboBoxZakaz)) {
            s.setText(cC, 6, c->Agent);
            s.setText(cC, 7, c->phone);
            s.setText(cC, 8, c->email);
            customerText = h.ComboBoxZakaz;
            if (h.ZCheckBoxUridDan && !c->note.isEmpty()) {
                customerText += QStringLiteral(", ") + c->note;
                s.setFontSize(span(cC, cC, 9), 8.9);
            }
            s.setText(cC, 9, customerText);
            s.setWrap(span(cC, cC, 9), true);
            s.setVAlign(span(cA, cH, 9), VAlign::Top);
            fx.AutoHeightRow(cC, cH, 9);
        }
    }

    QString text;
    if (!h.ComboBoxPodryad.isEmpty()) {
        s.merge(span(cG, cH, 25));
        text = QStringLiteral("/") + h.ComboBoxPodryad;
        if (const auto id = findContractorId(src, h.ComboBoxPodryad)) {
            if (h.MPCheckBoxUridDan) {
                if (const auto rq = findRequisite(src, *id); rq && !rq->note.isEmpty()) {
                    text += QStringLiteral(", ") + rq->note;
                    s.setFontSize(span(cG, cG, 25), 8.9);
                }
            }
        }
    }
    customerText = text;
    s.setText(cG, 25, text);
    s.setWrap(span(cG, cG, 25), true);
    s.setVAlign(span(cA, cH, 25), VAlign::Top);
    fx.AutoHeightRow(cG, cH, 25);
}

void TFrameExcel::State::layout3Rows()
{
    // Must come first: the head uses fixed template rows, among them row 25 below the table, which
    // the insertion of items moves down.
    layout3Head();
    anchor = 14;
    int item = 0;
    // The first item has index 15, right under the head row 14, and formulas call that row 16.
    const int first = 16;
    s.insertRows(anchor + 1, int(src.rows.size()));
    for (const TSmetaRow& row : src.rows) {
        ++anchor;
        formatLikeAbove(s, anchor);
        const int r = anchor, n = anchor + 1;
        s.setNumberFormat(span(cF, cJ, r), QStringLiteral("0.00"));
        s.setFillColor(span(cA, cJ, r), 0xFF, 0xFF, 0xFF);
        const QString name = row.nameras.trimmed();
        const bool par = name.contains(kPar);
        const bool parTotal = name.contains(kItogoPar);
        const bool secTotal = name.contains(kItogoRazdel);
        if (name.left(6) == kRazdel)
            fx.MemoRoom << ref(cH, r);
        // A sub-section heading starts its own sum here; its total reads subStart further down.
        if (par && !parTotal)
            subStart = n;
        if (secTotal && !fx.MemoRoom.isEmpty())
            s.setFormula(cH, r, sectionTotalFormula(QStringLiteral("H"), n));

        if (!par && (name.contains(kRazdel) || secTotal)) {
            if (!secTotal) {
                s.merge(span(cA, cH, r));
                s.setFontSize(span(cA, cA, r), 10);
                s.setFontStyle(span(cA, cJ, r), FontStyle::Bold);
                s.setHAlign(span(cA, cG, r), HAlign::Center);
                s.setVAlign(span(cA, cJ, r), VAlign::Top);
                s.setFillColor(span(cA, cH, r), 0xC0, 0xC0, 0xC0);
                s.setText(cA, r, firstReplaced(name, kRazdel, QStringLiteral("Раздел")));
            } else {
                s.merge(span(cA, cG, r));
                s.setFontSize(span(cA, cA, r), 10);
                s.setFontStyle(span(cA, cG, r), FontStyle::BoldItalic);
                s.setFontStyle(span(cH, cJ, r), FontStyle::Bold);
                s.setHAlign(span(cA, cG, r), HAlign::Right);
                s.setVAlign(span(cA, cJ, r), VAlign::Center);
                s.setText(cA, r, firstReplaced(name, kItogoRazdel, QStringLiteral("ИТОГО ПО РАЗДЕЛУ")) +
                                     QStringLiteral(":"));
                s.setOutline(area(cA, r - 1, cH, r), Border::Thin);
            }
            s.setFontName(span(cA, cA, r), kArial);
            fx.AutoHeightRow(cA, cJ, r);
        } else if (!par) {
            s.setFontStyle(span(cA, cJ, r), FontStyle::None);
            s.setInteger(cA, r, ++item);
            s.setFontSize(span(cA, cA, r), 9);
            s.setText(cB, r, name);
            s.setText(cC, r, row.edizm);
            putNumber(s, cD, r, row.kolvo);
            putNumber(s, cE, r, row.mat);
            // The price holds both parts, and F gets the work alone. A price of 150 with 60 of
            // materials gives E = 60, F = 90 and G = 150; for a quantity of 10 that makes H =
            // 1500, I = 600 and J = 900. Without a material part the whole price counts as work.
            if (!row.price.isEmpty() && !row.mat.isEmpty())
                s.setNumber(cF, r, double(parseNumber(row.price) - parseNumber(row.mat)));
            else
                putNumber(s, cF, r, row.price);
            s.setFormula(cG, r, QStringLiteral("E%1+F%1").arg(n));
            // The row sum is rounded to kopecks as the window rounds it; the material part stays
            // exact (the window rounds only the materials total), so the work part is the rest.
            s.setFormula(cH, r, QStringLiteral("ROUND(G%1*D%1,2)").arg(n));
            s.setFormula(cI, r, QStringLiteral("E%1*D%1").arg(n));
            s.setFormula(cJ, r, QStringLiteral("H%1-I%1").arg(n));
            s.setHAlign(span(cB, cB, r), HAlign::Left);
            s.setWrap(span(cB, cB, r), true);
            s.setFontName(span(cB, cB, r), kArial);
            s.setVAlign(span(cA, cJ, r), VAlign::Top);
            s.setFontSize(span(cA, cJ, r), 9);
            fx.AutoHeightRow(cB, cB, r);
        } else {
            s.setFontStyle(span(cA, cJ, r), FontStyle::Bold);
            s.merge(span(cA, cG, r));
            s.setText(cA, r, QStringLiteral("        ") + name);
            s.setWrap(span(cA, cA, r), true);
            s.setFontSize(span(cA, cA, r), 10);
            s.setFontName(span(cA, cA, r), kArial);
            s.setVAlign(span(cA, cJ, r), VAlign::Top);
            fx.AutoHeightRow(cA, cG, r);
            if (parTotal) {
                fx.MemoRazdel << ref(cH, r);
                s.setFormula(cH, r, QStringLiteral("SUM(H%1:H%2)").arg(subStart).arg(n - 1));
            }
        }
        s.setOutline(span(cA, cH, r), Border::Hair);
        s.setInsideVertical(span(cA, cH, r), Border::Hair);
    }

    // The insertion pushed the two template rows that stood under the head to just below the last
    // written row; they are dropped here.
    s.deleteRows(anchor + 1, 2);
    const int a = anchor;
    s.setFillColor(span(cI, cJ, a + 1), 0xAD, 0xFF, 0xF8);
    // The column sums cover every written row: section rows carry nothing in I and J, so a
    // document that starts or ends with a work item is counted whole.
    s.setFormula(cI, a + 1, QStringLiteral("SUM(I%1:I%2)").arg(first).arg(a + 1));
    s.setFormula(cJ, a + 1, QStringLiteral("SUM(J%1:J%2)").arg(first).arg(a + 1));
    // With the last written row at index a = 20, the column sums stand in I22 and J22. H23 takes
    // the work from J22 and H24 the materials from I22, so the form's own totals split the table
    // without counting any row twice.
    s.setFormula(cH, a + 2, QStringLiteral("J") + QString::number(a + 2));
    workRef = QStringLiteral("H") + QString::number(a + 3);
    fx.MemoRoom << workRef;
    s.setFormula(cH, a + 3, materialsCoefficients()
                                ? QStringLiteral("I") + QString::number(a + 2)
                                : QStringLiteral("ROUND(I%1,2)").arg(a + 2));
    matRef = QStringLiteral("H") + QString::number(a + 4);
    fx.MemoRazdel << matRef;
    s.setText(cI, a + 5, QStringLiteral("Проверка"));
    s.setFontSize(span(cI, cI, a + 5), 9);
    // In the same example H26 is SUM(H23:H25) and this cell is SUM(I22:J22)+H25-H26. It shows 0
    // apart from the fraction of a kopeck that rounding the materials may add or drop.
    s.setFormula(cJ, a + 5, QStringLiteral("SUM(I%1:J%1)+H%2-H%3").arg(a + 2).arg(a + 5).arg(a + 6));
    s.setFormula(cH, a + 5, QStringLiteral("SUM(H%1:H%2)").arg(a + 3).arg(a + 5));

    s.setHAlign(area(cI, 15, cJ, a + 6), HAlign::Center);
    s.setFontColor(area(cI, 15, cJ, a + 6), kBlue);
    s.setFontSize(area(cA, 15, cH, a + 16), 9);
    s.setFontName(area(cA, 15, cH, a + 16), kArial);
    s.setPrintArea(area(cA, 0, cH, a + 23));
    // Adds the spare row that placeRow() expects right below cur before its first step.
    s.insertRows(a + 7, 1);
    cur = a + 6;
}

// ---------------------------------------------------------------- tail

namespace {
// Columns of the KS-2 form.
enum : int { cL = 11, cM = 12, cN = 13, cO = 14, cP = 15, cQ = 16, cR = 17, cT = 19, cW = 22, cX = 23,
             cY = 24, cAC = 28, cAD = 29, cAG = 32 };
} // namespace

// The meaning of cur depends on the mode. In the KS-2 form it is the next position, and a row is
// inserted there; in the others it is the last written row, and the method steps on first. Callers
// take the returned row and must not move cur themselves.
int TFrameExcel::State::placeRow()
{
    if (mode() == TailMode::KS2) {
        s.insertRows(cur, 1);
        return cur++;
    }
    ++cur;
    if (mode() == TailMode::Inserted) {
        // The row at cur is the spare one below the last written row. It is cleared and pushed
        // down by the insertion, so it is again the spare row for the next call and the template's
        // signature block below is not touched.
        s.clear(span(0, 16, cur));
        s.insertRows(cur, 1);
    }
    return cur;
}

// Merges, alignment, formats and borders of a row of the coefficient kind.
void TFrameExcel::State::coefficientLayout(int r, bool mergedAmount)
{
    switch (mode()) {
    case TailMode::KS2:
        s.merge(span(cF, cN, r));
        s.merge(span(cO, cX, r));
        if (mergedAmount)
            s.merge(span(cY, cAC, r));
        s.merge(span(cAD, cAG, r));
        s.setHAlign(span(cY, cY, r), HAlign::Right);
        s.setHAlign(span(cAD, cAD, r), HAlign::Right);
        s.setNumberFormat(span(cY, cAD, r), QStringLiteral("0.00"));
        s.setBottomBorder(span(cF, cAG, r), Border::Hair);
        break;
    case TailMode::Layout0:
        s.merge(span(cB, cD, r));
        s.setHAlign(span(cB, cD, r), HAlign::Left);
        if (mergedAmount)
            s.merge(span(cG, cH, r));
        s.merge(span(cI, cJ, r));
        s.setHAlign(span(cG, cI, r), HAlign::Right);
        s.setNumberFormat(span(cG, cI, r), QStringLiteral("0.00"));
        s.setBottomBorder(span(cB, cJ, r), Border::Hair);
        break;
    // Here the amount has a single column, F, so mergedAmount makes no difference.
    case TailMode::Inserted:
        s.merge(span(cB, cC, r));
        s.setHAlign(span(cB, cC, r), HAlign::Left);
        s.setHAlign(span(cF, cG, r), HAlign::Right);
        s.setNumberFormat(span(cF, cG, r), QStringLiteral("0.00"));
        s.setBottomBorder(span(cB, cG, r), Border::Hair);
        break;
    }
}

void TFrameExcel::State::writeCoefCells(int r, const QString& text, const QString& amount, const QString& total)
{
    s.setText(textCol(), r, text);
    // A plain factor has no amount and an overhead row has no total; those cells are left without
    // a formula.
    if (!amount.isEmpty())
        s.setFormula(amountColIndex(), r, amount);
    if (!total.isEmpty())
        s.setFormula(totalCol(), r, total);
}

int TFrameExcel::State::coefficientRow(const TSheetKoefRow& k, const QString& X)
{
    // The row has to be placed before its formulas are built, because a percentage total refers to
    // the amount in the same row.
    const int r = placeRow();
    const int n = r + 1;
    const TCoefCells c = coefRowCells(k, X, amountCol(), n);
    const bool within = k.actionn == QStringLiteral("в т.ч.");
    coefficientLayout(r, k.NumOrProc == QStringLiteral("proc") || within);
    writeCoefCells(r, c.text, c.amount, c.total);
    if (mode() == TailMode::KS2) {
        if (within || k.type == QStringLiteral("0"))
            s.setFontStyle(span(cF, cAG, r + 1), FontStyle::None);
        else
            s.setFontStyle(span(cF, cF, r), FontStyle::None);
    }
    return r;
}

void TFrameExcel::State::coefBlock(const QString& type, const QString& action, bool fixedBase,
                                   QStringList& list, bool skipOverheadVat)
{
    // Without a materials total there is nothing for a fixed-base coefficient to act on. A block
    // without a fixed base takes the last entry of list instead, so the caller must pass a list
    // that is not empty.
    if (fixedBase && matRef.isEmpty())
        return;
    // Each coefficient of a fixed base is reckoned on that base, as the window reckons them, and
    // every row's change adds to the total of the row before it: no ticked row is lost.
    const QString base = matRef;
    QString previous;
    for (const TSheetKoefRow& k : koef(type, action)) {
        // Overhead and VAT are recognised by their titles and left to overheadAndVat(), which
        // reckons them after all other increases. Without this test they would be written twice.
        if (skipOverheadVat) {
            const QString t = k.title.toLower();
            if (t.contains(QStringLiteral("ндс")) || t.contains(QStringLiteral("накладные расходы")))
                continue;
        }
        // Work coefficients chain through MemoRoom, the others through list, so each acts on the
        // result of the row before it. On a fixed base every row starts from the same X.
        const QString X = fixedBase ? base : type == QStringLiteral("0") ? workBase() : list.last();
        const int r = coefficientRow(k, X);
        // Replaces the total just written. On a base of 1000, increases of 10 and 5 percent give
        // 1100 in the first row and 1100 + (1050 - 1000) = 1150 in the second, not 1155.
        if (fixedBase && !previous.isEmpty()) {
            const TCoefCells c = coefRowCells(k, X, amountCol(), r + 1);
            s.setFormula(totalCol(), r,
                         previous + QStringLiteral("+(") + c.total + QStringLiteral("-") + X + QStringLiteral(")"));
        }
        previous = ref(totalCol(), r);
        list << previous;
        // Later blocks treat the last work coefficient's total as the work total, among them
        // "ФОТ".
        if (type == QStringLiteral("0"))
            workRef = list.last();
    }
}

void TFrameExcel::State::overheadAndVat(const QVector<TSheetKoefRow>& inc)
{
    if (inc.isEmpty())
        return;
    const QString amountColName = amountCol();
    for (const TSheetKoefRow& k : inc) {
        // Only the first row with this title is used; the loop ends after it. The comparison
        // ignores case.
        if (!k.title.toLower().contains(QStringLiteral("накладные расходы")))
            continue;
        const QString v = formulaValue(k.value);
        const int r = placeRow();
        const int n = r + 1;
        const QString X = fx.MemoRoom.last();
        QString text;
        if (mode() == TailMode::KS2) {
            text = k.title + QStringLiteral(" ") + k.value;
        } else {
            text = k.title;
            text.remove(QLatin1Char('%'));
            text += QStringLiteral(" ") + k.value + QStringLiteral("%");
        }
        // Except in an act of kind 1, overhead is charged on the work alone: with a total of 1500
        // that holds 600 of materials, 10 percent makes 90. X must already include the materials
        // for this subtraction to hold, which is why the join rows come earlier.
        const QString amount = (kind != 1 && !matRef.isEmpty())
                                   ? QStringLiteral("(") + X + QStringLiteral("-") + matShown() +
                                         QStringLiteral(")*") + v + QStringLiteral("%")
                                   : X + QStringLiteral("*") + v + QStringLiteral("%");
        coefficientLayout(r, true);
        writeCoefCells(r, text, amount, {});
        // The overhead row has an amount but no running total, so its figure travels on as this
        // addend and X stays the last total.
        overheadAddend = QStringLiteral("+") + amountColName + QString::number(n);
        break;
    }
    for (const TSheetKoefRow& k : inc) {
        if (!k.title.toLower().contains(QStringLiteral("ндс")))
            continue;
        const QString v = formulaValue(k.value);
        vatRow = true;
        const int r = placeRow();
        const int n = r + 1;
        const QString X = fx.MemoRoom.last();
        const QString& E = overheadAddend;
        QString text, amount, total;
        // With a running total of 1100 and an overhead of 100, VAT of 20 percent inside the price
        // is 1200 - 1200/1.2 = 200 and the total stays 1200. Added on top it is 240, and the total
        // becomes 1440.
        if (k.radio == QStringLiteral("1")) {
            text = QStringLiteral("В том числе НДС, ") + k.value + QStringLiteral("%");
            // The VAT inside the whole total, the overhead included, as the window reckons it.
            const QString T = QStringLiteral("(") + X + E + QStringLiteral(")");
            amount = T + QStringLiteral("-(") + T + QStringLiteral("/(1+(") + v + QStringLiteral("/100)))");
            total = X + E;
        } else {
            text = k.title + QStringLiteral(" ") + k.value;
            amount = QStringLiteral("(") + X + E + QStringLiteral(")*") + v + QStringLiteral("%");
            total = X + E + QStringLiteral("+") + amountColName + QString::number(n);
        }
        coefficientLayout(r, true);
        writeCoefCells(r, text, amount, total);
        fx.MemoRoom << ref(totalCol(), r);
        break;
    }
}

void TFrameExcel::State::extrasRows()
{
    // The extras page has its rows in the KS-2 form and in layout 0 of the other kinds; elsewhere
    // it adds none here.
    if (!src.extras || kind == 3 || (mode() != TailMode::KS2 && layout != 0))
        return;
    const bool ks2 = mode() == TailMode::KS2;
    const TExtras& x = *src.extras;
    try {
        // An amount of zero or less writes no row. The advance is taken off the running total,
        // while lifting and purchase are added to it.
        const long double avans = fieldValue(x.EditAvans);
        if (avans > 0)
            extrasMoneyRow(ks2, QStringLiteral("Аванс"), x.EditKomAva, avans, true, kBlue, false);
        const long double podem = fieldValue(x.EditPodem);
        if (podem > 0) {
            QString detail;
            // Price, tonnage and floors are shown together or not at all, as they explain the
            // amount as a product.
            if (fieldValue(x.EditPodCena) > 0 && fieldValue(x.EditPodTonn) > 0 && fieldValue(x.EditPodEtazh) > 0)
                detail = QStringLiteral("Цена: ") + x.EditPodCena + QStringLiteral("   ") + x.ComboBoxTonn +
                         QStringLiteral(": ") + x.EditPodTonn + QStringLiteral("     Этажи: ") + x.EditPodEtazh;
            extrasMoneyRow(ks2, QStringLiteral("Подъём материалов"), detail, podem, false, kBlack, true);
        }
        const long double zakupka = fieldValue(x.EditZakupka);
        if (zakupka > 0) {
            const QString comment = x.CheckBoxCheckBoxZakupkaAuto
                                        ? QStringLiteral("стоимость материалов (чеки) ") + x.EditCheki
                                        : QString();
            extrasMoneyRow(ks2, QStringLiteral("Закупка материалов ") + x.SpinEditZakupka + QStringLiteral("%"),
                           comment, zakupka, false, kBlack, false);
        }

        extrasCashSummary(x, ks2);
    } catch (const std::exception&) {
        // The extras rows are optional: a field that is not a number ends them quietly.
    }
}

void TFrameExcel::State::extrasCashSummary(const TExtras& x, bool ks2)
{
    // Cash summary: informative rows outside the running total.
    const long double prihod = fieldValue(x.EditPrihod);
    const long double zarplata = fieldValue(x.EditZarplata), cheki = fieldValue(x.EditCheki),
                      prochii = fieldValue(x.EditProchii), dostavka = fieldValue(x.EditDostavka);
    // A single positive expense brings the heading and the total row; with none the block and the
    // remainder below it are left out.
    const bool expenses = zarplata > 0 || cheki > 0 || prochii > 0 || dostavka > 0;
    const int labelC = ks2 ? cF : cA;
    const int lastC = ks2 ? cAG : cD;
    if (prihod > 0) {
        ++cur;  // one row left free above the cash summary
        const int r = extrasCashRow(ks2, QStringLiteral("Приход"), prihod, x.EditKomPrihod, true);
        s.setFontColor(span(labelC, ks2 ? cAD : cD, r), kGreen);
    }
    if (expenses) {
        const int hr = extrasCashRow(ks2, QStringLiteral("Расход:"), std::nullopt, {}, false);
        s.setFontColor(span(labelC, labelC, hr), kBlue);
        if (ks2)
            s.setBottomBorder(span(cF, cAG, hr), Border::None);
        // Each expense is a row of its own and none of them enters MemoRoom, so they do not change
        // what the customer pays.
        auto expense = [&](const QString& label, long double v, const QString& comment, bool italic) {
            const int r = extrasCashRow(ks2, label, v, comment, italic);
            if (ks2)
                s.setFontColor(span(cF, cAG, r), kBlack);
        };
        if (zarplata > 0)
            expense(QStringLiteral("З/п субподрядчиков"), zarplata, x.EditKomZarplata, true);
        if (cheki > 0)
            expense(QStringLiteral("Чеки"), cheki, {}, true);
        if (prochii > 0)
            expense(QStringLiteral("Прочие расходы"), prochii, x.EditKomPro, true);
        if (dostavka > 0)
            expense(QStringLiteral("Доставка материалов"), dostavka, {}, false);
        const int tr = extrasCashRow(ks2, QStringLiteral("Итого расходы"), zarplata + cheki + prochii + dostavka, {}, false);
        if (ks2) {
            s.setFontColor(span(cF, cAG, tr), kBlue);
            s.setFontStyle(span(cF, cW, tr), FontStyle::Bold);
            s.setHAlign(span(cF, cF, tr), HAlign::Center);
            s.setTopBorder(span(cF, cW, tr), Border::Medium);
            s.setBottomBorder(span(cF, cW, tr), Border::None);
        } else {
            s.setTopBorder(span(cA, cC, tr), Border::Medium);
            s.setFontStyle(span(cA, cC, tr), FontStyle::Bold);
            s.setFontColor(span(cA, cC, tr), kBlue);
        }
        if (prihod > 0) {
            // The remainder is read from its field, not reckoned from the rows above. A field that
            // is not a number throws and ends the extras here, with the rows already written left
            // in place.
            const long double ostatok = parseNumber(x.EditOstatok);
            const int r = extrasCashRow(ks2, QStringLiteral("Остаток"), ostatok, QStringLiteral("(Приход - расходы)"), true);
            s.setFontColor(span(labelC, lastC, r), kRed);
            if (ks2) {
                s.setFontStyle(span(cF, cW, r), FontStyle::None);
                if (ostatok < 0) {
                    s.setText(cF, r, QStringLiteral("(Перерасход)"));
                    s.setFontColor(span(cF, cF, r), kBlue);
                }
                s.setTopBorder(span(cA, cW, r), Border::None);
                s.setBottomBorder(span(cA, cW, r), Border::None);
            } else if (ostatok < 0) {
                s.setText(cD, r, QStringLiteral("(Перерасход)"));
                s.setFontColor(span(cD, cD, r), kBlue);
            }
            // The reference is handed to totalRow() as a deduction, "-C31" for example. A negative
            // remainder therefore raises the total: subtracting -500 adds 500.
            if (x.CheckBoxOstatok)
                remainderDeduction = (ks2 ? QStringLiteral("-L") : QStringLiteral("-C")) + QString::number(r + 1);
        }
    }
}

// A row of the running total (advance, lifting, purchase): its amount added to or taken from the
// work total.
void TFrameExcel::State::extrasMoneyRow(bool ks2, const QString& text, const QString& comment, long double amount,
                                        bool minus, QRgb colour, bool wideColour)
{
    // Taken before the new row is pushed onto MemoRoom, so the formula refers to the previous
    // total and not to itself.
    const QString X = workBase();
    int r = 0;
    if (ks2) {
        // Follows the KS-2 rule of placeRow(): insert at cur now and move cur past the row once it
        // is filled. The other branch steps on first.
        r = cur;
        s.insertRows(r, 1);
        s.setBottomBorder(span(cF, cAG, r), Border::Hair);
        s.merge(span(cY, cAC, r));
        s.merge(span(cAD, cAG, r));
        s.setHAlign(span(cY, cAG, r), HAlign::Right);
        s.setNumberFormat(span(cY, cAD, r), QStringLiteral("0.00"));
    } else {
        r = ++cur;
        s.setBottomBorder(span(cB, cJ, r), Border::Hair);
        s.setHAlign(span(cB, cD, r), HAlign::Left);
        s.merge(span(cI, cJ, r));
        s.merge(span(cG, cH, r));
        s.setHAlign(span(cG, cG, r), HAlign::Right);
        s.setNumberFormat(span(cG, cI, r), QStringLiteral("0.00"));
    }
    const int n = r + 1;
    const int textC = ks2 ? cF : cB, commentC = ks2 ? cO : cD, amountC = ks2 ? cY : cG,
              totalC = ks2 ? cAD : cI;
    s.setText(textC, r, text);
    if (!comment.isEmpty()) {
        s.setText(commentC, r, comment);
        s.setFontStyle(span(commentC, commentC, r), FontStyle::Italic);
    }
    // The amount stands in its own column without a sign, and the formula beside it adds or
    // subtracts it: an advance in row 41 gives I41 = I40-G41.
    s.setNumber(amountC, r, double(amount));
    s.setFormula(totalC, r,
                 X + (minus ? QStringLiteral("-") : QStringLiteral("+")) + columnName(amountC) +
                     QString::number(n));
    if (ks2)
        s.setFontColor(span(cF, wideColour ? cAG : cAD, r), colour);
    else if (colour != kBlack)
        s.setFontColor(span(cB, cJ, r), colour);
    if (ks2)
        ++cur;
    // Makes this row the running total, so the next extra and every later coefficient start from
    // it.
    fx.MemoRoom << ref(totalC, r);
    workRef = fx.MemoRoom.last();
}

// An informative row of the cash summary; returns its row.
int TFrameExcel::State::extrasCashRow(bool ks2, const QString& label, std::optional<long double> value,
                                      const QString& comment, bool italicComment)
{
    // Cash rows have narrower columns of their own. The value column, L or C, must agree with the
    // letter used for the remainder's deduction.
    const int labelC = ks2 ? cF : cA, valueC = ks2 ? cL : cC, commentC = ks2 ? cO : cD;
    int r = 0;
    if (ks2) {
        r = cur;
        s.insertRows(r, 1);
        ++cur;
        s.merge(span(cF, cK, r));
        if (value) {
            s.merge(span(cL, cN, r));
            s.merge(span(cO, cW, r));
            s.setBottomBorder(span(cF, cW, r), Border::Hair);
        }
    } else {
        r = ++cur;
    }
    s.setText(labelC, r, label);
    if (value) {
        s.setNumber(valueC, r, double(*value));
        s.setNumberFormat(span(valueC, valueC, r), QStringLiteral("0.00"));
        s.setHAlign(span(valueC, valueC, r), HAlign::Left);
    }
    if (!comment.isEmpty())
        s.setText(commentC, r, comment);
    if (italicComment)
        s.setFontStyle(span(commentC, commentC, r), FontStyle::Italic);
    return r;
}

void TFrameExcel::State::materialsList()
{
    if (kind != 0 && kind != 2)
        return;
    // From here on the list holds materials totals only, so tail() can take its last entry as the
    // current one.
    fx.MemoRazdel.clear();
    // The KS-2 form of layouts 0-2 has no materials column: the list carries them.
    if ((kind == 2 ? layout == 3 : layout != 0) || !src.working)
        return;
    const QVector<TMaterialRow> mats = readMaterials(*src.working);
    if (mats.isEmpty())
        return;
    const bool ks2 = kind == 2;
    // Steps on before inserting in the KS-2 form too, unlike placeRow(), so cur is the row just
    // written throughout the list.
    auto nextRow = [&] {
        ++cur;
        if (ks2)
            s.insertRows(cur, 1);
        return cur;
    };
    if (ks2)
        nextRow();
    else
        cur += 2;
    s.setText(cB, cur, QStringLiteral("Материалы"));
    s.setFontStyle(span(cB, cB, cur), FontStyle::Bold);
    s.setUnderline(span(cB, cB, cur), true);
    s.setFontSize(span(cB, cB, cur), 11);
    if (ks2) {
        s.setTopBorder(span(cA, cW, cur), Border::None);
        s.setBottomBorder(span(cA, cW, cur), Border::None);
    }
    // Numbers come from the distance to this row. With the title in row 40, materials in 41 and 42
    // get 1 and 2. The customer's heading in 43 moves base to 41, so the next material, in row 44,
    // gets 3.
    int base = cur;
    auto matRow = [&](const TMaterialRow& m) {
        const int r = nextRow();
        if (ks2) {
            s.merge(span(cA, cK, r));
            s.setText(cA, r, m.namemat);
            s.setWrap(span(cA, cA, r), true);
            s.merge(span(cL, cM, r));
            s.setText(cL, r, m.edizm);
            s.merge(span(cN, cO, r));
            putNumber(s, cN, r, m.kolvo);
            s.setHAlign(span(cL, cN, r), HAlign::Center);
            s.merge(span(cP, cQ, r));
            putNumber(s, cP, r, m.price);
            s.merge(span(cR, cT, r));
            putNumber(s, cR, r, m.summa);
            s.setBottomBorder(span(cA, cT, r), Border::Hair);
            return;
        }
        s.setInteger(cA, r, r - base);
        s.merge(span(cB, cF, r));
        s.setText(cB, r, m.namemat);
        s.setWrap(span(cB, cB, r), true);
        fx.AutoHeightRow(cB, cF, r);
        s.setText(cG, r, m.edizm);
        s.setHAlign(span(cG, cH, r), HAlign::Center);
        putNumber(s, cH, r, m.kolvo);
        putNumber(s, cI, r, m.price);
        putNumber(s, cJ, r, m.summa);
        s.setBottomBorder(span(cA, cJ, r), Border::Hair);
    };
    for (const TMaterialRow& m : mats)
        if (!m.isCustomers())
            matRow(m);
    bool headed = false;
    for (const TMaterialRow& m : mats) {
        if (!m.isCustomers())
            continue;
        if (!headed) {
            headed = true;
            const int r = nextRow();
            if (ks2) {
                s.merge(span(cA, cK, r));
                s.setText(cA, r, QStringLiteral("Материалы заказчика:"));
                s.setFontStyle(span(cA, cK, r), FontStyle::BoldItalic);
                s.setFontColor(span(cA, cK, r), kGreen);
            } else {
                s.merge(span(cB, cF, r));
                s.setText(cB, r, QStringLiteral("Материалы заказчика:"));
                s.setFontStyle(span(cB, cB, r), FontStyle::BoldItalic);
                s.setFontColor(span(cB, cB, r), kGreen);
                s.setUnderline(span(cB, cB, r), true);
                s.setFontSize(span(cB, cB, r), 11);
                ++base;
            }
        }
        matRow(m);
        // matRow() leaves cur on the row it has written, so the green style lands on that
        // material. It comes second, as an addition to the plain row.
        s.setFontStyle(span(cA, ks2 ? cT : cK, cur), ks2 ? FontStyle::BoldItalic : FontStyle::Italic);
        s.setFontColor(span(cA, ks2 ? cT : cK, cur), kGreen);
    }
    const int r = nextRow();
    if (ks2) {
        s.setOutline(span(cA, cW, r), Border::None);
        s.setInsideVertical(span(cA, cW, r), Border::None);
        s.setTopBorder(span(cA, cW, r), Border::None);
        s.setBottomBorder(span(cA, cW, r), Border::None);
        s.merge(span(cA, cJ, r));
        s.setText(cA, r, QStringLiteral("Итого"));
        s.setHAlign(span(cA, cA, r), HAlign::Right);
        s.merge(span(cQ, cT, r));
        // The total is written as a value from the document, not as a sum over the list above it.
        s.setNumber(cQ, r, matBaseValue());
        s.setFontColor(span(cA, cT, r), kBlack);
        s.setFontStyle(span(cA, cA, r), FontStyle::Bold);
        s.setFontStyle(span(cQ, cQ, r), FontStyle::Bold);
        s.setHAlign(span(cF, cN, r), HAlign::Left);
        matRef = ref(cQ, r);
        fx.MemoRazdel << matRef;
        // Two rows are inserted and cur is left on the second: the first stays blank under the
        // list, and the tail's next insertion happens below it.
        ++cur;
        s.insertRows(cur, 2);
        ++cur;
        s.setTopBorder(span(cA, cT, r), Border::Medium);
        return;
    }
    s.setTopBorder(span(cA, cJ, r), Border::Medium);
    s.setBottomBorder(span(cA, cJ, r), Border::None);
    s.merge(span(cE, cF, r));
    s.setText(cE, r, QStringLiteral("Итого"));
    s.setFontStyle(span(cE, cE, r), FontStyle::Bold);
    s.setHAlign(span(cE, cE, r), HAlign::Center);
    s.merge(span(cI, cJ, r));
    s.setNumber(cI, r, matBaseValue());
    s.setFontStyle(span(cI, cI, r), FontStyle::Bold);
    s.setNumberFormat(span(cI, cI, r), QStringLiteral("0.00"));
    matRef = ref(cI, r);
    fx.MemoRazdel << matRef;
    // Leaves the row under the total free, since placeRow() steps on again before it writes.
    ++cur;
}

void TFrameExcel::State::fotRows()
{
    // An act in layout 0 has no materials reference and so gets neither of the two rows.
    if (matRef.isEmpty() || !materialsJoinNeeded())
        return;
    auto row = [&](const QString& text, const QString& formula, bool fot) {
        const int r = placeRow();
        switch (mode()) {
        case TailMode::KS2:
            s.merge(span(cF, cN, r));
            s.merge(span(cO, cX, r));
            s.merge(span(cAD, cAG, r));
            s.setText(cF, r, text);
            s.setFontStyle(span(cF, cF, r), FontStyle::None);
            s.setFormula(cAD, r, formula);
            s.setHAlign(span(cAD, cAD, r), HAlign::Right);
            s.setNumberFormat(span(cAD, cAD, r), QStringLiteral("0.00"));
            break;
        case TailMode::Layout0:
            s.merge(span(cB, cD, r));
            s.setBottomBorder(span(cB, cJ, r), Border::Hair);
            s.merge(span(cI, cJ, r));
            s.setText(cB, r, text);
            s.setFormula(cI, r, formula);
            s.setNumberFormat(span(cI, cI, r), QStringLiteral("0.00"));
            break;
        case TailMode::Inserted:
            s.setBottomBorder(span(cB, cG, r), Border::Hair);
            s.merge(span(cB, cC, r));
            s.setHAlign(span(cB, cC, r), HAlign::Left);
            if (fot) {
                s.setHAlign(span(cF, cG, r), HAlign::Right);
                s.setNumberFormat(span(cF, cG, r), QStringLiteral("0.00"));
            }
            s.setText(cB, r, text);
            s.setFormula(cG, r, formula);
            break;
        }
        return ref(totalCol(), r);
    };
    // The first row repeats the work total alone and the second adds the materials: with work in
    // I40, the rows are I42 = I40 and I43 = I42+ROUND(I38,2). The second becomes the last entry of
    // MemoRoom, so the coefficients on the whole act on works and materials together.
    workRef = row(QStringLiteral("ФОТ"), workRef, true);
    fx.MemoRoom << workRef;
    fx.MemoRoom << row(QStringLiteral("Итого с материалами"), workRef + QStringLiteral("+") + matShown(), false);
}

QString TFrameExcel::State::remark()
{
    if (!src.extras || !src.extras->CheckBoxOstatok)
        return {};
    // An empty or non-numeric remainder throws in parseNumber; the remark is then left out and the
    // total is still written.
    try {
        return parseNumber(src.extras->EditOstatok) < 0 ? QStringLiteral("(Плюс перерасход)")
                                                         : QStringLiteral("(С вычетом остатка из зарплаты)");
    } catch (const std::exception&) {
        return {};
    }
}

// Joins the last running total with the pending pieces, for example ROUND(I43-C31+G44,2) for a
// remainder in C31 and overhead in G44. When a VAT row was written the overhead piece is dropped,
// since the VAT row's total holds it already.
void TFrameExcel::State::totalRow()
{
    if (kind == 3)
        return;
    // A KS-2 of layout 3 whose table total stands holds the exact materials sum: the document adds
    // them rounded to kopecks.
    const bool tableTotalStands = !ksTableTotal.isEmpty() && fx.MemoRoom.last() == ksTableTotal && !matRef.isEmpty();
    // The table total is replaced by its two parts, the bracketed work reference plus the rounded
    // materials. Once any row has moved the running total on, the materials were joined there and
    // the last entry is enough.
    const QString last = tableTotalStands ? workBase() + QStringLiteral("+") + matShown() : fx.MemoRoom.last();
    // The printed total is the window's: rounded to kopecks.
    const QString formula =
        QStringLiteral("ROUND(") + last + remainderDeduction + (vatRow ? QString() : overheadAddend) + QStringLiteral(",2)");
    const QString rem = remark();
    if (mode() == TailMode::KS2) {
        s.setBottomBorder(span(cA, cAG, cur), Border::None);
        s.insertRows(cur, 1);
        const int r = cur;
        s.merge(span(cF, cN, r));
        s.merge(span(cO, cX, r));
        s.merge(span(cAD, cAG, r));
        s.setHAlign(span(cAD, cAD, r), HAlign::Right);
        s.setNumberFormat(span(cAD, cAD, r), QStringLiteral("0.00"));
        s.setFontStyle(span(cA, cAG, r), FontStyle::Bold);
        s.setFontColor(span(cA, cAG, r), kBlack);
        s.setFontSize(span(cA, cAG, r), 11);
        s.setText(cF, r, QStringLiteral("ВСЕГО"));
        s.setFormula(cAD, r, formula);
        if (!rem.isEmpty()) {
            s.setText(cO, r, rem);
            s.setFontColor(span(cO, cP, r), kBlue);
            s.setFontStyle(span(cO, cP, r), FontStyle::BoldItalic);
        }
        s.setTopBorder(span(cA, cAG, r), Border::None);
        s.setBottomBorder(span(cA, cAG, r), Border::None);
        ++cur;
        // Adds one more row under the total, which the comment of the footer or the form's own
        // tail then follows.
        s.insertRows(cur, 1);
        s.setTopBorder(span(cF, cAG, r), Border::Medium);
        s.setHAlign(span(cO, cO, 26), HAlign::Center);
        s.setNumberFormat(span(cO, cO, 26), QStringLiteral("0.00"));
        fx.grandTotalCell = ref(cAD, r);
        return;
    }
    if (layout == 0) {
        ++cur;
        const int r = cur;
        s.setTopBorder(span(cA, cJ, r), Border::Medium);
        s.setHAlign(span(cD, cD, r), HAlign::Center);
        s.setText(cB, r, QStringLiteral("ВСЕГО"));
        s.merge(span(cI, cJ, r));
        s.setHAlign(span(cI, cI, r), HAlign::Right);
        s.setNumberFormat(span(cI, cI, r), QStringLiteral("0.00"));
        s.setFontSize(span(cI, cI, r), 10);
        s.setUnderline(span(cI, cI, r), true);
        s.setFontStyle(span(cA, cJ, r), FontStyle::Bold);
        s.setFormula(cI, r, formula);
        if (!rem.isEmpty()) {
            s.setText(cC, r, rem);
            s.setFontColor(span(cC, cD, r), kBlue);
            s.setFontStyle(span(cC, cD, r), FontStyle::BoldItalic);
        }
        fx.grandTotalCell = ref(cI, r);
        // Layout 0 inserts no rows, so the row number noted while scanning the head is still
        // right. The head then refers to the total and follows it when the sheet is recalculated.
        if (headSumRow >= 0) {
            s.setNumberFormat(span(cI, cI, headSumRow), QStringLiteral("0.00"));
            fx.XSS.recalculate();
            s.setFormula(cI, headSumRow, ref(cI, r));
        }
        return;
    }
    // Whether the tail placed rows of its own; comparing row positions with the anchor would also
    // match when a coefficient block happens to add as many rows as the layout's gap.
    const bool nothingAdded = cur == tailStart;
    // The rows differ because anchor means something else in each layout. In layout 1 it has moved
    // six rows below the materials total, so anchor - 5 is the row right under that total. In
    // layout 3 it is the last item row, and anchor + 5 is the sum of works and materials.
    if (nothingAdded) {
        // The layout's own total stands.
        if (layout == 1)
            fx.grandTotalCell = ref(cG, anchor - 5);
        else if (layout == 2)
            fx.grandTotalCell = ref(cF, anchor + 7);
        else
            fx.grandTotalCell = ref(cH, anchor + 5);
        return;
    }
    // Once the tail has added rows, the layout's own total no longer covers them, and a new total
    // row is placed after the last of them.
    const int r = placeRow();
    s.setBottomBorder(span(cB, cG, r), Border::Hair);
    s.merge(span(cB, cC, r));
    s.setHAlign(span(cB, cC, r), HAlign::Left);
    s.setHAlign(span(cF, cG, r), HAlign::Right);
    s.setNumberFormat(span(cF, cG, r), QStringLiteral("0.00"));
    s.setFontStyle(span(cA, cG, r), FontStyle::Bold);
    s.setText(cB, r, QStringLiteral("ВСЕГО"));
    s.setFontSize(span(cG, cG, r), 10);
    s.setUnderline(span(cG, cG, r), true);
    s.setFormula(cG, r, formula);
    if (!rem.isEmpty()) {
        s.setText(cC, r, rem);
        s.setFontColor(span(cC, cD, r), kBlue);
        s.setFontStyle(span(cC, cD, r), FontStyle::BoldItalic);
    }
    fx.grandTotalCell = ref(cG, r);
}

// Turns a placeholder into the contractor's name or the name of its head; other text comes back
// unchanged. An empty contractor, or one without requisites, gives an empty text.
QString TFrameExcel::State::resolveContractor(const QString& text, bool)
{
    if (text == QStringLiteral("[Подрядчик]"))
        return h.ComboBoxPodryad;
    if (text == QStringLiteral("[Руководитель]")) {
        if (h.ComboBoxPodryad.isEmpty())
            return {};
        if (const auto id = findContractorId(src, h.ComboBoxPodryad))
            if (const auto rq = findRequisite(src, *id))
                return rq->boss;
        return {};
    }
    return text;
}

// The fallback is used only for a head who cannot be found. The act's statement passes the
// customer line as the fallback, and the signature line passes an empty text.
QString TFrameExcel::State::resolveCustomer(const QString& text, const QString& fallback)
{
    if (text == QStringLiteral("[Заказчик]"))
        return h.ComboBoxZakaz;
    if (text == QStringLiteral("[Руководитель]")) {
        if (!h.ComboBoxZakaz.isEmpty())
            if (const auto c = findCustomer(src, h.ComboBoxZakaz))
                if (const auto rq = findRequisiteZak(src, c->id))
                    return rq->boss;
        return fallback;
    }
    return text;
}

void TFrameExcel::State::footer()
{
    const bool form2 = src.extras.has_value();
    const TSheetSettings& st = src.settings;
    if (kind == 3)
        return;
    // The body is a lambda so that the same steps can run with or without the quiet catch at the
    // end of the method.
    auto body = [&]() {
        if (form2 && src.extras->CheckBoxKomVse) {
            const QString text = src.extras->EditKomVse;
            if (kind == 2) {
                // Two rows go in and the comment uses the second, which keeps a blank row between
                // the total and the comment.
                s.insertRows(cur, 2);
                ++cur;
                s.merge(span(cF, 32, cur));
                s.setTopBorder(span(cF, 32, cur), Border::None);
                s.setBottomBorder(span(cF, 32, cur), Border::Hair);
                s.setText(cF, cur, text);
                s.setFontStyle(span(cF, cF, cur), FontStyle::Italic);
            } else if (layout == 0) {
                ++cur;
                s.merge(span(cA, cJ, cur));
                s.setBottomBorder(span(cA, cJ, cur), Border::Hair);
                s.setText(cA, cur, text);
                s.setFontStyle(span(cA, cA, cur), FontStyle::Italic);
            } else {
                s.insertRows(cur, 1);
                s.merge(span(cA, cG, cur));
                s.setText(cA, cur, text);
                s.setFontStyle(span(cA, cA, cur), FontStyle::Italic);
                ++cur;
                s.insertRows(cur, 1);
            }
        }
        // The statement and the signature lines below belong to layout 0; the other layouts have
        // signature rows in the sheet already.
        if (layout != 0 || kind == 2)
            return;
        const bool footerOn = form2 ? src.extras->CheckBoxFooter : st.CheckBoxFooter;
        if (kind == 1 && footerOn) {
            ++cur;
            s.merge(span(cA, cJ, cur));
            s.setWrap(span(cA, cA, cur), true);
            const QString contr =
                resolveContractor(form2 ? src.extras->ComboBoxPodryadFooter : st.ComboBoxPodryadFooter, true);
            const QString cust =
                resolveCustomer(form2 ? src.extras->ComboBoxZakazFooter : st.ComboBoxZakazFooter, customerText);
            s.setText(cA, cur,
                      QStringLiteral("Мы, ниже подписавшиеся, Заказчик ") + cust +
                          QStringLiteral(" с одной стороны и Исполнитель ") + contr +
                          QStringLiteral(" с другой, составили настоящий акт о том, что ") +
                          QStringLiteral("Заказчик принял выполненные работы в полном объеме и претензий по "
                                         "ним не имеет."));
            fx.AutoHeightRow(cA, cJ, cur);
            // Skips one row between the statement and the signatures.
            cur += 2;
            s.setText(cB, cur, QStringLiteral("Исполнитель"));
            s.setBottomBorder(span(cC, cC, cur), Border::Thin);
            s.setText(cD, cur, QStringLiteral("/") + contr);
            s.setFontStyle(span(cD, cD, cur), FontStyle::Italic);
            s.setText(cE, cur, QStringLiteral("Заказчик"));
            s.setHAlign(span(cE, cE, cur), HAlign::Right);
            s.merge(span(cG, cH, cur));
            s.setBottomBorder(span(cG, cH, cur), Border::Thin);
            s.merge(span(cI, cJ, cur));
            s.setText(cI, cur, QStringLiteral("/") + cust);
            s.setFontStyle(span(cI, cI, cur), FontStyle::Italic);
            s.setHAlign(span(cI, cI, cur), HAlign::Left);
        }
        auto signLine = [&](const QString& label, const QString& text) {
            // Steps by two, so a blank row precedes each signature line. The label and the rule
            // are drawn even when the name is empty, leaving room to sign by hand.
            cur += 2;
            s.setText(cB, cur, label);
            s.merge(span(cC, cD, cur));
            s.merge(span(cF, cJ, cur));
            s.setBottomBorder(span(cF, cJ, cur), Border::Hair);
            if (!text.isEmpty()) {
                s.setText(cC, cur, text);
                s.setFontStyle(span(cC, cC, cur), FontStyle::Italic);
            }
        };
        if (form2 ? src.extras->CheckBoxSostavil : st.CheckBoxSost) {
            const QString t = form2 ? src.extras->EditSostavil : st.EditSostavil;
            signLine(QStringLiteral("Составил:"), resolveContractor(t, false));
        }
        if (form2 ? src.extras->CheckBoxProveril : st.CheckBoxProveril) {
            const QString t = form2 ? src.extras->EditProveril : st.EditProveril;
            signLine(QStringLiteral("Проверил:"), resolveCustomer(t, QString()));
        }
    };
    // With an extras page a failure here loses at most the rest of the optional lines. Without one
    // it passes to the caller, which records it as a failed export.
    if (form2) {
        try {
            body();
        } catch (const std::exception&) {
            // Optional lines: a failure here ends them quietly.
        }
    } else {
        body();
    }
}

void TFrameExcel::State::tail()
{
    // Steps after the table: coefficients, extras, materials, overhead, VAT, the total, then the
    // comment, footer and signature lines. The KS-3 form takes none of the money rows.
    if (kind != 3) {
        // Every step below reads the last entry of MemoRoom, so a table that left no total
        // reference stops the export here.
        if (fx.MemoRoom.isEmpty())
            throw AppError(QStringLiteral("Не найдена ячейка итога таблицы"));
        // Opens the spare row that placeRow() relies on and steps back, so the first tail row
        // lands where cur was. Layout 3 has made its own spare row already.
        if (kind != 2 && (layout == 1 || layout == 2)) {
            s.insertRows(cur, 1);
            s.setTopBorder(span(cB, cG, cur), Border::None);
            --cur;
            s.setTopBorder(span(cB, cG, cur), Border::None);
        }
        // Taken after that step back. An unchanged cur later tells totalRow() that the tail wrote
        // nothing.
        tailStart = cur;
        // Work coefficients come first because extras, "ФОТ" and the coefficients on the whole all
        // build on the work total they leave.
        for (const QString action : {QStringLiteral("inc"), QStringLiteral("dec"), QStringLiteral("в т.ч.")})
            coefBlock(QStringLiteral("0"), action, false, fx.MemoRoom);
        extrasRows();
        materialsList();
        // Acts of kind 1 take no materials coefficients. In layout 3 the total in the header is
        // not asked, as the materials are part of its table.
        if ((kind == 0 || kind == 2) && (h.materialsTotal > 0 || layout == 3)) {
            coefBlock(QStringLiteral("2"), QStringLiteral("inc"), true, fx.MemoRazdel);
            // Moves the base on, so decreases act on the increased total: 1000 with 10 percent
            // added is 1100, and 10 percent off that gives 990.
            if (!fx.MemoRazdel.isEmpty())
                matRef = fx.MemoRazdel.last();
            coefBlock(QStringLiteral("2"), QStringLiteral("dec"), true, fx.MemoRazdel);
            // Without a materials list or an increase/decrease row before it, the block works on the
            // materials total itself.
            coefBlock(QStringLiteral("2"), QStringLiteral("в т.ч."), fx.MemoRazdel.isEmpty(), fx.MemoRazdel);
        }
        // The join must use the materials total after all its coefficients, which is the last
        // entry.
        if (!fx.MemoRazdel.isEmpty())
            matRef = fx.MemoRazdel.last();
        fotRows();
        // These act on the total with materials, so they have to follow fotRows(). Amounts
        // contained in the total leave it unchanged, then decreases apply, then increases.
        coefBlock(QStringLiteral("1"), QStringLiteral("в т.ч."), false, fx.MemoRoom);
        coefBlock(QStringLiteral("1"), QStringLiteral("dec"), false, fx.MemoRoom);
        overheadAddend.clear();
        // Ordinary increases run first, so overhead and VAT in the next call are reckoned on the
        // total that includes them.
        coefBlock(QStringLiteral("1"), QStringLiteral("inc"), false, fx.MemoRoom, true);
        overheadAndVat(koef(QStringLiteral("1"), QStringLiteral("inc")));
        totalRow();
    }
    // The formulas are complete at this point; the footer adds only text and borders.
    fx.XSS.recalculate();
    footer();
}

// ---------------------------------------------------------------- frame

TFrameExcel::TFrameExcel(Workbook wb) : TSheetTarget(std::move(wb)) {}

// Writes the whole document into the workbook and reports the outcome through failure,
// grandTotalCell and tableTotalCell. Exceptions derived from std::exception do not leave the
// method: they are stored in failure and shown in a message. Rows written before a failure stay in
// the sheet, so callers should look at failure before using the result.
void TFrameExcel::ExportExcel(const TExportSources& src, IMessageService& msgs)
{
    // The results of a previous call are cleared first, so a failed export cannot leave an old
    // total cell behind.
    grandTotalCell.clear();
    tableTotalCell.clear();
    failure.clear();
    textValues.clear();
    MemoRoom.clear();
    MemoRazdel.clear();
    try {
        State st(*this, src);
        st.contractorLabel = src.settings.EditPodryad;
        st.kind = src.header.kind;
        st.layout = src.header.layout < 0 ? 0 : src.header.layout;
        st.numberText = numberText(src.header);
        if (st.kind == 2 || st.kind == 3) {
            // The KS forms have a head and rows of their own, then the common tail.
            const TKsHandOver ks = st.kind == 2 ? writeKs2Sheet(*this, src) : writeKs3Sheet(*this, src);
            // The tail catches its own exceptions, so a failure there is seen only in the failure
            // text, which the steps below test before they go on.
            ExportTailKS(src, msgs, ks.currentRow, ks.workRef, ks.matRef);
            // The amount line in the form's head refers to the grand total, which has no address
            // until the tail has been written.
            if (st.kind == 2 && failure.isEmpty() && !grandTotalCell.isEmpty())
                writeKs2AmountLine(*this, grandTotalCell, src.header.SummaWord);
            // Layout 3 keeps working sums right of the form: only the form is printed.
            if (st.kind == 2 && st.layout == 3) {
                Sheet& s = XSS.sheet(0);
                // Column index 33 is AH, the last column of the KS-2 template. lastUsedRow() is
                // read now, after the tail has inserted its rows.
                s.setPrintArea({0, 0, 33, std::max(0, s.lastUsedRow())});
            }
            if (st.kind == 2 && failure.isEmpty())
                tableTotalCell = ks.tableTotalCell;
            // The tail writes no total for a KS-3, so the form's total with VAT, handed over by
            // its writer, serves as the grand total.
            if (st.kind == 3 && failure.isEmpty())
                grandTotalCell = ks.tableTotalCell;
            return;
        }
        if (st.kind != 0 && st.kind != 1)
            return;

        // The order is fixed: scanning sets the anchor that layouts 0 and 1 start from, and the
        // row writers leave the current row and the references that tail() needs.
        st.scanTemplate();
        switch (st.layout) {
        case 0: st.layout0Rows(); break;
        case 1: st.layout1Rows(); break;
        case 2: st.layout2Rows(); break;
        default: st.layout3Rows(); break;
        }

        st.tail();
    } catch (const std::exception& e) {
        failure = vort::failureText(e);
        msgs.show(QStringLiteral("Экспорт сметы"),
                  QStringLiteral("Ошибка в модуле \"ExportExcel\".") + QChar(13) + failure, Icon::Error,
                  Buttons::Ok);
    }
    // A warning, not a failure: the sheet is complete and these cells hold their text. It is shown
    // even when a later step has failed.
    if (!textValues.isEmpty())
        msgs.show(QStringLiteral("Экспорт сметы"),
                  QStringLiteral("Эти значения не являются числами и записаны в лист как текст:\n") +
                      textValues.join(QLatin1Char('\n')),
                  Icon::Warning, Buttons::Ok);
}

void TFrameExcel::ExportTailKS(const TExportSources& src, IMessageService& msgs, int currentRow,
                               const QString& workTotalRef, const QString& matBaseRef)
{
    grandTotalCell.clear();
    failure.clear();
    try {
        // A fresh State, so everything the tail needs from the form's rows has to come through the
        // arguments or through the two lists in the frame.
        State st(*this, src);
        st.kind = src.header.kind;
        st.layout = src.header.layout < 0 ? 0 : src.header.layout;
        st.cur = currentRow;
        st.workRef = workTotalRef;
        st.matRef = matBaseRef;
        // The form writers normally leave their total in MemoRoom; the work total stands in when
        // the list is empty. With neither, tail() throws for a KS-2.
        if (MemoRoom.isEmpty() && !workTotalRef.isEmpty())
            MemoRoom << workTotalRef;
        // Remembered so that later steps can tell whether the running total is still the table's
        // own, which in layout 3 holds the materials as well. As long as it is, work coefficients
        // must act on the work part alone.
        if (st.kind == 2 && st.layout == 3 && !MemoRoom.isEmpty())
            st.ksTableTotal = MemoRoom.last();
        st.tail();
    } catch (const std::exception& e) {
        failure = vort::failureText(e);
        msgs.show(QStringLiteral("Экспорт сметы"),
                  QStringLiteral("Ошибка в модуле \"ExportExcel\".") + QChar(13) + failure, Icon::Error,
                  Buttons::Ok);
    }
}

} // namespace vort::writers
