/*
 * Drives the document export from filled grid to finished file: the pre-check, the workbook
 * writer, the preview and PDF path, and the naming of outputs. A test builds a document in a
 * temporary folder, gives the export context a callback that supplies its data, runs the commands
 * and then reads the result back, with openpyxl for formula text and with the sheet layer for
 * computed values. Messages, shell openings and preview calls are recorded rather than shown, so
 * refusals and failures are checked as data. BeforeSmetaXLS normally comes before ExportExcel
 * because it sets the template path; tests that skip it set the path themselves.
 */
#include "sheetdocs/writers/ExportPipeline.h"
#include "parties/PartyStore.h"
#include "estimate/DocState.h"
#include "dbstore/MainState.h"
#include "workbook/SheetPages.h"
#include "sheetdocs/writers/Templates.h"
#include "platform/tests/TestSupport.h"
#include "sheetdocs/writers/tests/WriterFixture.h"

#include "platform/NumText.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::writers;

namespace {

// Reads the file with a library other than the one that wrote it. The keys are cell references
// such as "C1", and a formula comes back as its text, not its value, so totals are compared as
// strings starting with "=".
QJsonObject readWithOpenpyxl(const QString& path) { return vort::test::openpyxlCells(path); }

QString pdfText(const QString& pdf) { return vort::test::pdfText(pdf, true); }

// Holds everything the export context points at. The context keeps raw pointers to the sibling
// members and its callbacks capture this, so a Home has to stay where it was built; a copy would
// still point into the first object.
struct Home {
    test::TempDir dir;
    TMainState state;
    ScriptedMessages msgs;
    RecordingShell shell;
    TExportContext ctx;
    // Counts calls of the working-base callback. A refused export must leave it at 0 and one
    // accepted pre-check raises it to 1.
    int baseWrites = 0;

    Home()
    {
        state.setHome(dir.path());
        // The quotes in the name are deliberate: they are allowed in a company name but not in the
        // output's file name, so the tests can expect _Ромашка_ in their place.
        state.document().setBaseName(dir.file(QStringLiteral("Смета ООО \"Ромашка\" 1.xls")));
        ctx.homeDir = dir.path();
        ctx.document = &state.document();
        ctx.msgs = &msgs;
        ctx.shell = &shell;
        ctx.writeWorkingBase = [this] { ++baseWrites; };
        // Returns the name the document already has, so rebuilding it changes nothing and a test
        // may set its own base name beforehand. Tests about naming replace this callback.
        ctx.buildDocBaseName = [this] { return state.document().baseName(); };
    }
};

// The preview stand-in writes the PDF with the layer's exporter, as the preview's PDF job does.
struct PdfPreview : IPreviewTarget {
    // What the export asked of the preview. An empty loaded means the command stopped before any
    // sheet reached it, and an empty pdf means no PDF was requested.
    QString loaded, shownAs, pdf;
    bool shown = false, printed = false, fail = false;
    vort::sheet::Workbook wb;
    void LoadFile(const QString& path) override
    {
        loaded = path;
        EXPECT_TRUE(QFile::exists(path));
        // The workbook is read at once and kept in memory, since the export removes its temporary
        // file when it ends. Later steps, the PDF and the page count, work from this copy.
        wb = vort::sheet::Workbook::fromFile(path);
    }
    void LoadFile(const QString& path, const QString& as) override
    {
        LoadFile(path);
        shownAs = as;
    }
    void setExcelCode(int) override {}
    void showModal() override
    {
        // Set before the throw, so a test can tell a preview that failed while open from one that
        // was not opened at all.
        shown = true;
        if (fail)
            throw AppError(QStringLiteral("сбой"));
    }
    void print() override { printed = true; }
    void exportPdf(const QString& folder, const QString& name) override
    {
        // An empty name means the caller proposed none, as in silent mode. The fixed silent.pdf
        // makes that case visible in the resulting path.
        pdf = QDir(folder).filePath(name.isEmpty() ? QStringLiteral("silent.pdf") : name);
        vort::sheet::exportPdf(wb, true, pdf, [](int, int) { return true; });
    }
};

// A correctly paired document: the sub-section closes before its section. With quantity times
// price the items give 12,5 * 800 = 10000 and 40 * 350,5 = 14020, so the section comes to 24020.
// The rows take six lines in the sheet, and the formula checks depend on that order.
void sectioned(TestDoc& d)
{
    d.section(QStringLiteral("1. Стены"));
    d.work(QStringLiteral("Кладка кирпича"), QStringLiteral("12,5"), QStringLiteral("800"));
    d.sub(QStringLiteral("1.1 Отделка"));
    d.work(QStringLiteral("Штукатурка стен"), QStringLiteral("40"), QStringLiteral("350,5"));
    d.subTotal(QStringLiteral("1.1 Отделка"));
    d.sectionTotal(QStringLiteral("1. Стены"));
}

} // namespace

