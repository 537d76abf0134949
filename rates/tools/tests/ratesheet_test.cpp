/*
 * Checks the way of a price list out of the base into a workbook and back, cell by cell, through
 * saved files and through other programs that open them. Most tests fill price1 and resurs1,
 * export them into the built template, then parse the sheet or the saved file and compare it with
 * the source or with price2 and resurs2. Rates and resources are tied by text keys: ras of a
 * resource equals rec of its rate. The brigade variant exports the link column instead and writes
 * prices back by key. Some tests need python3 with openpyxl or LibreOffice installed.
 */
#include "rates/tools/RateSheet.h"

#include "dbstore/Schema.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"
#include "workbook/XlsValues.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::rates::tools;
using namespace vort::sheet;

namespace {

// A temporary price base with helpers to fill and dump it. The directory is declared before the
// connection, so on destruction the connection goes first and the folder holding its file after
// it.
struct PriceBase {
    test::TempDir dir;
    SqlDb db;
    PriceBase()
    {
        db.open(dir.file("price.db"));
        for (const QString& s : schema::price())
            db.exec(s);
    }
    void rate(const QString& table, const QString& num, const QString& name, const QString& unit,
              const QString& price, const QString& rec)
    {
        // The table name is joined into the text because an SQL placeholder can stand for a value
        // but not for an identifier. The values themselves are bound.
        db.exec("INSERT INTO " + table + " (edras, nameras, edizm, rub, rec) VALUES (?,?,?,?,?)",
                {num, name, unit, price, rec});
    }
    void res(const QString& table, const QString& ras, const QString& name, const QString& unit,
             const QString& cena, const QString& norma)
    {
        // Mind the order: the method takes ras second, while the statement binds it last. It has
        // to equal rec of the rate that owns the resource.
        db.exec("INSERT INTO " + table + " (name, edizm, cena, norma, ras) VALUES (?,?,?,?,?)",
                {name, unit, cena, norma, ras});
    }
    // The columns an export carries, in key order.
    QStringList dump(const QString& table, const QString& valuta = "rub")
    {
        QStringList out;
        // The id is part of the dump, so comparing two lists also proves that an import numbers
        // its rows from 1.
        for (const auto& r : db.rows("SELECT id, edras, nameras, edizm, " + valuta + ", rec FROM " + table + " ORDER BY id"))
            out << r.join('|');
        return out;
    }
    QStringList dumpRes(const QString& table)
    {
        QStringList out;
        // The id is left out here and serves for the order alone, so resources are compared by
        // content and sequence.
        for (const auto& r : db.rows("SELECT name, edizm, cena, norma, ras FROM " + table + " ORDER BY id"))
            out << r.join('|');
        return out;
    }
    // A list with kinds, sub-kinds, rates, named resources and a material price, numbered as the
    // import numbers it.
    void sample()
    {
        // Each rec equals the row's position, 1 to 7, which is what an import assigns. Without
        // that the dumps of price1 and price2 could not be equal after a round trip.
        rate("price1", "1", "Стены", "", "", "1");
        rate("price1", "1-1", "Грунтовка стен глубокого проникновения в один слой с расходом по норме производителя и уборкой после работ", "м2", "45", "2");
        // "пв" without a price makes this a sub-kind. Its number "1-1" repeats that of the rate
        // above, because sub-kinds and rates are counted separately, so a number alone does not
        // identify a row.
        rate("price1", "1-1", "Штукатурка", "пв", "", "3");
        rate("price1", "1-1-1", "Штукатурка по маякам", "м2", "450", "4");
        rate("price1", "1-1-2", "Откосы", "м.п.", "300-350", "5");
        rate("price1", "2", "Полы", "", "", "6");
        rate("price1", "2-1", "Стяжка", "м2", "520,5", "7");
        res("resurs1", "4", "Смесь штукатурная", "кг", "12,4", "12");
        res("resurs1", "4", "Маяк", "шт", "15", "0,5");
        res("resurs1", "5", "Уголок", "м", "договорная", "1");
        // A resource with a price and no name is the material price of its rate. The export writes
        // it into column E of the rate's own row.
        res("resurs1", "7", "", "", "180", "");
    }
};

// Exports whatever price1 and resurs1 hold in roubles, whether or not sample() filled them. The
// fixed date keeps the heading predictable, and messages of the export land in msg for the caller
// to check.
Workbook exportSample(PriceBase& b, IMessageService& msg, const QString& note = "Первая строка\nВторая строка")
{
    Workbook wb = buildRatesTemplate();
    RasExportOptions o;
    o.date = QDate(2026, 12, 17);
    o.note = note;
    exportRasExcel(wb, readLocalList(b.db, "price1", "resurs1", "rub"), o, msg);
    return wb;
}

} // namespace

