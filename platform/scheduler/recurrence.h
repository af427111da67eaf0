#pragma once
// Recurrence of scheduler events: the pattern (daily, weekly, monthly, yearly), its period,
// and its end (none, a count of occurrences, a last date). Occurrences keep the pattern's
// wall-clock times in the storage's time zone, across daylight-saving changes.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <vector>

namespace vmo::scheduler {

enum class RecurrenceKind : uint8_t { Daily, Weekly, Monthly, Yearly };
enum class RecurrenceEnd : uint8_t { Forever, Count, Date };

// Days of the week as bits, Monday first.
enum WeekDay : uint8_t { Mon = 1, Tue = 2, Wed = 4, Thu = 8, Fri = 16, Sat = 32, Sun = 64 };
constexpr uint8_t WorkDays = Mon | Tue | Wed | Thu | Fri;

struct RecurrenceInfo {
    RecurrenceKind kind = RecurrenceKind::Daily;
    int periodicity = 1;    // every N days, weeks, months or years
    uint8_t weekDays = 0;   // weekly: the days; daily with WorkDays: every work day
    int dayNumber = 0;      // monthly and yearly by day: the day of the month (clipped to its length)
    int weekOfMonth = 0;    // monthly and yearly by weekday: 1..4, 5 = the last; 0 = by day number
    uint8_t weekDay = 0;    // the weekday bit for weekOfMonth
    int month = 0;          // yearly: 1..12
    RecurrenceEnd end = RecurrenceEnd::Forever;
    int count = 0;          // end by count
    QDate finish;           // end by date (the last day an occurrence may start)

    bool operator==(const RecurrenceInfo&) const = default;
    // Empty when the settings can make occurrences, else why not.
    QString validate(const QDate& start) const;
};

// One occurrence of a series: its index (from 0) and its times.
struct Occurrence {
    int index = 0;
    QDateTime start;
    QDateTime finish;
};

// The occurrences of a series whose first one is at start..finish (in zone) that overlap
// [from, to), at most `limit` of them. Indexes count from the series' start whatever the
// range, so exceptions keyed by index stay put.
std::vector<Occurrence> expandRecurrence(const RecurrenceInfo& info, const QDateTime& start, const QDateTime& finish,
                                         const QDateTime& from, const QDateTime& to, size_t limit = 100000);
// The same occurrences one at a time, in order, until f returns false.
void forEachOccurrence(const RecurrenceInfo& info, const QDateTime& start, const QDateTime& finish, const QDateTime& from,
                       const QDateTime& to, const std::function<bool(const Occurrence&)>& f);

// A short English description of the pattern ("Every 2 weeks on Mon, Thu").
QString describeRecurrence(const RecurrenceInfo& info);

} // namespace vmo::scheduler
