/*
 * Builds what the tool tests run on: grid rows as string lists, three SQLite bases in a temporary
 * folder and a simplified totals pass. The constructor opens the bases, creates the material and
 * rate tables and then makes the row tools with hooks that call back into the fixture. The
 * Calculated hook counts its call and runs calc, whereas a test calling calc directly leaves the
 * counter alone.
 */
#include "estimate/tools/tests/ToolsFixture.h"

#include "platform/NumText.h"

namespace vort::estimate::tools::test {

namespace nt = vort::numtext;

QStringList itemRow(const QString& code, const QString& name, const QString& qty, const QString& price,
                    const QString& rec, const QString& namePrice)
{
    QStringList r;
    for (int i = 0; i < TDocGrid::ColCount; ++i)
        r << QString();
    r[TDocGrid::ColCode] = code;
    r[TDocGrid::ColName] = name;
    r[TDocGrid::ColUnit] = QStringLiteral("м2");
    r[TDocGrid::ColQty] = qty;
    r[TDocGrid::ColPrice] = price;
    // Without a quantity or a price the sum stays empty, so calc adds nothing for the row.
    // Quantity 3 and price 1000 give 3000,00.
    if (!qty.isEmpty() && !price.isEmpty())
        r[TDocGrid::ColSum] = nt::fmt(nt::toNum(qty) * nt::toNum(price), 2);
    r[TDocGrid::ColIdRas] = rec;
    r[TDocGrid::ColNamePrice] = namePrice;
    return r;
}

QStringList kindRow(const QString& name, const QString& kind)
{
    QStringList r;
    for (int i = 0; i < TDocGrid::ColCount; ++i)
        r << QString();
    r[TDocGrid::ColName] = name;
    r[TDocGrid::ColKind] = kind;
    return r;
}

void fillGrid(TDocGrid& g, const QVector<QStringList>& rows)
{
    // An empty list still leaves one data row in the grid.
    g.setDataRowCount(qMax(1, int(rows.size())));
    for (int i = 0; i < rows.size(); ++i)
        g.setRow(TDocGrid::FirstDataRow + i, rows[i]);
}

QStringList names(const TDocGrid& g)
{
    QStringList out;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r)
        out << g.cell(TDocGrid::ColName, r);
    return out;
}

ToolsFixture::ToolsFixture()
{
    actions.open(dir.file(QStringLiteral("actions.db")));
    smeta.open(dir.file(QStringLiteral("smeta.db")));
    price.open(dir.file(QStringLiteral("price.db")));
    // Scratch bases: no need to wait for the disk on every step.
    for (SqlDb* db : {&actions, &smeta, &price})
        db->exec(QStringLiteral("PRAGMA synchronous=OFF;"));
    smeta.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, namemat TEXT, "
        "edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, note TEXT, reserve TEXT, numpos INTEGER);"));
    for (const char* t : {"price1", "price2"})
        price.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, "
                                  "nameras TEXT, edizm TEXT, rub TEXT, dol TEXT, grn TEXT, br TEXT, tenge TEXT, "
                                  "rec TEXT, link TEXT, mat TEXT, koef TEXT);")
                       .arg(QLatin1String(t)));
    for (const char* t : {"resurs1", "resurs2"})
        price.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                                  "edizm TEXT, cena TEXT, ras TEXT, val TEXT, koef TEXT, norma TEXT);")
                       .arg(QLatin1String(t)));
    // The hooks capture this, so the fixture must stay at its address as long as the tools may
    // call them.
    tools = std::make_unique<TRowTools>(actions, grid, st, brigade, hooks());
}

TToolsHooks ToolsFixture::hooks()
{
    TToolsHooks h;
    h.SetNumRazdel = [this] { ++numRazdelCalls; };
    h.Calculated = [this] {
        ++calculatedCalls;
        calc();
    };
    h.EnableSave = [this] { ++enableSaveCalls; };
    // Goes through the whole grid, so two rows with the same rate key and table give two records.
    // The quantity is read at the time of the call, which shows whether a command set it before
    // asking for the materials.
    h.SearchAndWriteResurse = [this](const QString& rec, const QString& np) {
        for (int r = TDocGrid::FirstDataRow; r < grid.rowCount(); ++r)
            if (grid.cell(TDocGrid::ColIdRas, r) == rec && grid.cell(TDocGrid::ColNamePrice, r) == np)
                resourceCalls << qMakePair(rec, grid.cell(TDocGrid::ColQty, r));
    };
    return h;
}

void ToolsFixture::calc()
{
    // w runs over the whole document, s up to a § total and t up to a section total. Work sums 200
    // and 150 above a section total put 350,00 into that row; t then restarts at 0 while w keeps
    // 350.
    long double w = 0, s = 0, t = 0;
    for (int r = TDocGrid::FirstDataRow; r < grid.rowCount(); ++r) {
        grid.setCell(TDocGrid::ColNum, r, QString::number(r - 1));
        const QString name = grid.cell(TDocGrid::ColName, r);
        if (grid.cell(TDocGrid::ColKind, r) == QLatin1String("bp"))
            s = 0;
        if (name.contains(QStringLiteral("Итого по §"))) {
            grid.setCell(TDocGrid::ColSum, r, nt::fmt(s, 2));
            s = 0;
        }
        if (name.contains(QStringLiteral("Итого по разделу"))) {
            grid.setCell(TDocGrid::ColSum, r, nt::fmt(t, 2));
            t = 0;
        }
        const QString sum = grid.cell(TDocGrid::ColSum, r);
        // Total rows carry a sum too, perhaps written a few lines above. Excluding them by name
        // keeps that amount from being counted again in w and in the next subtotal.
        if (!sum.isEmpty() && !name.contains(QStringLiteral("Итого"))) {
            const long double x = nt::toNum(sum);
            w += x;
            s += x;
            t += x;
        }
    }
    workTotal = w;
    st.worksTotal = w;
}

} // namespace vort::estimate::tools::test
