#pragma once
#include "schemes/SchemeStore.h"

#include <array>

// Areas and perimeters of a room scheme. Every total is what the scheme frame shows: rounded to
// two decimals, and a later step reads the rounded value, as the user sees it.
namespace vort::schemes {

struct TSchemeTotals {
    long double SPola = 0, SSten = 0, PmPotolok = 0, PmPola = 0, Otkos = 0, SOkon = 0, SGKL = 0, Zug = 0, PZug = 0;
    std::array<long double, 4> Sk{}, Pk{}, SPK{}, PPK{};  // wall boxes, ceiling boxes
    long double SCircle = 0, PMCircle = 0;

    long double value(int key) const;  // by correction key
};

// Floor and ceiling: floor area, ceiling and floor perimeters, ceiling boxes, circle, ceiling
// protective corners (SpolaCalc).
void SpolaCalc(const TScheme& s, TSchemeTotals& t);
// Walls: doors, wall boxes, windows, reveals, wall area, wall protective corners (SStenCalc).
void SStenCalc(const TScheme& s, TSchemeTotals& t);
// Both.
TSchemeTotals calcScheme(const TScheme& s);

} // namespace vort::schemes
