#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

class TDocGrid;

// Bulk replacement in document rows: the rows the rate control found (same rate code, other name,
// unit or price) and the edited row's values carried into the ticked ones.
namespace vort::estimate::tools {

// rbAll, rbNameWork, rbEdizm, rbPrice
enum class TJournalField { All, NameWork, Edizm, Price };

// The edited row's values: edNumRas, edNameRas, edEdizm, edPrice.
struct TJournalEdits {
    QString numRas, nameRas, edizm, price;
};

// One listed row: columns 0-6 of the document row as they were listed, and how to find it again.
struct TJournalRow {
    QStringList cells;  // "№" ... "Сумма"
    QString workId;     // column 8 (idwork); may be empty for rows typed by hand
    int gridRow = -1;   // where it stood when listed
    bool ticked = true;
};

struct TJournalList {
    TJournalEdits edits;
    QVector<TJournalRow> rows;
};

// The list for an edit of row n: the row's code, name, unit and price and the given rows.
TJournalList journalFor(const TDocGrid& g, int n, const QVector<int>& rows);

// edPrice as written into a row: a whole number without decimals, else the text as shown.
QString journalPriceText(const QString& edPrice);

// Where a listed row stands now: the row with its work id (or, without one, the row it was
// listed as, looked for from its old place) whose code, name, unit, quantity and price are still
// those listed; -1 when it was deleted or changed since.
int locateListedRow(const TDocGrid& g, const TJournalRow& row);

// "Заменить": writes the chosen fields into the ticked rows (and, for "Все", every listed row's
// sum anew from its quantity and price). Rows that cannot be found as listed are skipped.
// Returns the grid rows written.
QVector<int> replaceInRows(TDocGrid& g, const QVector<TJournalRow>& rows, TJournalField field, const TJournalEdits& e);

} // namespace vort::estimate::tools
