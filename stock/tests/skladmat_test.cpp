/*
 * Checks the stock and sold-materials functions without a window, against bases created afresh for
 * each test. Stock is read into rows of text, totals are recalculated in those rows, and edits
 * take a row and change both it and the base. An import is read completely from the workbook
 * before replaceStock touches the base, which lets a bad file fail while the old stock is still
 * intact. Numbers are text with a decimal comma, so expected values are compared as strings.
 */
#include "estimate/materials/tests/SaleFixture.h"

#include "stock/DohodMat.h"
#include "platform/Errors.h"
#include "stock/SkladMat.h"

#include <QFile>

using namespace vort::stock;

// Reaching the limit and falling below it give different colours. Blank or non-numeric text gives
// no colour: an empty quantity is not taken as 0, which would be below 5.
TEST(SkladMat, QuantityColourAgainstLimit)
{
    const struct {
        const char *qty, *limit;
        std::optional<unsigned> colour;
    } cases[] = {
        {"5", "5", kLimitReached}, {"4", "5", kBelowLimit}, {"4,5", "5", kBelowLimit}, {"6", "5", std::nullopt},
        {"5", "", std::nullopt},   {"", "5", std::nullopt}, {"abc", "5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quantityColour(c.qty, c.limit), c.colour) << c.qty << " / " << c.limit;
}

TEST(SkladMat, ViewsAndTotals)
{
    SaleBases b;
    b.addStock("Цемент", "2", "100", "130");
    b.addStock("Песок", "3", "50,5");
    b.listmat.exec("UPDATE storage SET summa='1'");  // stale stored sums are not what the total uses
    auto w = readStockView(b.listmat, StoreMode::Warehouse);
    ASSERT_EQ(w.size(), 2);
    // recalcTotals also fills each row's sum: 2 × 100 = 200 and 3 × 50,5 = 151,50, together
    // 351,50.
    EXPECT_EQ(recalcTotals(w, StoreMode::Warehouse), "351,50");
    EXPECT_EQ(w[1][ColSum], "151,50");
    auto s = readStockView(b.listmat, StoreMode::Shop);
    EXPECT_EQ(s[0][ShopMarkup], "30,00");
    // Without a sale price the markup stays blank instead of turning into −50,50, and the row adds
    // nothing to the shop total of 2 × 30 = 60.
    EXPECT_EQ(s[1][ShopMarkup], "");
    EXPECT_EQ(recalcTotals(s, StoreMode::Shop), "60,00");
}

TEST(SkladMat, EditsWriteTheirColumn)
{
    SaleBases b;
    b.addStock("Цемент", "2", "100", "100");
    auto rows = readStockView(b.listmat, StoreMode::Shop);
    // Changed in the row alone, not in the base. The next edit concerns the markup, yet it also
    // stores month, year and the sortable date key taken from this row.
    rows[0][ColDate] = "07.03.2026";
    editStockCell(b.listmat, StoreMode::Shop, rows[0], ShopMarkup, "10");
    EXPECT_EQ(rows[0][ShopSale], "110");
    EXPECT_EQ(b.text(b.listmat, "SELECT sale || '|' || month || '|' || year || '|' || date_compare FROM storage"),
              "110|3|2026|20260307");
    // The link works both ways: a sale price of 130 over a purchase price of 100 sets the markup
    // to 30.
    editStockCell(b.listmat, StoreMode::Shop, rows[0], ShopSale, "130");
    EXPECT_EQ(rows[0][ShopMarkup], "30,00");
    EXPECT_EQ(b.text(b.listmat, "SELECT sale FROM storage"), "130");
    // One date edit updates four columns, which have to stay in step because date_compare holds
    // the same day as yyyymmdd.
    editStockCell(b.listmat, StoreMode::Shop, rows[0], ColDate, "01.12.2025");
    EXPECT_EQ(b.text(b.listmat, "SELECT data || '|' || month || '|' || year || '|' || date_compare FROM storage"),
              "01.12.2025|12|2025|20251201");

    // The warehouse's stored sum follows quantity and price.
    auto w = readStockView(b.listmat, StoreMode::Warehouse);
    // A decimal point is accepted and stored as a comma. The sum becomes 2,5 × 100 = 250, and 2,5
    // × 40 = 100 after the price edit.
    editStockCell(b.listmat, StoreMode::Warehouse, w[0], ColQty, "2.5");
    EXPECT_EQ(b.text(b.listmat, "SELECT kolvo || '|' || summa FROM storage"), "2,5|250,00");
    editStockCell(b.listmat, StoreMode::Warehouse, w[0], ColPrice, "40");
    EXPECT_EQ(b.text(b.listmat, "SELECT price || '|' || summa FROM storage"), "40|100,00");
    editStockCell(b.listmat, StoreMode::Warehouse, w[0], ColLimit, "3");
    EXPECT_EQ(b.text(b.listmat, "SELECT minlimit FROM storage"), "3");
}

TEST(SkladMat, TakingAnEstimateMaterial)
{
    SaleBases b;
    b.addStock("Цемент", "2", "100");
    auto rows = readStockView(b.listmat, StoreMode::Warehouse);
    // The result is an optional index, so 0 means the first row matched; test for a value, not for
    // a non-zero number.
    EXPECT_EQ(matchingStockRow(rows, {"Цемент", "кг", "3", "100", "300"}), 0);
    // Same name, other price: a new stock row.
    EXPECT_FALSE(matchingStockRow(rows, {"Цемент", "кг", "3", "110", "330"}));
    // The returned row carries the new id, which the query below uses to find exactly this record.
    auto row = takeIntoStock(b.listmat, {"Цемент", "кг", "3", "110", "330"}, QDate(2026, 3, 7), "Иванов");
    EXPECT_EQ(b.text(b.listmat, "SELECT data || '|' || kolvo || '|' || price || '|' || client FROM storage WHERE id=?",
                     {row[ColId]}),
              "07.03.2026|3|110|Иванов");
    // The quantity is replaced, not added to: 2 becomes 5, and the sum becomes 5 × 100 = 500.
    setStockQuantity(b.listmat, rows[0], 5);
    EXPECT_EQ(b.text(b.listmat, "SELECT kolvo || '|' || summa FROM storage WHERE id=?", {rows[0][ColId]}), "5|500,00");
}

TEST(SkladMat, ExportImportRoundTripsInBothModes)
{
    for (StoreMode mode : {StoreMode::Warehouse, StoreMode::Shop}) {
        SaleBases b;
        // The quotes in the name and the decimal commas below have to survive the trip through the
        // workbook.
        b.addStock("Цемент \"М500\"", "2", "100", "130");
        b.addStock("Песок", "3,5", "50,5", "60");
        b.listmat.exec("UPDATE storage SET minlimit='1', data='01.12.2026'");
        auto rows = readStockView(b.listmat, mode);
        // Done on both sides of the trip, so that the compared rows have their sums worked out in
        // the same way.
        recalcTotals(rows, mode);
        const QString path = b.dir.file(exportFileName(mode));
        exportStock(rows, mode, path);
        // The other mode is shown when the import comes, the file tells its own.
        StockImport in = readStockImport(path);
        // The mode comes from the workbook itself; readStockImport is given nothing but the path.
        EXPECT_EQ(in.mode, mode);
        replaceStock(b.listmat, in);
        auto back = readStockView(b.listmat, mode);
        recalcTotals(back, mode);
        ASSERT_EQ(back.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            for (int c : {0, 1, 2, 3, 4, 5, 7})
                if (!(mode == StoreMode::Warehouse && c == ColSum))
                    EXPECT_EQ(back[i][c], rows[i][c]) << i << "/" << c;
        }
        if (mode == StoreMode::Warehouse)  // the sale price starts as the purchase price
            EXPECT_EQ(b.text(b.listmat, "SELECT group_concat(sale, '|') FROM storage"), "100|50,5");
    }
}

TEST(SkladMat, AnUnreadableWorkbookKeepsTheOldStock)
{
    SaleBases b;
    b.addStock("Цемент", "2", "100");
    const QString before = b.snapshot();
    const QString bad = b.dir.file("bad.xlsx");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins like a zip archive, as a real xlsx does, so looking at the first bytes alone would
    // not reveal the damage.
    f.write("PK\x03\x04 broken");
    f.close();
    EXPECT_THROW(readStockImport(bad), vort::AppError);
    EXPECT_THROW(readStockImport(b.dir.file("missing.xlsx")), vort::AppError);
    // A heading-only workbook is no stock either.
    exportStock({}, StoreMode::Warehouse, b.dir.file("empty.xlsx"));
    EXPECT_THROW(readStockImport(b.dir.file("empty.xlsx")), vort::AppError);
    // A failing insert leaves the old rows.
    StockImport in;
    in.rows.push_back({"Песок", "м3", "1", "2", "2", "", ""});
    // The trigger aborts the insert, so the old rows survive only if removing them and adding the
    // new ones succeed or fail together.
    b.listmat.exec("CREATE TRIGGER f BEFORE INSERT ON storage BEGIN SELECT RAISE(ABORT, 'fail'); END");
    EXPECT_THROW(replaceStock(b.listmat, in), vort::AppError);
    EXPECT_EQ(b.snapshot(), before);
}

TEST(DohodMat, ReportRowsAndFilters)
{
    SaleBases b;
    auto sale = [&](const char* name, const char* kolvo, const char* summa, const char* customer, const char* object,
                    const char* key) {
        b.cash.exec("INSERT INTO storage (namemat,kolvo,summa,customer,object,date_compare) values(?,?,?,?,?,?)",
                    {name, kolvo, summa, customer, object, key});
    };
    sale("Цемент", "4", "20", "ООО `Дом`", "Кв. 5", "20260301");
    sale("Песок", "0", "10", "Иванов", "Дача", "20260302");
    sale("Щебень", "", "5", "Иванов", "Дача", "20260303");
    auto all = readSales(b.cash, {});
    ASSERT_EQ(all.size(), 3);
    // The price is the sum divided by the quantity, 20 / 4 = 5. A zero or empty quantity leaves it
    // blank, which avoids dividing by zero.
    EXPECT_EQ(shopViewRow(all[0]).mid(2, 3), QStringList({"4", "5", "20"}));
    EXPECT_EQ(shopViewRow(all[1])[3], "");
    EXPECT_EQ(shopViewRow(all[2])[3], "");
    EXPECT_EQ(all[0].customer, "ООО \"Дом\"");

    // The base holds backticks where the report shows double quotes, so the filter must accept the
    // name as displayed and still find the stored one.
    SalesFilter byCustomer{SalesFilter::Customer, "ООО \"Дом\""};
    EXPECT_EQ(readSales(b.cash, byCustomer).size(), 1);
    SalesFilter byObject{SalesFilter::Object, {}, "Дача"};
    EXPECT_EQ(readSales(b.cash, byObject).size(), 2);
    // A one-day period lists that day only; both bounds count.
    SalesFilter day{SalesFilter::Period, {}, {}, QDate(2026, 3, 2), QDate(2026, 3, 2)};
    auto one = readSales(b.cash, day);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].name, "Песок");
    // A period can be narrowed by customer: three sales fall within these dates, but two belong to
    // Иванов.
    SalesFilter span{SalesFilter::Period, "Иванов", {}, QDate(2026, 3, 1), QDate(2026, 3, 3)};
    EXPECT_EQ(readSales(b.cash, span).size(), 2);

    QVector<QStringList> rows;
    for (const auto& r : all)
        rows << warehouseViewRow(r);
    // The total counts sales with a blank price too: 20 + 10 + 5 = 35.
    EXPECT_EQ(salesTotal(rows), "35,00");
    deleteSale(b.cash, all[0].id);
    EXPECT_EQ(readSales(b.cash, {}).size(), 2);
}
