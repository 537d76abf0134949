/*
 * Copies a table from one SQLite database to another by key, and moves source rows to other keys
 * when their key already belongs to a different party in a destination. The copy is an upsert that
 * can be told to leave a row alone if certain columns differ; such rows are passed over without an
 * error. The rekeying finds exactly those clashes, so it has to run before a copy if the rows are
 * to arrive. It works through one connection that sees all the schemas, opens no transaction
 * itself and returns the old and new keys for the caller. SQL cannot bind identifiers, so both
 * functions check the names they are given before putting them into statements.
 */
#include "dbstore/BatchMove.h"

#include <QDir>
#include <QRegularExpression>

using vort::AppError;

namespace {

// Doubles inner quotes as SQL requires: a"b becomes "a""b".
QString quoted(const QString& ident) {
    QString s = ident;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

// Returns the number of source rows read, including those that were already equal or were held
// back by sameColumns. The key must be unique in the destination, or SQLite rejects the ON
// CONFLICT clause.
int batchMoveByKey(vort::SqlDb& from, vort::SqlDb& to, const QString& table, const QString& key,
                   const QStringList& sameColumns) {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ident.match(table).hasMatch() || !ident.match(key).hasMatch())
        throw AppError(QStringLiteral("Недопустимое имя таблицы: %1").arg(table));
    for (const QString& c : sameColumns)
        if (!ident.match(c).hasMatch())
            throw AppError(QStringLiteral("Недопустимое имя столбца: %1").arg(c));

    // An empty column list is taken as a missing table. If both sides lack it, the message names
    // the source base.
    const QStringList src = from.columns(table);
    const QStringList dst = to.columns(table);
    if (src.isEmpty() || dst.isEmpty())
        throw AppError(QStringLiteral("Таблица %1 отсутствует в базе \"%2\"")
                           .arg(table, QDir::toNativeSeparators(src.isEmpty() ? from.path() : to.path())));
    // Both lists grow together, so index i is the same column on each side, in the destination's
    // order. Names match without regard to case, and a column present on one side only is left out
    // of the copy.
    QStringList srcCols, dstCols;
    int keyPos = -1;
    for (const QString& d : dst) {
        for (const QString& s : src) {
            if (s.compare(d, Qt::CaseInsensitive) == 0) {
                if (d.compare(key, Qt::CaseInsensitive) == 0)
                    keyPos = int(dstCols.size());
                srcCols << quoted(s);
                dstCols << quoted(d);
                break;
            }
        }
    }
    if (keyPos < 0)
        throw AppError(QStringLiteral("В таблице %1 нет ключа %2").arg(table, key));

    // For the columns id (key) and name this yields the marks ?1, ?2, the update "name" =
    // excluded."name" and the test "name" IS NOT excluded."name". IS and IS NOT also compare
    // nulls, where = would give null.
    QStringList marks, updates, differs, same;
    for (int i = 0; i < dstCols.size(); ++i) {
        marks << QStringLiteral("?%1").arg(i + 1);
        if (i != keyPos) {
            updates << dstCols[i] + QStringLiteral(" = excluded.") + dstCols[i];
            differs << dstCols[i] + QStringLiteral(" IS NOT excluded.") + dstCols[i];
        }
        // These columns must already agree for an existing row to be overwritten. A name that is
        // not among the shared columns adds no condition.
        for (const QString& c : sameColumns)
            if (QStringLiteral("\"%1\"").arg(c).compare(dstCols[i], Qt::CaseInsensitive) == 0)
                same << quoted(table) + QLatin1Char('.') + dstCols[i] + QStringLiteral(" IS excluded.") + dstCols[i];
    }
    // With the key as the only shared column this would be an empty pair of brackets, but updates
    // is then empty too and the DO NOTHING form is used.
    QString guard = QStringLiteral("(") + differs.join(QStringLiteral(" OR ")) + QStringLiteral(")");
    if (!same.isEmpty())
        guard += QStringLiteral(" AND ") + same.join(QStringLiteral(" AND "));
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO ")
            .arg(quoted(table), dstCols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), dstCols[keyPos]) +
        (updates.isEmpty() ? QStringLiteral("NOTHING")
                            // Rows already equal are not rewritten, so a copy that changes nothing
                            // leaves the file as it was.
                            : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", ")) +
                                  QStringLiteral(" WHERE ") + guard);

    auto read = from.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                 .arg(srcCols.join(QStringLiteral(", ")), quoted(table)));
    vort::SqlTransaction tr(to);
    auto write = to.prepare(insert);
    int n = 0;
    while (read.step()) {
        write.reset();
        // Results are numbered from 0 and parameters from 1, hence the shift.
        for (int i = 0; i < dstCols.size(); ++i)
            write.bind(i + 1, read.value(i));
        write.exec();
        ++n;
    }
    // Reached only after the last row, so an exception part-way leaves without committing.
    tr.commit();
    return n;
}

