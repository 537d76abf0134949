#pragma once
#include "workbook/Workbook.h"

#include <QString>

// The unified act forms KS-2 and KS-3, built in code like the other templates. The KS writer fills
// fixed cells of their heads and inserts and deletes rows around their sample lines.
namespace vort::writers {

QString ks2TemplateFileName();  // "Шаблон КС-2.xlsx"
QString ks3TemplateFileName();  // "Шаблон КС-3.xlsx"
vort::sheet::Workbook buildKs2Template();
vort::sheet::Workbook buildKs3Template();

} // namespace vort::writers