TEST(RateSheet, ExportLaysOutRowsResourcesAndNote)
{
    PriceBase b;
    b.sample();
    ScriptedMessages msg;
    const Workbook wb = exportSample(b, msg);
    const Sheet& s = wb.sheet(0);
    EXPECT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();
    // Heading: merged over A:E with the date in its first cell; E2 names the material price.
    ASSERT_NE(s.mergeAt(4, 0), nullptr);
    // Sheet calls take the column first and then the row, both from 0: text(3, 1) is cell D2.
    EXPECT_EQ(s.text(0, 0), "17.12.2026");
    EXPECT_EQ(s.text(3, 1), "Цена раб.");
    EXPECT_EQ(s.text(4, 1), "Цена мат.");
    EXPECT_EQ(s.columnWidthPx(1), 431);
    // Rows: kind, rate, sub-kind, rate with two resources, rate with one, kind, rate with a material price.
    const QStringList col0 = {"1", "1-1", "1-1", "1-1-1", "м", "м", "1-1-2", "м", "2", "2-1", ""};
    // Data starts at row index 2. The ten filled rows end at index 11, and the empty last entry
    // checks index 12, the gap before the note at 13.
    for (int i = 0; i < col0.size(); ++i)
        EXPECT_EQ(s.text(0, 2 + i), col0[i]) << i;
    EXPECT_EQ(s.type(3, 3), CellType::Number);       // 45
    EXPECT_EQ(s.type(3, 8), CellType::Text);         // 300-350 stays text
    EXPECT_EQ(s.type(3, 9), CellType::Text);         // "договорная": text, the export goes on
    EXPECT_EQ(s.text(3, 9), "договорная");
    // Column E has two meanings: the consumption norm on a resource row, as here "0,5" of "Маяк",
    // and the material price on a rate row.
    EXPECT_EQ(s.number(4, 7), 0.5);
    EXPECT_EQ(s.number(4, 11), 180);                 // the material price in E of its rate
    EXPECT_TRUE(s.style(0, 2).bold);
    EXPECT_EQ(s.style(4, 2).fillColor, 0xFFFEF6E5u);
    EXPECT_TRUE(s.style(0, 4).bold && s.style(0, 4).italic);
    EXPECT_EQ(s.style(2, 4).fontColor, 0xFFFFFFFFu);  // the sub-kind marker does not show
    EXPECT_TRUE(s.style(1, 6).italic);
    EXPECT_EQ(s.style(1, 6).fontColor, 0xFF008000u);
    EXPECT_EQ(s.style(4, 6).fillColor, 0xFFE8FEFFu);
    EXPECT_EQ(s.style(4, 11).bottom, Border::Hair);
    EXPECT_EQ(s.style(4, 1).top, Border::Medium);
    EXPECT_GT(s.rowHeightPx(3), 20);                 // the long name wraps in B
    EXPECT_EQ(s.text(0, 13), "Примечание:");
    EXPECT_EQ(s.text(1, 14), "Первая строка\nВторая строка");
    // The note text sits in B, and finding a merge at D of the same row shows that its cell spans
    // further columns.
    ASSERT_NE(s.mergeAt(3, 14), nullptr);
}

