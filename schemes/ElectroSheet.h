#pragma once
#include "schemes/LinkValues.h"
#include "schemes/SchemeStore.h"

#include <QString>
#include <QVector>

namespace vort::sheet {
class Workbook;
}

// The electrics list workbook: every scheme's list side by side in pairs, the customer line on
// top and, for two schemes or more, a grand total per item.
namespace vort::schemes {

struct TElectroList {
    QString name;                  // the scheme's name
    QVector<TElectroLine> lines;   // its list as the frame shows it
};

// The lists of the given schemes, in their order (ElectroCalc of each).
QVector<TElectroList> electroLists(const QVector<TScheme>& schemes);

// "Список электрики " + the first document tab's caption + ".xlsx" in the given folder.
QString electroListFile(const QString& folder, const QString& tabCaption);

// ListElectroXLS without the file: column widths, the scheme blocks, the customer line (customer
// followed by ", " + object, or a blank without one) and the "Итого" block.
vort::sheet::Workbook electroWorkbook(const QVector<TElectroList>& schemes, const QString& customer,
                                      const QString& object);

} // namespace vort::schemes
