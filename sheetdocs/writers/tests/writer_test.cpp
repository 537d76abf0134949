/*
 * Writes small documents into workbooks and checks cells, formulas and totals after a
 * recalculation. A TestDoc collects rows, coefficients, materials and extras, its sources go to
 * TFrameExcel::ExportExcel, and the sheet's own formulas are then compared with the total that the
 * document computed separately. Most tests go through write(); those that need a failing value or
 * the KS2 tail call the writer directly. Row and column indexes in the code are 0-based, while
 * references in formulas are 1-based, so an index gets + 1 before it enters a reference.
 */
#include "sheetdocs/writers/SheetWriter.h"
#include "parties/PartyStore.h"
#include "workbook/SheetPages.h"
#include "sheetdocs/writers/Templates.h"
#include "platform/tests/TestSupport.h"
#include "sheetdocs/writers/tests/WriterFixture.h"

#include "platform/NumText.h"
#include "platform/Services.h"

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
    // The totals must be up to date before the sources are taken, and the layout must already be
    // set, since it picks the template. Coefficients, extras and settings also have to be in the
    // document before this call.
    d.recompute();
    auto src = d.sources();
    auto fx = std::make_unique<TFrameExcel>(buildTemplate(src.header.layout));
    fx->ExportExcel(src, msgs);
    // The writer leaves formulas in the cells; without this step the tests could not read their
    // numbers.
    fx->XSS.recalculate();
    return fx;
}

double cellValue(TFrameExcel& fx, const QString& ref)
{
    // A name that cannot be parsed is reported as a failure, not thrown, and the function still
    // goes on to return a number. Callers therefore assert first that the name is not empty.
    int c = 0, r = 0;
    EXPECT_TRUE(parseCellName(ref, c, r)) << ref.toStdString();
    return fx.XSS.sheet(0).number(c, r);
}

// Finds the first cell whose text (trimmed) equals `text`; false when none.
bool findText(const Sheet& s, const QString& text, int& col, int& row)
{
    // Searches row by row and looks at columns A to L, so with equal texts the upper row wins.
    // `col` and `row` stay untouched when nothing is found.
    for (int r = 0; r <= s.lastUsedRow(); ++r)
        for (int c = 0; c < 12; ++c)
            if (s.text(c, r).trimmed() == text) {
                col = c;
                row = r;
                return true;
            }
    return false;
}

// The amounts are 10000, 14020, 4800 and 13500. The sub-section gives 18820, section 1 gives
// 28820, section 2 gives 13500 and all works give 42320. The ten rows mix a work outside a
// sub-section, a sub-section and a section without one, so a total counted twice shows up at once.
// Other tests rely on the exact number and order of these rows.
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
    // Both rows share the narrow column and the font size, so the number of lines is the one thing
    // that differs between them.
    s.setColumnWidthPx(0, 60);
    s.setFontSize({0, 0, 0, 1}, 11);
    const double before = s.rowHeightPx(1);
    s.setText(0, 1, QStringLiteral("Да"));
    fx.AutoHeightRow(0, 0, 1);
    EXPECT_EQ(s.rowHeightPx(1), before);  // one line: unchanged

    // Find a text that wraps to exactly three lines at this width.
    QString text;
    // How many words fit depends on the font of the machine, so the text is searched for and not
    // fixed. The factor 0.75 turns pixels into points at 96 dpi: 60 px are 45 pt.
    for (int words = 2; words < 40; ++words) {
        text = QStringLiteral("слово ").repeated(words).trimmed();
        if (vort::sheet::wrapCellText(text, s.style(0, 0), s.columnWidthPx(0) * 0.75).lines.size() == 3)
            break;
    }
    // The loop may also run out without a match, so the three lines are confirmed before the
    // height is judged.
    ASSERT_EQ(vort::sheet::wrapCellText(text, s.style(0, 0), s.columnWidthPx(0) * 0.75).lines.size(), 3u);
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
    // An empty name means that the writer never reached its grand total, so this is checked before
    // the name is used as a reference.
    ASSERT_FALSE(fx->grandTotalCell.isEmpty());
    EXPECT_NEAR(cellValue(*fx, fx->grandTotalCell), double(d.st.documentTotal), 0.005);
}

