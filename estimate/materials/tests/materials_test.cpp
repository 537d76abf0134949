#include "estimate/materials/tests/SaleFixture.h"

#include "estimate/materials/Materials.h"

using namespace vort::materials;

namespace {

struct StoreFixture {
    SaleBases b;
    TMaterialsStore store{b.smeta, &b.listmat, &b.cash};
    QDate date{2026, 12, 1};

    // A warehouse material: 5 taken, 8 left in stock.
    DocMaterialRow warehouseMaterial(const QString& sale = QString())
    {
        b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price,summa,sale) values('Цемент','кг','8','100','800',?)",
                       {sale});
        const QString stockId = QString::number(b.listmat.lastInsertId());
        b.cash.exec("INSERT INTO storage (namemat,edizm,kolvo,price,summa) values('Цемент','кг','5','100','500,00')");
        const QString saleId = QString::number(b.cash.lastInsertId());
        b.smeta.exec("INSERT INTO materials (namemat,edizm,kolvo,price,summa,note,edras,numpos) "
                     "values('Цемент','кг','5','100','500',?,?,1)",
                     {"s" + saleId, stockId});
        return store.load().first();
    }
    QString stock() { return b.text(b.listmat, "SELECT group_concat(kolvo, '|') FROM storage"); }
    QString sale() { return b.text(b.cash, "SELECT kolvo || '|' || summa FROM storage"); }
    QString material() { return b.text(b.smeta, "SELECT kolvo || '|' || summa FROM materials"); }
};

} // namespace

TEST(Materials, SumFormat)
{
    EXPECT_EQ(materialSumText(2.5L * 100), "250");
    EXPECT_EQ(materialSumText(3 * 33.3L), "99,90");
    EXPECT_EQ(materialSumText(0), "0");
}

TEST(Materials, LoadOrdersByPositionAndNumbersNewRows)
{
    StoreFixture f;
    f.b.smeta.exec("INSERT INTO materials (namemat, numpos) values('B', 2), ('A', 1)");
    f.b.smeta.exec("INSERT INTO materials (namemat, edizm, price) values('C', 'кг', '5'), ('D', 'м', '6')");
    auto rows = f.store.load();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].name, "A");
    EXPECT_EQ(rows[1].name, "B");
    EXPECT_EQ(rows[2].name, "C");
    EXPECT_EQ(rows[3].num, "4");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT numpos FROM materials WHERE namemat='D'"), "4");
}

TEST(Materials, OlderBaseWithoutPositionsIsUpgraded)
{
    StoreFixture f;
    f.b.smeta.exec("DROP TABLE materials");
    f.b.smeta.exec("CREATE TABLE materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, namemat TEXT, edizm TEXT, "
                   "kolvo TEXT, price TEXT, summa TEXT, note TEXT, reserve TEXT)");
    f.b.smeta.exec("INSERT INTO materials (namemat) values('X'), ('Y')");
    auto rows = f.store.load();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].name, "Y");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT group_concat(numpos, ',') FROM materials"), "1,2");
}

TEST(Materials, EditQuantityAndPriceSumFollows)
{
    StoreFixture f;
    DocMaterialRow r = f.store.addRow(1, false);
    auto res = f.store.editCell(r, 3, "2.5", f.date);
    EXPECT_EQ(res.row.qty, "2,5");
    res = f.store.editCell(res.row, 5, "100", f.date);
    EXPECT_EQ(res.row.sum, "250");
    EXPECT_EQ(f.material(), "2,5|250");
    res = f.store.editCell(res.row, 3, "3", f.date);
    res = f.store.editCell(res.row, 5, "33,3", f.date);
    EXPECT_EQ(f.material(), "3|99,90");
    // A quantity that does not read writes nothing.
    EXPECT_THROW(f.store.editCell(res.row, 3, "abc", f.date), vort::AppError);
    EXPECT_EQ(f.material(), "3|99,90");
}