TEST(BeforeSmetaXLS, UnpairedSectionsAndMissingTemplateAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(TestDoc&)> rows;
        bool installTemplates;
        QString caption, text;
    };
    // The message names the part without its end and the command that closes it.
    const QString unpaired = QStringLiteral("Количество разделов/подразделов не соответствует количеству окончаний: ");
    const QString mend = QStringLiteral(" не закрыт. Поставьте курсор в последнюю строку раздела и нажмите "
                                        "«Вставить окончание раздела».");
    // Each case has one fault: either bad rows with the templates installed, or good rows without
    // them. The single message expected below can therefore come only from that fault.
    const std::vector<Case> cases{
        {"section without total",
         [](TestDoc& d) {
             d.section(QStringLiteral("1"));
             d.work(QStringLiteral("Работа"), QStringLiteral("1"), QStringLiteral("2"));
         },
         true, QStringLiteral("Предупреждение"), unpaired + QStringLiteral("«РАЗДЕЛ 1»") + mend},
        {"second section before the first one's total",
         [](TestDoc& d) {
             // Section 1 is still open when section 2 starts, and section 2 does get its end. The
             // message has to name section 1, the one left open, not the one opened last.
             d.section(QStringLiteral("1"));
             d.work(QStringLiteral("Работа"), QStringLiteral("1"), QStringLiteral("2"));
             d.section(QStringLiteral("2"));
             d.sectionTotal(QStringLiteral("2"));
         },
         true, QStringLiteral("Предупреждение"), unpaired + QStringLiteral("«РАЗДЕЛ 1»") + mend},
        {"total without its section",
         [](TestDoc& d) {
             // The reverse fault, an end with no start. Closing a section would not help here, so
             // the expected text tells the user to delete the row instead.
             d.work(QStringLiteral("Работа"), QStringLiteral("1"), QStringLiteral("2"));
             d.subTotal(QStringLiteral("1.1"));
         },
         true, QStringLiteral("Предупреждение"),
         unpaired + QStringLiteral("строка «Итого по § 1.1» закрывает раздел, который не начат. Удалите её.")},
        {"sub-section without total",
         [](TestDoc& d) {
             d.section(QStringLiteral("1"));
             d.sub(QStringLiteral("1.1"));
             d.work(QStringLiteral("Работа"), QStringLiteral("1"), QStringLiteral("2"));
             d.sectionTotal(QStringLiteral("1"));
         },
         true, QStringLiteral("Предупреждение"), unpaired + QStringLiteral("«§ 1.1»") + mend},
        {"missing template", [](TestDoc& d) { sectioned(d); }, false, QStringLiteral("Ошибка"), QString()},
        {"quantity that is not a number",
         [](TestDoc& d) {
             // A valid first row shows that the message counts rows from 1 and names the faulty
             // one, row 2. A single decimal comma is accepted, as in "12,5"; a second one makes
             // the text no number.
             d.work(QStringLiteral("Кладка"), QStringLiteral("2"), QStringLiteral("10"));
             d.work(QStringLiteral("Штукатурка"), QStringLiteral("1,2,3"), QStringLiteral("10"));
         },
         true, QStringLiteral("Ошибка"), QStringLiteral("Строка 2, столбец \"Кол-во\": \"1,2,3\" не является числом")},
        {"material part that is not a number",
         [](TestDoc& d) {
             d.work(QStringLiteral("Кладка"), QStringLiteral("2"), QStringLiteral("10"));
             // The row has to exist first, as lastRow() is asked for the one just added.
             d.grid.setCell(TDocGrid::ColMat, d.grid.lastRow(), QStringLiteral("x"));
         },
         true, QStringLiteral("Ошибка"), QStringLiteral("Строка 1, столбец \"материал\": \"x\" не является числом")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        if (c.installTemplates)
            installTemplates(home.dir.path());
        TestDoc d(home.dir.path());
        c.rows(d);
        // The missing-template text contains the full path inside this case's temporary folder,
        // known only once Home exists. An empty text in the table selects it.
        const QString expected = c.text.isEmpty()
                                     ? QStringLiteral("Отсутствует файл ") +
                                           QDir(home.dir.path()).filePath(QStringLiteral("Sh/Шаблон Смета.xlsx"))
                                     : c.text;
        EXPECT_FALSE(BeforeSmetaXLS(home.ctx, d.grid, DocLayout::Standard, QStringLiteral("СМЕТА")));
        // Fatal on purpose: the next two lines index the first message. It also has to run before
        // the preview command below, which goes through the same check with the same message
        // recorder.
        ASSERT_EQ(home.msgs.shown.size(), 1);
        EXPECT_EQ(home.msgs.shown[0].caption, c.caption);
        EXPECT_EQ(home.msgs.shown[0].text, expected);
        EXPECT_EQ(home.baseWrites, 0);

        // The preview command stops at the same check: nothing is written or loaded.
        PdfPreview preview;
        home.ctx.sources = [&d] { return d.sources(); };
        PreviewAndExportPDF(home.ctx, d.grid, 2, preview);
        EXPECT_TRUE(preview.loaded.isEmpty());
        // The listing covers the top folder only, so the template installed under Sh is not
        // counted. What it would catch is a workbook or temporary file left by the refused
        // command.
        EXPECT_EQ(QDir(home.dir.path()).entryList({QStringLiteral("*.xlsx"), QStringLiteral("*.tmp")}).size(), 0);
    }
}

