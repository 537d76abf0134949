/*
 * Searches for quantities that bring a document total up to a requested sum: a proportional pass
 * over the eligible rows, then a search on the single row with the largest quantity. The total
 * comes from a callback, so a trial writes a quantity into the result and asks for the total
 * again. The thread class runs this search on its own members and shares one atomic flag with it,
 * which stops the search early.
 */
#include "estimate/tools/SummaFit.h"

#include "platform/NumText.h"

#include <cmath>

namespace vort::estimate::tools {

using numtext::roundTo;

// A blank line in the list matches items whose unit is blank, since both sides are trimmed.
bool unitExcluded(const QString& unit, const QStringList& lines) {
    const QString u = unit.trimmed();
    for (const QString& l : lines)
        if (l.trimmed() == u)
            return true;
    return false;
}

namespace {

bool workScalable(const TFitItem& w, const TFitInput& in) {
    return w.qty > 0 && w.price > 0 && !unitExcluded(w.unit, in.ignoreWorks);
}

// Unlike works, a zero quantity or price passes here as long as its text was present.
bool matScalable(const TFitItem& m, const TFitInput& in) {
    return m.hasQty && m.hasPrice && !m.customer && !unitExcluded(m.unit, in.ignoreMaterials);
}

// The row with the largest quantity among those that qualify (the first on ties); -1 when none.
int largest(const QVector<long double>& qty, const std::function<bool(int)>& ok) {
    int best = -1;
    for (int i = 0; i < qty.size(); ++i)
        if (ok(i) && (best < 0 || qty[i] > qty[best]))
            best = i;
    return best;
}

} // namespace

// The result starts as a copy of the input quantities, so rows that are not fitted keep their
// values on every return path.
TFitResult FitSum(const TFitInput& in, const TFitTotal& total, const std::function<void(int, int)>& progress,
                  const std::atomic<bool>* cancel) {
    TFitResult r;
    for (const TFitItem& w : in.works)
        r.workQty << w.qty;
    for (const TFitItem& m : in.materials)
        r.matQty << m.qty;
    if (!in.fitWorks && !in.fitMaterials) {
        r.status = TFitResult::NothingTicked;
        r.caption = QStringLiteral("Отмена операции");
        r.message = QStringLiteral("Выберите работу или/и материалы");
        return r;
    }
    const long double S = roundTo(in.wanted, 2);
    long double T = roundTo(total(r.workQty, r.matQty), 2);
    r.total = T;
    if (S <= T) {
        r.status = S < T ? TFitResult::WantedBelow : TFitResult::WantedEqual;
        r.caption = QStringLiteral("Предупреждение");
        r.message = S < T ? QStringLiteral("Желаемая сумма меньше сметной") : QStringLiteral("Желаемая сумма равна сметной");
        return r;
    }
    // With 1200 wanted and 1000 now, k is 1.2 and a quantity of 2.55 becomes 3.06. Excluded or
    // unticked rows do not grow, so the total can still fall short after this pass.
    const long double k = S / T;
    const int maxSteps = int(in.works.size() + in.materials.size()) + 100;
    int pos = 0;
    auto step = [&](int n = 1) {
        pos = std::min(pos + n, maxSteps);
        if (progress)
            progress(pos, maxSteps);
    };
    auto cancelled = [&] { return cancel && cancel->load(); };

    if (in.fitMaterials)
        for (int i = 0; i < in.materials.size(); ++i)
            if (matScalable(in.materials[i], in))
                r.matQty[i] = roundTo(in.materials[i].qty * k, 2);
    step(int(in.materials.size()));
    if (in.fitWorks)
        for (int i = 0; i < in.works.size(); ++i)
            if (workScalable(in.works[i], in))
                r.workQty[i] = roundTo(in.works[i].qty * k, 2);
    step(int(in.works.size()));
    if (cancelled()) {
        r.status = TFitResult::Cancelled;
        return r;
    }

    // The row the remaining difference goes to: materials when they are fitted, else works.
    QVector<long double>* qty = nullptr;
    int row = -1;
    if (in.fitMaterials) {
        // A row priced at zero cannot move the total, so it is barred here though scaling accepts
        // it.
        row = largest(r.matQty, [&](int i) { return matScalable(in.materials[i], in) && in.materials[i].price > 0; });
        qty = &r.matQty;
    } else {
        row = largest(r.workQty, [&](int i) { return workScalable(in.works[i], in); });
        qty = &r.workQty;
    }
    T = roundTo(total(r.workQty, r.matQty), 2);
    if (row >= 0 && T != S) {
        long double& q = (*qty)[row];
        // Writes the trial quantity straight into the result through q, so the last call decides
        // what is returned.
        auto at = [&](long double v) {
            q = roundTo(std::max<long double>(v, 0), 2);
            return roundTo(total(r.workQty, r.matQty), 2);
        };
        // The total is linear in one row's quantity up to the cents: measure its slope and jump
        // to just below the wanted sum, then walk in 0,01 steps.
        const long double q0 = q;
        const long double slope = at(q0 + 1) - T;
        // Puts the quantity back after the one-unit probe.
        T = at(q0);
        if (slope > 0) {
            // For S = 1000, T = 990 and slope 12.5, the jump is 0.80 - 0.01 = 0.79, giving 999.88;
            // one step up then reaches 1000.
            T = at(q0 + std::floor((S - T) / slope * 100) / 100 - 0.01L);
            // Rounding may leave the jump at or above the target, so step below it first; the
            // upward walk then stops at the first total that reaches it.
            for (int n = 0; T >= S && q > 0 && n < 100000 && !cancelled(); ++n)
                T = at(q - 0.01L);
            for (int n = 0; T < S && n < 100000 && !cancelled(); ++n)
                T = at(q + 0.01L);
        }
    }
    if (cancelled()) {
        r.status = TFitResult::Cancelled;
        return r;
    }
    r.total = T;
    pos = maxSteps - 1;
    step();
    return r;
}

ThreadCalc::ThreadCalc(TFitInput in, TFitTotal total, QObject* parent)
    : QThread(parent), in_(std::move(in)), total_(std::move(total)) {
    // Queued delivery of the result to another thread needs the type registered.
    qRegisterMetaType<TFitResult>();
}

ThreadCalc::~ThreadCalc() {
    cancel_ = true;
    wait(5000);
}

void ThreadCalc::run() {
    const TFitResult r = FitSum(in_, total_, [this](int p, int m) { Q_EMIT StepProgress(p, m); }, &cancel_);
    Q_EMIT fitted(r);
}

} // namespace vort::estimate::tools