TEST(RateSheet, ExportWithoutResourcesAndForTheBrigade)
{
    PriceBase b;
    b.rate("price1", "1", "Стены", "", "", "1");
    b.rate("price1", "1-1", "Грунт", "м2", "50", "2");
    // The brigade price lives in link. It differs from rub here, so 35 in the sheet proves which
    // column was exported, where 50 would mean the wrong one.
    b.db.exec("UPDATE price1 SET link = '35' WHERE rec = '2'");
    ScriptedMessages msg;
    Workbook wb = buildRatesTemplate();
    // Taken before the export: for this list the column must keep the template's width, while the
    // export of the sample sets it to 431.
    const int width = wb.sheet(0).columnWidthPx(1);
    RasExportOptions o;
    o.brigade = true;
    o.date = QDate(2026, 1, 5);
    exportRasExcel(wb, readLocalList(b.db, "price1", "resurs1", "link"), o, msg);
    const Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.mergeAt(1, 0), nullptr);
    EXPECT_EQ(s.columnWidthPx(1), width);
    EXPECT_EQ(s.text(1, 0), "Для бригады 05.01.2026");
    EXPECT_EQ(s.number(3, 3), 35);
    EXPECT_EQ(s.style(3, 3).right, Border::Hair);
    EXPECT_EQ(s.style(4, 3).left, Border::None);  // borders over A:D only
}

TEST(RateSheet, ImportCodesPricesAndStops)
{
    Workbook wb;
    Sheet& s = wb.sheet(0);
    // The first two rows stand for the heading and are not read as data. The "9" in column A shows
    // that numbers in the sheet are ignored: that kind comes back as "1".
    const QList<QStringList> rows = {
        {"", "Заголовок"},
        {"№", "Наименование"},
        {"9", "Стены"},                              // kind
        {"", "Грунт", "м2", "1 234.50 руб"},         // rate
        {"", "Штукатурка", "ПВ"},                    // sub-kind
        {"", "По маякам", "м2", "100-200", "-75 р."}, // rate with a (negative) material price
        {"м", "Смесь", "кг", "12", "10"},            // its resource
        {"м", "Без нормы", "шт", "-5", ""},          // kept, with its negative price
        {},                                           // an empty row is passed over
        {"", "Откосы", "пв", "300"},                 // a rate: it has a price
        {"", "Полы"},                                 // kind
        {"", "Стяжка", "м2", "520"},
        {"", "Наливной пол", "м2", "1e5"},            // a price in exponent form
        {"", "Лак", "м2", "1,5E+3"},
        {"Примечание: действуют до 3 м", "x"},        // the start of the cell ends the list
        {"", "После примечания", "м2", "1"},
    };
    // Empty texts are skipped, so those cells stay unset, as in a sheet where nobody typed there.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                s.setText(c, r, rows[r][c]);
    const ImportedList l = parseRasSheet(s);
    QStringList got;
    for (const ImportedRate& r : l.rates)
        got << r.code + "|" + r.name + "|" + r.unit + "|" + r.price + "|" + r.rec;
    // The numbers are counted anew: a kind resets the sub-kind and rate counters, and a sub-kind
    // resets the rate counter. So "Штукатурка" is sub-kind 1-1, its rates are 1-1-1 and 1-1-2, and
    // after kind 2 counting restarts at 2-1. The last field, rec, runs on from 1 to 9 without a
    // reset.
    EXPECT_EQ(got, QStringList({"1|Стены|||1", "1-1|Грунт|м2|1234,50|2", "1-1|Штукатурка|ПВ||3",
                                "1-1-1|По маякам|м2|100-200|4", "1-1-2|Откосы|пв|300|5", "2|Полы|||6",
                                "2-1|Стяжка|м2|520|7", "2-2|Наливной пол|м2|100000|8", "2-3|Лак|м2|1500|9"}));
    QStringList res;
    for (const ImportedResource& m : l.resources)
        res << m.name + "|" + m.unit + "|" + m.cena + "|" + m.norma + "|" + m.ras;
    // The material price "-75 р." of the rate turns into a nameless resource ahead of the named
    // ones. All three carry ras 4, the rec of "По маякам".
    EXPECT_EQ(res, QStringList({"||-75||4", "Смесь|кг|12|10|4", "Без нормы|шт|-5||4"}));

    // One data row is a list too; rows after an empty row still arrive.
    Workbook one;
    one.sheet(0).setText(1, 2, "Единственная");
    one.sheet(0).setText(2, 2, "м2");
    one.sheet(0).setText(3, 2, "10");
    one.sheet(0).setText(1, 4, "за пустой строкой");
    // The first row comes before any kind, so the kind counter is still 0 and its code is "0-1".
    // The second has neither unit nor price and is therefore a kind.
    ASSERT_EQ(parseRasSheet(one.sheet(0)).rates.size(), 2);
    EXPECT_EQ(parseRasSheet(one.sheet(0)).rates[0].code, "0-1");
    EXPECT_EQ(parseRasSheet(one.sheet(0)).rates[1].name, "за пустой строкой");
    EXPECT_TRUE(parseRasSheet(Workbook().sheet(0)).rates.isEmpty());
}

