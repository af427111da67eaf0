// Date routines: Now, Date, Time, Timer, Year .. Second, Weekday, DateSerial, TimeSerial,
// DateAdd, DateDiff, DatePart, DateValue, TimeValue, FormatDateTime, MonthName,
// WeekdayName. Intervals: yyyy q m y d w ww h n s.
#include "platform/base/clock.h"
#include "platform/base/format.h"
#include "platform/script/vbscript/dates.h"
#include "platform/script/vbscript/library_support.h"

#include <QDate>

#include <cmath>

namespace vmo::script::vbscript::detail {

namespace {

using rtti::CallArgs;

// A date as a day and the milliseconds of its time.
struct Moment {
    // A calendar date, so the year, month and day can be read and changed without decoding again.
    QDate day;
    // Time since midnight; of() and fromTotal() keep it within 0 .. 86399999.
    int64_t ms = 0;

    // Splits an OLE date into day and time with the two decoders and folds the time into
    // milliseconds: 14:30:05.250 becomes 52205250. Whole milliseconds keep later sums and
    // comparisons free of fractions of a day.
    static Moment of(double ole)
    {
        int y, m, d, h, n, s, z;
        decodeDate(ole, y, m, d);
        decodeTime(ole, h, n, s, z);
        return Moment { QDate(y, m, d), ((int64_t(h) * 60 + n) * 60 + s) * 1000 + z };
    }
    // Milliseconds since an origin day, for differences.
    int64_t total() const { return day.toJulianDay() * 86400000LL + ms; }
    // The inverse of total(). C++ division truncates toward zero, so a negative total leaves a
    // negative rest; it is moved into the day before. A total of -1 becomes day -1 with 86399999
    // ms, which keeps ms a valid time of day.
    static Moment fromTotal(int64_t total)
    {
        int64_t days = total / 86400000LL, rest = total % 86400000LL;
        if (rest < 0) {
            rest += 86400000LL;
            --days;
        }
        return Moment { QDate::fromJulianDay(days), rest };
    }
    // The way back to a script date after DateAdd's arithmetic, and the place where a result
    // outside the years 100 .. 9999 becomes an invalid call. Before the OLE origin the fraction
    // still counts forward from midnight while the day is negative, so the two can't simply be
    // added: combineDateTime joins them.
    Variant toVariant(const char* routine) const
    {
        if (!day.isValid() || day.year() < 100 || day.year() > 9999)
            invalidCall(routine);
        double d = 0;
        if (!dateSerial(day.year(), day.month(), day.day(), d))
            invalidCall(routine);
        return Variant::fromDate(combineDateTime(d, double(ms) / 86400000.0));
    }
};

// DayOfYear, Day and Weekday are kept apart because the routines treat them differently: DateAdd
// adds days for all three, DateDiff counts whole weeks for Weekday, and DatePart gives a different
// number for each.
enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval intervalArg(const Variant& v, const char* routine)
{
    static const struct {
        const char* name;
        Interval interval;
    } names[] = { { "yyyy", Interval::Year }, { "q", Interval::Quarter }, { "m", Interval::Month }, { "y", Interval::DayOfYear },
                  { "d", Interval::Day },     { "w", Interval::Weekday }, { "ww", Interval::Week }, { "h", Interval::Hour },
                  { "n", Interval::Minute },  { "s", Interval::Second } };
    const QString s = textArg(v, routine).trimmed();
    // The whole name must match, without regard to case or outer spaces: " YYYY " is Year, but
    // "yy" is an error. Since "m" is the month, minutes are "n".
    for (const auto& n : names)
        if (s.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.interval;
    // invalidCall must leave by raising, as there is no value to return after it.
    invalidCall(routine);
}

// The first day of the week argument: 0 (the system's: Sunday) or 1 .. 7.
int firstDayArg(const CallArgs& a, int index, const char* routine)
{
    // An omitted argument means Sunday, the same as 0 or 1, so callers get a number from 1 to 7 in
    // every case.
    if (!given(a, index))
        return 1;
    const int d = longArg(a[index], routine);
    if (d < 0 || d > 7)
        invalidCall(routine);
    return d == 0 ? 1 : d;
}

// 1 for the first day of the week, .. 7.
int weekdayOf(const QDate& d, int firstDay)
{
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 before the 1 is added.
    const int sundayOne = d.dayOfWeek() % 7 + 1; // Sunday 1 .. Saturday 7
    // The added 7 keeps the remainder from going negative: a Sunday in a week that starts on
    // Monday gives (1 - 2 + 7) % 7 + 1 = 7.
    return (sundayOne - firstDay + 7) % 7 + 1;
}

// Steps back by the days already passed in the week: a Wednesday, fourth day of a week starting on
// Sunday, goes back 3 days. DateDiff compares these starts to count weeks.
QDate startOfWeek(const QDate& d, int firstDay) { return d.addDays(-(weekdayOf(d, firstDay) - 1)); }

// The week of the year; firstWeek: 1 the week of January 1, 2 the first week of four days
// or more, 3 the first full week.
int weekOfYear(const QDate& d, int firstDay, int firstWeek)
{
    // Gives the day on which week 1 of a year begins. It can fall in the December before, when
    // January 1 stands in the middle of a week that counts as the first.
    auto weekOne = [&](int year) {
        const QDate jan1(year, 1, 1);
        const int wd = weekdayOf(jan1, firstDay);
        switch (firstWeek) {
        // January 1 at position wd leaves 8 - wd days of that week in the new year, so wd up to 4
        // means at least four. At position 5 only three are left, and week 1 begins on January 4.
        case 2: return wd <= 4 ? jan1.addDays(-(wd - 1)) : jan1.addDays(8 - wd);
        case 3: return wd == 1 ? jan1 : jan1.addDays(8 - wd);
        default: return jan1.addDays(-(wd - 1));
        }
    };
    QDate start = weekOne(d.year());
    // Days before week 1 belong to the last week of the year before. With Monday first and the
    // four-day rule, week 1 of 2023 begins on January 2, so January 1, 2023 is counted from
    // January 3, 2022 and gives week 52.
    if (d < start)
        start = weekOne(d.year() - 1);
    return int(start.daysTo(d) / 7) + 1;
}

Moment addMonths(const Moment& m, int64_t months, const char* routine)
{
    // Months are counted in one run from year 0, so the carry into the year is a plain division:
    // November 2023 plus 3 gives 24289, which is year 2024, remainder 1, February. Negative steps
    // work the same way.
    const int64_t index = int64_t(m.day.year()) * 12 + (m.day.month() - 1) + months;
    const int64_t year = index / 12, month = index % 12 + 1;
    // Tested before the QDate is built: a negative index would give a wrong month by truncation,
    // and the year limits make the casts to int exact.
    if (index < 0 || year < 100 || year > 9999)
        invalidCall(routine);
    const QDate first(int(year), int(month), 1);
    const int day = std::min(m.day.day(), first.daysInMonth()); // Jan 31 + 1 month is the last of February
    return Moment { QDate(int(year), int(month), day), m.ms };
}

// Shared by the routines that take one date and give one number. A Null date gives Null. part is a
// plain function pointer, so the lambdas passed in can't capture anything.
Variant partOf(const Variant& v, const char* routine, int (*part)(const Moment&))
{
    if (v.isNull())
        return Variant::null();
    return Variant::smallint(int16_t(part(Moment::of(dateArg(v, routine)))));
}

// Now, Date and Time read the time here, and Timer asks the same Clock, so they all follow
// whichever clock is current.
double nowOle() { return Clock::current().nowOle(); }

QString localeDateText(const QString& format, double ole) { return vmo::formatDateTime(format, ole, localeSettings()); }

// m must be 1 .. 12, which the caller checks, as it indexes the tables directly.
QString monthName(int m, bool abbreviate)
{
    const FormatSettings& fs = localeSettings();
    const QStringList& names = abbreviate ? fs.shortMonthNames : fs.longMonthNames;
    // The locale's names are used only when the list is complete; otherwise the English names
    // stand in, cut to three letters for the short form.
    if (names.size() == 12)
        return names[m - 1];
    static const char* english[] = { "January", "February", "March", "April", "May", "June",
                                     "July", "August", "September", "October", "November", "December" };
    const QString n = QString::fromLatin1(english[m - 1]);
    return abbreviate ? n.left(3) : n;
}

// sundayOne is 1 for Sunday to 7 for Saturday, whatever day the script's week starts on;
// WeekdayName converts before calling.
QString dayName(int sundayOne, bool abbreviate)
{
    const FormatSettings& fs = localeSettings();
    const QStringList& names = abbreviate ? fs.shortDayNames : fs.longDayNames;
    if (names.size() == 7)
        return names[sundayOne - 1];
    static const char* english[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
    const QString n = QString::fromLatin1(english[sundayOne - 1]);
    return abbreviate ? n.left(3) : n;
}

} // namespace

// Where a Null date gives Null, the interval and the other options are checked first, so a wrong
// interval name raises an error even when the date is Null.
void registerDates()
{
    // Rounded to whole seconds, of which a day has 86400.
    addRoutine("Now", 0, 0, [](CallArgs&) { return Variant::fromDate(std::round(nowOle() * 86400.0) / 86400.0); });
    addRoutine("Date", 0, 0, [](CallArgs&) { return Variant::fromDate(std::floor(nowOle())); });
    addRoutine("Time", 0, 0, [](CallArgs&) {
        // Rounding comes before the day is taken off. At 23:59:59.7 the sum rounds up to the next
        // midnight and the time is 0, not a full day.
        const double d = std::round(nowOle() * 86400.0) / 86400.0;
        return Variant::fromDate(d - std::floor(d));
    });
    // Seconds since midnight with their fraction: half a second past one o'clock gives 3600.5.
    addRoutine("Timer", 0, 0, [](CallArgs&) {
        const QDateTime now = Clock::current().now();
        return Variant::single(float(now.time().msecsSinceStartOfDay() / 1000.0));
    });
    addRoutine("Year", 1, 1, [](CallArgs& a) { return partOf(a[0], "Year", [](const Moment& m) { return m.day.year(); }); });
    addRoutine("Month", 1, 1, [](CallArgs& a) { return partOf(a[0], "Month", [](const Moment& m) { return m.day.month(); }); });
    addRoutine("Day", 1, 1, [](CallArgs& a) { return partOf(a[0], "Day", [](const Moment& m) { return m.day.day(); }); });
    addRoutine("Hour", 1, 1, [](CallArgs& a) { return partOf(a[0], "Hour", [](const Moment& m) { return int(m.ms / 3600000); }); });
    // The first division gives minutes since midnight, 870 for 14:30, and the remainder takes off
    // the whole hours to leave 30.
    addRoutine("Minute", 1, 1, [](CallArgs& a) { return partOf(a[0], "Minute", [](const Moment& m) { return int(m.ms / 60000 % 60); }); });
    addRoutine("Second", 1, 1, [](CallArgs& a) { return partOf(a[0], "Second", [](const Moment& m) { return int(m.ms / 1000 % 60); }); });
    // Not built on partOf, because the first day of the week would have to be captured by the
    // function passed to it.
    addRoutine("Weekday", 1, 2, [](CallArgs& a) {
        const int first = firstDayArg(a, 1, "Weekday");
        if (a[0].isNull())
            return Variant::null();
        return Variant::smallint(int16_t(weekdayOf(Moment::of(dateArg(a[0], "Weekday")).day, first)));
    });
    addRoutine("DateSerial", 3, 3, [](CallArgs& a) {
        double d = 0;
        if (!dateSerial(longArg(a[0], "DateSerial"), longArg(a[1], "DateSerial"), longArg(a[2], "DateSerial"), d))
            invalidCall("DateSerial");
        return Variant::fromDate(d);
    });
    addRoutine("TimeSerial", 3, 3, [](CallArgs& a) {
        return Variant::fromDate(timeSerial(longArg(a[0], "TimeSerial"), longArg(a[1], "TimeSerial"), longArg(a[2], "TimeSerial")));
    });
    addRoutine("DateAdd", 3, 3, [](CallArgs& a) {
        const Interval interval = intervalArg(a[0], "DateAdd");
        // Held in 64 bits so that the products below can't overflow: even the largest Long times a
        // week of milliseconds fits.
        const int64_t n = longArg(a[1], "DateAdd");
        if (a[2].isNull())
            return Variant::null();
        const Moment m = Moment::of(dateArg(a[2], "DateAdd"));
        switch (interval) {
        // Years and quarters are added as months, so the day is cut to the length of the target
        // month: February 29, 2024 plus one year is February 28, 2025.
        case Interval::Year: return addMonths(m, n * 12, "DateAdd").toVariant("DateAdd");
        case Interval::Quarter: return addMonths(m, n * 3, "DateAdd").toVariant("DateAdd");
        case Interval::Month: return addMonths(m, n, "DateAdd").toVariant("DateAdd");
        // All three add calendar days; "w" does not skip weekends.
        case Interval::DayOfYear:
        case Interval::Day:
        case Interval::Weekday: return Moment::fromTotal(m.total() + n * 86400000LL).toVariant("DateAdd");
        case Interval::Week: return Moment::fromTotal(m.total() + n * 7 * 86400000LL).toVariant("DateAdd");
        // Added to the total since the origin, so a time past midnight carries into the day: 23:30
        // plus 2 hours is 01:30 of the next day.
        case Interval::Hour: return Moment::fromTotal(m.total() + n * 3600000LL).toVariant("DateAdd");
        case Interval::Minute: return Moment::fromTotal(m.total() + n * 60000LL).toVariant("DateAdd");
        case Interval::Second: return Moment::fromTotal(m.total() + n * 1000LL).toVariant("DateAdd");
        }
        return Variant();
    });
    addRoutine("DateDiff", 3, 5, [](CallArgs& a) {
        // The number of interval boundaries between the two dates.
        const Interval interval = intervalArg(a[0], "DateDiff");
        const int first = firstDayArg(a, 3, "DateDiff");
        if (a[1].isNull() || a[2].isNull())
            return Variant::null();
        const Moment x = Moment::of(dateArg(a[1], "DateDiff")), y = Moment::of(dateArg(a[2], "DateDiff"));
        int64_t r = 0;
        // Rounds down for negative values too, where C++ division would round toward zero and make
        // the interval around zero twice as long.
        auto floorDiv = [](int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
        switch (interval) {
        // Only the year numbers count: December 31 to January 1 is one year apart. Quarters and
        // months follow the same rule with a running number.
        case Interval::Year: r = y.day.year() - x.day.year(); break;
        case Interval::Quarter: r = (y.day.year() * 4 + (y.day.month() - 1) / 3) - (x.day.year() * 4 + (x.day.month() - 1) / 3); break;
        case Interval::Month: r = (y.day.year() * 12 + y.day.month()) - (x.day.year() * 12 + x.day.month()); break;
        case Interval::DayOfYear:
        case Interval::Day: r = x.day.daysTo(y.day); break;
        // "w" counts full spans of seven days, while "ww" below counts the week starts crossed.
        // From a Saturday to the next day, with Sunday first, "w" gives 0 and "ww" gives 1.
        case Interval::Weekday: r = x.day.daysTo(y.day) / 7; break;
        case Interval::Week: r = startOfWeek(x.day, first).daysTo(startOfWeek(y.day, first)) / 7; break;
        // Each moment is cut to its hour before subtracting, so 10:59 to 11:01 is 1 hour; minutes
        // and seconds work alike.
        case Interval::Hour: r = floorDiv(y.total(), 3600000) - floorDiv(x.total(), 3600000); break;
        case Interval::Minute: r = floorDiv(y.total(), 60000) - floorDiv(x.total(), 60000); break;
        case Interval::Second: r = floorDiv(y.total(), 1000) - floorDiv(x.total(), 1000); break;
        }
        // The result is a Long, and a difference in seconds passes its range after about 68 years.
        if (r < INT32_MIN || r > INT32_MAX)
            raise(errnum::Overflow, QStringLiteral("DateDiff"));
        return Variant(int(r));
    });
    addRoutine("DatePart", 2, 4, [](CallArgs& a) {
        const Interval interval = intervalArg(a[0], "DatePart");
        const int first = firstDayArg(a, 2, "DatePart");
        int firstWeek = 1;
        if (given(a, 3)) {
            firstWeek = longArg(a[3], "DatePart");
            if (firstWeek < 0 || firstWeek > 3)
                invalidCall("DatePart");
            // 0 is accepted and means the same as 1, the week of January 1.
            firstWeek = std::max(firstWeek, 1);
        }
        if (a[1].isNull())
            return Variant::null();
        const Moment m = Moment::of(dateArg(a[1], "DatePart"));
        switch (interval) {
        case Interval::Year: return Variant::smallint(int16_t(m.day.year()));
        case Interval::Quarter: return Variant::smallint(int16_t((m.day.month() - 1) / 3 + 1));
        case Interval::Month: return Variant::smallint(int16_t(m.day.month()));
        case Interval::DayOfYear: return Variant::smallint(int16_t(m.day.dayOfYear()));
        case Interval::Day: return Variant::smallint(int16_t(m.day.day()));
        case Interval::Weekday: return Variant::smallint(int16_t(weekdayOf(m.day, first)));
        case Interval::Week: return Variant::smallint(int16_t(weekOfYear(m.day, first, firstWeek)));
        case Interval::Hour: return Variant::smallint(int16_t(int(m.ms / 3600000)));
        case Interval::Minute: return Variant::smallint(int16_t(int(m.ms / 60000 % 60)));
        case Interval::Second: return Variant::smallint(int16_t(int(m.ms / 1000 % 60)));
        }
        return Variant();
    });
    addRoutine("DateValue", 1, 1, [](CallArgs& a) {
        const double d = dateArg(a[0], "DateValue");
        // Truncated, not floored: in an OLE date before the origin the whole part names the day.
        // -1.25 belongs to day -1, and flooring would give -2.
        return Variant::fromDate(std::trunc(d));
    });
    addRoutine("TimeValue", 1, 1, [](CallArgs& a) {
        const double d = dateArg(a[0], "TimeValue");
        // The fraction of a negative OLE date is the size of the time, so its sign is dropped:
        // -1.25 gives 0.25, which is 6:00.
        return Variant::fromDate(std::fabs(d - std::trunc(d)));
    });
    addRoutine("FormatDateTime", 1, 2, [](CallArgs& a) {
        const int style = given(a, 1) ? longArg(a[1], "FormatDateTime") : 0;
        if (style < 0 || style > 4)
            invalidCall("FormatDateTime");
        if (a[0].isNull())
            return Variant::null();
        const double d = dateArg(a[0], "FormatDateTime");
        const FormatSettings& fs = localeSettings();
        // Styles 1 to 3 take their pattern from the locale and style 4 has a fixed one. The range
        // was checked above, so the default is style 0, the general form.
        switch (style) {
        case 1: return Variant(localeDateText(fs.longDateFormat, d));
        case 2: return Variant(localeDateText(fs.shortDateFormat, d));
        case 3: return Variant(localeDateText(fs.longTimeFormat, d));
        case 4: return Variant(localeDateText(QStringLiteral("hh:nn"), d));
        default: return Variant(dateTimeToStr(d, fs));
        }
    });
    addRoutine("MonthName", 1, 2, [](CallArgs& a) {
        // The range check must come before monthName, which uses the number as an index.
        const int m = longArg(a[0], "MonthName");
        if (m < 1 || m > 12)
            invalidCall("MonthName");
        return Variant(monthName(m, given(a, 1) && boolArg(a[1], "MonthName")));
    });
    addRoutine("WeekdayName", 1, 3, [](CallArgs& a) {
        const int w = longArg(a[0], "WeekdayName");
        const int first = firstDayArg(a, 2, "WeekdayName");
        if (w < 1 || w > 7)
            invalidCall("WeekdayName");
        // w counts from the first day of the week, and this turns it into the Sunday-based number
        // dayName wants: day 1 of a week starting on Monday gives (0 + 1) % 7 + 1 = 2, Monday.
        return Variant(dayName((w - 1 + first - 1) % 7 + 1, given(a, 1) && boolArg(a[1], "WeekdayName")));
    });
}

} // namespace vmo::script::vbscript::detail
