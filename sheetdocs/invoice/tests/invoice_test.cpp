/*
 * Tests the payment invoice from its entry to the printed file. Most tests make an InvoiceHome,
 * build a TAccountInvoice over its environment and call FrameEnter, which takes in the document's
 * figures, before they change fields and run the matching handler. Results are checked in the
 * object's fields, in table Account and in the written workbook, which is read back by the
 * program's own sheet code, by openpyxl, or after LibreOffice has recalculated it. Unless a test
 * changes them, the figures are the fixture's: works 700, materials 300, total 1150, VAT 55.
 */
#include "sheetdocs/invoice/AccountInvoice.h"
#include "sheetdocs/invoice/AccountSheet.h"
#include "sheetdocs/writers/ExportPipeline.h"
#include "dbstore/IniFile.h"
#include "dbstore/MainState.h"
#include "platform/NumText.h"
#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "workbook/SheetPages.h"
#include "platform/Sql.h"
#include "sheetdocs/invoice/tests/InvoiceFixture.h"
#include "platform/tests/TestSupport.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::invoice;
using vort::test::InvoiceHome;
using Home = InvoiceHome;

namespace {

// Reads the file with a second, independent library. Formulas come back as their text, such as
// "=AH24", not as results.
QJsonObject readWithOpenpyxl(const QString& path) { return vort::test::openpyxlCells(path); }

QString pdfText(const QString& pdf) { return vort::test::pdfText(pdf, true); }

// Keeps the first column only, in row order, so that the order itself can be compared.
QStringList names(const QVector<QStringList>& rows)
{
    QStringList n;
    for (const QStringList& r : rows)
        n << r.value(0);
    return n;
}

} // namespace

// One VAT setting of the form with the sum and the VAT amount it must lead to.
struct VatCase {
    bool checked;
    int mode;
    const char* sum;
    long double vat;
};

class InvoiceVat : public ::testing::TestWithParam<VatCase> {};

// On a base of 1000 at 20 %, VAT on top gives 1200 with 200 of VAT. VAT included keeps 1000, of
// which 1000 - 1000 / 1.2 = 166.67 is VAT.
TEST_P(InvoiceVat, BaseOf1000At20Percent)
{
    const VatCase c = GetParam();
    Home h;
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    // Set after FrameEnter, which puts the document's total of 1150 there.
    inv.InvoiceBaseSum = 1000;
    inv.SpinEditNDS = 20;
    inv.CheckBoxNDS = c.checked;
    inv.RadioGroupNDS = c.mode;
    inv.vatModeChanged();
    EXPECT_EQ(inv.edSumma, QString::fromUtf8(c.sum));
    // Compared as formatted text, so 166.666... and 166.67 count as equal.
    EXPECT_EQ(numtext::fmt(inv.SummaNDS), numtext::fmt(c.vat));
    // The words follow the invoice's own sum.
    EXPECT_EQ(inv.InWord.value(), numtext::toNum(inv.edSumma));
}

INSTANTIATE_TEST_SUITE_P(Modes, InvoiceVat,
                         ::testing::Values(VatCase{true, 0, "1200,00", 200}, VatCase{true, 1, "1000,00", 166.67L},
                                           // Unchecked: the estimate total, the VAT left as the document's.
                                           VatCase{false, 0, "1150,00", 55}));

TEST(InvoiceNames, TitleForEveryMonthAndFileNames)
{
    const char* months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                            "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // Runs through all twelve months, so each entry of the month table is checked against its own
    // number.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(invoiceTitle(QStringLiteral("12"), QDate(2025, m, 8)),
                  QStringLiteral("Счет на оплату № 12 от 8 ") + QString::fromUtf8(months[m - 1]) +
                      QStringLiteral(" 2025 г."));
    EXPECT_EQ(invoiceTitle(QStringLiteral("7"), QDate(2024, 3, 18)),
              QStringLiteral("Счет на оплату № 7 от 18 марта 2024 г."));

    const QDateTime now(QDate(2025, 1, 12), QTime(9, 5, 7));
    EXPECT_EQ(outputFileName(QStringLiteral("/d"), QStringLiteral("12"), QDate(2024, 3, 8), now),
              QStringLiteral("/d/Счет на оплату №12 от 08.03.2024.xlsx"));
    // Without a number the name takes the current date and time instead of the invoice date; the
    // time has no separators, so 09:05:07 becomes 090507.
    EXPECT_EQ(outputFileName(QStringLiteral("/d"), QString(), QDate(2024, 3, 8), now),
              QStringLiteral("/d/Счет на оплату 12.01.2025 090507.xlsx"));
    // A number is not a path.
    EXPECT_EQ(outputFileName(QStringLiteral("/d"), QStringLiteral("12/3"), QDate(2024, 3, 8), now),
              QStringLiteral("/d/Счет на оплату №12_3 от 08.03.2024.xlsx"));
    // The slash becomes an underscore while the dots stay, so the result is still a single file
    // name inside the given folder.
    EXPECT_EQ(outputFileName(QStringLiteral("/d"), QStringLiteral("../x"), QDate(2024, 3, 8), now),
              QStringLiteral("/d/Счет на оплату №.._x от 08.03.2024.xlsx"));
}

