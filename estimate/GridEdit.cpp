/*
 * Applies the editing rules of the estimate grid and keeps the materials table in step with the
 * quantities in it. A finished edit goes through editCellDone, which recomputes the row and tells
 * the caller whether SearchAndWriteResurse has to follow. That function takes its figures from
 * materialNeeds, which multiplies the document's quantity per rate by the norms of the price base;
 * both are cached in the TDocFigures held by the grid and refreshed by a write journal and a
 * change stamp. Deletion zeroes quantities, recomputes materials and only then removes rows.
 * Snapshots taken before and after a deletion become a JSON text that undoMaterialChanges can play
 * back.
 */
#include "estimate/GridEdit.h"

#include "estimate/DocFigures.h"
#include "platform/NumText.h"
#include "estimate/Sections.h"
#include "platform/Sql.h"

#include <QHash>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace vort::estimate {

namespace {

// The range test relies on the column enum keeping ColMachine to ColItogo contiguous; a text
// column placed between them would be treated as a number.
bool isNumberCol(int col)
{
    return col == TDocGrid::ColQty || col == TDocGrid::ColPrice || col == TDocGrid::ColSum ||
           (col >= TDocGrid::ColMachine && col <= TDocGrid::ColItogo);
}

// Empty cost parts count as 0; text that is not a number makes the whole sum unreadable.
std::optional<long double> partValue(const QString& s)
{
    if (s.trimmed().isEmpty())
        return 0.0L;
    return numtext::parse(s);
}

} // namespace

// Headings accept only a name and total rows nothing. Item rows refuse ColTotal and ColItogo,
// which editCellDone computes, as well as column 0 and the rows above FirstDataRow.
bool canEditCell(const TDocGrid& g, int col, int row)
{
    if (row < TDocGrid::FirstDataRow || row >= g.rowCount() || col <= 0 || col >= TDocGrid::ColCount)
        return false;
    const QString& k = g.cell(TDocGrid::ColKind, row);
    if (k == KindSection || k == KindSub)
        return col == TDocGrid::ColName;
    if (k == KindSectionTotal || k == KindSubTotal)
        return false;
    return col != TDocGrid::ColTotal && col != TDocGrid::ColItogo;
}

bool canDragRow(const TDocGrid& g, int row)
{
    return row >= TDocGrid::FirstDataRow && row < g.rowCount() && !isHeadingOrTotal(g, row);
}

std::optional<QChar> filterKey(int col, QChar ch)
{
    if (col < TDocGrid::ColQty)
        return ch;
    if (ch == QLatin1Char('.'))
        return QLatin1Char(',');
    // Backspace, tab and line ends arrive as characters too and must pass. Position is not
    // checked, so a misplaced minus or second comma gets through here and is caught by
    // numberEntryRefusal.
    if (ch.isDigit() || ch == QLatin1Char(',') || ch == QLatin1Char('-') || ch == QLatin1Char('\b') ||
        ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
        return ch;
    return std::nullopt;
}

std::optional<QString> numberEntryRefusal(int col, const QString& text)
{
    if (!isNumberCol(col))
        return std::nullopt;
    const QString n = numtext::normalize(text);
    if (n.isEmpty())
        return std::nullopt;
    // The same characters the key filter lets through: a pasted "1e30" or "1,2,3" is refused
    // here as it could not have been typed.
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]*,?[0-9]*$"));
    // The pattern alone would also match a lone "-" or ",", so the result of the parse has to be
    // checked as well.
    const auto v = plain.match(n).hasMatch() ? numtext::parse(n) : std::nullopt;
    // The limit itself is refused: 999999999999,99 passes and 1000000000000 does not. The test of
    // v comes first because the others dereference it.
    if (!v || !std::isfinite(double(*v)) || std::fabs(*v) >= MaxCellNumber)
        return QStringLiteral("\"%1\" не является числом").arg(text);
    return std::nullopt;
}

// The copied price is provisional: if the row has a total when the edit finishes, editCellDone
// replaces the price with that total.
void onEditText(TDocGrid& g, int col, int row, const QString& text)
{
    g.setCell(col, row, text);
    if (col == TDocGrid::ColWork)
        g.setCell(TDocGrid::ColPrice, row, text);
}