// from, to and keySchemas are schema names within db. The pairs hold the old and the new key in
// the order of the moves, so that references to the old keys can be changed as well.
QList<QPair<qint64, qint64>> rekeyPartyConflicts(vort::SqlDb& db, const QString& from, const QStringList& to,
                                                 const QString& table, const QString& key,
                                                 const QStringList& sameColumns, const QStringList& keySchemas) {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList names = to + keySchemas + sameColumns;
    names << from << table << key;
    for (const QString& n : names)
        if (!ident.match(n).hasMatch())
            throw AppError(QStringLiteral("Недопустимое имя: %1").arg(n));
    QList<QPair<qint64, qint64>> moves;
    // Without party columns there is nothing to tell two rows with the same key apart, so no row
    // can clash.
    if (sameColumns.isEmpty())
        return moves;
    const QString t = quoted(table), k = quoted(key);
    auto at = [&](const QString& schema) { return schema + QLatin1Char('.') + t; };

    // "The row at key ?1 of <schema> names the party ?2.. or does not exist".
    QStringList sameAt, sameMarks;
    // Parameter ?1 is kept for the key, so the party starts at ?2: columns a and b give "a" IS ?2
    // AND "b" IS ?3. IS lets a null match a null.
    for (int i = 0; i < sameColumns.size(); ++i) {
        sameAt << QStringLiteral("%1 IS ?%2").arg(quoted(sameColumns[i])).arg(i + 2);
        sameMarks << quoted(sameColumns[i]);
    }
    const QString same = sameAt.join(QStringLiteral(" AND "));
    // Counts zero both when the key is absent and when it holds the same party; only a different
    // party under that key counts.
    auto differsAt = [&](const QString& schema) {
        return db.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?1 AND NOT (%3)").arg(at(schema), k, same));
    };
    auto existsAt = [&](const QString& schema) {
        return db.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?1").arg(at(schema), k));
    };
    auto count = [](vort::SqlStmt& st, const QVariantList& values) {
        st.reset();
        st.bindAll(values);
        return st.step() ? st.int64(0) : 0;
    };
    // Each term is the highest key known in one place, or 0 for an empty table. A destination is
    // included only if the caller also lists it in keySchemas.
    QStringList highest;
    bool anySequence = false;
    for (const QString& s : keySchemas + QStringList{from}) {
        highest << QStringLiteral("coalesce((SELECT max(%1) FROM %2), 0)").arg(k, at(s));
        // SQLite creates sqlite_sequence only when a schema has an AUTOINCREMENT table. It
        // remembers keys of deleted rows, so those are not handed out again.
        const bool sequence =
            db.scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = 'sqlite_sequence'").arg(s))
                .toInt() > 0;
        anySequence = anySequence || sequence;
        if (sequence)
            highest << QStringLiteral(
                           "coalesce((SELECT max(seq) FROM %1.sqlite_sequence WHERE name = ?1 COLLATE NOCASE), 0)")
                           .arg(s);
    }

    // Source rows first read whole: the moves change the source.
    QVector<QVariantList> rows;
    {
        auto st = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY rowid")
                                 .arg(k, sameMarks.join(QStringLiteral(", ")), at(from)));
        while (st.step()) {
            // The key comes first and the party after it, the same order as ?1, ?2 and on, so a
            // row can be bound as it stands.
            QVariantList r;
            for (int i = 0; i <= sameColumns.size(); ++i)
                r << st.value(i);
            rows << r;
        }
    }
    std::vector<vort::SqlStmt> differs, exists;
    for (const QString& s : to) {
        differs.push_back(differsAt(s));
        exists.push_back(existsAt(s));
    }
    auto sourceHas = existsAt(from);
    auto move = db.prepare(QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE %2 = ?1").arg(at(from), k));
    for (const QVariantList& r : rows) {
        // A null key equals no stored key, so such a row cannot clash.
        if (r[0].isNull())
            continue;
        bool clash = false;
        // Once a clash is found, the short circuit spares the remaining queries.
        for (auto& st : differs)
            clash = clash || count(st, r) > 0;
        if (!clash)
            continue;
        const QVariantList party = r.mid(1);
        // The destinations may already hold this party under another key (copied by an earlier
        // run): that key serves when it is free in the source and names nothing else anywhere.
        std::optional<qint64> target;
        // Only the first destination is searched for an existing key. A clash needs at least one
        // destination, so to.first() exists here.
        auto candidates = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid")
                                         .arg(k, at(to.first()), same));
        // The statement uses ?2 onwards but not ?1; the leading null fills that unused place.
        QVariantList probe{QVariant()};
        probe += party;
        candidates.bindAll(probe);
        while (!target && candidates.step()) {
            const qint64 c = candidates.int64(0);
            QVariantList withKey{c};
            withKey += party;
            // A candidate must be unused in the source and must not stand for another party in any
            // destination; being absent from a destination is fine.
            bool ok = count(sourceHas, {c}) == 0;
            for (auto& st : differs)
                ok = ok && count(st, withKey) == 0;
            if (ok)
                target = c;
        }
        // Highest keys 40 and 12 with a remembered 45 give 46. The query runs anew for each move,
        // because earlier moves may have raised the source's maximum. The leading 0 ensures at
        // least two arguments, since max with one would be the aggregate function. The table name
        // is bound only if a sequence term uses it.
        if (!target)
            target = db.scalar(QStringLiteral("SELECT max(0, %1) + 1").arg(highest.join(QStringLiteral(", "))),
                                   anySequence ? QVariantList{table} : QVariantList{})
                         .toLongLong();
        move.reset();
        move.bindAll({r[0], *target});
        move.exec();
        moves.append({r[0].toLongLong(), *target});
    }
    return moves;
}