TEST(InvoiceEntry, ServiceLinesFromTheEstimate)
{
    // Each block below makes a new invoice over the same home, so what it finds on entry has come
    // through the settings file and table Account. The blocks depend on their order.
    Home h;
    {
        // Toggle off, both boxes: work, materials and the rest as "Проценты".
        TAccountInvoice inv(h.env());
        inv.FrameEnter();
        EXPECT_EQ(inv.edNumber, QStringLiteral("12"));
        EXPECT_EQ(inv.Uslugi[0].name, QStringLiteral("Стоимость работ"));
        EXPECT_EQ(inv.Uslugi[0].price, QStringLiteral("700,00"));
        EXPECT_EQ(inv.Uslugi[1].name, QStringLiteral("Стоимость материалов"));
        EXPECT_EQ(inv.Uslugi[2].name, QStringLiteral("Проценты"));
        // The rest after works and materials: 1150 - 700 - 300 = 150.
        EXPECT_EQ(inv.Uslugi[2].price, QStringLiteral("150,00"));
        EXPECT_EQ(numtext::fmt(inv.EditItogo), QStringLiteral("1150,00"));
        EXPECT_EQ(inv.edSumma, QStringLiteral("1150,00"));
        EXPECT_EQ(inv.InvoiceBaseSum, 1150);

        // Toggle on: one line for the whole estimate; the state goes to the settings and Account.
        inv.setToggle(true);
        EXPECT_EQ(inv.Uslugi[0].name, QStringLiteral("Сметная стоимость объекта Кухня"));
        EXPECT_EQ(inv.Uslugi[0].price, QStringLiteral("1150,00"));
        EXPECT_TRUE(inv.Uslugi[1].name.isEmpty());
        EXPECT_TRUE(TSQLiteIniFile(h.dir.file(QStringLiteral("IniFile.db")))
                        .ReadBool(QStringLiteral("Param"), QStringLiteral("ToggleSwitch1"), false));
        // Switching off and on again must leave one ToggleSwitch1 row holding the latest state,
        // not one row for each change.
        inv.setToggle(false);
        inv.setToggle(true);
        EXPECT_EQ(h.working.rows(QStringLiteral("SELECT value FROM Account WHERE name='ToggleSwitch1'")),
                  QVector<QStringList>{{QStringLiteral("1")}});
    }
    {
        // Re-entry: the document's toggle row wins over the settings.
        h.working.exec(QStringLiteral("UPDATE Account SET value='0' WHERE name='ToggleSwitch1'"));
        // The settings file still says on from the block above, so an invoice that comes up off
        // can only have taken the state from Account.
        TAccountInvoice inv(h.env());
        inv.FrameEnter();
        EXPECT_FALSE(inv.ToggleSwitch1);
        EXPECT_EQ(inv.Uslugi[0].name, QStringLiteral("Стоимость работ"));
    }
    {
        // Lines the user typed come back to their own rows, whatever order they were stored in.
        h.working.exec(QStringLiteral("INSERT INTO Account (name, value, note) VALUES ('Монтаж', '500', 'Row3'), "
                                      "('Доставка', '40', 'Row1')"));
        // Row3 was inserted before Row1, so the note decides the place, not the id. With typed
        // lines present the document's own lines stay out, row 2 remains empty and the total is
        // 500 + 40 = 540.
        TAccountInvoice inv(h.env());
        inv.FrameEnter();
        EXPECT_EQ(inv.Uslugi[0].name, QStringLiteral("Доставка"));
        EXPECT_TRUE(inv.Uslugi[1].name.isEmpty());
        EXPECT_EQ(inv.Uslugi[2].name, QStringLiteral("Монтаж"));
        EXPECT_EQ(numtext::fmt(inv.EditItogo), QStringLiteral("540,00"));
    }
}