QStringList unitItems()
{
    return {QStringLiteral("м2"), QStringLiteral("м3"), QStringLiteral("м/п"), QStringLiteral("шт"),
            QStringLiteral("лист"), QStringLiteral("к-т"), QStringLiteral("точка")};
}

// Works on the grid alone and opens no database. The steps build on each other: the edited text is
// normalised, the cost parts give the total, and the total gives price and sum.
EditDone editCellDone(TDocGrid& g, TDocState& st, int col, int row)
{
    EditDone done;
    if (row < TDocGrid::FirstDataRow || row >= g.rowCount())
        return done;
    if (col == TDocGrid::ColName)
        SetNumRazdel(g, st);
    if (col > TDocGrid::ColUnit) {
        if (isNumberCol(col) && !g.cell(col, row).isEmpty())
            g.setCell(col, row, numtext::normalize(g.cell(col, row)));
        const QString& work = g.cell(TDocGrid::ColWork, row);
        const QString& mach = g.cell(TDocGrid::ColMachine, row);
        const QString& mat = g.cell(TDocGrid::ColMat, row);
        // A total is built only from work plus at least one other part. Work 100 and material 50
        // with quantity 2 give total and price 150, then sum 300. With work alone the total cell
        // is left as it is, and if it is empty the price typed through onEditText is used below.
        if (!work.isEmpty() && (!mach.isEmpty() || !mat.isEmpty())) {
            auto a = partValue(mach), b = partValue(mat), c = partValue(work);
            if (a && b && c) {
                g.setCell(TDocGrid::ColTotal, row, numtext::fmt(*a + *b + *c));
            } else {
                // One unreadable part zeroes the total instead of leaving the old one; as the cell
                // is then not empty, the branch below carries the zero on into price and sum.
                g.setCell(TDocGrid::ColTotal, row, numtext::fmt(0));
                g.setCell(TDocGrid::ColPrice, row, numtext::fmt(0));
            }
        }
        const auto qty = numtext::parse(g.cell(TDocGrid::ColQty, row));
        const QString& total = g.cell(TDocGrid::ColTotal, row);
        if (!total.isEmpty()) {
            const auto t = numtext::parse(total);
            // A quantity or total that cannot be parsed gives 0, so no sum from an earlier edit
            // stays behind.
            const QString v = qty && t ? numtext::fmt(*qty * *t) : numtext::fmt(0);
            g.setCell(TDocGrid::ColItogo, row, v);
            g.setCell(TDocGrid::ColPrice, row, total);
            g.setCell(TDocGrid::ColSum, row, v);
        } else {
            // Without a total the price is the row's own input, so it is read and never
            // overwritten here.
            const auto p = numtext::parse(g.cell(TDocGrid::ColPrice, row));
            g.setCell(TDocGrid::ColSum, row, qty && p ? numtext::fmt(*qty * *p) : numtext::fmt(0));
        }
    }
    // Only a quantity edit changes what the rates consume, and only a row with both a rate key and
    // a resource table can be looked up.
    if (col == TDocGrid::ColQty && !g.cell(TDocGrid::ColIdRas, row).isEmpty() &&
        !g.cell(TDocGrid::ColNamePrice, row).isEmpty()) {
        done.resources = true;
        done.recRas = g.cell(TDocGrid::ColIdRas, row);
        done.namePrice = g.cell(TDocGrid::ColNamePrice, row);
    }
    return done;
}