TEST(ExportExcel, WrittenActOpensInOpenpyxlWithHeadPartiesTotalsAndFooter)
{
    Home home;
    installTemplates(home.dir.path());
    TestDoc d(home.dir.path());
    d.setKind(1);
    sectioned(d);
    d.people.exec(QStringLiteral("INSERT INTO customer (fio, note, phone, email, Agent) VALUES (?, ?, ?, ?, ?)"),
                  {QStringLiteral("ООО `Ромашка`"), QStringLiteral("ИНН 7701234567"), QStringLiteral("+7 900"),
                   QStringLiteral("a@b.ru"), QStringLiteral("Петров")});
    d.people.exec(QStringLiteral("INSERT INTO contractor (shotname) VALUES (?)"), {QStringLiteral("ИП Иванов")});
    // The contractor's details come from another base than its name: C3 joins the name with this
    // note, and the boss's name fills the signature line in C26.
    d.cash.exec(QStringLiteral("INSERT INTO requisite (id, note, boss) VALUES (?, ?, ?)"),
                {QStringLiteral("1"), QStringLiteral("ОГРНИП 123"), QStringLiteral("Иванов И.И.")});
    d.header.ComboBoxZakaz = QStringLiteral("ООО \"Ромашка\"");
    d.header.ComboBoxObject = QStringLiteral("Квартира на Ленина, 5");
    d.header.ComboBoxPodryad = QStringLiteral("ИП Иванов");
    d.header.EditNameWork = QStringLiteral("Ремонт квартиры");
    d.header.NumericSmeta = QStringLiteral("17");
    d.header.ZCheckBoxUridDan = true;
    d.header.MPCheckBoxUridDan = true;
    TExtras x;
    x.CheckBoxFooter = true;
    x.CheckBoxSostavil = x.CheckBoxProveril = true;
    // The bracketed entry is a placeholder: C26 shows the boss from the requisite row, Иванов И.И.
    // The plain name in the next field reaches C28 as typed.
    x.EditSostavil = QStringLiteral("[Руководитель]");
    x.EditProveril = QStringLiteral("Сидоров С.С.");
    d.extras = x;
    // Comes after the rows, header and extras are set, because the final check compares the file
    // with the total computed here.
    d.recompute();
    home.ctx.sources = [&d] { return d.sources(); };

    // On success this writes the working base once and puts the chosen template into the context,
    // which ExportExcel then reads.
    ASSERT_TRUE(BeforeSmetaXLS(home.ctx, d.grid, DocLayout::Standard, QStringLiteral("АКТ")));
    EXPECT_EQ(home.baseWrites, 1);
    EXPECT_EQ(home.ctx.templatePath,
              QDir(home.dir.path()).filePath(QStringLiteral("Sh/Шаблон Смета.xlsx")));
    const QString out = ExportExcel(home.ctx);
    EXPECT_TRUE(home.msgs.shown.isEmpty()) << home.msgs.lastText().toStdString();
    EXPECT_EQ(QFileInfo(out).fileName(), QStringLiteral("Смета ООО _Ромашка_ 1.xlsx"));
    ASSERT_EQ(home.shell.opened, QStringList{out});

    const QJsonObject cells = readWithOpenpyxl(out);
    auto cell = [&](const char* ref) { return cells.value(QString::fromLatin1(ref)).toString(); };
    EXPECT_EQ(cell("C1"), QStringLiteral("ООО \"Ромашка\", ИНН 7701234567"));
    EXPECT_EQ(cell("C2"), QStringLiteral("Квартира на Ленина, 5"));
    EXPECT_EQ(cell("C3"), QStringLiteral("ИП Иванов, ОГРНИП 123"));
    EXPECT_EQ(cell("C4"), QStringLiteral("Ремонт квартиры"));
    EXPECT_EQ(cell("A6"), QStringLiteral("АКТ"));
    EXPECT_EQ(cell("A7"), QStringLiteral("Выполненных монтажно-строительных работ"));
    EXPECT_EQ(cell("A8"), QStringLiteral("№ 17  от  14.03.2026"));
    EXPECT_EQ(cell("E9"), QStringLiteral("Основная зарплата"));
    // rows from 13: section start, item, sub-section, item, sub-section total, section total
    EXPECT_EQ(cell("B13"), QStringLiteral("РАЗДЕЛ 1. Стены"));
    EXPECT_EQ(cell("J14"), QStringLiteral("=ROUND(H14*I14,2)"));
    EXPECT_EQ(cell("J17"), QStringLiteral("=SUM(J15:J16)"));
    // The range J13:J17 holds both items and the sub-section total, so the latter is taken off
    // once: 10000 + 14020 + 14020 - 14020 = 24020. Without that the sub-section would count twice.
    EXPECT_EQ(cell("J18"), QStringLiteral("=SUM(J13:J17)-J17"));
    // Now both totals lie in the range and both come off: 62060 - 24020 - 14020 = 24020, again the
    // sum of the items alone.
    EXPECT_EQ(cell("I19"), QStringLiteral("=SUM(J13:J18)-J18-J17"));
    EXPECT_EQ(cell("I9"), QStringLiteral("=I21"));  // title block repeats "ВСЕГО"
    EXPECT_EQ(cell("B21"), QStringLiteral("ВСЕГО"));
    EXPECT_TRUE(cell("A22").startsWith(QStringLiteral("Мы, ниже подписавшиеся, Заказчик ООО \"Ромашка\" с одной "
                                                      "стороны и Исполнитель ИП Иванов с другой")));
    EXPECT_EQ(cell("B24"), QStringLiteral("Исполнитель"));
    EXPECT_EQ(cell("D24"), QStringLiteral("/ИП Иванов"));
    EXPECT_EQ(cell("I24"), QStringLiteral("/ООО \"Ромашка\""));
    EXPECT_EQ(cell("B26"), QStringLiteral("Составил:"));
    EXPECT_EQ(cell("C26"), QStringLiteral("Иванов И.И."));
    EXPECT_EQ(cell("B28"), QStringLiteral("Проверил:"));
    EXPECT_EQ(cell("C28"), QStringLiteral("Сидоров С.С."));

    // The total in the file is the document's own.
    const auto wb = vort::sheet::Workbook::fromFile(out);
    // Column and row count from 0, so (8, 20) is I21, the cell the title block refers to. The
    // tolerance is half of the last kept decimal, which allows for the floating-point value but
    // not for a wrong kopeck.
    EXPECT_NEAR(wb.sheet(0).number(8, 20), double(d.st.documentTotal), 0.005);
}

