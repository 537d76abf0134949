/*
 * Gives a test two fresh database files in a temporary directory: the constructor opens them and
 * creates the tables, and the helpers insert single rows. Working-base rows go through koef and
 * material, price-base rows through resource. Numbers are passed and stored as text, so a test can
 * write them with a decimal comma.
 */
#pragma once
#include "platform/Sql.h"
#include "platform/tests/TestSupport.h"

#include <QString>

// Small working base and price base built in code with the program's own table layouts.
struct DocBases {
    // Declared first and so destroyed last: both database objects are gone before the directory
    // object is.
    vort::test::TempDir dir;
    vort::SqlDb smeta;
    vort::SqlDb price;

    DocBases()
    {
        smeta.open(dir.file(QStringLiteral("smeta.db")));
        price.open(dir.file(QStringLiteral("price.db")));
        smeta.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS koef (id INTEGER PRIMARY KEY AUTOINCREMENT, rows TEXT, checked TEXT, "
            "title TEXT, value TEXT, type TEXT, actionn TEXT, radio TEXT, CheckBox TEXT, SpinBox TEXT, "
            "ComboBox TEXT, EditComment TEXT, CornerButton TEXT, comment TEXT, NumOrProc TEXT);"));
        smeta.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS materials (_id INTEGER PRIMARY KEY AUTOINCREMENT, edras TEXT, "
            "namemat TEXT, edizm TEXT, kolvo TEXT, price TEXT, summa TEXT, note TEXT, reserve TEXT, "
            "numpos INTEGER);"));
        for (const char* t : {"resurs1", "resurs2"})
            price.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "name TEXT, edizm TEXT, cena TEXT, ras TEXT, val TEXT, koef TEXT, "
                                      "norma TEXT);")
                           .arg(QString::fromLatin1(t)));
    }

    // The argument order differs from the column order below: checked is the last argument but the
    // first column.
    void koef(const QString& title, const QString& value, const QString& type, const QString& actionn,
              const QString& numOrProc = QStringLiteral("proc"), const QString& radio = {},
              const QString& checked = QStringLiteral("-1"))
    {
        smeta.exec(QStringLiteral("INSERT INTO koef (checked, title, value, type, actionn, NumOrProc, radio) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {checked, title, value, type, actionn, numOrProc, radio});
    }
    // Columns not named here, such as edizm and summa, stay NULL.
    void material(const QString& name, const QString& kolvo, const QString& price,
                  const QString& note = {})
    {
        smeta.exec(QStringLiteral("INSERT INTO materials (namemat, kolvo, price, note) VALUES (?, ?, ?, ?)"),
                   {name, kolvo, price, note});
    }
    // A table name cannot be a bound parameter, so it goes into the SQL text, while the values are
    // bound. table must be one of the two created above, and the unit is fixed.
    void resource(const QString& table, const QString& ras, const QString& name, const QString& norma,
                  const QString& cena = QStringLiteral("10"))
    {
        price.exec(QStringLiteral("INSERT INTO %1 (name, edizm, cena, ras, norma) VALUES (?, ?, ?, ?, ?)").arg(table),
                   {name, QStringLiteral("кг"), cena, ras, norma});
    }
};
