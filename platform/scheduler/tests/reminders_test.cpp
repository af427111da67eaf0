// Reminders with a clock moved by hand: each comes due once at start minus its minutes,
// snoozing brings it back after the minutes, dismissing ends it, moving the event arms it
// anew, occurrences of a series are reminded of one by one, and events already over are not.

#include "platform/scheduler/reminders.h"

#include <gtest/gtest.h>

using namespace vmo;
using namespace vmo::scheduler;

namespace {

// The storage, the events and the hand-moved clock share this zone.
const QTimeZone& zone()
{
    static const QTimeZone z("Europe/Kyiv");
    return z;
}

// The days used lie before the clock change of 29 March, so subtracting minutes from a start never
// crosses it.
QDateTime marchAt(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute), zone()); }

// The reminder falls due at start minus minutes, while the finish decides until when it is still
// worth showing, so a test can set the two apart through lengthMinutes.
Event withReminder(const QString& subject, const QDateTime& start, int minutes, int lengthMinutes = 60)
{
    Event e;
    e.subject = subject;
    e.start = start;
    e.finish = start.addSecs(lengthMinutes * 60);
    e.reminder = true;
    e.reminderMinutes = minutes;
    return e;
}

// Snooze and dismiss act on the latest reminder of the last check.
enum class Act { Check, Snooze5, Dismiss, MoveFitting, DeleteSecondVisit };

// The clock is set to now first, then the act is carried out, so a snooze is counted from this
// step's time.
struct Step {
    QDateTime now;
    Act act;
    QStringList due; // subjects due at this check (Check only), earliest first
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

class RemindersTest : public ::testing::Test {
protected:
    // Fitting 2 March 10:00 (15 minutes before), a daily 09:00-09:30 visit series of five
    // from 2 March (30 minutes before), a call without a reminder, and a long meeting from 8:00 to 12:00 on 2
    // March (5 minutes before).
    void SetUp() override
    {
        // The id is kept because a scenario later moves this event, and the copy made here does
        // not know it.
        fitting = storage.post(withReminder("Fitting", marchAt(2, 10), 15));
        // Due at 08:30 on each day from 2 to 6 March, and over at 09:30.
        Event visit = withReminder("Visit", marchAt(2, 9), 30, 30);
        visit.type = EventType::Pattern;
        visit.recurrence.kind = RecurrenceKind::Daily;
        visit.recurrence.end = RecurrenceEnd::Count;
        visit.recurrence.count = 5;
        series = storage.post(visit);
        Event call = withReminder("Call", marchAt(2, 10), 15);
        // The call has the same start and minutes as the fitting, so if its flag were ignored it
        // would turn up beside the fitting at 09:45.
        call.reminder = false;
        storage.post(call);
        // Posted last though due first, at 07:55, so the order of a result cannot come from the
        // order of posting. Another test also relies on it being the last stored event.
        storage.post(withReminder("Meeting", marchAt(2, 8), 5, 240));
    }
    QStringList subjects(const std::vector<Reminder>& due) const
    {
        QStringList out;
        for (const Reminder& r : due)
            out << r.event.subject;
        return out;
    }

    // The tracker is built from the storage and the clock, so both must be declared before it.
    Storage storage { zone() };
    FakeClock clock { marchAt(1, 12) };
    ReminderTracker tracker { storage, clock };
    qint64 fitting = 0;
    qint64 series = 0;
    // What the latest check returned. Snooze and dismiss take their reminder from its end, so a
    // scenario needs a check that finds something before either.
    std::vector<Reminder> last;
};

} // namespace

