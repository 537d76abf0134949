/*
 * Fills a test document with sections, materials and coefficients, writes it as an act through
 * TFrameExcel, and checks that the written sheet agrees with the document's own totals. The
 * figures are read back through the workbook's own recalculation, LibreOffice, openpyxl or the
 * text of the PDF, depending on the test. The order is fixed: set kind, layout and head fields,
 * call actData, add rows, then recompute, take the sources and export. TestDoc supplies the
 * expected values in its st member, and grandTotalCell and tableTotalCell tell where the writer
 * put the sums.
 */
#include "sheetdocs/writers/Ks2Table.h"
#include "sheetdocs/writers/KsSheets.h"
#include "sheetdocs/writers/KsTemplates.h"
#include "sheetdocs/writers/SheetWriter.h"
#include "sheetdocs/writers/Templates.h"
#include "platform/tests/TestSupport.h"
#include "sheetdocs/writers/tests/WriterFixture.h"

#include "platform/NumText.h"
#include "workbook/SheetPages.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace vort;
using namespace vort::writers;
using namespace vort::sheet;

namespace {

// Zero-based column indexes for the Sheet calls, while cell names count from A: AT is 1 x 26 + 20
// = 46th, so its index is 45.
enum : int { cA = 0, cC = 2, cE = 4, cF = 5, cN = 13, cO = 14, cU = 20, cY = 24, cZ = 25, cAD = 29, cAE = 30,
             cAT = 45 };

QJsonObject readWithOpenpyxl(const QString& path) { return vort::test::openpyxlCells(path); }

QString pdfText(const QString& pdf) { return vort::test::pdfText(pdf, true); }

// Any kind other than 2 gives the KS-3 form, so kind 0, the plain estimate, must not come here;
// the test that writes an estimate picks buildTemplate itself.
Workbook ksTemplate(int kind) { return kind == 2 ? buildKs2Template() : buildKs3Template(); }

// The act data as the page stores it, with the values the head shows.
void actData(TestDoc& d)
{
    // The customer is copied from d.header at this moment, so a test that wants it in the act sets
    // ComboBoxZakaz before it calls actData.
    TKs2Defaults def;
    def.ComboBoxZakaz = d.header.ComboBoxZakaz;
    def.DateEdit = QDate(2026, 3, 14);
    CreateNewKS2(d.working, def);
    // Runs after CreateNewKS2, so these values are the last ones written for their names. Each
    // pair is a stored name and its value, and dates go in as dd.MM.yyyy text.
    updateKs2Rows(d.working, {{QStringLiteral("EditNumDoc"), QStringLiteral("15")},
                              {QStringLiteral("DateEditContract"), QStringLiteral("01.02.2026")},
                              {QStringLiteral("DateEditPeriodS"), QStringLiteral("01.03.2026")},
                              {QStringLiteral("DateEditPeriodPo"), QStringLiteral("31.03.2026")},
                              {QStringLiteral("EditSdal"), QStringLiteral("Петров П.П.")},
                              {QStringLiteral("EditDolSdal"), QStringLiteral("Прораб")},
                              {QStringLiteral("EditPrinal"), QStringLiteral("Иванов И.И.")},
                              {QStringLiteral("EditDolPrinal"), QStringLiteral("Директор")},
                              {QStringLiteral("AddressWork"), QStringLiteral("ул. Ленина, 5")}});
}

// Sections with a sub-section each; every work row has a material part (layout 3 splits it).
void sections(TestDoc& d, int count)
{
    // Both %1 marks in the title take the same k, so section 2 is "2. Помещение 2". Each pass adds
    // seven rows: heading, work, sub-section heading, two works, sub-section total, section total.
    // Ks2ReadsRightOnPaper counts on exactly this order, so a row added here changes its
    // arithmetic.
    for (int k = 1; k <= count; ++k) {
        const QString t = QStringLiteral("%1. Помещение %1").arg(k);
        d.section(t);
        // Quantity times price gives 2 x 150,5 = 301,00 here, then 12,5 x 320 = 4000,00 and 3 x
        // 99,99 = 299,97 below, so a section comes to 4600,97 where no coefficient applies.
        d.work(QStringLiteral("Демонтаж %1").arg(k), QStringLiteral("2"), QStringLiteral("150,5"), QStringLiteral("20"));
        d.sub(QStringLiteral("%1.1 Стены").arg(k));
        d.work(QStringLiteral("Штукатурка %1").arg(k), QStringLiteral("12,5"), QStringLiteral("320"), QStringLiteral("45,5"));
        // The only work here that passes no material price, so layout 3 also meets a row without a
        // split.
        d.work(QStringLiteral("Окраска %1").arg(k), QStringLiteral("3"), QStringLiteral("99,99"));
        // The totals repeat the exact title of the heading they close, the sub-section first and
        // the section after it.
        d.subTotal(QStringLiteral("%1.1 Стены").arg(k));
        d.sectionTotal(t);
    }
}

// Keeps the frame alive after the export, so a test can read its cells, its total cell names and
// the messages the export showed.
struct Written {
    std::unique_ptr<TFrameExcel> fx;
    ScriptedMessages msgs;
};

void writeKs(TestDoc& d, Written& w)
{
    // The order matters: the totals are recomputed before the sources are taken from the document,
    // and the workbook is recalculated after the export so that at() reads current results from
    // formula cells. The template follows the kind in the sources, so setKind has to be called
    // earlier.
    d.recompute();
    const TExportSources src = d.sources();
    w.fx = std::make_unique<TFrameExcel>(ksTemplate(src.header.kind));
    w.fx->ExportExcel(src, w.msgs);
    w.fx->XSS.recalculate();
}

double at(const TFrameExcel& fx, const QString& ref)
{
    // A helper that returns a value cannot use the ASSERT macros, so a bad reference is recorded
    // as a failure and the read still goes on with whatever c and r hold. The parsed indexes are
    // zero-based: "AT31" means column 45, row 30.
    int c = 0, r = 0;
    EXPECT_TRUE(parseCellName(ref, c, r)) << ref.toStdString();
    return fx.XSS.sheet(0).number(c, r);
}

int rowWith(const Sheet& s, int col, const QString& text)
{
    // Compares the whole trimmed text, not a part of it, and takes the topmost match. The result
    // is a zero-based row, or -1 when no row matches.
    for (int r = 0; r <= s.lastUsedRow(); ++r)
        if (s.text(col, r).trimmed() == text)
            return r;
    return -1;
}

} // namespace

