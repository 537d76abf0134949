#pragma once
#include "sheetdocs/writers/ExportInputs.h"
#include "sheetdocs/writers/SheetTarget.h"

#include <QString>
#include <QStringList>

namespace vort {
class IMessageService;
}

namespace vort::writers {

// Placement of the rows that follow the table (coefficients, extras, totals).
enum class TailMode { Standard, Inserted /* the other layouts */, KS2 };

// The writer of the estimate and act sheet: fills sheet 0 of a loaded template from the open
// document. One object per export; the workbook stays with it until the caller writes it.
class TFrameExcel : public TSheetTarget {
public:
    explicit TFrameExcel(vort::sheet::Workbook wb);

    // Fills the sheet. A failure is reported once through msgs ("Ошибка в модуле
    // \"ExportExcel\"." and the failure's text, caption "Экспорт сметы") and the writer returns
    // normally, leaving the sheet as far as it was filled.
    void ExportExcel(const TExportSources& src, vort::IMessageService& msgs);

    // The rows after the table of a KS-2 or KS-3 sheet whose head and rows another
    // writer filled: it hands over the current row and the references of its work total and
    // materials total (and may have put cell references into MemoRoom and MemoRazdel). Failures
    // are reported as by ExportExcel.
    void ExportTailKS(const TExportSources& src, vort::IMessageService& msgs, int currentRow,
                      const QString& workTotalRef, const QString& matBaseRef = {});

    // Stored values written as text because they are not numbers ("«Краска»: норма «0,5 кг»"),
    // named in one warning after the export.
    QStringList textValues;

    // What the last run left, for callers and tests: the cell that holds the document total
    // ("I12"), empty when the writer stopped early; the failure text when it did.
    QString grandTotalCell;
    // KS-2: the cell of the table's "Итого" (the work rows before any coefficient).
    QString tableTotalCell;
    QString failure;

private:
    struct State;
};

// The coefficient row texts: the value goes into formulas as a parsed number in canonical form.
struct TCoefCells {
    QString text, amount, total;
};
// amountCol is "G" (layout 0) or "F" (layouts 1 to 3); n the 1-based row being written.
// Throws AppError when the value is not a number.
TCoefCells coefRowCells(const TSheetKoefRow& k, const QString& X, const QString& amountCol, int n);
// Value of a coefficient in formula form ("1.15"); throws AppError when it is not a number.
QString formulaValue(const QString& stored);

} // namespace vort::writers