namespace {

// One kind of document content. `build` fills a fresh document, and `differs` names the pairs of
// layout and kind for which the sheet's total is expected not to equal the document's.
struct Scenario {
    const char* name;
    std::function<void(TestDoc&)> build;
    // Layouts (bit per layout) and kinds (bit per kind) where the sheet keeps its own total.
    std::function<bool(int layout, int kind)> differs;
};

// Work rows without headings or totals: 6 x 420 = 2520, 18,5 x 610,4 = 11292,4 and 36 x 45 = 1620,
// together 15432,4.
void plainRows(TestDoc& d)
{
    d.work(QStringLiteral("Демонтаж перегородок"), QStringLiteral("6"), QStringLiteral("420"), QStringLiteral("20"));
    d.work(QStringLiteral("Монтаж гипсокартона"), QStringLiteral("18,5"), QStringLiteral("610,4"),
           QStringLiteral("150"));
    d.work(QStringLiteral("Грунтовка"), QStringLiteral("36"), QStringLiteral("45"), QStringLiteral("5,5"));
}

// Built once and shared by all parameter runs. That is fine because a builder changes only the
// document handed to it.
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
             // After name and value come the group, the action and the way the value is read:
             // "proc" is a percentage, "num" a factor. An increase of 10 "proc" thus adds a tenth,
             // and 1,15 "num" multiplies by 1.15. The order of the calls matters to the labels and
             // formulas, as a coefficient row refers to the result before it.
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
             // No page derives anything here, so the dependent fields are given ready and
             // consistent: lifting 900 is 2 x 150 x 3, the purchase 50 is 5 % of the receipts of
             // 1000.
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
             // The last argument marks the material as the customer's own; such rows go under a
             // separate heading on the sheet.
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

// Eight runs, four layouts by two kinds, each over the six scenarios. The third kind, 2, is left
// to the KS2Tail test, which calls its writer part directly.
TEST_P(SheetTotal, GrandTotalMatchesTheDocumentTotal)
{
    const auto [layout, kind] = GetParam();
    for (const Scenario& sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        // Folder and document are new for each scenario, so rows and coefficients cannot leak from
        // one into the next.
        test::TempDir dir;
        TestDoc d(dir.path());
        // Layout and kind are set before the rows are built and before write() picks the template
        // by the layout.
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
        // A listed exception must differ by more than the tolerance. When a change makes such a
        // layout agree with the document, this fails and the scenario's predicate has to be
        // updated with it.
        if (sc.differs(layout, kind)) {
            // the named cases really differ: the sheet keeps its own way
            EXPECT_GT(std::fabs(sheetTotal - double(d.st.documentTotal)), 0.005);
            continue;
        }
        EXPECT_NEAR(sheetTotal, double(d.st.documentTotal), 0.005) << "total in " << fx->grandTotalCell.toStdString();
        if (layout == 0) {
            // the title block repeats the total
            int c = 0, r = 0;
            ASSERT_TRUE(findText(fx->XSS.sheet(0), d.st.documentTotalLabel, c, r));
            EXPECT_NEAR(fx->XSS.sheet(0).number(8, r), double(d.st.documentTotal), 0.005);
        }
    }
}

// The first list is the layout and the second the kind, in the order in which GetParam() is
// unpacked.
INSTANTIATE_TEST_SUITE_P(LayoutsAndKinds, SheetTotal,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Values(0, 1)));

namespace {

// Every cell text of a column, by 0-based row, for rows that hold something.
QStringList columnTexts(const Sheet& s, int col)
{
    // Empty cells are added too, so an index in the list is also the 0-based row on the sheet.
    QStringList out;
    for (int r = 0; r <= s.lastUsedRow(); ++r)
        out << s.text(col, r);
    return out;
}

// Returns the first row whose trimmed text matches exactly, case included, or -1. Callers assert
// on the result before using it as a row index.
int rowOf(const Sheet& s, int col, const QString& text)
{
    for (int r = 0; r <= s.lastUsedRow(); ++r)
        if (s.text(col, r).trimmed() == text)
            return r;
    return -1;
}

} // namespace

