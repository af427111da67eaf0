// Expanding series into occurrences: a table of patterns and ends, counted and spot-checked,
// in the Europe/Kyiv zone across its daylight-saving changes (29 March and 25 October 2026).

#include "platform/scheduler/recurrence.h"

#include <gtest/gtest.h>

using namespace vmo::scheduler;

namespace {

// The zone is built on the first call and handed out by reference after that. The times below are
// made in it, so expected and computed starts compare as instants of one zone.
const QTimeZone& kyiv()
{
    static const QTimeZone z("Europe/Kyiv");
    return z;
}

// The text has no offset, so parsing alone would read it in the zone of the machine running the
// test. Only the date and the time of day are taken from that result and joined with the Kyiv
// zone.
QDateTime at(const char* iso)
{
    const QDateTime naive = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    return QDateTime(naive.date(), naive.time(), kyiv());
}

// Fills just the settings shared by all kinds of series. Week days, month, day number and week of
// month keep the defaults of RecurrenceInfo until a test sets them on the result, and so does the
// last date when no finish is given.
RecurrenceInfo info(RecurrenceKind kind, int period, RecurrenceEnd end = RecurrenceEnd::Forever, int count = 0,
                    const char* finish = nullptr)
{
    RecurrenceInfo r;
    r.kind = kind;
    r.periodicity = period;
    r.end = end;
    r.count = count;
    if (finish)
        r.finish = QDate::fromString(QString::fromLatin1(finish), Qt::ISODate);
    return r;
}

} // namespace

