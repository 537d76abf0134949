/*
 * Moves a quantity out of the stock into a sale row and a materials row, for a new sale or as an
 * addition to an earlier one. Both paths check the typed quantity, open a TSaleTransaction, read
 * the stock row through it, compare, write the sale row, the material and the remaining stock, and
 * commit last. An early return or an exception before the commit leaves the rollback to the
 * transaction's destructor. Numbers are stored as text with a decimal comma, so they are parsed
 * for the arithmetic and formatted again for writing.
 */
#include "estimate/materials/StockSale.h"
#include "platform/StoredName.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Sql.h"

#include <QUrl>
#include <sqlite3.h>

namespace vort::materials {

// Blanks go first, so a gap between thousands does not end the number. A text that then starts
// with neither a digit nor a comma, a minus included, gives an empty string.
QString cleanListPrice(const QString& text)
{
    QString t;
    for (QChar c : text)
        if (!c.isSpace())
            t += c;
    t.replace(u'.', u',');
    int n = 0;
    while (n < t.size() && (t[n].isDigit() || t[n] == u','))
        ++n;
    return t.left(n);
}

long double requirePositiveQuantity(const QString& text)
{
    QString t = text.trimmed();
    t.replace(u'.', u',');
    const auto v = numtext::parse(t);
    if (!v)
        throw AppError(QStringLiteral("\"") + text + QStringLiteral("\" не является числом"));
    if (*v <= 0)
        throw AppError(QStringLiteral("Количество должно быть больше нуля"), QStringLiteral("Предупреждение"));
    return *v;
}

// --- TSaleTransaction ---

static QString attachUri(SqlDb& db)
{
    // sqlite3_db_readonly gives 1 for read-only, 0 for writable and -1 for an unknown name, hence
    // the comparison with 1.
    const bool ro = db.isOpen() && sqlite3_db_readonly(db.handle(), "main") == 1;
    // Encoding keeps a ? or # in a folder name from ending the path part of the URI. mode=rw does
    // not create a missing file.
    return QUrl::fromLocalFile(db.path()).toString(QUrl::FullyEncoded) +
           (ro ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

TSaleTransaction::TSaleTransaction(SqlDb& smeta, SqlDb& listmat, SqlDb& cash) : db_(smeta)
{
    if (!listmat.isOpen() || !cash.isOpen())
        throw AppError(QStringLiteral("База склада не открыта"));
    // A constructor that throws gets no destructor call, so the bases attached so far are detached
    // here.
    try {
        db_.attach(attachUri(listmat), QStringLiteral("mat"), listmat.path());
        attached_[0] = true;
        db_.attach(attachUri(cash), QStringLiteral("cash"), cash.path());
        attached_[1] = true;
        // IMMEDIATE takes the write lock before the stock is read; after a plain BEGIN another
        // connection could still change the quantity between the check and the update.
        db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
        open_ = true;
    } catch (...) {
        detach();
        throw;
    }
}

TSaleTransaction::~TSaleTransaction()
{
    // Uses sqlite3_exec because db_.exec throws, and a throw during unwinding would end the
    // program.
    if (open_ && db_.isOpen()) {
        char* err = nullptr;
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, &err);
        sqlite3_free(err);
    }
    detach();
}

void TSaleTransaction::commit()
{
    // If COMMIT throws, open_ is still true and the destructor rolls back.
    db_.exec(QStringLiteral("COMMIT"));
    open_ = false;
    detach();
}

// Runs after the transaction has ended, as SQLite refuses to detach a base still taking part in
// one. The cleared flags make the destructor's call after commit() do nothing.
void TSaleTransaction::detach()
{
    if (!db_.isOpen())
        return;
    const char* names[2] = {"DETACH DATABASE mat", "DETACH DATABASE cash"};
    for (int i = 1; i >= 0; --i) {
        if (!attached_[i])
            continue;
        char* err = nullptr;
        sqlite3_exec(db_.handle(), names[i], nullptr, nullptr, &err);
        sqlite3_free(err);
        attached_[i] = false;
    }
}

// --- stock rows ---

QString StockRow::shownPrice(StoreMode mode) const
{
    // A sale price of blanks counts as missing. The text comes back as stored, so calculations
    // pass it through cleanListPrice first.
    return mode == StoreMode::Shop && !sale.trimmed().isEmpty() ? sale : price;
}

// The numbers are positions in kStockColumns: reordering that list means changing them too.
StockRow stockRowAt(SqlStmt& st)
{
    StockRow s;
    s.present = true;
    s.id = st.text(0);
    s.name = st.text(1);
    s.unit = st.text(2);
    s.kolvo = st.text(3);
    s.price = st.text(4);
    s.sale = st.text(5);
    s.summa = st.text(6);
    s.minlimit = st.text(7);
    s.data = st.text(8);
    return s;
}

StockRow readStockRow(SqlDb& db, const QString& id, const QString& table)
{
    if (id.trimmed().isEmpty())
        return {};
    // The table name is joined in because a placeholder can hold only a value.
    SqlStmt st = db.prepare(QStringLiteral("SELECT ") + QLatin1String(kStockColumns) + QStringLiteral(" FROM ") + table +
                            QStringLiteral(" WHERE id=?"));
    st.bind(1, id);
    return st.step() ? stockRowAt(st) : StockRow{};
}

QString saleSumText(StoreMode mode, const StockRow& stock, long double qty, const QString& rowSum)
{
    if (mode == StoreMode::Warehouse)
        return rowSum;
    // Price 100, sale 130 and quantity 2 give 60. Without a sale price both terms are equal and
    // the result is 0; a sale price below the purchase price gives a negative sum.
    const QString sale = stock.shownPrice(StoreMode::Shop);
    const long double margin = numtext::toNum(cleanListPrice(sale)) - numtext::toNum(cleanListPrice(stock.price));
    return numtext::fmtShort(numtext::roundTo(margin * qty, 9));
}

bool writeRemainingStock(SqlDb& db, const QString& table, StoreMode mode, const StockRow& stock, long double r)
{
    if (r <= 0) {
        db.exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id=?"), {stock.id});
        return true;
    }
    const QString left = numtext::fmtShort(numtext::roundTo(r, 9));
    if (mode == StoreMode::Shop) {
        // The shop leaves summa as it was.
        db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET kolvo=? WHERE id=?"), {left, stock.id});
    } else {
        // The stock is valued at what it cost, whatever price the list shows.
        const long double value = numtext::roundTo(r * numtext::toNum(cleanListPrice(stock.price)), 9);
        db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET kolvo=?, summa=? WHERE id=?"),
                {left, numtext::fmtShort(value), stock.id});
    }
    return false;
}

// --- TStockSale ---

TStockSale::TStockSale(SqlDb& smeta, SqlDb& listmat, SqlDb& cash, StoreMode mode)
    : smeta_(smeta), listmat_(listmat), cash_(cash), mode_(mode)
{
}

// The prefix must match the name the transaction attaches listmat under.
static const QString kMat = QStringLiteral("mat.storage");

SaleResult TStockSale::sell(const SaleInput& in)
{
    const long double qty = requirePositiveQuantity(in.quantity);
    SaleResult res;
    TSaleTransaction tx(smeta_, listmat_, cash_);
    SqlDb& db = tx.db();
    res.stock = readStockRow(db, in.stockId, kMat);
    if (!res.stock.present)
        return res;
    const long double have = numtext::toNum(res.stock.kolvo);
    // Taking exactly what is there is allowed and ends in the deletion of the stock row.
    if (qty > have) {
        res.status = SaleResult::OverStock;
        return res;
    }
    res.qty = numtext::fmtShort(qty);
    res.price = cleanListPrice(res.stock.shownPrice(mode_));
    res.sum = numtext::fmt(qty * numtext::toNum(res.price), 2);
    auto noQuote = [](const QString& s) { return vort::storedName(s); };
    // In the shop the two sums differ: 2 sold at 150 with a purchase price of 100 book 100 here
    // and 300,00 in the material.
    db.exec(QStringLiteral("INSERT INTO cash.storage (namemat, edizm, kolvo, price, summa, customer, object, dataoffs, "
                           "month, year, date_compare) values(?,?,?,?,?,?,?,?,?,?,?)"),
            {res.stock.name, res.stock.unit, res.qty, res.price, saleSumText(mode_, res.stock, qty, res.sum),
             noQuote(in.customer), noQuote(in.object), numtext::shortDate(in.date), QString::number(in.date.month()),
             QString::number(in.date.year()), numtext::dateKey(in.date)});
    // Read before the next statements, since the material's note is built from this key.
    res.saleId = QString::number(db.lastInsertId());
    res.note = QStringLiteral("s") + res.saleId;
    db.exec(QStringLiteral("UPDATE main.materials SET numpos=?, namemat=?, edizm=?, kolvo=?, price=?, summa=?, note=?, "
                           "edras=? WHERE _id=?"),
            {in.numpos, res.stock.name, res.stock.unit, res.qty, res.price, res.sum, res.note, res.stock.id,
             in.materialId});
    // changes() speaks of the latest statement, so the check stands before the stock is written.
    // The throw also undoes the sale row.
    if (db.changes() == 0)
        throw AppError(QStringLiteral("Строка материалов не найдена"));
    // Rounding turns a tiny binary remainder into 0, so the row is deleted rather than kept with a
    // trace of stock.
    const long double r = numtext::roundTo(have - qty, 9);
    res.remaining = numtext::fmtShort(r);
    res.stockDeleted = writeRemainingStock(db, kMat, mode_, res.stock, r);
    tx.commit();
    res.status = SaleResult::Sold;
    return res;
}

AddResult TStockSale::addToSold(const QString& materialId, const QString& added)
{
    const long double add = requirePositiveQuantity(added);
    AddResult res;
    TSaleTransaction tx(smeta_, listmat_, cash_);
    SqlDb& db = tx.db();
    const QStringList m = db.rows(QStringLiteral("SELECT kolvo, price, note, edras FROM main.materials WHERE _id=?"),
                                  {materialId})
                              .value(0);
    // An unknown material gives an empty list and ends here too, with the default NoStock.
    if (m.isEmpty() || !m.value(2).startsWith(u's'))
        return res;
    const StockRow stock = readStockRow(db, m.value(3), kMat);
    if (!stock.present) {
        // Sold out: nothing is left to add from, so any addition is above the stock.
        res.status = AddResult::OverStock;
        res.stockKolvo = QStringLiteral("0");
        return res;
    }
    res.stockKolvo = stock.kolvo;
    const long double have = numtext::toNum(stock.kolvo);
    if (add > have) {
        res.status = AddResult::OverStock;
        return res;
    }
    // The sums are worked out anew from the whole quantity, at the price stored in the material;
    // the stock falls by the addition alone.
    const long double qty = numtext::toNum(m.value(0)) + add;
    res.qty = numtext::fmtShort(numtext::roundTo(qty, 9));
    res.sum = numtext::fmt(qty * numtext::toNum(m.value(1)), 2);
    // mid(1) drops the "s" and leaves the sale row's key.
    db.exec(QStringLiteral("UPDATE cash.storage SET kolvo=?, summa=? WHERE id=?"),
            {res.qty, saleSumText(mode_, stock, qty, res.sum), m.value(2).mid(1)});
    db.exec(QStringLiteral("UPDATE main.materials SET kolvo=?, summa=? WHERE _id=?"), {res.qty, res.sum, materialId});
    const long double r = numtext::roundTo(have - add, 9);
    res.remaining = numtext::fmtShort(r);
    res.stockDeleted = writeRemainingStock(db, kMat, mode_, stock, r);
    tx.commit();
    res.status = AddResult::Added;
    return res;
}

} // namespace vort::materials