TEST(Coefficients, ValueEntersFormulasAsACanonicalNumber)
{
    test::TempDir dir;
    TestDoc d(dir.path());
    sectionedDoc(d);
    d.koef(QStringLiteral("Стеснённость"), QStringLiteral("1,15"), "0", "inc", "num");
    // The spaces around the value are deliberate: they may remain in the label but must not reach
    // the formula.
    d.koef(QStringLiteral("Скидка"), QStringLiteral(" 2,5 "), "0", "dec", "proc");
    ScriptedMessages msgs;
    auto fx = write(d, msgs);
    ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
    const Sheet& s = fx->XSS.sheet(0);
    const int inc = rowOf(s, 1, QStringLiteral("Стеснённость k=1,15"));
    ASSERT_GE(inc, 0);
    // "Итого" is the base of the chain: the first coefficient multiplies its column I, and the
    // next one refers to the row of the first.
    const int itogo = rowOf(s, 4, QStringLiteral("Итого"));
    EXPECT_EQ(s.formula(8, inc), QStringLiteral("I%1*1.15").arg(itogo + 1));
    // Two spaces: one separates name and value, the other is the leading space of the value as
    // typed. The trailing one is lost in rowOf, which trims.
    const int dec = rowOf(s, 1, QStringLiteral("Скидка  2,5"));
    ASSERT_GE(dec, 0);
    // A percentage is written as an amount in column G, taken from the previous result in column
    // I: " 2,5 " becomes 2.5%, with a point and without spaces.
    EXPECT_EQ(s.formula(6, dec), QStringLiteral("I%1*2.5%").arg(inc + 1));
    EXPECT_NEAR(cellValue(*fx, fx->grandTotalCell), double(d.st.documentTotal), 0.005);
}

TEST(Coefficients, AValueThatIsNotANumberStopsTheWriterWithItsMessage)
{
    test::TempDir dir;
    TestDoc d(dir.path());
    sectionedDoc(d);
    // The totals are computed before the bad coefficient is added, so the value meets the writer
    // and not the calculation. For the same reason write() is not used here, as it would
    // recompute.
    d.recompute();
    d.koef(QStringLiteral("Ошибочный"), QStringLiteral("1,1; DROP"), "0", "inc", "num");
    ScriptedMessages msgs;
    auto src = d.sources();
    TFrameExcel fx(buildTemplate(DocLayout::Standard));
    fx.ExportExcel(src, msgs);
    // Exactly one message: the failure ends the export and is reported once, with no further
    // complaint from later steps.
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_EQ(msgs.shown[0].caption, QStringLiteral("Экспорт сметы"));
    EXPECT_EQ(msgs.shown[0].icon, Icon::Error);
    EXPECT_TRUE(msgs.shown[0].text.startsWith(QStringLiteral("Ошибка в модуле \"ExportExcel\".\r")));
    // the rows written before the failure stay, nothing after it
    const Sheet& s = fx.XSS.sheet(0);
    EXPECT_GE(rowOf(s, 1, QStringLiteral("Кладка кирпича")), 0);
    EXPECT_LT(rowOf(s, 1, QStringLiteral("ВСЕГО")), 0);
    // The empty name is how a caller can tell that no grand total was written.
    EXPECT_TRUE(fx.grandTotalCell.isEmpty());
}