TEST(KsSheets, GrandTotalIsTheDocumentTotalInEveryLayoutAndSectionCount)
{
    // Runs 2 kinds x 4 layouts x 4 section counts, 32 acts in all. The counts 13, 14 and 16 lie
    // around the fourteen section lines of the KS-3 form, and 1 is the short case.
    for (const int kind : {2, 3})
        for (const int layout : {0, 1, 2, 3})
            for (const int count : {1, 13, 14, 16}) {
                SCOPED_TRACE(QStringLiteral("kind %1 layout %2 sections %3").arg(kind).arg(layout).arg(count).toStdString());
                test::TempDir dir;
                TestDoc d(dir.path());
                d.setKind(kind);
                d.setLayout(layout);
                // The head fields are set before actData, which copies the customer from them into
                // the stored act.
                d.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
                d.header.NumericSmeta = QStringLiteral("7");
                d.header.ComboBoxObject = QStringLiteral("Квартира");
                d.header.EditNameWork = QStringLiteral("Ремонт квартиры");
                actData(d);
                sections(d, count);
                Written w;
                writeKs(d, w);
                // A message shown during the export means it had something to report, so the cells
                // are not worth reading; the message text becomes the failure text.
                ASSERT_TRUE(w.msgs.shown.isEmpty()) << w.msgs.lastText().toStdString();
                ASSERT_FALSE(w.fx->grandTotalCell.isEmpty());
                // Half a kopeck is the widest gap at which two sums still count as the same
                // printed figure.
                EXPECT_NEAR(at(*w.fx, w.fx->grandTotalCell), double(d.st.documentTotal), 0.005);
                const Sheet& s = w.fx->XSS.sheet(0);
                if (kind == 3) {
                    // Each section stands on its own line with its number, title and sum.
                    for (int k = 1; k <= count; ++k) {
                        // Zero-based row: section 1 stands at index 30, which is printed row 31,
                        // and section 16 at index 45.
                        const int r = k + 29;
                        EXPECT_EQ(s.number(cA, r), k);
                        // The number goes to column A and the title keeps what follows "1.",
                        // including the space, hence the leading blank in the expected text.
                        EXPECT_EQ(s.text(cE, r), QStringLiteral(" Помещение %1").arg(k));
                        EXPECT_EQ(s.type(cAT, r), CellType::Number);
                    }
                    // Thirteen sections keep the empty fourteenth line; fewer lose the unused ones.
                    const int itogo = rowWith(s, cE, QStringLiteral("Итого"));
                    // "Итого" follows the last section line directly: one section gives index 31,
                    // thirteen and fourteen both give 44, and sixteen gives 46 because lines are
                    // added.
                    EXPECT_EQ(itogo, 30 + std::max(count, count == 13 ? 14 : count));
                }
                // Only the shortest and the longest act go on to the file and PDF checks, which
                // start outside tools; the counts 13 and 14 end here.
                if (count != 1 && count != 16)
                    continue;
                const QString out = dir.path() + QStringLiteral("/act.xlsx");
                w.fx->XSS.save(out);
                // A second reader has to open the saved file, so a workbook that only our own code
                // could read would fail here.
                const QJsonObject cells = readWithOpenpyxl(out);
                ASSERT_FALSE(cells.isEmpty());
                const QString pdf = dir.path() + QStringLiteral("/act.pdf");
                ASSERT_TRUE(exportPdf(w.fx->XSS, false, pdf, [](int, int) { return true; }));
                const QString text = pdfText(pdf);
                EXPECT_TRUE(text.contains(kind == 2 ? QStringLiteral("О ПРИЕМКЕ ВЫПОЛНЕННЫХ РАБОТ")
                                                    : QStringLiteral("О СТОИМОСТИ ВЫПОЛНЕННЫХ РАБОТ")));
                EXPECT_TRUE(text.contains(QStringLiteral("Ромашка")));
                QString total = numtext::fmt(d.st.documentTotal, 2);
                // Either decimal sign is accepted. The replacement works on a copy, because
                // replace changes the string in place and total is still needed for the failure
                // message.
                EXPECT_TRUE(text.contains(total) || text.contains(QString(total).replace(u',', u'.')))
                    << total.toStdString() << "\n" << text.toStdString();
            }
}

