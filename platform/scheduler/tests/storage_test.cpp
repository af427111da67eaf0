// The storage: occurrences with exceptions and changed occurrences, the conflict test and the
// free-time search as tables, and the text back-end keeping good rows past bad ones.

#include "platform/scheduler/event_text.h"
#include "platform/scheduler/storage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmo::scheduler;

namespace {

// Both the storages and the event times in this file use this zone, so text rows without an offset
// read back to the same instants.
const QTimeZone& storageZone()
{
    static const QTimeZone z("Europe/Kyiv");
    return z;
}

// Only the date and the time of day of the parsed value are used. The zone it was parsed in is
// that of the machine and is replaced by Kyiv.
QDateTime kyivTime(const QString& iso)
{
    const QDateTime naive = QDateTime::fromString(iso, Qt::ISODate);
    return QDateTime(naive.date(), naive.time(), storageZone());
}

// With no resources given the event concerns everyone, which matters to the conflict tests. The id
// is not set here; the storage gives it when the event is posted.
Event event(const QString& start, const QString& finish, QStringList resources = {}, EventState state = EventState::Busy)
{
    Event e;
    e.start = kyivTime(start);
    e.finish = kyivTime(finish);
    e.resources = std::move(resources);
    e.state = state;
    e.subject = QStringLiteral("Visit");
    return e;
}

// A day with a busy 09:00-10:00 for R1, a busy 11:00-12:00 for everyone, a free 13:00-17:00
// for R1, and a daily 15:00-16:00 series for R2 (its 2 June occurrence deleted).
struct Day {
    Storage s { storageZone() };
    // Id of the R2 series, by which tests tell its occurrences and fetch it from the storage.
    qint64 series = 0;
    Day()
    {
        // Apart from their names the two differ only in the third value, and the tables below
        // count R2 as hidden: its events matter only when hidden ones are asked for.
        s.resources() = { { "R1", "Room 1", true, false }, { "R2", "Room 2", false, false } };
        s.post(event("2026-06-01T09:00", "2026-06-01T10:00", { "R1" }));
        s.post(event("2026-06-01T11:00", "2026-06-01T12:00"));
        s.post(event("2026-06-01T13:00", "2026-06-01T17:00", { "R1" }, EventState::Free));
        Event p = event("2026-06-01T15:00", "2026-06-01T16:00", { "R2" });
        p.type = EventType::Pattern;
        p.recurrence.kind = RecurrenceKind::Daily;
        series = s.post(p);
        // The series must be posted before this, since the occurrence to delete is made from it.
        // Nothing else lies on 2 June, so the last entry is that occurrence, and removing it
        // leaves an exception while the rest of the series stays.
        Event gone = s.occurrences(kyivTime("2026-06-02T00:00"), kyivTime("2026-06-03T00:00")).back();
        s.remove(gone);
    }
};

} // namespace

TEST(SchedulerStorage, OccurrencesWithExceptionsAndChanges)
{
    Day d;
    auto day2 = d.s.occurrences(kyivTime("2026-06-02T00:00"), kyivTime("2026-06-03T00:00"));
    EXPECT_TRUE(day2.empty()) << "the deleted occurrence stays deleted";
    auto day3 = d.s.occurrences(kyivTime("2026-06-03T00:00"), kyivTime("2026-06-04T00:00"));
    ASSERT_EQ(day3.size(), 1u);
    EXPECT_EQ(day3[0].type, EventType::Occurrence);
    EXPECT_EQ(day3[0].parentId, d.series);
    // The index counts from 0 and a deleted occurrence keeps its number: 1 June is 0, the deleted
    // 2 June is 1, 3 June is 2.
    EXPECT_EQ(day3[0].recurrenceIndex, 2);

    // Changing one occurrence stores it as a changed occurrence in the series' place.
    Event changed = day3[0];
    // The copy still carries the parent id and index 2. Those tie it to its place in the series,
    // so the new times do not make it a separate event.
    changed.start = kyivTime("2026-06-03T18:00");
    changed.finish = kyivTime("2026-06-03T19:00");
    changed.subject = QStringLiteral("Moved");
    d.s.post(changed);
    day3 = d.s.occurrences(kyivTime("2026-06-03T00:00"), kyivTime("2026-06-04T00:00"));
    // One entry, not two: the 18:00 change stands in for the 15:00 occurrence, which must no
    // longer be generated for that day.
    ASSERT_EQ(day3.size(), 1u);
    EXPECT_EQ(day3[0].type, EventType::Custom);
    EXPECT_EQ(day3[0].subject, "Moved");
    d.s.post(day3[0]); // posting the change again replaces it
    EXPECT_EQ(d.s.occurrences(kyivTime("2026-06-03T00:00"), kyivTime("2026-06-04T00:00")).size(), 1u);

    // Removing the series takes its exceptions and changes with it.
    d.s.remove(*d.s.find(d.series));
    // What remains are the plain events of 1 June, at 09:00, 11:00 and 13:00.
    EXPECT_EQ(d.s.events().size(), 3u);
}

