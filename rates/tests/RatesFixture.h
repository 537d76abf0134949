/*
 * Gives a test four fresh database files in a temporary directory of its own, built from the
 * statements that schema returns, plus short helpers that insert rates and resources into the
 * price base and read a single value back as text.
 */
#pragma once
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

// Small bases made with the program's own creating statements.
struct RatesBases {
    // Declared ahead of the bases, so it is destroyed after them: members go in reverse order, and
    // the directory outlives the databases opened in it.
    vort::test::TempDir dir;
    vort::SqlDb price, smeta, listmat, cash;

    RatesBases()
    {
        open(price, QStringLiteral("price.db"), schema::price());
        open(smeta, QStringLiteral("smeta.db"), schema::smeta());
        open(listmat, QStringLiteral("listmat.db"), schema::listMat());
        open(cash, QStringLiteral("cashbase.db"), schema::cash());
    }
    void open(vort::SqlDb& db, const QString& name, const QStringList& create)
    {
        db.open(dir.file(name));
        for (const QString& s : create)
            db.exec(s);
    }
    // Rows of a rate table: number, name, unit, price (rub), rec.
    void addRates(const QString& table, const QVector<QStringList>& rows)
    {
        // A row may hold fewer than five values: value() yields an empty string for the rest.
        for (const auto& r : rows)
            price.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (edras,nameras,edizm,rub,rec) values(?,?,?,?,?)"),
                       {r.value(0), r.value(1), r.value(2), r.value(3), r.value(4)});
    }
    void addResource(const QString& table, const QString& ras, const QString& name, const QString& edizm,
                     const QString& cena, const QString& norma)
    {
        // The binding order differs from the parameters: ras comes fourth, after cena.
        price.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (name,edizm,cena,ras,norma) values(?,?,?,?,?)"),
                   {name, edizm, cena, ras, norma});
    }
    QString text(vort::SqlDb& db, const QString& sql, const QVariantList& v = {})
    {
        return db.scalar(sql, v).toString();
    }
};