TEST(Recurrence, ExpansionTable)
{
    // With no time zone data on the machine the zone would be invalid and the comparisons below
    // would mean nothing, so the test stops here.
    ASSERT_TRUE(kyiv().isValid());
    struct Case {
        const char* what;
        RecurrenceInfo r;
        const char* start;
        const char* finish;
        const char* from;
        const char* to;
        // Occurrences expected inside from..to, which for an endless series is only a part of it.
        size_t count;
        const char* first; // start of the first occurrence in range
        const char* last;  // start of the last one
    };
    // The start, 24 March, is a Tuesday, so it is not an occurrence and does not use up the count:
    // 26 and 30 March, then 2, 6, 9 and 13 April make six.
    RecurrenceInfo weekly = info(RecurrenceKind::Weekly, 1, RecurrenceEnd::Count, 6);
    weekly.weekDays = Mon | Thu;
    // Counted in steps of two weeks from Friday 1 May: 1, 15 and 29 May, 12 and 26 June. The next,
    // 10 July, lies past the end date.
    RecurrenceInfo biweekly = info(RecurrenceKind::Weekly, 2, RecurrenceEnd::Date, 0, "2026-06-30");
    biweekly.weekDays = Fri;
    // Weekend days are passed over without using up the count: Friday 2 January, the five days
    // from the 5th to the 9th, then Monday the 12th as the seventh.
    RecurrenceInfo workDays = info(RecurrenceKind::Daily, 1, RecurrenceEnd::Count, 7);
    workDays.weekDays = WorkDays;
    // The day is clipped for one month at a time and not carried on: 31 January, 28 February, 31
    // March, 30 April, 31 May.
    RecurrenceInfo byDay = info(RecurrenceKind::Monthly, 1, RecurrenceEnd::Count, 5);
    byDay.dayNumber = 31;
    // Week 5 means the last one, not strictly the fifth. February 2026 has four Fridays and still
    // gives the 27th, which is how the year reaches 12 occurrences.
    RecurrenceInfo lastFriday = info(RecurrenceKind::Monthly, 1, RecurrenceEnd::Date, 0, "2026-12-31");
    lastFriday.weekOfMonth = 5;
    lastFriday.weekDay = Fri;
    // The start, 1 January, only fixes the month to count from: 13 January, 10 March and 12 May
    // are the second Tuesdays of every other month.
    RecurrenceInfo secondTuesday = info(RecurrenceKind::Monthly, 2, RecurrenceEnd::Count, 3);
    secondTuesday.weekOfMonth = 2;
    secondTuesday.weekDay = Tue;
    // Years without 29 February are clipped, not skipped, so four occurrences fall in 2028, 2029,
    // 2030 and 2031.
    RecurrenceInfo yearly = info(RecurrenceKind::Yearly, 1, RecurrenceEnd::Count, 4);
    yearly.month = 2;
    yearly.dayNumber = 29;
    // These Sundays are the days the clocks go back. 02:30 comes before the repeated hour, so the
    // expected start has one meaning.
    RecurrenceInfo yearlyWeekday = info(RecurrenceKind::Yearly, 1);
    yearlyWeekday.month = 10;
    yearlyWeekday.weekOfMonth = 5;
    yearlyWeekday.weekDay = Sun;
    // The last row shows that an occurrence belongs to a range it overlaps, not only to one it
    // starts in: the one from 23:00 on 9 January runs until 01:00, past the range's start at
    // 00:30, and so is counted first.
    const Case cases[] = {
        { "daily every 3, forever", info(RecurrenceKind::Daily, 3), "2026-01-01T10:00:00", "2026-01-01T11:00:00",
          "2026-01-01T00:00:00", "2026-02-01T00:00:00", 11, "2026-01-01T10:00:00", "2026-01-31T10:00:00" },
        { "daily, by count", info(RecurrenceKind::Daily, 1, RecurrenceEnd::Count, 5), "2026-01-30T10:00:00",
          "2026-01-30T11:00:00", "2026-01-01T00:00:00", "2027-01-01T00:00:00", 5, "2026-01-30T10:00:00",
          "2026-02-03T10:00:00" },
        { "daily, by date (the last day counts)", info(RecurrenceKind::Daily, 1, RecurrenceEnd::Date, 0, "2026-01-10"),
          "2026-01-01T10:00:00", "2026-01-01T11:00:00", "2026-01-01T00:00:00", "2027-01-01T00:00:00", 10,
          "2026-01-01T10:00:00", "2026-01-10T10:00:00" },
        { "every work day", workDays, "2026-01-02T09:00:00", "2026-01-02T18:00:00", "2026-01-01T00:00:00",
          "2027-01-01T00:00:00", 7, "2026-01-02T09:00:00", "2026-01-12T09:00:00" },
        { "weekly on Mon and Thu, 6 times", weekly, "2026-03-24T09:00:00", "2026-03-24T09:30:00", "2026-03-01T00:00:00",
          "2026-05-01T00:00:00", 6, "2026-03-26T09:00:00", "2026-04-13T09:00:00" },
        { "every 2 weeks on Fri until June", biweekly, "2026-05-01T12:00:00", "2026-05-01T13:00:00",
          "2026-01-01T00:00:00", "2027-01-01T00:00:00", 5, "2026-05-01T12:00:00", "2026-06-26T12:00:00" },
        { "monthly on day 31, clipped to short months", byDay, "2026-01-31T08:00:00", "2026-01-31T09:00:00",
          "2026-01-01T00:00:00", "2027-01-01T00:00:00", 5, "2026-01-31T08:00:00", "2026-05-31T08:00:00" },
        { "monthly on the last Friday", lastFriday, "2026-01-30T18:00:00", "2026-01-30T19:00:00", "2026-01-01T00:00:00",
          "2027-06-01T00:00:00", 12, "2026-01-30T18:00:00", "2026-12-25T18:00:00" },
        { "every 2 months on the second Tuesday", secondTuesday, "2026-01-01T10:00:00", "2026-01-01T11:00:00",
          "2026-01-01T00:00:00", "2027-01-01T00:00:00", 3, "2026-01-13T10:00:00", "2026-05-12T10:00:00" },
        { "yearly on 29 February (clipped)", yearly, "2028-02-29T10:00:00", "2028-02-29T11:00:00", "2028-01-01T00:00:00",
          "2040-01-01T00:00:00", 4, "2028-02-29T10:00:00", "2031-02-28T10:00:00" },
        { "yearly on the last Sunday of October", yearlyWeekday, "2026-01-01T02:30:00", "2026-01-01T03:30:00",
          "2026-01-01T00:00:00", "2029-01-01T00:00:00", 3, "2026-10-25T02:30:00", "2028-10-29T02:30:00" },
        { "a range in the middle keeps the series", info(RecurrenceKind::Daily, 1), "2026-01-01T23:00:00",
          "2026-01-02T01:00:00", "2026-01-10T00:30:00", "2026-01-11T00:00:00", 2, "2026-01-09T23:00:00",
          "2026-01-10T23:00:00" },
    };
    for (const Case& c : cases) {
        const auto occ = expandRecurrence(c.r, at(c.start), at(c.finish), at(c.from), at(c.to));
        // This must stop the test on a mismatch, because front() and back() below need a list that
        // is not empty.
        ASSERT_EQ(occ.size(), c.count) << c.what;
        EXPECT_EQ(occ.front().start, at(c.first)) << c.what;
        EXPECT_EQ(occ.back().start, at(c.last)) << c.what;
        EXPECT_EQ(occ.front().start.secsTo(occ.front().finish), at(c.start).secsTo(at(c.finish))) << c.what;
    }
}

