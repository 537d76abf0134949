/*
 * Moves a document between memory and the SQLite base that stores it, and brings older table
 * layouts up to date. writeWorkingBase stores a TWorkingDoc in one transaction; readWorkingBase
 * returns a TReadDoc, if asked with only the first estimate rows, and readSmetaRowsAfter then
 * fetches the rest. Header values and estimate cells travel by position, so the name lists, their
 * index constants and the SQL column lists must agree. Other functions copy customer and
 * contractor data into the document, keep the journal in step with the saved file, and store room
 * schemes in a separate base.
 */
#include "estimate/files/WorkingBase.h"
#include "platform/StoredName.h"
#include "dbstore/PartyReader.h"

#include "estimate/DocGrid.h"
#include "platform/FileUtil.h"
#include "dbstore/SettingKeys.h"
#include "platform/NumText.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vort::docfiles {

namespace {

// SQLite ignores case in column names but reports them as the table was created, so an exact
// comparison could miss a column that exists.
bool hasColumn(const QStringList& cols, const QString& name) {
    for (const QString& c : cols)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Tables the writer rebuilds as a whole (the rest keep their rows: koef, materials, ks2, mydoc...).
const QStringList& rebuiltTables() {
    // A table listed here loses its rows at each write. Data that must survive a save has to be
    // inserted again by writeWorkingBase or stay off this list.
    static const QStringList t{
        QStringLiteral("Afiles"),   QStringLiteral("parametrs"), QStringLiteral("smeta"),
        QStringLiteral("shema"),    QStringLiteral("Object"),    QStringLiteral("Customer"),
        QStringLiteral("Requisite"), QStringLiteral("RequisiteZak"), QStringLiteral("cash"),
        QStringLiteral("Cheki"),
    };
    return t;
}

// Short rows are padded with empty strings and cells beyond width are ignored. The width must
// equal the number of question marks in the SQL. No transaction is opened here; the callers hold
// one, so a failure part way does not leave half of the rows.
void insertRows(SqlDb& db, const QString& sql, const QVector<QStringList>& rows, int width) {
    SqlStmt st = db.prepare(sql);
    for (const QStringList& r : rows) {
        for (int i = 0; i < width; ++i)
            st.bind(i + 1, i < r.size() ? r[i] : QString());
        st.exec();
        // SQLite takes new bindings only on a statement that has been reset, so the next row
        // depends on this.
        st.reset();
    }
}

// For 3 the result is "?,?,?"; for 0 it is an empty string.
QString placeholders(int n) {
    QStringList q;
    for (int i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(QLatin1Char(','));
}

} // namespace

// The order is part of the stored format: readWorkingBase takes the values by row position and
// does not look at the names. A name inserted in the middle would shift the later values of
// documents already saved, so additions belong at the end, together with their index constant.
const QStringList& paramNames() {
    static const QStringList n{
        QStringLiteral("DateEdit"),
        QStringLiteral("ComboBox3"),
        QStringLiteral("ComboBoxShablon"),
        QStringLiteral("NumericSmetaWord"),
        QStringLiteral("NumericSmeta"),
        QStringLiteral("Edit5"),
        QStringLiteral("Edit6"),
        QStringLiteral("Edit4"),
        QStringLiteral("Form2.ComboBoxZakaz"),
        QStringLiteral("Form2.ComboBoxObject"),
        QStringLiteral("Form2.ComboBoxPodryad"),
        QStringLiteral("Form2.ComboBoxNameWork"),
        QStringLiteral("EditProveril"),
        QStringLiteral("EditSostavil"),
        QStringLiteral("CheckBoxProveril"),
        QStringLiteral("CheckBoxSostavil"),
        QStringLiteral("Form2.EditValuta"),
        QStringLiteral("Form2.EditPrihod"),
        QStringLiteral("Form2.EditKomPrihod"),
        QStringLiteral("Form2.EditZarplata"),
        QStringLiteral("Form2.EditKomZarplata"),
        QStringLiteral("Form2.EditCheki"),
        QStringLiteral("Form2.EditProchii"),
        QStringLiteral("Form2.EditKomPro"),
        QStringLiteral("Form2.EditDostavka"),
        QStringLiteral("Form2.EditOstatok"),
        QStringLiteral("Form2.CheckBoxOstatok"),
        QStringLiteral("Form2.EditAvans"),
        QStringLiteral("Form2.EditKomAva"),
        QStringLiteral("Form2.EditPodem"),
        QStringLiteral("Form2.EditPodTonn"),
        QStringLiteral("Form2.EditPodCena"),
        QStringLiteral("Form2.EditPodEtazh"),
        QStringLiteral("Form2.ComboBoxTonn"),
        QStringLiteral("Form2.EditZakupka"),
        QStringLiteral("Form2.SpinEditZakupka"),
        QStringLiteral("Form2.CheckBoxCheckBoxZakupkaAuto"),
        QStringLiteral("EditKomVse"),
        QStringLiteral("CheckBoxKomVse"),
        QStringLiteral("CheckBoxFooter"),
        QStringLiteral("ComboBoxPodryadFooter"),
        QStringLiteral("ComboBoxZakazFooter"),
        QStringLiteral("EditSmetaName"),
        QStringLiteral("EditSmeta"),
        QStringLiteral("Label5"),
        QStringLiteral("ZakazAndObject.CheckBoxUridDan"),
        QStringLiteral("PodryadList.CheckBoxUridDan"),
        QStringLiteral("TabControl1.TabIndex"),
        QStringLiteral("EditFromAktSmeta.EditPodryad"),
        QStringLiteral("SummaWord"),
        QStringLiteral("Email"),
    };
    return n;
}

// Indexed by the number stored in the ComboBox3 parameter, so the order must not change.
const QStringList& kindTexts() {
    static const QStringList k{QStringLiteral("СМЕТА"), QStringLiteral("АКТ"), QStringLiteral("АКТ КС-2"),
                               QStringLiteral("АКТ КС-3")};
    return k;
}

// The list is first filled to ParamCount entries, because the assignments that follow, here and in
// setExtrasDefaults, write by index and need the entries to exist.
TDocParams::TDocParams() {
    for (int i = 0; i < ParamCount; ++i)
        values << QString();
    values[PComboBox3] = QStringLiteral("0");
    values[PComboBoxShablon] = QStringLiteral("0");
    values[PNumericSmeta] = QStringLiteral("1");
    values[PZakazUridDan] = QStringLiteral("-1");
    values[PPodryadUridDan] = QStringLiteral("-1");
    values[PTabIndex] = QStringLiteral("0");
    setExtrasDefaults();
}

// The extras are whatever lies between the two index constants, rows 13 to 42 of the table counted
// from one, so moving a constant changes what is reset. The currency lies inside that range; it is
// remembered before the wipe and put back, with "0" when it was empty.
void TDocParams::setExtrasDefaults() {
    const QString currency = values[PEditValuta].isEmpty() ? QStringLiteral("0") : values[PEditValuta];
    for (int i = PEditProveril; i <= PComboBoxZakazFooter; ++i)
        values[i].clear();
    for (int i : {PCheckBoxProveril, PCheckBoxSostavil, PCheckBoxOstatok, PCheckBoxZakupkaAuto, PCheckBoxKomVse,
                  PCheckBoxFooter})
        values[i] = QStringLiteral("0");
    values[PEditValuta] = currency;
    values[PComboBoxTonn] = QStringLiteral("0");
}

// Empty or non-numeric text gives -1. Without the ok check toInt would return 0, and such a
// document would pass for an estimate.
int TDocParams::kind() const {
    bool ok = false;
    const int k = values[PComboBox3].trimmed().toInt(&ok);
    return ok ? k : -1;
}

// The number comes from stored text and may lie outside the list on either side; the text is then
// empty.
QString TDocParams::kindText() const {
    const int k = kind();
    return (k >= 0 && k < kindTexts().size()) ? kindTexts()[k] : QString();
}

QDate TDocParams::date() const {
    return numtext::fromShortDate(values[PDateEdit]);
}

// The settings are read one after another, so when one read throws, the fields read before it keep
// their values and the later ones keep their defaults.
TTitleSettings readTitleSettings(const TAppSettings& ini) {
    TTitleSettings s;
    try {
        s.editSmetaName = ini.get(setting::estimateHeading);
        s.editSmeta = ini.get(setting::estimateSubheading);
        s.editAktName = ini.get(setting::actHeading);
        s.editAkt = ini.get(setting::actSubheading);
        s.editLocal = ini.get(setting::localEstimateHeading);
        s.editAfterLocal = ini.get(setting::localEstimateSubheading);
        s.editPodryad = ini.get(setting::contractorCaption);
        s.email = ini.get(setting::ownEmail);
    } catch (const AppError&) {
        // An unreadable settings store gives the defaults.
    }
    return s;
}

// Layout 0 has headings for estimates and for acts, and layout 2 has its own pair whatever the
// kind. Any other combination, such as layout 1 or layout 0 with KS-2, clears both headings.
// Earlier values of these rows are overwritten, so edits made to them before the call are lost.
void applyTitleRows(TDocParams& p, const TTitleSettings& s) {
    // An empty value or "-1" counts as layout 0, and the corrected value is also what gets stored.
    if (p[PComboBoxShablon].trimmed().isEmpty() || p[PComboBoxShablon] == QLatin1String("-1"))
        p[PComboBoxShablon] = QStringLiteral("0");
    const int layout = p[PComboBoxShablon].toInt();
    const int kind = p.kind();
    QString name, sub;
    if (layout == 0 && kind == 0) {
        name = s.editSmetaName;
        sub = s.editSmeta;
    } else if (layout == 0 && kind == 1) {
        name = s.editAktName;
        sub = s.editAkt;
    } else if (layout == 2) {
        name = s.editLocal;
        sub = s.editAfterLocal;
    }
    p[PEditSmetaName] = name;
    p[PEditSmeta] = sub;
    p[PZakazUridDan] = QStringLiteral("-1");
    p[PPodryadUridDan] = QStringLiteral("-1");
    p[PEditPodryad] = s.editPodryad;
    p[PEmail] = s.email;
}

// The order must match the S index constants, the column list of the INSERT in writeWorkingBase
// and the cell order in gridToSmetaRows. Reading looks the columns up by these names, so a table
// that lacks some of them can still be read.
const QStringList& smetaColumns() {
    static const QStringList c{
        QStringLiteral("numpos"),  QStringLiteral("edras"),   QStringLiteral("nameras"), QStringLiteral("edizm"),
        QStringLiteral("kolvo"),   QStringLiteral("price"),   QStringLiteral("summa"),   QStringLiteral("idRas"),
        QStringLiteral("NamePrice"), QStringLiteral("KoefBrig"), QStringLiteral("section"), QStringLiteral("machine"),
        QStringLiteral("mat"),     QStringLiteral("total"),   QStringLiteral("idwork"),
    };
    return c;
}

// Callers run this on bases where some of the tables exist, so each statement in the schema list
// has to tolerate a table that is already there.
void createWorkingTables(SqlDb& db) {
    for (const QString& sql : schema::smeta())
        db.exec(sql);
}

// The tables are created first, so that ALTER TABLE finds both smeta and materials. SQLite has no
// "add column if missing", hence the column checks; they also let the upgrade run again on a base
// that is already current.
void upgradeDocumentBase(SqlDb& db) {
    createWorkingTables(db);
    if (!hasColumn(db.columns(QStringLiteral("smeta")), QStringLiteral("idwork")))
        db.exec(QStringLiteral("ALTER TABLE smeta ADD COLUMN idwork TEXT;"));
    if (!hasColumn(db.columns(QStringLiteral("materials")), QStringLiteral("numpos")))
        db.exec(QStringLiteral("ALTER TABLE materials ADD COLUMN numpos INTEGER;"));
}

// Changes existing rows only: a name that ks2 does not hold matches nothing and is passed over
// without an error.
void updateKs2(SqlDb& db, const TDocParams& p) {
    SqlStmt st = db.prepare(QStringLiteral("UPDATE ks2 SET value=? WHERE name=?"));
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("ComboBoxZakaz"), p[PZakaz]},
        {QStringLiteral("ComboBoxObject"), p[PObject]},
        {QStringLiteral("ComboBoxPodryad"), p[PPodryad]},
        {QStringLiteral("EditSumSmet"), p[PEdit5]},
        {QStringLiteral("SummaWord"), p[PSummaWord]},
    };
    for (const auto& r : rows) {
        st.bind(1, r.second).bind(2, r.first);
        st.exec();
        st.reset();
    }
}

