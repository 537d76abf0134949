/*
 * Gives the sale tests three real SQLite files in a temporary folder, with helpers to fill them
 * and read them back as text. A test adds a stock row and a material, passes the returned keys to
 * saleOf, and compares single values or a whole snapshot afterwards. The connections stay open
 * during the sale, which attaches the same files by path.
 */
#pragma once
#include "dbstore/Schema.h"
#include "platform/Sql.h"
#include "estimate/materials/StockSale.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

// The three bases a sale touches, made with the program's own creating statements.
struct SaleBases {
    // Declared before the bases, so that the connections are destroyed before the folder object.
    vort::test::TempDir dir;
    vort::SqlDb smeta, listmat, cash;

    SaleBases()
    {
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

    QString addStock(const QString& name, const QString& kolvo, const QString& price, const QString& sale = {})
    {
        // summa is an empty text rather than NULL: in SQL joining with NULL gives NULL, and a row
        // that is still there would read like a deleted one.
        listmat.exec(QStringLiteral("INSERT INTO storage (namemat,edizm,kolvo,price,sale,summa) values(?,'кг',?,?,?,'')"),
                     {name, kolvo, price, sale});
        return QString::number(listmat.lastInsertId());
    }
    QString addMaterial(const QString& name, const QString& note = {}, const QString& kolvo = {})
    {
        // The position is 1 for every row added here; price, summa and edras are not given.
        smeta.exec(QStringLiteral("INSERT INTO materials (numpos,namemat,edizm,kolvo,note) values(1,?,'кг',?,?)"),
                   {name, kolvo, note});
        return QString::number(smeta.lastInsertId());
    }
    QString text(vort::SqlDb& db, const QString& sql, const QVariantList& v = {})
    {
        return db.scalar(sql, v).toString();
    }
    // Every table the sale writes, as text, to tell "nothing changed".
    QString snapshot()
    {
        auto all = [](vort::SqlDb& db, const QString& sql) {
            QStringList out;
            for (const auto& r : db.rows(sql))
                out << r.join(u'|');
            return out.join(u';');
        };
        // The fixed order makes equal contents give equal text.
        return all(listmat, "SELECT * FROM storage ORDER BY id") + "#" + all(cash, "SELECT * FROM storage ORDER BY id") +
               "#" + all(smeta, "SELECT * FROM materials ORDER BY _id");
    }
};

// A sale of qty from a stock row into a materials row, for the main window's customer and object.
inline vort::materials::SaleInput saleOf(const QString& stockId, const QString& materialId, const QString& qty)
{
    // The quotes in the customer and the one-digit day and month are there to show up in the
    // stored forms: backticks, "07.03.2026", month "3" and key "20260307".
    return {stockId, materialId, QStringLiteral("1"), qty, QStringLiteral("ООО \"Дом\""), QStringLiteral("Кв. 5"),
            QDate(2026, 3, 7)};
}
