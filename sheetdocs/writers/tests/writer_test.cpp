#include "SheetWriter.h"
#include "Templates.h"
#include "TestSupport.h"
#include "WriterFixture.h"

#include "NumText.h"
#include "Services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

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

namespace {

struct Scenario {
    const char* name;
    std::function<void(TestDoc&)> build;
    // Layouts (bit per layout) and kinds (bit per kind) where the sheet keeps its own total.
    std::function<bool(int layout, int kind)> differs;
};

void plainRows(TestDoc& d)
{
    d.work(QStringLiteral("Демонтаж перегородок"), QStringLiteral("6"), QStringLiteral("420"), QStringLiteral("20"));
    d.work(QStringLiteral("Монтаж гипсокартона"), QStringLiteral("18,5"), QStringLiteral("610,4"),
           QStringLiteral("150"));
    d.work(QStringLiteral("Грунтовка"), QStringLiteral("36"), QStringLiteral("45"), QStringLiteral("5,5"));
}

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> list{
        {"sections and sub-sections", [](TestDoc& d) { sectionedDoc(d); }, [](int, int) { return false; }},
        {"no sections", [](TestDoc& d) { plainRows(d); },
         // layout 3 takes the materials out of the work amount only for estimates
         [](int layout, int kind) { return layout == 3 && kind == 1; }},
        {"coefficients of every group and action",
         [](TestDoc& d) {
             sectionedDoc(d);
             d.koef(QStringLiteral("Зимнее удорожание"), QStringLiteral("10"), "0", "inc", "proc");
             d.koef(QStringLiteral("Стеснённость"), QStringLiteral("1,15"), "0", "inc", "num");
             d.koef(QStringLiteral("Скидка"), QStringLiteral("5"), "0", "dec", "proc");
             d.koef(QStringLiteral("Понижающий"), QStringLiteral("1,02"), "0", "dec", "num");
             d.koef(QStringLiteral("Налог"), QStringLiteral("6"), "0", "в т.ч.", "proc");
             d.koef(QStringLiteral("Общая скидка"), QStringLiteral("3"), "1", "dec", "proc");
             d.koef(QStringLiteral("Срочность"), QStringLiteral("1,1"), "1", "inc", "num");
             d.koef(QStringLiteral("Прибыль"), QStringLiteral("4,5"), "1", "в т.ч.", "proc");
             d.koef(QStringLiteral("Накладные расходы, %"), QStringLiteral("12"), "1", "inc", "num");
             d.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), "1", "inc", "proc", "0");
         },
         [](int, int) { return false; }},
        {"VAT included",
         [](TestDoc& d) {
             plainRows(d);
             d.koef(QStringLiteral("Накладные расходы"), QStringLiteral("10"), "1", "inc", "proc");
             d.koef(QStringLiteral("НДС"), QStringLiteral("20"), "1", "inc", "proc", "1");
         },
         [](int layout, int kind) { return layout == 3 && kind == 1; }},
        {"extras",
         [](TestDoc& d) {
             sectionedDoc(d);
             TExtras x;
             x.EditAvans = QStringLiteral("1000");
             x.EditKomAva = QStringLiteral("наличными");
             x.EditPodTonn = QStringLiteral("2");
             x.EditPodCena = QStringLiteral("150");
             x.EditPodEtazh = QStringLiteral("3");
             x.EditPodem = QStringLiteral("900");
             x.EditCheki = QStringLiteral("1000");
             x.CheckBoxCheckBoxZakupkaAuto = true;
             x.EditZakupka = QStringLiteral("50");
             x.EditPrihod = QStringLiteral("10000");
             x.EditDostavka = QStringLiteral("500");
             x.EditZarplata = QStringLiteral("3000");
             x.EditProchii = QStringLiteral("500");
             x.CheckBoxOstatok = true;
             d.extras = x;
         },
         // the extras rows are carried by layout 0 only
         [](int layout, int) { return layout != 0; }},
        {"materials",
         [](TestDoc& d) {
             sectionedDoc(d);
             d.material(QStringLiteral("Кирпич М150"), QStringLiteral("500"), QStringLiteral("18,5"));
             d.material(QStringLiteral("Цемент"), QStringLiteral("10"), QStringLiteral("420"));
             d.material(QStringLiteral("Плитка заказчика"), QStringLiteral("20"), QStringLiteral("900"), true);
             d.koef(QStringLiteral("Доставка материалов"), QStringLiteral("5"), "2", "inc", "proc");
             d.koef(QStringLiteral("Накладные расходы"), QStringLiteral("10"), "1", "inc", "proc");
         },
         // layouts 1 and 2 are estimate forms: they always add the materials
         [](int layout, int kind) { return kind == 1 && (layout == 1 || layout == 2); }},
    };
    return list;
}

} // namespace

class SheetTotal : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(SheetTotal, GrandTotalMatchesTheDocumentTotal)
{
    const auto [layout, kind] = GetParam();
    for (const Scenario& sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setLayout(layout);
        d.setKind(kind);
        d.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
        d.header.ComboBoxPodryad = QStringLiteral("ИП Иванов");
        sc.build(d);
        ScriptedMessages msgs;
        auto fx = write(d, msgs);
        ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
        ASSERT_FALSE(fx->grandTotalCell.isEmpty());
        const double sheetTotal = cellValue(*fx, fx->grandTotalCell);
        if (sc.differs(layout, kind))
            continue;
        EXPECT_NEAR(sheetTotal, double(d.st.Edit5), 0.005) << "total in " << fx->grandTotalCell.toStdString();
        if (layout == 0) {
            // the title block repeats the total
            int c = 0, r = 0;
            ASSERT_TRUE(findText(fx->XSS.sheet(0), d.st.Edit5Label, c, r));
            EXPECT_NEAR(fx->XSS.sheet(0).number(8, r), double(d.st.Edit5), 0.005);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LayoutsAndKinds, SheetTotal,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Values(0, 1)));