namespace {

// The document's quantity of every rate, brought up to date from the rows written since the last
// look: each rate's sum is added up again over its own rows, in row order.
void updateRateQuantities(const TDocGrid& g, TDocFigures& f)
{
    std::vector<int> changed;
    // The short path needs a journal that still reaches back to the mark and a row cache of the
    // same length as the grid. Otherwise the cached row numbers could point at other rows, and
    // everything is read again. The length must be compared before the resize below makes it
    // equal.
    const bool local = g.rowsWrittenSince(f.ratesMark, changed) && f.rows.size() == size_t(g.rowCount());
    f.rows.resize(size_t(g.rowCount()));
    const int first = TDocGrid::FirstDataRow;
    // A row counts towards a rate only with a quantity, a key and a known resource table;
    // otherwise its quantity is held as 0.
    auto read = [&](int r, bool& in, QString& table, QString& ras, long double& qty) {
        const QString& q = g.cell(TDocGrid::ColQty, r);
        ras = g.cell(TDocGrid::ColIdRas, r);
        table = g.cell(TDocGrid::ColNamePrice, r);
        in = !q.isEmpty() && !ras.isEmpty() && !table.isEmpty() && isResourceTable(table);
        qty = in ? numtext::toNum(q) : 0;
    };
    // Adding only the difference of an edit would let floating-point rounding depend on the
    // editing history; a fresh sum equals the one a full rebuild gives.
    auto resum = [](TDocFigures::RateQty& rate, const TDocFigures& fig) {
        long double sum = 0;
        for (int r : rate.rows)
            sum += fig.rows[size_t(r)].qty;
        rate.sum = sum;
    };
    if (!local) {
        f.rates.clear();
        // Rows are appended in ascending order, and the binary searches of the other branch depend
        // on that order.
        for (int r = first; r < g.rowCount(); ++r) {
            TDocFigures::Row& m = f.rows[size_t(r)];
            read(r, m.inRate, m.rateTable, m.rateKey, m.qty);
            if (m.inRate)
                f.rates[m.rateTable][m.rateKey].rows.push_back(r);
        }
        for (auto t = f.rates.begin(); t != f.rates.end(); ++t)
            for (auto k = t->begin(); k != t->end(); ++k)
                resum(*k, f);
    } else {
        QVector<QPair<QString, QString>> touched;
        for (int r : changed) {
            if (r < first || r >= g.rowCount())
                continue;
            TDocFigures::Row& m = f.rows[size_t(r)];
            bool in;
            QString table, ras;
            long double qty;
            read(r, in, table, ras, qty);
            // Two states outside any rate also count as the same, whatever their table and key
            // cells hold.
            const bool sameRate = in == m.inRate && (!in || (table == m.rateTable && ras == m.rateKey));
            if (sameRate) {
                if (in && !(qty == m.qty)) {
                    m.qty = qty;
                    touched.append({table, ras});
                }
                continue;
            }
            // A row that changes rate affects two sums. If row 5 goes from rate A to rate B, it
            // leaves A's list and enters B's, and both are marked for adding up.
            if (m.inRate) {
                std::vector<int>& rows = f.rates[m.rateTable][m.rateKey].rows;
                const auto it = std::lower_bound(rows.begin(), rows.end(), r);
                if (it != rows.end() && *it == r)
                    rows.erase(it);
                touched.append({m.rateTable, m.rateKey});
            }
            m.inRate = in;
            m.rateTable = table;
            m.rateKey = ras;
            m.qty = qty;
            if (in) {
                std::vector<int>& rows = f.rates[table][ras].rows;
                // Inserting at the lower bound keeps the list sorted, which both the next search
                // and the order of summation need.
                rows.insert(std::lower_bound(rows.begin(), rows.end(), r), r);
                touched.append({table, ras});
            }
        }
        // A rate may be listed several times, once per changed row. The lookups therefore accept
        // that an earlier pass has already removed it.
        for (const auto& [table, ras] : touched) {
            auto t = f.rates.find(table);
            if (t == f.rates.end())
                continue;
            auto k = t->find(ras);
            if (k == t->end())
                continue;
            // Rates without rows are dropped, and then tables without rates, so the map matches a
            // full rebuild and materialNeeds does not query tables the document no longer uses.
            if (k->rows.empty()) {
                t->erase(k);
                if (t->isEmpty())
                    f.rates.erase(t);
            } else {
                resum(*k, f);
            }
        }
    }
    f.ratesMark = g.journalEnd();
}

// What was read from the price base stays while the base is as it was.
void checkPriceStamp(SqlDb& priceDb, TDocFigures& f)
{
    const QString stamp = priceDb.changeStamp();
    // The three caches come from the same base and are dropped together. The rate quantities stay,
    // since they come from the grid and follow its journal. This check has to run before any of
    // the caches is read.
    if (stamp != f.priceStamp) {
        f.normsByName.clear();
        f.resourcesByRate.clear();
        f.tableExists.clear();
        f.priceStamp = stamp;
    }
}

// A negative answer is remembered too and holds until the change stamp differs.
bool priceTableExists(SqlDb& priceDb, TDocFigures& f, const QString& table)
{
    auto it = f.tableExists.constFind(table);
    if (it != f.tableExists.cend())
        return *it;
    const bool e = priceDb.tableExists(table);
    f.tableExists.insert(table, e);
    return e;
}

// The rows of resource table `table` naming material `name`: their rate keys and norms, in table order.
const QVector<TDocFigures::Norm>& normsOf(SqlDb& priceDb, TDocFigures& f, const QString& table, const QString& name)
{
    // The returned reference points into this cache, so it must be used up before another call
    // inserts into it.
    QHash<QString, QVector<TDocFigures::Norm>>& byName = f.normsByName[table];
    auto it = byName.find(name);
    if (it != byName.end())
        return *it;
    QVector<TDocFigures::Norm> norms;
    // A table name cannot be bound as a parameter and is joined into the text. The names that get
    // here have passed isResourceTable, either in materialNeeds or while the rate quantities were
    // read.
    SqlStmt q = priceDb.prepare(QStringLiteral("SELECT ras, norma FROM ") + table +
                                QStringLiteral(" WHERE name=? ORDER BY rowid"));
    q.bind(1, name);
    while (q.step())
        norms.append({q.text(0), numtext::toNum(q.text(1))});
    // An empty list is stored as well, so a material that a table lacks is not queried again on
    // each edit.
    return *byName.insert(name, norms);
}

} // namespace