TEST(Templates, InstalledOnceAndReadableEverywhere)
{
    test::TempDir dir;
    const QStringList first = installTemplates(dir.path());
    EXPECT_EQ(first.size(), 7);  // four layouts, the KS-2 and KS-3 forms and the act-request form
    // The second call returns an empty list because only newly written files are reported;
    // templates already in place are left as they are.
    EXPECT_TRUE(installTemplates(dir.path()).isEmpty());
    for (const QString& path : first) {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject cells = readWithOpenpyxl(path);
        EXPECT_FALSE(cells.isEmpty());
        const auto wb = vort::sheet::Workbook::fromFile(path);
        EXPECT_EQ(wb.sheet(0).pageSetup().paperSize, 9);
    }
}

TEST(OutputPath, NamesFromPartiesAreCleaned)
{
    // Characters that a file name can't hold become one underscore each, and only in the name: the
    // folder's slashes stay. In the next check the pair >| therefore gives two underscores. The
    // old extension is replaced, not added to.
    EXPECT_EQ(outputPath(QStringLiteral("/d/Смета ООО \"Ромашка\" 1:2.xls"), QStringLiteral("xlsx")),
              QStringLiteral("/d/Смета ООО _Ромашка_ 1_2.xlsx"));
    EXPECT_EQ(outputPath(QStringLiteral("/d/Акт <Дом>|Сад?.xls"), QStringLiteral("pdf")),
              QStringLiteral("/d/Акт _Дом__Сад_.pdf"));
    EXPECT_EQ(layoutItems(QStringLiteral("ЛОКАЛЬНЫЙ РЕСУРСНЫЙ СМЕТНЫЙ РАСЧЕТ"))[2],
              QStringLiteral("Локальный ресурсный сметный расчет"));
}

