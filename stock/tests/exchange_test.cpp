/*
 * Runs the import and export of material lists against real workbook files and a temporary base.
 * Files are made by the program's own writer, by LibreOffice or by openpyxl, then imported through
 * importSheet with scripted answers, and the table is compared as text. Failure cases also compare
 * the row keys, because a list deleted and inserted again could look the same. The export is read
 * back by openpyxl, so that its layout is judged by a reader other than the program's own. The
 * tests need soffice and python3 with openpyxl, and fail without them.
 */
#include "stock/tests/StockFixture.h"

#include "stock/MatExchange.h"
#include "platform/Services.h"
#include "workbook/Workbook.h"
#include "workbook/XlsValues.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using namespace vort;
using namespace vort::stock;

namespace {

// The import workbook: heading, a material before any group, groups, a sub-group, a numeric
// price cell and a blank line.
QString writeImportXlsx(const QString& path)
{
    sheet::Workbook wb;
    auto& s = wb.sheet(0);
    const QVector<QStringList> cells = {
        {"Наименование", "Ед.", "Цена"},
        {"Гвозди", "кг", "95"},
        {"Сухие смеси", "", ""},
        {"Штукатурка", "мешок", "450,00"},
        {"Шпаклёвки", " ПВ ", ""},
        {"Финишная", "мешок", "#"},
        {"", "", ""},
        {"Краски", "", ""},
        {"  Эмаль ", "л", ""},
    };
    // Empty strings are not written, so those cells are absent from the file instead of holding
    // empty text.
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < 3; ++c)
            if (!cells[r][c].isEmpty())
                s.setText(c, r, cells[r][c]);
    // Cell positions are column first and zero-based. These two numbers give Финишная a numeric
    // price in place of its "#" and Эмаль a price where no cell was written.
    s.setNumber(2, 5, 1250.5);
    s.setNumber(2, 8, 300);
    wb.save(path);
    return path;
}

// A material before any group is numbered in group 0, hence 0-1. The unit ПВ marks a sub-group,
// which is counted apart from the materials: Шпаклёвки gets 1-1 although Штукатурка already has
// it, and its own material becomes 1-1-1. Outer spaces are trimmed and the blank line is dropped.
// A text price stays as typed (450,00), while the number 1250.5 becomes 1250,5.
const QStringList kImported = {
    "Гвозди|кг|95|0-1",           "Сухие смеси|||1", "Штукатурка|мешок|450,00|1-1", "Шпаклёвки|ПВ||1-1",
    "Финишная|мешок|1250,5|1-1-1", "Краски|||2",      "Эмаль|л|300|2-1",
};

struct ImportCase : ::testing::Test {
    StockBase b;
    ScriptedMessages msg;
    QStringList texts()
    {
        QStringList t;
        for (const auto& s : msg.shown)
            t << s.text;
        return t;
    }
    // Import asks for confirmation only when the target sheet has rows, so tests of that question
    // fill list1 first.
    void seedOld()
    {
        b.fill("list1", {{"Старый", "шт", "1", "0-1"}, {"Второй", "шт", "2", "0-2"}});
    }
};

} // namespace

TEST_F(ImportCase, XlsxReplacesTheSheet)
{
    seedOld();
    const QString path = writeImportXlsx(b.dir.file("in.xlsx"));
    msg.answers = {Answer::Yes};
    // The path comes from a callback that stands in for the file dialog and is called only after
    // the question has been answered with Yes.
    EXPECT_TRUE(importSheet(b.db, "list1", msg, [&] { return path; }));
    EXPECT_EQ(b.dump("list1"), kImported);
    EXPECT_EQ(texts(), QStringList({"Заменить список материалов?", "Сделано.    "}));
    EXPECT_EQ(msg.shown.last().caption, "Импорт материалов");
}

