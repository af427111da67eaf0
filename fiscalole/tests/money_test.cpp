#include "fiscalole/core/money.h"

#include <gtest/gtest.h>

using namespace vmo::fiscal;

namespace {

struct MoneyCase {
    double quantity, price, discount;
    qint64 sentQuantity, sentPrice, sentDiscount;
    qint64 card, cash; // payment values
};

// Every payment equals the sum of the goods computed from the integers sent.
const MoneyCase kCases[] = {
    { 1, 12.34, 0, 1000, 1234, 0, 1234, 1230 }, { 1, 12.35, 0, 1000, 1235, 0, 1235, 1240 },
    { 2, 50, 10, 2000, 5000, 1000, 9000, 9000 }, { 0.3335, 1, 0, 334, 100, 0, 33, 30 },
    { 1, 0.125, 0, 1000, 12, 0, 12, 10 }, { 1, 0.375, 0, 1000, 38, 0, 38, 40 },
    { 1, 1.15, 0, 1000, 115, 0, 115, 120 }, { 1, 1.005, 0, 1000, 100, 0, 100, 100 },
    { 3, 0.61, 50, 3000, 61, 92, 91, 90 }, // half a kopeck of discount: the sent value is subtracted
};

} // namespace

TEST(Money, LinesAndPaymentsInWholeKopecks)
{
    for (const MoneyCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.quantity << " x " << c.price << " -" << c.discount << "%");
        const LineAmounts a = lineAmounts(c.quantity, c.price, c.discount);
        EXPECT_EQ(a.quantity, c.sentQuantity);
        EXPECT_EQ(a.price, c.sentPrice);
        EXPECT_EQ(a.discount, c.sentDiscount);
        EXPECT_EQ(a.sum, c.card);
        EXPECT_EQ(roundCashTotal(a.sum), c.cash);
    }
}

TEST(Money, RoundToAndNearestInteger)
{
    EXPECT_DOUBLE_EQ(RoundTo(0.3335, 3), 0.334);
    EXPECT_DOUBLE_EQ(RoundTo(-1.005, 2), -1.01);
    EXPECT_EQ(nearestInt(12.5), 12);
    EXPECT_EQ(nearestInt(13.5), 14);
    EXPECT_EQ(nearestInt(-2.5), -2);
    EXPECT_EQ(roundCashTotal(-1235), -1240);
}