TEST(Layout0, TotalsJoinOnlyReferencesThatExist)
{
    struct Case {
        const char* name;
        std::function<void(TestDoc&)> rows;
        QString total;                 // formula of the "Итого" row
        QMap<int, QString> formulas;   // J of a written row (0-based) -> formula
    };
    const std::vector<Case> cases{
        {"work items only",
         [](TestDoc& d) {
             d.work(QStringLiteral("А"), QStringLiteral("1"), QStringLiteral("10"));
             d.work(QStringLiteral("Б"), QStringLiteral("2"), QStringLiteral("20"));
         },
         QStringLiteral("SUM(J13:J14)"), {}},
        {"sub-sections without sections",
         [](TestDoc& d) {
             // Rows 13 to 15 are heading, work and sub-total. J15 = SUM(J13:J14) = 10, so the
             // plain sum J13:J15 is 20, and taking J15 away leaves the 10 of the work.
             d.sub(QStringLiteral("1"));
             d.work(QStringLiteral("А"), QStringLiteral("1"), QStringLiteral("10"));
             d.subTotal(QStringLiteral("1"));
         },
         QStringLiteral("SUM(J13:J15)-J15"), {{14, QStringLiteral("SUM(J13:J14)")}}},
        {"a sub-section total is taken only from its own section",
         [](TestDoc& d) {
             // Rows 13 to 22. J19 = 10000 + 18820 + 18820 - 18820 = 28820, where J18 is the
             // sub-total inside section 1. Section 2 has none, so J22 is a plain sum. The whole
             // column adds up to 103460; minus J19 (28820), J22 (13500) and J18 (18820) it gives
             // 42320, the works alone.
             sectionedDoc(d);
         },
         QStringLiteral("SUM(J13:J22)-J19-J22-J18"),
         {{18, QStringLiteral("SUM(J13:J18)-J18")}, {21, QStringLiteral("SUM(J20:J21)")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TestDoc d(dir.path());
        c.rows(d);
        ScriptedMessages msgs;
        auto fx = write(d, msgs);
        const Sheet& s = fx->XSS.sheet(0);
        const int itogo = rowOf(s, 4, QStringLiteral("Итого"));
        ASSERT_GE(itogo, 0);
        EXPECT_EQ(s.formula(8, itogo), c.total);
        // Two minus signs in a row would appear if a missing reference were joined in as an empty
        // string.
        EXPECT_FALSE(s.formula(8, itogo).contains(QStringLiteral("--")));
        for (auto it = c.formulas.begin(); it != c.formulas.end(); ++it)
            EXPECT_EQ(s.formula(9, it.key()), it.value()) << "row " << it.key() + 1;
        EXPECT_NEAR(s.number(8, itogo), double(d.st.worksTotal), 0.005);
    }
}

TEST(Extras, CashSummaryAndMoneyRowsOnLayout0)
{
    struct Case {
        const char* name;
        TExtras x;
        QStringList labels;   // column A texts of the cash block, in order
        QString ostatokComment;
        QString podemComment;
    };
    // Income 1000 against wages of 2500 leaves -1500, which brings the overspending remark.
    // Lifting has an amount but no price, so its row is written with an empty detail.
    TExtras overspent;
    overspent.EditPrihod = QStringLiteral("1000");
    overspent.EditZarplata = QStringLiteral("2500");
    overspent.EditPodem = QStringLiteral("500");
    overspent.EditPodTonn = QStringLiteral("2");
    overspent.EditPodEtazh = QStringLiteral("5");  // no price: no detail
    // Without expenses there is nothing to subtract: just the income line is expected, with no
    // expense heading, sum or remainder. The lifting detail shows price, tonnes and floors, as all
    // three are given.
    TExtras incomeOnly;
    incomeOnly.EditPrihod = QStringLiteral("1000");
    incomeOnly.EditPodem = QStringLiteral("900");
    incomeOnly.EditPodTonn = QStringLiteral("2");
    incomeOnly.EditPodCena = QStringLiteral("150");
    incomeOnly.EditPodEtazh = QStringLiteral("3");
    // The reverse case: expenses get their heading and sum, but without income no remainder is
    // drawn.
    TExtras expensesOnly;
    expensesOnly.EditCheki = QStringLiteral("300");
    expensesOnly.EditDostavka = QStringLiteral("200");
    const std::vector<Case> cases{
        {"overspent", overspent,
         {QStringLiteral("Приход"), QStringLiteral("Расход:"), QStringLiteral("З/п субподрядчиков"),
          QStringLiteral("Итого расходы"), QStringLiteral("Остаток")},
         QStringLiteral("(Перерасход)"), QString()},
        {"income only", incomeOnly, {QStringLiteral("Приход")}, QString(),
         QStringLiteral("Цена: 150   Тонн: 2     Этажи: 3")},
        {"expenses only", expensesOnly,
         {QStringLiteral("Расход:"), QStringLiteral("Чеки"), QStringLiteral("Доставка материалов"),
          QStringLiteral("Итого расходы")},
         QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TestDoc d(dir.path());
        sectionedDoc(d);
        d.extras = c.x;
        ScriptedMessages msgs;
        auto fx = write(d, msgs);
        ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
        const Sheet& s = fx->XSS.sheet(0);
        // Keeps the sheet's order and any repeats, so the comparison also fails on a line that is
        // misplaced or written twice.
        QStringList labels;
        for (const QString& t : columnTexts(s, 0))
            if (c.labels.contains(t))
                labels << t;
        EXPECT_EQ(labels, c.labels);
        const int ost = rowOf(s, 0, QStringLiteral("Остаток"));
        if (!c.ostatokComment.isEmpty()) {
            ASSERT_GE(ost, 0);
            EXPECT_EQ(s.text(3, ost), c.ostatokComment);
            EXPECT_EQ(s.style(3, ost).fontColor, 0xFF0000FFu);
        }
        const int podem = rowOf(s, 1, QStringLiteral("Подъём материалов"));
        // The lifting row must exist exactly when the extras hold a lifting amount.
        ASSERT_EQ(podem >= 0, !c.x.EditPodem.isEmpty());
        if (podem >= 0)
            EXPECT_EQ(s.text(3, podem), c.podemComment);
        // The cash lines are for information; whatever they hold, the grand total still has to
        // equal the document's.
        EXPECT_NEAR(cellValue(*fx, fx->grandTotalCell), double(d.st.documentTotal), 0.005);
    }
}

TEST(Materials, NumberingContinuesAfterTheCustomersHeading)
{
    test::TempDir dir;
    TestDoc d(dir.path());
    sectionedDoc(d);
    // Three own materials come first, then two flagged as the customer's, so the heading falls in
    // the middle of the list.
    for (const char* n : {"Кирпич", "Цемент", "Песок"})
        d.material(QString::fromUtf8(n), QStringLiteral("2"), QStringLiteral("10"));
    for (const char* n : {"Плитка", "Обои"})
        d.material(QString::fromUtf8(n), QStringLiteral("1"), QStringLiteral("5"), true);
    ScriptedMessages msgs;
    auto fx = write(d, msgs);
    const Sheet& s = fx->XSS.sheet(0);
    const int head = rowOf(s, 1, QStringLiteral("Материалы"));
    ASSERT_GE(head, 0);
    QStringList got;
    // Six rows follow the heading: 3 materials, the customer's heading and 2 more. Number and name
    // are joined so that one comparison covers both; the heading has no number and does not use
    // one up, so the next row is 4.
    for (int r = head + 1; r <= head + 6; ++r)
        got << s.text(0, r) + QStringLiteral(":") + s.text(1, r);
    EXPECT_EQ(got, (QStringList{QStringLiteral("1:Кирпич"), QStringLiteral("2:Цемент"), QStringLiteral("3:Песок"),
                                QStringLiteral(":Материалы заказчика:"), QStringLiteral("4:Плитка"),
                                QStringLiteral("5:Обои")}));
    EXPECT_NEAR(cellValue(*fx, fx->grandTotalCell), double(d.st.documentTotal), 0.005);
}

TEST(Layout2, ResourcesOnlyFromTheResourceTables)
{
    test::TempDir dir;
    TestDoc d(dir.path());
    d.setLayout(2);
    // The resource is tied to its work by `ras` = 77, and the rate is stored as text with a
    // decimal comma.
    d.price.exec(QStringLiteral("INSERT INTO resurs1 (name, edizm, cena, ras, norma) VALUES (?, ?, ?, ?, ?)"),
                 {QStringLiteral("Клей плиточный"), QStringLiteral("кг"), QStringLiteral("20"),
                  QStringLiteral("77"), QStringLiteral("4,5")});
    d.work(QStringLiteral("Облицовка плиткой"), QStringLiteral("10"), QStringLiteral("900"));
    // Both cells are needed for the lookup: the id selects the resource rows, and the price name
    // says which table holds them.
    d.grid.setCell(TDocGrid::ColIdRas, d.grid.lastRow(), QStringLiteral("77"));
    d.grid.setCell(TDocGrid::ColNamePrice, d.grid.lastRow(), QStringLiteral("resurs1"));
    d.work(QStringLiteral("Затирка"), QStringLiteral("10"), QStringLiteral("100"));
    d.grid.setCell(TDocGrid::ColIdRas, d.grid.lastRow(), QStringLiteral("77"));
    // The same id, but the name carries extra SQL after a real table name. It must be compared as
    // a whole with the known tables and never pasted into a query, so this work gets no resources,
    // while the export goes on without a message.
    d.grid.setCell(TDocGrid::ColNamePrice, d.grid.lastRow(), QStringLiteral("resurs1 WHERE 1; --"));
    ScriptedMessages msgs;
    auto fx = write(d, msgs);
    ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
    const Sheet& s = fx->XSS.sheet(0);
    const int res = rowOf(s, 2, QStringLiteral("Клей плиточный"));
    ASSERT_EQ(res, 12);  // right below its work row
    // 4,5 x 10 = 45 units; at a price of 20 that makes 900.
    EXPECT_DOUBLE_EQ(s.number(4, res), 45.0);   // norma x quantity
    EXPECT_DOUBLE_EQ(s.number(6, res), 900.0);  // price x norma x quantity
    // Index 13 directly follows the single resource row at 12, so nothing else was inserted
    // between the two works.
    EXPECT_EQ(s.text(1, 13), QStringLiteral("Затирка"));
    EXPECT_TRUE(s.text(2, 14).isEmpty());  // no resources from a name outside the list
    EXPECT_NEAR(cellValue(*fx, fx->grandTotalCell), double(d.st.documentTotal), 0.005);
}

TEST(Footer, SignOffLinesFromTheExtrasPageOrTheSettings)
{
    struct Case {
        const char* name;
        int layout, kind;
        // No value means that the document has no extras page, and then the sign-off choices are
        // taken from `settings`.
        std::optional<TExtras> extras;
        TSheetSettings settings;
        // An empty string is not the same as "-": the line is there, but the name after it is
        // blank.
        QString sostavil, proveril;  // C of the lines; "-" when the line is absent
        bool footer;
    };
    TExtras page;
    page.CheckBoxSostavil = page.CheckBoxProveril = true;
    // Bracketed texts are placeholders: this one turns into the contractor from the document
    // header. A text without brackets, such as "Кузнецов" below, is written as it stands.
    page.EditSostavil = QStringLiteral("[Подрядчик]");
    page.EditProveril = QStringLiteral("[Руководитель]");  // customer without requisites
    // Stays ticked in the estimate case as well, where the footer must still be missing: the kind
    // of document outweighs the tick. Layout 3 writes neither the sign-off lines nor the footer,
    // even for an act.
    page.CheckBoxFooter = true;
    TSheetSettings keys;
    keys.CheckBoxSost = true;
    keys.EditSostavil = QStringLiteral("Кузнецов");
    const std::vector<Case> cases{
        {"estimate with the page", 0, 0, page, {}, QStringLiteral("ИП Иванов"), QString(), false},
        {"act with the page", 0, 1, page, {}, QStringLiteral("ИП Иванов"), QString(), true},
        {"act without the page, keys never written", 0, 1, std::nullopt, {}, QStringLiteral("-"),
         QStringLiteral("-"), false},
        {"estimate without the page, keys", 0, 0, std::nullopt, keys, QStringLiteral("Кузнецов"),
         QStringLiteral("-"), false},
        {"act on layout 3", 3, 1, page, {}, QStringLiteral("-"), QStringLiteral("-"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setLayout(c.layout);
        d.setKind(c.kind);
        d.header.ComboBoxPodryad = QStringLiteral("ИП Иванов");
        d.header.ComboBoxZakaz = QStringLiteral("Петров П.П.");
        // The customer is on record by name alone. The lookup succeeds but finds no head, which
        // gives the blank "Проверил:" line and not the placeholder itself.
        d.people.exec(QStringLiteral("INSERT INTO customer (fio) VALUES (?)"), {QStringLiteral("Петров П.П.")});
        sectionedDoc(d);
        d.extras = c.extras;
        d.settings = c.settings;
        ScriptedMessages msgs;
        auto fx = write(d, msgs);
        ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
        const Sheet& s = fx->XSS.sheet(0);
        const int so = rowOf(s, 1, QStringLiteral("Составил:"));
        const int pr = rowOf(s, 1, QStringLiteral("Проверил:"));
        // Maps a missing row to "-", and keeps s.text from being called with -1.
        EXPECT_EQ(so < 0 ? QStringLiteral("-") : s.text(2, so), c.sostavil);
        EXPECT_EQ(pr < 0 ? QStringLiteral("-") : s.text(2, pr), c.proveril);
        // One free row lies between the two lines, as room for a signature.
        if (so >= 0 && pr >= 0)
            EXPECT_EQ(pr, so + 2);
        bool footer = false;
        // The footer is recognised by its opening words in column A, so the names that follow may
        // vary.
        for (const QString& t : columnTexts(s, 0))
            footer = footer || t.startsWith(QStringLiteral("Мы, ниже подписавшиеся"));
        EXPECT_EQ(footer, c.footer);
    }
}

TEST(Layout2, TotalRowWrittenWhateverTheNumberOfTailRows)
{
    // One work coefficient, overhead and VAT add five rows: as many as the layout's own gap.
    test::TempDir dir;
    TestDoc d(dir.path());
    d.setLayout(2);
    sectionedDoc(d);
    d.material(QStringLiteral("Кирпич"), QStringLiteral("500"), QStringLiteral("18,5"));
    d.koef(QStringLiteral("Зимнее удорожание"), QStringLiteral("10"), "0", "inc", "proc");
    d.koef(QStringLiteral("Накладные расходы, %"), QStringLiteral("12"), "1", "inc", "num");
    d.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), "1", "inc", "proc");
    ScriptedMessages msgs;
    auto fx = write(d, msgs);
    const Sheet& s = fx->XSS.sheet(0);
    // With as many tail rows as the gap has, the total could be overwritten or left out. The row
    // is found by its label first, then the reported cell and the number are checked against that
    // same row.
    const int total = rowOf(s, 1, QStringLiteral("ВСЕГО"));
    ASSERT_GE(total, 0);
    EXPECT_EQ(fx->grandTotalCell, QStringLiteral("G%1").arg(total + 1));
    EXPECT_NEAR(s.number(6, total), double(d.st.documentTotal), 0.005);
}

TEST(KS2Tail, CoefficientRowsAreInsertedAndChainOnColumnAD)
{
    test::TempDir dir;
    TestDoc d(dir.path());
    // The tail takes its data from the sources, and `src.header.kind` is set explicitly below as
    // well, so the call does not depend on how kind 2 is carried over.
    d.setKind(2);
    d.work(QStringLiteral("Работа"), QStringLiteral("1"), QStringLiteral("1000"));
    d.koef(QStringLiteral("Зимнее удорожание"), QStringLiteral("10"), "0", "inc", "proc");
    d.koef(QStringLiteral("Стеснённость"), QStringLiteral("1,2"), "0", "inc", "num");
    d.koef(QStringLiteral("НДС"), QStringLiteral("20"), "1", "inc", "proc");
    TExtras x;
    x.EditPrihod = QStringLiteral("1000");
    x.EditZarplata = QStringLiteral("2500");
    x.EditOstatok = QStringLiteral("-1500");
    d.extras = x;
    d.recompute();
    auto src = d.sources();
    src.header.kind = DocKind::Ks2;

    // An empty workbook is enough, as only the tail is written. The single number in AD41 plays
    // the part of the table above it.
    TFrameExcel fx(Workbook{});
    Sheet& s = fx.XSS.sheet(0);
    s.setNumber(29, 40, 1000);  // the table total in AD41
    ScriptedMessages msgs;
    // Writing starts at index 44, sheet row 45, and the chain of totals starts from the cell given
    // as the last argument.
    fx.ExportTailKS(src, msgs, 44, QStringLiteral("AD41"));
    ASSERT_TRUE(msgs.shown.isEmpty()) << msgs.lastText().toStdString();
    fx.XSS.recalculate();

    EXPECT_EQ(s.text(5, 44), QStringLiteral("Зимнее удорожание 10"));
    // A percentage takes two cells: its amount in Y45, 1000 x 10 % = 100, and the running total in
    // AD45, 1100. A factor needs just the total: AD46 = 1100 x 1.2 = 1320.
    EXPECT_EQ(s.formula(24, 44), QStringLiteral("AD41*10%"));
    EXPECT_EQ(s.formula(29, 44), QStringLiteral("AD41+Y45"));
    EXPECT_EQ(s.formula(29, 45), QStringLiteral("AD45*1.2"));
    ASSERT_NE(s.mergeAt(5, 44), nullptr);
    // The label is merged over columns F to N of its own row.
    EXPECT_EQ(*s.mergeAt(5, 44), (CellRange{5, 44, 13, 44}));

    // Cash summary of an overspent job: the label itself turns into "(Перерасход)".
    const int over = rowOf(s, 5, QStringLiteral("(Перерасход)"));
    ASSERT_GE(over, 0);
    EXPECT_EQ(s.text(14, over), QStringLiteral("(Приход - расходы)"));
    EXPECT_EQ(s.style(5, over).fontColor, 0xFF0000FFu);

    const int total = rowOf(s, 5, QStringLiteral("ВСЕГО"));
    ASSERT_GE(total, 0);
    EXPECT_EQ(fx.grandTotalCell, QStringLiteral("AD%1").arg(total + 1));
    // 1000 x 1.1 = 1100, x 1.2 = 1320, and 20 % VAT on that gives 1584. The cash summary between
    // the coefficients and the total must not enter the chain.
    EXPECT_NEAR(s.number(29, total), 1000 * 1.1 * 1.2 * 1.2, 0.005);
}

TEST(Sources, RowsReadFromTheWorkingBaseInStoredOrder)
{
    test::TempDir dir;
    TestDoc d(dir.path());
    // A heading, a work and a total line share all their other values, so the name alone shows
    // whether the stored order is kept.
    const QStringList names{QStringLiteral("РАЗДЕЛ 1"), QStringLiteral("Кладка"), QStringLiteral("Итого по разделу 1")};
    for (const QString& n : names)
        d.working.exec(QStringLiteral("INSERT INTO smeta (nameras, kolvo, price, summa, idRas, NamePrice) "
                                      "VALUES (?, '2', '10', '20', '5', 'resurs2')"),
                       {n});
    // One base serves as both of the first two arguments, and std::nullopt stands for a document
    // without an extras page.
    const TExportSources src = sourcesFromBases(d.working, d.working, &d.price, &d.people, &d.cash, &vort::parties::partyRows(), d.header,
                                                d.settings, std::nullopt);
    ASSERT_EQ(src.rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(src.rows[i].nameras, names[i]);
    // The price table's name must come along with the row, because the resource lookup of layout 2
    // depends on it.
    EXPECT_EQ(src.rows[1].NamePrice, QStringLiteral("resurs2"));
    EXPECT_EQ(src.rows[1].summa, QStringLiteral("20"));
}
