#include "estimate/tools/ExpenseMix.h"

#include <gtest/gtest.h>

using namespace vort::estimate::tools;

namespace {
struct MixCase {
    int row;
    const char* bag;
    const char* layer;
    const char* area;
    long long bags;
};
} // namespace

TEST(ExpenseMix, BagsForEveryKindOfRow)
{
    const MixCase cases[] = {
        {2, "25 кг", "1", "10", 4},         // 87 kg -> 3,48
        {4, "25 кг", "0,1", "20", 1},       // putty: 0,1 * 0,9 * 20 * 10 = 18 kg
        {5, "25 кг", "200 мм", "10", 2},    // tile glue 3,2 * 10 = 32 kg; the side only picks the consumption
        {1, "40 кг", "1", "40", 18},        // 720 kg: an exact whole number stays
        {1, "15 кг", "0,1", "125", 15},     // 225 kg, which binary doubles make 225,00000000000003
        {1, "15 кг", "1,3", "75", 117},     // 1755 kg
        {1, "15 кг", "1.3", "75", 117},     // a point reads as a comma
        {6, "30 кг", "2", "0", 0},
    };
    const auto& t = expenseMixTable();
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(mixBags(c.row, c.bag, c.layer, t[c.row - 1].consumption, c.area), c.bags);
    }
    EXPECT_EQ(mixBags(5, "25 кг", "600 мм", tileConsumption("600 мм"), "10"), 2);  // 35 kg
    EXPECT_EQ(tileConsumption("200 мм"), "3,2");
}

TEST(ExpenseMix, UnreadableValuesGiveNoResult)
{
    EXPECT_EQ(mixBags(1, "40 кг", "1", "18", ""), std::nullopt);
    EXPECT_EQ(mixBags(1, "40 кг", "1", "18", "1,2,3"), std::nullopt);
    EXPECT_EQ(mixBags(1, "кг", "1", "18", "10"), std::nullopt);
    EXPECT_EQ(mixBags(1, "40 кг", "", "18", "10"), std::nullopt);
    // Too large for a whole number of bags: no result rather than a wrapped-around count.
    EXPECT_EQ(mixBags(1, "40 кг", "1", "18", "123456789012345678901"), std::nullopt);
    EXPECT_EQ(mixBags(3, "25 кг", "1", "8,7", "1" + QString(400, u'0')), std::nullopt);
    EXPECT_EQ(mixBags(1, "40 кг", "1", "18", "2000000000000"), 900000000000LL);
}

TEST(ExpenseMix, KeyFilterTakesDigitsAndTheCommaOnly)
{
    EXPECT_EQ(mixKeyFilter(QLatin1Char('7')), QLatin1Char('7'));
    EXPECT_EQ(mixKeyFilter(QLatin1Char('.')), QLatin1Char(','));
    EXPECT_EQ(mixKeyFilter(QLatin1Char(',')), QLatin1Char(','));
    EXPECT_EQ(mixKeyFilter(QLatin1Char('a')), std::nullopt);
    EXPECT_EQ(mixKeyFilter(QChar(0x0436)), std::nullopt);
    EXPECT_EQ(mixKeyFilter(QLatin1Char('-')), std::nullopt);
}
