#pragma once
#include "estimate/DocKind.h"
#include "workbook/Workbook.h"

#include <QString>
#include <QStringList>

// The estimate and act templates of the four layouts, built in code so that they can be rebuilt
// and tested. The writer addresses their labels, rows and merges.
namespace vort::writers {

// File names of the templates in the home folder's "Sh" folder, by layout.
QString templateFileName(DocLayout layout);
// The workbook of a layout's template.
vort::sheet::Workbook buildTemplate(DocLayout layout);
// The act-request form opened by "Акт-Заявка", a blank to print.
QString actRequestFileName();
// Writes every template that is missing (and the act-request form) into homeDir + "/Sh"; returns
// the paths written.
// Throws AppError when a file cannot be written.
QStringList installTemplates(const QString& homeDir);

} // namespace vort::writers
