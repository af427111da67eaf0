/*
 * Works out when the events of a repeating series take place and describes the pattern in words.
 * forEachDate yields candidate dates from the kind and period alone; forEachOccurrence numbers
 * them, applies the end of the series and the asked range, and adds clock times. expandRecurrence
 * merely collects what that walk delivers. Each layer stops the one below by returning false from
 * its callback, and this relies on dates coming in ascending order.
 */
#include "platform/scheduler/recurrence.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace vmo::scheduler {

namespace {

constexpr int kMaxYears = 200; // a series without an end is walked no further

// A wall-clock time that falls into a skipped hour moves past the gap.
QDateTime localTime(const QDate& d, const QTime& t, const QTimeZone& zone)
{
    // Tries up to eight half-hour steps, four hours in all. If 02:30 is invalid because clocks
    // jump from 02:00 to 03:00, the first step gives 03:00. When no step helps, the result stays
    // invalid.
    QDateTime dt(d, t, zone);
    for (int step = 1; !dt.isValid() && step <= 8; ++step)
        dt = QDateTime(d, t.addSecs(step * 30 * 60), zone);
    return dt;
}

// Qt numbers Monday 1 to Sunday 7, so Monday gives 1 and Sunday 64, matching WeekDay. The date
// must be valid: an invalid one has day 0 and would shift by -1.
int dayBit(const QDate& d)
{
    return 1 << (d.dayOfWeek() - 1);
}

// The day of the month of the n-th (5: last) weekday of that month.
QDate nthWeekday(int year, int month, int weekOfMonth, uint8_t weekDay)
{
    const QDate first(year, month, 1);
    // An empty mask would match no day, and the searches below would never end.
    if (!first.isValid() || !weekDay)
        return {};
    // The last weekday is searched backwards from the month's end, because a month may hold four
    // or five of them.
    if (weekOfMonth >= 5) {
        QDate d(year, month, first.daysInMonth());
        while (!(dayBit(d) & weekDay))
            d = d.addDays(-1);
        return d;
    }
    QDate d = first;
    while (!(dayBit(d) & weekDay))
        d = d.addDays(1);
    // With the first match on the 3rd, the third one is 3 + 14 = 17. The first match is at latest
    // the 7th, so the fourth is at latest the 28th and fits in every month.
    return d.addDays(7 * (weekOfMonth - 1));
}

// A set weekOfMonth wins over dayNumber, and a dayNumber of 0 means the day of the series' start.
// Clipping starts from the wanted day each time: day 31 gives April 30 and then May 31 again.
QDate dayInMonth(int year, int month, const RecurrenceInfo& info, const QDate& seriesStart)
{
    if (info.weekOfMonth > 0)
        return nthWeekday(year, month, info.weekOfMonth, info.weekDay);
    const int day = info.dayNumber > 0 ? info.dayNumber : seriesStart.day();
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

// Calls f for each candidate start date of the series in order until it returns false.
template <class F>
void forEachDate(const RecurrenceInfo& info, const QDate& start, F f)
{
    // A period of 0 would keep the loops below on the same date forever.
    const int period = std::max(1, info.periodicity);
    // Holds for series ending by count or date as well, so a huge count cannot keep the walk
    // going.
    const QDate horizon = start.addYears(kMaxYears);
    switch (info.kind) {
    case RecurrenceKind::Daily:
        // The period plays no part in a work-day series: each day is visited and weekends are
        // passed over.
        if (info.weekDays == WorkDays) {
            for (QDate d = start; d <= horizon; d = d.addDays(1))
                if ((dayBit(d) & WorkDays) && !f(d))
                    return;
            return;
        }
        for (QDate d = start; d <= horizon; d = d.addDays(period))
            if (!f(d))
                return;
        return;
    case RecurrenceKind::Weekly: {
        // Without chosen days the series repeats on the weekday of its start.
        const uint8_t days = info.weekDays ? info.weekDays : uint8_t(dayBit(start));
        // Periods count whole weeks from the Monday of the starting week. A series on Mon and Wed
        // every 2 weeks that starts on a Wednesday goes on with the Monday 12 days later; the
        // Monday before the start is dropped below.
        const QDate monday = start.addDays(1 - start.dayOfWeek());
        for (QDate week = monday; week <= horizon; week = week.addDays(7 * period))
            for (int i = 0; i < 7; ++i) {
                const QDate d = week.addDays(i);
                if (d >= start && (dayBit(d) & days) && !f(d))
                    return;
            }
        return;
    }
    case RecurrenceKind::Monthly:
    case RecurrenceKind::Yearly: {
        const bool yearly = info.kind == RecurrenceKind::Yearly;
        const int step = yearly ? 12 * period : period;
        int year = start.year();
        int month = yearly && info.month >= 1 && info.month <= 12 ? info.month : start.month();
        if (yearly && month < start.month())
            ++year; // this year's date lies before the start: the series begins next year
        while (year <= horizon.year()) {
            const QDate d = dayInMonth(year, month, info, start);
            // A date before the start is passed over without calling f, so it takes no index and
            // does not use up the count.
            if (d.isValid() && d >= start && !f(d))
                return;
            // Carries months into years with a zero-based month: November plus 3 is 14, so the
            // year grows by 13 / 12 = 1 and the month becomes 13 % 12 + 1 = 2, February.
            month += step;
            year += (month - 1) / 12;
            month = (month - 1) % 12 + 1;
        }
        return;
    }
    }
}

} // namespace

// Reports the first problem found. A yearly month of 0 is accepted, as forEachDate then takes the
// month of the start; a last date equal to the start still allows one occurrence.
QString RecurrenceInfo::validate(const QDate& start) const
{
    if (periodicity < 1)
        return QStringLiteral("The period must be at least 1.");
    if (end == RecurrenceEnd::Count && count < 1)
        return QStringLiteral("The series must have at least one occurrence.");
    if (end == RecurrenceEnd::Date && (!finish.isValid() || finish < start))
        return QStringLiteral("The series ends before it starts.");
    if (weekOfMonth > 0 && !weekDay)
        return QStringLiteral("Choose the day of the week.");
    if (kind == RecurrenceKind::Yearly && month != 0 && (month < 1 || month > 12))
        return QStringLiteral("The month is not valid.");
    return {};
}

void forEachOccurrence(const RecurrenceInfo& info, const QDateTime& start, const QDateTime& finish, const QDateTime& from,
                       const QDateTime& to, const std::function<bool(const Occurrence&)>& f)
{
    // An invalid series yields no occurrences and no error; callers that want the reason must ask
    // validate themselves.
    if (!start.isValid() || !info.validate(start.date()).isEmpty())
        return;
    const QTimeZone zone = start.timeZone();
    const QTime startTime = start.time();
    const QTime finishTime = finish.time();
    const qint64 dayDelta = start.date().daysTo(finish.date());
    const bool wholeDays = startTime == QTime(0, 0) && finishTime == QTime(0, 0);
    // The range may come in another zone, so it is converted before its dates are compared with
    // the series' dates.
    const QDate fromDate = from.toTimeZone(zone).date();
    const QDate toDate = to.toTimeZone(zone).date();
    // Elapsed time, not clock time: a four-hour event from 00:30 ends at 05:30 on a night when
    // clocks skip an hour at 02:00.
    const qint64 length = start.secsTo(finish);
    int index = 0;
    forEachDate(info, start.date(), [&](const QDate& d) {
        // Tested before the index grows: a count of 3 lets indexes 0, 1 and 2 through and stops at
        // the fourth date.
        if (info.end == RecurrenceEnd::Count && index >= info.count)
            return false;
        if (info.end == RecurrenceEnd::Date && d > info.finish)
            return false;
        if (d > toDate)
            return false;
        // Dates well before the range only count: no times are made for them.
        if (d.addDays(dayDelta + 1) < fromDate) {
            // Skipped dates still take an index, so an occurrence has the same number whatever
            // range is asked for. The extra day in the test leaves room for times moved by a
            // change of clocks.
            ++index;
            return true;
        }
        Occurrence o;
        o.index = index++;
        o.start = localTime(d, startTime, zone);
        // Whole days stay whole days of the wall clock; a timed event keeps its length, also
        // over the hour that a change of clocks skips or repeats.
        o.finish = wholeDays ? localTime(d.addDays(dayDelta), finishTime, zone) : o.start.addSecs(length);
        if (o.finish < o.start)
            o.finish = o.start; // a finish inside a skipped hour must not come first
        // Later dates start later still, so the walk ends here instead of passing over the rest.
        if (o.start >= to)
            return false;
        // The range is half-open: with `from` at 10:00, an occurrence from 09:00 to 10:00 is left
        // out. One without length at exactly 10:00 would fail that test too, so it is let in
        // separately.
        if (o.finish > from || (o.start == o.finish && o.start >= from))
            return f(o);
        return true;
    });
}

std::vector<Occurrence> expandRecurrence(const RecurrenceInfo& info, const QDateTime& start, const QDateTime& finish,
                                         const QDateTime& from, const QDateTime& to, size_t limit)
{
    std::vector<Occurrence> out;
    // Returning false at the limit ends the walk itself, so an endless series is not walked to its
    // horizon first.
    forEachOccurrence(info, start, finish, from, to, [&](const Occurrence& o) {
        out.push_back(o);
        return out.size() < limit;
    });
    return out;
}

QString describeRecurrence(const RecurrenceInfo& info)
{
    // The order follows the WeekDay bits, so position i names bit 1 << i.
    static const char* const dayNames[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    // Indexed by weekOfMonth directly; the empty first entry only fills place 0, and larger values
    // are cut to 5, "last", as nthWeekday treats them.
    static const char* const ordinals[] = { "", "first", "second", "third", "fourth", "last" };
    auto days = [](uint8_t mask) {
        QStringList names;
        for (int i = 0; i < 7; ++i)
            if (mask & (1 << i))
                names << QString::fromLatin1(dayNames[i]);
        return names.join(QStringLiteral(", "));
    };
    const int n = std::max(1, info.periodicity);
    auto every = [n](const char* unit) {
        return n == 1 ? QStringLiteral("Every %1").arg(QLatin1String(unit))
                      : QStringLiteral("Every %1 %2s").arg(n).arg(QLatin1String(unit));
    };
    QString text;
    switch (info.kind) {
    case RecurrenceKind::Daily:
        text = info.weekDays == WorkDays ? QStringLiteral("Every work day") : every("day");
        break;
    case RecurrenceKind::Weekly:
        text = every("week") + QStringLiteral(" on ") + days(info.weekDays);
        break;
    case RecurrenceKind::Monthly:
    case RecurrenceKind::Yearly:
        text = every(info.kind == RecurrenceKind::Monthly ? "month" : "year");
        // The same precedence as in dayInMonth, weekday before day number, so the text names the
        // rule that is applied.
        if (info.weekOfMonth > 0)
            text += QStringLiteral(" on the %1 %2").arg(QLatin1String(ordinals[std::min(info.weekOfMonth, 5)]), days(info.weekDay));
        else if (info.dayNumber > 0)
            text += QStringLiteral(" on day %1").arg(info.dayNumber);
        if (info.kind == RecurrenceKind::Yearly && info.month > 0)
            text += QStringLiteral(" of %1").arg(QLocale::c().monthName(info.month));
        break;
    }
    if (info.end == RecurrenceEnd::Count)
        text += QStringLiteral(", %1 times").arg(info.count);
    else if (info.end == RecurrenceEnd::Date)
        text += QStringLiteral(", until %1").arg(info.finish.toString(Qt::ISODate));
    return text;
}

} // namespace vmo::scheduler