// Gathers the materials of one rate, then counts each of them over all rates of the document,
// because different rates can consume the same material.
QVector<MaterialNeed> materialNeeds(SqlDb& priceDb, const TDocGrid& g, const QString& recRas,
                                    const QString& namePrice)
{
    if (!isResourceTable(namePrice))
        throw AppError(QStringLiteral("Неизвестная таблица ресурсов: ") + namePrice);

    // The grid is const here, yet its figures are writable: they are a cache and not document
    // content.
    TDocFigures& f = g.figures();
    checkPriceStamp(priceDb, f);
    // A resource table that was dropped (the server list cleared) has no resources to count.
    if (!priceTableExists(priceDb, f, namePrice))
        return {};
    auto cached = f.resourcesByRate[namePrice].find(recRas);
    if (cached == f.resourcesByRate[namePrice].end())
        cached = f.resourcesByRate[namePrice].insert(recRas, readRateResources(priceDb, namePrice, recRas));
    const QVector<RateResource> resources = *cached;
    if (resources.isEmpty())
        return {};

    // Quantity of the document per rate (table, key); the consumption is linear in it. Tables in
    // a fixed order, so that the sums come out the same to the last digit every time.
    updateRateQuantities(g, f);
    QStringList tables;
    // A document may still name tables that are gone from the base; querying one would fail, so
    // they are left out. The table asked for was checked above.
    for (auto t = f.rates.cbegin(); t != f.rates.cend(); ++t)
        if (t.key() == namePrice || priceTableExists(priceDb, f, t.key()))
            tables.append(t.key());
    tables.sort();

    QVector<MaterialNeed> out;
    QSet<QString> done;
    for (const RateResource& x : resources) {
        if (x.name.isEmpty() || done.contains(x.name))
            continue;
        done.insert(x.name);
        long double need = 0;
        for (const QString& t : tables) {
            const QHash<QString, TDocFigures::RateQty>& qty = f.rates[t];
            // With a norm of 0,5 in a rate whose rows add up to 10 and 0,2 in one that adds up to
            // 5, the need is 5 + 1 = 6. Norms of rates the document does not use find no quantity
            // and are skipped.
            for (const TDocFigures::Norm& y : normsOf(priceDb, f, t, x.name)) {
                auto it = qty.constFind(y.ras);
                if (it != qty.cend())
                    need += it->sum * y.norma;
            }
        }
        // A need of 0 is reported too; SearchAndWriteResurse relies on it to delete the material's
        // row.
        out.append({x, need});
    }
    return out;
}