TEST(RateSheet, CleanPrice)
{
    // The flag says whether a range may stay: "100-200" is kept with it and cut to "100" without
    // it, while a leading minus survives either way. Reading stops at the first letter that is no
    // part of a number, so "руб 100" gives nothing. Exponent forms are written out in full.
    const QList<std::tuple<QString, bool, QString>> cases = {
        {"1 234.50 руб", true, "1234,50"}, {"100 - 200", true, "100-200"}, {"руб 100", true, ""},
        {"1\u00a0500", true, "1500"},       {"100-200", false, "100"},      {"", true, ""},
        {"-35,5", false, "-35,5"},          {"-", true, ""},                {"1e5", true, "100000"},
        {"2,5e-2 руб", false, "0,025"},     {"1E+20", true, "100000000000000000000"},
    };
    for (const auto& [in, dash, out] : cases)
        EXPECT_EQ(cleanPrice(in, dash), out) << in.toStdString();
}

TEST(RateSheet, RoundTripXlsxAndItsXlsTwin)
{
    PriceBase b;
    b.sample();
    // Taken before the export as the standard for every later import, be it from the .xlsx or from
    // its .xls twin.
    const QStringList rates = b.dump("price1");
    const QStringList res = b.dumpRes("resurs1");
    ScriptedMessages msg;
    const QString xlsx = b.dir.file("Расценки 17.12.2026.xlsx");
    exportSample(b, msg).save(xlsx);

    replaceLocalList(b.db, "price2", "resurs2", "rub", readRasFile(xlsx));
    EXPECT_EQ(b.dump("price2"), rates);
    EXPECT_EQ(b.dumpRes("resurs2"), res);

    // Imported twice: the keys start at 1 again.
    replaceLocalList(b.db, "price2", "resurs2", "rub", readRasFile(xlsx));
    EXPECT_EQ(b.dump("price2"), rates);

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // A missing LibreOffice fails the test instead of skipping it, so the .xls path cannot go
    // unchecked unnoticed.
    if (soffice.isEmpty())
        GTEST_FAIL() << "LibreOffice (soffice) is not installed; the .xls twin cannot be made";
    QProcess p;
    // The profile lies in the temporary directory, which keeps this run apart from the user's own
    // LibreOffice settings and from an instance already open.
    p.start(soffice, {"--headless", "--norestore", "-env:UserInstallation=file://" + b.dir.file("lo-profile"),
                      "--convert-to", "xls:MS Excel 97", "--outdir", b.dir.file("out"), xlsx});
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString xls = b.dir.file("out/Расценки 17.12.2026.xls");
    ASSERT_TRUE(QFile::exists(xls)) << p.readAllStandardError().toStdString();
    // The old binary format under an .xlsx name: the reader has to recognise it by content, since
    // the extension says the opposite.
    const QString disguised = b.dir.file("twin.xlsx");
    ASSERT_TRUE(QFile::copy(xls, disguised));
    ASSERT_EQ(formatOf(disguised), WorkbookFormat::Xls);
    replaceLocalList(b.db, "price2", "resurs2", "rub", readRasFile(disguised));
    EXPECT_EQ(b.dump("price2"), rates);
    EXPECT_EQ(b.dumpRes("resurs2"), res);
}

