#include "platform/base/variant.h"

#include <cmath>

namespace vmo {

namespace {

constexpr int64_t MsPerDay = 86400000;
// Julian day of 1899-12-30; a constant, so dates work during static initialisation too.
constexpr qint64 OleEpochJulianDay = 2415019;
int64_t daysFromEpoch(QDate d) { return d.toJulianDay() - OleEpochJulianDay; }
QDate dateFromEpoch(int64_t days) { return QDate::fromJulianDay(OleEpochJulianDay + days); }
// 0100-01-01 and 9999-12-31, the range of OLE dates.
constexpr double MinOleDate = -657434.0;
constexpr double MaxOleDate = 2958466.0;

} // namespace

double toOleDate(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const int64_t days = daysFromEpoch(dt.date());
    const double frac = double(dt.time().msecsSinceStartOfDay()) / double(MsPerDay);
    // Before the epoch the fraction still counts forward from midnight: -1.25 is
    // 1899-12-29 06:00.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

namespace {

// Whole days from the epoch and milliseconds into that day; false outside the OLE range.
// Decoding goes through plain arithmetic, so a local-time gap (daylight saving) never
// moves the decoded time.
bool splitOle(double oleDate, QDate& date, int& ms)
{
    if (!std::isfinite(oleDate) || oleDate <= MinOleDate - 1 || oleDate >= MaxOleDate)
        return false;
    const double whole = std::trunc(oleDate);
    int64_t days = int64_t(whole);
    int64_t m = std::llround(std::fabs(oleDate - whole) * double(MsPerDay));
    if (m >= MsPerDay) {
        m -= MsPerDay;
        days += 1;
    }
    date = dateFromEpoch(days);
    ms = int(m);
    return date.isValid() && date.year() >= 100 && date.year() <= 9999;
}

} // namespace

QDateTime fromOleDate(double oleDate)
{
    QDate d;
    int ms = 0;
    if (!splitOle(oleDate, d, ms))
        return QDateTime();
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(ms));
}

double encodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        throw VariantError("Invalid argument to date encode");
    return double(daysFromEpoch(QDate(year, month, day)));
}

void decodeDate(double oleDate, int& year, int& month, int& day)
{
    year = month = day = 0;
    QDate d;
    int ms = 0;
    if (!splitOle(oleDate, d, ms))
        return;
    year = d.year();
    month = d.month();
    day = d.day();
}

double encodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw VariantError("Invalid argument to time encode");
    return double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(MsPerDay);
}

void decodeTime(double oleDate, int& hour, int& minute, int& second, int& msec)
{
    hour = minute = second = msec = 0;
    QDate d;
    int ms = 0;
    if (!splitOle(oleDate, d, ms))
        return;
    msec = ms % 1000;
    second = ms / 1000 % 60;
    minute = ms / 60000 % 60;
    hour = ms / 3600000;
}

} // namespace vmo
