#include "estimate/materials/tests/SaleFixture.h"

#include "stock/DohodMat.h"
#include "stock/ListMat.h"
#include "stock/LiveMatSearch.h"
#include "platform/NumText.h"
#include "stock/SkladMat.h"

using namespace vort::stock;
using vort::materials::SaleResult;
using vort::materials::storeModeText;
using vort::materials::TStockSale;

// What the list's warehouse sheet and the live search show, and what a sale books, after a
// workbook import of the mode and after the purchase price was edited in the warehouse window:
// the purchase price in the warehouse, the sale price in the shop.
TEST(StockSale, EverySaleBooksThePriceOfTheMode)
{
    struct Case {
        StoreMode mode;
        bool edited;
        QString shown, saleRow;  // the sale row: kolvo|price|summa
    };
    const Case cases[] = {
        {StoreMode::Warehouse, false, "300", "2|300|600,00"},
        {StoreMode::Warehouse, true, "320", "2|320|640,00"},
        {StoreMode::Shop, false, "400", "2|400|200"},
        {StoreMode::Shop, true, "400", "2|400|160"},
    };
    for (const Case& c : cases) {
        const std::string what = storeModeText(c.mode).toStdString() + (c.edited ? " edited" : " imported");
        SaleBases b;
        StockImport in;
        in.mode = c.mode;
        in.rows = {c.mode == StoreMode::Shop ? QStringList{"Цемент", "кг", "10", "300", "100", "400", ""}
                                             : QStringList{"Цемент", "кг", "10", "300", "3000", "", ""}};
        replaceStock(b.listmat, in);
        if (c.edited) {
            StockGridRow row = readStockView(b.listmat, c.mode).first();
            editStockCell(b.listmat, c.mode, row, ColPrice, "320");
        }
        const QVector<ListMatRow> sheet = readStock(b.listmat, c.mode);
        ASSERT_EQ(sheet.size(), 1) << what;
        EXPECT_EQ(sheet[0].price, c.shown) << what;
        EXPECT_EQ(readLiveRow(b.listmat, "storage", sheet[0].id, c.mode).price, c.shown) << what;

        const QString matId = b.addMaterial("Цемент");
        TStockSale sale(b.smeta, b.listmat, b.cash, c.mode);
        ASSERT_EQ(sale.sell(saleOf(QString::number(sheet[0].id), matId, "2")).status, SaleResult::Sold) << what;
        EXPECT_EQ(b.text(b.cash, "SELECT kolvo || '|' || price || '|' || summa FROM storage"), c.saleRow) << what;
        EXPECT_EQ(b.text(b.smeta, "SELECT price FROM materials"), c.shown) << what;
        EXPECT_EQ(b.text(b.listmat, "SELECT kolvo FROM storage"), "8") << what;

        // The sold-materials report lists the sale with the money the mode books.
        const QVector<SaleRecord> sold = readSales(b.cash, {});
        ASSERT_EQ(sold.size(), 1) << what;
        const QStringList view = c.mode == StoreMode::Shop ? shopViewRow(sold[0]) : warehouseViewRow(sold[0]);
        EXPECT_EQ(salesTotal({view}), vort::numtext::fmt(vort::numtext::toNum(c.saleRow.section(u'|', 2)), 2)) << what;
        EXPECT_EQ(view.value(3), c.mode == StoreMode::Shop ? QString::number((c.shown.toInt() - (c.edited ? 320 : 300)))
                                                           : c.shown)
            << what;
    }
}