// The need is an absolute figure for the whole document and not an increment, so running this
// again with an unchanged grid writes the same quantities.
void SearchAndWriteResurse(SqlDb& smetaDb, SqlDb& priceDb, const TDocGrid& g, const QString& recRas,
                           const QString& namePrice)
{
    const QVector<MaterialNeed> needs = materialNeeds(priceDb, g, recRas, namePrice);
    if (needs.isEmpty())
        return;
    SqlTransaction tr(smetaDb);
    for (const MaterialNeed& n : needs) {
        const RateResource& x = n.resource;
        const long double need = n.need;
        struct Mat {
            qint64 id;
            QString price, note;
        };
        // The matches are read to the end and the statement is closed by its block before the same
        // table is written.
        QVector<Mat> rows;
        {
            SqlStmt m = smetaDb.prepare(
                QStringLiteral("SELECT _id, price, note FROM materials WHERE namemat=? ORDER BY rowid"));
            m.bind(1, x.name);
            while (m.step())
                rows.append({m.int64(0), m.text(1), m.text(2)});
        }
        // The rate's own row: the first without a customer or warehouse mark ("z", "s" + sale),
        // so that repeated edits do not keep adding rows. Marked rows stand for what was taken
        // or given and are never changed here.
        const Mat* own = nullptr;
        for (const Mat& m : rows)
            if (m.note.isEmpty()) {
                own = &m;
                break;
            }
        if (own) {
            if (need != 0) {
                // An existing row keeps its own price, which may differ from the rate's: need 6 at
                // a row price of 20 gives a sum of 120. Only a new row takes the price from the
                // resource.
                const long double p = numtext::toNum(own->price);
                smetaDb.exec(QStringLiteral("UPDATE materials SET kolvo=?, summa=? WHERE _id=?"),
                             {numtext::fmtShort(need), numtext::fmtShort(need * p), own->id});
            } else {
                smetaDb.exec(QStringLiteral("DELETE FROM materials WHERE _id=?"), {own->id});
            }
        } else if (need != 0) {
            const long double p = numtext::toNum(x.cena);
            smetaDb.exec(QStringLiteral("INSERT INTO materials (edras, namemat, edizm, kolvo, price, summa) "
                                        "values(?, ?, ?, ?, ?, ?)"),
                         {recRas, x.name, x.edizm, numtext::fmtShort(need), x.cena, numtext::fmtShort(need * p)});
        }
    }
    tr.commit();
    // Our own writes through a shared connection are no change of the resource tables.
    if (&priceDb == &smetaDb)
        g.figures().priceStamp = priceDb.changeStamp();
}

// The rows must outlive the recomputation, because their cells supply the rate keys and their
// zeroed quantities bring the need down.
void deleteDocRows(SqlDb& smetaDb, SqlDb& priceDb, TDocGrid& g, TDocState& st, int top, int bottom)
{
    top = qMax(top, int(TDocGrid::FirstDataRow));
    bottom = qMin(bottom, g.lastRow());
    QVector<QPair<QString, QString>> rates;
    // All quantities are zeroed before the first recomputation, so each rate is counted without
    // any of the deleted rows. A rate used by several of them is listed once.
    for (int r = top; r <= bottom; ++r) {
        g.setCell(TDocGrid::ColQty, r, QStringLiteral("0"));
        const QString& ras = g.cell(TDocGrid::ColIdRas, r);
        const QString& np = g.cell(TDocGrid::ColNamePrice, r);
        if (!ras.isEmpty() && !np.isEmpty() && !rates.contains({ras, np}))
            rates.append({ras, np});
    }
    for (const auto& [ras, np] : rates)
        if (isResourceTable(np))
            SearchAndWriteResurse(smetaDb, priceDb, g, ras, np);
    removeDocRows(g, top, bottom);
    SetNumRazdel(g, st);
    // The cursor may have stood in or below the removed rows, so it is brought back into the
    // remaining range.
    st.CurDocRow = qBound(int(TDocGrid::FirstDataRow), st.CurDocRow, g.lastRow());
    st.CurDocCol = TDocGrid::ColName;
}

