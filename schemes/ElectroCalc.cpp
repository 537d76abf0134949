/*
 * Turns the device lines on a scheme's walls into a list of pieces and metres of cable.
 * ElectroCalc walks the walls in order and hands each device line to addRow, which adds to one
 * shared Tally; the list is built only after the last line is in. Wall order matters, because the
 * route to a device runs over its own wall and those before it. Device names are compared as exact
 * text, so a plain line with another spelling adds no device and no cable.
 */
#include "schemes/ElectroCalc.h"

#include "platform/NumText.h"

#include <algorithm>
#include <optional>

namespace vort::schemes {

namespace {

// ElectroCalc's cables array is indexed by these values, so a new type goes before CableCount and
// needs its caption at the same position there.
enum Cable { C3x25, C2x15, C3x15, C4x15, CUTP, CRG6, CableCount };

// Running sums for the whole scheme. sw is indexed by keys minus one and frames by places minus
// one, so a three-place frame is frames[2].
struct Tally {
    long double roset = 0, internet = 0, tv = 0;
    std::array<long double, 3> sw{};
    std::array<long double, 5> frames{};
    long double lamp = 0, light = 0, bra = 0;
    std::array<long double, CableCount> cable{};
};

// Wall sizes as the electrics editors show them: two decimals, an unreadable text as 0.
long double shown(const QString& text) { return numtext::roundTo(numtext::toNum(text, 0), 2); }

// One device line of wall n (from 1).
void addRow(const TScheme& s, int n, const TDevice& r, Tally& t) {
    // A count that is not a whole number, such as the empty one of a freshly picked socket, drops
    // the line before it can add a frame, a device or cable.
    bool ok = false;
    const long double q = r.count.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    // Only the first character is read: "3 места" gives 3. An empty text leaves 0, which makes the
    // p * q sums below zero for that line.
    int p = 0;
    if (!r.places.isEmpty() && r.places.at(0).isDigit())
        p = r.places.at(0).digitValue();
    if (p >= 1 && p <= 5)
        t.frames[p - 1] += q;

    const QString& kind = r.name;
    // route and rise index s.walls without a check of their own, so they may run only when this is
    // true.
    const bool hasWall = n >= 1 && n <= s.walls.size();
    // Walls 1..n each add 1,5 m and half their length to the route.
    auto route = [&](long double perWall) {
        // With walls of 4 m and 3 m, n = 2 and perWall = 1 this gives (1,5 + 2) + (1,5 + 1,5) =
        // 6,5 m.
        long double sum = 0;
        for (int j = 0; j < n; ++j)
            sum += perWall * (1.5L + shown(s.walls[j].length) / 2);
        return sum;
    };
    // Rise from the device to the ceiling with 0,3 m spare; only the kinds whose rule uses the
    // height read it, so lights made without one still count.
    auto rise = [&]() -> std::optional<long double> {
        const std::optional<long double> h = numtext::parse(r.height);
        if (!h)
            return std::nullopt;
        // A device set above the ceiling (a height typed in centimetres) needs no rise, not a
        // negative one that would eat the rest of the line's cable.
        return std::max(0.0L, shown(s.walls[n - 1].height) - *h + 0.3L);
    };
    auto cableWithRise = [&](int c, bool withRoute) {
        if (!hasWall)
            return;
        const auto up = rise();
        if (!up)
            return;
        // One run per line, whatever its count. A socket at 0,30 on a first wall 4 m long and 2,70
        // m high takes 2,7 - 0,3 + 0,3 = 2,7 m up and 1,5 + 2 = 3,5 m along, 6,2 m in all.
        t.cable[c] += *up + (withRoute ? route(1) : 0);
    };

    if (!r.block.isEmpty()) {
        // A composed block: parts after "Блок " separated by "-".
        QString part;
        // part is compared after each added character, so "В" alone matches nothing and "В1" does.
        // A repeated code counts again: "Р-Р" gives two sockets per block.
        for (int i = 5; i < kind.size(); ++i) {
            if (kind.at(i) == QLatin1Char('-')) {
                part.clear();
                continue;
            }
            part += kind.at(i);
            if (part == QStringLiteral("Р"))
                t.roset += q;
            else if (part == QStringLiteral("И"))
                t.internet += q;
            else if (part == QStringLiteral("Т"))
                t.tv += q;
            else if (part == QStringLiteral("В1"))
                t.sw[0] += q;
            else if (part == QStringLiteral("В2"))
                t.sw[1] += q;
            else if (part == QStringLiteral("В3"))
                t.sw[2] += q;
        }
        if (!hasWall)
            return;
        const auto up = rise();
        if (!up)
            return;
        // Unlike the pieces, cable is added once per kind of device in the block: "Р-Р-В1" takes
        // one full run of C3x25 and one rise of C2x15.
        const QString parts = kind.mid(5);
        auto has = [&](const QString& code) { return parts.contains(code); };
        const long double full = *up + route(1);
        if (has(QStringLiteral("Р")))
            t.cable[C3x25] += full;
        if (has(QStringLiteral("И")))
            t.cable[CUTP] += full;
        if (has(QStringLiteral("Т")))
            t.cable[CRG6] += full;
        if (has(QStringLiteral("В1")))
            t.cable[C2x15] += *up;
        if (has(QStringLiteral("В2")))
            t.cable[C3x15] += *up;
        if (has(QStringLiteral("В3")))
            t.cable[C4x15] += *up;
        return;
    }

    if (kind == QStringLiteral("Розетка ~220В")) {
        // Count 2 with "3 места" means two frames of three sockets, hence 6 pieces.
        t.roset += p * q;
        cableWithRise(C3x25, true);
    } else if (kind == QLatin1String("Internet")) {
        t.internet += p * q;
        cableWithRise(CUTP, true);
    } else if (kind == QLatin1String("TV")) {
        t.tv += p * q;
        cableWithRise(CRG6, true);
    } else if (kind == QStringLiteral("Выключатель")) {
        t.sw[0] += p * q;
        cableWithRise(C2x15, false);
    } else if (kind == QStringLiteral("Выключатель 2-х кл.")) {
        t.sw[1] += p * q;
        cableWithRise(C3x15, false);
    } else if (kind == QStringLiteral("Выключатель 3-х кл.")) {
        t.sw[2] += p * q;
        cableWithRise(C4x15, false);
    } else if (kind == QStringLiteral("Потолочный светильник")) {
        // Each lamp takes half the length of its own wall and needs no height: three lamps on a 4
        // m wall make 6 m.
        t.lamp += q;
        if (hasWall)
            t.cable[C2x15] += q * shown(s.walls[n - 1].length) / 2;
    } else if (kind == QStringLiteral("Люстра")) {
        t.light += q;
        if (hasWall)
            t.cable[C4x15] += shown(s.walls[n - 1].length);
    } else if (kind == QStringLiteral("Бра")) {
        t.bra += q;
        if (!hasWall)
            return;
        const auto up = rise();
        if (!up)
            return;
        // Every wall light has its own rise, but the lights of one line share a single route.
        t.cable[C3x15] += q * *up + route(1);
    } else if (kind == QStringLiteral("Кондиционер")) {
        // The count stands in for perWall, so each unit gets a route of its own; the height is not
        // read.
        if (hasWall)
            t.cable[C3x25] += route(q);
    }
}

} // namespace

QVector<TElectroLine> ElectroCalc(const TScheme& s) {
    Tally t;
    for (int w = 0; w < s.walls.size(); ++w)
        for (const TDevice& d : s.walls[w].devices)
            addRow(s, w + 1, d, t);

    QVector<TElectroLine> out;
    const QString pcs = QStringLiteral("шт"), metres = QStringLiteral("м/п");
    auto put = [&](const QString& name, const QString& unit, long double v) {
        if (v > 0)
            out.push_back({name, unit, v});
    };
    put(QStringLiteral("Розетка ~220В"), pcs, t.roset);
    put(QStringLiteral("Internet"), pcs, t.internet);
    put(QStringLiteral("TV"), pcs, t.tv);
    put(QStringLiteral("Выключатель"), pcs, t.sw[0]);
    put(QStringLiteral("Выключатель 2-х кл."), pcs, t.sw[1]);
    put(QStringLiteral("Выключатель 3-х кл."), pcs, t.sw[2]);
    put(QStringLiteral("Подрозетники"), pcs, t.roset + t.internet + t.tv + t.sw[0] + t.sw[1] + t.sw[2]);
    for (int p = 0; p < 5; ++p)
        put(QStringLiteral("Рамка %1-мест.").arg(p + 1), pcs, t.frames[p]);
    put(QStringLiteral("Потолочный свет."), pcs, t.lamp);
    put(QStringLiteral("Люстра"), pcs, t.light);
    put(QStringLiteral("Бра"), pcs, t.bra);
    static const std::array<QString, CableCount> cables{
        QStringLiteral("Кабель 3х2,5"), QStringLiteral("Кабель 2х1,5"), QStringLiteral("Кабель 3х1,5"),
        QStringLiteral("Кабель 4х1,5"), QStringLiteral("Кабель UTP"),   QStringLiteral("Кабель RG-6")};
    // Rounding comes before the zero test in put, so a length that rounds to 0,00 gives no line.
    for (int c = 0; c < CableCount; ++c)
        put(cables[c], metres, numtext::roundTo(t.cable[c], 2));
    return out;
}

} // namespace vort::schemes