TEST(PreviewAndExportPDF, PdfHoldsTheRowsAndTheTotalAndTheTmpIsRemoved)
{
    Home home;
    installTemplates(home.dir.path());
    TestDoc d(home.dir.path());
    sectioned(d);
    d.recompute();
    home.ctx.sources = [&d] { return d.sources(); };

    PdfPreview preview;
    // No separate pre-check is needed here, as this command runs it itself. Action 2 goes straight
    // to the PDF; action 0, used below, opens the preview window.
    PreviewAndExportPDF(home.ctx, d.grid, 2, preview);
    ASSERT_FALSE(preview.pdf.isEmpty());
    EXPECT_EQ(QFileInfo(preview.pdf).fileName(), QStringLiteral("Смета ООО _Ромашка_ 1.pdf"));
    EXPECT_FALSE(QFile::exists(preview.loaded));  // the .tmp is gone
    const QString text = pdfText(preview.pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Кладка кирпича")));
    EXPECT_TRUE(text.contains(QStringLiteral("Штукатурка стен")));
    EXPECT_TRUE(text.contains(QStringLiteral("ВСЕГО")));
    // The total is searched as formatted text, because a PDF holds no numbers to compare.
    EXPECT_TRUE(text.contains(vort::numtext::fmt(d.st.documentTotal, 2))) << text.toStdString();

    // A failing preview still removes the temporary file.
    PdfPreview failing;
    failing.fail = true;
    // Action 0 is needed for the failure, since it is showModal that throws. The error has to
    // reach the caller, and the clean-up has to happen on its way out.
    EXPECT_THROW(PreviewAndExportPDF(home.ctx, d.grid, 0, failing), AppError);
    EXPECT_TRUE(failing.shown);
    EXPECT_FALSE(QFile::exists(failing.loaded));

    // Silent PDF mode: no name proposed, the document's base name is not rebuilt, nothing opened.
    home.ctx.silentPdf = true;
    home.ctx.buildDocBaseName = [] { return QStringLiteral("/nowhere/else.xls"); };
    PdfPreview silent;
    PreviewAndExportPDF(home.ctx, d.grid, 2, silent);
    EXPECT_EQ(QFileInfo(silent.pdf).fileName(), QStringLiteral("silent.pdf"));
    // The shell recorder is shared by all three runs above, so this also shows that neither the
    // ordinary PDF nor the failed preview opened a file.
    EXPECT_TRUE(home.shell.opened.isEmpty());
}

TEST(ExportExcel, EveryLayoutOpensInOpenpyxlWithItsTotal)
{
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(layout);
        // A fresh folder and document for each layout, so no file, message or total carries over
        // from the previous one.
        Home home;
        installTemplates(home.dir.path());
        TestDoc d(home.dir.path());
        d.setLayout(layout);
        sectioned(d);
        d.material(QStringLiteral("Кирпич"), QStringLiteral("100"), QStringLiteral("20"));
        // A material and two percentage coefficients make the grand total differ from the plain
        // sum of the works, so a layout that left them out would fail the comparison.
        d.koef(QStringLiteral("Зимнее удорожание"), QStringLiteral("10"), "0", "inc", "proc");
        d.koef(QStringLiteral("НДС"), QStringLiteral("20"), "1", "inc", "proc");
        d.recompute();
        home.ctx.sources = [&d] { return d.sources(); };
        ASSERT_TRUE(BeforeSmetaXLS(home.ctx, d.grid, DocLayout(layout), QStringLiteral("СМЕТА")));
        std::unique_ptr<TFrameExcel> frame;
        const QString out = ExportExcel(home.ctx, &frame);
        // The frame is handed over through the out-parameter and is asked for its total cell
        // below, so a null one has to end the test here.
        ASSERT_TRUE(frame);
        const QJsonObject cells = readWithOpenpyxl(out);
        ASSERT_FALSE(cells.isEmpty());
        // the total cell holds a formula in the file, and the layer computes the document's total
        EXPECT_TRUE(cells.value(frame->grandTotalCell).toString().startsWith(u'='));
        int c = 0, r = 0;
        // The total sits in a different place depending on layout and row count, so its address is
        // taken from the writer. The parsed column and row count from 0, as number() expects.
        ASSERT_TRUE(vort::sheet::parseCellName(frame->grandTotalCell, c, r));
        EXPECT_NEAR(vort::sheet::Workbook::fromFile(out).sheet(0).number(c, r), double(d.st.documentTotal), 0.005);
    }
}