// Absent optional parts do not all behave alike. Without koef the stored coefficients stay, while
// without shema or a snapshot the matching table ends up empty, because it is among the rebuilt
// ones.
void writeWorkingBase(SqlDb& db, const TWorkingDoc& doc) {
    SqlTransaction tr(db);
    // Dropped and made again inside the transaction, so that older layouts become current and a
    // failure anywhere leaves the previous content.
    for (const QString& t : rebuiltTables())
        db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + t + QStringLiteral(";"));
    if (doc.koef)
        db.exec(QStringLiteral("DROP TABLE IF EXISTS koef;"));
    // Has to stand between the drops and the inserts: it makes the dropped tables again in their
    // current layout, and the statements below rely on them.
    createWorkingTables(db);

    {
        SqlStmt st = db.prepare(QStringLiteral("INSERT INTO parametrs (name, value) values (?, ?)"));
        // A row is written even for an empty value. Leaving one out would move the later rows up
        // by one, and readWorkingBase would give their values to the wrong parameters.
        for (int i = 0; i < ParamCount; ++i) {
            st.bind(1, paramNames()[i]).bind(2, doc.params.values.value(i));
            st.exec();
            st.reset();
        }
    }
    updateKs2(db, doc.params);

    if (doc.koef)
        insertRows(db,
                   QStringLiteral("INSERT INTO koef (rows, checked, title, value, type, actionn, radio, CheckBox, "
                                  "SpinBox, ComboBox, EditComment, CornerButton, comment, NumOrProc) values (") +
                       placeholders(14) + QStringLiteral(")"),
                   *doc.koef, 14);

    // SmetaColCount must equal the 15 names listed here, since it sets both the question marks and
    // the cells bound per row.
    insertRows(db,
               QStringLiteral("INSERT INTO smeta (numpos,edras,nameras,edizm,kolvo,price,summa,idRas,NamePrice,"
                              "KoefBrig,section,machine,mat,total,idwork) values (") +
                   placeholders(SmetaColCount) + QStringLiteral(")"),
               doc.smeta, SmetaColCount);

    if (doc.shema)
        insertRows(db,
                   QStringLiteral("INSERT INTO shema (number, name, stena, type, width, height, otkos, sill, "
                                  "bblock) values (") +
                       placeholders(9) + QStringLiteral(")"),
                   *doc.shema, 9);

    const TSnapshots& s = doc.snapshots;
    // The column order is the one in which lookupSnapshots builds the list. If only one of the two
    // changes, values land under the wrong columns with no error.
    if (s.customer)
        insertRows(db,
                   QStringLiteral("INSERT INTO Customer (fio, email, phone, Object, note, address, fax, okpo, "
                                  "function, numroom, Region, City, Area, Street, House) values (") +
                       placeholders(15) + QStringLiteral(")"),
                   {*s.customer}, 15);
    // Shared by both requisite tables and matched by the value order in requisiteValues, 16
    // entries in each.
    const QString reqCols = QStringLiteral(
        " (id, name, certificate, pasport, adres, inn, kpp, boss, glavbuh, account, bank, bik, koraccount, fax, "
        "okpo, note) values (");
    if (s.requisiteZak)
        insertRows(db, QStringLiteral("INSERT INTO RequisiteZak") + reqCols + placeholders(16) + QStringLiteral(")"),
                   {*s.requisiteZak}, 16);
    if (s.requisite)
        insertRows(db, QStringLiteral("INSERT INTO Requisite") + reqCols + placeholders(16) + QStringLiteral(")"),
                   {*s.requisite}, 16);
    if (s.object)
        insertRows(db,
                   QStringLiteral("INSERT INTO object (object, fio, namebuild, addressbuild, note) values (") +
                       placeholders(5) + QStringLiteral(")"),
                   {*s.object}, 5);

    // Afiles was rebuilt above, so it holds exactly one row after either branch.
    if (doc.afilesWithName)
        db.exec(QStringLiteral("INSERT INTO Afiles (name, shablon) values (?, ?)"),
                {doc.afilesName, doc.afilesTemplate});
    else
        db.exec(QStringLiteral("INSERT INTO Afiles (shablon) values (?)"), {doc.afilesTemplate});
    tr.commit();
}

