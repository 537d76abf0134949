#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

namespace vort {
class SqlDb;
}

// Table ks2 of the working base: the act data of the KS-2 and KS-3 forms as 24 name/value rows.
// Their order is part of the stored format (the act page reads them back by position).
namespace vort::writers {

// The act data as the table keeps it, one stored text per row.
struct TKs2Record {
    QString customer, customerAddress, customerPhone, customerFax;
    QString contractor, contractorAddress, contractorPhone, contractorEmail;
    QString heading;  // "Наименование стройки" (no-break space) or "Основание"
    QString workName, workAddress, object;
    QString contractNumber, contractDate, estimateTotal;
    QString handedOverBy, handedOverPosition, acceptedBy, acceptedPosition;
    QString flatNumber, periodFrom, periodTo;
    QString forOrganisations;  // "-1": organisations sign; "0": private owners
    QString amountInWords;
};

// One row of the table: the name it is stored under and the field that holds its value.
struct TKs2Column {
    QString name;
    QString TKs2Record::*field;
};
// The rows in table order.
const std::array<TKs2Column, 24>& ks2Columns();
// Position of a field's row in the table.
int ks2Position(QString TKs2Record::*field);

// What a new table takes from the main window.
struct TKs2Defaults {
    QString customer, contractor, workName, object, documentTotal, amountInWords;
    QDate date;
};
TKs2Record ks2Defaults(const TKs2Defaults& d);
// The 24 (name, value) rows of a record, in table order.
QVector<QPair<QString, QString>> ks2Rows(const TKs2Record& r);

// Inserts the 24 rows in one transaction (the table is made when missing).
void CreateNewKS2(vort::SqlDb& working, const TKs2Defaults& d);
// The values in table order (name, value); empty when the table is missing.
QVector<QPair<QString, QString>> readKs2(vort::SqlDb& working);
// The record read by position; the fields of rows the table lacks stay empty.
TKs2Record ks2Record(const QVector<QPair<QString, QString>>& rows);
// One value by its row's name; empty when the table or the row is missing.
QString ks2Value(vort::SqlDb* working, QString TKs2Record::*field);
// Updates the rows by name in one transaction; rows missing from the table stay missing.
void updateKs2Rows(vort::SqlDb& working, const QVector<QPair<QString, QString>>& rows);
void updateKs2(vort::SqlDb& working, const TKs2Record& r);

// A stored boolean text: "-1" (and "true", any non-zero number) is true.
bool ks2Bool(const QString& v);
// A stored short date; an invalid date when the text is not one.
QDate ks2Date(const QString& v);

} // namespace vort::writers
