/*
 * Gathers the data for an export into plain row and header structures. Estimate rows come from the
 * working base or straight from the grid; materials, coefficients, resources, settings and party
 * records each have their own reader. A missing table gives an empty list, and a missing party
 * gives an empty optional, so callers need no separate check beforehand. sourcesFromBases ties the
 * estimate rows, header and settings to pointers to the open bases, and the party lookups later
 * work through those pointers.
 */
#include "sheetdocs/writers/ExportInputs.h"
#include "dbstore/PartyReader.h"
#include "platform/StoredName.h"
#include "estimate/RateTables.h"

#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "dbstore/SettingKeys.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

namespace vort::writers {
namespace {

// Looks the column up by name, so its place in the table does not matter. A column the base lacks
// reads as empty text instead of failing.
QString column(const SqlStmt& st, const QStringList& names, const QString& name)
{
    const int i = names.indexOf(name);
    return i < 0 ? QString() : st.text(i);
}

QStringList columnNames(const SqlStmt& st)
{
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i)
        names << st.columnName(i);
    return names;
}

} // namespace

QVector<TSmetaRow> readSmetaRows(SqlDb& working)
{
    QVector<TSmetaRow> out;
    if (!working.tableExists(QStringLiteral("smeta")))
        return out;
    // All columns are selected because naming one that an older table lacks would make the
    // statement fail. The rowid order keeps the rows as they were inserted.
    SqlStmt st = working.prepare(QStringLiteral("SELECT * FROM smeta ORDER BY rowid"));
    QStringList names;
    while (st.step()) {
        // The names are collected once, at the first row, and reused for the rest.
        if (names.isEmpty())
            names = columnNames(st);
        TSmetaRow r;
        r.edras = column(st, names, QStringLiteral("edras"));
        r.nameras = column(st, names, QStringLiteral("nameras"));
        r.edizm = column(st, names, QStringLiteral("edizm"));
        r.kolvo = column(st, names, QStringLiteral("kolvo"));
        r.price = column(st, names, QStringLiteral("price"));
        r.summa = column(st, names, QStringLiteral("summa"));
        r.mat = column(st, names, QStringLiteral("mat"));
        r.idRas = column(st, names, QStringLiteral("idRas"));
        r.NamePrice = column(st, names, QStringLiteral("NamePrice"));
        r.numpos = column(st, names, QStringLiteral("numpos"));
        r.section = column(st, names, QStringLiteral("section"));
        out.push_back(r);
    }
    return out;
}

// Gives the same row structure as readSmetaRows, but from the cells on screen, so it needs no
// written base. Rows above FirstDataRow are skipped, and numpos and section come from the ColNum
// and ColKind columns.
QVector<TSmetaRow> smetaRowsFromGrid(const TDocGrid& g)
{
    QVector<TSmetaRow> out;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r) {
        TSmetaRow s;
        s.edras = g.cell(TDocGrid::ColCode, r);
        s.nameras = g.cell(TDocGrid::ColName, r);
        s.edizm = g.cell(TDocGrid::ColUnit, r);
        s.kolvo = g.cell(TDocGrid::ColQty, r);
        s.price = g.cell(TDocGrid::ColPrice, r);
        s.summa = g.cell(TDocGrid::ColSum, r);
        s.mat = g.cell(TDocGrid::ColMat, r);
        s.idRas = g.cell(TDocGrid::ColIdRas, r);
        s.NamePrice = g.cell(TDocGrid::ColNamePrice, r);
        s.numpos = g.cell(TDocGrid::ColNum, r);
        s.section = g.cell(TDocGrid::ColKind, r);
        out.push_back(s);
    }
    return out;
}