TEST(SchedulerStorage, ConflictTable)
{
    Day d;
    struct Case {
        const char* what;
        const char* start;
        const char* finish;
        QStringList resources;
        EventState state;
        // Whether events of hidden resources take part. Only the rows about R2 depend on it.
        bool withHidden;
        bool conflict;
    };
    // Two events conflict when their times overlap, both are busy, and they share a resource or
    // one of them has none. Ends are not part of the time: 10:00-11:00 touches the busy
    // 09:00-10:00 on one side and 11:00-12:00 on the other and meets neither. R1's free afternoon
    // does not count, whichever of the two events is the free one.
    const Case cases[] = {
        { "overlaps R1's busy hour", "2026-06-01T09:30", "2026-06-01T10:30", { "R1" }, EventState::Busy, false, true },
        { "touching ends do not overlap", "2026-06-01T10:00", "2026-06-01T11:00", { "R1" }, EventState::Busy, false, false },
        { "another resource", "2026-06-01T09:30", "2026-06-01T10:30", { "R3" }, EventState::Busy, false, false },
        { "an event of no resource meets everyone's", "2026-06-01T11:30", "2026-06-01T11:45", { "R3" }, EventState::Busy, false,
          true },
        { "no resource meets R1's", "2026-06-01T09:10", "2026-06-01T09:20", {}, EventState::Busy, false, true },
        { "free time does not conflict", "2026-06-01T14:00", "2026-06-01T14:30", { "R1" }, EventState::Busy, false, false },
        { "a free event conflicts with nothing", "2026-06-01T09:00", "2026-06-01T10:00", { "R1" }, EventState::Free, false,
          false },
        { "the series of hidden R2, without hidden events", "2026-06-03T15:30", "2026-06-03T15:45", { "R2" }, EventState::Busy,
          false, false },
        { "the series of hidden R2, with hidden events", "2026-06-03T15:30", "2026-06-03T15:45", { "R2" }, EventState::Busy,
          true, true },
        { "the deleted occurrence", "2026-06-02T15:30", "2026-06-02T15:45", { "R2" }, EventState::Busy, true, false },
    };
    for (const Case& c : cases) {
        const Event e = event(c.start, c.finish, c.resources, c.state);
        EXPECT_EQ(d.s.hasConflict(e, c.withHidden), c.conflict) << c.what;
    }
    // An event does not conflict with itself once stored.
    const Event* stored = &d.s.events().front();
    EXPECT_FALSE(d.s.hasConflict(*stored, true));
}

