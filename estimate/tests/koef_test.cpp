/*
 * Checks the coefficient panel: where its rows are kept, how they are edited and ordered, and how
 * they reach the document totals. koefDbFor picks the base, the people base for a new document and
 * the document's own base after that, and a TKoefTable is then bound to the chosen one. Edits go
 * straight into the table, and Calculated1 reads the same table to work out the total. panelRows
 * groups the rows by type, so the panel order can differ from the stored order.
 */
#include "estimate/tests/DbFixture.h"
#include "estimate/tests/GridFixture.h"
#include "estimate/InWord.h"
#include "estimate/KoefTable.h"
#include "platform/NumText.h"
#include "estimate/Totals.h"

#include <gtest/gtest.h>

using namespace vort::estimate;

namespace {

// Type codes as the table stores them, in text. The panel does not follow their numeric order:
// work (0) comes first, then materials (2), then general (1).
const QString W = QStringLiteral("0"), G = QStringLiteral("1"), M = QStringLiteral("2");

QStringList titles(const QVector<TKoefPanelRow>& rows)
{
    QStringList t;
    for (const auto& r : rows)
        t << r.title;
    return t;
}

// The default set of new documents, as the people base keeps it (no id column).
void makeDefaultSet(vort::SqlDb& people)
{
    people.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS Koef (rows TEXT, checked TEXT, title TEXT, value TEXT, type TEXT, "
        "actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, ComboBox TEXT, EditComment TEXT, "
        "CornerButton TEXT, comment TEXT, NumOrProc TEXT);"));
    // The values follow the column list of the INSERT below, where comment comes last, and not the
    // order of the CREATE. VAT and overheads are stored first although the panel shows them last,
    // so the tests can see the grouping at work.
    const QVariantList rows[] = {
        {"0", "НДС, %", "20", "1", "inc", "0", "RadioButton", "proc", QVariant()},
        {"0", "Накладные расходы", "14", "1", "inc", QVariant(), "Edit2", "proc", "Удорожание"},
        {"0", "Скидка на работы", "10", "0", "dec", QVariant(), "Edit3", "proc", "Скидка"},
        {"0", "Удорожание материалов", "1,125", "2", "inc", QVariant(), "Edit4", "num", "Удорожание"},
        {"0", "Доставка материалов", "5", "2", "inc", QVariant(), "Edit5", "proc", "Моё"},
    };
    for (const auto& v : rows)
        people.exec(QStringLiteral("INSERT INTO Koef (checked, title, value, type, actionn, radio, EditComment, "
                                   "NumOrProc, comment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    v);
}

} // namespace

TEST(KoefPanel, NewDocumentEditsTheDefaultSet)
{
    DocBases b;
    vort::SqlDb people;
    people.open(b.dir.file(QStringLiteral("peoplebase.db")));
    makeDefaultSet(people);

    TDocState st;  // never saved
    // The addresses are compared because koefDbFor returns a reference to one of the two bases it
    // was given.
    vort::SqlDb& db = koefDbFor(st, people, b.smeta);
    EXPECT_EQ(&db, &people);
    TKoefTable t(db, st.isNewDocument());
    const auto rows = t.panelRows();
    // Groups come in the order work, materials, general; inside a group the rows keep their stored
    // order.
    EXPECT_EQ(titles(rows), (QStringList{"Скидка на работы", "Удорожание материалов", "Доставка материалов",
                                         "НДС, %", "Накладные расходы"}));
    // The result says whether the document now counts as changed. Ticking in the default set gives
    // false, while the same call on a saved document's own table gives true below. A ticked row is
    // stored as "-1".
    EXPECT_FALSE(t.setChecked(QStringLiteral("Скидка на работы"), true));  // does not mark changed
    EXPECT_EQ(people.scalar(QStringLiteral("SELECT checked FROM Koef WHERE title=?"), {"Скидка на работы"}).toString(),
              QStringLiteral("-1"));

    // Ticking feeds the totals of the document.
    TDocGrid g = makeGrid({{"", "w", "100"}});
    TInWord words;
    Calculated1(g, people, st, words);
    EXPECT_EQ(vort::numtext::fmt(st.documentTotal), QStringLiteral("90,00"));

    // The caption decides whether a document is new, so giving it a name is enough to switch
    // koefDbFor to the document's base.
    st.TabSheet1Caption = QStringLiteral("Смета 1");
    EXPECT_EQ(&koefDbFor(st, people, b.smeta), &b.smeta);
    // A second table object is needed because t stays bound to the people base.
    TKoefTable own(b.smeta, st.isNewDocument());
    b.koef(QStringLiteral("k"), QStringLiteral("1"), W, QStringLiteral("inc"));
    EXPECT_TRUE(own.setChecked(QStringLiteral("k"), false));
}

TEST(KoefPanel, ValueEditsAreCheckedAndNormalised)
{
    DocBases b;
    b.koef(QStringLiteral("k"), QStringLiteral("10"), W, QStringLiteral("inc"));
    TKoefTable t(b.smeta, false);
    EXPECT_TRUE(t.setValue(QStringLiteral("k"), QStringLiteral("12.5")));
    EXPECT_EQ(b.smeta.scalar(QStringLiteral("SELECT value FROM koef")).toString(), QStringLiteral("12,5"));
    try {
        // The refusal must come before the write: the value read afterwards is still 12,5 from the
        // earlier edit.
        t.setValue(QStringLiteral("k"), QStringLiteral("12%"));
        FAIL() << "accepted";
    } catch (const vort::AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("должно быть числом")));
    }
    EXPECT_EQ(b.smeta.scalar(QStringLiteral("SELECT value FROM koef")).toString(), QStringLiteral("12,5"));

    // setType takes the caption shown to the user and stores its code, here "2".
    t.setType(QStringLiteral("k"), QStringLiteral("Материалы"));
    t.setComment(QStringLiteral("k"), QStringLiteral("мой"));
    EXPECT_EQ(b.smeta.rows(QStringLiteral("SELECT type, comment FROM koef")).first(),
              (QStringList{"2", "мой"}));
    b.koef(QStringLiteral("other"), QStringLiteral("1"), W, QStringLiteral("inc"));
    const auto rows = t.panelRows();
    // "k" is now a materials row and "other" a work row, so rows[1] is "k". A title already in use
    // is refused because setValue, setType and deleteKoef find their row by title. setTitle itself
    // goes by rowid, as the title is what changes.
    EXPECT_THROW(t.setTitle(rows[1].rowid, QStringLiteral("other")), vort::AppError);
    t.setTitle(rows[1].rowid, QStringLiteral("renamed"));
    EXPECT_EQ(titles(t.panelRows()), (QStringList{"other", "renamed"}));
    t.deleteKoef(QStringLiteral("other"));
    EXPECT_EQ(titles(t.panelRows()), (QStringList{"renamed"}));
}