TEST_F(ImportCase, XlsTwinGivesTheSameTable)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_FAIL() << "LibreOffice (soffice) is not installed; the .xls twin cannot be made";
    const QString xlsx = writeImportXlsx(b.dir.file("twin.xlsx"));
    QProcess p;
    // A profile inside the temporary folder keeps the conversion apart from the user's own
    // LibreOffice settings and from an instance already running.
    p.start(soffice, {"--headless", "--norestore", "-env:UserInstallation=file://" + b.dir.file("lo-profile"),
                      "--convert-to", "xls:MS Excel 97", "--outdir", b.dir.file("out"), xlsx});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString xls = b.dir.file("out/twin.xls");
    ASSERT_TRUE(QFile::exists(xls)) << p.readAllStandardError().toStdString();
    // Named like a workbook of the other kind: the content decides.
    const QString disguised = b.dir.file("twin-copy.xlsx");
    ASSERT_TRUE(QFile::copy(xls, disguised));
    EXPECT_EQ(sheet::formatOf(disguised), sheet::WorkbookFormat::Xls);

    // No answer is scripted here, because list2 and list3 are empty and the import asks nothing.
    EXPECT_TRUE(importSheet(b.db, "list2", msg, [&] { return disguised; }));
    EXPECT_EQ(b.dump("list2"), kImported);
    ASSERT_TRUE(importSheet(b.db, "list3", msg, [&] { return xlsx; }));
    EXPECT_EQ(b.dump("list3"), b.dump("list2"));
}