TEST(SchedulerStorage, SeriesConflictTable)
{
    Day d;
    struct Case {
        const char* what;
        const char* start;
        const char* finish;
        QStringList resources;
        int count; // 0: no end
        bool conflict;
    };
    // The ten daily occurrences from 25 May run to 3 June, so the eighth falls on 1 June and meets
    // the R2 series on its first day. Seven end on 31 May, a day short of it. The single
    // occurrence on 2 June meets only the gap left by the deleted one. The century row needs a
    // search that looks back far enough for occurrences which began long before the event they
    // meet.
    const Case cases[] = {
        { "a daily series meets R1's hour on its first day", "2026-06-01T09:30", "2026-06-01T09:45", { "R1" }, 0, true },
        { "from the next day it never does", "2026-06-02T09:30", "2026-06-02T09:45", { "R1" }, 0, false },
        { "a series that reaches the R2 series a week later", "2026-05-25T15:30", "2026-05-25T15:45", { "R2" }, 10, true },
        { "a series that stops before", "2026-05-25T15:30", "2026-05-25T15:45", { "R2" }, 7, false },
        { "only on the deleted occurrence's day", "2026-06-02T15:30", "2026-06-02T15:45", { "R2" }, 1, false },
        // Each occurrence lasts a hundred years: every other busy event of R1 meets one.
        { "occurrences of a century meet R1's hour", "1950-01-01T00:00", "2050-01-01T00:00", { "R1" }, 0, true },
    };
    for (const Case& c : cases) {
        Event e = event(c.start, c.finish, c.resources);
        e.type = EventType::Pattern;
        e.recurrence.kind = RecurrenceKind::Daily;
        // With a count of 0 the end of the recurrence keeps its default, a series without end.
        if (c.count > 0) {
            e.recurrence.end = RecurrenceEnd::Count;
            e.recurrence.count = c.count;
        }
        // Hidden events are counted here, or the rows about R2 could not conflict at all.
        EXPECT_EQ(d.s.hasConflict(e, true), c.conflict) << c.what;
    }
    // A series does not conflict with its own occurrences, nor one of them with itself; a
    // plain event of a century meets the series (when hidden resources count).
    EXPECT_FALSE(d.s.hasConflict(*d.s.find(d.series), true));
    // An occurrence carries its parent's id, so neither its own place in the series nor the series
    // as a whole may count against it.
    const Event third = d.s.occurrences(kyivTime("2026-06-03T00:00"), kyivTime("2026-06-04T00:00")).front();
    EXPECT_FALSE(d.s.hasConflict(third, true));
    // It begins on 3 June, after the plain events of the 1st, so the R2 series is all it can meet.
    // That is why the answer turns on whether hidden events count.
    const Event century = event("2026-06-03T00:00", "2126-06-03T00:00", { "R2" });
    EXPECT_TRUE(d.s.hasConflict(century, true));
    EXPECT_FALSE(d.s.hasConflict(century, false));
}

TEST(SchedulerStorage, FreeTimeTable)
{
    Day d;
    struct Case {
        const char* what;
        const char* start;
        const char* finish;
        QStringList resources;
        const char* limit;
        const char* found; // nullptr: nothing found
    };
    // The gap from 10:00 to 11:00 takes one hour exactly, but not two, so the two-hour search goes
    // on to 12:00; the free event from 13:00 does not stop it. In the last row that place would
    // end at 14:00, past the limit of 12:30: the limit holds for the finish, not just the start.
    const Case cases[] = {
        { "already free", "2026-06-01T10:00", "2026-06-01T11:00", { "R1" }, "2026-06-02T00:00", "2026-06-01T10:00" },
        { "after R1's hour", "2026-06-01T09:00", "2026-06-01T10:00", { "R1" }, "2026-06-02T00:00", "2026-06-01T10:00" },
        { "two hours: past both busy spans", "2026-06-01T09:00", "2026-06-01T11:00", { "R1" }, "2026-06-02T00:00",
          "2026-06-01T12:00" },
        { "nothing before the limit", "2026-06-01T09:00", "2026-06-01T11:00", { "R1" }, "2026-06-01T12:30", nullptr },
    };
    for (const Case& c : cases) {
        const auto found = d.s.findAvailableTime(event(c.start, c.finish, c.resources), false, kyivTime(c.limit));
        if (!c.found) {
            EXPECT_FALSE(found) << c.what;
            // There is no expected time to compare with in this case.
            continue;
        }
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->first, kyivTime(c.found)) << c.what;
        // Only the place moves: the length found must equal the length asked for.
        EXPECT_EQ(found->first.secsTo(found->second), kyivTime(c.start).secsTo(kyivTime(c.finish))) << c.what;
    }
    // A full day: the all-day busy event leaves nothing that day.
    Storage full(storageZone());
    Event allDay = event("2026-06-05T00:00", "2026-06-06T00:00");
    // The event has no resources and so blocks everyone from midnight to midnight, and the limit
    // is that same midnight, so no hour is left to offer.
    allDay.allDay = true;
    full.post(allDay);
    EXPECT_FALSE(full.findAvailableTime(event("2026-06-05T10:00", "2026-06-05T11:00"), true, kyivTime("2026-06-06T00:00")));
}

