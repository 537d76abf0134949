/*
 * Builds a small document for the writer tests: grid rows, four SQLite bases in a given folder,
 * and totals, packed at the end as export input. The row methods fill the grid in call order,
 * while material and koef insert into the working base. A test adds its content, kind, layout and
 * extras first, then calls recompute() and lastly sources(), since each works on what is there at
 * that moment. sources() hands out pointers to the bases, so the TestDoc must outlive the result.
 */
#include "sheetdocs/writers/tests/WriterFixture.h"

#include "platform/NumText.h"
#include "parties/PartyStore.h"
#include "dbstore/Schema.h"
#include "estimate/Totals.h"

#include <QDir>

using namespace vort;

namespace {
// Test bases need no durability: skip the disk flushes.
void openBase(SqlDb& db, const QString& path, const QStringList& schemaSql)
{
    db.open(path);
    db.exec(QStringLiteral("PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;"));
    SqlTransaction t(db);
    for (const QString& sql : schemaSql)
        db.exec(sql);
    t.commit();
}
} // namespace

// dir must exist already, as QDir only joins the paths. Header and state start with the same fixed
// date, so results do not depend on the day of the run.
TestDoc::TestDoc(const QString& dir)
{
    openBase(working, QDir(dir).filePath(QStringLiteral("smeta.db")), schema::smeta());
    openBase(people, QDir(dir).filePath(QStringLiteral("peoplebase.db")), schema::people());
    openBase(cash, QDir(dir).filePath(QStringLiteral("cash.db")), schema::cash());
    openBase(price, QDir(dir).filePath(QStringLiteral("price.db")), schema::price());
    header.DateEdit = QDate(2026, 3, 14);
    st.DateEdit = header.DateEdit;
}

// The single starting row counts as free while its name and kind are both empty. A first work row
// with an empty name would therefore be overwritten by the next row.
void TestDoc::addRow(const QStringList& cells)
{
    int r = grid.lastRow();
    if (grid.dataRowCount() == 1 && grid.cell(TDocGrid::ColName, r).isEmpty() &&
        grid.cell(TDocGrid::ColKind, r).isEmpty()) {
        // the grid always keeps one data row: fill it first
    } else {
        grid.appendRow();
        r = grid.lastRow();
    }
    QStringList row = cells;
    while (row.size() < TDocGrid::ColCount)
        row << QString();
    grid.setRow(r, row);
}

// ColKind stays empty, which sets a work row apart from the section rows. Quantity "2" and price
// "150.5" give the sum 301, formatted to two decimals; if either is missing the sum stays empty,
// not zero.
void TestDoc::work(const QString& name, const QString& qty, const QString& price, const QString& mat)
{
    QStringList c(TDocGrid::ColCount);
    c[TDocGrid::ColName] = name;
    c[TDocGrid::ColUnit] = QStringLiteral("м2");
    c[TDocGrid::ColQty] = qty;
    c[TDocGrid::ColPrice] = price;
    c[TDocGrid::ColCode] = QStringLiteral("1-%1").arg(grid.rowCount());
    if (!qty.isEmpty() && !price.isEmpty())
        c[TDocGrid::ColSum] = numtext::fmt(numtext::toNum(qty) * numtext::toNum(price), 2);
    c[TDocGrid::ColMat] = mat;
    addRow(c);
}

// br and ir open and close a section, bp and ip a sub-section. Nothing pairs them up: the test
// adds the matching total row itself.
void TestDoc::section(const QString& title)
{
    QStringList c(TDocGrid::ColCount);
    c[TDocGrid::ColName] = QStringLiteral("РАЗДЕЛ ") + title;
    c[TDocGrid::ColKind] = QStringLiteral("br");
    addRow(c);
}

void TestDoc::sectionTotal(const QString& title)
{
    QStringList c(TDocGrid::ColCount);
    c[TDocGrid::ColName] = QStringLiteral("Итого по разделу ") + title;
    c[TDocGrid::ColKind] = QStringLiteral("ir");
    addRow(c);
}

void TestDoc::sub(const QString& title)
{
    QStringList c(TDocGrid::ColCount);
    c[TDocGrid::ColName] = QStringLiteral("§ ") + title;
    c[TDocGrid::ColKind] = QStringLiteral("bp");
    addRow(c);
}

void TestDoc::subTotal(const QString& title)
{
    QStringList c(TDocGrid::ColCount);
    c[TDocGrid::ColName] = QStringLiteral("Итого по § ") + title;
    c[TDocGrid::ColKind] = QStringLiteral("ip");
    addRow(c);
}

void TestDoc::material(const QString& name, const QString& qty, const QString& p, bool customers)
{
    working.exec(QStringLiteral("INSERT INTO materials (namemat, edizm, kolvo, price, summa, note) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {name, QStringLiteral("шт"), qty, p, QString(), customers ? QStringLiteral("z") : QString()});
}

// Every coefficient goes in as checked. The bound values follow the column list, where radio comes
// before NumOrProc, and not the parameter order.
void TestDoc::koef(const QString& title, const QString& value, const QString& type, const QString& action,
                   const QString& numOrProc, const QString& radio)
{
    working.exec(QStringLiteral("INSERT INTO koef (checked, title, value, type, actionn, radio, NumOrProc) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {QStringLiteral("-1"), title, value, type, action, radio, numOrProc});
}

// Caption and total label depend on the kind, so setting st.kind directly would leave them stale.
void TestDoc::setKind(int kind)
{
    st.kind = DocKind(kind);
    st.kindCaption = docKindCaption(st.kind);
    st.documentTotalLabel =
        st.kind == DocKind::Act ? QStringLiteral("Основная зарплата") : QStringLiteral("Сметная стоимость");
}

void TestDoc::setLayout(int layout)
{
    st.layout = DocLayout(layout);
}

void TestDoc::recompute()
{
    // Extras must reach the state before the two calculations. Without extras, the state's fields
    // and Form2Exists are left as they were.
    if (extras) {
        st.Form2Exists = true;
        st.EditAvans = extras->EditAvans;
        st.EditPodem = extras->EditPodem;
        st.EditZakupka = extras->EditZakupka;
        st.EditOstatok = extras->EditOstatok;
        st.CheckBoxOstatok = extras->CheckBoxOstatok;
        st.EditPrihod = extras->EditPrihod;
        st.EditDostavka = extras->EditDostavka;
        st.EditZarplata = extras->EditZarplata;
        st.EditCheki = extras->EditCheki;
        st.EditProchii = extras->EditProchii;
    }
    estimate::Calculated2(working, working, grid, st);
    estimate::Calculated1(grid, working, st, words);
    // EditOstatok alone is copied back, so the extras passed on by sources() carry the value the
    // state holds after the calculation.
    if (extras)
        extras->EditOstatok = st.EditOstatok;
}

// working and koef point to the same base because material() and koef() both write there. The
// party rows come from the parties module and are not owned by the fixture.
writers::TExportSources TestDoc::sources()
{
    writers::TExportSources s;
    s.rows = writers::smetaRowsFromGrid(grid);
    header.takeFrom(st);
    s.header = header;
    s.settings = settings;
    s.extras = extras;
    s.working = &working;
    s.koef = &working;
    s.price = &price;
    s.people = &people;
    s.cash = &cash;
    s.parties = &vort::parties::partyRows();
    return s;
}