TEST_F(RemindersTest, ScenariosWithAHandMovedClock)
{
    // The due times are 07:55 for the meeting, 08:30 for a visit and 09:45 for the fitting, and
    // checks a minute earlier pin the edge. At 09:50 the visit is left out, having ended at 09:30,
    // while the meeting runs until 12:00. A snooze at 09:46 for 5 minutes returns at 09:51, and
    // the fitting moved to 11:00 is due at 10:45. By 8 March the five visits are over.
    const Scenario scenarios[] = {
        { "each once at start minus its minutes",
          { { marchAt(2, 7, 54), Act::Check, {} },
            { marchAt(2, 7, 55), Act::Check, { "Meeting" } },
            { marchAt(2, 8, 29), Act::Check, {} },
            { marchAt(2, 8, 30), Act::Check, { "Visit" } },
            { marchAt(2, 9, 44), Act::Check, {} },
            { marchAt(2, 9, 45), Act::Check, { "Fitting" } },
            { marchAt(2, 9, 59), Act::Check, {} },
            { marchAt(3, 8, 30), Act::Check, { "Visit" } } } },
        { "a late start shows what is due and not over, earliest first",
          { { marchAt(2, 9, 50), Act::Check, { "Meeting", "Fitting" } }, { marchAt(2, 9, 51), Act::Check, {} } } },
        { "snoozed comes back after the minutes, dismissed never",
          { { marchAt(2, 9, 45), Act::Check, { "Meeting", "Fitting" } },
            { marchAt(2, 9, 46), Act::Snooze5, {} },
            { marchAt(2, 9, 50), Act::Check, {} },
            { marchAt(2, 9, 51), Act::Check, { "Fitting" } },
            { marchAt(2, 9, 52), Act::Dismiss, {} },
            { marchAt(2, 9, 58), Act::Check, {} } } },
        { "a moved event is reminded of at its new time",
          { { marchAt(2, 9, 45), Act::Check, { "Meeting", "Fitting" } },
            { marchAt(2, 9, 46), Act::MoveFitting, {} },
            { marchAt(2, 9, 47), Act::Check, {} },
            { marchAt(2, 10, 45), Act::Check, { "Fitting" } } } },
        { "dismissing one occurrence leaves the next; a deleted one is never due",
          { { marchAt(2, 8, 30), Act::Check, { "Meeting", "Visit" } },
            { marchAt(2, 8, 31), Act::Dismiss, {} },
            { marchAt(2, 8, 40), Act::DeleteSecondVisit, {} },
            { marchAt(3, 8, 30), Act::Check, {} },
            { marchAt(4, 8, 30), Act::Check, { "Visit" } } } },
        { "events over are not reminded of", { { marchAt(2, 13), Act::Check, {} }, { marchAt(8, 8, 30), Act::Check, {} } } },
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // A fresh storage and tracker per scenario.
        storage.clear();
        tracker.reset();
        // The framework runs SetUp once per test, not per table row, so it is called by hand after
        // the clearing. This also gives new ids to fitting and series.
        SetUp();
        // Without this a scenario opening with a snooze could act on a reminder of the scenario
        // before; now it fails at the assertion.
        last.clear();
        for (const Step& step : s.steps) {
            SCOPED_TRACE(step.now.toString(Qt::ISODate).toStdString());
            clock.setNow(step.now);
            switch (step.act) {
            case Act::Check:
                // Taking marks the reminders as shown, so the next check leaves them out unless
                // they were snoozed or their event moved.
                last = tracker.takeDue();
                EXPECT_EQ(subjects(last), step.due);
                break;
            case Act::Snooze5:
                ASSERT_FALSE(last.empty());
                tracker.snooze(last.back(), 5);
                break;
            case Act::Dismiss:
                ASSERT_FALSE(last.empty());
                tracker.dismiss(last.back());
                break;
            case Act::MoveFitting: {
                // A copy is edited and posted; it keeps the id, so it replaces the stored fitting
                // instead of adding another.
                Event moved = *storage.find(fitting);
                moved.start = marchAt(2, 11);
                moved.finish = marchAt(2, 12);
                storage.post(moved);
                break;
            }
            case Act::DeleteSecondVisit:
                // The other events all lie on 2 March, so the only thing on the 3rd is the second
                // visit. Removing an occurrence takes out that day alone, not the series.
                storage.remove(storage.occurrences(marchAt(3, 0), marchAt(4, 0)).front());
                break;
            }
        }
    }
}

TEST_F(RemindersTest, NextDueAndWhatAReminderCarries)
{
    clock.setNow(marchAt(2, 7));
    // Asking for the next due time takes nothing: the meeting is still returned by takeDue below.
    EXPECT_EQ(tracker.nextDue(), marchAt(2, 7, 55));
    clock.setNow(marchAt(2, 8, 30));
    const auto due = tracker.takeDue();
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].event.subject, "Meeting");
    // A plain event is its own owner, and the meeting was posted last. For an occurrence the owner
    // is its series, as checked below.
    EXPECT_EQ(due[0].ownerId(), storage.events().back().id);
    EXPECT_EQ(due[1].event.type, EventType::Occurrence);
    EXPECT_EQ(due[1].ownerId(), series);
    EXPECT_EQ(due[1].due, marchAt(2, 8, 30));
    EXPECT_EQ(tracker.nextDue(), marchAt(2, 9, 45)) << "the fitting; the shown ones are not counted again";
    tracker.snooze(due[1], 10);
    // 08:30 plus 10 minutes comes before the fitting's 09:45, so the snoozed visit is now the next
    // one.
    EXPECT_EQ(tracker.nextDue(), marchAt(2, 8, 40));
    clock.setNow(marchAt(6, 10));
    EXPECT_EQ(tracker.nextDue(), std::nullopt) << "the series ended after five visits";
}