// A document without materials bills no zero line for them, with or without a rest; the sheet
// counts only the lines it prints.
TEST(InvoiceEntry, NoZeroMaterialsLine)
{
    // The document total, with the service lines expected for it.
    struct Case {
        long double Edit5;
        QStringList lines;
    };
    // A total of 700 is used up by the works, which leaves one line. A total of 1000 leaves 300
    // beyond the works, which appears as "Проценты".
    for (const Case& c : {Case{700, {QStringLiteral("Стоимость работ")}},
                          Case{1000, {QStringLiteral("Стоимость работ"), QStringLiteral("Проценты")}}}) {
        SCOPED_TRACE(double(c.Edit5));
        Home h;
        h.src.materialsTotal = 0.004L;  // shown as 0,00
        h.src.documentTotal = c.Edit5;
        TAccountInvoice inv(h.env());
        inv.FrameEnter();
        QStringList got;
        for (const TServiceRow& r : inv.Uslugi)
            if (!r.name.isEmpty())
                got << r.name;
        EXPECT_EQ(got, c.lines);
        const QString file = inv.exportWorkbook();
        ASSERT_FALSE(file.isEmpty()) << h.msgs.lastText().toStdString();
        const QJsonObject cells = readWithOpenpyxl(file);
        // Checks all three possible rows: past the last expected line, value(k) gives an empty
        // string, so a surplus printed line fails too.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cells.value(QStringLiteral("C%1").arg(22 + k)).toString(), c.lines.value(k)) << k;
        // The count line moves down with the lines: B27 for one, B28 for two.
        EXPECT_EQ(cells.value(QStringLiteral("B%1").arg(26 + c.lines.size())).toString(),
                  QStringLiteral("Всего наименований %1, на сумму").arg(c.lines.size()));
    }
}