namespace {

// The estimate's rows in rowid order from `after` on, at most `limit` (all when negative).
QVector<QStringList> readSmetaRows(SqlDb& db, qint64 after, int limit, qint64& last) {
    // The caller's last changes only when a row is read; an empty page leaves the position where
    // it was.
    QVector<QStringList> out;
    const QStringList have = db.columns(QStringLiteral("smeta"));
    // The rowid takes position 0 and the wanted columns follow from 1. If numpos is missing and
    // edras is present, where begins with -1, 1, and the missing column is read as an empty
    // string.
    QStringList select{QStringLiteral("rowid")};
    QVector<int> where;  // position in the select of each wanted column, or -1
    for (const QString& c : smetaColumns()) {
        if (hasColumn(have, c)) {
            where << int(select.size());
            select << c;
        } else {
            where << -1;
        }
    }
    const bool hasId = hasColumn(have, QStringLiteral("_id"));
    // Added after the wanted columns, so that it is found at select.size() - 1 and their positions
    // do not move.
    if (hasId)
        select << QStringLiteral("_id");
    QString sql = QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM smeta");
    QVariantList args;
    if (after > 0) {
        // Continuing from a rowid, not from a row count, stays right when deleted rows have left
        // gaps in the numbering.
        sql += QStringLiteral(" WHERE rowid > ?");
        args << after;
    }
    sql += QStringLiteral(" ORDER BY rowid");
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT ?");
        args << limit;
    }
    const auto rows = db.rows(sql, args);
    out.reserve(rows.size());
    for (const QStringList& r : rows) {
        QStringList v;
        v.reserve(SmetaColCount);
        for (int i = 0; i < SmetaColCount; ++i)
            v << (where[i] >= 0 ? r.value(where[i]) : QString());
        // A row without an idwork gets its _id, or its rowid where the table has no _id column:
        // the row with rowid 12 then gets "12".
        if (v[SIdwork].isEmpty())
            v[SIdwork] = hasId ? r.value(select.size() - 1) : r.value(0);
        out << v;
        last = r.value(0).toLongLong();
    }
    return out;
}

} // namespace