TEST(KoefPanel, MovesStayWithinTheGroupAndRewriteTheTable)
{
    DocBases b;
    vort::SqlDb people;
    people.open(b.dir.file(QStringLiteral("peoplebase.db")));
    makeDefaultSet(people);
    TKoefTable t(people, true);
    auto rows = t.panelRows();
    // 0 work, 1-2 materials, 3-4 general.
    EXPECT_FALSE(TKoefTable::canMove(rows, 1, 0));  // materials onto work
    EXPECT_FALSE(TKoefTable::canMove(rows, 0, 1));  // work down into materials
    EXPECT_FALSE(TKoefTable::canMove(rows, 2, 3));  // materials onto general
    EXPECT_FALSE(TKoefTable::canMove(rows, 3, 2));  // general up into materials
    EXPECT_TRUE(TKoefTable::canMove(rows, 2, 1));
    EXPECT_TRUE(TKoefTable::canMove(rows, 4, 3));

    // This moves a row in the local copy alone; the table keeps its order until rewriteInOrder.
    rows.move(2, 1);
    t.setRadio(QStringLiteral("НДС, %"), 1);
    // rows was read before setRadio, so its VAT row still has the old radio value and is brought
    // in line by hand before the table is rewritten.
    rows[3].radio = QStringLiteral("1");
    t.rewriteInOrder(rows);
    const auto stored = people.rows(QStringLiteral(
        "SELECT id, rows, title, value, CheckBox, EditComment, comment, radio, NumOrProc FROM Koef ORDER BY rowid"));
    ASSERT_EQ(stored.size(), 5);
    EXPECT_EQ(stored[1][2], QStringLiteral("Доставка материалов"));
    // The stored row number counts from 0 but the control name from 1, so the second row has "1"
    // and "CheckBox2".
    EXPECT_EQ(stored[1][1], QStringLiteral("1"));
    EXPECT_EQ(stored[1][4], QStringLiteral("CheckBox2"));
    EXPECT_EQ(stored[1][6], QStringLiteral("Моё"));  // retyped comment kept
    EXPECT_EQ(stored[2][3], QStringLiteral("1,125"));  // stored value unchanged
    // The VAT row keeps its radio button name and is not given a numbered edit field like the
    // other rows.
    EXPECT_EQ(stored[3][5], QStringLiteral("RadioButton"));
    EXPECT_EQ(stored[3][7], QStringLiteral("1"));
    EXPECT_FALSE(stored[0][0].isEmpty());  // the rewritten table has an id
    EXPECT_EQ(titles(t.panelRows()), (QStringList{"Скидка на работы", "Доставка материалов",
                                                  "Удорожание материалов", "НДС, %", "Накладные расходы"}));
}

TEST(KoefPanel, VatModeFollowsTheRadioGroup)
{
    DocBases b;
    b.koef(QStringLiteral("НДС 20%"), QStringLiteral("20"), G, QStringLiteral("inc"), QStringLiteral("proc"),
           QStringLiteral("0"));
    TKoefTable t(b.smeta, false);
    bool changed = false;
    // The return value tells whether there was a VAT row to switch, and changed whether the switch
    // altered it. The pointer may be left out, as the last call of this test does.
    ASSERT_TRUE(t.setVatMode(1, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(b.smeta.scalar(QStringLiteral("SELECT radio FROM koef")).toString(), QStringLiteral("1"));
    TDocGrid g = makeGrid({{"", "w", "120"}});
    TDocState st;
    TInWord words;
    Calculated1(g, b.smeta, st, words);
    // Mode 1 treats VAT as already inside the amount: the total stays 120 and the VAT part is 120
    // * 20 / 120 = 20,00. Adding it on top would give 144.
    EXPECT_EQ(vort::numtext::fmt(st.documentTotal), QStringLiteral("120,00"));
    EXPECT_EQ(vort::numtext::fmt(st.SummaNDS), QStringLiteral("20,00"));

    DocBases empty;
    TKoefTable none(empty.smeta, false);
    EXPECT_FALSE(none.setVatMode(0));
}
