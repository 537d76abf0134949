/*
 * Fills the first sheet of the KS-2 act and KS-3 certificate forms from the document, its ks2
 * table and the party records. For KS-2 the head is written first, then the table rows are
 * inserted and filled, the totals are added, the spare rows are removed and the signatures are
 * found by their labels. Layout 3, with materials in the rows, first rebuilds the head with an
 * extra column and row, so many coordinates exist in two variants. Row numbers in calls count from
 * 0, while cell references in formula text count from 1. Both writers return the cells and texts a
 * later step needs in TKsHandOver.
 */
#include "sheetdocs/writers/KsSheets.h"
#include "sheetdocs/writers/SheetCells.h"
#include "dbstore/PartyReader.h"
#include "platform/StoredName.h"

#include "platform/Errors.h"
#include "sheetdocs/writers/Ks2Table.h"
#include "platform/NumText.h"
#include "sheetdocs/writers/SheetTarget.h"
#include "workbook/SheetPages.h"
#include "platform/Sql.h"
#include <QRgb>

#include <QRgb>

#include <algorithm>
#include <cmath>

#include <QRgb>

namespace vort::writers {

using namespace vort::sheet;

namespace {

using namespace vort::writers::cells;

// QRgb keeps alpha in its top byte, so this is fully opaque white. It serves as the font colour
// that hides the helper column.
constexpr QRgb kWhite = 0xFFFFFFFF;
// Layout 3: each work's material sum, kept for the table's material total outside the printed
// columns (the form ends at AH), since the form's own columns are all shown.
constexpr int kMatSumCol = AJ;
const QString kOsnovanie = QStringLiteral("Основание");

// A date of the head: a date cell, or an empty text when the stored value is not a date.
void putDate(Sheet& s, int col, int row, const QDate& d)
{
    if (d.isValid())
        s.setDate(col, row, d);
    else
        s.setText(col, row, QString());
}

// Joins the two parts with a hyphen, so the word "А" and the number "12" give "А-12". Without a
// word the number stands alone, with no leading hyphen.
QString numberWithWord(const TExportHeader& h)
{
    return h.NumericSmetaWord.isEmpty() ? h.NumericSmeta : h.NumericSmetaWord + QStringLiteral("-") + h.NumericSmeta;
}

// The "Сдал" and "Принял" rows below the table, found by their label in column C.
void signatureRows(Sheet& s, int from, const TExportSources& src)
{
    // The base may be null: ks2Value then returns empty strings and the signature cells are
    // written blank.
    SqlDb* w = src.working;
    const QString dolSdal = ks2Value(w, &TKs2Record::handedOverPosition), sdal = ks2Value(w, &TKs2Record::handedOverBy);
    const QString dolPrinal = ks2Value(w, &TKs2Record::acceptedPosition),
                  prinal = ks2Value(w, &TKs2Record::acceptedBy);
    // An empty value, which is also what a missing table gives, counts as organisations. The
    // private owner's variant needs a stored value that reads as false, such as "0".
    const bool organisations = ks2Bool(ks2Value(w, &TKs2Record::forOrganisations)) ||
                               ks2Value(w, &TKs2Record::forOrganisations).isEmpty();
    const int last = s.lastUsedRow();
    for (int a = std::max(0, from); a <= last; ++a) {
        // The label must match in full after trimming. The search starts at the caller's row, so
        // text higher up in the head or table cannot be taken for a signature row.
        const QString label = s.text(C, a).trimmed();
        if (label == QStringLiteral("Сдал")) {
            s.setText(F, a, dolSdal);
            s.setText(N, a, sdal);
        } else if (label == QStringLiteral("Принял")) {
            if (organisations) {
                s.setText(F, a, dolPrinal);
                s.setText(N, a, prinal);
                continue;
            }
            // A private owner signs with the flat number and a phone instead of a position.
            s.clear(area(F, a, I, a + 1));
            // The cells of row a and the caption row under it were cleared first, so the new boxes
            // start without the form's position caption. The rest lays out three boxes: flat
            // number in G:H, phone in I:L and signature in N:S, with the name in U:AG.
            s.merge(span(C, F, a));
            s.setBottomBorder(span(C, F, a), Border::None);
            s.setBottomBorder(span(I, I, a), Border::None);
            s.setText(C, a, QStringLiteral("Принял № кв."));
            s.merge(span(G, H, a));
            s.setHAlign(span(G, H, a), HAlign::Center);
            s.setBottomBorder(span(G, H, a), Border::Thin);
            s.setText(G, a, ks2Value(w, &TKs2Record::flatNumber));
            s.merge(span(I, L, a));
            s.setHAlign(span(I, L, a), HAlign::Center);
            s.setBottomBorder(span(I, L, a), Border::Thin);
            s.setText(I, a, ks2Value(w, &TKs2Record::customerPhone));
            s.merge(span(I, L, a + 1));
            s.setText(I, a + 1, QStringLiteral("(номер телефона)"));
            s.setHAlign(span(I, L, a + 1), HAlign::Center);
            s.setFontSize(span(I, L, a + 1), 8);
            s.clear(area(N, a, AG, a + 1));
            s.unmerge(area(N, a, AG, a + 1));
            s.setBottomBorder(span(N, S, a), Border::Thin);
            s.merge(span(N, S, a + 1));
            s.setText(N, a + 1, QStringLiteral("(подпись)"));
            s.setHAlign(span(N, S, a + 1), HAlign::Center);
            s.setFontSize(span(N, S, a + 1), 8);
            s.merge(span(U, AG, a));
            s.setHAlign(span(U, AG, a), HAlign::Center);
            s.setFontStyle(span(U, AG, a), FontStyle::Italic);
            s.setBottomBorder(span(U, AG, a), Border::Thin);
            s.setText(U, a, prinal);
            s.merge(span(U, AG, a + 1));
            s.setText(U, a + 1, QStringLiteral("(расшифровка подписи)"));
            s.setHAlign(span(U, AG, a + 1), HAlign::Center);
            s.setFontSize(span(U, AG, a + 1), 8);
            // The scan ends here because the private owner's block takes up this row and the next.
            // In the organisations' case it goes on to the last used row instead.
            break;
        }
    }
}

} // namespace

// The line begins with the name from the header and is returned as it is when no party record
// matches. With the legal details ticked the record's note follows the name; otherwise the
// address, phone and fax do, each only if it is filled in.
QString ksCustomerLine(const TExportSources& src)
{
    const TExportHeader& h = src.header;
    QString line = h.ComboBoxZakaz;
    const auto c = src.parties ? src.parties->customerNamed(src.people, storedName(h.ComboBoxZakaz)) : std::nullopt;
    if (!c)
        return line;
    if (h.ZCheckBoxUridDan)
        return line + QStringLiteral(", ") + c->note;
    for (const QString& part : {c->address, c->phone, c->fax})
        if (!part.isEmpty())
            line += QStringLiteral(", ") + part;
    return line;
}

QString ksContractorLine(const TExportSources& src, bool* fromRequisite)
{
    const TExportHeader& h = src.header;
    // Cleared before any early return, so the caller reads a definite value even when no
    // contractor or no requisites are found.
    if (fromRequisite)
        *fromRequisite = false;
    QString line = h.ComboBoxPodryad;
    const auto c =
        src.parties ? src.parties->contractorNamed(src.people, storedName(h.ComboBoxPodryad)) : std::nullopt;
    if (!c)
        return line;
    // Details are added only when the contractor has requisites for src.cash; a contractor record
    // alone leaves just the name. In the list below the address and fax come from the requisites,
    // but the phone comes from the contractor record.
    const auto rq = src.parties->contractorRequisites(src.cash, c->id);
    if (!rq)
        return line;
    if (fromRequisite)
        *fromRequisite = true;
    if (h.MPCheckBoxUridDan)
        return line + QStringLiteral(", ") + rq->note;
    // Only the details there are, so that no dangling comma ends the line.
    for (const QString& part : {rq->adres, c->phone, rq->fax})
        if (!part.isEmpty())
            line += QStringLiteral(", ") + part;
    return line;
}

QString ksVatWords(const TExportSources& src)
{
    if (!src.koef)
        return {};
    // The first coefficient whose title contains "ндс" in any letter case wins. A value of "20"
    // gives " в т. ч. НДС 20%"; the leading space is there because the text is appended straight
    // to a column heading. Without a match, or without a coefficient base, the heading stays as it
    // is.
    for (const TSheetKoefRow& k : readKoef(*src.koef, QStringLiteral("1"), QStringLiteral("inc")))
        if (k.title.toLower().contains(QStringLiteral("ндс")))
            return QStringLiteral(" в т. ч. НДС ") + k.value.trimmed() + QStringLiteral("%");
    return {};
}

// Rebuilds the KS-2 head for layout 3, where material and work have separate price columns. The
// order of steps matters: coordinates before the column insert refer to the form's own columns,
// those after it to the shifted ones, and the same holds for the row insert further down. It
// clears E:AB in the party rows, so it has to run before the party lines are written there.
void EditStroyKoopKS2(TSheetTarget& fx, const TExportSources& src)
{
    Sheet& s = fx.XSS.sheet(0);
    const TExportHeader& h = src.header;
    const QList<QPair<int, int>> widths1{{I, 65}, {K, 130}, {Q, 20}, {R, 20}, {S, 20}, {U, 18}, {V, 18}, {X, 18}};
    for (const auto& w : widths1)
        s.setColumnWidthPx(w.first, w.second);

    s.unmerge(area(Q, 21, V, 23));
    s.clear(area(Q, 21, V, 23));
    s.merge(area(Q, 21, V, 22));
    s.setOutline(area(Q, 21, V, 22), Border::Thin);
    s.setText(Q, 21, QStringLiteral("Дата составления"));
    s.merge(span(Q, V, 23));
    s.setOutline(span(Q, V, 23), Border::Medium);
    putDate(s, Q, 23, h.DateEdit);

    // Everything from Y rightwards moves one column to the right. This is why other functions use
    // AE where the plain layouts use AD, and AB where they use AA.
    s.insertColumns(Y, 1);
    const QList<QPair<int, int>> widths2{{Y, 70}, {AC, 30}, {AE, 30}, {AF, 30}, {AG, 30}, {AH, 30}};
    for (const auto& w : widths2)
        s.setColumnWidthPx(w.first, w.second);

    s.setText(Y, 0, QStringLiteral("Унифицированная форма № КС- 2"));
    s.clear(area(Z, 0, Z, 2));
    s.setFontSize(area(Y, 0, Y, 4), 8);
    s.setText(Y, 1, QStringLiteral("Утверждена постановлением Госкомстата России"));
    s.setText(Y, 2, QStringLiteral("от 11.11.99 № 100"));
    s.unmerge(span(Y, AD, 4));
    s.merge(span(Y, AD, 4));
    s.setText(Y, 4, QStringLiteral("Форма по ОКУД"));
    s.setHAlign(span(Y, AD, 4), HAlign::Right);

    // Each party row is cleared and split again into the party's text in E:Z and the "по ОКПО"
    // label in AA:AD. The first box ends at Z, which is also the last column used to measure the
    // height of these rows in layout 3.
    for (int r : {6, 8, 10}) {
        s.clear(span(E, AB, r));
        s.merge(span(E, Z, r));
        s.merge(span(AA, AD, r));
        s.setText(AA, r, QStringLiteral("по ОКПО"));
        s.setBottomBorder(span(AA, AA, r), Border::None);
    }
    s.setFontStyle(area(AA, 6, AA, 11), FontStyle::None);
    s.setFontSize(area(AA, 6, AA, 11), 8);
    s.setOutline(area(AB, 6, AB, 11), Border::None);
    s.setTopBorder(area(AB, 6, AB, 11), Border::None);
    s.setBottomBorder(area(AB, 6, AB, 11), Border::None);

    s.unmerge(span(T, AD, 17));
    s.clear(span(T, AD, 17));
    s.merge(span(T, AB, 17));
    s.setText(T, 17, QStringLiteral("Договор подряда (контракт)"));
    s.setHAlign(span(T, AB, 17), HAlign::Right);
    s.merge(span(AC, AD, 17));
    s.setText(AC, 17, QStringLiteral("номер "));
    s.setOutline(area(AC, 17, AD, 18), Border::Hair);
    s.setBottomBorder(span(AC, AD, 17), Border::Hair);

    s.unmerge(span(Z, AD, 19));
    s.merge(span(Z, AD, 19));
    s.setText(Z, 19, QStringLiteral("Вид операции "));
    s.setFontSize(span(Z, AD, 19), 8);
    s.setHAlign(span(Z, AD, 19), HAlign::Right);

    s.unmerge(span(AG, AH, 26));
    s.merge(span(AG, AH, 26));
    s.setText(AG, 26, QStringLiteral("руб."));

    // Gives the table head a second row, so one price heading can stand over "материал" and
    // "работа". The rows below move down by one, which is why the table starts at row 32 in this
    // layout and at 31 in the others.
    s.insertRows(29, 1);
    // Makes one head box. Old merges are removed and the old text cleared before the new merge, so
    // a box of the form that overlaps the range leaves nothing behind; the new text goes into the
    // top left cell.
    auto head = [&](const CellRange& r, const QString& t) {
        s.unmerge(r);
        s.clear(r);
        s.merge(r);
        s.setText(r.c1, r.r1, t);
        s.setOutline(r, Border::Thin);
    };
    head(area(A, 29, B, 30), QStringLiteral("№п/п"));
    head(area(C, 29, E, 30), QStringLiteral("позиции по смете"));
    s.setHAlign(area(A, 29, E, 30), HAlign::Center);
    s.setVAlign(area(A, 29, E, 30), VAlign::Center);
    s.setWrap(area(A, 29, E, 30), true);
    head(area(U, 29, X, 30), QStringLiteral("количество"));
    // This box spans the unit prices of both kinds, and the two cells under it, Y and Z, name
    // them. The VAT words are added only when a VAT coefficient is found.
    head(span(Y, AD, 29), QStringLiteral("Работа за единицу, в руб.") + ksVatWords(src));
    s.setWrap(span(Y, AD, 29), true);
    fx.AutoHeightRow(Y, AD, 28);
    head(span(Y, Y, 30), QStringLiteral("материал"));
    head(span(Z, Z, 30), QStringLiteral("работа"));
    head(area(AE, 29, AH, 30), QStringLiteral("стоимость, руб."));
    s.setHAlign(area(U, 29, AH, 30), HAlign::Center);
    s.setVAlign(area(U, 29, AH, 30), VAlign::Center);
    s.setRowHeightPt(30, 25);
}

// A work row of the table: its count, its number in the estimate, its price and its sum.
static void ks2WorkRow(Sheet& s, const TSmetaRow& row, int r, int item, bool rowMaterials)
{
    // Formula text counts rows from 1 while r counts from 0: a work at r = 33 is referred to as
    // Y34, Z34 and U34.
    const int n = r + 1;
    // Works are counted on their own; beside the count stands the work's number in the
    // estimate, so the act can be checked against it line by line.
    s.setInteger(A, r, item);
    if (!row.numpos.trimmed().isEmpty()) {
        bool ok = false;
        const int number = row.numpos.trimmed().toInt(&ok);
        // A number such as "5а" stops the export with an error naming the text, while a blank one
        // just leaves column C empty.
        if (!ok)
            throw AppError(QStringLiteral("\"%1\" не является целым числом").arg(row.numpos));
        s.setInteger(C, r, number);
    }
    if (!row.price.trimmed().isEmpty()) {
        const long double price = parseNumber(row.price);
        // In the plain layouts the whole price goes into Y. In layout 3 it is split: a price of
        // 500 with a material part of 200 puts 200 into Y and 300 into Z, so the two cells add up
        // to the price again.
        if (!rowMaterials) {
            s.setNumber(Y, r, double(price));
        } else {
            // Without a material part the whole price is work.
            const long double mat = row.mat.trimmed().isEmpty() ? 0 : parseNumber(row.mat);
            s.setNumber(Z, r, double(price - mat));
            if (!row.mat.trimmed().isEmpty())
                s.setNumber(Y, r, double(mat));
            // Material price times quantity for this row. ks2FinishTable adds up this helper
            // column to get the material share of the total.
            s.setFormula(kMatSumCol, r, QStringLiteral("Y%1*U%1").arg(n));
        }
    }
    // In layout 3 the stored sum only decides whether the cell is filled; the figure itself is a
    // formula over the unit prices and the quantity.
    if (!row.summa.trimmed().isEmpty()) {
        if (!rowMaterials)
            s.setNumber(AD, r, double(parseNumber(row.summa)));
        else
            // Rounded to kopecks as the window rounds each row before adding it.
            s.setFormula(AE, r, QStringLiteral("ROUND((Y%1+Z%1)*U%1,2)").arg(n));
    }
}

static void ks2Parties(TSheetTarget& fx, const TExportSources& src, bool rowMaterials, int lastHeadCol)
{
    Sheet& s = fx.XSS.sheet(0);
    const TExportHeader& h = src.header;
    // Parties.
    for (int r : {8, 10}) {
        s.merge(span(B, D, r));
        s.merge(span(E, AA, r));
        s.setBottomBorder(span(E, AA, r), Border::Thin);
    }
    s.setText(B, 8, QStringLiteral("Заказчик"));
    s.setText(B, 10, QStringLiteral("Подрядчик"));
    for (int r : {6, 8}) {
        s.setHAlign(span(E, E, r), HAlign::Left);
        s.setWrap(span(E, E, r), true);
        s.setVAlign(span(B, AA, r), VAlign::Top);
    }
    // The rebuild clears the cells the party lines go into, so it must come after the merges above
    // and before the texts below.
    if (rowMaterials)
        EditStroyKoopKS2(fx, src);
    const QString customer = ksCustomerLine(src);
    for (int r : {6, 8}) {
        s.setText(E, r, customer);
        s.setFontStyle(span(E, E, r), FontStyle::None);
        s.setFontSize(span(E, E, r), 8.9);
        s.setWrap(span(E, E, r), true);
        fx.AutoHeightRow(E, lastHeadCol, r);
    }
    // A label from the settings replaces the standard "Подрядчик" set earlier; an empty setting
    // keeps the standard one.
    if (!src.settings.EditPodryad.isEmpty())
        s.setText(B, 10, src.settings.EditPodryad);
    bool fromRequisite = false;
    const QString contractor = ksContractorLine(src, &fromRequisite);
    if (fromRequisite && h.MPCheckBoxUridDan)
        s.setFontStyle(span(E, E, 10), FontStyle::None);
    s.setText(E, 10, contractor);
    s.setHAlign(span(E, E, 10), HAlign::Left);
    s.setWrap(span(E, E, 10), true);
    s.setVAlign(span(B, AA, 10), VAlign::Top);
    s.setFontSize(span(E, E, 10), 8.9);
    fx.AutoHeightRow(E, lastHeadCol, 10);
}

static void ks2HeadFields(TSheetTarget& fx, const TExportSources& src, bool rowMaterials, TKsHandOver& out)
{
    Sheet& s = fx.XSS.sheet(0);
    const TExportHeader& h = src.header;
    auto value = [&](QString TKs2Record::*field) { return ks2Value(src.working, field); };
    // Construction, object, contract, number and period.
    const QString address = value(&TKs2Record::workAddress);
    // The work address is also handed to the caller, whichever heading the act uses below.
    out.customerText = address;
    // The heading chooses between two forms of row 12. For "Основание" the label is replaced and
    // the stored work name is printed; for other headings, a missing one included, the document's
    // work name is printed with the address after it, when there is one.
    if (value(&TKs2Record::heading).trimmed() != kOsnovanie) {
        QString t = h.EditNameWork;
        if (!address.isEmpty())
            t += QStringLiteral(", ") + address;
        s.setText(E, 12, t);
    } else {
        s.merge(span(B, D, 12));
        s.setText(B, 12, kOsnovanie);
        s.setText(E, 12, value(&TKs2Record::workName));
        s.setText(J, 13, QString());
    }
    s.setFontSize(span(E, E, 12), 8.9);
    s.setFontStyle(span(E, E, 12), FontStyle::None);
    s.merge(span(B, D, 14));
    s.setBottomBorder(span(B, D, 14), Border::None);
    s.merge(span(E, AC, 14));
    s.setText(E, 14, h.ComboBoxObject);
    s.setFontStyle(span(E, E, 14), FontStyle::None);
    s.setFontSize(span(E, E, 14), 8.9);

    // The same box of the form in both cases: the column inserted for layout 3 moved it from AD to
    // AE.
    const int contractCol = rowMaterials ? AE : AD;
    s.setText(contractCol, 17, value(&TKs2Record::contractNumber));
    s.setFontSize(span(contractCol, contractCol, 17), 10);
    s.setText(N, 23, numberWithWord(h));
    putDate(s, Q, 23, h.DateEdit);
    putDate(s, contractCol, 18, ks2Date(value(&TKs2Record::contractDate)));
    s.setFontSize(span(AD, AE, 18), 10);
    s.setVAlign(span(AD, AE, 18), VAlign::Center);
    putDate(s, W, 23, ks2Date(value(&TKs2Record::periodFrom)));
    // The column insert of layout 3 moved the box of the period's end one column right.
    putDate(s, rowMaterials ? AB : AA, 23, ks2Date(value(&TKs2Record::periodTo)));

    s.setText(L, 26, h.SummaWord);
    // The row insert that follows moves this cell to row 33 + count. In the plain layouts that is
    // where ks2FinishTable puts its total formula, so this figure remains only when no formula is
    // written. In layout 3 the row it lands on is deleted with the table's spare rows.
    s.setNumber(AD, 32, double(h.worksTotal));
    s.setFontStyle(span(AD, AD, 32), FontStyle::Bold);

    s.setColumnWidthPx(L, 65);
    s.setColumnWidthPx(N, 30);
    s.setColumnWidthPx(T, 27);
    s.setColumnWidthPx(W, 18);
}

static void ks2PrepareTableRows(Sheet& s, bool rowMaterials, int start, int count, const QList<QPair<int, int>>& groups,
                                int priceCol, int costCol)
{
    // Makes room for one empty start row and count document rows. The start row is deleted once
    // the table is finished, so the first document row is start + 1 for now.
    s.insertRows(start, count + 1);
    s.setFillColor(span(A, AH, start), 0xFF, 0xFF, 0xFF);
    for (int g = 0; g < 6; ++g)
        s.merge(span(groups[g].first, groups[g].second, start));
    if (rowMaterials) {
        // Layout 3 has one more price column than the form, so the column numbers are written
        // anew: 7 for material, 8 for work and 9 for cost.
        s.setNumber(Y, 31, 7);
        s.setNumber(Z, 31, 8);
        s.setNumber(AE, 31, 9);
    }
    s.merge(span(groups[6].first, groups[6].second, start));
    s.merge(span(groups[7].first, groups[7].second, start));

    // Every written row has the same formats: they are set once on the first and copied to the
    // others, which is what setting them row by row would give, without restyling each cell.
    if (count > 0) {
        const int r = start + 1;
        s.setFillColor(span(A, AH, r), 0xFF, 0xFF, 0xFF);
        s.setFontStyle(span(A, AE, r), FontStyle::None);
        // One size for every row of the table, the last included (the area below is set to it).
        s.setFontSize(span(A, AH, r), 8.9);
        s.setVAlign(span(A, AH, r), VAlign::Top);
        // The "@" format marks the cell as text, so a code in this column is not reshaped as a
        // number or a date.
        s.setNumberFormat(span(O, O, r), QStringLiteral("@"));
        s.setHAlign(span(F, F, r), HAlign::Left);
        s.setWrap(span(F, F, r), true);
        s.setHAlign(area(A, r, E, r), HAlign::Center);
        s.setNumberFormat(span(Y, AH, r), QStringLiteral("0.00"));
        s.setHAlign(span(priceCol, costCol, r), HAlign::Right);
        auto& rows = s.rowsMut();
        // Takes over cell styles but no values. Merges are not part of a row here, so the caller
        // merges the column groups on each row itself. The copy replaces whole rows and therefore
        // has to be done before anything is written into them.
        Sheet::Row proto;
        proto.style = rows[size_t(r)].style;
        proto.customFormat = rows[size_t(r)].customFormat;
        for (const Cell& c : rows[size_t(r)].cells) {
            Cell n;
            n.col = c.col;
            n.style = c.style;
            proto.cells.push_back(n);
        }
        for (int k = r + 1; k <= start + count; ++k)
            rows[size_t(k)] = proto;
    }
}

static int ks2FinishTable(TSheetTarget& fx, bool rowMaterials, int cur, int count, int costCol, const QString& cost,
                          const QStringList& sectionTotals, TKsHandOver& out)
{
    Sheet& s = fx.XSS.sheet(0);
    // Grand total of the table: every row less the section and sub-section totals inside it.
    QString total = QStringLiteral("SUM(") + cost + (rowMaterials ? QStringLiteral("34:") : QStringLiteral("33:")) + cost +
                    num1(cur) + QStringLiteral(")");
    // The formula is left out when a section has been opened but no section or sub-section total
    // was written. With no sections at all the plain SUM is used.
    bool writeTotal = true;
    if (!fx.MemoRoom.isEmpty() || !fx.MemoRazdel.isEmpty()) {
        // Subtotals lie inside the summed range and have to come off again. Works of 100, 200 and
        // 50, the last in a sub-section, give a sub-section total of 50 and a section total of
        // 350; the range sums to 750, and 750 - 350 - 50 leaves 350.
        if (!sectionTotals.isEmpty())
            total += QStringLiteral("-") + sectionTotals.join(QLatin1Char('-'));
        if (!fx.MemoRazdel.isEmpty())
            total += QStringLiteral("-") + fx.MemoRazdel.join(QLatin1Char('-'));
        writeTotal = !sectionTotals.isEmpty() || !fx.MemoRazdel.isEmpty();
    }
    if (writeTotal)
        s.setFormula(costCol, cur + 2, total);

    // From here cur is counted up from the end of the sheet, before the two deletes. The lines
    // below take cur - 2 as the total's row after them, so this depends on the number of rows the
    // form has under its table.
    cur = s.lastUsedRow() - 11;
    if (rowMaterials) {
        // Removes the empty start row, then the row just after the last document row. The second
        // index already allows for the first delete, so the two calls cannot be swapped.
        s.deleteRows(32, 1);
        s.deleteRows(32 + count, 1);
        // The material sums stay in the sheet for the total but are not shown.
        if (count > 0)
            s.setFontColor(area(kMatSumCol, 32, kMatSumCol, 31 + count), kWhite);
        const QString matCol = columnName(kMatSumCol);
        // With ten document rows cur is 44: they now occupy rows 33 to 42 as formulas count them,
        // so the formula is SUM(AJ33:AJ42) and stands in Y43, on the total's row.
        s.setFormula(Y, cur - 2, QStringLiteral("SUM(%1%2:%1%3)").arg(matCol).arg(33).arg(cur - 2));
        s.setNumberFormat(span(Y, Y, cur - 2), QStringLiteral("0.00"));
        out.matRef = QStringLiteral("Y") + QString::number(cur - 1);
        fx.MemoRazdel << out.matRef;
        fx.MemoRoom << QStringLiteral("AE") + QString::number(cur - 1);
        // Work is the row's total less its material part, for example "AE43-Y43". This is an
        // expression and not a single cell, so whoever puts it into a larger formula has to mind
        // the sign before it.
        out.workRef = QStringLiteral("AE") + QString::number(cur - 1) + QStringLiteral("-Y") + QString::number(cur - 1);
        out.tableTotalCell = QStringLiteral("AE") + QString::number(cur - 1);
        // The new row goes in below the total, so the references just handed out stay valid. cur
        // then moves past it, and the search for the signatures starts there.
        s.insertRows(cur, 1);
        s.setFontStyle(span(AE, AE, cur - 2), FontStyle::Bold);
        ++cur;
    } else {
        s.deleteRows(31, 1);
        s.deleteRows(31 + count, 1);
        out.workRef = QStringLiteral("AD") + QString::number(cur - 1);
        fx.MemoRoom << out.workRef;
        out.tableTotalCell = out.workRef;
        s.insertRows(cur, 1);
        ++cur;
    }
    return cur;
}

// Writes the KS-2 sheet from top to bottom. The head comes first because its coordinates hold only
// until the table rows are inserted. The signature rows come last, since their position depends on
// how many rows were inserted and deleted.
TKsHandOver writeKs2Sheet(TSheetTarget& fx, const TExportSources& src)
{
    Sheet& s = fx.XSS.sheet(0);
    const TExportHeader& h = src.header;
    const bool rowMaterials = h.layout == DocLayout::MaterialsInRows;
    const int lastHeadCol = rowMaterials ? Z : AA;
    TKsHandOver out;
    // Both lists collect cell references while the table is written, so leftovers from an earlier
    // sheet would end up in this sheet's formulas.
    fx.MemoRoom.clear();
    fx.MemoRazdel.clear();

    ks2Parties(fx, src, rowMaterials, lastHeadCol);

    ks2HeadFields(fx, src, rowMaterials, out);

    // Table: one inserted start row and a row for each document row, all in one step.
    const int priceCol = rowMaterials ? Z : Y, costCol = rowMaterials ? AE : AD;
    const QString cost = columnName(costCol);
    const int start = rowMaterials ? 32 : 31;
    const int count = int(src.rows.size());
    // The column groups merged on each table row. Layout 3 leaves Y outside the groups as a single
    // cell for the material price, with the work price starting at Z.
    const QList<QPair<int, int>> groups =
        rowMaterials ? QList<QPair<int, int>>{{A, B}, {C, E}, {F, N}, {O, P}, {Q, T}, {U, X}, {Z, AD}, {AE, AH}}
           : QList<QPair<int, int>>{{A, B}, {C, E}, {F, N}, {O, P}, {Q, T}, {U, X}, {Y, AC}, {AD, AG}};
    ks2PrepareTableRows(s, rowMaterials, start, count, groups, priceCol, costCol);

    QStringList sectionTotals;
    int cur = start, item = 0, subStart = 0;
    for (const TSmetaRow& row : src.rows) {
        // cur moves on before use, so the first document row lands just below the empty start row.
        const int r = ++cur;
        const int n = r + 1;
        for (const auto& g : groups)
            s.merge(span(g.first, g.second, r));
        s.setText(O, r, row.edras);
        s.setText(Q, r, row.edizm);
        if (!row.kolvo.trimmed().isEmpty())
            s.setNumber(U, r, double(parseNumber(row.kolvo)));
        s.setText(F, r, row.nameras);

        const QString& kind = row.section;
        if (kind == QStringLiteral("br")) {
            fx.MemoRoom << cost + QString::number(n);
        } else if (kind == QStringLiteral("bp")) {
            // Remembers the sub-section's heading row as formulas count it. The sum at the
            // matching "ip" row starts there; the heading has no cost of its own and adds nothing.
            subStart = n;
        } else if (kind == QStringLiteral("ir")) {
            sectionTotals << ref(costCol, r);
            if (!fx.MemoRoom.isEmpty()) {
                // The latest "br" reference is the start of the section being closed, so sections
                // are expected one after another and not nested.
                const QString startRef = fx.MemoRoom.last();
                const int startRow = refRow(startRef);
                // The sum runs from the section's heading to the row above this one and so counts
                // each sub-section twice, as works and as a subtotal. The loop takes the subtotals
                // off once: with the works 100, 200 and 50 and a subtotal of 50, it is 400 - 50 =
                // 350.
                QString f = QStringLiteral("SUM(") + startRef + QStringLiteral(":") + cost +
                            QString::number(n - 1) + QStringLiteral(")");
                // Only the sub-sections of this section, by row number (9 is above 10).
                for (const QString& sub : fx.MemoRazdel)
                    if (refRow(sub) > startRow)
                        f += QStringLiteral("-") + sub;
                s.setFormula(costCol, r, f);
            }
        }
        if (kind == QStringLiteral("bp") || kind == QStringLiteral("ip")) {
            s.setFontStyle(span(F, AE, r), FontStyle::Bold);
            s.setText(F, r, QStringLiteral("        ") + row.nameras);
            if (kind == QStringLiteral("ip")) {
                // Recorded so that both the section total and the grand total can subtract it.
                fx.MemoRazdel << ref(costCol, r);
                s.setFormula(costCol, r,
                             QStringLiteral("SUM(") + cost + QString::number(subStart) + QStringLiteral(":") + cost +
                                 QString::number(n - 1) + QStringLiteral(")"));
            }
        } else if (kind == QStringLiteral("br") || kind == QStringLiteral("ir")) {
            s.setFontStyle(span(F, AE, r), FontStyle::Bold);
            if (kind == QStringLiteral("ir"))
                s.setHAlign(span(A, AE, r), HAlign::Center);
        } else {
            // Only rows that are not section or sub-section marks advance the count, so works are
            // numbered without gaps across sections.
            ks2WorkRow(s, row, r, ++item, rowMaterials);
        }
        fx.AutoHeightRow(F, N, r);
    }
    s.setFontSize(area(A, cur, AH, 34 + count), 8.9);

    cur = ks2FinishTable(fx, rowMaterials, cur, count, costCol, cost, sectionTotals, out);
    // The table's head in narrow columns: a word too long for its box is set smaller, never cut.
    fitWordsToCells(s, area(A, 28, AH, rowMaterials ? 30 : 29), fx.finalWidthsPx);
    signatureRows(s, cur, src);
    out.currentRow = cur;
    return out;
}

// Replaces the amount in words in row 26 with the figure and the words side by side. It belongs
// after writeKs2Sheet, whose head step writes the plain words into the same cell.
void writeKs2AmountLine(TSheetTarget& fx, const QString& totalRef, const QString& words)
{
    Sheet& s = fx.XSS.sheet(0);
    constexpr int r = 26;
    const CellRange* m = s.mergeAt(L, r);
    // The right edge is copied out of the merge before that merge is undone, because the pointer
    // refers to the very range being removed. Without a merge the line is taken to end at AE.
    const int last = m ? m->c2 : AE;
    s.unmerge(span(L, last, r));
    // The figure as the form's total computes it, then the same amount in words.
    s.merge(span(L, O, r));
    s.setFormula(L, r, totalRef);
    s.setNumberFormat(span(L, O, r), QStringLiteral("#,##0.00"));
    s.setHAlign(span(L, O, r), HAlign::Right);
    s.merge(span(P, last, r));
    s.setText(P, r, words.isEmpty() ? QString() : QStringLiteral("(") + words + QStringLiteral(")"));
    s.setHAlign(span(P, last, r), HAlign::Left);
    s.setWrap(span(P, last, r), true);
    s.setVAlign(span(L, last, r), VAlign::Top);
    s.setBottomBorder(span(L, last, r), Border::Thin);
    fx.AutoHeightRow(P, last, r);
}

// Splits a total in proportion to the weights so that the rounded shares still add up to it. A
// total of 100 with three equal weights gives 33.34, 33.33 and 33.33. The result has one share for
// each weight, in the same order, and is empty when there are no weights.
QVector<long double> shareOut(long double total, const QVector<long double>& weights)
{
    QVector<long double> out(weights.size(), 0);
    if (weights.isEmpty())
        return out;
    QVector<long double> w(weights.size());
    long double sum = 0;
    // A negative weight counts as zero, so no share can take the opposite sign to the total.
    for (int i = 0; i < weights.size(); ++i)
        sum += w[i] = std::max<long double>(weights[i], 0);
    // With no positive weight there is no proportion to follow, so the total is split equally and
    // a division by zero is avoided.
    if (sum <= 0) {
        w.fill(1);
        sum = weights.size();
    }
    // Whole kopecks by the largest remainder: every share is its rounded-down part, and the
    // kopecks left go one each to the shares that lost the most.
    const long double sign = total < 0 ? -1 : 1;
    // The work is done on the absolute amount in whole kopecks, with the sign put back at the end,
    // because rounding down a negative number would move it away from zero.
    const long long kopecks = std::llround(double(std::fabs(total) * 100));
    QVector<long long> part(w.size());
    QVector<QPair<long double, int>> rest;
    long long given = 0;
    for (int i = 0; i < w.size(); ++i) {
        const long double exact = kopecks * w[i] / sum;
        part[i] = (long long)std::floor(double(exact));
        given += part[i];
        rest.append({exact - part[i], i});
    }
    // The stable sort keeps equal remainders in their original order, so the same input gives the
    // same split. In the example above 10000 kopecks become 3333 three times, and the one left
    // over goes to the first share.
    std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int j = 0; given < kopecks && j < rest.size(); ++j, ++given)
        ++part[rest[j].second];
    for (int i = 0; i < w.size(); ++i)
        out[i] = sign * part[i] / 100.0L;
    return out;
}

