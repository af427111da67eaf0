#pragma once
// Receipt arithmetic in integer kopecks and thousandths. Every sum is computed from the
// values that are actually sent, so the goods of a receipt always add up to its payment.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vmo::fiscal {

// The class library's RoundTo as the receipts used it: away from zero by a hair over a half.
double RoundTo(double x, int decimals);
// Nearest integer, halves to the even neighbour.
qint64 nearestInt(double x);

// Bounds of what a receipt may carry: every product of them fits in 64 bits.
inline constexpr qint64 kMaxKopecks = 1'000'000'000'000; // ten billion currency units
inline constexpr qint64 kMaxThousandths = 1'000'000'000; // a million units of a good

struct LineAmounts {
    qint64 quantity = 0; // thousandths
    qint64 price = 0; // kopecks
    qint64 discount = 0; // kopecks, 0 when none
    qint64 sum = 0; // kopecks: quantity × price / 1000, rounded, less the discount
};

// A line of quantity Q, price P (currency units) and a discount of D percent. The value of
// the goods is quantity × price rounded to the kopeck with halves away from zero, as the
// service adds them up; the discount is sent as a whole number of kopecks and subtracted.
LineAmounts lineAmounts(double quantity, double price, double discountPercent);

// Why a line cannot go on a receipt (empty when it can): values that are not numbers, out
// of range, a quantity that is not positive, a negative price, a discount outside 0..100 %.
QString lineProblem(double quantity, double price, double discountPercent);
// Why an amount of cash cannot be moved (empty when it can): not a positive number in range.
QString cashAmountProblem(double amount);

// A cash total rounded to whole tens of kopecks (halves up).
qint64 roundCashTotal(qint64 kopecks);

} // namespace vmo::fiscal