TEST(ExportExcel, ADocumentWithoutRowsWritesTheTemplateAsItWasRead)
{
    Home home;
    installTemplates(home.dir.path());
    TestDoc d(home.dir.path());
    d.recompute();
    home.ctx.sources = [&d] {
        // The sources are assembled by hand, with no value for the last argument, instead of
        // through the document's own helper.
        TExportSources s = sourcesFromBases(d.working, d.working, &d.price, &d.people, &d.cash, &vort::parties::partyRows(), d.header,
                                            d.settings, std::nullopt);
        return s;
    };
    // The pre-check is not called in this test, so the template path it would have set is given
    // here.
    home.ctx.templatePath = templatePath(home.dir.path(), DocLayout::Standard, QStringLiteral("СМЕТА"));
    std::unique_ptr<TFrameExcel> frame;
    const QString out = ExportExcel(home.ctx, &frame);
    EXPECT_TRUE(home.msgs.shown.isEmpty());
    const QJsonObject cells = readWithOpenpyxl(out);
    EXPECT_EQ(cells.value(QStringLiteral("A6")).toString(), QStringLiteral("СМЕТА"));  // title untouched
    EXPECT_EQ(cells.value(QStringLiteral("A12")).toString(), QStringLiteral("1"));
    // Row 12 is the template's last filled row and document rows start at 13, so a missing A13
    // means that nothing was written. With no rows there is no total either, and its cell name
    // stays empty.
    EXPECT_FALSE(cells.contains(QStringLiteral("A13")));
    EXPECT_TRUE(frame->grandTotalCell.isEmpty());
}

// A short document fits one sheet of A4 in every layout and every output, and the PDF has as many
// sheets as the preview counts.
TEST(PreviewAndExportPDF, AShortDocumentIsOnePage)
{
    for (int layout = 0; layout < 4; ++layout) {
        // Action 0 is the preview window and action 2 the PDF, so with four layouts this gives
        // eight runs.
        for (int action : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << " action " << action);
            Home home;
            installTemplates(home.dir.path());
            TestDoc d(home.dir.path());
            d.setLayout(layout);
            d.section(QStringLiteral("1. Стены"));
            d.work(QStringLiteral("Кладка кирпича"), QStringLiteral("12,5"), QStringLiteral("800"));
            d.work(QStringLiteral("Штукатурка стен"), QStringLiteral("40"), QStringLiteral("350,5"));
            d.work(QStringLiteral("Окраска стен"), QStringLiteral("40"), QStringLiteral("120"));
            d.sectionTotal(QStringLiteral("1. Стены"));
            d.recompute();
            home.ctx.sources = [&d] { return d.sources(); };
            PdfPreview preview;
            PreviewAndExportPDF(home.ctx, d.grid, action, preview);
            ASSERT_FALSE(preview.loaded.isEmpty());
            // Counts pages on the workbook kept by the preview, as the temporary file is already
            // gone.
            const vort::sheet::BookPages pages(preview.wb, true);
            EXPECT_EQ(pages.pageCount(), 1);
            if (action == 2) {
                QProcess info;
                info.start(QStringLiteral("pdfinfo"), {preview.pdf});
                // Needs the pdfinfo tool on the machine: if it can't be started, the wait returns
                // false and the test fails here.
                ASSERT_TRUE(info.waitForFinished(60000));
                // The line break in the pattern matters: without it "Pages: 12" would match as
                // well.
                EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
            }
        }
    }
}