TEST(InvoiceEntry, ToggleAddsNothingWhenEveryRowIsTyped)
{
    Home h;
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    // All three rows are taken, so the toggle has no free row for its own line and must not
    // overwrite one. The total is then 1 + 2 + 3 = 6.
    inv.Uslugi = {TServiceRow{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")},
                  {QStringLiteral("c"), QStringLiteral("3")}};
    inv.setToggle(true);
    EXPECT_EQ(inv.Uslugi[0].name, QStringLiteral("a"));
    EXPECT_EQ(inv.Uslugi[2].name, QStringLiteral("c"));
    EXPECT_EQ(numtext::fmt(inv.EditItogo), QStringLiteral("6,00"));
}

TEST(InvoiceEntry, DocumentVatCoefficientLocksTheVatControls)
{
    Home h;
    // "-1" in checked means the coefficient is ticked. A ticked VAT coefficient in the document
    // fixes the rate at its own value and locks the invoice's VAT controls.
    h.working.exec(QStringLiteral("INSERT INTO koef (title, value, checked, EditComment) VALUES "
                                  "('НДС, %', '18', '-1', 'RadioButton')"));
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    EXPECT_FALSE(inv.VatControlsEnabled);
    EXPECT_EQ(inv.SpinEditNDS, 18);
    EXPECT_EQ(inv.SummaNDS, 55);  // the document's own

    // Unticked: the controls are free.
    h.working.exec(QStringLiteral("UPDATE koef SET checked='0'"));
    // A new invoice is entered, because the coefficient is looked up on entry; the rate is back at
    // the default of 20.
    TAccountInvoice free(h.env());
    free.FrameEnter();
    EXPECT_TRUE(free.VatControlsEnabled);
    EXPECT_EQ(free.SpinEditNDS, 20);
}

TEST(InvoiceParties, SellerBankDetailsAndNameToggle)
{
    Home h;
    h.people.exec(QStringLiteral("INSERT INTO Contractor (shotname, longname) VALUES ('ИП Петров', "
                                 "'Индивидуальный предприниматель Петров П. П.')"));
    // Id "0" holds the requisites used when no contractor is found. Its values are filled in so
    // that they can be told from the empty row made for a contractor.
    h.cash.exec(QStringLiteral("INSERT INTO Requisite (id, inn, bank) VALUES ('0', '000', 'Банк по умолчанию')"));
    h.src.contractorText = QStringLiteral("ИП Петров, тел. 123");
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    // Found by the name before the comma; its requisite row is made empty.
    ASSERT_TRUE(inv.foundContractor());
    // The contractor is the first one in the base and gets id 1, so a requisite row "1" appears
    // beside the default one. The empty INN below shows that this row was read and not the default
    // with its 000.
    EXPECT_EQ(h.cash.rows(QStringLiteral("SELECT id FROM Requisite ORDER BY ik")),
              (QVector<QStringList>{{QStringLiteral("0")}, {QStringLiteral("1")}}));
    EXPECT_TRUE(inv.BankDetails[Inn].isEmpty());
    // The first switch replaces the entered text by the short name, the second one by the long
    // name.
    inv.switchContractorName();
    EXPECT_EQ(inv.ComboBoxPodryad, QStringLiteral("ИП Петров"));
    inv.switchContractorName();
    EXPECT_EQ(inv.ComboBoxPodryad, QStringLiteral("Индивидуальный предприниматель Петров П. П."));

    // No such contractor: the default requisites, nothing inserted.
    inv.ComboBoxPodryad.clear();
    inv.ComboBoxPodryadChange();
    EXPECT_FALSE(inv.foundContractor());
    EXPECT_EQ(inv.BankDetails[BankName], QStringLiteral("Банк по умолчанию"));
    // Still the two rows from before: a seller that is not found must not add a requisite row.
    EXPECT_EQ(h.cash.scalar(QStringLiteral("SELECT count(*) FROM Requisite")).toInt(), 2);

    inv.ComboBoxZakaz = QStringLiteral("Иванов");
    inv.ComboBoxZakazCloseUp();
    // Closing the customer list also passes the choice on to the main window's customer box.
    EXPECT_EQ(h.customerSet, QStringLiteral("Иванов"));
}

TEST(InvoiceAccount, RowsInOrderTypedLinesKeptAndOneRowPerEdit)
{
    Home h;
    // The base spells the name with backticks and the document with double quotes. The lookup has
    // to match the two, and the printed name keeps the quotes.
    h.people.exec(QStringLiteral("INSERT INTO Customer (fio, note) VALUES ('ООО `Ромашка`', 'ИНН 77')"));
    h.src.customerText = QStringLiteral("ООО \"Ромашка\"");
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    // With this box on, the customer's note is added after the name, as in the ComboBoxZakaz row
    // checked below.
    inv.ZCheckBoxUridDan = true;

    // The same row edited twice: one row with the latest text.
    inv.Uslugi[1] = {QStringLiteral("Монтаж"), QStringLiteral("100")};
    inv.StringGridUslugEditCellDone(2, 1, true);
    inv.Uslugi[1].price = QStringLiteral("120");
    inv.StringGridUslugEditCellDone(2, 2, true);
    EXPECT_EQ(h.working.rows(QStringLiteral("SELECT name, value FROM Account WHERE note='Row2'")),
              (QVector<QStringList>{{QStringLiteral("Монтаж"), QStringLiteral("120")}}));

    inv.BeforeExportAccount();
    inv.BeforeExportAccount();  // twice: still one set
    const QVector<QStringList> rows = h.account();
    // The order is a contract with AccountExcelW, which reads most rows by position: 4 and 5 are
    // the parties, 15 to 22 the bank details, 23 the amount in words and 24 the VAT. A field added
    // in the middle would shift every value after it on the sheet.
    const QStringList expected{
        "edNumber",    "DateEdit",      "edSumma",       "EditValuta",    "ComboBoxPodryad", "ComboBoxZakaz",
        "ComboBoxNameWork", "edSumma1", "EditNameWork2", "edSumma2",      "EditNameWork3",   "edSumma3",
        "CheckBoxNDS", "SpinEditNDS",   "rbtSumma",      "inn",           "kpp",             "boss",
        "glavbuh",     "account",       "bank",          "bik",           "koraccount",      "summaword",
        "nds",         "CheckBoxWork",  "CheckBoxMat",   "ToggleSwitch1", "Монтаж"};
    EXPECT_EQ(names(rows), expected);
    EXPECT_EQ(rows[1][1], QStringLiteral("08.03.2024"));
    // No currency item has been chosen, which is stored as -1.
    EXPECT_EQ(rows[3][1], QStringLiteral("-1"));
    EXPECT_EQ(rows[5][1], QStringLiteral("ООО \"Ромашка\", ИНН 77"));
    EXPECT_EQ(rows[8][1], QStringLiteral("Монтаж"));
    // The document's VAT share of its total (55 of 1150) on the lines as printed.
    EXPECT_NEAR(double(numtext::toNum(rows[24][1])), 970.0 * 55 / 1150, 0.005) << rows[24][1].toStdString();
    // The typed row survives the rewrite and comes after the 28 field rows, with its note still
    // saying which grid row it belongs to.
    EXPECT_EQ(rows[28][2], QStringLiteral("Row2"));
    // The words name the sum of the lines as printed: 700 + 120 + 150.
    EXPECT_TRUE(rows[23][1].startsWith(QStringLiteral("Девятьсот семьдесят"))) << rows[23][1].toStdString();
}

TEST(InvoiceOutput, WorkbookWithThreeServicesPreviewAndPdf)
{
    Home h;
    h.src.contractorText = QStringLiteral("ИП Петров");
    h.src.customerText = QStringLiteral("Сидоров Сидор");
    // Neither party is in the people base, so the seller gets the requisites of id "0".
    h.cash.exec(QStringLiteral("INSERT INTO Requisite (id, inn, kpp, boss, bank, bik, koraccount, account) VALUES "
                               "('0', '7701234567', '770101001', 'Петров П. П.', 'ПАО Банк', '044525225', "
                               "'30101810400000000225', '40702810900000000001')"));
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    // The row numbers checked below hold only when all three service lines are there.
    ASSERT_FALSE(inv.Uslugi[2].name.isEmpty());

    const QString file = inv.exportWorkbook();
    EXPECT_EQ(file, h.dir.file(QStringLiteral("out/Счет на оплату №12 от 08.03.2024.xlsx")));
    // The written file also becomes the base name of the open document.
    EXPECT_EQ(h.state.document().baseName(), file);
    EXPECT_EQ(h.shell.opened, QStringList{file});
    ASSERT_TRUE(h.msgs.shown.isEmpty()) << h.msgs.lastText().toStdString();

    sheet::Workbook wb = sheet::Workbook::fromFile(file);
    // The totals are formulas, so they are worked out here before their numbers are read.
    wb.recalculate();
    const sheet::Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.name(), QStringLiteral("Счет на оплату"));
    // Cells are addressed as column, then row, both from 0: (1, 10) is B11.
    EXPECT_EQ(s.text(1, 10), QStringLiteral("Счет на оплату № 12 от 8 марта 2024 г."));
    // Services in rows 22 to 24 (0-based 21..23), first line with its own price.
    EXPECT_EQ(s.rawText(2, 21), QStringLiteral("Стоимость работ"));
    EXPECT_EQ(s.rawText(2, 22), QStringLiteral("Стоимость материалов"));
    EXPECT_EQ(s.rawText(2, 23), QStringLiteral("Проценты"));
    EXPECT_EQ(s.number(33, 21), 700);
    EXPECT_EQ(s.number(33, 23), 150);
    EXPECT_EQ(s.number(29, 23), 150);  // price shows the line's sum
    // The third service is inserted first and then pushed down by the second, so number 3 must be
    // in row 24.
    EXPECT_EQ(s.number(1, 23), 3);
    // Totals two rows lower: AH26 and AH28, O29.
    EXPECT_EQ(numtext::fmt(s.number(33, 25)), numtext::fmt(inv.EditItogo));
    EXPECT_EQ(s.number(33, 27), 1150);
    EXPECT_EQ(s.number(14, 28), 1150);
    // The lines add up to the document total, so the VAT share is the whole 55.
    EXPECT_EQ(s.number(33, 26), 55);
    EXPECT_EQ(s.rawText(1, 28), QStringLiteral("Всего наименований 3, на сумму"));
    EXPECT_EQ(s.rawText(3, 5), QStringLiteral("7701234567"));
    // All 20 digits must come back; stored as a number, the account would lose its last ones.
    EXPECT_EQ(s.rawText(22, 5), QStringLiteral("40702810900000000001"));
    EXPECT_EQ(s.rawText(28, 33), QStringLiteral("Петров П. П."));  // boss, AC32 + 2

    const QJsonObject cells = readWithOpenpyxl(file);
    EXPECT_EQ(cells.value(QStringLiteral("__title__")).toString(), QStringLiteral("Счет на оплату"));
    EXPECT_EQ(cells.value(QStringLiteral("H13")).toString(), QStringLiteral("ИП Петров"));
    EXPECT_EQ(cells.value(QStringLiteral("H17")).toString(), QStringLiteral("Сидоров Сидор"));
    // The formula was written for row 23 and must have moved with its row when the second service
    // went in above it.
    EXPECT_EQ(cells.value(QStringLiteral("AD24")).toString(), QStringLiteral("=AH24"));

    // Preview: the copy it shows is written outside the home and goes, the Excel button is the
    // invoice's.
    inv.print();
    EXPECT_EQ(h.preview.code, 3);
    EXPECT_EQ(h.preview.shown, 1);
    EXPECT_FALSE(h.preview.loaded.isEmpty());
    EXPECT_FALSE(h.preview.loaded.startsWith(h.dir.path())) << h.preview.loaded.toStdString();
    EXPECT_FALSE(QFileInfo::exists(h.preview.loaded));

    inv.exportPdf();
    // The PDF is named like the workbook, with only the extension changed.
    EXPECT_EQ(QFileInfo(h.preview.pdf).fileName(), QStringLiteral("Счет на оплату №12 от 08.03.2024.pdf"));
    const QString text = pdfText(h.preview.pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("ИП Петров"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров Сидор")));
    EXPECT_TRUE(text.contains(QStringLiteral("1150,00")));
    // Only the first 30 characters are compared, with white space simplified, because the PDF may
    // break the long line.
    EXPECT_TRUE(text.contains(inv.InWord.text().simplified().left(30))) << inv.InWord.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(h.preview.loaded));
}

TEST(InvoiceOutput, MissingTemplateEmptyFolderAndSilentMode)
{
    Home h;
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    inv.edNumber.clear();
    // Set after the invoice is entered and still effective, since the environment reads it at the
    // time of export.
    h.silent = true;
    // No save folder known: the documents folder, never the drive's root.
    TInvoiceEnv e = h.env();
    e.saveFolder = [] { return QString(); };
    TAccountInvoice bare(e);
    bare.FrameEnter();
    bare.edNumber.clear();
    const QString file = bare.exportWorkbook();
    EXPECT_EQ(file, h.dir.file(QStringLiteral("Sm/Счет на оплату 12.01.2025 090507.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(file));
    // In silent mode the workbook is written but not opened.
    EXPECT_TRUE(h.shell.opened.isEmpty());

    // Without the template nothing can be written: the export gives an empty name, and the message
    // names the file that is absent.
    QFile::remove(templatePath(h.dir.path()));
    EXPECT_TRUE(inv.exportWorkbook().isEmpty());
    EXPECT_EQ(h.msgs.lastText(), QStringLiteral("Отсутствует файл ") + templatePath(h.dir.path()));
}

// An invoice workbook already there is replaced only on Yes; No leaves its bytes.
TEST(InvoiceOutput, ExistingWorkbookReplacedOnlyWhenTheUserSays)
{
    Home h;
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    // The first export finds no file of that name and asks nothing, so the single message counted
    // further down belongs to the second one.
    const QString file = inv.exportWorkbook();
    ASSERT_FALSE(file.isEmpty()) << h.msgs.lastText().toStdString();
    QFile f(file);
    // Replaces the workbook's content with known bytes, so that even a small change made by the
    // refused export would show.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("the user's own file");
    f.close();
    // Forgets the first export's opening, so the checks below see only what later exports open.
    h.shell.opened.clear();
    h.msgs.answers = {Answer::No};
    EXPECT_TRUE(inv.exportWorkbook().isEmpty());
    ASSERT_EQ(h.msgs.shown.size(), 1);
    EXPECT_EQ(h.msgs.shown[0].text,
              QStringLiteral("Файл «") + QFileInfo(file).fileName() + QStringLiteral("» уже существует. Заменить его?"));
    EXPECT_TRUE(h.shell.opened.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
    f.close();
    h.msgs.answers = {Answer::Yes};
    EXPECT_EQ(inv.exportWorkbook(), file);
    EXPECT_EQ(h.shell.opened, QStringList{file});
    // The marker bytes are gone: the file is again a workbook with the first service line in C22.
    EXPECT_EQ(readWithOpenpyxl(file).value(QStringLiteral("C22")).toString(), inv.Uslugi[0].name);
}

TEST(InvoiceOutput, ClearingTheFormEndsWithTheEstimateTotal)
{
    Home h;
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    // The answer No must leave every field as it was, here shown by the number.
    h.msgs.answers = {Answer::No};
    EXPECT_FALSE(inv.clearForm());
    EXPECT_EQ(inv.edNumber, QStringLiteral("12"));
    h.msgs.answers = {Answer::Yes};
    EXPECT_TRUE(inv.clearForm());
    EXPECT_EQ(h.msgs.shown.last().text, QStringLiteral("Очистить платёжную форму?"));
    EXPECT_EQ(h.msgs.shown.last().caption, QStringLiteral("Удаление"));
    EXPECT_TRUE(inv.edNumber.isEmpty());
    EXPECT_TRUE(inv.Uslugi[0].name.isEmpty());
    // The service lines are emptied, but the sum goes back to the document total instead of to
    // zero.
    EXPECT_EQ(inv.edSumma, QStringLiteral("1150,00"));
    // The date becomes the current one from the environment's clock, not the document's.
    EXPECT_EQ(inv.DateEdit, QDate(2025, 1, 12));
}

TEST(InvoiceKeys, PriceColumnFilter)
{
    // In the price column a point is turned into the decimal comma, digits pass, and letters and
    // the minus sign are dropped. The name column takes any of these keys as it is.
    EXPECT_EQ(TAccountInvoice::StringGridUslugKeyPress(2, QLatin1Char('.')), QChar(QLatin1Char(',')));
    EXPECT_EQ(TAccountInvoice::StringGridUslugKeyPress(2, QLatin1Char('7')), QChar(QLatin1Char('7')));
    EXPECT_FALSE(TAccountInvoice::StringGridUslugKeyPress(2, QLatin1Char('a')));
    EXPECT_FALSE(TAccountInvoice::StringGridUslugKeyPress(2, QLatin1Char('-')));
    EXPECT_EQ(TAccountInvoice::StringGridUslugKeyPress(1, QLatin1Char('a')), QChar(QLatin1Char('a')));
}

// The printed totals as LibreOffice computes them: "Итого:" is the sum of the printed lines, the VAT
// row and "Всего к оплате:" follow the VAT mode, and the words name the sum to pay.
TEST(InvoiceOutput, PrintedTotalsAreTheSumOfTheLinesAsLibreOfficeComputesThem)
{
    // One VAT setting with the totals and the opening words that the recalculated sheet must show.
    struct Case {
        const char* name;
        bool vat;
        int mode;           // 0 "Сумма + НДС", 1 "НДС в том числе"
        bool typedLine;     // one typed service in place of the estimate's lines
        double itogo, vatAmount, toPay;
        const char* words;
        bool documentVat = false;  // the document's own VAT coefficient, 20 %, is ticked
        const char* typed = "5000";
    } cases[] = {
        {"VAT on top", true, 0, false, 1150, 230, 1380, "Одна тысяча триста восемьдесят"},
        {"VAT included", true, 1, false, 1150, 1150 - 1150 / 1.2, 1150, "Одна тысяча сто пятьдесят"},
        {"VAT off, typed line", false, 1, true, 5000, 5000.0 * 55 / 1150, 5000, "Пять тысяч"},
        {"VAT on top, typed line", true, 0, true, 5000, 1000, 6000, "Шесть тысяч"},
        // The document's VAT is worked out on the typed line, never its own amount.
        {"document VAT, typed line", false, 0, true, 12345.67, 12345.67 - 12345.67 / 1.2, 12345.67,
         "Двенадцать тысяч триста сорок пять", true, "12345,67"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        TAccountInvoice inv(h.env());
        // The source is read by FrameEnter, so changing it after the invoice is constructed is
        // still in time. The figures agree with 20 % included: 188645.58 - 188645.58 / 1.2 =
        // 31440.93.
        if (c.documentVat) {
            h.src.SummaNDS = 31440.93;
            h.src.documentTotal = 188645.58;
            h.working.exec(QStringLiteral("INSERT INTO koef (title, value, checked, EditComment) VALUES "
                                          "('НДС, %', '20', '-1', 'RadioButton')"));
        }
        inv.FrameEnter();
        if (c.typedLine) {
            inv.Uslugi = {TServiceRow{QStringLiteral("Ремонт кухни под ключ"), QString::fromUtf8(c.typed)}, TServiceRow{},
                          TServiceRow{}};
            inv.StringGridUslugEditCellDone(2, 1, true);
            inv.Calc();
        }
        // In the document VAT case the box is off and the mode is 0. The mode must then have no
        // effect: the VAT of 2057.61 is inside the line, and the sum to pay stays 12345.67.
        inv.CheckBoxNDS = c.vat;
        inv.RadioGroupNDS = c.mode;
        inv.vatModeChanged();
        const QString file = inv.exportWorkbook();
        ASSERT_TRUE(h.msgs.shown.isEmpty()) << h.msgs.lastText().toStdString();
        QString error;
        const QMap<QString, QString> cells = test::recalculatedCells(file, 0, &error);
        ASSERT_FALSE(cells.isEmpty()) << error.toStdString();
        // All rows below the services move with this count. One line puts the totals in rows 24 to
        // 26 and the words in B29; three put them in rows 26 to 28 and the words in B31.
        const int lines = c.typedLine ? 1 : 3;
        const auto at = [&](const char* col, int row) {
            return cells.value(QString::fromLatin1(col) + QString::number(row)).toDouble();
        };
        // Adds up the printed lines themselves, so the total row is checked against what the
        // reader of the sheet would add.
        double linesSum = 0;
        for (int r = 22; r < 22 + lines; ++r)
            linesSum += at("AH", r);
        EXPECT_NEAR(linesSum, c.itogo, 0.005);
        EXPECT_NEAR(at("AH", 23 + lines), c.itogo, 0.005) << "Итого:";
        EXPECT_NEAR(at("AH", 24 + lines), c.vatAmount, 0.005) << "НДС";
        EXPECT_NEAR(at("AH", 25 + lines), c.toPay, 0.005) << "Всего к оплате:";
        EXPECT_NEAR(at("O", 26 + lines), c.toPay, 0.005);
        EXPECT_EQ(cells.value(QStringLiteral("T%1").arg(25 + lines)), QStringLiteral("Всего к оплате:"));
        const QString words = cells.value(QStringLiteral("B%1").arg(28 + lines));
        // Only the beginning is compared, as the currency and the kopecks follow.
        EXPECT_TRUE(words.startsWith(QString::fromUtf8(c.words))) << words.toStdString();
    }
}

// The lines an invoice without typed lines takes from the document add up to its total in every
// case: coefficients that add show as "Проценты", ones that take away shrink works and materials
// in proportion, rows priced with their materials count them once, an act bills no materials.
TEST(InvoiceEntry, DocumentSharesAddUpToTheTotal)
{
    // edit6 is the works, edit4 the materials and edit5 the document total; inWorks is the part of
    // the works that is already materials.
    struct Case {
        const char* what;
        long double edit6, edit4, edit5, inWorks;
        bool hasMaterials;
        const char *works, *materials, *percent;
    };
    // For the discounts the factor is the total over works plus materials: 950 / 1000 turns 700
    // and 300 into 665 and 285. With 300 of materials inside works of 1000, the works count as
    // 700, and a factor of 0.686 gives 480.20 and 205.80. The act leaves its materials out, so 770
    // - 700 = 70 becomes the percentage.
    const Case cases[] = {
        {"coefficients add", 700, 300, 1150, 0, true, "700,00", "300,00", "150,00"},
        {"a discount", 700, 300, 950, 0, true, "665,00", "285,00", "0,00"},
        {"rows with materials", 1000, 330, 1030, 300, true, "700,00", "330,00", "0,00"},
        {"rows with materials, discounted", 1000, 300, 686, 300, true, "480,20", "205,80", "0,00"},
        {"an act", 700, 300, 770, 0, false, "700,00", "0,00", "70,00"},
        {"a kopeck of rounding", 700.01L, 300, 1000, 0, true, "700,00", "300,00", "0,00"},
        {"materials only, discounted", 0, 300, 270, 0, true, "0,00", "270,00", "0,00"},
        {"nothing", 0, 0, 0, 0, true, "0,00", "0,00", "0,00"},
    };
    for (const Case& c : cases) {
        TInvoiceSource s;
        s.worksTotal = c.edit6;
        s.materialsTotal = c.edit4;
        s.documentTotal = c.edit5;
        s.materialsInWorks = c.inWorks;
        s.totalHasMaterials = c.hasMaterials;
        const TDocumentShares sh = documentShares(s);
        EXPECT_EQ(numtext::fmt(sh.works), QString::fromUtf8(c.works)) << c.what;
        EXPECT_EQ(numtext::fmt(sh.materials), QString::fromUtf8(c.materials)) << c.what;
        EXPECT_EQ(numtext::fmt(sh.percent), QString::fromUtf8(c.percent)) << c.what;
        // The shares are added before formatting, so the three together must meet the total to the
        // kopeck.
        EXPECT_EQ(numtext::fmt(sh.works + sh.materials + sh.percent), numtext::fmt(c.edit5)) << c.what;
    }

    // The invoice's lines and VAT: the document's.
    Home h;
    // A total below 700 + 300 means the coefficients take away, so no "Проценты" line may appear.
    h.src.documentTotal = 950;
    TAccountInvoice inv(h.env());
    inv.FrameEnter();
    EXPECT_EQ(inv.Uslugi[0].price, QStringLiteral("665,00"));
    EXPECT_EQ(inv.Uslugi[1].price, QStringLiteral("285,00"));
    EXPECT_TRUE(inv.Uslugi[2].name.isEmpty());
    const auto t = inv.printedTotals();
    EXPECT_EQ(numtext::fmt(t.lines), QStringLiteral("950,00"));
    // The lines make up the whole document total, so the document's VAT of 55 is taken over in
    // full and, being included, adds nothing to the sum to pay.
    EXPECT_EQ(numtext::fmt(t.vat), QStringLiteral("55,00"));
    EXPECT_EQ(numtext::fmt(t.toPay), QStringLiteral("950,00"));
}
