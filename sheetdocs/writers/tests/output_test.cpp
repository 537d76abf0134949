// What the printed sheets show: wrapped names on paper, the materials coefficient block, values
// that are not numbers, the order of the materials and the dates.
#include "sheetdocs/writers/ExportPipeline.h"
#include "sheetdocs/writers/Ks2Table.h"
#include "dbstore/MainState.h"
#include "workbook/SheetPages.h"
#include "sheetdocs/writers/Templates.h"
#include "platform/tests/TestSupport.h"
#include "sheetdocs/writers/tests/WriterFixture.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QUrl>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::writers;

namespace {

// The context holds pointers to the other members and a lambda that captures this, so a Home must
// not be copied or moved. The members it points to are declared before ctx and therefore outlive
// it.
struct Home {
    test::TempDir dir;
    TMainState state;
    ScriptedMessages msgs;
    RecordingShell shell;
    TExportContext ctx;

    Home()
    {
        // The templates go into the same folder that homeDir names, so the export finds them
        // there. ctx.sources is left unset: each test assigns it before it exports.
        installTemplates(dir.path());
        state.setHome(dir.path());
        state.document().setBaseName(dir.file(QStringLiteral("Смета.xls")));
        ctx.homeDir = dir.path();
        ctx.document = &state.document();
        ctx.msgs = &msgs;
        ctx.shell = &shell;
        ctx.buildDocBaseName = [this] { return state.document().baseName(); };
    }
};

// Writes the PDF with the layer's exporter, as the preview's PDF job does.
struct PdfPreview : IPreviewTarget {
    QString pdf;
    vort::sheet::Workbook wb;
    // Keeps the workbook for exportPdf, which prints whatever was loaded last, so LoadFile has to
    // be called first.
    void LoadFile(const QString& path) override { wb = vort::sheet::Workbook::fromFile(path); }
    // This and the next two overrides do nothing, so no window opens and no printer is used while
    // the tests run.
    void setExcelCode(int) override {}
    void showModal() override {}
    void print() override {}
    void exportPdf(const QString& folder, const QString& name) override
    {
        pdf = QDir(folder).filePath(name);
        vort::sheet::exportPdf(wb, true, pdf, [](int, int) { return true; });
    }
};

// A word with its page, counted from 1, and its box on that page. Boxes of different pages share
// the same coordinates, so they can be compared only together with the page.
struct PdfWord {
    QString text;
    int page = 0;
    QRectF box;
};

// The words pdftotext finds, with their boxes.
QVector<PdfWord> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QVector<PdfWord> out;
    // One expression matches either the start of a page or a word, so the matches come in document
    // order and each word belongs to the page tag seen last.
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        PdfWord w;
        w.page = page;
        // The box is built from its two corners, not from a corner and a size, since pdftotext
        // prints minimum and maximum coordinates.
        w.box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        w.text = m.captured(5);
        out << w;
    }
    return out;
}

// Boxes of neighbouring lines may touch a little without the letters meeting. Two boxes 10 high
// that share 2 do not count, as the limit is 3; sharing 4 counts if they also share more than 0,5
// in width.
bool overlap(const PdfWord& a, const PdfWord& b)
{
    if (a.page != b.page)
        return false;
    const QRectF i = a.box.intersected(b.box);
    return i.height() > 0.3 * std::min(a.box.height(), b.box.height()) && i.width() > 0.5;
}

// Names too long for one line in the name column, so the writer has to wrap them and raise the
// row.
const QStringList kLongNames{
    QStringLiteral("Кладка кирпича в полкирпича с расшивкой швов и армированием каждого четвёртого ряда"),
    QStringLiteral("Устройство цементно-песчаной стяжки пола толщиной пятьдесят миллиметров по маякам с армированием сеткой"),
    QStringLiteral("Оштукатуривание откосов оконных и дверных проёмов шириной до четырёхсот миллиметров гипсовой смесью"),
    QStringLiteral("Монтаж подвесного потолка из гипсокартона в один уровень на металлическом каркасе с утеплением"),
};

} // namespace

