/*
 * Converts between the extras page's fields and the run of document header rows that starts at
 * PEditProveril. Two tables pair a row constant with a member of TExtras, and reading and writing
 * both loop over them, so an entry added to a table works in both directions. The unit box is kept
 * as an index and handled apart from the tables. Reading puts defaults into some fields that come
 * back blank; writing stores the text fields as they are given.
 */
#include "sheetdocs/writers/ExtrasRows.h"

#include "platform/NumText.h"
#include "estimate/files/WorkingBase.h"

namespace vort::wire {

using namespace vort::docfiles;
using vort::writers::TExtras;

namespace {

// List indexes are a row constant minus this one, so the row of PEditProveril is index 0. A row
// whose constant is lower would give a negative index.
constexpr int kFirst = PEditProveril;

struct TextRow {
    int row;
    QString TExtras::*field;
};
struct BoolRow {
    int row;
    bool TExtras::*field;
};

const TextRow kTexts[] = {
    {PEditProveril, &TExtras::EditProveril},     {PEditSostavil, &TExtras::EditSostavil},
    {PEditPrihod, &TExtras::EditPrihod},         {PEditKomPrihod, &TExtras::EditKomPrihod},
    {PEditZarplata, &TExtras::EditZarplata},     {PEditKomZarplata, &TExtras::EditKomZarplata},
    {PEditCheki, &TExtras::EditCheki},           {PEditProchii, &TExtras::EditProchii},
    {PEditKomPro, &TExtras::EditKomPro},         {PEditDostavka, &TExtras::EditDostavka},
    {PEditOstatok, &TExtras::EditOstatok},       {PEditAvans, &TExtras::EditAvans},
    {PEditKomAva, &TExtras::EditKomAva},         {PEditPodem, &TExtras::EditPodem},
    {PEditPodTonn, &TExtras::EditPodTonn},       {PEditPodCena, &TExtras::EditPodCena},
    {PEditPodEtazh, &TExtras::EditPodEtazh},     {PEditZakupka, &TExtras::EditZakupka},
    {PSpinEditZakupka, &TExtras::SpinEditZakupka}, {PEditKomVse, &TExtras::EditKomVse},
    {PComboBoxPodryadFooter, &TExtras::ComboBoxPodryadFooter},
    {PComboBoxZakazFooter, &TExtras::ComboBoxZakazFooter},
};

const BoolRow kBools[] = {
    {PCheckBoxProveril, &TExtras::CheckBoxProveril},
    {PCheckBoxSostavil, &TExtras::CheckBoxSostavil},
    {PCheckBoxOstatok, &TExtras::CheckBoxOstatok},
    {PCheckBoxZakupkaAuto, &TExtras::CheckBoxCheckBoxZakupkaAuto},
    {PCheckBoxKomVse, &TExtras::CheckBoxKomVse},
    {PCheckBoxFooter, &TExtras::CheckBoxFooter},
};

// The unit of the lifting amount is stored as the item of its box.
const QStringList& tonnItems()
{
    // The index in this list is what gets stored: 0 for "Тонн", 1 for "Меш.". Reordering the items
    // would change the meaning of documents already written; a new unit belongs at the end.
    static const QStringList items = {QStringLiteral("Тонн"), QStringLiteral("Меш.")};
    return items;
}

} // namespace

TExtras extrasFromRows(const QStringList& rows)
{
    TExtras x;
    // QStringList::value returns an empty string past the end, so a shorter list reads as blank
    // fields.
    auto at = [&](int row) { return rows.value(row - kFirst); };
    for (const TextRow& t : kTexts)
        x.*(t.field) = at(t.row);
    for (const BoolRow& b : kBools)
        x.*(b.field) = numtext::toBool(at(b.row));
    // Blank or non-numeric text gives 0, and an index outside the list, say 7, falls back to the
    // first unit.
    const int tonn = at(PComboBoxTonn).toInt();
    x.ComboBoxTonn = tonnItems().value(tonn, tonnItems().first());
    if (x.SpinEditZakupka.isEmpty())
        x.SpinEditZakupka = QStringLiteral("5");
    if (x.ComboBoxPodryadFooter.isEmpty())
        x.ComboBoxPodryadFooter = QStringLiteral("[Подрядчик]");
    if (x.ComboBoxZakazFooter.isEmpty())
        x.ComboBoxZakazFooter = QStringLiteral("[Заказчик]");
    return x;
}

// The index operator used below does not extend a list, so the list is first padded up to the row
// of PComboBoxZakazFooter. A unit not found in tonnItems gives -1 from indexOf and is stored as 0.
void extrasIntoRows(const TExtras& x, QStringList& rows)
{
    while (rows.size() <= PComboBoxZakazFooter - kFirst)
        rows << QString();
    auto set = [&](int row, const QString& v) { rows[row - kFirst] = v; };
    for (const TextRow& t : kTexts)
        set(t.row, x.*(t.field));
    for (const BoolRow& b : kBools)
        set(b.row, numtext::fromBool(x.*(b.field)));
    set(PComboBoxTonn, QString::number(std::max<qsizetype>(0, tonnItems().indexOf(x.ComboBoxTonn))));
}

} // namespace vort::wire
