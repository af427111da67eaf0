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

namespace {

// n / d rounded to the nearest integer, halves away from zero (d > 0).
qint64 divideHalfAway(__int128 n, qint64 d)
{
    const __int128 q = (n < 0 ? -n : n) * 2 + d;
    const __int128 r = q / (__int128(d) * 2);
    return qint64(n < 0 ? -r : r);
}

} // namespace

LineAmounts lineAmounts(double quantity, double price, double discountPercent)
{
    LineAmounts a;
    a.quantity = nearestInt(RoundTo(quantity, 3) * 1000.0);
    a.price = nearestInt(price * 100.0);
    // The value of the goods in kopecks from the integers sent: thousandths × kopecks / 1000,
    // a half kopeck upwards.
    const __int128 product = __int128(a.quantity) * a.price;
    const qint64 gross = divideHalfAway(product, 1000);
    // The discount of the exact value, kept to hundredths of a kopeck and then sent as the
    // nearest whole kopeck (halves to even).
    if (discountPercent > 0) {
        const double exact = double(product) / 1000.0 * discountPercent / 100.0;
        a.discount = nearestInt(RoundTo(exact, 2));
    }
    a.sum = gross - a.discount;
    return a;
}

QString lineProblem(double quantity, double price, double discountPercent)
{
    if (!std::isfinite(quantity) || !std::isfinite(price) || !std::isfinite(discountPercent))
        return QStringLiteral("Кількість, ціна або знижка не є числом");
    if (quantity <= 0 || RoundTo(quantity, 3) * 1000.0 < 0.5)
        return QStringLiteral("Кількість має бути більшою за нуль");
    if (quantity * 1000.0 > double(kMaxThousandths))
        return QStringLiteral("Кількість занадто велика");
    if (price < 0)
        return QStringLiteral("Ціна не може бути від'ємною");
    if (price * 100.0 > double(kMaxKopecks))
        return QStringLiteral("Ціна занадто велика");
    if (discountPercent < 0 || discountPercent > 100)
        return QStringLiteral("Знижка має бути від 0 до 100 %");
    const LineAmounts a = lineAmounts(quantity, price, discountPercent);
    if (a.sum > kMaxKopecks)
        return QStringLiteral("Сума рядка занадто велика");
    return {};
}

QString cashAmountProblem(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("Сума не є числом");
    if (amount * 100.0 > double(kMaxKopecks))
        return QStringLiteral("Сума занадто велика");
    if (nearestInt(amount * 100.0) <= 0)
        return QStringLiteral("Сума має бути більшою за нуль");
    return {};
}

qint64 roundCashTotal(qint64 kopecks)
{
    const qint64 sign = kopecks < 0 ? -1 : 1;
    const qint64 abs = kopecks * sign;
    const qint64 rest = abs % 10;
    return sign * (rest >= 5 ? abs - rest + 10 : abs - rest);
}

} // namespace vmo::fiscal
