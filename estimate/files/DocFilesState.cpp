/*
 * Turns the document state into header rows for a save, and header rows back into state after a
 * read. Writing stores numbers and dates as text. Reading ends early at a date, kind or layout it
 * cannot parse, and the state then keeps its old values for whatever would have followed. One
 * table of extras serves both directions.
 */
#include "estimate/files/DocFilesState.h"

#include "estimate/DocState.h"
#include "platform/NumText.h"

namespace vort::docfiles {

namespace {

struct ExtrasField {
    int row;
    QString TDocState::*field;
};

const ExtrasField kExtras[] = {
    {PEditPrihod, &TDocState::EditPrihod},     {PEditZarplata, &TDocState::EditZarplata},
    {PEditCheki, &TDocState::EditCheki},       {PEditProchii, &TDocState::EditProchii},
    {PEditDostavka, &TDocState::EditDostavka}, {PEditOstatok, &TDocState::EditOstatok},
    {PEditAvans, &TDocState::EditAvans},       {PEditPodem, &TDocState::EditPodem},
    {PEditZakupka, &TDocState::EditZakupka},
};

} // namespace

void paramsFromDocState(const TDocState& s, TDocParams& p) {
    p[PDateEdit] = numtext::shortDate(s.DateEdit);
    p[PKind] = QString::number(storedNumber(s.kind));
    p[PLayout] = QString::number(storedNumber(s.layout));
    p[PNumericSmetaWord] = s.NumericSmetaWord;
    p[PDocumentTotal] = numtext::fmt(s.documentTotal, 2);
    p[PWorksTotal] = numtext::fmt(s.worksTotal, 2);
    p[PMaterialsTotal] = numtext::fmt(s.materialsTotal, 2);
    p[PEditValuta] = QString::number(s.EditValuta);
    // Without Form2Exists the state's own extras are ignored, even if they still hold text from an
    // earlier document, and p gets the defaults.
    if (s.Form2Exists) {
        for (const ExtrasField& f : kExtras)
            p[f.row] = s.*(f.field);
        p[PCheckBoxOstatok] = numtext::fromBool(s.CheckBoxOstatok);
    } else {
        p.setExtrasDefaults();
    }
    // The label and the page only go out: docStateFromParams reads neither back.
    p[PTotalLabel] = s.documentTotalLabel;
    p[PTabIndex] = QString::number(s.shownPage);
    p[PSummaWord] = s.SummaWord;
}

// rowsRead counts from row 0: with 3, rows 0 to 2 are applied and the fields of later rows stay as
// they were.
void docStateFromParams(const TDocParams& p, int rowsRead, TDocState& s) {
    // Rows are applied in order and the reading stops at the first row missing.
    auto has = [&](int row) { return row < rowsRead; };
    if (has(PDateEdit)) {
        const QDate d = numtext::fromShortDate(p[PDateEdit]);
        if (!d.isValid())
            return;
        s.DateEdit = d;
    }
    if (has(PKind)) {
        bool ok = false;
        const int k = p[PKind].toInt(&ok);
        if (!ok)
            return;
        s.kind = docKindFromStored(k);
        s.kindCaption = docKindCaption(s.kind);
    }
    if (has(PLayout)) {
        bool ok = false;
        const int l = p[PLayout].toInt(&ok);
        if (!ok)
            return;
        s.layout = docLayoutFromStored(l);
    }
    if (has(PNumericSmetaWord))
        s.NumericSmetaWord = p[PNumericSmetaWord];
    if (has(PDocumentTotal))
        s.documentTotal = numtext::toNum(p[PDocumentTotal]);
    if (has(PWorksTotal))
        s.worksTotal = numtext::toNum(p[PWorksTotal]);
    if (has(PMaterialsTotal))
        s.materialsTotal = numtext::toNum(p[PMaterialsTotal]);
    // Reaching this row marks the extras as present. The flag is not cleared here, so a shorter
    // header leaves it unchanged.
    if (has(PEditProveril))
        s.Form2Exists = true;
    // Text that is not a number gives 0 here and the reading goes on, unlike for the kind and
    // layout.
    if (has(PEditValuta))
        s.EditValuta = p[PEditValuta].toInt();
    for (const ExtrasField& f : kExtras)
        if (has(f.row))
            s.*(f.field) = p[f.row];
    if (has(PCheckBoxOstatok))
        s.CheckBoxOstatok = numtext::toBool(p[PCheckBoxOstatok]);
    if (has(PSummaWord))
        s.SummaWord = p[PSummaWord];
}

} // namespace vort::docfiles