namespace {

// Columns of a materials row as the undo keeps it; numpos (last) is a place in the list that the
// materials tab may renumber, not content.
const char* const kMatColumns[] = {"_id", "edras", "namemat", "edizm", "kolvo", "price", "summa", "note",
                                   "reserve", "numpos"};
// These indexes must follow the order of kMatColumns. MCount is the row length fromJson insists
// on, and the INSERT in undoMaterialChanges has one placeholder per column.
enum { MId, MEdras, MName, MUnit, MQty, MPrice, MSum, MNote, MReserve, MNumpos, MCount };

QString matColumnList()
{
    QStringList n;
    for (const char* c : kMatColumns)
        n << QLatin1String(c);
    return n.join(QLatin1Char(','));
}

// What the user sees and edits; the sum follows quantity and price, and is rewritten in another
// format by every totals run.
bool sameContent(const QStringList& a, const QStringList& b)
{
    // Reserve and numpos are not compared either, so a row where only they differ counts as
    // unchanged.
    for (int c : {MEdras, MName, MUnit, MQty, MPrice, MNote})
        if (a.value(c) != b.value(c))
            return false;
    return true;
}

// Each row becomes an array in kMatColumns order. The order of the rows is that of the hash, hence
// arbitrary.
QJsonArray toJson(const QHash<QString, QStringList>& rows)
{
    QJsonArray out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        out.append(QJsonArray::fromStringList(it.value()));
    return out;
}

QHash<QString, QStringList> fromJson(const QJsonValue& v)
{
    QHash<QString, QStringList> out;
    for (const QJsonValue& r : v.toArray()) {
        QStringList row;
        for (const QJsonValue& c : r.toArray())
            row << c.toString();
        // Rows of another length are dropped, which keeps the direct index access during the undo
        // within range.
        if (row.size() == MCount)
            out.insert(row[MId], row);
    }
    return out;
}

QVariant orNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

} // namespace

// Meant to be called once before and once after a deletion; the two results are the arguments of
// materialChanges.
QVector<QStringList> readMaterialRows(SqlDb& smetaDb)
{
    return smetaDb.rows(QStringLiteral("SELECT ") + matColumnList() + QStringLiteral(" FROM materials ORDER BY _id"));
}