// The -1 asks for the whole estimate at once, so smetaMoreAfter is not set on this path.
TReadDoc readWorkingBase(SqlDb& db) { return readWorkingBase(db, -1); }

// The first call takes smetaMoreAfter as after, and each further call takes the last that the
// previous one returned. A page shorter than the limit means that no rows are left.
QVector<QStringList> readSmetaRowsAfter(SqlDb& db, qint64 after, int limit, qint64& last) {
    return readSmetaRows(db, after, limit, last);
}

// A missing table leaves its part of the result empty or at its defaults instead of failing.
TReadDoc readWorkingBase(SqlDb& db, int firstRows) {
    TReadDoc out;
    // Header rows are read by position; a short or odd table ends the reading at that row.
    if (db.tableExists(QStringLiteral("parametrs"))) {
        const auto rows = db.rows(QStringLiteral("SELECT value FROM parametrs ORDER BY rowid"));
        // Rows beyond ParamCount are ignored. A document with 40 rows gives paramsRead 40, and the
        // remaining parameters keep the defaults set by the TDocParams constructor.
        for (int i = 0; i < rows.size() && i < ParamCount; ++i) {
            out.params.values[i] = rows[i].value(0);
            out.paramsRead = i + 1;
        }
    }

    if (db.tableExists(QStringLiteral("smeta"))) {
        qint64 last = 0;
        out.smeta = readSmetaRows(db, 0, firstRows, last);
        // A full page alone does not prove that more follows: with firstRows 500 and exactly 500
        // rows in the table the sizes agree, yet nothing is left. The EXISTS query settles it.
        if (firstRows >= 0 && out.smeta.size() == firstRows &&
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM smeta WHERE rowid > ?)"), {last}).toInt() == 1)
            out.smetaMoreAfter = last;
    }

    if (db.tableExists(QStringLiteral("shema")))
        out.shema = db.rows(QStringLiteral(
            "SELECT number, name, stena, type, width, height, otkos, sill, bblock FROM shema ORDER BY rowid"));

    if (db.tableExists(QStringLiteral("mydoc"))) {
        const auto rows = db.rows(QStringLiteral("SELECT note FROM mydoc ORDER BY rowid LIMIT 1"));
        if (!rows.isEmpty())
            out.mydocNote = rows.first().value(0);
    }
    return out;
}