// A wrapped name is drawn inside the row the writer fitted to it: every word reaches the paper and
// no line runs into the row below, for every layout, also where the output narrows a column.
TEST(PrintedSheet, WrappedNamesKeepEveryLineInTheirRow)
{
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        Home home;
        TestDoc d(home.dir.path());
        d.setLayout(layout);
        d.section(QStringLiteral("1. Стены"));
        for (const QString& name : kLongNames)
            d.work(name, QStringLiteral("2"), QStringLiteral("100"));
        d.sectionTotal(QStringLiteral("1. Стены"));
        d.recompute();
        // The lambda refers to d and does not copy it, so the export sees the document as it is
        // when called, and d has to live until the last export.
        home.ctx.sources = [&d] { return d.sources(); };
        PdfPreview preview;
        // Runs the whole path: the book is exported, loaded into the preview and printed to PDF
        // from there.
        PreviewAndExportPDF(home.ctx, d.grid, 2, preview);
        ASSERT_TRUE(QFile::exists(preview.pdf)) << home.msgs.lastText().toStdString();

        const QVector<PdfWord> words = pdfWords(preview.pdf);
        for (const QString& name : kLongNames) {
            // The names are split at spaces, as pdftotext separates words, so "цементно-песчаной"
            // stays one word. A word broken in the middle would be reported as missing.
            for (const QString& word : name.split(u' ', Qt::SkipEmptyParts)) {
                bool found = false;
                for (const PdfWord& w : words)
                    if (w.text == word) {
                        found = true;
                        // Every occurrence is tested against all other words of the PDF, not just
                        // the first one found, because words such as "с" and "армированием" stand
                        // in several names. The address comparison leaves out the word itself,
                        // which would overlap fully.
                        for (const PdfWord& other : words)
                            if (&other != &w)
                                EXPECT_FALSE(overlap(w, other))
                                    << "\"" << word.toStdString() << "\" runs into \"" << other.text.toStdString()
                                    << "\"";
                    }
                EXPECT_TRUE(found) << "missing \"" << word.toStdString() << "\" of " << name.toStdString();
            }
        }
    }
}

namespace {

std::unique_ptr<TFrameExcel> write(TestDoc& d, ScriptedMessages& msgs)
{
    // The recompute comes before the sources are taken, and the recalculation after the export, so
    // that number() returns the results of formulas. The template is chosen by layout alone, so
    // this helper suits estimates and not the KS forms.
    d.recompute();
    auto src = d.sources();
    auto fx = std::make_unique<TFrameExcel>(buildTemplate(src.header.layout));
    fx->ExportExcel(src, msgs);
    fx->XSS.recalculate();
    return fx;
}

// Row of the first cell in columns A..J whose text starts with `prefix`; -1 when none.
int rowStarting(const vort::sheet::Sheet& s, const QString& prefix, int* col = nullptr)
{
    // Goes row by row and from left to right, and compares only the start of the trimmed text.
    // *col is written on a match only, so the caller gives it a value beforehand.
    for (int r = 0; r <= s.lastUsedRow(); ++r)
        for (int c = 0; c < 10; ++c)
            if (s.text(c, r).trimmed().startsWith(prefix)) {
                if (col)
                    *col = c;
                return r;
            }
    return -1;
}

} // namespace

