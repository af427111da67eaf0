#include "fiscalole/core/money.h"

#include <cfenv>
#include <cmath>

namespace vmo::fiscal {

double RoundTo(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double shifted = x * scale + (x >= 0 ? 0.5000001 : -0.5000001);
    return std::trunc(shifted) / scale;
}

qint64 nearestInt(double x)
{
    // nearbyint honours the current rounding mode, which is round-to-nearest-even unless
    // someone changed it; say so explicitly rather than rely on it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(x);
    std::fesetround(saved);
    return qint64(r);
}

LineAmounts lineAmounts(double quantity, double price, double discountPercent)
{
    LineAmounts a;
    a.quantity = nearestInt(RoundTo(quantity, 3) * 1000.0);
    a.price = nearestInt(price * 100.0);
    // The value of the goods in kopecks from the integers sent: thousandths × kopecks / 1000.
    const qint64 gross = nearestInt(double(a.quantity) * double(a.price) / 1000.0);
    if (discountPercent > 0)
        a.discount = nearestInt(double(gross) * discountPercent / 100.0);
    a.sum = gross - a.discount;
    return a;
}

qint64 roundCashTotal(qint64 kopecks)
{
    const qint64 sign = kopecks < 0 ? -1 : 1;
    const qint64 abs = kopecks * sign;
    const qint64 rest = abs % 10;
    return sign * (rest >= 5 ? abs - rest + 10 : abs - rest);
}

} // namespace vmo::fiscal