QVector<TMaterialRow> readMaterials(SqlDb& working)
{
    QVector<TMaterialRow> out;
    if (!working.tableExists(QStringLiteral("materials")))
        return out;
    // The tab lists the materials by position; rows from a rate's resources get theirs at the
    // next load of the tab and follow the placed ones. An old base without positions keeps its order.
    const bool placed = working.columns(QStringLiteral("materials")).contains(QStringLiteral("numpos"));
    // The first sort term is 0 for a placed row and 1 for one whose numpos is null or empty, which
    // puts the unplaced rows last. Among equal positions _id decides.
    const auto rows = working.rows(
        placed ? QStringLiteral("SELECT namemat, edizm, kolvo, price, summa, note FROM materials "
                                "ORDER BY numpos IS NULL OR numpos = '', numpos, _id")
               : QStringLiteral("SELECT namemat, edizm, kolvo, price, summa, note FROM materials ORDER BY rowid"));
    // The indexes follow the order of the SELECT list, which is the same in both queries; a change
    // there must be made here too.
    for (const QStringList& r : rows)
        out.push_back({r[0], r[1], r[2], r[3], r[4], r[5]});
    return out;
}

QString monthGenitive(int month)
{
    static const char* const names[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                        "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // Months count from 1 and the array from 0, so 3 gives names[2], "марта". For 0 or 13 the
    // result is an empty string.
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

// Returns the checked coefficients of one type and one action, in rowid order. A checked row is
// marked with -1 in the base, and that mark is bound as text.
QVector<TSheetKoefRow> readKoef(SqlDb& db, const QString& type, const QString& action)
{
    QVector<TSheetKoefRow> out;
    if (!db.tableExists(QStringLiteral("koef")))
        return out;
    const auto rows = db.rows(
        QStringLiteral("SELECT title, value, type, actionn, NumOrProc, radio FROM koef "
                       "WHERE checked=? and type=? and actionn=? ORDER BY rowid"),
        {QStringLiteral("-1"), type, action});
    for (const QStringList& r : rows)
        out.push_back({r[0], r[1], r[2], r[3], r[4], r[5]});
    return out;
}

bool anyKoefChecked(SqlDb& db)
{
    if (!db.tableExists(QStringLiteral("koef")))
        return false;
    // Asks for the constant 1, so a valid result means that a checked row exists, whatever its
    // columns hold. Unlike readKoef it looks at every type and action.
    return db.scalar(QStringLiteral("SELECT 1 FROM koef WHERE checked=? LIMIT 1"),
                     {QStringLiteral("-1")})
        .isValid();
}

// Lists the keys in the order in which readSheetSettings reads its first seven fields. Callers get
// a reference to one static array, which stays valid for the life of the program.
const std::array<const TTextKey*, 7>& headingKeys()
{
    static const std::array<const TTextKey*, 7> k{
        &setting::estimateHeading,      &setting::estimateSubheading,      &setting::actHeading,
        &setting::actSubheading,        &setting::localEstimateHeading,    &setting::localEstimateSubheading,
        &setting::contractorCaption};
    return k;
}

TSheetSettings readSheetSettings(const TAppSettings& ini)
{
    TSheetSettings s;
    s.EditSmetaName = ini.get(setting::estimateHeading);
    s.EditSmeta = ini.get(setting::estimateSubheading);
    s.EditAktName = ini.get(setting::actHeading);
    s.EditAkt = ini.get(setting::actSubheading);
    s.EditLocal = ini.get(setting::localEstimateHeading);
    s.EditAfterLocal = ini.get(setting::localEstimateSubheading);
    s.EditPodryad = ini.get(setting::contractorCaption);
    s.CheckBoxFooter = ini.get(setting::actFooter);
    s.ComboBoxPodryadFooter = ini.get(setting::footerContractor);
    s.ComboBoxZakazFooter = ini.get(setting::footerCustomer);
    s.CheckBoxSost = ini.get(setting::signCompiledBy);
    s.EditSostavil = ini.get(setting::compiledBy);
    s.CheckBoxProveril = ini.get(setting::signCheckedBy);
    s.EditProveril = ini.get(setting::checkedBy);
    return s;
}

void TExportHeader::takeFrom(const TDocState& st)
{
    kind = st.kind;
    kindText = st.kindCaption;
    layout = st.layout;
    DateEdit = st.DateEdit;
    // An empty prefix in the state leaves the header's own one in place, while the other fields
    // here are overwritten even when empty. NumericSmeta is not touched, so it has to be set
    // separately.
    if (!st.NumericSmetaWord.isEmpty())
        NumericSmetaWord = st.NumericSmetaWord;
    materialsTotal = st.materialsTotal;
    worksTotal = st.worksTotal;
    MatBase = st.MatBase;
    documentTotal = st.documentTotal;
    SummaNDS = st.SummaNDS;
    SummaWord = st.SummaWord;
    documentTotalLabel = st.documentTotalLabel;
}

// Builds the number line of a document. Prefix "А" and number "12" give "№ А-12  от  " and then
// the short date; with neither, the line is "№ от  " and the date.
QString numberText(const TExportHeader& h)
{
    QString s = QStringLiteral("№ ");
    if (!h.NumericSmetaWord.isEmpty())
        s += h.NumericSmetaWord + QStringLiteral("-");
    const QString date = numtext::shortDate(h.DateEdit);
    if (!h.NumericSmeta.isEmpty())
        s += h.NumericSmeta + QStringLiteral("  от  ") + date;
    else
        s += QStringLiteral("от  ") + date;
    return s;
}

std::optional<TCustomerRecord> findCustomer(const TExportSources& src, const QString& name)
{
    // The name is put into its stored form before the lookup. Without a party reader the result is
    // empty, just as for an unknown customer.
    const auto c = src.parties ? src.parties->customerNamed(src.people, storedName(name)) : std::nullopt;
    if (!c)
        return std::nullopt;
    return TCustomerRecord{c->id, c->note, c->phone, c->email, c->agent};
}

// The id found here is what findRequisite takes, so a contractor's requisites need two steps: the
// name in the people base, then the id in the cash base.
std::optional<QString> findContractorId(const TExportSources& src, const QString& shortName)
{
    const auto c = src.parties ? src.parties->contractorNamed(src.people, storedName(shortName)) : std::nullopt;
    if (!c)
        return std::nullopt;
    return c->id;
}

std::optional<TRequisite> findRequisite(const TExportSources& src, const QString& contractorId)
{
    const auto r = src.parties ? src.parties->contractorRequisites(src.cash, contractorId) : std::nullopt;
    if (!r)
        return std::nullopt;
    return TRequisite{r->note, r->boss};
}

// The customer's counterpart of findRequisite; it expects the id from the record that findCustomer
// returns.
std::optional<TRequisite> findRequisiteZak(const TExportSources& src, const QString& customerId)
{
    const auto r = src.parties ? src.parties->customerRequisites(src.cash, customerId) : std::nullopt;
    if (!r)
        return std::nullopt;
    return TRequisite{r->note, r->boss};
}

bool isResourceTable(const QString& name)
{
    return vort::estimate::isResourceTable(name);
}

QVector<TResourceRow> readResources(SqlDb* price, const QString& table, const QString& idRas)
{
    QVector<TResourceRow> out;
    // The order matters: the pointer is tested before it is used, and the table name must pass
    // isResourceTable before it reaches the base.
    if (!price || !price->isOpen() || !isResourceTable(table) || !price->tableExists(table))
        return out;
    // A table name cannot be bound as a parameter, so it is joined into the text, which is why the
    // check above must stay. The rate's id is bound.
    const auto rows = price->rows(QStringLiteral("SELECT name, edizm, norma, cena FROM ") + table +
                                      QStringLiteral(" WHERE ras=? ORDER BY rowid"),
                                  {idRas});
    for (const QStringList& r : rows)
        out.push_back({r[0], r[1], r[2], r[3]});
    return out;
}

TExportSources sourcesFromBases(SqlDb& working, SqlDb& koefDb, SqlDb* price, SqlDb* people, SqlDb* cash,
                                const TPartyReader* parties,
                                const TExportHeader& header, const TSheetSettings& settings,
                                std::optional<TExtras> extras)
{
    TExportSources s;
    // The estimate rows are read right away, so later changes to the working base do not reach
    // them.
    s.rows = readSmetaRows(working);
    s.header = header;
    s.settings = settings;
    s.extras = std::move(extras);
    // The bases and the party reader are kept as plain pointers and not owned, so they must stay
    // alive as long as the result is used. Working and koef are references and cannot be null;
    // price, people, cash and parties may be.
    s.working = &working;
    s.koef = &koefDb;
    s.price = price;
    s.people = people;
    s.cash = cash;
    s.parties = parties;
    return s;
}

} // namespace vort::writers
