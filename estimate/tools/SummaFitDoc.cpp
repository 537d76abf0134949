#include "estimate/tools/SummaFitDoc.h"

#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "estimate/GridEdit.h"
#include "platform/NumText.h"
#include "platform/Sql.h"
#include "estimate/Totals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <memory>

namespace vort::estimate::tools {

using numtext::roundTo;

namespace {

// The factor an edit of the quantity multiplies by (cost parts, else the price), read from a
// scratch copy of the row so that the rule stays the grid's own.
std::optional<long double> unitFactor(const TDocGrid& g, const TDocState& st, int r)
{
    TDocGrid scratch;
    scratch.setRow(TDocGrid::FirstDataRow, g.row(r));
    scratch.setCell(TDocGrid::ColQty, TDocGrid::FirstDataRow, QStringLiteral("1"));
    TDocState s = st;
    vort::estimate::editCellDone(scratch, s, TDocGrid::ColQty, TDocGrid::FirstDataRow);
    const QString& total = scratch.cell(TDocGrid::ColTotal, TDocGrid::FirstDataRow);
    return numtext::parse(total.isEmpty() ? scratch.cell(TDocGrid::ColPrice, TDocGrid::FirstDataRow) : total);
}

// Calculated2's reading of kolvo and price: empty and "0" count as 0, anything else must be a number.
long double matNumber(const QString& t)
{
    if (t.isEmpty() || t == QStringLiteral("0"))
        return 0;
    auto v = numtext::parse(t);
    if (!v)
        throw AppError(QStringLiteral("\"%1\" не является числом").arg(t));
    return *v;
}

// Plain copies of what the totals read; every call adds up the rows in grid order, as
// numberRowsAndTotals does, so the result is the one the window will show to the last bit.
struct DocTotal {
    struct Row {
        long double fixed = 0;   // the sum as it stands
        int fit = -1;            // index into workQty
        long double factor = 0;  // of a fitted row
        bool counted = false;    // the sum takes part in W
        long double qty = 0;     // the quantity as it stands
        // "Zadavaridazeduv": quantity x material part goes into M
        bool matPart = false;
        long double mat = 0;
    };
    QVector<Row> rows;
    QVector<long double> matPrice;
    QVector<TKoefEntry> koef;
    TDocState st;

