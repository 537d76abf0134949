#pragma once
#include "workbook/Workbook.h"

#include <QString>
#include <optional>

namespace vort {
class IMessageService;
class SqlDb;
namespace writers {
class TFrameExcel;
}
}

// The cash movement report: its template, built in code, and the writer that fills sheet 0 of it
// from the staging tables cash, financial and Cheki of the working base.
namespace vort::cashreport {

QString kassaTemplateFileName();  // "Шаблон Движение.xlsx"
vort::sheet::Workbook buildKassaTemplate();
// Writes the template into Sh of the home folder unless a file of that name is there; true when
// written.
bool installKassaTemplate(const QString& homeDir);

// Sheet rows (0-based) the writer fills: movements start at kFirstMoveRow.
constexpr int kFirstMoveRow = 11;

// The "digits" reading of a total: digits, "," and "-" kept, read as a number; nullopt when the
// text holds no digit.
std::optional<double> digitsOf(const QString& text);

// Fills sheet 0 of the loaded template. A failure is reported once ("Ошибка в модуле
// \"KassaBookExcel\"", caption "Кассовая книга") and what was written stays. Empty or missing
// staging tables leave the template as it is.
void KassaBookExcel(vort::writers::TFrameExcel& fe, vort::SqlDb& working, vort::IMessageService& msgs);

} // namespace vort::cashreport
