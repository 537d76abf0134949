#pragma once
#include "workbook/Workbook.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

namespace vort {
class IMessageService;
class SqlDb;
} // namespace vort

// Rate lists to and from a workbook in one layout (sheet 0, columns A to E): row 1 the heading
// with the date, row 2 the column headings, then one row per list row, each followed by its
// named resources (marker "м" in A), then an empty row, "Примечание:" and the note.
namespace vort::rates::tools {

QString ratesTemplateFileName();  // "Шаблон Расценки.xlsx"
vort::sheet::Workbook buildRatesTemplate();
// Writes the template into homeDir/Sh when it is missing; true when written. Throws AppError.
bool installRatesTemplate(const QString& homeDir);

struct ExportRate {
    QString number, name, unit, price, rec;
};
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
};
struct ImportedResource {
    QString name, unit, cena, norma, ras;  // a rate's material price has no name
};
struct ImportedList {
    QVector<ImportedRate> rates;
    QVector<ImportedResource> resources;
};

// A price cell cleaned: blanks out, "." as ",", then the longest start of digits, "," and (when
// withDash) "-".
QString cleanPrice(const QString& cell, bool withDash = true);

// Reads the rows of sheet 0 from row 3 on, up to the first empty row or "Примечание": kinds,
// sub-kinds and rates get codes and keys anew by position; resources belong to the row above.
ImportedList parseRasSheet(const vort::sheet::Sheet& s);
// The file read by signature (.xlsx, or .xls for values). Throws AppError naming the file.
ImportedList readRasFile(const QString& path);

// Replaces a local list and its resources in one transaction; a failure leaves both as they were.
void replaceLocalList(SqlDb& price, const QString& priceTable, const QString& resTable, const QString& valuta,
                      const ImportedList& list);
// The brigade import: only `link` of price1, the i-th rate of the sheet to the row whose key is i;
// one transaction. Returns the rows changed.
int updateBrigadePrices(SqlDb& price, const ImportedList& list);
// Empties a resource table in one transaction (the server list's resurs_s after its import).
void clearResources(SqlDb& price, const QString& resTable);

} // namespace vort::rates::tools
