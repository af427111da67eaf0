// Numeric helpers. None of them answers NaN: the server refuses a NaN result with an error, and
// a null or NaN argument answers 0 instead.

#include "dbudf/dbudf.h"

#include <climits>
#include <cmath>

namespace {

// The value behind an argument, 0 for a null pointer or NaN.
double valueOf(const double* x)
{
    return x && !std::isnan(*x) ? *x : 0.0;
}

} // namespace

double doubleabs(const double* x) noexcept
{
    return std::fabs(valueOf(x));
}

double doubleplus(const double* x) noexcept
{
    const double v = valueOf(x);
    return v < 0 ? 0.0 : v;
}

double doublesqr(const double* x) noexcept
{
    const double v = valueOf(x);
    return v * v;
}

double doublesqrt(const double* x) noexcept
{
    // The root of a negative number has no real value: 0, as for NULL.
    const double v = valueOf(x);
    return v > 0 ? std::sqrt(v) : 0.0;
}

int integerabs(const int* i) noexcept
{
    if (!i)
        return 0;
    return *i == INT_MIN ? INT_MAX : (*i < 0 ? -*i : *i);
}

int truncate(const double* x) noexcept
{
    const double v = std::trunc(valueOf(x));
    if (v <= INT_MIN)
        return INT_MIN;
    if (v >= INT_MAX)
        return INT_MAX;
    return static_cast<int>(v);
}

double roundfloat(const double* x, const double* digits) noexcept
{
    const double v = valueOf(x);
    // 10 to the power of the digit count, cut to a whole number. Below one (negative counts)
    // it would divide by zero: round to a whole number then.
    double factor = std::trunc(std::pow(10.0, valueOf(digits)));
    if (!(factor >= 1))
        factor = 1;
    const double scaled = v * factor;
    // From 2^52 on a double has no fraction left to round; beyond the range nothing changes.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return v;
    return std::trunc(scaled + (scaled >= 0 ? 0.5000001 : -0.5000001)) / factor;
}
