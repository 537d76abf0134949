// Fitting over a real document: the total the engine fits against must be the one the window
// shows after the fitted quantities are written and the totals run.
#include "estimate/tools/SummaFitDoc.h"

#include "estimate/tests/DbFixture.h"
#include "platform/FileUtil.h"
#include "estimate/GridEdit.h"
#include "estimate/InWord.h"
#include "estimate/tools/tests/ToolsFixture.h"
#include "estimate/Totals.h"
#include "platform/NumText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vort::estimate::tools;
using namespace vort::estimate::tools::test;
namespace nt = vort::numtext;

namespace {

QStringList row(const QString& name, const QString& unit, const QString& qty, const QString& price)
{
    QStringList r = itemRow(QStringLiteral("1-1"), name, qty, price);
    r[TDocGrid::ColUnit] = unit;
    return r;
}

// A small document ready to be fitted. Grid row 2 is the heading, rows 3 to 5 are works and row 6
// is the section total; the tests address them by these numbers. b.smeta stands for both bases
// that the calculation takes.
struct FitDoc {
    DocBases b;
    TDocGrid g;
    TDocState st;
    TInWord words;

    FitDoc()
    {
        st.TabSheet1Caption = QStringLiteral("Смета.sim");
        fillGrid(g, {kindRow(QStringLiteral("РАЗДЕЛ 1. Стены"), QStringLiteral("br")),
                     row(QStringLiteral("Окраска"), QStringLiteral("м2"), QStringLiteral("10"), QStringLiteral("100")),
                     row(QStringLiteral("Розетки"), QStringLiteral("шт."), QStringLiteral("3"), QStringLiteral("250")),
                     row(QStringLiteral("Плинтус"), QStringLiteral("м/п"), QStringLiteral("12,5"), QStringLiteral("37,4")),
                     kindRow(QStringLiteral("Итого по разделу 1"), QStringLiteral("ir"))});
        b.material(QStringLiteral("Краска"), QStringLiteral("20"), QStringLiteral("15,5"));
        b.material(QStringLiteral("Рамки"), QStringLiteral("4"), QStringLiteral("120"));
        b.material(QStringLiteral("Плитка заказчика"), QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("z"));
        // The material() calls pass no unit, so the units that the ignore lists are matched
        // against are written afterwards.
        b.smeta.exec(QStringLiteral("UPDATE materials SET edizm='кг' WHERE namemat='Краска'"));
        b.smeta.exec(QStringLiteral("UPDATE materials SET edizm='шт.' WHERE namemat='Рамки'"));
        b.koef(QStringLiteral("Районный"), QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("inc"));
        b.koef(QStringLiteral("Удорожание"), QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("inc"));
        b.koef(QStringLiteral("Накладные расходы"), QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("inc"));
        b.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
               QStringLiteral("proc"), QStringLiteral("0"));
        calc();
    }
    // Has to run again after a change of quantities or layout, because st.documentTotal does not
    // follow the grid and the base by itself.
    void calc()
    {
        vort::estimate::Calculated2(b.smeta, b.smeta, g, st);
        vort::estimate::Calculated1(g, b.smeta, st, words);
    }
    QString kolvo(const QString& name)
    {
        return b.smeta.scalar(QStringLiteral("SELECT kolvo FROM materials WHERE namemat=?"), {name}).toString();
    }
};

} // namespace