// writeWorkingBase leaves these tables alone, apart from koef when new rows are given. Without
// this step the materials, coefficients and journal link of the previous document would carry over
// into the new one. The drops and the new tables share one transaction, so a failure does not
// leave tables missing.
void clearForNewDocument(SqlDb& db) {
    SqlTransaction tr(db);
    for (const char* t : {"materials", "koef", "ks2", "mydoc", "cashstorage", "Account"})
        db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(t) + QStringLiteral(";"));
    createWorkingTables(db);
    tr.commit();
}

// Entry 0 of koefBrig belongs to the first data row; where the list is shorter than the grid, the
// column is written empty.
QVector<QStringList> gridToSmetaRows(const TDocGrid& grid, const QStringList& koefBrig) {
    grid.completeRows();
    QVector<QStringList> out;
    out.reserve(grid.dataRowCount());
    for (int r = TDocGrid::FirstDataRow; r < grid.rowCount(); ++r) {
        const QStringList& g = grid.row(r);
        const int k = r - TDocGrid::FirstDataRow;
        // The cells follow smetaColumns: ColKind is stored as section and ColIdDoc as idwork.
        // ColWork and ColItogo are not stored, because fillGridRows works them out again.
        out << QStringList{g[TDocGrid::ColNum],       g[TDocGrid::ColCode],  g[TDocGrid::ColName],
                           g[TDocGrid::ColUnit],      g[TDocGrid::ColQty],   g[TDocGrid::ColPrice],
                           g[TDocGrid::ColSum],       g[TDocGrid::ColIdRas], g[TDocGrid::ColNamePrice],
                           koefBrig.value(k),         g[TDocGrid::ColKind],  g[TDocGrid::ColMachine],
                           g[TDocGrid::ColMat],       g[TDocGrid::ColTotal], g[TDocGrid::ColIdDoc]};
    }
    return out;
}