TEST_F(ImportCase, FailuresKeepTheOldListAndKeys)
{
    seedOld();
    const QStringList before = b.dump("list1");
    const QStringList ids = b.ids("list1");

    QFile bad(b.dir.file("bad.xlsx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Both damaged files begin with the signature of a real format, ZIP here and OLE2 below. They
    // can be taken for workbooks by their first bytes and fail only when their contents are read.
    bad.write("PK\x03\x04 not really a zip");
    bad.close();
    QFile ole(b.dir.file("bad.xls"));
    ASSERT_TRUE(ole.open(QIODevice::WriteOnly));
    ole.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x01'));
    ole.close();
    // This workbook is readable but has no rows below its heading, so it ends in a different
    // message from the files that can't be read.
    sheet::Workbook heading;
    heading.sheet(0).setText(0, 0, "Наименование");
    heading.save(b.dir.file("heading.xlsx"));

    struct Case {
        QString file, message;
    };
    const Case cases[] = {
        {b.dir.file("bad.xlsx"), "Материал не загружен"},
        {b.dir.file("bad.xls"), "Материал не загружен"},
        {b.dir.file("missing.xlsx"), "Материал не загружен"},
        {b.dir.file("heading.xlsx"), "Что-то пошло не так"},
    };
    for (const Case& c : cases) {
        msg.shown.clear();
        msg.answers = {Answer::Yes};
        EXPECT_FALSE(importSheet(b.db, "list1", msg, [&] { return c.file; }));
        EXPECT_EQ(msg.lastText(), c.message) << c.file.toStdString();
        EXPECT_FALSE(texts().contains("Сделано.    "));
        EXPECT_EQ(b.dump("list1"), before);
        // The keys are compared too, since reinserted rows could have the same text under new ids.
        EXPECT_EQ(b.ids("list1"), ids);
    }
}

TEST_F(ImportCase, NoAndCancel)
{
    seedOld();
    const QStringList before = b.dump("list1");
    msg.answers = {Answer::No};
    bool asked = false;
    EXPECT_FALSE(importSheet(b.db, "list1", msg, [&] {
        asked = true;
        return QString();
    }));
    // Answering No ends the import before the file dialog would open.
    EXPECT_FALSE(asked);
    EXPECT_EQ(texts(), QStringList({"Заменить список материалов?"}));

    msg.shown.clear();
    msg.answers = {Answer::Yes};
    // An empty path stands for a cancelled dialog: the call returns false and the old list stays.
    EXPECT_FALSE(importSheet(b.db, "list1", msg, [] { return QString(); }));
    EXPECT_EQ(texts(), QStringList({"Заменить список материалов?", "Сделано.    "}));
    EXPECT_EQ(b.dump("list1"), before);

    // An empty sheet is not asked about.
    msg.shown.clear();
    const QString path = writeImportXlsx(b.dir.file("in.xlsx"));
    EXPECT_TRUE(importSheet(b.db, "list3", msg, [&] { return path; }));
    EXPECT_EQ(texts(), QStringList({"Сделано.    "}));
}

TEST(MatExport, OpenpyxlSeesWidthsFillAndFonts)
{
    StockBase b;
    b.fill("list1", sampleSheet());
    const QString path = b.dir.file("Список материалов.xlsx");
    exportSheet(readSheet(b.db, "list1"), path);

    // The heading takes row 1, so list row n is found in sheet row n + 1: the sub-group is in row
    // 4, Финишная in row 5 and the ninth row in row 10.
    const QString script = QStringLiteral(
        "import json,sys,openpyxl\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "c=lambda a: ws[a]\n"
        "out={'max_row':ws.max_row,'max_col':ws.max_column}\n"
        "out.update({'A1':c('A1').value,'C4':c('C4').value,'C5':c('C5').value,'A10':c('A10').value,'D2':c('D2').value,\n"
        " 'wA':ws.column_dimensions['A'].width,'wC':ws.column_dimensions['C'].width,\n"
        " 'fillA1':c('A1').fill.fgColor.rgb,'fillC1':c('C1').fill.fgColor.rgb,'fillA2':c('A2').fill.fill_type,\n"
        " 'fontA1':[c('A1').font.name,c('A1').font.sz],'fontC10':[c('C10').font.name,c('C10').font.sz],\n"
        " 'alA1':c('A1').alignment.horizontal,'alB5':c('B5').alignment.horizontal,\n"
        " 'alC3':c('C3').alignment.horizontal,'alC1':c('C1').alignment.horizontal})\n"
        "print(json.dumps(out))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    // Python exits with a non-zero code when openpyxl can't be imported, and its error text is
    // then shown with the failure.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_EQ(o["A1"].toString(), "Наименование материала");
    EXPECT_EQ(o["C5"].toString(), "520,50");  // kept as the text it is
    EXPECT_EQ(o["C4"].isNull(), true);        // the sub-group row has no price
    EXPECT_EQ(o["A10"].toString(), "Раствор 500");
    EXPECT_TRUE(o["D2"].isNull());
    EXPECT_EQ(o["max_row"].toInt(), 10);
    EXPECT_EQ(o["max_col"].toInt(), 3);
    // Column widths are stored in characters, and about 7 pixels per character plus 5 of padding
    // turn them back into pixels. A column of 400 pixels is thus about 56.4 characters wide; the
    // tolerance of 8 pixels covers rounding.
    EXPECT_NEAR(o["wA"].toDouble() * 7 + 5, 400, 8);
    EXPECT_NEAR(o["wC"].toDouble() * 7 + 5, 80, 8);
    // openpyxl gives colours with the alpha byte in front, so only the last six digits are
    // compared.
    EXPECT_TRUE(o["fillA1"].toString().endsWith("E4EED8"));
    EXPECT_TRUE(o["fillC1"].toString().endsWith("E4EED8"));
    EXPECT_TRUE(o["fillA2"].isNull());
    EXPECT_EQ(o["fontA1"].toArray().at(0).toString(), "Times New Roman");
    EXPECT_EQ(o["fontA1"].toArray().at(1).toDouble(), 9);
    EXPECT_EQ(o["fontC10"].toArray().at(0).toString(), "Times New Roman");
    EXPECT_EQ(o["alA1"].toString(), "center");
    EXPECT_EQ(o["alB5"].toString(), "center");
    EXPECT_EQ(o["alC3"].toString(), "right");
    EXPECT_EQ(o["alC1"].toString(), "center");

    // What the export wrote comes back the same through the import.
    ScriptedMessages msg;
    EXPECT_TRUE(importSheet(b.db, "list2", msg, [&] { return path; }));
    // The numbers are left out of the comparison because import counts groups afresh: the third
    // group is 10 in the sample but gets 3 after import.
    QStringList names1, names2;
    for (const auto& r : readSheet(b.db, "list1"))
        names1 << r.name + "|" + r.unit + "|" + r.price;
    for (const auto& r : readSheet(b.db, "list2"))
        names2 << r.name + "|" + r.unit + "|" + r.price;
    EXPECT_EQ(names1, names2);
}

// A supplier's materials list made by openpyxl, whose prices are formulas saved without their
// results: imported with the values LibreOffice computes; a formula the program cannot compute
// leaves its price empty and is named in a warning before "Сделано.".
TEST_F(ImportCase, FormulaPricesImportAsLibreOfficeComputesThem)
{
    const QString path = b.dir.file("Поставщик.xlsx");
    // openpyxl stores a formula without a result, so the import has to compute it. With the
    // heading in row 1, C3 is 420, C4 is 420 x 1.15 = 483, C5 is 903 / 7 = 129 and C7 is 12.5 x 3
    // = 37.5. The VLOOKUP row is the one expected to stay without a price.
    static const char* script = R"py(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(['Наименование', 'Ед.', 'Цена'])
ws.append(['Сухие смеси'])
ws.append(['Штукатурка', 'мешок', '=300+120'])
ws.append(['Шпаклёвка', 'мешок', '=C3*1.15'])
ws.append(['Грунт', 'л', "=ROUND(SUM(C3:C4)/7,2)"])
ws.append(['Клей', 'мешок', '=VLOOKUP(1,C3:C5,1,FALSE)'])
ws.append(['Сетка', 'м2', "='Курс'!A1*3"])
ws.append(['Уголок', 'шт', 35])
k = wb.create_sheet('Курс')
k['A1'] = 12.5
wb.save(sys.argv[1])
)py";
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {"-c", QString::fromUtf8(script), path}), 0) << "openpyxl is needed";
    QString why;
    const QVariantMap lo = test::libreOfficeValues(path, &why);
    ASSERT_FALSE(lo.isEmpty()) << "LibreOffice recalculation is needed: " << why.toStdString();
    // LibreOffice's number goes through the program's own formatting, so the comparison concerns
    // the value and not the way it is written.
    const auto loPrice = [&](const char* cell) { return sheet::valueText(lo.value(cell).toDouble()); };

    EXPECT_TRUE(importSheet(b.db, "list1", msg, [&] { return path; }));
    EXPECT_EQ(b.dump("list1"), QStringList({"Сухие смеси|||1", QString("Штукатурка|мешок|") + loPrice("C3") + "|1-1",
                                            QString("Шпаклёвка|мешок|") + loPrice("C4") + "|1-2",
                                            QString("Грунт|л|") + loPrice("C5") + "|1-3", "Клей|мешок||1-4",
                                            QString("Сетка|м2|") + loPrice("C7") + "|1-5", "Уголок|шт|35|1-6"}));
    // One fixed value guards the comparison above: a cell missing from LibreOffice's answer would
    // turn into 0 without an error.
    EXPECT_EQ(loPrice("C3"), "420");
    // The warning counts rows of the file, heading included, so Клей is row 6 although it is fifth
    // in the list. Nothing is asked first, because list1 is empty in this test.
    EXPECT_EQ(texts(), QStringList({"Цены этих строк файла не прочитаны (ошибка или формула, которую не удалось "
                                    "вычислить), они оставлены пустыми:\nстрока 6: Клей",
                                    "Сделано.    "}));
    EXPECT_EQ(msg.shown.first().caption, "Импорт материалов");
}
