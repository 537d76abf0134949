/*
 * Keeps the document's material rows in the working base and carries quantity changes of store
 * materials through to mat.storage and cash.storage. Plain rows are written to the working base
 * alone, while store rows change inside a TSaleTransaction whose handle reaches all three bases.
 * The store mode decides whether a stock row carries a sum or a sale price, and how a lost lot is
 * rebuilt from its sale. Inserting and deleting work on a copy of the caller's list, which
 * replaces the original after the commit. stockChanged is likewise called after the commit, so a
 * listener never hears of a change that failed.
 */
#include "estimate/materials/Materials.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

namespace vort::materials {

// Rounding to 9 places first keeps floating-point noise from making a whole sum look fractional:
// 150.0000000001 prints without decimals, 12.5 with two.
QString materialSumText(long double sum)
{
    const long double r = numtext::roundTo(sum, 9);
    return r == std::floor(r) ? numtext::fmt(r, 0) : numtext::fmt(r, 2);
}

// Holds a reference and plain pointers, so the three bases must outlive the store.
TMaterialsStore::TMaterialsStore(SqlDb& smeta, SqlDb* listmat, SqlDb* cash, StoreMode mode)
    : smeta_(smeta), listmat_(listmat), cash_(cash), mode_(mode)
{
}

QVector<DocMaterialRow> TMaterialsStore::load()
{
    // The query below names numpos, so the column has to exist first. SQLite refuses VACUUM inside
    // a transaction, so load must not be called within one.
    if (!smeta_.columns(QStringLiteral("materials")).contains(QStringLiteral("numpos"))) {
        smeta_.exec(QStringLiteral("ALTER TABLE materials ADD COLUMN numpos INTEGER;"));
        smeta_.exec(QStringLiteral("VACUUM;"));
    }
    QVector<DocMaterialRow> rows;
    // A flat list of pairs: the row's key, then the number to store for it.
    QVector<QString> unnumbered;
    {
        // Rows without a position (new ones from a rate's resources) follow the numbered ones.
        SqlStmt st = smeta_.prepare(QStringLiteral(
            "SELECT _id, numpos, namemat, edizm, kolvo, price, summa, note, edras FROM materials "
            "ORDER BY numpos IS NULL OR numpos = '', numpos, _id"));
        while (st.step()) {
            DocMaterialRow r;
            // The number shown is the place in the list, not the stored numpos: positions 1, 4 and
            // 7 show as 1, 2 and 3.
            r.num = QString::number(rows.size() + 1);
            r.id = st.text(0);
            r.name = st.text(2);
            r.unit = st.text(3);
            r.qty = st.text(4);
            r.price = st.text(5);
            r.sum = st.text(6);
            r.note = st.text(7);
            r.stockId = st.text(8);
            if (st.text(1).isEmpty())
                unnumbered.append(r.id), unnumbered.append(r.num);
            rows.append(r);
        }
    }
    // Written after the block above has ended the SELECT, so the table is not updated while it is
    // still being read.
    if (!unnumbered.isEmpty()) {
        SqlTransaction tx(smeta_);
        SqlStmt up = smeta_.prepare(QStringLiteral("UPDATE materials SET numpos=? WHERE _id=?"));
        for (int i = 0; i + 1 < unnumbered.size(); i += 2) {
            up.reset();
            up.bind(1, unnumbered[i + 1]).bind(2, unnumbered[i]);
            up.exec();
        }
        tx.commit();
    }
    return rows;
}

// Columns 0, 4, 6 and those past 6 hold numbers, keys, sums and notes that the code fills itself.
// The price in column 5 is open unless the row is tied to a sale.
bool TMaterialsStore::canEdit(const DocMaterialRow& r, int col)
{
    if (col == 6 || col == 0 || col == 4 || col > 6)
        return false;
    if (col == 5 && r.fromStore())
        return false;
    return true;
}

static const QString kMatStorage = QStringLiteral("mat.storage");

// The materials tab keeps a sold-out stock row at 0, so lowering the quantity later refills it.
static void writeStockQty(SqlDb& db, StoreMode mode, const StockRow& s, const QString& qty)
{
    if (mode == StoreMode::Shop) {
        db.exec(QStringLiteral("UPDATE mat.storage SET kolvo=? WHERE id=?"), {qty, s.id});
        return;
    }
    // A warehouse row stores its value beside the quantity, so both change together: 4 left at
    // 12.5 gives 50.
    const long double value = numtext::roundTo(numtext::toNum(qty) * numtext::toNum(cleanListPrice(s.price)), 9);
    db.exec(QStringLiteral("UPDATE mat.storage SET kolvo=?, summa=? WHERE id=?"), {qty, numtext::fmtShort(value), s.id});
}

// The lot a store material was sold from, as its sale row tells it once the stock row is gone:
// the material's price is what the sale booked (the sale price in the shop), and the shop's
// purchase price is that price less the markup per unit the sale row earned.
static StockRow soldLot(SqlDb& db, StoreMode mode, const DocMaterialRow& r)
{
    StockRow lot;
    lot.name = r.name;
    lot.unit = r.unit;
    lot.price = r.price;
    // Without a sale row this is an empty list whose values read as empty strings, so the lot
    // keeps the material's own name, unit and price.
    const QStringList sale =
        db.rows(QStringLiteral("SELECT price, kolvo, summa, namemat, edizm FROM cash.storage WHERE id=?"), {r.saleId()})
            .value(0);
    // The row may have been renamed since; the lot is the material the sale booked.
    if (!sale.value(3).isEmpty()) {
        lot.name = sale.value(3);
        lot.unit = sale.value(4);
    }
    if (mode == StoreMode::Warehouse)
        return lot;
    lot.sale = r.price;
    const auto price = numtext::parse(cleanListPrice(sale.value(0)));
    const auto qty = numtext::parse(sale.value(1));
    const auto money = numtext::parse(sale.value(2));
    // The markup is divided by the sold quantity below, so a zero or unreadable one ends here with
    // the material's price as the purchase price.
    if (!price || !qty || *qty <= 0 || !money)
        return lot;
    // A sale booked in the warehouse mode holds the row's sum: its price was the purchase price.
    if (numtext::fmt(*qty * *price, 2) == numtext::fmt(*money, 2)) {
        lot.price = numtext::fmtShort(*price);
        return lot;
    }
    // With a sale price of 15, 10 sold and 30 earned, the markup is 3 per unit and the purchase
    // price 12.
    lot.price = numtext::fmtShort(numtext::roundTo(*price - *money / *qty, 9));
    return lot;
}

// Returns the key of the new stock row, which the caller stores or reports. It opens no
// transaction of its own and relies on the caller's.
QString TMaterialsStore::insertStock(SqlDb& db, const StockRow& lot, const QString& qty, const QDate& docDate)
{
    const QString date = numtext::shortDate(docDate);
    if (mode_ == StoreMode::Shop)
        db.exec(QStringLiteral("INSERT INTO mat.storage (namemat,edizm,kolvo,price,sale,data) values(?,?,?,?,?,?)"),
                {lot.name, lot.unit, qty, lot.price, lot.sale, date});
    else
        db.exec(QStringLiteral("INSERT INTO mat.storage (namemat,edizm,kolvo,price,summa,data) values(?,?,?,?,?,?)"),
                {lot.name, lot.unit, qty, lot.price,
                 materialSumText(numtext::toNum(qty) * numtext::toNum(lot.price)), date});
    return QString::number(db.lastInsertId());
}

// A blank cell counts as 0; other text must pass requireNumber.
static long double readCell(const QString& text)
{
    if (text.trimmed().isEmpty())
        return 0;
    return numtext::requireNumber(text);
}

// Leaves numpos out, so editing a cell does not move the row.
static void writeMaterial(SqlDb& db, const DocMaterialRow& r)
{
    db.exec(QStringLiteral("UPDATE materials SET namemat=?,edizm=?,kolvo=?,price=?,summa=?,note=?,edras=? WHERE _id=?"),
            {r.name, r.unit, r.qty, r.price, r.sum, r.note, r.stockId, r.id});
}

// Changes a copy of the row, recalculates its sum, then takes one of two paths: a plain write to
// the working base, or, for the quantity of a store material, a joint change of stock, sale and
// material. The caller gets back the row as stored, which may differ from what was typed.
TMaterialsStore::EditResult TMaterialsStore::editCell(const DocMaterialRow& before, int col, const QString& text,
                                                      const QDate& docDate)
{
    EditResult res{before, {}};
    if (before.summary)
        return res;
    DocMaterialRow& r = res.row;
    QString t = text;
    switch (col) {
    case 1: r.name = t; break;
    case 2: r.unit = t; break;
    case 3: r.qty = t.replace(u'.', u','); break;
    case 5: r.price = t.replace(u'.', u','); break;
    default: return res;
    }
    long double qty = 0;
    // Both numbers are read before a transaction opens, so unreadable text stops the edit with
    // nothing written.
    if (col == 3 || col == 5) {
        qty = readCell(r.qty);
        const long double price = readCell(r.price);
        r.sum = materialSumText(qty * price);
    }
    // Renaming a store material or changing its unit also goes this way and leaves its stock and
    // sale rows alone.
    if (col != 3 || !r.fromStore()) {
        SqlTransaction tx(smeta_);
        if (r.id.isEmpty()) {
            // A row appended with the Down key gets its materials row with the first value typed.
            smeta_.exec(QStringLiteral("INSERT INTO materials (numpos) values(?)"), {r.num});
            r.id = QString::number(smeta_.lastInsertId());
        }
        writeMaterial(smeta_, r);
        tx.commit();
        return res;
    }

    if (!listmat_ || !cash_)
        throw AppError(QStringLiteral("База склада не открыта"));
    TSaleTransaction tx(smeta_, *listmat_, *cash_);
    SqlDb& db = tx.db();
    // The quantity stored before this edit is what the stock gave out so far.
    const long double oldQty =
        numtext::toNum(db.scalar(QStringLiteral("SELECT kolvo FROM main.materials WHERE _id=?"), {r.id}).toString(),
                       numtext::toNum(before.qty));
    const StockRow stock = readStockRow(db, r.stockId, kMatStorage);
    // A missing stock row counts as 0 left. A row whose quantity is not a number gives no value,
    // and then the stock is neither checked nor rewritten.
    const auto stockQty = stock.present ? numtext::parse(stock.kolvo) : std::optional<long double>(0);
    const long double avail = stockQty.value_or(0) + oldQty;
    // With 3 in stock and 5 already taken, 8 are available: typing 6 leaves 2 in stock, typing 10
    // is cut to 8 with a warning.
    if (stockQty && qty > avail) {
        res.warning = OverStockWarning;
        qty = avail;
        r.qty = numtext::fmtShort(qty);
        r.sum = materialSumText(qty * readCell(r.price));
    }
    const long double remain = avail - qty;
    // The sale row keeps its money with two decimals, as the sale wrote it.
    const QString rowMoney = numtext::fmt(qty * readCell(r.price), 2);
    // Must come before the sale row is updated below, because soldLot works out the purchase price
    // from the sale's old quantity and sum.
    const StockRow lot = stock.present ? stock : soldLot(db, mode_, r);
    const QString saleSum = saleSumText(mode_, lot, qty, rowMoney);

    QString newStockQty;
    if (stock.present && stockQty) {
        newStockQty = numtext::fmtShort(remain);
        writeStockQty(db, mode_, stock, newStockQty);
    } else if (!stock.present && remain > 0) {
        // The sold-out row is gone, so the remainder gets a new one. The material takes over its
        // key, which is why writeMaterial runs after this.
        newStockQty = numtext::fmtShort(remain);
        r.stockId = insertStock(db, lot, newStockQty, docDate);
    }
    db.exec(QStringLiteral("UPDATE cash.storage SET kolvo=?, summa=? WHERE id=?"), {r.qty, saleSum, r.saleId()});
    writeMaterial(db, r);
    tx.commit();
    // An empty newStockQty means that no stock row was written, so there is nothing to report.
    if (stockChanged && !newStockQty.isEmpty())
        stockChanged(r.stockId, newStockQty);
    return res;
}

DocMaterialRow TMaterialsStore::addRow(int index, bool customers)
{
    DocMaterialRow r;
    r.num = QString::number(index);
    r.note = customers ? QStringLiteral("z") : QString();
    smeta_.exec(QStringLiteral("INSERT INTO materials (numpos, note) values(?,?)"), {r.num, r.note});
    r.id = QString::number(smeta_.lastInsertId());
    return r;
}

// The cast compares positions as numbers, so 10 ranks above 9 even when held as text. An empty
// table gives 1.
int TMaterialsStore::nextPosition()
{
    try {
        return smeta_.scalar(QStringLiteral("SELECT coalesce(max(CAST(numpos AS INTEGER)), 0) FROM materials")).toInt() + 1;
    } catch (const AppError&) {
        // A base from before numpos: the next load numbers the rows in table order.
        return smeta_.scalar(QStringLiteral("SELECT count(*) FROM materials")).toInt() + 1;
    }
}

// Overwrites the stored rows with the list's texts, so the list must be up to date. The stock key
// edras is not written, and rows without a key have no stored row to update.
static void rewriteRows(SqlDb& db, const QVector<DocMaterialRow>& rows)
{
    SqlStmt up = db.prepare(QStringLiteral(
        "UPDATE materials SET numpos=?,namemat=?,edizm=?,kolvo=?,price=?,summa=?,note=? WHERE _id=?"));
    for (const DocMaterialRow& r : rows) {
        if (r.id.isEmpty())
            continue;
        up.reset();
        up.bindAll({r.num, r.name, r.unit, r.qty, r.price, r.sum, r.note, r.id});
        up.exec();
    }
}

// A row tied to a sale stays even without a name, since deleting it here would not return its
// quantity to the stock.
bool TMaterialsStore::removeEmpty(const DocMaterialRow& r)
{
    if (r.id.isEmpty() || !r.name.isEmpty() || r.fromStore())
        return false;
    smeta_.exec(QStringLiteral("DELETE FROM materials WHERE _id=?"), {r.id});
    return smeta_.changes() > 0;
}

static void renumber(QVector<DocMaterialRow>& rows)
{
    for (int i = 0; i < rows.size(); ++i)
        rows[i].num = QString::number(i + 1);
}

// Inserting at 1 in a list of three makes the new row number 2 and turns the old 2 and 3 into 3
// and 4. The new row is stored without numpos; rewriteRows then sets it.
void TMaterialsStore::insertRow(QVector<DocMaterialRow>& rows, int at, bool customers)
{
    at = qBound(0, at, int(rows.size()));
    DocMaterialRow r;
    r.note = customers ? QStringLiteral("z") : QString();
    SqlTransaction tx(smeta_);
    smeta_.exec(QStringLiteral("INSERT INTO materials (namemat,note) values (?,?)"), {QString(), r.note});
    r.id = QString::number(smeta_.lastInsertId());
    QVector<DocMaterialRow> next = rows;
    next.insert(at, r);
    renumber(next);
    rewriteRows(smeta_, next);
    tx.commit();
    rows = next;
}

// Both strings come back empty when a quantity cannot be read and the stock was left as it is;
// callers then skip stockChanged.
std::pair<QString, QString> TMaterialsStore::giveBack(SqlDb& db, const DocMaterialRow& r, const QDate& docDate)
{
    QString stockId, stockQty;
    const StockRow stock = readStockRow(db, r.stockId, kMatStorage);
    const auto q = numtext::parse(r.qty.isEmpty() ? QStringLiteral("0") : r.qty);
    if (stock.present) {
        const auto have = numtext::parse(stock.kolvo);
        if (q && have) {
            stockId = r.stockId;
            // The returned amount is added to what is there now: 3 in stock and 5 given back make
            // 8.
            stockQty = numtext::fmtShort(*have + *q);
            writeStockQty(db, mode_, stock, stockQty);
        }
    } else if (q) {
        stockQty = numtext::fmtShort(*q);
        stockId = insertStock(db, soldLot(db, mode_, r), stockQty, docDate);
    }
    // Has to follow the branch above, where soldLot still reads this sale row.
    db.exec(QStringLiteral("DELETE FROM cash.storage WHERE id=?"), {r.saleId()});
    return {stockId, stockQty};
}

void TMaterialsStore::returnSale(const DocMaterialRow& r, const QDate& docDate)
{
    if (!r.fromStore() || r.id.isEmpty())
        return;
    if (!listmat_ || !cash_)
        throw AppError(QStringLiteral("База склада не открыта"));
    TSaleTransaction tx(smeta_, *listmat_, *cash_);
    SqlDb& db = tx.db();
    // The quantity stored is what the stock gave out, whatever the view still shows.
    DocMaterialRow stored = r;
    const QStringList now = db.rows(QStringLiteral("SELECT kolvo, note, edras FROM main.materials WHERE _id=?"), {r.id})
                                .value(0);
    if (!now.isEmpty()) {
        stored.qty = now.value(0);
        stored.note = now.value(1);
        stored.stockId = now.value(2);
    }
    // The stored row may have lost its sale while the view still showed one; giving it back again
    // would add the quantity twice.
    if (!stored.fromStore())
        return;
    const auto [stockId, stockQty] = giveBack(db, stored, docDate);
    // Clearing note and edras unties the row from sale and stock; its name, unit and price stay.
    db.exec(QStringLiteral("UPDATE main.materials SET kolvo='', summa='', note='', edras='' WHERE _id=?"), {r.id});
    tx.commit();
    if (stockChanged && !stockId.isEmpty())
        stockChanged(stockId, stockQty);
}

// An index outside the list is ignored. Both paths delete the row and store the new numbering in
// one transaction, so a failure leaves the numbers without a gap.
void TMaterialsStore::deleteRow(QVector<DocMaterialRow>& rows, int at, const QDate& docDate)
{
    if (at < 0 || at >= rows.size())
        return;
    const DocMaterialRow r = rows[at];
    QVector<DocMaterialRow> next = rows;
    next.remove(at);
    renumber(next);

    QString stockId, stockQty;
    if (!r.fromStore()) {
        SqlTransaction tx(smeta_);
        smeta_.exec(QStringLiteral("DELETE FROM materials WHERE _id=?"), {r.id});
        rewriteRows(smeta_, next);
        tx.commit();
        rows = next;
        return;
    }
    if (!listmat_ || !cash_)
        throw AppError(QStringLiteral("База склада не открыта"));
    TSaleTransaction tx(smeta_, *listmat_, *cash_);
    SqlDb& db = tx.db();
    std::tie(stockId, stockQty) = giveBack(db, r, docDate);
    db.exec(QStringLiteral("DELETE FROM main.materials WHERE _id=?"), {r.id});
    rewriteRows(db, next);
    tx.commit();
    // Replaced before stockChanged is called, so a listener that looks at this list finds the row
    // already gone.
    rows = next;
    if (stockChanged && !stockId.isEmpty())
        stockChanged(stockId, stockQty);
}

} // namespace vort::materials