TEST(RateSheet, AFailedReplaceLeavesTheList)
{
    PriceBase b;
    b.sample();
    const QStringList rates = b.dump("price1");
    const QStringList res = b.dumpRes("resurs1");
    ImportedList l;
    // The fields follow the order code, name, unit, price, rec for a rate and name, unit, cena,
    // norma, ras for a resource. Both rates are valid, and only the resource is refused by the
    // trigger.
    l.rates = {{"1", "Новое", "", "", "1"}, {"1-1", "Новая", "м2", "10", "2"}};
    l.resources = {{"Сбой", "кг", "1", "1", "2"}};
    b.db.exec("CREATE TRIGGER stop BEFORE INSERT ON resurs1 WHEN NEW.name = 'Сбой' "
              "BEGIN SELECT RAISE(ABORT, 'диск полон'); END");
    // The failure comes from the resource table, so any change already made to price1 has to be
    // undone too. Comparing both dumps covers a half-replaced list.
    EXPECT_THROW(replaceLocalList(b.db, "price1", "resurs1", "rub", l), AppError);
    EXPECT_EQ(b.dump("price1"), rates);
    EXPECT_EQ(b.dumpRes("resurs1"), res);
    // The price column becomes part of the SQL text, so a value that is no known column must be
    // refused.
    EXPECT_THROW(replaceLocalList(b.db, "price1", "resurs1", "rub; DROP TABLE price2", l), AppError);
}

// The brigade sheet brings each price back to the rate it was written for, by the key in its
// hidden column F, whatever was moved, inserted or imported meanwhile.
TEST(RateSheet, BrigadeImportFollowsTheKeys)
{
    PriceBase b;
    b.sample();
    b.db.exec("UPDATE price1 SET link = rub");
    ScriptedMessages msg;
    Workbook wb = buildRatesTemplate();
    RasExportOptions o;
    o.brigade = true;
    o.date = QDate(2026, 12, 17);
    exportRasExcel(wb, readLocalList(b.db, "price1", "resurs1", "link"), o, msg);
    EXPECT_TRUE(wb.sheet(0).columnHidden(kKeyColumn));
    const QString path = b.dir.file("brigade.xlsx");
    wb.save(path);
    // Read before the base is changed below, so the list carries the keys as they were at export
    // time.
    ImportedList l = readRasFile(path);

    // The list changed since: "Откосы" moved to the end (a new id), the links emptied.
    const QStringList rates = b.dump("price1");
    // The sheet still holds key 5 for "Откосы". Its price arrives although the id is now 100, so
    // the match goes by rec and not by id.
    b.db.exec("UPDATE price1 SET id = 100 WHERE rec = '5'");
    b.db.exec("UPDATE price1 SET link = ''");
    // A row of another list (unknown key), a row whose key now names another rate, and rows
    // without key: one found by number and name, one whose number names two rates.
    l.rates.push_back({"9", "Чужая", "м2", "1", "8", "999", "9-9", 30});
    // Key 4 exists but belongs to "Штукатурка по маякам". With the name in disagreement the row is
    // reported, as writing it would put a price on the wrong rate.
    l.rates.push_back({"9", "Не та", "м2", "2", "9", "4", "1-1-1", 31});
    // Without a key, number and name together find "Стяжка". The exported row for the same rate
    // brought 520,5 earlier in the list, so the later 555 is what remains.
    l.rates.push_back({"9", "Стяжка", "м2", "555", "10", "", "2-1", 32});
    l.rates.push_back({"9", "Штукатурка", "пв", "3", "11", "", "1-1", 33});
    // Now two rows share the number "1-1" and the name "Штукатурка". The keyless row 33 fits both,
    // so it goes to neither and is reported.
    b.rate("price1", "1-1", "Штукатурка", "пв", "", "12");
    const BrigadeImport r = updateBrigadePrices(b.db, l);
    EXPECT_EQ(r.unmatched, QStringList({"строка 30: Чужая", "строка 31: Не та", "строка 33: Штукатурка"}));
    QStringList links;
    // Just the rates that had a price are listed. The kinds and the sub-kind had an empty link
    // from the start.
    for (const auto& row : b.db.rows("SELECT rec, link FROM price1 WHERE rec IN ('2','4','5','7') ORDER BY rec"))
        links << row.join('=');
    EXPECT_EQ(links, QStringList({"2=45", "4=450", "5=300-350", "7=555"}));
    // Undoes the test's own two changes, the added row and the moved id, so that the dump can be
    // compared with the one taken before the import.
    b.db.exec("DELETE FROM price1 WHERE rec = '12'");
    b.db.exec("UPDATE price1 SET id = 5 WHERE rec = '5'");
    EXPECT_EQ(b.dump("price1"), rates);  // nothing but link changes
}

