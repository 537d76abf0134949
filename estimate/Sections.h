#pragma once
#include "estimate/DocGrid.h"
#include "estimate/DocState.h"

#include <QString>

// Sections, sub-sections and the row commands of the estimate grid, over the document model.
// Commands move the cursor in TDocState (CurDocRow/CurDocCol); the window then recomputes the
// totals and marks the document changed.
namespace vort::estimate {

// Row-kind markers of column 11.
inline const QString KindSection = QStringLiteral("br");
inline const QString KindSectionTotal = QStringLiteral("ir");
inline const QString KindSub = QStringLiteral("bp");
inline const QString KindSubTotal = QStringLiteral("ip");

bool isHeadingOrTotal(const TDocGrid& g, int row);

// The 17 headings of header row 0 and the sub-headings of row 1.
void setHeaderTexts(TDocGrid& g);

// Renumbers every heading and total and sets the add mode (SetNumRazdel).
void SetNumRazdel(TDocGrid& g, TDocState& st);

// Section and sub-section names around the current row; updates the add mode (ViewRoomAndRazdel).
// Returns the text of LabelHelpRazdel.
QString ViewRoomAndRazdel(const TDocGrid& g, TDocState& st);

// "Создать раздел"/"Создать подраздел". schemeName non-empty when called from the scheme panel.
// Returns false when the command cannot apply (nothing changed).
bool ToolAddRazdel(TDocGrid& g, TDocState& st, const QString& schemeName = {});
// "Вставить окончание раздела". Returns false when nothing was done.
bool ToolEndRazdel(TDocGrid& g, TDocState& st);
// "Добавить строку в конец документа": blank row at the end, cursor on its name.
void ToolAddRowDoc(TDocGrid& g, TDocState& st);
// "Вставить строку": blank row at CurDocRow.
void ToolInsertRowDoc(TDocGrid& g, TDocState& st);

// The question asked before deleting rows top..bottom.
struct DeleteQuestion {
    QString text, caption;
};
DeleteQuestion deleteQuestion(const TDocGrid& g, int curRow, int top, int bottom);
// Removes rows top..bottom keeping at least one data row (the only row is cleared instead).
void removeDocRows(TDocGrid& g, int top, int bottom);

// Running numbers of column 0 and the section and sub-section totals (row pass of Calculated1).
// Returns the sum of the work rows.
long double numberRowsAndTotals(TDocGrid& g);

// Document kind change (ComboBox3Change; fromSelect for ComboBox3Select).
void applyDocKind(TDocState& st, bool fromSelect);
// The number word from the date (DateEditChange). format1: "DDMMYYYY", else "YYYYMMDD".
void DateEditChange(TDocState& st, bool format1);
// The toggle "Использовать дату для номера документа": up clears the number word.
void toggleDateNumber(TDocState& st, bool down, bool format1);

} // namespace vort::estimate
