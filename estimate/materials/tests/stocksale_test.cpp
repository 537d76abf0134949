/*
 * Checks selling and adding to a sale by reading all three bases back after the call, in warehouse
 * and shop mode. Most tests build fresh bases for each case, so row counts and keys do not carry
 * over. The refusal and failure tests compare snapshots taken before and after, which shows that
 * no base keeps half of a sale. The last test covers price cleaning alone and needs no base.
 */
#include "estimate/materials/tests/SaleFixture.h"

#include "platform/Errors.h"

using namespace vort::materials;

// Runs one sale per table row. The queries have no WHERE because each case has a single stock row,
// material and at most one sale row.
TEST(StockSale, SaleTable)
{
    struct Case {
        StoreMode mode;
        QString kolvo, price, sale, take;
        SaleResult::Status status;
        // Otherwise kolvo|summa, so "3|" is a row with 3 left and an empty summa.
        QString stockAfter;  // "" when deleted
        QString saleRow;     // kolvo|price|summa of the sale row, "" when none
        QString material;    // kolvo|price|summa of the material
    };
    // Third row: 4 of 10 at 100 leaves 6 worth 600 and books 400,00 in both places. With a shop
    // price of 150 against 100, taking 2 books a markup of 100 while the material costs 300,00;
    // the stock's summa stays empty because the shop does not write it.
    const Case cases[] = {
        {StoreMode::Warehouse, "3", "100", "", "3", SaleResult::Sold, "", "3|100|300,00", "3|100|300,00"},
        {StoreMode::Warehouse, "3", "100", "", "4", SaleResult::OverStock, "3|", "", "|"},
        {StoreMode::Warehouse, "10", "100", "", "4", SaleResult::Sold, "6|600", "4|100|400,00", "4|100|400,00"},
        // A warehouse row imported with a sale price: the warehouse books its purchase price.
        {StoreMode::Warehouse, "10", "100", "120", "2.5", SaleResult::Sold, "7,5|750", "2,5|100|250,00", "2,5|100|250,00"},
        {StoreMode::Shop, "5", "100", "150", "2", SaleResult::Sold, "3|", "2|150|100", "2|150|300,00"},
        {StoreMode::Shop, "10", "100", "130", "2", SaleResult::Sold, "8|", "2|130|60", "2|130|260,00"},
        // A shop row without a sale price earns nothing.
        {StoreMode::Shop, "10", "100", "", "2", SaleResult::Sold, "8|", "2|100|0", "2|100|200,00"},
    };
    for (const Case& c : cases) {
        SaleBases b;
        const QString stockId = b.addStock("Цемент", c.kolvo, c.price, c.sale);
        const QString matId = b.addMaterial("Цемент");
        TStockSale sale(b.smeta, b.listmat, b.cash, c.mode);
        const SaleResult r = sale.sell(saleOf(stockId, matId, c.take));
        const std::string what = (c.kolvo + " take " + c.take + " sale " + c.sale).toStdString();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(b.text(b.listmat, "SELECT kolvo || '|' || summa FROM storage"), c.stockAfter) << what;
        EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || price || '|' || summa FROM storage"), c.saleRow) << what;
        // A refused sale leaves the material's summa NULL, and the CASE then drops the second bar,
        // which is why that case expects a single "|".
        EXPECT_EQ(b.text(b.smeta, "SELECT ifnull(kolvo,'') || '|' || ifnull(price,'') || "
                                  "CASE WHEN summa IS NULL THEN '' ELSE '|' || summa END FROM materials"),
                  c.material)
            << what;
        // The flag must agree with the base: true exactly when the stock row is gone.
        EXPECT_EQ(r.stockDeleted, c.stockAfter.isEmpty()) << what;
        if (r.status == SaleResult::Sold) {
            // These two links, the sale key in note and the stock key in edras, are what addToSold
            // later follows.
            EXPECT_EQ(b.text(b.smeta, "SELECT note || '/' || edras FROM materials"), "s" + r.saleId + "/" + stockId);
            EXPECT_EQ(b.text(b.cash, "SELECT customer || '|' || object || '|' || dataoffs || '|' || month || '|' || "
                                     "year || '|' || date_compare FROM storage"),
                      "ООО `Дом`|Кв. 5|07.03.2026|3|2026|20260307");
        }
    }
}