// Writes the KS-3 sheet: head, totals, signatures, then one line per section. The fixed cells,
// including the totals under the section lines, are filled first, while their coordinates are
// still those of the form; adding or deleting section lines afterwards moves them along.
TKsHandOver writeKs3Sheet(TSheetTarget& fx, const TExportSources& src)
{
    Sheet& s = fx.XSS.sheet(0);
    const TExportHeader& h = src.header;
    SqlDb* w = src.working;
    auto value = [&](QString TKs2Record::*field) { return ks2Value(w, field); };
    TKsHandOver out;
    fx.MemoRoom.clear();

    s.setText(M, 8, ksCustomerLine(src));
    s.setWrap(span(M, M, 8), true);
    fx.AutoHeightRow(M, AJ, 8);
    s.setText(N, 10, ksContractorLine(src));
    s.setWrap(span(N, N, 10), true);
    fx.AutoHeightRow(N, AJ, 10);

    const QString address = value(&TKs2Record::workAddress);
    out.customerText = address;
    QString works = h.EditNameWork;
    if (!address.isEmpty())
        works += QStringLiteral(", ") + address;
    // The object's name stands in only when there is neither a work name nor an address.
    if (works.isEmpty())
        works = h.ComboBoxObject;
    s.setText(E, 12, works);
    s.setWrap(span(E, E, 12), true);
    fx.AutoHeightRow(E, AJ, 12);

    s.setText(AP, 15, value(&TKs2Record::contractNumber));
    s.setText(X, 21, numberWithWord(h));
    // A date that is not one leaves the form's cell as it is.
    auto date = [&](int col, int row, const QDate& d) {
        if (d.isValid())
            s.setDate(col, row, d);
    };
    date(AG, 21, h.DateEdit);
    s.unmerge(span(AP, BA, 16));
    s.merge(span(AP, BA, 16));
    s.setHAlign(span(AP, BA, 16), HAlign::Center);
    date(AP, 16, ks2Date(value(&TKs2Record::contractDate)));
    date(AR, 21, ks2Date(value(&TKs2Record::periodFrom)));
    date(AW, 21, ks2Date(value(&TKs2Record::periodTo)));

    // The VAT as the window shows it, and the works' total the rest of the document total, so
    // that the printed figures add up to it to the kopeck.
    const long double vatShown = numtext::roundTo(h.SummaNDS, 2);
    const double net = double(h.documentTotal - vatShown);
    for (const auto& c : QList<QPair<int, int>>{{AE, 27}, {AL, 27}, {AT, 27}, {AT, 44}})
        s.setNumber(c.first, c.second, net);
    s.setNumber(AT, 45, double(vatShown));

    s.setText(N, 48, value(&TKs2Record::acceptedPosition));
    s.setText(AJ, 48, value(&TKs2Record::acceptedBy));
    s.setFontStyle(span(AJ, AJ, 48), FontStyle::Italic);
    fx.AutoHeightRow(AJ, BA, 48);
    s.setText(N, 53, value(&TKs2Record::handedOverPosition));
    s.setText(AJ, 53, value(&TKs2Record::handedOverBy));
    s.setFontStyle(span(AJ, AJ, 53), FontStyle::Italic);
    fx.AutoHeightRow(AJ, BA, 53);

    // One line per section; the form has fourteen. The lines share out the works' total, so that
    // they add up to it: the sections' own sums lie before coefficients, materials and overhead.
    QVector<long double> sums;
    // One weight per closed section, in document order; a sum that cannot be parsed counts as
    // zero. The index in this list matches k - 1 in the loop below.
    for (const TSmetaRow& row : src.rows)
        if (row.section == QStringLiteral("ir"))
            sums << numtext::parse(row.summa).value_or(0);
    const QVector<long double> lines = shareOut(h.documentTotal - vatShown, sums);
    // k is the number of the current section and moves on only at its "ir" row, so each "br" row
    // needs its "ir" row for title and amounts to share a line. shift counts the rows added to or
    // taken from the form's fourteen.
    int k = 1, shift = 0;
    for (const TSmetaRow& row : src.rows) {
        if (row.section == QStringLiteral("br")) {
            // Section 1 goes to row 30 and section 14 to row 43, the last line the form provides.
            const int r = k + 29;
            // Section 15 and later ones get an inserted row, which has none of the form's boxes,
            // so the five merges and their outlines are made here.
            if (k > 14) {
                s.insertRows(r, 1);
                ++shift;
                for (const auto& g : QList<QPair<int, int>>{{A, D}, {E, AD}, {AE, AK}, {AL, AS}, {AT, BA}}) {
                    s.merge(span(g.first, g.second, r));
                    s.setOutline(span(g.first, g.second, r), Border::Thin);
                }
            }
            s.setInteger(A, r, k);
            QString title = row.nameras;
            // Column A already shows the number, so "РАЗДЕЛ 2." is cut from the title of the
            // second section. A title numbered differently from k is printed in full.
            const QString prefix = QStringLiteral("РАЗДЕЛ ") + QString::number(k) + QStringLiteral(".");
            const int at = title.indexOf(prefix);
            if (at >= 0)
                title.remove(at, prefix.size());
            s.setText(E, r, title);
            s.setWrap(span(E, E, r), true);
            s.setRowHeightPx(r, 27);
        } else if (row.section == QStringLiteral("ir")) {
            const int r = k + 29;
            // The three amount columns of a line get the same share of the works' total. value()
            // gives 0 if there is no share for this index.
            for (int c : {AE, AL, AT})
                s.setNumber(c, r, double(lines.value(k - 1)));
            ++k;
        }
    }
    // k is now one more than the number of closed sections. After three sections it is 4, so the
    // unused rows 33 to 43 are deleted, shift becomes -11, and the border is drawn on the row that
    // moved up under the last line.
    if (k < 14) {
        s.deleteRows(k + 29, 43 - (k + 29) + 1);
        shift -= 43 - (k + 29) + 1;
        s.setTopBorder(span(AA, BA, k + 29), Border::Medium);
    }
    // Unlike in writeKs2Sheet this is not a sheet row but the section counter, one past the last
    // closed section.
    out.currentRow = k;
    // The total stands at row 46 in the untouched form, under the works and VAT rows, and has
    // moved with the section lines: after three sections it is at 46 - 11 = 35.
    out.tableTotalCell = ref(AT, 46 + shift);
    return out;
}

} // namespace vort::writers
