// Random documents under random sequences of edits: after every edit the figures the window
// keeps from one edit to the next (row numbers, section totals, work, materials and document
// totals, VAT, the words, the materials each rate consumes) equal those of the same document
// worked out from nothing.
#include "estimate/GridEdit.h"
#include "estimate/InWord.h"
#include "estimate/Sections.h"
#include "estimate/Totals.h"
#include "estimate/tools/tests/ToolsFixture.h"
#include "platform/NumText.h"

#include <gtest/gtest.h>

#include <QSet>
#include <random>

using namespace vort::estimate;
using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;

namespace {

const QStringList kMaterials = {"Цемент", "Песок", "Сетка", "Грунт", "Клей", "Шпатлёвка"};

// One randomly built document and the state the edits act on. The hooks made in the constructor
// capture this, so a Walk has to stay at the address where it was built; the test creates a new
// one in place for each seed.
struct Walk {
    ToolsFixture f;
    std::mt19937 rnd;
    TInWord words;
    int nextId = 1;

    explicit Walk(unsigned seed) : rnd(seed)
    {
        // The koef table has to exist before makeDocument inserts coefficients and before the
        // coefficient edit updates one.
        f.smeta.exec(QStringLiteral(
            "CREATE TABLE koef (id INTEGER PRIMARY KEY AUTOINCREMENT, rows TEXT, checked TEXT, title TEXT, "
            "value TEXT, type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, ComboBox TEXT, "
            "EditComment TEXT, CornerButton TEXT, comment TEXT, NumOrProc TEXT);"));
        TToolsHooks h;
        h.SetNumRazdel = [this] { SetNumRazdel(f.grid, f.st); };
        h.Calculated = [this] { recompute(); };
        h.SearchAndWriteResurse = [this](const QString& rec, const QString& np) {
            SearchAndWriteResurse(f.smeta, f.price, f.grid, rec, np);
        };
        h.DeleteDocRows = [this](int top, int bottom) { deleteDocRows(f.smeta, f.price, f.grid, f.st, top, bottom); };
        h.readMaterials = [this] { return readMaterialRows(f.smeta); };
        h.undoMaterials = [this](const QString& ch) { undoMaterialChanges(f.smeta, ch); };
        f.tools = std::make_unique<TRowTools>(f.actions, f.grid, f.st, f.brigade, h);
    }

    // Gives 0 to n-1. The max keeps the modulus from being zero, so pick(0) and pick(1) both give
    // 0, and callers may pass an empty count.
    int pick(int n) { return int(rnd() % unsigned(std::max(1, n))); }
    // pick(100) gives 0 to 99, so chance(30) holds for the thirty values 0 to 29.
    bool chance(int percent) { return pick(100) < percent; }
    // The list must not be empty, since pick(0) still gives index 0. The result refers into the
    // list, so when a temporary list is passed it has to be used within the same expression, as
    // the callers here do.
    template <typename T>
    const T& oneOf(const QList<T>& l) { return l[pick(int(l.size()))]; }

    // Text for a quantity, price, norm or cost part, with the comma as decimal sign. The zero
    // padding matters: draws of 12 and 7 give "12,07", not "12,7". Empty, zero and negative values
    // are drawn too, and three decimals give products that do not end at two places.
    QString number()
    {
        switch (pick(8)) {
        case 0: return QString();
        case 1: return QStringLiteral("0");
        case 2: return QString::number(pick(1000));
        case 3: return QStringLiteral("%1,%2").arg(pick(100)).arg(pick(100), 2, 10, QLatin1Char('0'));
        case 4: return QStringLiteral("%1,%2").arg(pick(10)).arg(pick(1000), 3, 10, QLatin1Char('0'));
        case 5: return QStringLiteral("0,33");
        case 6: return QStringLiteral("-%1,5").arg(pick(20));
        default: return QStringLiteral("%1,1").arg(pick(5000));
        }
    }

