// Sum fitting of a 5,000-row document with 2,000 materials; the totals recomputed in full each step.
#include "SummaFit.h"
#include "platform/NumText.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vort::estimate::tools;
using vort::numtext::roundTo;

void BM_SummaFit(benchmark::State& state)
{
    TFitInput in;
    for (int i = 0; i < 5000; ++i) {
        TFitItem w;
        w.unit = i % 7 == 0 ? QStringLiteral("шт.") : QStringLiteral("м2");
        w.qty = 1 + i % 37;
        w.price = 10 + (i % 113) * 1.37L;
        in.works << w;
    }
    for (int i = 0; i < 2000; ++i) {
        TFitItem m;
        m.unit = i % 5 == 0 ? QStringLiteral("уп-ка") : QStringLiteral("кг");
        m.qty = 1 + i % 23;
        m.price = 5 + (i % 71) * 0.91L;
        in.materials << m;
    }
    in.fitMaterials = state.range(0) != 0;
    in.ignoreWorks = {QStringLiteral("шт."), QStringLiteral("к-т")};
    in.ignoreMaterials = {QStringLiteral("шт."), QStringLiteral("к-т"), QStringLiteral("уп-ка")};
    const TFitTotal total = [&in](const QVector<long double>& wq, const QVector<long double>& mq) {
        long double s = 0;
        for (int i = 0; i < wq.size(); ++i)
            s += roundTo(wq[i] * in.works[i].price, 2);
        for (int i = 0; i < mq.size(); ++i)
            s += roundTo(mq[i] * in.materials[i].price, 2);
        return roundTo(s * 1.2L, 2);
    };
    in.wanted = total([&] { QVector<long double> q; for (auto& w : in.works) q << w.qty; return q; }(),
                      [&] { QVector<long double> q; for (auto& m : in.materials) q << m.qty; return q; }()) * 1.37L;
    for (auto _ : state) {
        TFitResult r = FitSum(in, total);
        benchmark::DoNotOptimize(r.total);
    }
}
BENCHMARK(BM_SummaFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