namespace {

// The grid rows must exist already. The KoefBrig values are handed back as a list in row order,
// since they are not put into a grid cell here; the stored numpos is not put into the grid either.
QStringList fillGridRows(const QVector<QStringList>& rows, TDocGrid& grid, int first) {
    QStringList koefBrig;
    for (int k = 0; k < rows.size(); ++k) {
        const QStringList& v = rows[k];
        const int r = first + k;
        grid.clearRow(r);
        grid.setCell(TDocGrid::ColCode, r, v[SEdras]);
        grid.setCell(TDocGrid::ColName, r, v[SNameras]);
        grid.setCell(TDocGrid::ColUnit, r, v[SEdizm]);
        grid.setCell(TDocGrid::ColQty, r, v[SKolvo]);
        grid.setCell(TDocGrid::ColPrice, r, v[SPrice]);
        // A first value taken from the price; it is replaced below when the row has a total above
        // zero.
        if (!v[SPrice].isEmpty())
            grid.setCell(TDocGrid::ColWork, r, numtext::fmtShort(numtext::rangeFirst(v[SPrice])));
        grid.setCell(TDocGrid::ColSum, r, v[SSumma]);
        grid.setCell(TDocGrid::ColItogo, r, v[SSumma]);
        grid.setCell(TDocGrid::ColIdRas, r, v[SIdRas]);
        grid.setCell(TDocGrid::ColIdDoc, r, v[SIdwork]);
        grid.setCell(TDocGrid::ColNamePrice, r, v[SNamePrice]);
        grid.setCell(TDocGrid::ColKind, r, v[SSection]);
        grid.setCell(TDocGrid::ColMachine, r, v[SMachine]);
        grid.setCell(TDocGrid::ColMat, r, v[SMat]);
        grid.setCell(TDocGrid::ColTotal, r, v[STotal]);
        const long double total = numtext::toNum(v[STotal]);
        // The work share is what remains of the total after material and machine: with total 1000,
        // mat 300 and machine 150 the cell gets 550.
        if (total > 0)
            grid.setCell(TDocGrid::ColWork, r,
                         numtext::fmtShort(total - numtext::toNum(v[SMat]) - numtext::toNum(v[SMachine])));
        koefBrig << v[SKoefBrig];
    }
    return koefBrig;
}

} // namespace

// Replaces what the grid held; no rows means an emptied grid and an empty coefficient list.
QStringList smetaRowsToGrid(const QVector<QStringList>& rows, TDocGrid& grid) {
    if (rows.isEmpty()) {
        grid.clearData();
        return {};
    }
    grid.setDataRowCount(int(rows.size()));
    return fillGridRows(rows, grid, TDocGrid::FirstDataRow);
}

QStringList appendSmetaRowsToGrid(const QVector<QStringList>& rows, TDocGrid& grid) {
    // Taken before the rows are added, because afterwards rowCount() would point past them. With
    // 101 grid rows and 50 new ones, rows 101 to 150 are filled.
    const int first = grid.rowCount();
    grid.appendLoadedRows(int(rows.size()));
    return fillGridRows(rows, grid, first);
}

// KS-2 is tested first and wins over the layout, so layout 2 with KS-2 still gives the KS-2
// template. The other kinds go by layout alone, and an unknown layout gives an empty path.
QString afilesTemplate(const QString& homeDir, int layout, int kind) {
    QString name;
    if (kind == KindKS2)
        name = QStringLiteral("Шаблон КС-2.xlsx");
    else if (layout == 0)
        name = QStringLiteral("Шаблон Смета.xlsx");
    else if (layout == 1)
        name = QStringLiteral("Шаблон КП.xlsx");
    else if (layout == 2)
        name = QStringLiteral("Шаблон Локальная.xlsx");
    if (name.isEmpty())
        return QString();
    return QDir(homeDir).filePath(QStringLiteral("Sh/") + name);
}

namespace {

// The order must match the requisite column list in writeWorkingBase.
QStringList requisiteValues(const QString& id, const QString& name, const TPartyRequisites& r) {
    return {id,         name,      r.certificate, r.pasport, r.adres,      r.inn, r.kpp, r.boss,
            r.glavbuh,  r.account, r.bank,        r.bik,     r.koraccount, r.fax, r.okpo, r.note};
}

} // namespace