    // One work row. All ColCount cells are created empty first, so that the writes by column index
    // below have a place to land.
    QStringList item()
    {
        QStringList r;
        for (int i = 0; i < TDocGrid::ColCount; ++i)
            r << QString();
        r[TDocGrid::ColCode] = QStringLiteral("1-%1").arg(pick(30));
        // About one row in twenty is a work whose name reads like a subtotal caption, so a row's
        // kind cannot be told from its name. The counter keeps the other names distinct, so a
        // misplaced row shows up in the comparison.
        r[TDocGrid::ColName] = chance(5) ? QStringLiteral("Итого по § вписано рукой") : QStringLiteral("Работа %1").arg(nextId++);
        r[TDocGrid::ColUnit] = QStringLiteral("м2");
        r[TDocGrid::ColQty] = number();
        r[TDocGrid::ColPrice] = number();
        if (chance(30)) {
            r[TDocGrid::ColMachine] = number();
            r[TDocGrid::ColMat] = number();
            r[TDocGrid::ColWork] = chance(90) ? number() : QStringLiteral("12,5");
        }
        if (chance(70)) {
            const bool second = chance(30);
            // Ids 1 to 4 can point into either table, so "3" in resurs1 and "3" in resurs2 occur
            // as two different rates in one document.
            r[TDocGrid::ColIdRas] = QString::number(1 + pick(second ? 4 : 8));
            r[TDocGrid::ColNamePrice] = second ? QStringLiteral("resurs2") : QStringLiteral("resurs1");
        }
        // Sums as a file may hold them: as the program writes them, or anything typed.
        if (chance(10))
            r[TDocGrid::ColSum] = oneOf(QStringList{"12,345", "abc", "-7", "", "1e3"});
        return r;
    }

    // Builds the document in the order the data depends on: rows into the grid, resources and
    // coefficients into the databases, then the materials of each rate, numbering and totals. The
    // resources have to be in place before SearchAndWriteResurse looks for them.
    void makeDocument()
    {
        f.st.ComboBoxShablon = chance(25) ? 3 : 0;
        f.st.ComboBox3 = chance(20) ? 1 : 0;
        f.st.RadioGroupNDS = pick(2);
        QVector<QStringList> rows;
        const int sections = pick(5);
        // The loop start is drawn once, so this adds 0 to 3 rows ahead of the first section, rows
        // that belong to no section.
        if (chance(30))
            for (int i = pick(4); i > 0; --i)
                rows << item();
        for (int s = 0; s < sections; ++s) {
            rows << kindRow(QStringLiteral("РАЗДЕЛ 1. Комната %1").arg(s + 1), KindSection);
            for (int p = pick(3); p > 0; --p) {
                rows << kindRow(QStringLiteral("§ 1.1. стены"), KindSub);
                // Some rows are wholly blank, but still have ColCount cells like the others.
                for (int i = pick(6); i > 0; --i)
                    rows << (chance(8) ? QStringList(QVector<QString>(TDocGrid::ColCount)) : item());
                // One subtotal in ten is left out, so a sub-heading may be followed directly by
                // another heading, by plain rows or by the section total.
                if (chance(90))
                    rows << kindRow(QString(), KindSubTotal);
            }
            for (int i = pick(4); i > 0; --i)
                rows << item();
            // A section followed by another one is always closed by its total; only the last may
            // stay open, in about 30 of 100 documents, which gives LastSectionClosed both cases to
            // tell apart.
            if (s + 1 < sections || chance(70))
                rows << kindRow(QString(), KindSectionTotal);
        }
        // With no sections and no leading rows the document would be empty, and dataRow would then
        // name a row that does not exist.
        if (rows.isEmpty())
            rows << item();
        fillGrid(f.grid, rows);
        // About four works in five go through the same step as a finished quantity edit. The rest
        // go on with the cells item() gave them, odd sums included.
        for (int r = TDocGrid::FirstDataRow; r < f.grid.rowCount(); ++r)
            if (f.grid.isWork(r) && chance(80))
                editCellDone(f.grid, f.st, TDocGrid::ColQty, r);

        // Each of the ids 1 to 8 gets 0 to 3 resources in both tables. A rate may thus have none,
        // may name one material twice, and may share a material with other rates.
        for (const char* t : {"resurs1", "resurs2"})
            for (int ras = 1; ras <= 8; ++ras)
                for (int k = pick(4); k > 0; --k)
                    f.price.exec(QStringLiteral("INSERT INTO %1 (name, edizm, cena, ras, norma) VALUES (?, 'кг', ?, ?, ?)")
                                     .arg(QLatin1String(t)),
                                 {chance(10) ? QString() : oneOf(kMaterials), number(), QString::number(ras), number()});
        // Sometimes a material is listed before any rate has been searched, so the search also
        // meets a row it did not write itself.
        if (chance(30))
            f.smeta.exec(QStringLiteral("INSERT INTO materials (namemat, kolvo, price, note) VALUES (?, ?, ?, 'z')"),
                         {oneOf(kMaterials), number(), number()});
        const QStringList titles = {"Удорожание", "Скидка", "Районный", "Накладные расходы", "НДС, %"};
        // Between 0 and 5 coefficients with values from "0,5" to "29,5". Titles may repeat, and
        // about one in five starts with checked set to "0".
        for (int k = pick(6); k > 0; --k)
            f.smeta.exec(QStringLiteral("INSERT INTO koef (checked, title, value, type, actionn, NumOrProc, radio) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {chance(80) ? "-1" : "0", oneOf(titles), QString::number(pick(30)) + QStringLiteral(",5"),
                          QString::number(pick(3)), chance(50) ? "inc" : "dec", chance(70) ? "proc" : "num",
                          QString::number(pick(2))});

        // As a document is opened: every rate's materials, then the totals.
        for (const auto& [ras, table] : rates())
            SearchAndWriteResurse(f.smeta, f.price, f.grid, ras, table);
        SetNumRazdel(f.grid, f.st);
        recompute();
    }

