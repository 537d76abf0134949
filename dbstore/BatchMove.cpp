#include "BatchMove.h"

#include <QDir>
#include <QRegularExpression>

using vort::AppError;

namespace {

QString quoted(const QString& ident) {
    QString s = ident;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

int batchMoveByKey(vort::SqlDb& from, vort::SqlDb& to, const QString& table, const QString& key,
                   const QStringList& sameColumns) {
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!ident.match(table).hasMatch() || !ident.match(key).hasMatch())
        throw AppError(QStringLiteral("Недопустимое имя таблицы: %1").arg(table));
    for (const QString& c : sameColumns)
        if (!ident.match(c).hasMatch())
            throw AppError(QStringLiteral("Недопустимое имя столбца: %1").arg(c));

    const QStringList src = from.columns(table);
    const QStringList dst = to.columns(table);
    if (src.isEmpty() || dst.isEmpty())
        throw AppError(QStringLiteral("Таблица %1 отсутствует в базе \"%2\"")
                           .arg(table, QDir::toNativeSeparators(src.isEmpty() ? from.path() : to.path())));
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

    QStringList marks, updates, differs, same;
    for (int i = 0; i < dstCols.size(); ++i) {
        marks << QStringLiteral("?%1").arg(i + 1);
        if (i != keyPos) {
            updates << dstCols[i] + QStringLiteral(" = excluded.") + dstCols[i];
            differs << dstCols[i] + QStringLiteral(" IS NOT excluded.") + dstCols[i];
        }
        for (const QString& c : sameColumns)
            if (QStringLiteral("\"%1\"").arg(c).compare(dstCols[i], Qt::CaseInsensitive) == 0)
                same << quoted(table) + QLatin1Char('.') + dstCols[i] + QStringLiteral(" IS excluded.") + dstCols[i];
    }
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
        for (int i = 0; i < dstCols.size(); ++i)
            write.bind(i + 1, read.value(i));
        write.exec();
        ++n;
    }
    tr.commit();
    return n;
}
