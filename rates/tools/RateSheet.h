#pragma once
#include "workbook/Workbook.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QString>
#include <QVector>

namespace vort {
class IMessageService;
class SqlDb;
} // namespace vort

// Rate lists to and from a workbook in one layout (sheet 0, columns A to E): row 1 the heading
// with the date, row 2 the column headings, then one row per list row, each followed by its
// resources (marker "м" in A; a first resource that is only a material price stands in E of the
// rate's row instead), then an empty row, "Примечание:" and the note.
namespace vort::rates::tools {

QString ratesTemplateFileName();  // "Шаблон Расценки.xlsx"
vort::sheet::Workbook buildRatesTemplate();
// Writes the template into homeDir/Sh when it is missing; true when written. Throws AppError.
bool installRatesTemplate(const QString& homeDir);

struct ExportRate {
    QString number, name, unit, price, rec;
};
// Column F of a brigade sheet carries each rate's key (hidden), so that the sheet's prices come
// back to the rates they were written for, whatever was moved meanwhile.
inline constexpr int kKeyColumn = 5;
struct ExportResource {
    QString name, unit, cena, norma;
};
// What a list export writes: the rows in list order and the resources of each key in id order.
struct RasExportData {
    QVector<ExportRate> rates;
    QHash<QString, QVector<ExportResource>> resources;  // by the trimmed rate key
    bool hasResources = false;                           // the resource table has any row
};
// Reads a local list (price column valuta) and its resource table, the resources in one query.
RasExportData readLocalList(SqlDb& price, const QString& priceTable, const QString& resTable, const QString& valuta);
// Reads only the resources of a table (the server list's local resurs_s).
void readResources(SqlDb& price, const QString& resTable, RasExportData& into);

struct RasExportOptions {
    bool brigade = false;  // the heading says "Для бригады"
    QDate date;
    QString note;          // printed under "Примечание:"
};

// Fills sheet 0 of the workbook (which holds the template). A failure while writing the
// rows is reported once ("Ошибка в модуле \"ExportRasExcel\".", caption "Экспорт расценок") and
// the note is still written; the failure's text is returned (empty when all went well).
QString exportRasExcel(vort::sheet::Workbook& wb, const RasExportData& data, const RasExportOptions& opt,
                       IMessageService& msgs);

// ---- import ----

struct ImportedRate {
    QString code, name, unit, price, rec;
    QString key;          // column F of a brigade sheet: the rate's own key
    QString sheetNumber;  // column A as written
    int sheetRow = 0;     // 1-based, for reports
};
struct ImportedResource {
    QString name, unit, cena, norma, ras;  // a rate's material price has no name
};
struct ImportedList {
    QVector<ImportedRate> rates;
    QVector<ImportedResource> resources;
    // Rows whose price cell holds a value that cannot be read (an error, or a formula neither
    // saved with its result nor computable here): "строка N: name"; their price stays empty.
    QStringList unreadable;
};

// A price cell cleaned: blanks out, "." as ",", then the longest start of digits, "," and (when
// withDash) "-"; a leading minus is kept, and a number in exponent form ("1e5") is written out.
QString cleanPrice(const QString& cell, bool withDash = true);

// Reads the rows of sheet 0 from row 3 on, up to "Примечание" or the last used row; empty rows
// are passed over. Kinds, sub-kinds and rates get codes and keys anew by position; resources
// belong to the row above.
ImportedList parseRasSheet(const vort::sheet::Sheet& s);
// The file read by signature (.xlsx, or .xls for values). Throws AppError naming the file.
ImportedList readRasFile(const QString& path);

// Replaces a local list and its resources in one transaction; a failure leaves both as they were.
void replaceLocalList(SqlDb& price, const QString& priceTable, const QString& resTable, const QString& valuta,
                      const ImportedList& list);
// The brigade import: only `link` of price1, one transaction. A sheet row goes to the rate whose
// key is in its column F and whose name is the row's; a row without a key to the one rate of the
// same number and name. A row that finds no rate so changes nothing and is listed.
struct BrigadeImport {
    int changed = 0;
    QStringList unmatched;  // "строка N: name"
};
BrigadeImport updateBrigadePrices(SqlDb& price, const ImportedList& list);
// Empties a resource table in one transaction (the server list's resurs_s after its import).
void clearResources(SqlDb& price, const QString& resTable);

} // namespace vort::rates::tools
