/*
 * Checks how the cash book turns one party's movements into a report: as working tables, as an
 * Excel workbook and as a PDF. Each test makes its own ReportHome and builds a TCashBook on its
 * environment; except where only the file name matters, it calls FrameEnter() before exporting,
 * since that brings in the party and its rows. Results are then read from outside the book: by SQL
 * from the working database, through openpyxl, LibreOffice and pdftotext from the written files,
 * and from the fixture's records of messages, opened files and previews.
 */
#include "stock/cash/tests/CashFixture.h"
#include "dbstore/Schema.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace cashtest;

namespace {

const QString kIv = QStringLiteral("Иванов");
const QString kDom = QStringLiteral("Дом");

// Maps cell names such as B1 to their values as text, leaving empty cells out. The workbook is
// loaded without data_only, so a formula cell gives its formula and not its result.
QJsonObject openpyxlCells(const QString& path)
{
    const QString script = QStringLiteral(
        "import json,sys,openpyxl\n"
        "wb=openpyxl.load_workbook(sys.argv[1])\n"
        "ws=wb.worksheets[0]\n"
        "out={}\n"
        "for row in ws.iter_rows():\n"
        "  for c in row:\n"
        "    if c.value is not None: out[c.coordinate]=str(c.value)\n"
        "print(json.dumps(out))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // EXPECT and not ASSERT, which needs a function returning void. If Python fails, the parse
    // below yields an empty object and the caller's comparisons fail as well.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A party with four movements in March, one of them with two receipts, and a second party.
struct ReportHome : CashHome {
    // The number after the date picks the amount column: 1 prihod, 2 myzp, 3 material, 4
    // transport. For Иванов this makes 1000 in and 300 + 50,5 + 200 = 550,5 out, a balance of
    // 449,50. The 7000 of the second party must not reach these figures.
    ReportHome()
    {
        party(kIv, {kDom});
        row(kIv, kDom, QDate(2026, 3, 1), 1, "1000", QStringLiteral("Аванс"));
        row(kIv, kDom, QDate(2026, 3, 5), 3, "300", QStringLiteral("Плитка"), QStringLiteral("53202610000"));
        row(kIv, kDom, QDate(2026, 3, 9), 4, "50,5");
        row(kIv, kDom, QDate(2026, 3, 31), 2, "200");
        row(QStringLiteral("Другой"), kDom, QDate(2026, 3, 31), 1, "7000");
        // A receipt belongs to a movement when its val equals the movement's key, here that of 5
        // March. Two receipts share it and add up to its 300; the third has the key 999, which no
        // movement carries, so it must stay out of the report.
        cash().exec("INSERT INTO checks (date, name, edizm, kolvo, price, sum, val) VALUES "
                    "('05.03.2026', 'Плитка', 'м2', '10', '25', '250,00', '53202610000'),"
                    "('05.03.2026', 'Клей', 'мешок', '2', '25', '50,00', '53202610000'),"
                    "('05.03.2026', 'Чужой чек', 'шт', '1', '1', '1,00', '999')");
        mainCustomer = kIv;
    }
    SqlDb& working() { return module.FDConnectionSmeta.db(); }
};

} // namespace

TEST(CashReport, FinancialHasNineteenRowsInOrder)
{
    ReportHome h;
    TCashBook b(h.env());
    b.FrameEnter();
    // Index 3 stands for Март and index 1 for 2026, as the expected rows show. filterByMonth()
    // takes both from these fields, so they are set first.
    b.ComboBoxMonth = 3;
    b.ComboBoxYear = 1;
    b.filterByMonth();
    ASSERT_TRUE(b.BeforeExportCashBook());
    // Order matters: eight rows share the name StrGridItigo and can be told apart only by
    // position, ending with the spending and the balance. Flags are stored as -1 for true and 0
    // for false.
    const auto fin = h.working().rows("SELECT name, value, note FROM financial ORDER BY id");
    const QVector<QStringList> expected = {
        {"LabelZakaz", kIv, ""},
        {"LabelObject", kDom, ""},
        {"ComboBoxPodryad", "ИП Мастеров", ""},
        {"EditNameWork", "Ремонт квартиры", ""},
        {"DateBegin", "01.03.2026", ""},
        {"DateEnd", "15.12.2026", ""},
        {"ComboBoxMonth", "Март", ""},
        {"ComboBoxYear", "2026", ""},
        {"EditLastBalance", "449,50", ""},
        {"EditLastBalance.Visible", "-1", ""},
        {"CheckBoxCheki.IsChecked", "0", ""},
        {"StrGridItigo", "1 000,00", ""},
        {"StrGridItigo", "200,00", ""},
        {"StrGridItigo", "300,00", ""},
        {"StrGridItigo", "50,50", ""},
        {"StrGridItigo", "0,00", ""},
        {"StrGridItigo", "0,00", ""},
        {"StrGridItigo", "550,50", ""},
        {"StrGridItigo", "449,50", ""},
    };
    EXPECT_EQ(fin, expected);
    // The cash table keeps amounts as they were entered, 50,5 here, while the totals above are
    // formatted as 50,50.
    EXPECT_EQ(h.working().rows("SELECT data, prihod, myzp, material, transport, note FROM cash ORDER BY id"),
              (QVector<QStringList>{{"01.03.2026", "1000", "", "", "", "Аванс"},
                                    {"05.03.2026", "", "", "300", "", "Плитка"},
                                    {"09.03.2026", "", "", "", "50,5", ""},
                                    {"31.03.2026", "", "200", "", "", ""}}));
    EXPECT_FALSE(h.working().tableExists("Cheki"));
}

TEST(CashReport, HiddenBalanceCategoryRowsAndReceiptsAsTicked)
{
    ReportHome h;
    // A table left over from an earlier report, so that the check after the first export sees it
    // dropped and not merely never created.
    h.working().exec(schema::cheki());
    h.working().exec("INSERT INTO Cheki (name) VALUES ('старый отчёт')");
    // The party's balance comes to 0; one row has a receipt key without receipt rows.
    h.cash().exec("DELETE FROM cash WHERE customer='Иванов' AND date='01.03.2026'");
    // 551,5 in against 300 + 50,5 + 200 + 1 out leaves exactly 0, which hides the balance. The 1
    // comes from the row added next.
    h.row(kIv, kDom, QDate(2026, 3, 1), 1, "551,5");
    h.row(kIv, kDom, QDate(2026, 3, 6), 3, "1", {}, QStringLiteral("keyWithoutRows"));
    TCashBook b(h.env());
    b.FrameEnter();
    EXPECT_FALSE(b.EditLastBalanceVisible);
    EXPECT_EQ(b.EditLastBalance, "0,00");

    // Unticked: no Cheki table, even though one was there.
    b.setCategory(3);
    ASSERT_TRUE(b.BeforeExportCashBook());
    EXPECT_FALSE(h.working().tableExists("Cheki"));
    auto fin = h.working().rows("SELECT value FROM financial ORDER BY id");
    ASSERT_EQ(fin.size(), 19);
    EXPECT_EQ(fin[9][0], "0");
    EXPECT_EQ(h.working().rows("SELECT prihod, myzp, material, transport FROM cash ORDER BY id"),
              (QVector<QStringList>{{"", "", "300", ""}, {"", "", "1", ""}}));

    b.CheckBoxCheki = true;
    // Currency index 4 comes out as "тг." in the note of each receipt. The key without receipt
    // rows adds no line, and the receipt with key 999 stays out.
    b.EditValuta = 4;
    ASSERT_TRUE(b.BeforeExportCashBook());
    EXPECT_EQ(h.working().rows("SELECT data, name, edizm, kolvo, price, sum, note FROM Cheki ORDER BY id"),
              (QVector<QStringList>{{"05.03.2026", "Плитка", "м2", "10", "25", "250,00", "тг."},
                                    {"05.03.2026", "Клей", "мешок", "2", "25", "50,00", "тг."}}));
    fin = h.working().rows("SELECT value FROM financial ORDER BY id");
    EXPECT_EQ(fin[10][0], "-1");
}

TEST(CashReport, MissingTemplateWritesNothing)
{
    ReportHome h;
    QFile::remove(h.dir.file("Sh/Шаблон Движение.xlsx"));
    TCashBook b(h.env());
    b.FrameEnter();
    EXPECT_TRUE(b.exportWorkbook().isEmpty());
    EXPECT_EQ(h.msgs.lastText(), QStringLiteral("Отсутствует файл ") +
                                     QDir::toNativeSeparators(h.dir.file("Sh/Шаблон Движение.xlsx")));
    // Either the working database was not opened or its financial table is empty. The && keeps the
    // query from running on a closed connection.
    EXPECT_FALSE(h.module.FDConnectionSmeta.connected() && h.working().scalar("SELECT count(*) FROM financial").toInt());
}

TEST(CashReport, OutputNameIsCleaned)
{
    ReportHome h;
    TCashBook b(h.env());
    // Without FrameEnter() both labels are empty. The four spaces in the name are then one before
    // the customer, two between customer and object and one after it.
    b.DateEnd = QDate(2026, 12, 15);
    EXPECT_EQ(b.outputName(), h.dir.file("Docs/Движение средств    от 15.12.2026.xlsx"));
    b.LabelZakaz = kIv;
    b.LabelObject = kDom;
    EXPECT_EQ(b.outputName(), h.dir.file("Docs/Движение средств Иванов  Дом от 15.12.2026.xlsx"));
    // A double quote becomes a backtick and a slash an underscore. With no slash left, the dots of
    // ../../etc are plain characters of the file name and the file stays in Docs.
    b.LabelZakaz = QStringLiteral("ООО \"А/Б\"");
    b.LabelObject = QStringLiteral("../../etc");
    const QString name = b.outputName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), h.dir.file("Docs"));
    EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("Движение средств ООО `А_Б`  .._.._etc от 15.12.2026.xlsx"));
}

