#pragma once
#include "platform/Sql.h"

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

// Party tables (customers, objects) are matched by key between bases, yet two bases that each gave
// a key to a new row can hold different parties under one key. Before copying schema `from` into
// the `to` schemas of one connection, every source row whose key holds a different party (by
// `sameColumns`) in any of them takes, in the source, a key that names nothing else: the key under
// which the destinations already hold that same party, or else a key above every key any schema of
// `keySchemas` has used. The following append-or-update copy then adds it under that key in every
// destination and overwrites nothing. Returns the moves as (old key, new key), in source order.
QList<QPair<qint64, qint64>> rekeyPartyConflicts(vort::SqlDb& db, const QString& from, const QStringList& to,
                                                 const QString& table, const QString& key,
                                                 const QStringList& sameColumns, const QStringList& keySchemas);
