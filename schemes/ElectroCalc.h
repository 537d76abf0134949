#pragma once
#include "schemes/LinkValues.h"
#include "schemes/SchemeStore.h"

#include <QVector>

// The electrics takeoff of a scheme: devices, back boxes, frames by places, lights and cable
// lengths by cable type, from the scheme's device lines and its wall sizes.
namespace vort::schemes {

// Lines in their fixed order, only those above zero; counts are whole, cables in metres rounded to
// two decimals as the list shows them. A scheme without device lines gives an empty list.
QVector<TElectroLine> ElectroCalc(const TScheme& s);

} // namespace vort::schemes