QString materialChanges(const QVector<QStringList>& before, const QVector<QStringList>& after)
{
    QHash<QString, QStringList> b, a;
    for (const QStringList& r : before)
        b.insert(r.value(MId), r);
    for (const QStringList& r : after)
        a.insert(r.value(MId), r);
    QHash<QString, QStringList> changedBefore, changedAfter;
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        const auto now = a.constFind(it.key());
        // The lists encode what happened: an id only in "before" was removed, one only in "after"
        // was added, and one in both was altered. undoMaterialChanges picks its action from
        // exactly this.
        if (now == a.cend() || !sameContent(*now, it.value())) {
            changedBefore.insert(it.key(), it.value());
            if (now != a.cend())
                changedAfter.insert(it.key(), *now);
        }
    }
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()))
            changedAfter.insert(it.key(), it.value());
    if (changedBefore.isEmpty() && changedAfter.isEmpty())
        return {};
    QJsonObject o;
    o.insert(QStringLiteral("before"), toJson(changedBefore));
    o.insert(QStringLiteral("after"), toJson(changedAfter));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void undoMaterialChanges(SqlDb& smetaDb, const QString& changes)
{
    if (changes.isEmpty())
        return;
    const QJsonObject o = QJsonDocument::fromJson(changes.toUtf8()).object();
    const QHash<QString, QStringList> before = fromJson(o.value(QStringLiteral("before")));
    const QHash<QString, QStringList> after = fromJson(o.value(QStringLiteral("after")));
    QSet<QString> ids;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        ids.insert(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        ids.insert(it.key());
    QStringList ordered(ids.cbegin(), ids.cend());
    // Compared as numbers, since as text "10" would come before "9".
    std::sort(ordered.begin(), ordered.end(), [](const QString& x, const QString& y) { return x.toLongLong() < y.toLongLong(); });

    SqlTransaction tr(smetaDb);
    for (const QString& id : ordered) {
        const QVector<QStringList> found = smetaDb.rows(
            QStringLiteral("SELECT ") + matColumnList() + QStringLiteral(" FROM materials WHERE _id=?"), {id});
        const bool hasNow = !found.isEmpty();
        const auto b = before.constFind(id);
        const auto a = after.constFind(id);
        if (a == after.cend()) {
            // Removed by the deletion: back in its place unless the list has that material again.
            if (b == before.cend() || hasNow)
                continue;
            // The id may be free while the name is back under another id; inserting then would
            // list the material twice.
            const QVariant same = smetaDb.scalar(QStringLiteral("SELECT 1 FROM materials WHERE namemat=? LIMIT 1"),
                                                 {b->value(MName)});
            if (same.isValid())
                continue;
            const QStringList& r = *b;
            // The old _id is written explicitly, so the row returns under the identity it had
            // before.
            smetaDb.exec(QStringLiteral("INSERT INTO materials (") + matColumnList() +
                             QStringLiteral(") values(?,?,?,?,?,?,?,?,?,?)"),
                         {r[MId].toLongLong(), r[MEdras], r[MName], r[MUnit], r[MQty], r[MPrice], r[MSum], r[MNote],
                          r[MReserve], orNull(r[MNumpos])});
            continue;
        }
        if (!hasNow || !sameContent(found.constFirst(), *a))
            continue;  // changed since: the user's
        // No earlier state means the deletion itself added the row, so taking it back is a delete.
        if (b == before.cend()) {
            smetaDb.exec(QStringLiteral("DELETE FROM materials WHERE _id=?"), {id});
            continue;
        }
        const QStringList& r = *b;
        // Reserve and numpos are not restored, so values they received after the deletion survive
        // the undo.
        smetaDb.exec(QStringLiteral("UPDATE materials SET edras=?, namemat=?, edizm=?, kolvo=?, price=?, summa=?, "
                                    "note=? WHERE _id=?"),
                     {r[MEdras], r[MName], r[MUnit], r[MQty], r[MPrice], r[MSum], r[MNote], id});
    }
    tr.commit();
}

QVector<int> rateConflicts(const TDocGrid& g, int n)
{
    QVector<int> out;
    const QString& code = g.cell(TDocGrid::ColCode, n);
    for (int i = TDocGrid::FirstDataRow; i < g.rowCount(); ++i) {
        if (i == n || g.cell(TDocGrid::ColCode, i) != code)
            continue;
        // Rows lacking any of the four values are not compared. This also covers an empty code in
        // row n: the rows that match it have an empty code and drop out.
        bool filled = true;
        for (int c : {TDocGrid::ColCode, TDocGrid::ColName, TDocGrid::ColUnit, TDocGrid::ColPrice})
            filled = filled && !g.cell(c, i).isEmpty();
        if (!filled)
            continue;
        // Compared as text, so prices "10" and "10,00" count as different.
        if (g.cell(TDocGrid::ColName, i) != g.cell(TDocGrid::ColName, n) ||
            g.cell(TDocGrid::ColUnit, i) != g.cell(TDocGrid::ColUnit, n) ||
            g.cell(TDocGrid::ColPrice, i) != g.cell(TDocGrid::ColPrice, n))
            out.append(i);
    }
    return out;
}

bool downOnLastRow(TDocGrid& g, TDocState& st, int selectedRows)
{
    // Requiring a name in the last row keeps repeated presses from piling up empty rows.
    if (st.CurDocRow != g.lastRow() || selectedRows > 1 || g.cell(TDocGrid::ColName, g.lastRow()).isEmpty())
        return false;
    g.appendRow();
    st.CurDocRow = g.lastRow();
    st.CurDocCol = TDocGrid::ColName;
    return true;
}

// ColIdDoc is left out of the test, so a row holding only that value still counts as empty, as do
// cells with only blanks. The cursor is not moved here; that is left to the caller.
bool upRemovesEmptyLastRow(TDocGrid& g)
{
    if (g.dataRowCount() < 2)
        return false;
    // Only a row with nothing in it: a nameless row may still hold a quantity and a price.
    for (int c = TDocGrid::ColCode; c < TDocGrid::ColCount; ++c)
        if (c != TDocGrid::ColIdDoc && !g.cell(c, g.lastRow()).trimmed().isEmpty())
            return false;
    g.removeRows(g.lastRow(), 1);
    return true;
}

void setTopUpQuantity(TDocGrid& g, int row, long double qty)
{
    // A whole quantity such as 12 goes through its own format call, and 12,5 through the default
    // one.
    const bool whole = std::floor(qty) == qty;
    g.setCell(TDocGrid::ColQty, row, whole ? numtext::fmt(qty, 0) : numtext::fmt(qty));
    const auto p = numtext::parse(g.cell(TDocGrid::ColPrice, row));
    // An unreadable price gives a sum of 0 and does not keep the old one.
    g.setCell(TDocGrid::ColSum, row, numtext::fmt(p ? qty * *p : 0));
}

} // namespace vort::estimate