    // The distinct rates of the document in order of first appearance. The id alone does not
    // identify a rate, so the pair of id and table is compared: "1" with resurs1 and "1" with
    // resurs2 give two entries. Rows without an id or with a name that is no resource table are
    // skipped.
    QVector<QPair<QString, QString>> rates() const
    {
        QVector<QPair<QString, QString>> out;
        for (int r = TDocGrid::FirstDataRow; r < f.grid.rowCount(); ++r) {
            const QPair<QString, QString> k{f.grid.cell(TDocGrid::ColIdRas, r), f.grid.cell(TDocGrid::ColNamePrice, r)};
            if (!k.first.isEmpty() && isResourceTable(k.second) && !out.contains(k))
                out << k;
        }
        return out;
    }

    // Calculated2 runs before Calculated1, and the reference side of compareWithWholeRecompute
    // keeps that order; the two must be changed together or the comparison no longer sets like
    // against like.
    void recompute()
    {
        Calculated2(f.smeta, f.smeta, f.grid, f.st);
        Calculated1(f.grid, f.smeta, f.st, words);
    }

    int dataRow() { return TDocGrid::FirstDataRow + pick(f.grid.dataRowCount()); }

    // A cell edit as the grid finishes it, then what the window runs.
    void editCell(int col)
    {
        const int r = dataRow();
        // A refused cell leaves the document as it was, yet edit() still returns the name of the
        // edit it tried.
        if (!canEditCell(f.grid, col, r))
            return;
        f.grid.setCell(col, r, col == TDocGrid::ColName ? QStringLiteral("Правка %1").arg(nextId++) : number());
        const EditDone done = editCellDone(f.grid, f.st, col, r);
        // The edit itself reports whether its rate's materials have to be written again. That
        // happens before recompute, which reads the same smeta database.
        if (done.resources)
            SearchAndWriteResurse(f.smeta, f.price, f.grid, done.recRas, done.namePrice);
        recompute();
    }

