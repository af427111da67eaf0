#pragma once
// Reminders of a storage's events: an event (or an occurrence of a series) with its reminder
// on comes due its reminder minutes before its start and is shown once. The user dismisses
// it (never again) or snoozes it (again after the chosen minutes). Moving an event to another
// start arms its reminder anew. Events already over are not reminded of. Time comes from the
// clock given, so tests move it by hand.

#include "platform/base/clock.h"
#include "platform/scheduler/storage.h"

#include <QHash>

#include <optional>
#include <vector>

namespace vmo::scheduler {

struct Reminder {
    Event event;  // the plain event, the occurrence or the changed occurrence
    QDateTime due; // when it came due (start minus the reminder minutes, or the snooze's end)

    // The stored event the reminder belongs to: the event itself, or its series.
    qint64 ownerId() const { return event.type == EventType::Normal ? event.id : event.parentId; }
};

class ReminderTracker {
public:
    ReminderTracker(const Storage& storage, const Clock& clock) : m_storage(storage), m_clock(clock) { }

    // The reminders due now that were not shown yet (or whose snooze ended), earliest first;
    // each is marked shown.
    std::vector<Reminder> takeDue();
    // When the next reminder comes due after now, looking ahead at most `horizon` days.
    std::optional<QDateTime> nextDue(int horizonDays = 14) const;

    void dismiss(const Reminder& r);
    // Shown again once the minutes have passed (at least one).
    void snooze(const Reminder& r, int minutes);
    // Forgets every shown, snoozed and dismissed reminder.
    void reset() { m_states.clear(); }

private:
    struct Key {
        qint64 owner = 0;
        int index = -1;
        qint64 startMs = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.owner, k.index, k.startMs); }
    struct State {
        bool dismissed = false;
        QDateTime snoozedUntil; // invalid: not snoozed
        QDateTime finish;       // forgotten once the event is over
    };
    static Key keyOf(const Event& e);
    // The events with a reminder that are not over at `now` and start before `until`.
    std::vector<Event> candidates(const QDateTime& now, const QDateTime& until) const;
    void forgetPast(const QDateTime& now);

    const Storage& m_storage;
    const Clock& m_clock;
    QHash<Key, State> m_states;
};

} // namespace vmo::scheduler