TEST(Materials, AddInsertDeleteKeepPositions)
{
    StoreFixture f;
    QVector<DocMaterialRow> rows;
    rows << f.store.addRow(1, false);
    rows << f.store.addRow(2, true);
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT note FROM materials WHERE numpos=2"), "z");
    rows[0] = f.store.editCell(rows[0], 1, "Первый", f.date).row;
    rows[1] = f.store.editCell(rows[1], 1, "Второй", f.date).row;
    f.store.insertRow(rows, 1, false);
    f.store.editCell(rows[1], 1, "Вставлен", f.date);
    auto loaded = f.store.load();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0].name, "Первый");
    EXPECT_EQ(loaded[1].name, "Вставлен");
    EXPECT_EQ(loaded[2].name, "Второй");
    EXPECT_TRUE(loaded[2].customers());
    f.store.deleteRow(loaded, 0, f.date);
    loaded = f.store.load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].name, "Вставлен");
    EXPECT_EQ(loaded[0].num, "1");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT group_concat(namemat || numpos, ',') FROM materials"), "Второй2,Вставлен1");
}

TEST(Materials, WarehouseQuantityMovesStockAndSale)
{
    StoreFixture f;
    DocMaterialRow r = f.warehouseMaterial();
    EXPECT_FALSE(TMaterialsStore::canEdit(r, 5));
    EXPECT_TRUE(TMaterialsStore::canEdit(r, 3));
    auto res = f.store.editCell(r, 3, "10", f.date);
    EXPECT_TRUE(res.warning.isEmpty());
    EXPECT_EQ(f.stock(), "3");
    EXPECT_EQ(f.sale(), "10|1000,00");
    EXPECT_EQ(f.material(), "10|1000");
    // 20 is above the 13 there are: cut to 13, stock 0.
    res = f.store.editCell(res.row, 3, "20", f.date);
    EXPECT_EQ(res.warning, "Превышает имеющееся количество");
    EXPECT_EQ(res.row.qty, "13");
    EXPECT_EQ(f.stock(), "0");
    EXPECT_EQ(f.sale(), "13|1300,00");
    EXPECT_EQ(f.material(), "13|1300");
    // Back down to 4 returns 9.
    f.store.editCell(res.row, 3, "4", f.date);
    EXPECT_EQ(f.stock(), "9");
    EXPECT_EQ(f.sale(), "4|400,00");
}

TEST(Materials, SaleSumFollowsTheStoreMode)
{
    // The shop books the markup; the warehouse books the row's sum even when an imported stock
    // row carries a sale price.
    StoreFixture f;
    TMaterialsStore shop{f.b.smeta, &f.b.listmat, &f.b.cash, StoreMode::Shop};
    DocMaterialRow r = f.warehouseMaterial("130");
    shop.editCell(r, 3, "10", f.date);
    EXPECT_EQ(f.sale(), "10|300");
    EXPECT_EQ(f.stock(), "3");

    StoreFixture g;
    DocMaterialRow w = g.warehouseMaterial("130");
    g.store.editCell(w, 3, "10", g.date);
    EXPECT_EQ(g.sale(), "10|1000,00");
    EXPECT_EQ(g.b.text(g.b.listmat, "SELECT kolvo || '|' || summa FROM storage"), "3|300");
}

