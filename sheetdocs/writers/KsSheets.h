#pragma once
#include "sheetdocs/writers/ExportInputs.h"

#include <QString>
#include <QVector>

// The head and rows of the unified act forms KS-2 (kind 2) and KS-3 (kind 3). The rows after the
// table (coefficients, VAT, materials, signatures of the tail) are the estimate writer's tail,
// which continues from what these writers hand over.
namespace vort::writers {

class TSheetTarget;

struct TKsHandOver {
    int currentRow = 0;           // KS-3: the section counter
    QString workRef, matRef;      // the work total and the materials base (layout 3)
    QString customerText;         // the address of the works
    QString tableTotalCell;       // KS-2: the table's grand total; KS-3: the total with VAT
};

// Fill sheet 0 of the form and put the cell references into fx.MemoRoom and fx.MemoRazdel.
// Throw AppError on a failure (a row number that is not an integer, a number that is not one).
TKsHandOver writeKs2Sheet(TSheetTarget& fx, const TExportSources& src);
TKsHandOver writeKs3Sheet(TSheetTarget& fx, const TExportSources& src);

// The KS-2's contract value line: the figure of the form's total (totalRef) and the words.
void writeKs2AmountLine(TSheetTarget& fx, const QString& totalRef, const QString& words);

// The total shared out in whole kopecks in proportion to the weights (a negative weight counts as
// none; with no weight at all, in equal parts): the shares add up to the total rounded to kopecks.
QVector<long double> shareOut(long double total, const QVector<long double>& weights);
// Layout 3: the KS-2 head rebuilt into the full heading, with a column for the material part.
void EditStroyKoopKS2(TSheetTarget& fx, const TExportSources& src);

// The party lines of both forms: the name, then the directory's details.
QString ksCustomerLine(const TExportSources& src);
QString ksContractorLine(const TExportSources& src, bool* fromRequisite = nullptr);
// " в т. ч. НДС 20%" with the rate of the ticked VAT coefficient; empty when none is ticked.
QString ksVatWords(const TExportSources& src);

} // namespace vort::writers
