/*
 * Checks how FitSum raises quantities until a total reaches a wanted sum, and how it refuses when
 * there is nothing to raise. Each test fills a TFitInput with rows and passes it on with a
 * function that turns two quantity lists into a total; FitSum works through that function and
 * returns a status, quantities and a total. The rows are simple enough to work out by hand. The
 * last test runs the same fit in ThreadCalc and receives it through Qt signals.
 */
#include "estimate/tools/SummaFit.h"

#include "platform/NumText.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

using namespace vort::estimate::tools;
using vort::numtext::roundTo;

namespace {

// Row sums to cents, works plus materials, then VAT: the shape of the document's totals.
TFitTotal vatTotal(const TFitInput& in, long double vat) {
    // The rows are captured by reference, so the returned function must not outlive the input it
    // was made from. The quantity lists run parallel to in.works and in.materials.
    return [&in, vat](const QVector<long double>& wq, const QVector<long double>& mq) {
        long double s = 0;
        for (int i = 0; i < wq.size(); ++i)
            s += roundTo(wq[i] * in.works[i].price, 2);
        for (int i = 0; i < mq.size(); ++i)
            if (!in.materials[i].customer)
                s += roundTo(mq[i] * in.materials[i].price, 2);
        return roundTo(s * (1 + vat / 100), 2);
    };
}

TFitItem item(const char* unit, long double qty, long double price) {
    TFitItem i;
    i.unit = QString::fromUtf8(unit);
    i.qty = qty;
    i.price = price;
    return i;
}

} // namespace

TEST(SummaFit, ScalesTheWorkRowExactlyWhenTheFactorIsRound)
{
    TFitInput in;
    in.works = {item("м2", 10, 100)};
    in.wanted = 1200;
    const TFitResult r = FitSum(in, vatTotal(in, 0));
    EXPECT_EQ(r.status, TFitResult::Fitted);
    EXPECT_EQ(vort::numtext::fmt(r.workQty[0]), "12,00");
    EXPECT_EQ(vort::numtext::fmt(r.total), "1200,00");
}

TEST(SummaFit, EndsAtTheFirstTotalAtOrAboveTheWantedSum)
{
    struct Case {
        bool works, mats;
        long double wanted;
    };
    // The rows start at 1000 + 23.31 + 100, which with 20 % VAT is 1347.97. Every wanted sum lies
    // above that, since a smaller one would be refused.
    const Case cases[] = {{true, true, 2640}, {true, false, 2640}, {false, true, 1500}, {true, true, 1433.33},
                          {true, false, 98765.43}};
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.wanted));
        TFitInput in;
        in.works = {item("м2", 10, 100), item("шт.", 3, 7.77)};
        in.materials = {item("кг", 4, 25)};
        in.ignoreWorks = {"шт.", "к-т"};
        in.fitWorks = c.works;
        in.fitMaterials = c.mats;
        in.wanted = c.wanted;
        const TFitResult r = FitSum(in, vatTotal(in, 20));
        ASSERT_EQ(r.status, TFitResult::Fitted);
        EXPECT_GE(r.total, c.wanted);
        EXPECT_LE(r.total - c.wanted, 0.01L * 100 * 1.2L + 1e-6L);  // one cent of the top-up row's price
        EXPECT_EQ(r.total, vatTotal(in, 20)(r.workQty, r.matQty));
        // Pieces keep their quantity: neither scaled nor topped up.
        EXPECT_EQ(r.workQty[1], 3);
        if (!c.mats)
            EXPECT_EQ(r.matQty[0], 4);
    }
}