// Each lookup has its own try block, so a failure in one leaves the others to run. Only the
// customer's requisites depend on an earlier result, the id found with the customer.
TSnapshots lookupSnapshots(SqlDb* people, SqlDb* cash, const TPartyReader& parties, const QString& customer,
                           const QString& object, const QString& contractor) {
    TSnapshots s;
    const QString fio = vort::storedName(customer);
    // Each snapshot is optional: a missing table or row leaves it out.
    QString customerId;
    try {
        if (const auto c = parties.customerNamed(people, fio)) {
            customerId = c->id;
            // The snapshot's column order: fio, email .. House.
            s.customer = QStringList{fio,     c->email, c->phone,    c->object,  c->note,
                                     c->address, c->fax, c->okpo,    c->function, c->numroom,
                                     c->region, c->city, c->area,    c->street,  c->house};
        }
    } catch (const AppError&) {
    }
    try {
        if (const auto o = parties.firstObjectOf(people, fio))
            s.object = QStringList{object, fio, o->namebuild, o->addressbuild, o->note};
    } catch (const AppError&) {
    }
    // The id is empty when the customer was not found or the lookup threw, and there is then no
    // key to search the requisites by.
    if (!customerId.isEmpty()) {
        try {
            if (const auto r = parties.customerRequisites(cash, customerId))
                s.requisiteZak = requisiteValues(customerId, fio, *r);
        } catch (const AppError&) {
        }
    }
    // Both contractor lookups share one block, as the second needs the id from the first.
    try {
        if (const auto c = parties.contractorNamed(people, vort::storedName(contractor)))
            if (const auto r = parties.contractorRequisites(cash, c->id))
                s.requisite = requisiteValues(c->id, c->shotname, *r);
    } catch (const AppError&) {
    }
    return s;
}