TEST(Materials, AbandonedOrFailedEditLeavesStockSaleAndMaterial)
{
    StoreFixture f;
    DocMaterialRow r = f.warehouseMaterial();
    // Opening the editor and leaving it writes nothing; the next edit counts the stock once.
    auto res = f.store.editCell(r, 3, "5", f.date);
    EXPECT_EQ(f.stock(), "8");
    EXPECT_EQ(f.sale(), "5|500,00");

    // The sale write fails: stock and material stay as they were.
    f.b.cash.exec("CREATE TRIGGER nosale BEFORE UPDATE ON storage BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_THROW(f.store.editCell(res.row, 3, "10", f.date), vort::AppError);
    EXPECT_EQ(f.stock(), "8");
    EXPECT_EQ(f.sale(), "5|500,00");
    EXPECT_EQ(f.material(), "5|500");
    f.b.cash.exec("DROP TRIGGER nosale");

    // The material write fails: stock and sale stay.
    f.b.smeta.exec("CREATE TRIGGER nomat BEFORE UPDATE ON materials BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_THROW(f.store.editCell(res.row, 3, "10", f.date), vort::AppError);
    EXPECT_EQ(f.stock(), "8");
    EXPECT_EQ(f.sale(), "5|500,00");
    f.b.smeta.exec("DROP TRIGGER nomat");

    f.store.editCell(res.row, 3, "10", f.date);
    EXPECT_EQ(f.stock(), "3");
    EXPECT_EQ(f.sale(), "10|1000,00");
}

TEST(Materials, DeletingAStoreMaterialReturnsItsQuantity)
{
    StoreFixture f;
    DocMaterialRow r = f.warehouseMaterial();
    QVector<DocMaterialRow> rows{r};
    f.store.deleteRow(rows, 0, f.date);
    EXPECT_EQ(f.stock(), "13");
    EXPECT_EQ(f.b.text(f.b.cash, "SELECT count(*) FROM storage"), "0");
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT count(*) FROM materials"), "0");
    EXPECT_TRUE(rows.isEmpty());
}

TEST(Materials, SoldOutStockRowIsMadeAgain)
{
    StoreFixture f;
    DocMaterialRow r = f.warehouseMaterial();
    f.b.listmat.exec("DELETE FROM storage");
    QVector<DocMaterialRow> rows{r};
    f.store.deleteRow(rows, 0, f.date);
    EXPECT_EQ(f.b.text(f.b.listmat, "SELECT namemat || '|' || kolvo || '|' || price || '|' || summa || '|' || data FROM storage"),
              "Цемент|5|100|500|01.12.2026");
    EXPECT_EQ(f.b.text(f.b.cash, "SELECT count(*) FROM storage"), "0");

    // Lowering the quantity of a sold-out material puts the difference back into a new stock row,
    // which the material then points to.
    StoreFixture g;
    DocMaterialRow m = g.warehouseMaterial();
    g.b.listmat.exec("DELETE FROM storage");
    auto res = g.store.editCell(m, 3, "7", g.date);
    EXPECT_EQ(res.warning, "Превышает имеющееся количество");
    EXPECT_EQ(res.row.qty, "5");
    res = g.store.editCell(res.row, 3, "2", g.date);
    EXPECT_EQ(g.stock(), "3");
    EXPECT_EQ(g.b.text(g.b.smeta, "SELECT edras FROM materials"),
              g.b.text(g.b.listmat, "SELECT id FROM storage"));
    g.store.editCell(res.row, 3, "4", g.date);
    EXPECT_EQ(g.stock(), "1");
}

TEST(Materials, RowAppendedWithDownGetsItsBaseRowWhenTyped)
{
    StoreFixture f;
    DocMaterialRow r;
    r.num = "1";
    auto res = f.store.editCell(r, 1, "Клей", f.date);
    EXPECT_FALSE(res.row.id.isEmpty());
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT namemat || numpos FROM materials"), "Клей1");
    DocMaterialRow empty = f.store.addRow(2, false);
    f.store.removeEmpty(empty);
    EXPECT_EQ(f.b.text(f.b.smeta, "SELECT count(*) FROM materials"), "1");
}

// A shop lot sold out and then returned from the materials tab comes back with its purchase
// price, so the next sale books the markup only.
TEST(Materials, ShopSellOutReturnKeepsThePurchasePrice)
{
    struct Case {
        const char* how;       // "delete" the material or "lower" its quantity to 3
        QString stockBack;     // kolvo|price|sale of the re-created row
        QString saleAfter;     // the sale row after the return ("" when deleted)
    };
    const Case cases[] = {{"delete", "5|100|130", ""}, {"lower", "2|100|130", "3|90"}};
    for (const Case& c : cases) {
        StoreFixture f;
        TMaterialsStore shop{f.b.smeta, &f.b.listmat, &f.b.cash, StoreMode::Shop};
        f.b.listmat.exec("INSERT INTO storage (namemat,edizm,kolvo,price,sale) values('Цемент','кг','5','100','130')");
        const QString stockId = QString::number(f.b.listmat.lastInsertId());
        f.b.smeta.exec("INSERT INTO materials (numpos,namemat,edizm) values(1,'Цемент','кг')");
        const QString matId = QString::number(f.b.smeta.lastInsertId());
        TStockSale sale(f.b.smeta, f.b.listmat, f.b.cash, StoreMode::Shop);
        ASSERT_TRUE(sale.sell({stockId, matId, "1", "5", "Иванов", "Дом", f.date}).stockDeleted);
        ASSERT_EQ(f.sale(), "5|150");

        QVector<DocMaterialRow> rows = shop.load();
        if (QString(c.how) == "delete")
            shop.deleteRow(rows, 0, f.date);
        else
            shop.editCell(rows[0], 3, "3", f.date);
        EXPECT_EQ(f.b.text(f.b.listmat, "SELECT kolvo || '|' || price || '|' || sale FROM storage"), c.stockBack) << c.how;
        EXPECT_EQ(f.b.text(f.b.cash, "SELECT kolvo || '|' || summa FROM storage"), c.saleAfter) << c.how;

        // The next sale of 1 earns 30.
        f.b.smeta.exec("INSERT INTO materials (numpos,namemat,edizm) values(2,'Цемент','кг')");
        const QString next = QString::number(f.b.smeta.lastInsertId());
        const QString again = f.b.text(f.b.listmat, "SELECT id FROM storage");
        const auto res = sale.sell({again, next, "2", "1", "Иванов", "Дом", f.date});
        ASSERT_EQ(res.status, SaleResult::Sold) << c.how;
        EXPECT_EQ(f.b.text(f.b.cash, "SELECT summa FROM storage WHERE id=?", {res.saleId}), "30") << c.how;
    }
}

// A sold row that another material is about to take over gives its sale back first: the stock
// gets the quantity (the lot is made again, under the sold name, when its row is gone) and the
// row keeps nothing of the sale. A row without a sale is left as it is.
TEST(Materials, ReturnSaleBeforeTheRowIsReused)
{
    for (const bool stockGone : {false, true}) {
        SCOPED_TRACE(stockGone ? "stock row gone" : "stock row present");
        StoreFixture f;
        DocMaterialRow r = f.warehouseMaterial();
        if (stockGone)
            f.b.listmat.exec("DELETE FROM storage");
        // The view may still show what the row was called; the stored quantity is what counts.
        f.b.smeta.exec("UPDATE materials SET namemat='Песок'");
        r.qty = "2";
        QStringList moved;
        f.store.stockChanged = [&](const QString& id, const QString& qty) { moved << id + "=" + qty; };
        f.store.returnSale(r, f.date);
        EXPECT_EQ(f.b.text(f.b.listmat, "SELECT group_concat(namemat || '=' || kolvo, '|') FROM storage"),
                  stockGone ? "Цемент=5" : "Цемент=13");
        EXPECT_EQ(f.b.text(f.b.cash, "SELECT count(*) FROM storage"), "0");
        EXPECT_EQ(f.b.text(f.b.smeta, "SELECT kolvo || '|' || summa || '|' || note || '|' || edras FROM materials"),
                  "|||");
        EXPECT_EQ(moved.size(), 1);

        // Nothing is tied to it any more: a second call moves nothing.
        const QString before = f.b.snapshot();
        f.store.returnSale(f.store.load().first(), f.date);
        f.store.returnSale(r, f.date);
        EXPECT_EQ(f.b.snapshot(), before);
    }
}