TEST(CashReport, WrittenReportMatchesTheWindowAndOpensElsewhere)
{
    ReportHome h;
    TCashBook b(h.env());
    b.FrameEnter();
    b.CheckBoxCheki = true;
    const QString file = b.exportWorkbook();
    ASSERT_FALSE(file.isEmpty()) << h.msgs.lastText().toStdString();
    EXPECT_EQ(file, h.dir.file("Docs/Движение средств Иванов  Дом от 15.12.2026.xlsx"));
    EXPECT_EQ(h.state.document().baseName(), file);
    EXPECT_EQ(h.shell.opened, QStringList{file});
    EXPECT_TRUE(h.msgs.shown.isEmpty());

    // LibreOffice computes every formula of the workbook anew; its results must be the window's.
    QString why;
    const QVariantMap lo = vort::test::libreOfficeValues(file, &why);
    ASSERT_FALSE(lo.isEmpty()) << why.toStdString();
    // Columns and rows count from 0 here, but cell names count rows from 1: cell(0, 15) reads A16.
    auto cell = [&](int col, int row) { return lo.value(QString(QChar(u'A' + col)) + QString::number(row + 1)); };
    auto number = [&](int col, int row) { return cell(col, row).toDouble(); };
    const int n = b.GridRashod.size();
    // Movements start at row index 11, so the totals row follows them at 11 + n: four rows would
    // put it at 15, which is A16 in the file. The cells checked below are offsets from it.
    const int total = 11 + n;
    EXPECT_EQ(cell(0, total).toString(), "ИТОГО");
    // Each column is checked twice against the window's sum: once by adding its cells, once by the
    // sheet's own total. Blank cells convert to 0.
    for (int c = 0; c < 6; ++c) {
        double column = 0;
        for (int r = 11; r < total; ++r)
            column += number(1 + c, r);
        EXPECT_NEAR(column, double(b.sums[size_t(c)]), 1e-9) << c;
        EXPECT_NEAR(number(1 + c, total), double(b.sums[size_t(c)]), 1e-9) << c;
    }
    const double spent = double(b.sums[1] + b.sums[2] + b.sums[3] + b.sums[4] + b.sums[5]);
    EXPECT_NEAR(number(2, total + 3), spent, 1e-9);                                  // Расход
    EXPECT_NEAR(number(2, total + 4), double(b.sums[0]) - spent, 1e-9);
    EXPECT_EQ(cell(0, total + 4).toString(), "Текущий остаток");
    EXPECT_NEAR(number(2, total + 6), double(vort::numtext::toNum(b.EditLastBalance)), 1e-9);      // Итого остаток

    const QJsonObject cells = openpyxlCells(file);
    EXPECT_EQ(cells.value("B1").toString(), kIv);
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(total + 1)).toString(), "ИТОГО");
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(total + 9)).toString(), "Материалы (р.):");
    EXPECT_EQ(cells.value(QStringLiteral("B%1").arg(total + 11)).toString(), "Плитка");

    // The same report again: the file there is replaced only on Yes; No leaves its bytes.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // The extra byte makes the file differ from a fresh report, so an export that overwrote it in
    // spite of No would show.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write("x");  // the user's change, whatever it is
    f.close();
    h.shell.opened.clear();
    h.msgs.answers = {vort::Answer::No};
    EXPECT_TRUE(b.exportWorkbook().isEmpty());
    ASSERT_EQ(h.msgs.shown.size(), 1);
    EXPECT_EQ(h.msgs.shown[0].text, QStringLiteral("Файл «Движение средств Иванов  Дом от 15.12.2026.xlsx» уже существует. "
                                                   "Заменить его?"));
    EXPECT_TRUE(h.shell.opened.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before + "x");
    f.close();
    h.msgs.answers = {vort::Answer::Yes};
    EXPECT_EQ(b.exportWorkbook(), file);
    EXPECT_EQ(h.shell.opened, QStringList{file});
    EXPECT_EQ(openpyxlCells(file).value("B1").toString(), kIv);
}