// A materials "в т.ч." coefficient is printed in every layout, on the materials total, also
// without an increase or decrease row before it.
TEST(PrintedSheet, MaterialsWithinCoefficientInEveryLayout)
{
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setLayout(layout);
        // The work carries a material part of 30 and a separate material is added too, so each
        // layout finds materials in the place where it looks for them.
        d.work(QStringLiteral("Кладка кирпича"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("30"));
        d.material(QStringLiteral("Кирпич"), QStringLiteral("10"), QStringLiteral("12"));
        // This action shows a share already contained in the sum and adds nothing to it.
        d.koef(QStringLiteral("НДС материалов"), QStringLiteral("20"), QStringLiteral("2"), QStringLiteral("в т.ч."),
               QStringLiteral("proc"));
        ScriptedMessages msgs;
        auto fx = write(d, msgs);
        ASSERT_TRUE(fx->failure.isEmpty()) << fx->failure.toStdString();
        const vort::sheet::Sheet& s = fx->XSS.sheet(0);
        const int r = rowStarting(s, QStringLiteral("В том числе НДС материалов"));
        ASSERT_GE(r, 0);
        // Layout 3 takes its materials from the rows' unit costs, the others from the materials.
        const double materials = layout == 3 ? 60.0 : double(d.st.materialsTotal);
        ASSERT_GT(materials, 0);
        // Layout 0 has its amounts one column further right, in G; the other layouts have them in
        // F.
        const int amountCol = layout == 0 ? 6 : 5;
        // The 20 % is inside the sum, so the sum is divided by 1,2 to take it out: 60 - 50 = 10 in
        // layout 3 and 120 - 100 = 20 elsewhere.
        EXPECT_NEAR(s.number(amountCol, r), materials - materials / 1.2, 0.005);
    }
}

