/*
 * Turns the typed sizes of a scheme into areas, perimeters and running metres. calcScheme runs
 * SpolaCalc for floor and ceiling, then SStenCalc for walls, doors and windows; each writes its
 * own fields of the shared totals, and neither reads the other's. Inside each the order counts,
 * since wall boxes feed the reveals and the corrected window area is taken off the walls.
 */
#include "schemes/SchemeCalc.h"

#include "platform/NumText.h"

#include <cmath>
#include <numbers>

namespace vort::schemes {

namespace {

using LD = long double;

LD num(const QString& s) { return numtext::toNum(s, 0.0L); }
LD shown(LD v) { return numtext::roundTo(v, 2); }

// v as shown, then its manual correction, shown again.
LD corrected(LD v, const TCorrection& c) {
    // Rounds before and after the correction: 12.344 with "-" and "2" becomes 12.34, then 10.34. A
    // sign other than "+" subtracts.
    v = shown(v);
    const LD k = num(c.value);
    return shown(c.sign == QLatin1String("+") ? v + k : v - k);
}

// Walls are numbered from 1 here; a number outside the list gives 0, so rooms with fewer walls
// need no check by the caller.
LD wallLen(const TScheme& s, int n) { return n >= 1 && n <= s.walls.size() ? num(s.walls[n - 1].length) : 0; }
LD wallHeight(const TScheme& s, int n) { return n >= 1 && n <= s.walls.size() ? num(s.walls[n - 1].height) : 0; }

} // namespace

long double TSchemeTotals::value(int key) const {
    switch (key) {
    case CSPola: return SPola;
    case CSSten: return SSten;
    case CPmPotolok: return PmPotolok;
    case CPmPola: return PmPola;
    case COtkos: return Otkos;
    case CSOkon: return SOkon;
    case CSGKL: return SGKL;
    case CZug: return Zug;
    case CPZug: return PZug;
    default: return 0;
    }
}

void SpolaCalc(const TScheme& s, TSchemeTotals& t) {
    t.SPK = {};
    t.PPK = {};
    t.SCircle = t.PMCircle = 0;

    LD p0 = 0;
    for (const TWall& w : s.walls)
        p0 = shown(p0 + num(w.length));

    const LD l1 = wallLen(s, 1), l2 = wallLen(s, 2), l3 = wallLen(s, 3), l4 = wallLen(s, 4);
    LD floor = 0;
    // Averages opposite walls: lengths 4, 3, 6, 3 give 5 * 3 = 15. One zero length or another wall
    // count leaves the floor at 0 before correction.
    if (s.wallCount == 4 && l1 != 0 && l2 != 0 && l3 != 0 && l4 != 0)
        floor = ((l1 + l3) / 2) * ((l2 + l4) / 2);
    t.SPola = corrected(floor, s.corr[CSPola]);
    t.PmPotolok = corrected(p0, s.corr[CPmPotolok]);

    LD doors = 0;
    for (const TWall& w : s.walls)
        for (const TDoor& d : w.doors)
            doors += num(d.width);
    t.PmPola = corrected(p0 - doors, s.corr[CPmPola]);

    if (s.hasCeilBoxes()) {
        std::array<LD, 4> b{};
        for (int n = 0; n < 4; ++n)
            b[n] = s.ceilBoxRow[n] ? num(s.ceil[n].width) : 0;
        // Neighbours of each ceiling box along the room's perimeter.
        static const int nb[4][2] = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
        for (int n = 0; n < 4; ++n) {
            const LD l = wallLen(s, n + 1);
            if (l > 0 && b[n] > 0) {
                // The inner edge of a ceiling box is its wall less the widths of both neighbours,
                // and its area is a trapezoid. Wall 4 with three widths of 0.5 gives r = 3 and (4
                // + 3) / 2 * 0.5 = 1.75.
                const LD r = l - (b[nb[n][0]] + b[nb[n][1]]);
                t.PPK[n] = shown(r);
                t.SPK[n] = shown(((l + r) / 2) * b[n]);
            }
        }
    }
    const LD d = s.circleRow ? num(s.circle.width) : 0;
    if (d > 0) {
        t.SCircle = shown(std::numbers::pi_v<LD> * (d / 2) * (d / 2));
        t.PMCircle = shown(std::numbers::pi_v<LD> * d);
    }
    t.PZug = corrected(t.PPK[0] + t.PPK[1] + t.PPK[2] + t.PPK[3] + t.PMCircle, s.corr[CPZug]);
}

void SStenCalc(const TScheme& s, TSchemeTotals& t) {
    // Doors. A balcony door gives its height to the window of its own wall.
    LD area = 0, rd = 0;
    QVector<LD> balconyH(s.walls.size(), 0);
    for (int j = 0; j < s.walls.size(); ++j)
        for (const TDoor& d : s.walls[j].doors) {
            const LD w = num(d.width), h = num(d.height);
            area += w * h;
            if (d.otkos) {
                rd += w + 2 * h;
                if (d.bblock) {
                    // Next to the window the door has one free side: 0.8 by 2.1 counts 5.0 alone
                    // and 2.9 in a balcony block. The height is kept for the window loop, so doors
                    // must be handled first.
                    rd -= h;
                    balconyH[j] = h;
                }
            }
        }

    // Wall boxes; a box without its row, or switched off, counts nothing (its sizes stay stored
    // for when it is switched on again).
    t.Pk = {};
    t.Sk = {};
    LD z = 0, rk = 0;
    for (int n = 0; n < 4; ++n) {
        if (!s.wallBoxRow[n] || !s.boxes[n].on)
            continue;
        const TWallBox& b = s.boxes[n];
        const LD a = num(b.a), bb = num(b.b), h = wallHeight(s, n + 1);
        t.Sk[n] = shown(a * bb);
        if (a > 0 || bb > 0)
            z += h;
        // A combo of 0 means the side counts in running metres. With both sides so, Pk is twice
        // the wall height, while z above takes the height once per box.
        if (a > 0 && b.comboA == 0)
            t.Pk[n] = shown(h);
        if (bb > 0 && b.comboB == 0)
            t.Pk[n] = shown(t.Pk[n] + h);
        rk += t.Pk[n];
    }
    t.Zug = corrected(z, s.corr[CZug]);

    // Windows. Sill and balcony lines are part of the window's reveals and count only with them.
    LD okna = 0, rw = 0;
    for (int j = 0; j < s.walls.size(); ++j)
        for (const TWindow& w : s.walls[j].windows) {
            const LD ww = num(w.width), wh = num(w.height);
            okna = shown(okna + ww * wh);
            if (w.otkos) {
                // A 1.5 by 1.4 window gives 5.8, or 4.3 with a sill. With a 2.1 high balcony door
                // its two sides are replaced by that height: 4.3 + 2.1 - 2.8 = 3.6.
                rw += 2 * ww + 2 * wh;
                if (w.sill)
                    rw -= ww;
                if (w.bblock)
                    rw += balconyH[j] - 2 * wh;
            }
        }
    t.SOkon = corrected(okna, s.corr[CSOkon]);
    t.Otkos = corrected(rd + rw + rk, s.corr[COtkos]);

    // Wall area: box sides counted as running metres come off the walls they stand against.
    auto side = [&](int box, bool a) -> LD {
        if (!s.wallBoxRow[box - 1] || !s.boxes[box - 1].on)
            return 0;
        const TWallBox& b = s.boxes[box - 1];
        const LD v = num(a ? b.a : b.b);
        return v > 0 && (a ? b.comboA : b.comboB) == 0 ? v : 0;
    };
    const LD h1 = wallHeight(s, 1);
    LD sten = 0;
    for (int i = 0; i < s.walls.size(); ++i) {
        LD l = num(s.walls[i].length);
        // Each box stands in a corner: side a lies on wall 1 or 3, side b on wall 2 or 4. Box 1
        // thus shortens wall 1 by a and wall 2 by b.
        switch (i) {
        case 0: l -= side(1, true) + side(4, true); break;
        case 1: l -= side(1, false) + side(2, false); break;
        case 2: l -= side(2, true) + side(3, true); break;
        case 3: l -= side(3, false) + side(4, false); break;
        default: break;
        }
        // A wall whose height was never typed takes the room height.
        const LD h = s.walls[i].height == QLatin1String("0") ? h1 : num(s.walls[i].height);
        sten = shown(sten + l * h);
    }
    // Takes off the window area after its manual correction, so correcting SOkon also moves SSten.
    t.SSten = corrected(sten - t.SOkon - area, s.corr[CSSten]);
    t.SGKL = 0;
}

TSchemeTotals calcScheme(const TScheme& s) {
    TSchemeTotals t;
    SpolaCalc(s, t);
    SStenCalc(s, t);
    return t;
}

} // namespace vort::schemes