// Covers a negative number, zero, text and an empty field, for both ways of taking stock.
TEST(StockSale, QuantitiesThatAreNotAboveZeroAreRefused)
{
    for (const QString& bad : {"-1", "0", "abc", ""}) {
        SaleBases b;
        TStockSale sale(b.smeta, b.listmat, b.cash, StoreMode::Warehouse);
        const QString stockId = b.addStock("Цемент", "3", "100");
        const QString matId = b.addMaterial("Цемент");
        const QString before = b.snapshot();
        EXPECT_THROW(sale.sell(saleOf(stockId, matId, bad)), vort::AppError) << bad.toStdString();
        // This material was never sold, so the throw also shows that the quantity is checked
        // before the note; the other order would return NoStock.
        EXPECT_THROW(sale.addToSold(matId, bad), vort::AppError) << bad.toStdString();
        EXPECT_EQ(b.snapshot(), before);
    }
}

TEST(StockSale, StockIsReadInTheSaleTransaction)
{
    SaleBases b;
    const QString stockId = b.addStock("Цемент", "5", "100");
    const QString matId = b.addMaterial("Цемент");
    // Another window took 3 after the list showed 5: 4 is now too many.
    vort::SqlDb other;
    // A second connection to the same file plays the other window.
    other.open(b.listmat.path());
    other.exec("UPDATE storage SET kolvo='2'");
    TStockSale sale(b.smeta, b.listmat, b.cash, StoreMode::Warehouse);
    EXPECT_EQ(sale.sell(saleOf(stockId, matId, "4")).status, SaleResult::OverStock);
    // This write needs the lock that the refused sale held, so it also shows that an early return
    // ends the transaction.
    other.exec("DELETE FROM storage");
    EXPECT_EQ(sale.sell(saleOf(stockId, matId, "1")).status, SaleResult::NoStock);
    EXPECT_EQ(b.text(b.cash, "SELECT count(*) FROM storage"), "0");
}

TEST(StockSale, AFailingBaseChangesNothingAnywhere)
{
    // A read-only cash base, then a failure injected in each base in turn.
    {
        SaleBases b;
        const QString stockId = b.addStock("Цемент", "5", "100");
        const QString matId = b.addMaterial("Цемент");
        const QString before = b.snapshot();
        vort::SqlDb roCash;
        // Only this connection is read-only, not the file. attachUri passes the state on as
        // mode=ro, so the sale fails although b.cash could write.
        roCash.open(b.cash.path(), true);
        TStockSale sale(b.smeta, b.listmat, roCash, StoreMode::Warehouse);
        EXPECT_THROW(sale.sell(saleOf(stockId, matId, "2")), vort::AppError);
        EXPECT_EQ(b.snapshot(), before);
        // The working base is usable afterwards (nothing left attached or open).
        b.smeta.exec("UPDATE materials SET kolvo='1'");
        EXPECT_TRUE(b.text(b.smeta, "SELECT count(*) FROM pragma_database_list").toInt() == 1);
    }
    // sell writes cash, then the material, then the stock, so the listmat failure comes when the
    // other two are already written. ABORT undoes only the failing statement and leaves the
    // transaction open; the rest is undone by the destructor's ROLLBACK.
    const struct {
        const char* base;
        const char* trigger;
    } failures[] = {
        {"listmat", "CREATE TRIGGER f BEFORE UPDATE ON storage BEGIN SELECT RAISE(ABORT, 'fail'); END"},
        {"cash", "CREATE TRIGGER f BEFORE INSERT ON storage BEGIN SELECT RAISE(ABORT, 'fail'); END"},
        {"smeta", "CREATE TRIGGER f BEFORE UPDATE ON materials BEGIN SELECT RAISE(ABORT, 'fail'); END"},
    };
    for (const auto& f : failures) {
        SaleBases b;
        const QString stockId = b.addStock("Цемент", "5", "100");
        const QString matId = b.addMaterial("Цемент");
        vort::SqlDb& target = QString(f.base) == "listmat" ? b.listmat : QString(f.base) == "cash" ? b.cash : b.smeta;
        target.exec(f.trigger);
        // Taken after the trigger is made, so only the sale can cause a difference.
        const QString before = b.snapshot();
        TStockSale sale(b.smeta, b.listmat, b.cash, StoreMode::Warehouse);
        // Taking 2 of 5 leaves 3, so the stock step is an UPDATE and meets the listmat trigger;
        // selling all 5 would DELETE and miss it.
        EXPECT_THROW(sale.sell(saleOf(stockId, matId, "2")), vort::AppError) << f.base;
        EXPECT_EQ(b.snapshot(), before) << f.base;
    }
}