TEST(SchedulerStorage, TextBackEndKeepsGoodRows)
{
    Day d;
    // The resource and the subject hold a tab, a line break and a backslash, the characters the
    // text format itself uses between fields, between rows and for escapes. Written as they are,
    // they would split the row.
    Event tricky = event("2026-06-07T10:00", "2026-06-07T11:00", { "R\t1" });
    tricky.subject = QStringLiteral("Line\none \\ tab\tend");
    tricky.reminder = true;
    tricky.reminderMinutes = 30;
    tricky.labelColor = 0x00FF00;
    d.s.post(tricky);
    QTemporaryDir dir;
    const QString path = dir.filePath("events.txt");
    FileBackend backend(path);
    backend.save(d.s);
    {
        // The file is opened for appending, so the saved rows stay ahead of the bad ones, and the
        // enclosing block closes it before the load reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The five rows fail for different reasons: a start that is no time, a series with a count
        // of 0, a finish before the start, an unknown escape in the subject, and an exception that
        // names no series. Each must cost only its own row.
        f.write("id=99\ttype=0\tstart=garbage\tfinish=2026-06-01T10:00:00\n");
        f.write("id=98\ttype=1\tstart=2026-06-01T10:00:00\tfinish=2026-06-01T11:00:00\trkind=0\trperiod=1\trend=1\trcount=0\n");
        f.write("id=97\ttype=0\tstart=2026-06-01T10:00:00\tfinish=2026-06-01T09:00:00\n");
        f.write("id=96\ttype=0\tstart=2026-06-01T10:00:00\tfinish=2026-06-01T11:00:00\tsubject=bad\\q\n");
        f.write("id=95\ttype=3\tstart=2026-06-01T10:00:00\tfinish=2026-06-01T11:00:00\n");
    }
    Storage loaded(storageZone());
    backend.load(loaded);
    EXPECT_EQ(backend.problems().size(), 5) << backend.problems().join("; ").toStdString();
    // The loop below reads both lists by the same index, so unequal sizes must stop the test.
    ASSERT_EQ(loaded.events().size(), d.s.events().size());
    // Events are compared by position, so loading has to keep the order of saving as well as the
    // values.
    for (size_t i = 0; i < loaded.events().size(); ++i) {
        const Event& a = d.s.events()[i];
        const Event& b = loaded.events()[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.finish, b.finish);
        EXPECT_EQ(a.subject, b.subject);
        EXPECT_EQ(a.resources, b.resources);
        EXPECT_EQ(a.recurrence, b.recurrence);
        EXPECT_EQ(a.reminder, b.reminder);
        EXPECT_EQ(a.labelColor, b.labelColor);
    }
    // Expanding both storages over a week also shows that the deleted occurrence is still tied to
    // its series after the round trip.
    EXPECT_EQ(loaded.occurrences(kyivTime("2026-06-01T00:00"), kyivTime("2026-06-08T00:00")).size(),
              d.s.occurrences(kyivTime("2026-06-01T00:00"), kyivTime("2026-06-08T00:00")).size());
    // New events after loading never reuse a stored id.
    EXPECT_GT(loaded.post(event("2026-06-09T10:00", "2026-06-09T11:00")), d.s.events().back().id);
}