// A writer that reports a failure hands out no half-filled sheet: nothing is opened, previewed or
// left in the documents folder; the one message names the failure.
TEST(ExportExcel, AFailedWriterShowsNoSheet)
{
    Home home;
    installTemplates(home.dir.path());
    TestDoc d(home.dir.path());
    sectioned(d);
    d.recompute();
    // Added after recompute, so the totals were computed without it and the bad value is first met
    // by the export. The pre-check below still passes, since it looks at the grid rows and not at
    // the coefficients.
    d.koef(QStringLiteral("Ошибочный"), QStringLiteral("1,1; DROP"), "0", "inc", "num");
    home.ctx.sources = [&d] { return d.sources(); };
    ASSERT_TRUE(BeforeSmetaXLS(home.ctx, d.grid, DocLayout::Standard, QStringLiteral("СМЕТА")));

    // An empty path is how ExportExcel tells its caller that there is no file; the reason goes to
    // the user as a message.
    EXPECT_TRUE(ExportExcel(home.ctx).isEmpty());
    EXPECT_TRUE(home.shell.opened.isEmpty());
    PdfPreview preview;
    PreviewAndExportPDF(home.ctx, d.grid, 0, preview);
    EXPECT_TRUE(preview.loaded.isEmpty());
    EXPECT_FALSE(preview.shown);
    EXPECT_EQ(QDir(home.dir.path()).entryList({QStringLiteral("*.xlsx"), QStringLiteral("*.tmp")}).size(), 0);
    ASSERT_EQ(home.msgs.shown.size(), 2);  // once per command
    EXPECT_TRUE(home.msgs.shown[0].text.contains(QStringLiteral("не является числом")));
}

// An act's workbook and PDF are named for its own kind and never replace the estimate's; the preview
// shows its copy under that name, from which it proposes the PDF.
TEST(PreviewAndExportPDF, ActsProposeNamesOfTheirOwnKind)
{
    for (const int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        Home home;
        installTemplates(home.dir.path());
        // Replaces the fixture's name with an estimate's. It survives the export because the
        // fixture's callback returns whatever name the document has.
        home.state.document().setBaseName(home.dir.file(QStringLiteral("Смета №7 от 14.03.2026  Ремонт.xlsx")));
        TestDoc d(home.dir.path());
        d.setKind(kind);
        sectioned(d);
        d.recompute();
        home.ctx.sources = [&d] { return d.sources(); };
        // Set directly because ExportExcel at the end of the loop is called without a pre-check of
        // its own.
        home.ctx.templatePath = templatePath(home.dir.path(), DocLayout::Standard, d.st.kindCaption);
        const QString own = kind == 2 ? QStringLiteral("Акт КС-2 №7 от 14.03.2026  Ремонт")
                                      : QStringLiteral("Акт КС-3 №7 от 14.03.2026  Ремонт");
        PdfPreview pdf;
        PreviewAndExportPDF(home.ctx, d.grid, 2, pdf);
        EXPECT_EQ(pdf.pdf, home.dir.file(own + QStringLiteral(".pdf")));
        PdfPreview shown;
        PreviewAndExportPDF(home.ctx, d.grid, 0, shown);
        // completeBaseName cuts at the last dot only. The date contains dots, so baseName would
        // stop at "Акт КС-2 №7 от 14" and hide the rest of the name.
        EXPECT_EQ(QFileInfo(shown.shownAs).completeBaseName(), own);
        EXPECT_EQ(QFileInfo(shown.shownAs).absolutePath(), QFileInfo(home.dir.file(own)).absolutePath());
        // The copy shown was written in the program's private folder, and is gone afterwards.
        EXPECT_NE(QFileInfo(shown.loaded).absolutePath(), QFileInfo(home.dir.file(own)).absolutePath());
        EXPECT_FALSE(QFile::exists(shown.loaded));
        EXPECT_EQ(ExportExcel(home.ctx), home.dir.file(own + QStringLiteral(".xlsx")));
    }
}

