#pragma once
#include "Sql.h"

#include <QString>
#include <QStringList>

// Append-or-update copy of one table between two bases: every source row whose key exists in the
// destination overwrites that row's columns, every other source row is appended with its key,
// destination rows without a source row stay. Columns are matched by name (without case); a
// column present on one side only is left out. The destination changes in one transaction.
// Returns the number of rows copied. With sameColumns, a destination row is overwritten only when
// it holds the same values in those columns as the source row (two bases that gave one key to two
// different rows then keep both as they are).
int batchMoveByKey(vort::SqlDb& from, vort::SqlDb& to, const QString& table,
                   const QString& key = QStringLiteral("_id"), const QStringList& sameColumns = {});