// A resource norm or price stored with a word in it does not stop the sheet: it is printed as it
// stands, named once after the export, and the totals are complete.
TEST(PrintedSheet, ResourceValuesThatAreNotNumbersArePrintedAsText)
{
    // norma and cena go into the price table; shownE and shownF are the texts expected in columns
    // E and F. An empty one means that the column is not checked in that case.
    struct Case {
        const char* name;
        QString norma, cena, shownE, shownF;
    };
    const std::vector<Case> cases{
        {"norm with unit", QStringLiteral("0,5 кг"), QStringLiteral("200"), QStringLiteral("0,5 кг"), {}},
        {"price with currency", QStringLiteral("0,5"), QStringLiteral("200 руб."), {}, QStringLiteral("200 руб.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setLayout(2);
        // The resources hang on the work by ras "11", the same value the grid row gets in ColIdRas
        // below, and ColNamePrice names the table to look in.
        d.price.exec(QStringLiteral("INSERT INTO resurs1 (name, edizm, cena, ras, norma) VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("Краска"), QStringLiteral("кг"), c.cena, QStringLiteral("11"), c.norma});
        d.price.exec(QStringLiteral("INSERT INTO resurs1 (name, edizm, cena, ras, norma) VALUES (?, ?, ?, ?, ?)"),
                     {QStringLiteral("Грунт"), QStringLiteral("л"), QStringLiteral("50"), QStringLiteral("11"),
                      QStringLiteral("0,2")});
        d.work(QStringLiteral("Окраска стен"), QStringLiteral("10"), QStringLiteral("100"));
        // lastRow() is the work just added, so both cells have to be set before the next d.work
        // call.
        d.grid.setCell(TDocGrid::ColIdRas, d.grid.lastRow(), QStringLiteral("11"));
        d.grid.setCell(TDocGrid::ColNamePrice, d.grid.lastRow(), QStringLiteral("resurs1"));
        d.work(QStringLiteral("Уборка"), QStringLiteral("1"), QStringLiteral("500"));
        ScriptedMessages msgs;
        auto fx = write(d, msgs);
        EXPECT_TRUE(fx->failure.isEmpty()) << fx->failure.toStdString();
        // One warning has to cover the whole export: none would hide the text value from the user,
        // and a second would mean that it was reported twice.
        ASSERT_EQ(msgs.shown.size(), 1);
        EXPECT_EQ(msgs.shown[0].icon, Icon::Warning);
        EXPECT_TRUE(msgs.shown[0].text.contains(QStringLiteral("«Краска»"))) << msgs.lastText().toStdString();
        // Picks the value that is not a number: in the first case norma equals shownE, so "0,5 кг"
        // is expected; in the second they differ, so it is the price "200 руб.".
        EXPECT_TRUE(msgs.shown[0].text.contains(c.norma == c.shownE ? c.norma : c.cena));

        const vort::sheet::Sheet& s = fx->XSS.sheet(0);
        const int paint = rowStarting(s, QStringLiteral("Краска"));
        ASSERT_GE(paint, 0);
        if (!c.shownE.isEmpty())
            EXPECT_EQ(s.text(4, paint), c.shownE);
        if (!c.shownF.isEmpty())
            EXPECT_EQ(s.text(5, paint), c.shownF);
        // The second resource has proper numbers and comes after the faulty one, so its sum shows
        // that the calculation went on.
        const int primer = rowStarting(s, QStringLiteral("Грунт"));
        ASSERT_GE(primer, 0);
        EXPECT_DOUBLE_EQ(s.number(6, primer), 100.0);  // 50 x 0,2 x 10
        // The next work still has to be printed, so the text value did not end the sheet early.
        EXPECT_GE(rowStarting(s, QStringLiteral("Уборка")), 0);
        int col = 0;
        const int total = rowStarting(s, QStringLiteral("ВСЕГО по смете"), &col);
        ASSERT_GE(total, 0);
        EXPECT_NEAR(s.number(5, total), double(d.st.documentTotal), 0.005);
        EXPECT_GT(s.number(5, total), 0);
    }
}

// The sheets list the materials in the order of the materials tab.
TEST(PrintedSheet, MaterialsInTheOrderOfTheTab)
{
    for (int layout : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        test::TempDir dir;
        TestDoc d(dir.path());
        d.setLayout(layout);
        d.work(QStringLiteral("Кладка кирпича"), QStringLiteral("2"), QStringLiteral("100"));
        // Table order: first, third, a material inserted second, then one not yet placed.
        const QList<QPair<QString, QVariant>> rows{{QStringLiteral("Первый"), 1},
                                                   {QStringLiteral("Третий"), 3},
                                                   {QStringLiteral("Второй"), 2},
                                                   {QStringLiteral("Четвёртый"), QVariant()}};
        // The rows are inserted directly with numpos 1, 3, 2 and null, so the order of insertion
        // differs from the order expected on the sheet. The material without a position has to
        // come last.
        for (const auto& [name, pos] : rows)
            d.working.exec(QStringLiteral("INSERT INTO materials (namemat, edizm, kolvo, price, numpos) "
                                          "VALUES (?, 'шт', '1', '10', ?)"),
                           {name, pos});
        ScriptedMessages msgs;
        auto fx = write(d, msgs);
        ASSERT_TRUE(fx->failure.isEmpty()) << fx->failure.toStdString();
        const vort::sheet::Sheet& s = fx->XSS.sheet(0);
        // Starts at -1, the value rowStarting returns for a missing name, so the strict comparison
        // fails both for a name out of order and for one that is not there.
        int last = -1;
        for (const QString& name : {QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Третий"),
                                    QStringLiteral("Четвёртый")}) {
            const int r = rowStarting(s, name);
            ASSERT_GT(r, last) << name.toStdString();
            last = r;
        }
    }
}

TEST(PrintedSheet, MonthOfTheDateIsLowerCaseGenitive)
{
    EXPECT_EQ(monthGenitive(1), QStringLiteral("января"));
    EXPECT_EQ(monthGenitive(5), QStringLiteral("мая"));
    // A month outside 1 to 12 gives an empty string.
    EXPECT_EQ(monthGenitive(13), QString());
    test::TempDir dir;
    TestDoc d(dir.path());
    d.setLayout(2);
    // The date is set in the header and in the state together, so the sheet shows the same one
    // whichever of them the writer reads.
    d.header.DateEdit = d.st.DateEdit = QDate(2026, 12, 17);
    d.work(QStringLiteral("Кладка кирпича"), QStringLiteral("2"), QStringLiteral("100"));
    ScriptedMessages msgs;
    auto fx = write(d, msgs);
    const vort::sheet::Sheet& s = fx->XSS.sheet(0);
    // The date is spread over three cells of the first row, D, E and G: the day in quotes, the
    // month, and the year with its ending.
    EXPECT_EQ(s.text(3, 0) + QStringLiteral(" ") + s.text(4, 0) + QStringLiteral(" ") + s.text(6, 0),
              QStringLiteral("«17» декабря 2026г."));
}

// "Акт-Заявка" opens a form installed with the templates: a one-page A4 blank.
TEST(PrintedSheet, ActRequestFormIsInstalledWithTheTemplates)
{
    test::TempDir dir;
    // The returned list names the files written by this call, which is how the last check below
    // can tell a fresh copy from a file left alone.
    const QStringList written = installTemplates(dir.path());
    const QString path = dir.file(QStringLiteral("Sh/Акт-Заявка.xlsx"));
    EXPECT_TRUE(written.contains(path));
    ASSERT_TRUE(QFile::exists(path));
    const auto wb = vort::sheet::Workbook::fromFile(path);
    const vort::sheet::Sheet& s = wb.sheet(0);
    // Paper size 9 is A4 in the spreadsheet format.
    EXPECT_EQ(s.pageSetup().paperSize, 9);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("АКТ-ЗАЯВКА"));
    EXPECT_GE(rowStarting(s, QStringLiteral("Наименование работ")), 0);
    EXPECT_EQ(vort::sheet::BookPages(wb, true).pageCount(), 1);
    EXPECT_FALSE(installTemplates(dir.path()).contains(path));  // a form the user changed stays
}

namespace {

// The workbook printed to PDF by LibreOffice headless (its own fresh profile); the PDF's text.
QString officePdfText(const QString& workbook, const QString& work)
{
    const QString profile = QDir(work).filePath(QStringLiteral("profile"));
    // Creates the profile folder and with it its parent work, which is also the output folder and
    // may not exist yet.
    QDir().mkpath(profile);
    QProcess lo;
    lo.start(QStringLiteral("soffice"),
             {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
              QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
              QStringLiteral("pdf"), QStringLiteral("--outdir"), work, workbook});
    EXPECT_TRUE(lo.waitForStarted(10000)) << "LibreOffice (soffice) is needed";
    // Allows four minutes, since the first start with an empty profile has to build that profile
    // before it converts anything.
    EXPECT_TRUE(lo.waitForFinished(240000));
    // soffice names the PDF after the workbook with only the last suffix replaced, and
    // completeBaseName cuts the name in the same way.
    const QString pdf = QDir(work).filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".pdf"));
    EXPECT_TRUE(QFile::exists(pdf)) << lo.readAllStandardError().toStdString();
    return test::pdfText(pdf);
}

// Digits only: a figure reads the same whatever separators print it.
QString digits(QString s)
{
    // Removes spaces, the no-break space, the narrow no-break space, commas and points: "1 234,50"
    // becomes "123450". Both sides of a comparison have to go through this function.
    s.remove(QRegularExpression(QStringLiteral("[\\s\\x{00a0}\\x{202f},.]")));
    return s;
}

} // namespace

// A total over a hundred million in layout 3, as an estimate and as a KS-2: LibreOffice prints no
// "###" and the whole figure, and our PDF prints every digit without running into a neighbour.
TEST(PrintedSheet, LargeTotalsArePrintedWhole)
{
    for (const int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        Home home;
        TestDoc d(home.dir.path());
        d.setKind(kind);
        d.setLayout(3);
        // The act data is needed only for the KS-2; the estimate is written without it.
        if (kind == 2) {
            TKs2Defaults def;
            def.date = QDate(2026, 3, 14);
            CreateNewKS2(d.working, def);
        }
        d.section(QStringLiteral("1. Корпус"));
        // 100 x 2 052 898,75 is 205 289 875,00, and the next work adds 0,20. With 20 % VAT on top,
        // 41 057 975,04, the total is 246 347 850,24.
        d.work(QStringLiteral("Монолитные работы"), QStringLiteral("100"), QStringLiteral("2052898,75"),
               QStringLiteral("400000"));
        d.work(QStringLiteral("Уборка"), QStringLiteral("1"), QStringLiteral("0,2"));
        d.sectionTotal(QStringLiteral("1. Корпус"));
        d.koef(QStringLiteral("НДС, %"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("inc"),
               QStringLiteral("proc"), QStringLiteral("0"));
        d.recompute();
        ASSERT_GT(d.st.documentTotal, 100000000);
        home.ctx.sources = [&d] { return d.sources(); };
        home.ctx.templatePath = templatePath(home.dir.path(), DocLayout::MaterialsInRows, d.st.kindCaption);
        // Returns the path of the written book; an empty one means that the export failed, and the
        // reason is then in the messages.
        const QString book = ExportExcel(home.ctx);
        ASSERT_FALSE(book.isEmpty()) << home.msgs.lastText().toStdString();
        const QString total = digits(numtext::fmt(d.st.documentTotal, 2));
        const QString vat = digits(numtext::fmt(d.st.SummaNDS, 2));

        const QString office = officePdfText(book, home.dir.file(QStringLiteral("lo")));
        // A spreadsheet program prints "###" in place of a number that does not fit its column, so
        // the text of the PDF reveals a column that is too narrow.
        EXPECT_FALSE(office.contains(QStringLiteral("###"))) << office.toStdString();
        EXPECT_TRUE(digits(office).contains(total)) << office.toStdString();
        EXPECT_TRUE(digits(office).contains(vat)) << office.toStdString();

        PdfPreview preview;
        PreviewAndExportPDF(home.ctx, d.grid, 2, preview);
        ASSERT_FALSE(preview.pdf.isEmpty());
        const QString ours = test::pdfText(preview.pdf);
        EXPECT_TRUE(digits(ours).contains(total)) << ours.toStdString();
        const QVector<PdfWord> words = pdfWords(preview.pdf);
        // overlap gives the same answer in either order, so each pair is tested once, with j
        // starting after i.
        for (int i = 0; i < words.size(); ++i)
            for (int j = i + 1; j < words.size(); ++j)
                EXPECT_FALSE(overlap(words[i], words[j]))
                    << words[i].text.toStdString() << " runs into " << words[j].text.toStdString();
    }
}

// A figure wider than its cell is drawn smaller, never cut at the cell's edge nor drawn over its
// neighbour: its box lies between the column's left edge and the next column's text.
TEST(PrintedSheet, AFigureWiderThanItsCellIsDrawnSmaller)
{
    test::TempDir dir;
    vort::sheet::Workbook wb;
    vort::sheet::Sheet& s = wb.sheet(0);
    // The figure prints as "52291891.20", eleven characters, which do not fit 40 pixels at the
    // normal size.
    s.setColumnWidthPx(0, 40);
    s.setColumnWidthPx(1, 60);
    s.setNumber(0, 0, 52291891.2);
    s.setNumberFormat(vort::sheet::CellRange{0, 0, 0, 0}, QStringLiteral("0.00"));
    s.setText(1, 0, QStringLiteral("Сосед"));
    // A left-aligned letter in the row below marks on paper where column A begins; the PDF itself
    // has no columns to measure against.
    s.setText(0, 1, QStringLiteral("L"));
    s.setHAlign(vort::sheet::CellRange{0, 1, 0, 1}, vort::sheet::HAlign::Left);
    wb.recalculate();
    const QString pdf = dir.file(QStringLiteral("narrow.pdf"));
    ASSERT_TRUE(vort::sheet::exportPdf(wb, false, pdf, [](int, int) { return true; }));
    const QVector<PdfWord> words = pdfWords(pdf);
    QRectF figure, left, neighbour;
    QString text;
    for (const PdfWord& w : words) {
        if (w.text == QStringLiteral("L"))
            left = w.box;
        else if (w.text == QStringLiteral("Сосед"))
            neighbour = w.box;
        else {
            // pdftotext may give the figure in several pieces, so every word that is not one of
            // the two markers is joined to one box and one text.
            figure = figure.isNull() ? w.box : figure.united(w.box);
            text += w.text;
        }
    }
    ASSERT_FALSE(left.isNull());
    ASSERT_FALSE(neighbour.isNull());
    // All ten digits are compared, so a figure cut at either end would fail even if its box lay in
    // the right place.
    EXPECT_EQ(digits(text), QStringLiteral("5229189120"));
    // The letter's box need not start exactly at the column's edge, so a small allowance of 1,5 is
    // made on the left side.
    EXPECT_GE(figure.left(), left.left() - 1.5) << "cut at the cell's left edge";
    EXPECT_LE(figure.right(), neighbour.left()) << "drawn over the neighbour";
}
