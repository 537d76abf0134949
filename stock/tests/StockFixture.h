#pragma once
#include "stock/ListMat.h"
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

// A materials base made with the program's own creating statements.
struct StockBase {
    vort::test::TempDir dir;
    vort::SqlDb db;

    StockBase()
    {
        db.open(dir.file(QStringLiteral("listmat.db")));
        for (const QString& s : schema::listMat())
            db.exec(s);
    }
    // Rows as name, unit, price, nummat (numpos follows the order).
    void fill(const QString& table, const QVector<QStringList>& rows)
    {
        int pos = 0;
        for (const auto& r : rows)
            db.exec(QStringLiteral("INSERT INTO ") + table +
                        QStringLiteral(" (namemat,edizm,price,nummat,numpos) values(?,?,?,?,?)"),
                    {r.value(0), r.value(1), r.value(2), r.value(3), ++pos});
    }
    // "name|unit|price|nummat" of every row in numpos order.
    QStringList dump(const QString& table)
    {
        QStringList out;
        for (const auto& r : db.rows(QStringLiteral("SELECT namemat,edizm,price,nummat FROM ") + table +
                                     QStringLiteral(" ORDER BY numpos")))
            out << r.join(u'|');
        return out;
    }
    QStringList ids(const QString& table)
    {
        QStringList out;
        for (const auto& r : db.rows(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" ORDER BY numpos")))
            out << r.value(0);
        return out;
    }
};

// A small sheet: group 1 with a sub-group, group 2 and group 10.
inline QVector<QStringList> sampleSheet()
{
    return {
        {"Сухие смеси", "", "", "1"},
        {"Штукатурка", "мешок", "450", "1-1"},
        {"Шпаклёвки", "пв", "", "1-1"},
        {"Финишная", "мешок", "520,50", "1-1-1"},
        {"Краски", "", "", "2"},
        {"Эмаль", "л", "300", "2-1"},
        {"Группа 10", "", "", "10"},
        {"Раствор 50%", "м3", "3200", "10-1"},
        {"Раствор 500", "м3", "3300", "10-2"},
    };
}