namespace {

// The figure LibreOffice computes for a cell, or NaN when it has none.
double computed(const QMap<QString, QString>& cells, const QString& ref)
{
    bool ok = false;
    const double v = cells.value(ref).toDouble(&ok);
    return ok ? v : std::nan("");
}

// One act to write: its name for the trace, the form, the row layout, and whether allCoefficients
// is applied to it.
struct KsTotalCase {
    const char* name;
    int kind, layout;
    bool coefficients;
};

// Work, materials and general coefficients of every action, the overhead and the VAT.
void allCoefficients(TestDoc& d, const QString& vatRadio)
{
    // The arguments are name, value, target, action and unit. The target is "0" for works, "1" for
    // the whole sum and "2" for materials; the action raises or lowers; the unit here is a
    // percent.
    d.koef(QStringLiteral("Удорожание работ"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("inc"),
           QStringLiteral("proc"));
    // The one coefficient here given as a plain number and not as a percent, so both units are
    // covered in the same act.
    d.koef(QStringLiteral("Сложность"), QStringLiteral("1,2"), QStringLiteral("0"), QStringLiteral("inc"),
           QStringLiteral("num"));
    d.koef(QStringLiteral("Скидка на работы"), QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("dec"),
           QStringLiteral("proc"));
    d.koef(QStringLiteral("Удорожание материалов"), QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("inc"),
           QStringLiteral("proc"));
    d.koef(QStringLiteral("Скидка на материалы"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("dec"),
           QStringLiteral("proc"));
    d.koef(QStringLiteral("Скидка"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("dec"),
           QStringLiteral("proc"));
    d.koef(QStringLiteral("Зимнее удорожание"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"));
    d.koef(QStringLiteral("Накладные расходы"), QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"));
    // The VAT comes last and alone takes the extra argument: "0" puts the tax on top of the sum,
    // "1" treats it as already included.
    d.koef(QStringLiteral("НДС"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
           QStringLiteral("proc"), vatRadio);
}

} // namespace

// LibreOffice recalculates each written act: the printed grand total is the document total and the
// KS-2 table total is the work total, to the kopeck, with materials and sub-sections in every case.
TEST(KsSheets, PrintedTotalsAreTheDocumentTotalsAsLibreOfficeComputesThem)
{
    // Layouts 0 and 3 stand for the two ways of holding materials: a separate list, and a part of
    // each work's price. Each form is tried with and without coefficients.
    const KsTotalCase cases[] = {
        {"KS-2 layout 0 plain", 2, 0, false},    {"KS-2 layout 0 coefficients", 2, 0, true},
        {"KS-2 layout 3 plain", 2, 3, false},    {"KS-2 layout 3 coefficients", 2, 3, true},
        {"KS-3 layout 0 plain", 3, 0, false},    {"KS-3 layout 0 coefficients", 3, 0, true},
        {"KS-3 layout 3 plain", 3, 3, false},    {"KS-3 layout 3 coefficients", 3, 3, true},
    };
    for (const KsTotalCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setKind(c.kind);
        d.setLayout(c.layout);
        d.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
        d.header.EditNameWork = QStringLiteral("Ремонт квартиры");
        actData(d);
        sections(d, 2);
        // The two materials come to 10 x 40 = 400,00 and 3 x 412,35 = 1237,05; the second gives
        // the sums odd kopecks.
        d.material(QStringLiteral("Грунтовка"), QStringLiteral("10"), QStringLiteral("40"));
        d.material(QStringLiteral("Шпаклёвка"), QStringLiteral("3"), QStringLiteral("412,35"));
        if (c.coefficients)
            allCoefficients(d, QStringLiteral("0"));
        Written w;
        writeKs(d, w);
        ASSERT_TRUE(w.msgs.shown.isEmpty()) << w.msgs.lastText().toStdString();
        ASSERT_FALSE(w.fx->grandTotalCell.isEmpty());
        const QString out = dir.file(QStringLiteral("act.xlsx"));
        // LibreOffice works on the file, not on the workbook in memory, so the save has to come
        // before recalculatedCells.
        w.fx->XSS.save(out);
        QString error;
        const QMap<QString, QString> cells = test::recalculatedCells(out, 0, &error);
        ASSERT_FALSE(cells.isEmpty()) << error.toStdString();
        EXPECT_NEAR(computed(cells, w.fx->grandTotalCell), double(d.st.documentTotal), 0.005)
            << "ВСЕГО in " << w.fx->grandTotalCell.toStdString();
        // The table total is checked on the KS-2 only, against worksTotal and not the document
        // total, since the materials and general coefficients come after it.
        if (c.kind == 2) {
            ASSERT_FALSE(w.fx->tableTotalCell.isEmpty());
            EXPECT_NEAR(computed(cells, w.fx->tableTotalCell), double(d.st.worksTotal), 0.005)
                << "Итого in " << w.fx->tableTotalCell.toStdString();
        }
    }
}

// The example of a user: one row 10 x 100 with a material part of 40 and a 10 % work increase in
// layout 3, and one row 10 x 100 with a separate material 10 x 40 and no coefficient in layout 0.
TEST(KsSheets, MaterialsEnterTheKs2TotalOnce)
{
    // In layout 3 the row of 1000 holds 400 of materials, and only the remaining 600 is raised:
    // 660 + 400 = 1060. In the other layouts the list adds its 400 once: 1000 + 400 = 1400.
    // Counting the materials twice would give 1800.
    for (const int layout : {0, 1, 2, 3}) {
        SCOPED_TRACE(layout);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setKind(2);
        d.setLayout(layout);
        actData(d);
        d.section(QStringLiteral("1. Кухня"));
        d.work(QStringLiteral("Плитка"), QStringLiteral("10"), QStringLiteral("100"),
               layout == 3 ? QStringLiteral("40") : QString());
        d.sectionTotal(QStringLiteral("1. Кухня"));
        if (layout == 3)
            d.koef(QStringLiteral("Удорожание работ"), QStringLiteral("10"), QStringLiteral("0"),
                   QStringLiteral("inc"), QStringLiteral("proc"));
        else
            d.material(QStringLiteral("Клей"), QStringLiteral("10"), QStringLiteral("40"));
        Written w;
        writeKs(d, w);
        ASSERT_TRUE(w.msgs.shown.isEmpty()) << w.msgs.lastText().toStdString();
        EXPECT_NEAR(double(d.st.documentTotal), layout == 3 ? 1060.0 : 1400.0, 0.005);
        EXPECT_NEAR(at(*w.fx, w.fx->grandTotalCell), double(d.st.documentTotal), 0.005);
    }
}

// The form's labels read whole in the preview: each fits the cells it stands in at its own font
// size (Times New Roman is drawn with its metric twin Liberation Serif).
TEST(KsSheets, HeadLabelsFitTheirCells)
{
    // Whole trimmed cell texts. A cell that holds one of these words inside a longer text is not
    // measured.
    const QStringList labels = {QStringLiteral("по ОКПО"), QStringLiteral("номер"), QStringLiteral("дата"),
                                QStringLiteral("Форма по ОКУД"), QStringLiteral("Вид деятельности по ОКДП"),
                                QStringLiteral("Вид операции"), QStringLiteral("Договор подряда (контракт)"),
                                QStringLiteral("Код")};
    for (const int kind : {2, 3})
        for (const int layout : {0, 3}) {
            SCOPED_TRACE(QStringLiteral("kind %1 layout %2").arg(kind).arg(layout).toStdString());
            test::TempDir dir;
            TestDoc d(dir.path());
            d.setKind(kind);
            d.setLayout(layout);
            actData(d);
            sections(d, 1);
            Written w;
            writeKs(d, w);
            const Sheet& s = w.fx->XSS.sheet(0);
            int seen = 0;
            // The scan covers the head only: rows 1 to 26 and columns A to BA as the sheet names
            // them.
            for (int r = 0; r <= 25; ++r)
                for (int c = 0; c <= 52; ++c) {
                    const QString t = s.text(c, r).trimmed();
                    if (!labels.contains(t))
                        continue;
                    ++seen;
                    // mergeAt gives null for a cell that is not merged, and the cell's own column
                    // is then the whole width. For a merged label the widths of all its columns
                    // are added, since the text may use them all.
                    const CellRange* m = s.mergeAt(c, r);
                    const int c1 = m ? m->c1 : c, c2 = m ? m->c2 : c;
                    int width = 0;
                    for (int k = c1; k <= c2; ++k)
                        width += s.columnWidthPx(k);
                    QFont f(QStringLiteral("Liberation Serif"));
                    // Points become pixels at 96 to the inch, the scale of the column widths: 9 pt
                    // x 96 / 72 = 12 px. The result is rounded because setPixelSize takes a whole
                    // number.
                    f.setPixelSize(int(std::lround(s.style(c, r).fontSize * 96.0 / 72.0)));
                    f.setBold(s.style(c, r).bold);
                    // Four pixels are added to the text width as room for the cell's inner
                    // margins.
                    const int need = QFontMetrics(f).horizontalAdvance(t) + 4;
                    EXPECT_GE(width, need) << t.toStdString() << " at row " << r + 1 << " col " << c + 1;
                }
            // Without this count the test would pass when no label was found at all. It counts
            // cells, so a label that stands twice in the head adds two.
            EXPECT_GE(seen, 8);
        }
}

// The examples of one act that printed two totals, each written as the estimate, the KS-2 and the
// KS-3 and recalculated by LibreOffice: every total, VAT and section line is the window's.
TEST(KsSheets, OneActPrintsOneTotal)
{
    // One act to fill and the document total expected of it in edit5; 0 there means that no fixed
    // figure is checked, only the agreement between the forms.
    struct Case {
        const char* name;
        int layout;
        std::function<void(TestDoc&)> fill;
        double edit5;
    } cases[] = {
        {"rounded row sums", 3,
         [](TestDoc& d) {
             // Each row is 1,333 x 99,99 = 133,28667, shown as 133,29, and two of them make
             // 266,58. Adding first and rounding afterwards would give 266,57.
             d.section(QStringLiteral("1. Кухня"));
             d.work(QStringLiteral("Плитка"), QStringLiteral("1,333"), QStringLiteral("99,99"), QStringLiteral("40"));
             d.work(QStringLiteral("Плитка"), QStringLiteral("1,333"), QStringLiteral("99,99"), QStringLiteral("40"));
             d.sectionTotal(QStringLiteral("1. Кухня"));
         },
         266.58},
        {"materials total as shown", 0,
         [](TestDoc& d) {
             // The material sum 0,25 x 0,5 = 0,125 enters as the shown 0,13, so 1000,13 x 1,2 =
             // 1200,156 gives 1200,16. The unrounded sum would lead to 1200,15.
             d.section(QStringLiteral("1. Кухня"));
             d.work(QStringLiteral("Плитка"), QStringLiteral("10"), QStringLiteral("100"));
             d.sectionTotal(QStringLiteral("1. Кухня"));
             d.material(QStringLiteral("Клей"), QStringLiteral("0,25"), QStringLiteral("0,5"));
             d.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
                    QStringLiteral("proc"), QStringLiteral("0"));
         },
         1200.16},
        {"two materials increases", 0,
         [](TestDoc& d) {
             // Both increases are taken from the same 400: 7 % and 3 % make 40, and 1000 + 440 =
             // 1440. Applied one upon the other they would give 440,84.
             d.section(QStringLiteral("1. Кухня"));
             d.work(QStringLiteral("Плитка"), QStringLiteral("10"), QStringLiteral("100"));
             d.sectionTotal(QStringLiteral("1. Кухня"));
             d.material(QStringLiteral("Клей"), QStringLiteral("10"), QStringLiteral("40"));
             d.koef(QStringLiteral("Закупка материалов, %"), QStringLiteral("7"), QStringLiteral("2"),
                    QStringLiteral("inc"), QStringLiteral("proc"));
             d.koef(QStringLiteral("Доставка материалов, %"), QStringLiteral("3"), QStringLiteral("2"),
                    QStringLiteral("inc"), QStringLiteral("proc"));
         },
         1440},
        {"VAT included with overhead", 0,
         [](TestDoc& d) {
             // The VAT is marked as included by the last "1", so it is a part of the total and not
             // an addition to it.
             sections(d, 2);
             d.material(QStringLiteral("Клей"), QStringLiteral("10"), QStringLiteral("40"));
             d.koef(QStringLiteral("Накладные расходы"), QStringLiteral("12"), QStringLiteral("1"),
                    QStringLiteral("inc"), QStringLiteral("proc"));
             d.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
                    QStringLiteral("proc"), QStringLiteral("1"));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setLayout(c.layout);
        actData(d);
        c.fill(d);
        // The same document is written three times with only the kind changed, so any difference
        // between the forms comes from the writers and not from the data.
        for (const int kind : {0, 2, 3}) {
            SCOPED_TRACE(kind);
            d.setKind(kind);
            Written w;
            // Repeated for each kind, because the totals compared below have to belong to the kind
            // just set. writeKs is not used here, since it has no template for kind 0.
            d.recompute();
            const TExportSources src = d.sources();
            w.fx = std::make_unique<TFrameExcel>(kind == 0 ? buildTemplate(c.layout) : ksTemplate(kind));
            w.fx->ExportExcel(src, w.msgs);
            ASSERT_TRUE(w.msgs.shown.isEmpty()) << w.msgs.lastText().toStdString();
            if (c.edit5 > 0)
                EXPECT_NEAR(double(d.st.documentTotal), c.edit5, 0.001);
            const Sheet& s = w.fx->XSS.sheet(0);
            // The tax is rounded to kopecks first, as a sheet that holds plain figures holds the
            // rounded one.
            const long double vat = numtext::roundTo(d.st.SummaNDS, 2);
            if (kind == 3) {
                // The form's figures are numbers: the sheet holds them as written.
                w.fx->XSS.recalculate();
                // Cuts off the two letters of the column: "AT35" gives 35. The VAT line is the row
                // just above the grand total, and it has to hold 0 when the act has no VAT.
                const int totalRow = w.fx->grandTotalCell.mid(2).toInt();
                EXPECT_NEAR(at(*w.fx, w.fx->grandTotalCell), double(d.st.documentTotal), 0.001) << "Всего с учетом НДС";
                EXPECT_NEAR(at(*w.fx, QStringLiteral("AT%1").arg(totalRow - 1)), double(vat), 0.001) << "Сумма НДС";
                double lines = 0;
                // r is the printed row number while type() wants the zero-based one, hence r - 1.
                // The loop ends at the first row without a number in column A, which is the end of
                // the section lines; their sum has to equal AT28.
                for (int r = 31; s.type(cA, r - 1) == CellType::Number; ++r)
                    lines += at(*w.fx, QStringLiteral("AT%1").arg(r));
                EXPECT_NEAR(lines, at(*w.fx, QStringLiteral("AT28")), 0.001) << "section lines";
                continue;
            }
            const QString out = dir.file(QStringLiteral("doc%1.xlsx").arg(kind));
            w.fx->XSS.save(out);
            QString error;
            const QMap<QString, QString> cells = test::recalculatedCells(out, 0, &error);
            ASSERT_FALSE(cells.isEmpty()) << error.toStdString();
            EXPECT_NEAR(computed(cells, w.fx->grandTotalCell), double(d.st.documentTotal), 0.001)
                << "total in " << w.fx->grandTotalCell.toStdString();
            // The estimate keeps its texts in column B and its sums in G, the KS-2 in F and Y. The
            // text column is an index for the Sheet, the amount column a letter for the
            // LibreOffice cell names.
            const int textCol = kind == 2 ? cF : 1;
            const QString amountCol = kind == 2 ? QStringLiteral("Y") : QStringLiteral("G");
            // The position of the VAT line varies with the rows above it, so it is found by its
            // text. Every row that mentions it has to show the same tax.
            for (int r = 0; r <= s.lastUsedRow(); ++r)
                if (s.text(textCol, r).contains(QStringLiteral("НДС")))
                    // The printed figure: the value shown to kopecks.
                    EXPECT_NEAR(computed(cells, amountCol + QString::number(r + 1)), double(vat), 0.005)
                        << "VAT at row " << r + 1;
            if (kind == 2)
                EXPECT_NEAR(computed(cells, w.fx->tableTotalCell), double(d.st.worksTotal), 0.001) << "Итого";
        }
    }
}

TEST(KsSheets, SectionLinesShareOutTheTotalToTheKopeck)
{
    // The shares are whole kopecks that add up to the total. 100 in three equal parts gives 33,33
    // each and one kopeck over, which goes to the first. 1000,01 by 300 and 700 gives 300,003 and
    // 700,007, so the spare kopeck lands on the second.
    struct Case {
        long double total;
        QVector<long double> weights, shares;
    } cases[] = {
        {100, {1, 1, 1}, {33.34L, 33.33L, 33.33L}},
        {1000.01L, {300, 700}, {300, 700.01L}},
        {10, {5, -3, 0}, {10, 0, 0}},      // a negative weight counts as none
        {0.02L, {0, 0, 0}, {0.01L, 0.01L, 0}},
        {50, {}, {}},
    };
    for (const Case& c : cases) {
        const QVector<long double> got = shareOut(c.total, c.weights);
        // Stops the case on a wrong size, since the loop indexes c.shares by the size of got.
        ASSERT_EQ(got.size(), c.shares.size());
        long double sum = 0;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(double(got[i]), double(c.shares[i]), 1e-9) << i;
            EXPECT_GE(got[i], 0);
            sum += got[i];
        }
        // With no lines there is nothing to carry the total, so the sum of 0 is not compared with
        // 50.
        if (!got.isEmpty())
            EXPECT_NEAR(double(sum), double(c.total), 1e-9);
    }
}

namespace {

// The height of the word's box stands for its font size when words of the same text are compared.
struct PdfWord {
    QString text;
    double height = 0;
};

// The words of a PDF with their boxes, as poppler's pdftotext finds them.
std::vector<PdfWord> pdfWords(const QString& pdf)
{
    QProcess p;
    // The final "-" sends the result to standard output, so no file has to be removed afterwards.
    // With -bbox each word comes as an XHTML element with its corner coordinates.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForStarted(10000)) << "pdftotext (poppler-utils) is needed";
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Groups 1 to 4 are xMin, yMin, xMax, yMax and group 5 the text, so the height below is group
    // 4 minus group 2.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble()});
    }
    return out;
}

} // namespace

// The KS-2 as printed: the head's words whole (a narrow column shrinks the words, never cuts
// them), works numbered 1, 2, 3 … beside their estimate positions, every section total in one
// size, and the contract value as a figure and in words.
TEST(KsSheets, Ks2ReadsRightOnPaper)
{
    for (const int layout : {0, 3}) {
        SCOPED_TRACE(layout);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setKind(2);
        d.setLayout(layout);
        d.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
        d.header.NumericSmeta = QStringLiteral("7");
        d.header.ComboBoxObject = QStringLiteral("Квартира");
        actData(d);
        sections(d, 3);
        Written w;
        writeKs(d, w);
        ASSERT_TRUE(w.msgs.shown.isEmpty()) << w.msgs.lastText().toStdString();
        const QString out = dir.path() + QStringLiteral("/act.xlsx");
        w.fx->XSS.save(out);
        const QString pdf = dir.path() + QStringLiteral("/act.pdf");
        ASSERT_TRUE(exportPdf(w.fx->XSS, false, pdf, [](int, int) { return true; }));

        const std::vector<PdfWord> words = pdfWords(pdf);
        ASSERT_FALSE(words.empty());
        QStringList all;
        for (const PdfWord& pw : words)
            all << pw.text;
        // pdftotext gives a word broken over two lines as two words, so finding it whole in the
        // list proves that it was neither split nor cut.
        QStringList whole{QStringLiteral("позиции"), QStringLiteral("смете"), QStringLiteral("Наименование"),
                          QStringLiteral("количество")};
        // These headings are looked for in layout 0 only; the four above are required in both
        // layouts.
        if (layout == 0)
            whole << QStringLiteral("порядку") << QStringLiteral("единичной") << QStringLiteral("расценки")
                  << QStringLiteral("Единица") << QStringLiteral("измерения");
        for (const QString& word : whole)
            EXPECT_TRUE(all.contains(word)) << word.toStdString() << "\n" << all.join(u' ').toStdString();
        std::vector<double> totals;
        // The bound is written as k + 2 < size because size() is unsigned, and size() - 2 would
        // wrap round on a very short list. Three neighbouring words have to match, and the height
        // of the third is kept.
        for (size_t k = 0; k + 2 < words.size(); ++k)
            if (words[k].text == QStringLiteral("Итого") && words[k + 1].text == QStringLiteral("по") &&
                words[k + 2].text == QStringLiteral("разделу"))
                totals.push_back(words[k + 2].height);
        ASSERT_EQ(totals.size(), 3u) << all.join(u' ').toStdString();
        for (double h : totals)
            EXPECT_NEAR(h, totals[0], 0.01) << "every \"Итого по разделу\" in one size";

        // Rows as openpyxl reads them: each section is a heading, a work, a sub-section heading,
        // two works, the sub-section total and the section total (seven estimate positions).
        const QJsonObject cells = readWithOpenpyxl(out);
        // Rows count from 1 here, as in cell names; 0 means not found yet and also ends the loop
        // once it is set.
        int first = 0;
        for (int r = 1; r < 200 && !first; ++r)
            if (cells.value(QStringLiteral("F%1").arg(r)).toString().startsWith(QStringLiteral("РАЗДЕЛ")))
                first = r;
        ASSERT_GT(first, 0);
        int works = 0;
        for (int k = 0; k < 21; ++k) {
            const QString a = cells.value(QStringLiteral("A%1").arg(first + k)).toString();
            const QString c = cells.value(QStringLiteral("C%1").arg(first + k)).toString();
            // Positions 1, 3 and 4 of each seven rows are works. Column A numbers works only and
            // column C counts every row, so the first section shows 1, 2, 3 beside 2, 4, 5 and the
            // second 4, 5, 6 beside 9, 11, 12.
            const bool work = k % 7 == 1 || k % 7 == 3 || k % 7 == 4;
            // The counter may be raised inside the macro because EXPECT_EQ evaluates each argument
            // once, and the conditional reaches it for work rows only. toString gives an empty
            // string for a JSON number, so the cells have to arrive as text.
            EXPECT_EQ(a, work ? QString::number(++works) : QString()) << "A" << first + k;
            EXPECT_EQ(c, work ? QString::number(k + 1) : QString()) << "C" << first + k;
        }
        // openpyxl returns the formula itself here: the contract value is a link to the grand
        // total cell, so the two cannot drift apart. The amount in words beside it is fixed text
        // in brackets.
        EXPECT_EQ(cells.value(QStringLiteral("L27")).toString(), QStringLiteral("=") + w.fx->grandTotalCell);
        EXPECT_EQ(cells.value(QStringLiteral("P27")).toString(), QStringLiteral("(") + d.st.SummaWord + QStringLiteral(")"));
    }
}