    long double operator()(const QVector<long double>& workQty, const QVector<long double>& matQty) const
    {
        TDocState s = st;
        long double w = 0, m = 0;
        for (const Row& r : rows) {
            // A fitted row gets its quantity and sum written anew; any other keeps its texts.
            const bool changed = r.fit >= 0 && workQty[r.fit] != r.qty;
            const long double q = changed ? roundTo(workQty[r.fit], 2) : r.qty;
            if (changed)
                w += roundTo(q * r.factor, 2);
            else if (r.counted)
                w += r.fixed;
            if (r.matPart)
                m += q * r.mat;
        }
        if (!s.hasMaterialsInRows())
            for (int i = 0; i < matQty.size(); ++i)
                m += matQty[i] * matPrice[i];
        applyMaterialsCoefficients(m, koef, s);
        return roundTo(documentAmount(w, koef, s), 2);
    }
};

} // namespace

TFitDocument fitDocument(const TDocGrid& g, const TDocState& st, SqlDb& smetaDb, SqlDb& koefDb)
{
    static const QString itogo = QStringLiteral("Итого");
    TFitDocument d;
    auto t = std::make_shared<DocTotal>();
    t->st = st;
    t->koef = readCheckedKoef(koefDb, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    const bool zad = st.hasMaterialsInRows();
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r) {
        DocTotal::Row row;
        const QString& sum = g.cell(TDocGrid::ColSum, r);
        const QString& qtyText = g.cell(TDocGrid::ColQty, r);
        const auto qty = numtext::parse(qtyText);
        row.counted = !sum.isEmpty() && !g.cell(TDocGrid::ColName, r).contains(itogo);
        row.fixed = numtext::toNum(sum);
        if (g.isWork(r) && qty && !g.cell(TDocGrid::ColName, r).contains(itogo)) {
            const auto factor = unitFactor(g, st, r);
            const auto price = numtext::parse(g.cell(TDocGrid::ColPrice, r));
            if (factor && price) {
                TFitItem it;
                it.unit = g.cell(TDocGrid::ColUnit, r);
                it.qty = *qty;
                it.price = *price;
                row.fit = int(d.input.works.size());
                row.factor = *factor;
                d.input.works << it;
                d.workRows << r;
            }
        }
        row.qty = qty.value_or(0);
        if (zad && !qtyText.isEmpty() && !g.cell(TDocGrid::ColMat, r).isEmpty()) {
            const auto mat = numtext::parse(g.cell(TDocGrid::ColMat, r));
            row.matPart = qty && mat;
            row.mat = mat.value_or(0);
        }
        t->rows << row;
    }
    if (!zad) {
        SqlStmt q = smetaDb.prepare(
            QStringLiteral("SELECT _id, edizm, kolvo, price, note FROM materials ORDER BY rowid"));
        while (q.step()) {
            TFitItem it;
            it.unit = q.text(1);
            const QString kolvo = q.text(2), price = q.text(3);
            it.qty = matNumber(kolvo);
            it.price = matNumber(price);
            it.hasQty = !kolvo.isEmpty();
            it.hasPrice = !price.isEmpty();
            it.customer = q.text(4) == QStringLiteral("z");
            d.input.materials << it;
            d.matIds << q.int64(0);
            t->matPrice << it.price;
        }
    }
    d.total = [t](const QVector<long double>& w, const QVector<long double>& m) { return (*t)(w, m); };
    return d;
}

void applyFit(TDocGrid& g, TDocState& st, SqlDb& smetaDb, const TFitDocument& d, const TFitResult& r)
{
    for (int i = 0; i < d.workRows.size() && i < r.workQty.size(); ++i) {
        if (r.workQty[i] == d.input.works[i].qty)
            continue;
        const int row = d.workRows[i];
        g.setCell(TDocGrid::ColQty, row, numtext::fmt(r.workQty[i]));
        vort::estimate::editCellDone(g, st, TDocGrid::ColQty, row);
    }
    bool any = false;
    for (int i = 0; i < d.matIds.size() && i < r.matQty.size(); ++i)
        any = any || r.matQty[i] != d.input.materials[i].qty;
    if (!any)
        return;
    SqlTransaction tr(smetaDb);
    SqlStmt u = smetaDb.prepare(QStringLiteral("UPDATE materials SET kolvo=?, summa=? WHERE _id=?"));
    for (int i = 0; i < d.matIds.size() && i < r.matQty.size(); ++i) {
        if (r.matQty[i] == d.input.materials[i].qty)
            continue;
        u.bind(1, numtext::fmt(r.matQty[i]))
            .bind(2, numtext::fmt(r.matQty[i] * d.input.materials[i].price))
            .bind(3, d.matIds[i]);
        u.exec();
        u.reset();
    }
    tr.commit();
}

QStringList workUnits(const TDocGrid& g)
{
    QStringList out;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r) {
        const QString& u = g.cell(TDocGrid::ColUnit, r);
        if (!u.isEmpty() && !out.contains(u))
            out << u;
    }
    return out;
}

QStringList materialUnits(SqlDb& smetaDb)
{
    QStringList out;
    SqlStmt q = smetaDb.prepare(QStringLiteral("SELECT edizm FROM materials ORDER BY rowid"));
    while (q.step()) {
        const QString u = q.text(0);
        if (!u.isEmpty() && !out.contains(u))
            out << u;
    }
    return out;
}

QString backupWorkingBase(const QString& workingBase, const QString& tempDir)
{
    if (!QDir().mkpath(tempDir))
        throw AppError(QStringLiteral("Не удалось создать папку \"%1\"").arg(tempDir));
    // The name is reserved by creating the file; the copy then replaces it atomically.
    QTemporaryFile reserve(QDir(tempDir).filePath(QStringLiteral("smeta-XXXXXX.bak")));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw AppError(QStringLiteral("Не удалось создать файл в папке \"%1\"").arg(tempDir));
    const QString path = reserve.fileName();
    reserve.close();
    try {
        fileutil::copyAtomic(workingBase, path);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return path;
}

void restoreWorkingBase(const QString& backup, const QString& workingBase)
{
    fileutil::copyAtomic(backup, workingBase);
    // A journal or log left beside the base belongs to the content just replaced.
    for (const char* side : {"-journal", "-wal", "-shm"})
        QFile::remove(workingBase + QLatin1String(side));
    QFile::remove(backup);
}

} // namespace vort::estimate::tools
