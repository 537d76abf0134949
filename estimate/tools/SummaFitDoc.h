#pragma once
#include "estimate/tools/SummaFit.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TDocGrid;
struct TDocState;

namespace vort {
class SqlDb;
}

// Sum fitting over the open document: what may be fitted, read once on the main thread, and a
// totals routine over plain copies of it that gives what Calculated2 and Calculated1 would show
// for the fitted quantities, so the worker never touches the grid or a base.
namespace vort::estimate::tools {

struct TFitDocument {
    TFitInput input;          // works and materials filled; ticks, lists and the wanted sum by the caller
    QVector<int> workRows;    // grid row of each works item
    QVector<qint64> matIds;   // materials._id of each materials item
    TFitTotal total;          // the document total for given quantities
};

// Reads the document's work rows and table materials (in rowid order) with the ticked coefficients
// of the base koefDb. Throws AppError when a value the totals read is not a number.
TFitDocument fitDocument(const TDocGrid& g, const TDocState& st, SqlDb& smetaDb, SqlDb& koefDb);

// Writes the fitted quantities: the work rows' quantity ("%.2f") and sum as an edit of the
// quantity would, the materials' kolvo and summa in one transaction. Only changed values are
// written. The caller recomputes the totals and marks the document changed.
void applyFit(TDocGrid& g, TDocState& st, SqlDb& smetaDb, const TFitDocument& d, const TFitResult& r);

// Captions of the unit buttons: distinct non-empty units in order of first appearance.
QStringList workUnits(const TDocGrid& g);
QStringList materialUnits(SqlDb& smetaDb);

// The working base kept while the fitting window is open: a copy under tempDir with a name no
// other file has, written atomically. Returns its path; throws AppError when it cannot be made.
QString backupWorkingBase(const QString& workingBase, const QString& tempDir);
// Puts the backup back over the working base (atomically) and deletes it.
void restoreWorkingBase(const QString& backup, const QString& workingBase);

} // namespace vort::estimate::tools