TEST(SummaFit, OvershootOfScalingIsWalkedBackToWithinACent)
{
    // A fixed part of the total that does not scale makes k = S / T overshoot.
    TFitInput in;
    in.works = {item("м2", 10, 100)};
    in.materials = {item("кг", 1, 100)};
    in.fitMaterials = true;
    in.wanted = 2640;
    // 228 is added whatever the quantities are, so multiplying them by one factor does not
    // multiply the total by it. The start is (1000 + 100) * 1.2 + 228 = 1548.
    const TFitTotal t = [&](const QVector<long double>& wq, const QVector<long double>& mq) {
        return roundTo((roundTo(wq[0] * 100, 2) + roundTo(mq[0] * 100, 2)) * 1.2L + 228, 2);
    };
    const TFitResult r = FitSum(in, t);
    ASSERT_EQ(r.status, TFitResult::Fitted);
    EXPECT_GE(r.total, 2640);
    EXPECT_LE(r.total, 2640 + 1.2L + 1e-6L);
    // One hundredth less of the material takes 1.20 off the total and must fall short of the
    // wanted sum, so no smaller material quantity would have done.
    EXPECT_LT(t(r.workQty, {r.matQty[0] - 0.01L}), 2640);
}

TEST(SummaFit, ExcludedCustomerAndUnpricedMaterialsAreLeftAlone)
{
    TFitInput in;
    in.works = {item("м2", 10, 100)};
    TFitItem z = item("кг", 50, 10);
    z.customer = true;
    TFitItem noPrice = item("кг", 80, 0);
    noPrice.hasPrice = false;
    // The spaces around the first unit must not hide it from the ignore list. The ignored row
    // still counts in the total: 1000 + 270 + 50 = 1320.
    in.materials = {item(" уп-ка ", 90, 3), z, noPrice, item("кг", 5, 10)};
    in.fitMaterials = true;
    in.ignoreMaterials = {"шт.", "к-т", "уп-ка"};
    in.wanted = 1500;
    const TFitResult r = FitSum(in, vatTotal(in, 0));
    ASSERT_EQ(r.status, TFitResult::Fitted);
    EXPECT_EQ(r.matQty[0], 90);
    EXPECT_EQ(r.matQty[1], 50);
    EXPECT_EQ(r.matQty[2], 80);
    EXPECT_GE(r.total, 1500);
    // One hundredth of the material priced at 10 adds 0.10, while one of the work row adds 1.00,
    // so this bound asks for the finer step.
    EXPECT_LE(r.total, 1500.10L);
}

TEST(SummaFit, RefusesWhatThereIsNothingToFit)
{
    TFitInput in;
    in.works = {item("м2", 10, 100)};
    in.wanted = 1000;
    TFitResult r = FitSum(in, vatTotal(in, 0));
    EXPECT_EQ(r.status, TFitResult::WantedEqual);
    EXPECT_EQ(r.message, "Желаемая сумма равна сметной");
    EXPECT_EQ(r.caption, "Предупреждение");
    in.wanted = 999;
    EXPECT_EQ(FitSum(in, vatTotal(in, 0)).message, "Желаемая сумма меньше сметной");
    // The sum is above the total again, so the refusal comes from the ticks; fitMaterials is left
    // at its default, which is off.
    in.wanted = 2000;
    in.fitWorks = false;
    r = FitSum(in, vatTotal(in, 0));
    EXPECT_EQ(r.status, TFitResult::NothingTicked);
    EXPECT_EQ(r.message, "Выберите работу или/и материалы");
    EXPECT_EQ(r.workQty[0], 10);
}

TEST(SummaFit, TheWorkerReportsProgressAndTheResultThroughTheEventLoop)
{
    int argc = 0;
    QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr);
    TFitInput in;
    in.works = {item("м2", 10, 100)};
    in.wanted = 1234.56L;
    auto* job = new ThreadCalc(in, vatTotal(in, 0));
    QEventLoop loop;
    int steps = 0;
    TFitResult got;
    // Preset to a status the test does not expect, so a run ended by the timer fails below.
    got.status = TFitResult::Cancelled;
    // With loop as the context object, signals raised in another thread are queued to this one, so
    // steps and got need no lock.
    QObject::connect(job, &ThreadCalc::StepProgress, &loop, [&](int, int) { ++steps; });
    QObject::connect(job, &ThreadCalc::fitted, &loop, [&](const TFitResult& r) {
        got = r;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    delete job;
    EXPECT_EQ(got.status, TFitResult::Fitted);
    EXPECT_GE(got.total, 1234.56L);
    EXPECT_GT(steps, 0);
    delete app;
}