// Each case starts from a real sale, so the note and edras that addToSold reads are the ones sell
// wrote.
TEST(StockSale, AddingToASoldMaterial)
{
    struct Case {
        StoreMode mode;
        QString sale, add;
        AddResult::Status status;
        // After the first sale 3 are left. Adding 2 leaves 1 worth 100 and raises the sale to 4;
        // adding 3 empties the lot and deletes its row; adding 4 is refused. In the shop 3 in
        // total at 150 book a markup of 150 and a material sum of 450,00.
        QString stockAfter, saleRow, material;
    };
    // Sold 2 of 5 first; then add.
    const Case cases[] = {
        {StoreMode::Warehouse, "", "2", AddResult::Added, "1|100", "4|400,00", "4|400,00"},
        {StoreMode::Warehouse, "", "3", AddResult::Added, "", "5|500,00", "5|500,00"},
        {StoreMode::Warehouse, "", "4", AddResult::OverStock, "3|300", "2|200,00", "2|200,00"},
        // A warehouse row with a sale price still books the row's sum in the warehouse mode.
        {StoreMode::Warehouse, "100", "1", AddResult::Added, "2|200", "3|300,00", "3|300,00"},
        {StoreMode::Shop, "150", "1", AddResult::Added, "2|", "3|150", "3|450,00"},
    };
    for (const Case& c : cases) {
        SaleBases b;
        const QString stockId = b.addStock("Цемент", "5", "100", c.sale);
        const QString matId = b.addMaterial("Цемент");
        TStockSale sale(b.smeta, b.listmat, b.cash, c.mode);
        ASSERT_EQ(sale.sell(saleOf(stockId, matId, "2")).status, SaleResult::Sold);
        if (c.mode == StoreMode::Shop)
            b.listmat.exec("UPDATE storage SET summa=''");
        const AddResult r = sale.addToSold(matId, c.add);
        const std::string what = (c.sale + " add " + c.add).toStdString();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(b.text(b.listmat, "SELECT kolvo || '|' || summa FROM storage"), c.stockAfter) << what;
        EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || summa FROM storage"), c.saleRow) << what;
        EXPECT_EQ(b.text(b.smeta, "SELECT kolvo || '|' || summa FROM materials"), c.material) << what;
    }
    // A material without a sale moves no stock: the caller sets its quantity alone.
    SaleBases b;
    TStockSale sale(b.smeta, b.listmat, b.cash, StoreMode::Warehouse);
    // The empty note has no leading "s", so no stock is looked up.
    EXPECT_EQ(sale.addToSold(b.addMaterial("Песок", "", "2"), "1").status, AddResult::NoStock);

    // A sold material whose lot is sold out gains nothing: the stock that is gone gave no more.
    const QString stockId = b.addStock("Цемент", "3", "100");
    const QString matId = b.addMaterial("Цемент");
    // Selling the whole lot deletes its row, and the material's edras now points to nothing.
    ASSERT_TRUE(sale.sell(saleOf(stockId, matId, "3")).stockDeleted);
    const QString before = b.snapshot();
    const AddResult r = sale.addToSold(matId, "5");
    // The missing row must not read as NoStock, which would tell the caller to raise the material
    // by itself.
    EXPECT_EQ(r.status, AddResult::OverStock);
    EXPECT_EQ(r.stockKolvo, "0");
    EXPECT_EQ(b.snapshot(), before);
}

TEST(StockSale, ListPriceCleaning)
{
    // The no-break space counts as a blank like the plain one. A leading word leaves nothing, and
    // further commas are kept: "12.5.3" becomes "12,5,3", as the function cuts the text but does
    // not check that it is a number.
    const std::pair<QString, QString> cases[] = {
        {"1 250.50 руб", "1250,50"}, {"1\u00a0250,5", "1250,5"}, {" 99 ", "99"}, {"руб 5", ""}, {"12.5.3", "12,5,3"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(cleanListPrice(in), out) << in.toStdString();
}