// Returns false, with neither base touched, for a kind other than the estimate or without a file
// name. Otherwise it finds the entry that belongs to this file, removes other entries for the same
// path, updates or inserts the entry, and at the end stores its id in the document. The journal is
// written before the link, so if the link fails, the next save can still find the entry by its
// path.
bool writeJournalEntry(SqlDb& working, SqlDb& mydoc, const TJournalInput& in) {
    if (in.params.kind() != KindSmeta || in.docFileName.isEmpty())
        return false;
    for (const QString& sql : schema::myDoc())
        mydoc.exec(sql);
    const QString table = in.isDraft ? QStringLiteral("drafts") : QStringLiteral("documents");
    const QString note = in.isDraft ? QStringLiteral("draft") : QStringLiteral("doc");

    const TDocParams& p = in.params;
    const QDate d = p.date();
    const QString fileName = QFileInfo(in.docFileName).fileName();
    // The order serves both the UPDATE and the INSERT below. For 5 March 2024 the second value is
    // "20240305000000", which sorts by date even as text. The name loses its last four characters,
    // a dot and three letters for instance, and qMax stops shorter names from giving a negative
    // length.
    const QVariantList values{
        numtext::shortDate(d),
        d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("000000") : QString(),
        fileName.left(qMax(0, int(fileName.size()) - 4)),
        in.docFileName,
        p[PZakaz],
        p[PObject],
        numtext::fmtShort(numtext::toNum(p[PEdit4])),
        numtext::fmtShort(numtext::toNum(p[PEdit6])),
        numtext::fmtShort(numtext::toNum(p[PEdit5])),
        d.isValid() ? QString::number(d.month()) : QString(),
        d.isValid() ? QString::number(d.year()) : QString(),
    };

    const QString other = in.isDraft ? QStringLiteral("documents") : QStringLiteral("drafts");
    // Paths are made absolute and cleaned before the comparison, so two spellings of one location
    // match. Empty paths are ruled out first, or two entries without a file name would count as
    // the same file.
    const auto samePath = [](const QString& a, const QString& b) {
        return !a.isEmpty() && !b.isEmpty() &&
               QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    };

    QString keep;
    const auto links = working.rows(QStringLiteral("SELECT iddoc, note FROM mydoc ORDER BY rowid"));
    if (!links.isEmpty()) {
        // The linked entry is also kept when its recorded file no longer exists, so a document
        // that was moved or renamed updates its entry instead of gaining a second one.
        const auto linked = mydoc.rows(QStringLiteral("SELECT id, filename FROM ") + table + QStringLiteral(" WHERE id=?"),
                                       {links.last().value(0)});
        // A copy of another document's file still links to that document's entry: it gets its own.
        if (!linked.isEmpty() &&
            (samePath(linked.first().value(1), in.docFileName) || !QFileInfo::exists(linked.first().value(1))))
            keep = linked.first().value(0);
    }
    // If ids 3, 8 and 12 all name this file and no link decided, 3 is kept and the other two are
    // deleted; if the link gave 8, then 3 and 12 go.
    QStringList sameFile;
    for (const QStringList& r : mydoc.rows(QStringLiteral("SELECT id, filename FROM ") + table + QStringLiteral(" ORDER BY id")))
        if (samePath(r.value(1), in.docFileName) && r.value(0) != keep)
            sameFile << r.value(0);
    if (keep.isEmpty() && !sameFile.isEmpty())
        keep = sameFile.takeFirst();
    for (const QString& id : std::as_const(sameFile))
        mydoc.exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id=?"), {id});
    // A file is listed either as a draft or as a document: saving it as one removes its entry from
    // the other table.
    for (const QStringList& r : mydoc.rows(QStringLiteral("SELECT id, filename FROM ") + other + QStringLiteral(" ORDER BY id")))
        if (samePath(r.value(1), in.docFileName))
            mydoc.exec(QStringLiteral("DELETE FROM ") + other + QStringLiteral(" WHERE id=?"), {r.value(0)});

    if (!keep.isEmpty()) {
        QVariantList v = values;
        // The id comes last to match the WHERE id=? at the end of the statement.
        v << keep;
        mydoc.exec(QStringLiteral("UPDATE ") + table +
                       QStringLiteral(" SET data=?,date_compare=?,name=?,filename=?,client=?,object=?,"
                                      "summat=?,sumrab=?,allsum=?,month=?,year=? WHERE id=?"),
                   v);
    } else {
        mydoc.exec(QStringLiteral("INSERT INTO ") + table +
                       QStringLiteral(" (data,date_compare,name,filename,client,object,summat,sumrab,allsum,month,year) "
                                      "values(?,?,?,?,?,?,?,?,?,?,?)"),
                   values);
        // Must directly follow the INSERT, since another insert on this base would change the id
        // returned.
        keep = QString::number(mydoc.lastInsertId());
    }
    // The file links only to its own entry.
    if (links.isEmpty() || links.last().value(0) != keep || links.last().value(1) != note || links.size() > 1) {
        // Reached only when the stored link differs, so an unchanged save does not write here. The
        // transaction keeps a failure between the two statements from leaving the document without
        // a link.
        SqlTransaction tr(working);
        working.exec(QStringLiteral("DELETE FROM mydoc"));
        working.exec(QStringLiteral("INSERT INTO mydoc (iddoc, note) values(?, ?)"), {keep, note});
        tr.commit();
    }
    return true;
}

// The base is built under a temporary name and takes the place of schemaPath only once complete,
// so a failure while it is being built leaves the previous scheme base as it was.
void writeSchemaBase(const QString& schemaPath, const QVector<QStringList>& rows) {
    fileutil::makeFolderWithin(QFileInfo(schemaPath).absolutePath(), fileutil::homeOf(schemaPath));
    const QString tmp = fileutil::tempPathFor(schemaPath);
    // A file left by an interrupted run could still hold rows, and the new ones would be added to
    // them.
    QFile::remove(tmp);
    try {
        SqlDb db;
        db.open(tmp);
        for (const QString& sql : schema::shema())
            db.exec(sql);
        SqlTransaction tr(db);
        insertRows(db,
                   QStringLiteral("INSERT INTO shema (number, name, stena, type, width, height, otkos, sill, "
                                  "bblock) values (") +
                       placeholders(9) + QStringLiteral(")"),
                   rows, 9);
        tr.commit();
        // The base has to be closed before the swap; Windows, for one, does not normally let an
        // open file be renamed or replaced.
        db.close();
        fileutil::commitAtomic(tmp, schemaPath);
    } catch (...) {
        // The SqlDb was declared inside the try block, so it is already destroyed when this
        // removes the unfinished file. The error then goes on to the caller.
        QFile::remove(tmp);
        throw;
    }
}

// Returns the nine columns in the order writeSchemaBase takes them, so the rows can be written
// back unchanged; a base without the table gives no rows.
QVector<QStringList> readSchemaRows(SqlDb& schemaDb) {
    if (!schemaDb.tableExists(QStringLiteral("shema")))
        return {};
    return schemaDb.rows(QStringLiteral(
        "SELECT number, name, stena, type, width, height, otkos, sill, bblock FROM shema ORDER BY rowid"));
}

} // namespace vort::docfiles
