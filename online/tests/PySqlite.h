/*
 * Reads SQLite files through a separate python3 process, so that a test checks what is on disk
 * with a reader independent of the program's own database code. The script prints one line per row
 * with the unit separator 0x1f between values, and the functions split that output back into rows.
 * The several-query form also prints a line holding just 0x1e after each query, which marks where
 * its rows end. Both expect a plain base, not a sealed one.
 */
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <gtest/gtest.h>

namespace vort::test {

// The rows of a query as Python's sqlite3 reads the file (read-only, alone): every value as
// text, NULL as "<null>". A missing python3 or an unreadable file fails the calling test.
inline QVector<QStringList> pySqliteRows(const QString& path, const QString& sql) {
    QProcess py;
    // Path and query travel as separate arguments without a shell, so they need no quoting. Line
    // breaks inside values are printed as a backslash and an n, which keeps one row on one line.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sqlite3,sys\n"
                             "c=sqlite3.connect('file:'+sys.argv[1]+'?mode=ro', uri=True)\n"
                             "for r in c.execute(sys.argv[2]):\n"
                             "    print('\\x1f'.join('<null>' if v is None else str(v).replace('\\n','\\\\n') for v in r))\n"),
              path, sql});
    py.waitForFinished(60000);
    const QByteArray err = py.readAllStandardError();
    EXPECT_EQ(py.exitCode(), 0) << "python3 sqlite3 on " << path.toStdString() << ": " << err.toStdString();
    QVector<QStringList> out;
    const QString text = QString::fromUtf8(py.readAllStandardOutput());
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.split(QChar(0x1f));
    return out;
}

// Several queries in one run of python3: the rows of each, in order.
inline QVector<QVector<QStringList>> pySqliteQueries(const QString& path, const QStringList& sqls) {
    QProcess py;
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sqlite3,sys\n"
                                    "c=sqlite3.connect('file:'+sys.argv[1]+'?mode=ro', uri=True)\n"
                                    "for q in sys.argv[2:]:\n"
                                    "    for r in c.execute(q):\n"
                                    "        print('\\x1f'.join('<null>' if v is None else str(v).replace('\\n','\\\\n') for v in r))\n"
                                    "    print('\\x1e')\n"),
                     path};
    args += sqls;
    py.start(QStringLiteral("/usr/bin/python3"), args);
    py.waitForFinished(60000);
    const QByteArray err = py.readAllStandardError();
    EXPECT_EQ(py.exitCode(), 0) << "python3 sqlite3 on " << path.toStdString() << ": " << err.toStdString();
    // Rows go to the last list, so one must exist before the first line is read.
    QVector<QVector<QStringList>> out(1);
    const QString text = QString::fromUtf8(py.readAllStandardOutput());
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line == QString(QChar(0x1e)))
            out.append(QVector<QStringList>());
        else
            out.last() << line.split(QChar(0x1f));
    }
    // The mark after the last query has opened one list too many. Two queries, the first with rows
    // a and b and the second with none, give [a, b], [] and a spare [], of which two remain. If a
    // query fails, its partial rows sit in that last list and go with it, leaving the queries
    // completed before it.
    out.removeLast();
    return out;
}

} // namespace vort::test
