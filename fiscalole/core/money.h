#pragma once
// Receipt arithmetic in integer kopecks and thousandths. Every sum is computed from the
// values that are actually sent, so the goods of a receipt always add up to its payment.

#include <QtGlobal>

namespace vmo::fiscal {

// The class library's RoundTo as the receipts used it: away from zero by a hair over a half.
double RoundTo(double x, int decimals);
// Nearest integer, halves to the even neighbour.
qint64 nearestInt(double x);

struct LineAmounts {
    qint64 quantity = 0; // thousandths
    qint64 price = 0; // kopecks
    qint64 discount = 0; // kopecks, 0 when none
    qint64 sum = 0; // kopecks: quantity × price / 1000, rounded, less the discount
};

// A line of quantity Q, price P (currency units) and a discount of D percent.
LineAmounts lineAmounts(double quantity, double price, double discountPercent);

// A cash total rounded to whole tens of kopecks (halves up).
qint64 roundCashTotal(qint64 kopecks);

} // namespace vmo::fiscal
