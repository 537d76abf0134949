#pragma once
#include "workbook/Workbook.h"

#include <QDate>
#include <QString>

namespace vort {
class IMessageService;
class SqlDb;
namespace writers {
class TFrameExcel;
}
}

// The payment invoice sheet: its template, built in code as the usual Russian invoice form, and
// the writer that fills it from table Account of the working base.
namespace vort::invoice {

QString templateFileName();  // "Шаблон Счет на оплату.xlsx"
// The title row of the sheet: "Счет на оплату № 12 от 8 марта 2024г."
QString invoiceTitle(const QString& number, const QDate& date);
vort::sheet::Workbook buildAccountTemplate();
// Writes the template into homeDir + "/Sh" when it is missing; returns true when written.
bool installAccountTemplate(const QString& homeDir);

// Fills sheet 0 of the writer's workbook from Account. A failure is reported once ("Ошибка в
// модуле \"AccountExcelW\".", caption "Счет на оплату") and the sheet stays as far as it was filled.
void AccountExcelW(vort::writers::TFrameExcel& fe, vort::SqlDb& working, vort::IMessageService& msgs);

} // namespace vort::invoice