    // Makes one random edit and returns its name for the failure message. Of the fourteen equally
    // likely draws three change a quantity directly, and the norm and rate edits finish with a
    // quantity edit as well. Deleting and undoing do not call recompute here;
    // compareWithWholeRecompute numbers and recomputes before it compares.
    QString edit()
    {
        switch (pick(14)) {
        case 0:
        case 1:
        case 2:
            editCell(TDocGrid::ColQty);
            return QStringLiteral("quantity");
        case 3:
            editCell(TDocGrid::ColPrice);
            return QStringLiteral("price");
        case 4:
            editCell(oneOf(QList<int>{TDocGrid::ColMat, TDocGrid::ColWork, TDocGrid::ColMachine}));
            return QStringLiteral("cost part");
        case 5:
            editCell(TDocGrid::ColName);
            return QStringLiteral("name");
        case 6: {
            // A coefficient changed on the panel.
            f.smeta.exec(QStringLiteral("UPDATE koef SET value=?, checked=? WHERE id=(SELECT id FROM koef ORDER BY "
                                        "random() LIMIT 1)"),
                         {QString::number(pick(40)), chance(70) ? "-1" : "0"});
            recompute();
            return QStringLiteral("coefficient");
        }
        case 7: {
            // The row commands take no row argument; they find their place through CurDocRow, so
            // it has to be set before the command runs.
            f.st.CurDocRow = dataRow();
            f.tools->runRowCommand([&] { ToolInsertRowDoc(f.grid, f.st); });
            recompute();
            return QStringLiteral("insert row");
        }
        case 8: {
            f.st.CurDocRow = dataRow();
            // Drawn at random so that the section commands start from either mode. The comparison
            // later checks that both sides end with the same mode.
            f.st.AddModeSection = chance(50);
            f.tools->runRowCommand([&] {
                if (chance(60))
                    ToolAddRazdel(f.grid, f.st);
                else
                    ToolEndRazdel(f.grid, f.st);
            });
            recompute();
            return QStringLiteral("section");
        }
        case 9: {
            const int top = dataRow();
            // Deletes one to three rows, cut off at the last row: with lastRow 10 and top 9, a
            // draw of 2 asks for 11 and gets 10.
            const int bottom = std::min(f.grid.lastRow(), top + pick(3));
            f.st.CurDocRow = top;
            f.tools->deleteRows(top, bottom);
            return QStringLiteral("delete rows");
        }
        case 10: {
            const int from = dataRow(), to = dataRow();
            if (!canDragRow(f.grid, from))
                return QStringLiteral("nothing");
            // The tools are told before the grid changes and again after it, so the move has to
            // stay between these two calls. Only the source row is checked; the target may be any
            // data row, even the same one.
            f.tools->rowMoveStarting();
            f.grid.moveRow(from, to);
            f.tools->rowMoved(from, to);
            SetNumRazdel(f.grid, f.st);
            recompute();
            return QStringLiteral("move row");
        }
        case 11:
            f.tools->undo();
            return QStringLiteral("undo");
        case 12: {
            // A rate's norm changed in its list, then a quantity of that rate edited.
            f.price.exec(QStringLiteral("UPDATE resurs1 SET norma=? WHERE id=(SELECT id FROM resurs1 ORDER BY "
                                        "random() LIMIT 1)"),
                         {number()});
            editCell(TDocGrid::ColQty);
            return QStringLiteral("norm");
        }
        default: {
            // A row's rate replaced by another one.
            const int r = dataRow();
            if (!f.grid.isWork(r))
                return QStringLiteral("nothing");
            // The cells are written directly, without the steps of a finished edit. The quantity
            // edit that follows draws its own row, so the materials of the new rate may be
            // searched only by a later edit.
            f.grid.setCell(TDocGrid::ColIdRas, r, QString::number(1 + pick(8)));
            f.grid.setCell(TDocGrid::ColNamePrice, r, chance(50) ? QStringLiteral("resurs1") : QStringLiteral("resurs2"));
            editCell(TDocGrid::ColQty);
            return QStringLiteral("rate");
        }
        }
    }

