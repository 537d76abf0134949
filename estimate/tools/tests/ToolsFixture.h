#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"
#include "estimate/tools/RowTools.h"
#include "platform/tests/TestSupport.h"
#include "platform/Sql.h"

#include <QStringList>
#include <QVector>
#include <memory>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vort::estimate::tools::test {

// An item row: code, name, unit, quantity, price (sum = quantity x price), rate key, resource table.
QStringList itemRow(const QString& code, const QString& name, const QString& qty, const QString& price,
                    const QString& rec = {}, const QString& namePrice = {});
// A heading or total row with its marker.
QStringList kindRow(const QString& name, const QString& kind);

// Grid with the given data rows.
void fillGrid(TDocGrid& g, const QVector<QStringList>& rows);
QStringList names(const TDocGrid& g);

// A document open in the estimate workspace: grid, state, brigade rows and the bases in a
// temporary folder; the hooks count their calls and do what the window's routines would.
struct ToolsFixture {
    vort::test::TempDir dir;
    SqlDb actions, smeta, price;
    TDocGrid grid;
    TDocState st;
    QVector<QStringList> brigade;
    int numRazdelCalls = 0, calculatedCalls = 0, enableSaveCalls = 0;
    // Quantity of the row of each rate at the moment its materials were recomputed.
    QVector<QPair<QString, QString>> resourceCalls;
    std::unique_ptr<TRowTools> tools;

    ToolsFixture();
    TToolsHooks hooks();
    // Stand-in of the totals row pass: running numbers, section totals, work total.
    long double workTotal = 0;
    void calc();
};

} // namespace vort::estimate::tools::test