TEST(OutputPath, KindBaseNames)
{
    const struct {
        const char* base;
        int kind;
        const char* expected;
    } cases[] = {
        {"/d/Смета №1 от 14.03.2026.xlsx", 2, "/d/Акт КС-2 №1 от 14.03.2026.xlsx"},
        {"/d/Акт КС-2 №1 от 14.03.2026.xlsx", 3, "/d/Акт КС-3 №1 от 14.03.2026.xlsx"},
        {"/d/Акт №4-2 от 14.03.2026.xlsx", 2, "/d/Акт КС-2 №4-2 от 14.03.2026.xlsx"},
        {"/d/Кухня.xlsx", 3, "/d/Акт КС-3 Кухня.xlsx"},
        {"/d/Смета №1 от 14.03.2026.xlsx", 0, "/d/Смета №1 от 14.03.2026.xlsx"},
        {"/d/Смета №1 от 14.03.2026.xlsx", 1, "/d/Смета №1 от 14.03.2026.xlsx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindBaseName(QString::fromUtf8(c.base), DocKind(c.kind)), QString::fromUtf8(c.expected)) << c.base;
}

// While an export writes the working base, reads it back or shows its preview, no autosave copy
// starts; after it the autosave is free again, also when a step of the export threw.
TEST(Export, HoldsTheAutosaveOffWhileItRunsAndFreesItAfterAFailure)
{
    // The step that throws in a run; None is the run in which everything succeeds. A throw ends
    // the sequence, so with WriteBase the sources are not read at all.
    enum Step { WriteBase, ReadSources, Preview, None };
    for (const Step failing : {WriteBase, ReadSources, Preview, None}) {
        SCOPED_TRACE(int(failing));
        Home home;
        installTemplates(home.dir.path());
        TestDoc d(home.dir.path());
        sectioned(d);
        d.recompute();
        TOpenDocument& doc = home.state.document();
        int tries = 0, refused = 0;
        // What the autosave timer would do if it ticked now.
        auto tick = [&] {
            // A granted start is ended at once, so that the probe does not itself keep the next
            // one from starting. A refusal is the expected answer during an export.
            ++tries;
            if (doc.beginAutosave())
                doc.endAutosave();
            else
                ++refused;
        };
        home.ctx.writeWorkingBase = [&] {
            tick();
            if (failing == WriteBase)
                throw AppError(QStringLiteral("Диск переполнен"));
        };
        home.ctx.sources = [&] {
            tick();
            if (failing == ReadSources)
                throw AppError(QStringLiteral("Файл занят другой программой"));
            return d.sources();
        };
        PdfPreview preview;
        preview.fail = failing == Preview;
        try {
            if (BeforeSmetaXLS(home.ctx, d.grid, DocLayout::Standard, QStringLiteral("СМЕТА")))
                ExportExcel(home.ctx);
            PreviewAndExportPDF(home.ctx, d.grid, 0, preview);
        } catch (const AppError&) {
        }
        // Guards the next check: if no callback ran, 0 refused out of 0 tries would pass without
        // testing anything.
        EXPECT_GT(tries, 0);
        EXPECT_EQ(refused, tries) << "an autosave copy started during the export";
        EXPECT_FALSE(doc.isAutosavePaused());
        // Asks the document itself besides the pause flag: an autosave has to be granted again,
        // whichever step failed.
        EXPECT_TRUE(doc.beginAutosave());
    }
}

// While the document is loading, the outputs take the name of the file being opened; afterwards
// they are named from the customer's and object's folders again.
TEST(BeforeSmetaXLS, LoadingNamesTheOutputsAfterTheOpenedFile)
{
    Home home;
    installTemplates(home.dir.path());
    TestDoc d(home.dir.path());
    sectioned(d);
    // The two callbacks return different fixed paths, so the resulting name tells which one was
    // asked. Neither file exists; only the name is taken from them.
    home.ctx.lastOpenedFile = [] { return QStringLiteral("/docs/открытый.xlsx"); };
    home.ctx.buildDocBaseName = [] { return QStringLiteral("/docs/Заказчик/Объект/Смета.xlsx"); };
    home.state.document().setLoading(true);
    ASSERT_TRUE(BeforeSmetaXLS(home.ctx, d.grid, DocLayout::Standard, QStringLiteral("СМЕТА")));
    EXPECT_EQ(home.state.document().baseName(), QStringLiteral("/docs/открытый.xlsx"));
    home.state.document().setLoading(false);
    // The same document is checked again after loading ends. The name has to change, which shows
    // that each pre-check sets it anew instead of keeping the first one.
    ASSERT_TRUE(BeforeSmetaXLS(home.ctx, d.grid, DocLayout::Standard, QStringLiteral("СМЕТА")));
    EXPECT_EQ(home.state.document().baseName(), QStringLiteral("/docs/Заказчик/Объект/Смета.xlsx"));
}
