#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace vort {
class SqlDb;
}

// Table ks2 of the working base: the act data of the KS-2 and KS-3 forms as 24 name/value rows.
// Their order is part of the stored format (the act page reads them back by position).
namespace vort::writers {

// The 24 names in table order.
const QStringList& ks2Names();

// What a new table takes from the main window.
struct TKs2Defaults {
    QString ComboBoxZakaz, ComboBoxPodryad, EditNameWork, ComboBoxObject, documentTotal, SummaWord;
    QDate DateEdit;
};
// The 24 (name, value) rows of a new table.
QVector<QPair<QString, QString>> ks2DefaultRows(const TKs2Defaults& d);

// Inserts the 24 rows in one transaction (the table is made when missing).
void CreateNewKS2(vort::SqlDb& working, const TKs2Defaults& d);
// The values in table order (name, value); empty when the table is missing.
QVector<QPair<QString, QString>> readKs2(vort::SqlDb& working);
// One value by name; empty when the table or the row is missing.
QString ks2Value(vort::SqlDb* working, const QString& name);
// Updates the rows by name in one transaction; rows missing from the table stay missing.
void updateKs2Rows(vort::SqlDb& working, const QVector<QPair<QString, QString>>& rows);

// A stored boolean text: "-1" (and "true", any non-zero number) is true.
bool ks2Bool(const QString& v);
// A stored short date; an invalid date when the text is not one.
QDate ks2Date(const QString& v);

} // namespace vort::writers