// A number goes out as a number only when a spreadsheet gives back the same text; a blank row of
// the base is not written; an unnamed, empty resource is no material price.
TEST(RateSheet, ExportKeepsEveryFigureAndNoBlankRow)
{
    PriceBase b;
    // Figures on both sides of the text-or-number choice. "1200,50" as a number would come back as
    // 1200,5, and a double cannot hold all 18 digits of the first one.
    const QStringList prices = {"123456789012345678", "1234567890123456", "123456789012345", "1200,50",
                                "-7,5",               "0,1",              "12,345678901",    "1e5"};
    b.rate("price1", "1", "Цены", "", "", "1");
    b.rate("price1", "", "", "", "", "2");  // left by an older version
    // rec starts at 3 because 1 and 2 belong to the kind and the blank row. "Р0" therefore has rec
    // 3, the key both resources below refer to.
    for (int i = 0; i < prices.size(); ++i)
        b.rate("price1", "1-" + QString::number(i + 1), "Р" + QString::number(i), "м2", prices[i], QString::number(i + 3));
    b.res("resurs1", "3", "", "", "", "");  // a row added and never filled
    b.res("resurs1", "3", "Цемент", "кг", "123456789012345678", "");
    ScriptedMessages msg;
    const QString path = b.dir.file("long.xlsx");
    exportSample(b, msg).save(path);
    EXPECT_TRUE(msg.shown.isEmpty());
    const Workbook back = Workbook::fromFile(path);
    // Row 3 the kind, then the rates, "Цемент" right under its rate.
    EXPECT_EQ(cellValueText(back.sheet(0), 1, 3), "Р0");
    EXPECT_EQ(cellValueText(back.sheet(0), 1, 4), "Цемент");
    const ImportedList l = readRasFile(path);
    ASSERT_EQ(l.rates.size(), prices.size() + 1);
    // Index i + 1 steps over the kind. The expectation goes through cleanPrice because "1e5" is
    // stored as typed but imported as "100000".
    for (int i = 0; i < prices.size(); ++i)
        EXPECT_EQ(l.rates[i + 1].price, cleanPrice(prices[i])) << prices[i].toStdString();
    ASSERT_EQ(l.resources.size(), 1);
    EXPECT_EQ(l.resources[0].cena, "123456789012345678");

    // openpyxl: the long figures are texts, the exact ones numbers.
    QProcess p;
    // Reads column D of sheet rows 4 to 13: "Р0", "Цемент", "Р1" to "Р7" and the empty row before
    // the note. The type name is printed with the value, since text and number can look alike.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json,sys,openpyxl\n"
                            "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                            "print(json.dumps([[type(ws.cell(row=r,column=4).value).__name__,str(ws.cell(row=r,column=4).value)]"
                            " for r in range(4,14)]))"),
             path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray cells = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QStringList got;
    for (const auto& c : cells)
        got << c.toArray()[0].toString() + ":" + c.toArray()[1].toString();
    // Even the 15-digit figure goes out as text, while "12,345678901" is a number. The single None
    // is the empty row.
    EXPECT_EQ(got, QStringList({"str:123456789012345678", "str:123456789012345678", "str:1234567890123456",
                                "str:123456789012345", "str:1200,50", "float:-7.5", "float:0.1", "float:12.345678901",
                                "str:1e5", "NoneType:None"}));
}

TEST(RateSheet, ExportedWorkbookOpensInOpenpyxl)
{
    PriceBase b;
    b.sample();
    ScriptedMessages msg;
    const QString path = b.dir.file("list.xlsx");
    exportSample(b, msg).save(path);
    // Cells are addressed here from row 1, so A7 is row index 6, the first resource of the sample.
    // A1 is passed through str because json cannot write a date value.
    const QString script = QStringLiteral(
        "import json,sys,openpyxl\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print(json.dumps({'A1':str(ws['A1'].value),'B4':ws['B4'].value,'D4':ws['D4'].value,'A7':ws['A7'].value,\n"
        " 'E7':ws['E7'].value,'merged':[str(m) for m in ws.merged_cells.ranges],'A14':ws['A14'].value,\n"
        " 'fill':ws['A7'].fill.fgColor.rgb,'green':ws['B7'].font.color.rgb}))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_TRUE(o["A1"].toString().startsWith("2026-12-17")) << o["A1"].toString().toStdString();
    EXPECT_EQ(o["B4"].toString(), "Грунтовка стен глубокого проникновения в один слой с расходом по норме производителя и уборкой после работ");
    EXPECT_EQ(o["D4"].toDouble(), 45);
    EXPECT_EQ(o["A7"].toString(), "м");
    EXPECT_EQ(o["E7"].toDouble(), 12);
    EXPECT_TRUE(o["merged"].toArray().contains("A1:E1"));
    EXPECT_EQ(o["A14"].toString(), "Примечание:");
    // Compared by the ending alone, since the colour text starts with an alpha part in front of
    // the six RGB digits.
    EXPECT_TRUE(o["fill"].toString().endsWith("E8FEFF"));
    EXPECT_TRUE(o["green"].toString().endsWith("008000"));
}

// A material-price row and named resources in either order: the export writes every one of them
// (openpyxl reads them) and the import brings every one back in its order.
TEST(RateSheet, MaterialPriceRowNeverHidesTheNamedResources)
{
    PriceBase b;
    b.rate("price1", "1", "Стены", "", "", "1");
    b.rate("price1", "1-1", "Стяжка", "м2", "500", "2");
    b.rate("price1", "1-2", "Кладка", "м3", "900", "3");
    b.rate("price1", "1-3", "Плитка", "м2", "700", "4");
    // Three arrangements: the material price before the named resource, after it, and on both
    // sides of it.
    b.res("resurs1", "2", "", "", "5", "");
    b.res("resurs1", "2", "Цемент", "кг", "8", "2");
    b.res("resurs1", "3", "Кирпич", "шт", "20", "400");
    b.res("resurs1", "3", "", "", "7", "");
    b.res("resurs1", "4", "", "", "3", "");
    b.res("resurs1", "4", "Клей", "кг", "40", "5");
    b.res("resurs1", "4", "", "", "9", "");
    const QStringList res = b.dumpRes("resurs1");
    ScriptedMessages msg;
    const QString path = b.dir.file("mixed.xlsx");
    exportSample(b, msg).save(path);
    EXPECT_TRUE(msg.shown.isEmpty()) << msg.lastText().toStdString();

    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,openpyxl\n"
                            "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                            "for r in range(3,13):\n"
                            "  print('|'.join('' if ws.cell(row=r,column=c).value is None else str(ws.cell(row=r,column=c).value) for c in range(1,6)))\n"),
             path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // A nameless resource shares the rate's row when it comes first: "Стяжка" has 5 in E. In any
    // other place it gets its own "м" row without a name, like "м|||7|", and E of "Кладка" stays
    // empty. The last entry is the blank row, which still prints its four bars.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              QStringList({"1|Стены|||", "1-1|Стяжка|м2|500|5", "м|Цемент|кг|8|2", "1-2|Кладка|м3|900|",
                           "м|Кирпич|шт|20|400", "м|||7|", "1-3|Плитка|м2|700|3", "м|Клей|кг|40|5", "м|||9|", "||||"}));

    // Both lists number their rates 1 to 4, so ras can be compared directly as well.
    replaceLocalList(b.db, "price2", "resurs2", "rub", readRasFile(path));
    EXPECT_EQ(b.dumpRes("resurs2"), res);
}
