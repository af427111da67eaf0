/*
 * Checks how prices, quantities and discounts become the whole numbers sent to the service, and
 * which amounts are refused beforehand. Each row of the first table runs through lineAmounts, and
 * the resulting sum goes on to roundCashTotal, so card and cash values are tested from the same
 * integers. The other tests fix how ties are rounded and where the limits of lineProblem and
 * cashAmountProblem lie.
 */
#include "fiscalole/core/money.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vmo::fiscal;

namespace {

// Quantities are sent in thousandths, money in kopecks. For 2 x 50 less 10%: 2000 * 5000 / 1000 =
// 10000, minus a discount of 1000, leaves 9000.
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
    // Half a kopeck of goods value goes up, as the service adds the goods up.
    { 2.5, 0.33, 0, 2500, 33, 0, 83, 80 }, { 0.5, 0.01, 0, 500, 1, 0, 1, 0 },
    { 1.5, 0.05, 0, 1500, 5, 0, 8, 10 }, { 0.125, 0.04, 0, 125, 4, 0, 1, 0 },
    { 0.001, 4.99, 0, 1, 499, 0, 0, 0 }, // 0.499 of a kopeck stays below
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
        // Cash is rounded to tens of kopecks: 1234 gives 1230 and 1235 gives 1240.
        EXPECT_EQ(roundCashTotal(a.sum), c.cash);
    }
}

TEST(Money, RoundToAndNearestInteger)
{
    EXPECT_DOUBLE_EQ(RoundTo(0.3335, 3), 0.334);
    EXPECT_DOUBLE_EQ(RoundTo(-1.005, 2), -1.01);
    // Exact halves go to the even neighbour, which is why a price of 0.125 is sent as 12 but 0.375
    // as 38.
    EXPECT_EQ(nearestInt(12.5), 12);
    EXPECT_EQ(nearestInt(13.5), 14);
    EXPECT_EQ(nearestInt(-2.5), -2);
    EXPECT_EQ(roundCashTotal(-1235), -1240);
}

TEST(Money, AmountsThatCannotBeFiscalisedAreNamed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Line {
        double quantity, price, discount;
        bool accepted;
    };
    // A free line and a full discount are allowed, but 0.0004 is refused because it would be sent
    // as zero thousandths.
    const Line lines[] = {
        { 1, 10, 0, true }, { 1, 0, 0, true }, { 0.001, 1, 100, true },
        { nan, 10, 0, false }, { 1, nan, 0, false }, { 1, 10, nan, false }, { inf, 10, 0, false },
        { 1, -inf, 0, false }, { 1, 1e300, 0, false }, { 1e12, 1, 0, false }, { 0, 10, 0, false },
        { -1, 10, 0, false }, { 0.0004, 10, 0, false }, { 1, -0.01, 0, false }, { 1, 10, -1, false },
        { 1, 10, 100.5, false }, { 999'999, 9'999'999, 0, false },
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message() << l.quantity << " x " << l.price << " -" << l.discount << "%");
        EXPECT_EQ(lineProblem(l.quantity, l.price, l.discount).isEmpty(), l.accepted)
            << lineProblem(l.quantity, l.price, l.discount).toStdString();
    }
    // 0.004 is positive yet rounds to zero kopecks.
    for (const double amount : { 0.0, -5.0, 0.004, nan, inf, 1e300 })
        EXPECT_FALSE(cashAmountProblem(amount).isEmpty()) << amount;
    for (const double amount : { 0.01, 150.0, 1e9 })
        EXPECT_TRUE(cashAmountProblem(amount).isEmpty()) << amount;
}
