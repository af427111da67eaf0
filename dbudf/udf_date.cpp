// Date parts and date arithmetic. Timestamps are taken apart and put together with the client
// library's conversion calls; fractions of seconds are not kept.

#include "dbudf/dbudf.h"

#include <ib_util.h>

#include <cstdint>
#include <ctime>

namespace {

// Day number (days since 17 November 1858, the server's date origin) of a proleptic
// Gregorian date.
constexpr std::int64_t dayNumber(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days from 1 March 0 to 1 January 1970, and 1970 is 40587 days after the origin.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 40587;
}
static_assert(dayNumber(1858, 11, 17) == 0);

// The server's range of dates: 1 January 1 to 31 December 9999.
constexpr std::int64_t kFirstDay = dayNumber(1, 1, 1);
constexpr std::int64_t kLastDay = dayNumber(9999, 12, 31);
constexpr ISC_TIME kTicksPerDay = 86400u * ISC_TIME_SECONDS_PRECISION;

bool isLeap(std::int64_t y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

bool inYearRange(std::int64_t y)
{
    return y >= 1 && y <= 9999;
}

int daysInMonth(std::int64_t y, int monthIndex)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return monthIndex == 1 ? 28 + isLeap(y) : kDays[monthIndex];
}

bool isValid(const ISC_TIMESTAMP* ts)
{
    return ts && ts->timestamp_date >= kFirstDay && ts->timestamp_date <= kLastDay &&
        ts->timestamp_time < kTicksPerDay;
}

// The broken-down time of a timestamp (tm_year from 1900, tm_mon from 0); false for a null
// pointer or a value outside the server's range, which the conversion calls do not handle.
bool decode(const ISC_TIMESTAMP* ts, std::tm& out)
{
    if (!isValid(ts))
        return false;
    out = {};
    isc_decode_timestamp(ts, &out);
    return true;
}

ISC_TIMESTAMP* newTimestamp(std::tm& t)
{
    auto* result = static_cast<ISC_TIMESTAMP*>(ib_util_malloc(sizeof(ISC_TIMESTAMP)));
    if (result)
        isc_encode_timestamp(&t, result);
    return result;
}

// The same day and time in another year and month; the day is clamped to the month's length.
ISC_TIMESTAMP* moved(std::tm t, std::int64_t year, int monthIndex)
{
    if (!inYearRange(year))
        return nullptr;
    const int last = daysInMonth(year, monthIndex);
    t.tm_year = static_cast<int>(year - 1900);
    t.tm_mon = monthIndex;
    if (t.tm_mday > last)
        t.tm_mday = last;
    return newTimestamp(t);
}

template <class Part>
int part(const ISC_TIMESTAMP* ts, Part f)
{
    std::tm t;
    return decode(ts, t) ? f(t) : 0;
}

} // namespace

int year(const ISC_TIMESTAMP* ts) noexcept
{
    return part(ts, [](const std::tm& t) { return t.tm_year + 1900; });
}

int month(const ISC_TIMESTAMP* ts) noexcept
{
    return part(ts, [](const std::tm& t) { return t.tm_mon + 1; });
}

int day(const ISC_TIMESTAMP* ts) noexcept
{
    return part(ts, [](const std::tm& t) { return t.tm_mday; });
}

int dayofmonth(const ISC_TIMESTAMP* ts) noexcept
{
    return day(ts);
}

int dayofyear(const ISC_TIMESTAMP* ts) noexcept
{
    return part(ts, [](const std::tm& t) { return t.tm_yday + 1; });
}

int dayofweek(const ISC_TIMESTAMP* ts) noexcept
{
    return part(ts, [](const std::tm& t) { return t.tm_wday + 1; });
}

int quarter(const ISC_TIMESTAMP* ts) noexcept
{
    return part(ts, [](const std::tm& t) { return t.tm_mon / 3 + 1; });
}

int weekofyear(const ISC_TIMESTAMP* ts) noexcept
{
    return part(ts, [](const std::tm& t) {
        const int y = t.tm_year + 1900;
        const int w1 = ((t.tm_wday - t.tm_yday) % 7 + 7) % 7 + 1; // weekday of 1 January, 1 = Sunday
        const int d = t.tm_yday - t.tm_wday + 1;
        if (d < 1) {
            if (w1 < 5)
                return 1;
            return w1 == 5 || (w1 == 6 && isLeap(y - 1)) ? 53 : 52;
        }
        const int week = w1 < 5 ? (d + w1 + 6) / 7 : d / 7 + 1;
        if (week <= 52)
            return week;
        return w1 == 4 || (w1 == 3 && isLeap(y)) ? 53 : 1;
    });
}

int isleapyear(const int* y) noexcept
{
    return y && inYearRange(*y) && isLeap(*y) ? 1 : 0;
}

ISC_TIMESTAMP* addmonth(const ISC_TIMESTAMP* ts, const int* months) noexcept
{
    std::tm t;
    if (!months || !decode(ts, t))
        return nullptr;
    const std::int64_t total = (t.tm_year + std::int64_t {1900}) * 12 + t.tm_mon + *months;
    const std::int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    return moved(t, y, static_cast<int>(total - y * 12));
}

ISC_TIMESTAMP* addyear(const ISC_TIMESTAMP* ts, const int* years) noexcept
{
    std::tm t;
    if (!years || !decode(ts, t))
        return nullptr;
    return moved(t, t.tm_year + std::int64_t {1900} + *years, t.tm_mon);
}

int ageindays(const ISC_TIMESTAMP* from, const ISC_TIMESTAMP* to) noexcept
{
    if (!isValid(from) || !isValid(to))
        return 0;
    return to->timestamp_date - from->timestamp_date;
}

int ageinmonths(const ISC_TIMESTAMP* from, const ISC_TIMESTAMP* to) noexcept
{
    std::tm a, b;
    if (!decode(from, a) || !decode(to, b))
        return 0;
    return (b.tm_year - a.tm_year) * 12 + b.tm_mon - a.tm_mon;
}

int ageinweeks(const ISC_TIMESTAMP* from, const ISC_TIMESTAMP* to) noexcept
{
    std::tm a, b;
    if (!decode(from, a) || !decode(to, b))
        return 0;
    // Each date goes back to the Saturday before its week (by its day of the week, 1 = Sunday).
    const int saturdayA = from->timestamp_date - (a.tm_wday + 1);
    const int saturdayB = to->timestamp_date - (b.tm_wday + 1);
    return (saturdayB - saturdayA) / 7;
}
