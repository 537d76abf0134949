#include "SheetWriter.h"
#include "Templates.h"
#include "TestSupport.h"
#include "WriterFixture.h"

#include "NumText.h"
#include "Services.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vort;
using namespace vort::writers;
using namespace vort::sheet;

namespace {

// Runs the writer on the layout's template and recalculates the sheet.
std::unique_ptr<TFrameExcel> write(TestDoc& d, ScriptedMessages& msgs)
{
    d.recompute();
    auto src = d.sources();
    auto fx = std::make_unique<TFrameExcel>(buildTemplate(src.header.layout));
    fx->ExportExcel(src, msgs);
    fx->XSS.recalculate();
    return fx;
}

double cellValue(TFrameExcel& fx, const QString& ref)
{
    int c = 0, r = 0;
    EXPECT_TRUE(parseCellName(ref, c, r)) << ref.toStdString();
    return fx.XSS.sheet(0).number(c, r);
}

// Finds the first cell whose text (trimmed) equals `text`; false when none.
bool findText(const Sheet& s, const QString& text, int& col, int& row)
{
    for (int r = 0; r <= s.lastUsedRow(); ++r)
        for (int c = 0; c < 12; ++c)
            if (s.text(c, r).trimmed() == text) {
                col = c;
                row = r;
                return true;
            }
    return false;
}

void sectionedDoc(TestDoc& d)
{
    d.section(QStringLiteral("1. Стены"));
    d.work(QStringLiteral("Кладка кирпича"), QStringLiteral("12,5"), QStringLiteral("800"));
    d.sub(QStringLiteral("1.1 Отделка"));
    d.work(QStringLiteral("Штукатурка стен"), QStringLiteral("40"), QStringLiteral("350,5"));
    d.work(QStringLiteral("Шпаклёвка"), QStringLiteral("40"), QStringLiteral("120"));
    d.subTotal(QStringLiteral("1.1 Отделка"));
    d.sectionTotal(QStringLiteral("1. Стены"));
    d.section(QStringLiteral("2. Полы"));
    d.work(QStringLiteral("Стяжка пола"), QStringLiteral("30"), QStringLiteral("450"));
    d.sectionTotal(QStringLiteral("2. Полы"));
}

} // namespace

TEST(AutoHeightRow, ThreeLinesOfElevenPointGiveFiftySevenPixels)
{
    TFrameExcel fx(Workbook{});
    Sheet& s = fx.XSS.sheet(0);
    s.setColumnWidthPx(0, 60);
    s.setFontSize({0, 0, 0, 1}, 11);
    const double before = s.rowHeightPx(1);
    s.setText(0, 1, QStringLiteral("Да"));
    fx.AutoHeightRow(0, 0, 1);
    EXPECT_EQ(s.rowHeightPx(1), before);  // one line: unchanged

    // Find a text that wraps to exactly three lines at this width.
    QString text;
    for (int words = 2; words < 40; ++words) {
        text = QStringLiteral("слово ").repeated(words).trimmed();
        if (TFrameExcel::wrappedLines(text, s.style(0, 0).fontName, 11, 61) == 3)
            break;
    }
    ASSERT_EQ(TFrameExcel::wrappedLines(text, s.style(0, 0).fontName, 11, 61), 3);
    s.setText(0, 0, text);
    fx.AutoHeightRow(0, 0, 0);
    EXPECT_EQ(s.rowHeightPx(0), 57);
}

TEST(Layout0, SectionsAndSubSectionsAreCountedOnce)
{
    test::TempDir dir;
    TestDoc d(dir.path());
    sectionedDoc(d);
    ScriptedMessages msgs;
    auto fx = write(d, msgs);
    ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
    ASSERT_FALSE(fx->grandTotalCell.isEmpty());
    EXPECT_NEAR(cellValue(*fx, fx->grandTotalCell), double(d.st.Edit5), 0.005);
}
