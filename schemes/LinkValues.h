#pragma once
#include "schemes/SchemeCalc.h"

#include <QString>
#include <QVector>
#include <array>

// The values the scheme link panel beside the estimate grid offers for one scheme or for all.
namespace vort::schemes {

// One line of a scheme's electrics list: name, unit, quantity.
struct TElectroLine {
    QString name, unit;
    long double qty = 0;
};

enum LinkKey {
    LSPola, LSSten, LPPotolka, LPPola, LOtkos, LSOkon, LSGKL, LSCircle,  // "Площади"
    LSSBox, LPBox, LZUBox, LPSBox, LPPBox, LPZUBox,                      // "Коробы"
    LRoset, LSwitch, LSocket, LLine, LLamp, LLight, LBra,                // "Электрика"
    LinkCount
};
// Edit names in key order ("SPola", "SSten", "PPotolka", ...).
const QStringList& linkEditNames();
// Counts are shown as whole numbers, the rest with two decimals.
bool linkIsCount(int key);
QString linkText(int key, long double v);

using TLinkValues = std::array<long double, LinkCount>;

TLinkValues linkValues(const TSchemeTotals& t, const QVector<TElectroLine>& electro);
void addLinkValues(TLinkValues& sum, const TLinkValues& v);

} // namespace vort::schemes