TEST(SummaFitDoc, FittedTotalIsTheTotalTheDocumentShows)
{
    struct Case {
        bool works, mats;
        long double add;  // wanted = total + add
    };
    // One hundredth of the row priced at 100 adds at least 1.00, far more than the additions of
    // 0.01 and 0.05, so the checks ask for a total at or above the wanted sum and not for an exact
    // hit.
    const Case cases[] = {{true, false, 200}, {true, true, 0.01L}, {false, true, 333.33L}, {true, true, 12345.67L},
                          {true, false, 0.05L}};
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.add));
        FitDoc d;
        const long double before = d.st.documentTotal;
        ASSERT_GT(before, 0);
        TFitDocument doc = fitDocument(d.g, d.st, d.b.smeta, d.b.smeta);
        // The section heading at row 2 and its total at row 6 must not be taken for works.
        ASSERT_EQ(doc.workRows, (QVector<int>{3, 4, 5}));
        // Quantities go in the order of workRows and of the materials. With the original ones the
        // fitting total must equal the document's exactly, or the fit would start from a wrong
        // sum.
        EXPECT_EQ(doc.total({10, 3, 12.5L}, {20, 4, 5}), before);
        doc.input.fitWorks = c.works;
        doc.input.fitMaterials = c.mats;
        doc.input.ignoreWorks = {QStringLiteral("шт."), QStringLiteral("к-т")};
        doc.input.ignoreMaterials = {QStringLiteral("шт.")};
        // Rounded because adding binary fractions can leave a tail beyond the cents.
        doc.input.wanted = nt::roundTo(before + c.add, 2);
        const TFitResult r = FitSum(doc.input, doc.total);
        ASSERT_EQ(r.status, TFitResult::Fitted);
        EXPECT_GE(r.total, doc.input.wanted);

        // applyFit() puts the quantities into the grid and the base, and calc() derives the total
        // from what was stored there. Comparing formatted text checks the decimals a user sees.
        applyFit(d.g, d.st, d.b.smeta, doc, r);
        d.calc();
        EXPECT_EQ(nt::fmt(d.st.documentTotal), nt::fmt(r.total));
        // Whole units and the customer's material keep their quantities.
        EXPECT_EQ(d.g.cell(TDocGrid::ColQty, 4), QStringLiteral("3"));
        EXPECT_EQ(d.kolvo(QStringLiteral("Рамки")), QStringLiteral("4"));
        EXPECT_EQ(d.kolvo(QStringLiteral("Плитка заказчика")), QStringLiteral("5"));
        // A small addition can be met by another row alone, so row 3 is expected to change only
        // after a large one.
        if (c.works && c.add > 100)
            EXPECT_NE(d.g.cell(TDocGrid::ColQty, 3), QStringLiteral("10"));
        if (!c.mats)
            EXPECT_EQ(d.kolvo(QStringLiteral("Краска")), QStringLiteral("20"));
        // A written row reads as the grid writes an edited quantity.
        const QString q = d.g.cell(TDocGrid::ColQty, 5);
        // The row sum must come from the quantity as it stands in the cell, after rounding, and
        // not from a more precise fitted value.
        EXPECT_EQ(d.g.cell(TDocGrid::ColSum, 5), nt::fmt(nt::toNum(q) * 37.4L));
    }
}

TEST(SummaFitDoc, LayoutWithCostPartsTakesMaterialsFromTheRows)
{
    FitDoc d;
    d.st.layout = DocLayout::MaterialsInRows;  // "Zadavaridazeduv": materials are the rows' material parts
    // The parts 0 + 30 + 70 make up the row price of 100. The edit handler runs once the cells are
    // filled, so that the row is worked out from the new values.
    for (int r : {3, 5}) {
        d.g.setCell(TDocGrid::ColMachine, r, QStringLiteral("0"));
        d.g.setCell(TDocGrid::ColMat, r, QStringLiteral("30"));
        d.g.setCell(TDocGrid::ColWork, r, QStringLiteral("70"));
        d.g.setCell(TDocGrid::ColTotal, r, QStringLiteral("100,00"));
        d.g.setCell(TDocGrid::ColPrice, r, QStringLiteral("100,00"));
        vort::estimate::editCellDone(d.g, d.st, TDocGrid::ColQty, r);
    }
    // The constructor computed the totals under the default layout, so they are computed again
    // before the fit reads them.
    d.calc();
    TFitDocument doc = fitDocument(d.g, d.st, d.b.smeta, d.b.smeta);
    // The base still holds three materials, but in this layout none of them is offered for
    // fitting.
    EXPECT_TRUE(doc.input.materials.isEmpty());
    doc.input.wanted = nt::roundTo(d.st.documentTotal * 1.37L, 2);
    const TFitResult r = FitSum(doc.input, doc.total);
    ASSERT_EQ(r.status, TFitResult::Fitted);
    applyFit(d.g, d.st, d.b.smeta, doc, r);
    d.calc();
    EXPECT_EQ(nt::fmt(d.st.documentTotal), nt::fmt(r.total));
    EXPECT_GE(r.total, doc.input.wanted);
}

TEST(SummaFitDoc, BackupIsAUniqueCopyThatGoesBackOverTheWorkingBase)
{
    vort::test::TempDir dir;
    const QString working = dir.file(QStringLiteral("Sp/smeta.db"));
    QDir().mkpath(QFileInfo(working).absolutePath());
    {
        // The inner scope closes the file and so flushes it before it is copied.
        QFile f(working);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("saved");
    }
    const QString temp = dir.file(QStringLiteral("Temp"));
    const QString a = backupWorkingBase(working, temp);
    const QString b = backupWorkingBase(working, temp);
    // Two backups of the same file made one after the other get different names, so the second
    // cannot overwrite the first.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(temp + QLatin1Char('/')));
    EXPECT_EQ(vort::fileutil::readAll(a), QByteArray("saved"));
    {
        QFile f(working);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("fitted");
    }
    restoreWorkingBase(a, working);
    EXPECT_EQ(vort::fileutil::readAll(working), QByteArray("saved"));
    EXPECT_FALSE(QFileInfo::exists(a));
    // Nothing of the atomic copy is left beside the base or in the folder of backups.
    EXPECT_EQ(QDir(QFileInfo(working).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("smeta.db")});
    // Backup b is the one left: restoring from a uses up a alone.
    EXPECT_EQ(QDir(temp).entryList(QDir::Files).size(), 1);
}
