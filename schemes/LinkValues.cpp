/*
 * Flattens one scheme's totals and electrics list into an array indexed by LinkKey, and gives its
 * entries names and text. linkValues fills the array for one scheme, and addLinkValues folds such
 * arrays into a running sum. The name list has to keep the order of the enum, because both are
 * addressed by the same key.
 */
#include "schemes/LinkValues.h"

#include "platform/NumText.h"

namespace vort::schemes {

const QStringList& linkEditNames() {
    static const QStringList n{
        QStringLiteral("SPola"), QStringLiteral("SSten"), QStringLiteral("PPotolka"), QStringLiteral("PPola"),
        QStringLiteral("Otkos"), QStringLiteral("SOkon"), QStringLiteral("SGKL"),     QStringLiteral("SCircle"),
        QStringLiteral("SSBox"), QStringLiteral("PBox"),  QStringLiteral("ZUBox"),    QStringLiteral("PSBox"),
        QStringLiteral("PPBox"), QStringLiteral("PZUBox"), QStringLiteral("Roset"),   QStringLiteral("Switch"),
        QStringLiteral("Socket"), QStringLiteral("Line"), QStringLiteral("Lamp"),     QStringLiteral("Light"),
        QStringLiteral("Bra")};
    return n;
}

// Depends on the enum order: keys from LRoset on are counts, except LLine, the cable quantity,
// which keeps its decimals.
bool linkIsCount(int key) { return key >= LRoset && key != LLine; }

QString linkText(int key, long double v) { return numtext::fmt(v, linkIsCount(key) ? 0 : 2); }

TLinkValues linkValues(const TSchemeTotals& t, const QVector<TElectroLine>& electro) {
    TLinkValues v{};
    v[LSPola] = t.SPola;
    v[LSSten] = t.SSten;
    v[LPPotolka] = t.PmPotolok;
    v[LPPola] = t.PmPola;
    v[LOtkos] = t.Otkos;
    v[LSOkon] = t.SOkon;
    v[LSGKL] = t.SGKL;
    v[LSCircle] = t.SCircle;
    // The totals hold one figure per box, the panel one per kind: PPK of {3, 0, 2.5, 0} gives 5.5.
    for (int n = 0; n < 4; ++n) {
        v[LSSBox] += t.Sk[n];
        v[LPBox] += t.Pk[n];
        v[LPSBox] += t.SPK[n];
        v[LPPBox] += t.PPK[n];
    }
    v[LZUBox] = t.Zug;
    v[LPZUBox] = t.PZug;
    for (const TElectroLine& e : electro) {
        const QString& n = e.name;
        if (n == QStringLiteral("Розетка ~220В") || n == QLatin1String("TV") || n == QLatin1String("Internet"))
            v[LRoset] += e.qty;
        // Switches and cables match by substring, so their variants add up under one key; the
        // other names must match exactly.
        if (n.contains(QStringLiteral("Выключатель")))
            v[LSwitch] += e.qty;
        if (n == QStringLiteral("Подрозетники"))
            v[LSocket] += e.qty;
        if (n.contains(QStringLiteral("Кабель")))
            v[LLine] += e.qty;
        if (n == QStringLiteral("Потолочный свет."))
            v[LLamp] += e.qty;
        if (n == QStringLiteral("Люстра"))
            v[LLight] += e.qty;
        if (n == QStringLiteral("Бра"))
            v[LBra] += e.qty;
    }
    return v;
}

void addLinkValues(TLinkValues& sum, const TLinkValues& v) {
    for (int i = 0; i < LinkCount; ++i)
        sum[i] = numtext::roundTo(sum[i] + v[i], 2);
}

} // namespace vort::schemes