TEST(Recurrence, WallClockAcrossDaylightSaving)
{
    // 09:00 in Kyiv is 07:00 UTC in winter and 06:00 UTC in summer.
    const auto weekly = expandRecurrence(info(RecurrenceKind::Weekly, 1), at("2026-03-22T09:00:00"),
                                         at("2026-03-22T10:00:00"), at("2026-03-01T00:00:00"), at("2026-04-01T00:00:00"));
    // The two are 22 March and 29 March, the second on the very day the clocks go forward.
    ASSERT_EQ(weekly.size(), 2u);
    EXPECT_EQ(weekly[0].start.toUTC().time(), QTime(7, 0));
    EXPECT_EQ(weekly[1].start.toUTC().time(), QTime(6, 0));
    EXPECT_EQ(weekly[1].start.time(), QTime(9, 0));
    // daysTo compares calendar dates, so it gives 7 although only 167 hours pass between the two
    // starts.
    EXPECT_EQ(weekly[0].start.daysTo(weekly[1].start), 7);

    // A daily series at 03:30 meets the skipped hour (03:00 to 04:00 on 29 March): that day's
    // occurrence is kept, moved past the gap, and the next is at 03:30 again.
    const auto gap = expandRecurrence(info(RecurrenceKind::Daily, 1), at("2026-03-28T03:30:00"),
                                      at("2026-03-28T04:30:00"), at("2026-03-28T00:00:00"), at("2026-03-31T00:00:00"));
    ASSERT_EQ(gap.size(), 3u);
    EXPECT_TRUE(gap[1].start.isValid());
    // Equality is allowed: a start moved out of the gap may land on 04:30, which is also the
    // finish on the wall clock.
    EXPECT_LE(gap[1].start, gap[1].finish);
    EXPECT_EQ(gap[2].start.time(), QTime(3, 30));

    // The repeated hour in October: an occurrence at 03:30 exists once.
    const auto back = expandRecurrence(info(RecurrenceKind::Daily, 1), at("2026-10-24T03:30:00"),
                                       at("2026-10-24T03:45:00"), at("2026-10-24T00:00:00"), at("2026-10-27T00:00:00"));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].start.time(), QTime(3, 30));
    // The first start is 00:30 UTC and the third 01:30 UTC two days later, 49 hours in all: the
    // repeated hour adds 3600 seconds to two days.
    EXPECT_EQ(back[0].start.secsTo(back[2].start), 2 * 86400 + 3600);
}

TEST(Recurrence, RefusedSettings)
{
    struct Case {
        const char* what;
        RecurrenceInfo r;
    };
    // The week of the month is set but the weekday keeps its default, so there is no day to look
    // for.
    RecurrenceInfo noWeekday = info(RecurrenceKind::Monthly, 1);
    noWeekday.weekOfMonth = 2;
    const Case cases[] = {
        { "zero occurrences", info(RecurrenceKind::Daily, 1, RecurrenceEnd::Count, 0) },
        { "end before start", info(RecurrenceKind::Daily, 1, RecurrenceEnd::Date, 0, "2025-12-31") },
        { "period 0", info(RecurrenceKind::Weekly, 0) },
        { "n-th weekday without a day", noWeekday },
    };
    for (const Case& c : cases) {
        // An empty text from validate means the settings are accepted. The expansion is checked
        // apart from it, since it has to give nothing for such settings even when the caller has
        // not validated them.
        EXPECT_FALSE(c.r.validate(QDate(2026, 1, 1)).isEmpty()) << c.what;
        EXPECT_TRUE(expandRecurrence(c.r, at("2026-01-01T10:00:00"), at("2026-01-01T11:00:00"), at("2026-01-01T00:00:00"),
                                     at("2027-01-01T00:00:00"))
                        .empty())
            << c.what;
    }
    RecurrenceInfo w = info(RecurrenceKind::Weekly, 2, RecurrenceEnd::Count, 3);
    w.weekDays = Mon | Thu;
    EXPECT_EQ(describeRecurrence(w), "Every 2 weeks on Mon, Thu, 3 times");
}
