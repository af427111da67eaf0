/*
 * Works out which event reminders are due and remembers what became of each. takeDue() and
 * nextDue() ask the storage for upcoming occurrences and compare them with m_states: no entry
 * means not shown yet, a valid snooze time means waiting for it, and an entry without one means
 * shown or dismissed. takeDue(), dismiss() and snooze() write that map, while nextDue() only reads
 * it. No timer runs here, so reminders appear only when a caller asks takeDue().
 */
#include "platform/scheduler/reminders.h"

#include <algorithm>

namespace vmo::scheduler {

ReminderTracker::Key ReminderTracker::keyOf(const Event& e)
{
    // A generated occurrence and its stored change share the series id and index, so both find the
    // same state. The start belongs to the key as well, so a moved event finds no entry and is
    // reminded of again.
    const bool ofSeries = e.type == EventType::Occurrence || e.type == EventType::Custom;
    return Key { ofSeries ? e.parentId : e.id, ofSeries ? e.recurrenceIndex : -1, e.start.toMSecsSinceEpoch() };
}

std::vector<Event> ReminderTracker::candidates(const QDateTime& now, const QDateTime& until) const
{
    std::vector<Event> out;
    if (!until.isValid() || until <= now)
        return out;
    for (Event& e : m_storage.occurrences(now, until))
        if (e.reminder && e.start.isValid() && (e.finish > now || (e.start == e.finish && e.start >= now)))
            out.push_back(std::move(e));
    return out;
}

void ReminderTracker::forgetPast(const QDateTime& now)
{
    for (auto it = m_states.begin(); it != m_states.end();)
        it = it->finish.isValid() && it->finish < now ? m_states.erase(it) : std::next(it);
}

std::vector<Reminder> ReminderTracker::takeDue()
{
    const QDateTime now = m_clock.now();
    forgetPast(now);
    // Every event whose reminder can have come due by now: its start lies at most the
    // longest reminder lead ahead.
    int lead = 0;
    for (const Event& e : m_storage.events())
        if (e.reminder)
            lead = std::max(lead, e.reminderMinutes);
    std::vector<Reminder> due;
    // The range end is exclusive, hence the extra second: at 10:00 with a longest lead of 15
    // minutes, an event at 10:15 is due right now, and a range ending at 10:15 would miss it.
    for (Event& e : candidates(now, now.addSecs(qint64(lead) * 60 + 1))) {
        const QDateTime at = e.start.addSecs(-qint64(std::max(e.reminderMinutes, 0)) * 60);
        if (at > now)
            continue;
        const Key key = keyOf(e);
        auto it = m_states.find(key);
        QDateTime when = at;
        if (it != m_states.end()) {
            if (it->dismissed || !it->snoozedUntil.isValid() || it->snoozedUntil > now)
                continue;
            when = it->snoozedUntil;
        }
        State& s = m_states[key];
        s.snoozedUntil = QDateTime();
        s.finish = e.finish;
        due.push_back(Reminder { std::move(e), when });
    }
    std::stable_sort(due.begin(), due.end(), [](const Reminder& a, const Reminder& b) { return a.due < b.due; });
    return due;
}

std::optional<QDateTime> ReminderTracker::nextDue(int horizonDays) const
{
    const QDateTime now = m_clock.now();
    std::optional<QDateTime> next;
    auto consider = [&](const QDateTime& t) {
        if (t > now && (!next || t < *next))
            next = t;
    };
    for (const State& s : m_states)
        if (!s.dismissed && s.snoozedUntil.isValid())
            consider(s.snoozedUntil);
    int lead = 0;
    for (const Event& e : m_storage.events())
        if (e.reminder)
            lead = std::max(lead, e.reminderMinutes);
    // An event that starts up to the longest lead after the horizon can still come due within it,
    // so the range is widened by that lead. Events with a state are left out, as their snoozes
    // were considered above.
    for (const Event& e : candidates(now, now.addDays(horizonDays).addSecs(qint64(lead) * 60)))
        if (!m_states.contains(keyOf(e)))
            consider(e.start.addSecs(-qint64(std::max(e.reminderMinutes, 0)) * 60));
    return next;
}

void ReminderTracker::dismiss(const Reminder& r)
{
    State& s = m_states[keyOf(r.event)];
    s.dismissed = true;
    s.snoozedUntil = QDateTime();
    s.finish = r.event.finish;
}

void ReminderTracker::snooze(const Reminder& r, int minutes)
{
    State& s = m_states[keyOf(r.event)];
    s.dismissed = false;
    s.snoozedUntil = m_clock.now().addSecs(qint64(std::max(minutes, 1)) * 60);
    s.finish = r.event.finish;
}

} // namespace vmo::scheduler