    // The same document worked out from nothing beside the kept figures.
    void compareWithWholeRecompute(const QString& where)
    {
        // Numbering first on both sides, as the window runs it after most edits.
        SetNumRazdel(f.grid, f.st);
        recompute();
        TDocGrid ref = f.grid;  // a copy starts without kept figures
        // Cells and state are copied only after the walked document has been numbered and
        // recomputed. Both sides then start from equal input, and a difference below comes from
        // the figures kept between edits.
        TDocState rst = f.st;
        TInWord refWords = words;  // the words are rebuilt only when the amount changes
        SetNumRazdel(ref, rst);
        Calculated2(f.smeta, f.smeta, ref, rst);
        Calculated1(ref, f.smeta, rst, refWords);
        // The row counts must agree before rows are compared by index. A failed ASSERT leaves only
        // this method, which is why the test checks for failures itself after each step.
        ASSERT_EQ(ref.rowCount(), f.grid.rowCount()) << where.toStdString();
        for (int r = 0; r < ref.rowCount(); ++r)
            ASSERT_EQ(ref.row(r), f.grid.row(r)) << where.toStdString() << ", row " << r;
        // Compares without a tolerance: kept and fresh figures have to be the same long double,
        // down to the last bit. The message prints them as double, so two values that differ only
        // beyond that precision can look alike.
        const auto exact = [&](long double a, long double b, const char* what) {
            EXPECT_TRUE(a == b) << where.toStdString() << ": " << what << " " << double(a) << " vs " << double(b);
        };
        exact(f.st.documentTotal, rst.documentTotal, "document total");
        exact(f.st.materialsTotal, rst.materialsTotal, "materials total");
        exact(f.st.worksTotal, rst.worksTotal, "works total");
        exact(f.st.MatBase, rst.MatBase, "materials base");
        exact(f.st.MatInc, rst.MatInc, "materials increase");
        exact(f.st.MatDec, rst.MatDec, "materials decrease");
        exact(f.st.SummaNDS, rst.SummaNDS, "VAT");
        EXPECT_EQ(f.st.SummaWord, rst.SummaWord) << where.toStdString();
        EXPECT_EQ(f.st.AddModeSection, rst.AddModeSection) << where.toStdString();
        EXPECT_EQ(f.st.LastSectionClosed, rst.LastSectionClosed) << where.toStdString();
        // What every rate of the document consumes, from the kept quantities and from nothing.
        for (const auto& [ras, table] : rates()) {
            // rates() reads the walked grid, but its rates hold for the reference too, since all
            // rows were found equal above.
            const QVector<MaterialNeed> kept = materialNeeds(f.price, f.grid, ras, table);
            const QVector<MaterialNeed> fresh = materialNeeds(f.price, ref, ras, table);
            ASSERT_EQ(kept.size(), fresh.size()) << where.toStdString();
            for (int i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(kept[i].resource.name, fresh[i].resource.name);
                exact(kept[i].need, fresh[i].need, "material need");
            }
        }
    }
};

} // namespace

TEST(FiguresWalk, KeptFiguresEqualWholeRecomputeAfterEveryEdit)
{
    // A new document for each seed, with up to 100 edits on top of one another, so a kept figure
    // that goes stale early can still surface many steps later.
    for (unsigned seed = 1; seed <= 24; ++seed) {
        Walk w(seed);
        w.makeDocument();
        w.compareWithWholeRecompute(QStringLiteral("seed %1, opened").arg(seed));
        for (int step = 0; step < 100; ++step) {
            const QString what = w.edit();
            // Now and then the materials are looked at only after several edits.
            if (w.chance(70))
                w.compareWithWholeRecompute(QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(step).arg(what));
            // Stops at the first step that fails, because later steps build on the same wrong
            // figures and would only repeat it. The message names the seed, the step and the edit.
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
                return;
        }
    }
}
