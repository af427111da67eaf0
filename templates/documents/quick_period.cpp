/*
 * Computes the first and last day, both inclusive, of a period given by number relative to a day.
 * Weeks and months are found by shifting the day into the wanted period and widening it to that
 * period's bounds.
 */
#include "templates/documents/quick_period.h"

namespace vmo::templates {

namespace {

Period weekOf(const QDate& day)
{
    const int d = day.dayOfWeek(); // Monday 1 ... Sunday 7
    // For a Wednesday d is 3, so the week runs from two days before it to four days after.
    return { day.addDays(1 - d), day.addDays(7 - d) };
}

Period monthOf(const QDate& day)
{
    const QDate first(day.year(), day.month(), 1);
    // February 2024 has 29 days, so the 1st plus 28 gives the 29th.
    return { first, first.addDays(first.daysInMonth() - 1) };
}

Period yearOf(int year)
{
    return { QDate(year, 1, 1), QDate(year, 12, 31) };
}

} // namespace

std::optional<Period> quickPeriod(int entry, const QDate& today)
{
    if (!today.isValid())
        return std::nullopt;
    switch (entry) {
    case 1: return Period { today, today };
    case 2: return Period { today.addDays(-1), today.addDays(-1) };
    case 3: return Period { today.addDays(1), today.addDays(1) };
    case 4: return weekOf(today.addDays(-7));
    case 5: return weekOf(today);
    case 6: return weekOf(today.addDays(7));
    case 7: return monthOf(today.addMonths(-1)); // addMonths stops at the month's last day
    case 8: return monthOf(today);
    case 9: return monthOf(today.addMonths(1));
    case 10: return yearOf(today.year() - 1);
    case 11: return yearOf(today.year());
    case 12: return yearOf(today.year() + 1);
    default: return std::nullopt;
    }
}

} // namespace vmo::templates