TEST(CashReport, PdfShowsTheMovementsAndTheTemporaryFileGoes)
{
    ReportHome h;
    TCashBook b(h.env());
    b.FrameEnter();
    // Mode 2 writes the PDF; modes 0 and 1 below show the preview and print.
    b.PrintAndExportPDF(2);
    ASSERT_FALSE(h.preview.pdf.isEmpty()) << h.msgs.lastText().toStdString();
    EXPECT_EQ(h.preview.code, 5);
    EXPECT_EQ(h.preview.pdf, h.dir.file("Docs/Движение средств Иванов  Дом от 15.12.2026.pdf"));
    EXPECT_FALSE(QFileInfo::exists(h.preview.loaded));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), h.preview.pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* want : {"ДВИЖЕНИЕ ДЕНЕЖНЫХ СРЕДСТВ", "Аванс", "Плитка", "ИТОГО", "05.03.2026", "50,50"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();

    b.PrintAndExportPDF(0);
    EXPECT_EQ(h.preview.shown, 1);
    b.PrintAndExportPDF(1);
    EXPECT_EQ(h.preview.printed, 1);
}

TEST(CashReport, NothingHappensWhileTheFirstRowHasNoDate)
{
    ReportHome h;
    h.mainCustomer = QStringLiteral("Никто");
    h.party(QStringLiteral("Никто"), {});
    TCashBook b(h.env());
    b.FrameEnter();
    // Makes sure the case is really set up: a party without objects or movements gives a first row
    // with no date, and both exports must then stop without a message.
    ASSERT_TRUE(b.GridRashod[0][ColDate].isEmpty());
    EXPECT_TRUE(b.exportWorkbook().isEmpty());
    b.PrintAndExportPDF(2);
    EXPECT_TRUE(h.preview.loaded.isEmpty());
    EXPECT_TRUE(h.msgs.shown.isEmpty());
    EXPECT_FALSE(h.working().tableExists("Cheki"));
}
