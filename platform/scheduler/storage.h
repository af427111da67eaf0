#pragma once
// The scheduler's storage: events (plain, series patterns with their exceptions and changed
// occurrences), resources and labels; occurrences over a range, the conflict test and the
// free-time search. Kept in memory; a back-end (a file or a database table) loads and saves it.

#include "platform/scheduler/recurrence.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vmo::scheduler {

enum class EventType : uint8_t {
    Normal = 0,     // a plain event
    Pattern = 1,    // the series: its recurrence makes the occurrences
    Occurrence = 2, // an occurrence made from a pattern (never stored)
    Exception = 3,  // a deleted occurrence of a pattern (stored, parent + index)
    Custom = 4,     // a changed occurrence (stored, parent + index)
};

// How the time shows: free, tentative, busy, out of office. Free time does not conflict.
enum class EventState : uint8_t { Free = 0, Tentative = 1, Busy = 2, OutOfOffice = 3 };

struct Event {
    qint64 id = 0; // 0 until stored
    EventType type = EventType::Normal;
    qint64 parentId = 0;     // Exception, Custom, Occurrence: the pattern
    int recurrenceIndex = -1; // Exception, Custom, Occurrence: which occurrence
    QDateTime start;
    QDateTime finish;
    bool allDay = false;
    QString subject;
    QString location;
    QString message;
    int labelColor = -1; // -1: no label
    EventState state = EventState::Busy;
    bool reminder = false;
    int reminderMinutes = 15;
    QStringList resources;   // identifiers; empty: the event belongs to no resource
    RecurrenceInfo recurrence; // Pattern only

    bool isRecurring() const { return type == EventType::Pattern || type == EventType::Occurrence || type == EventType::Custom; }
    qint64 durationSecs() const { return start.secsTo(finish); }
};

struct Resource {
    QString id;
    QString name;
    bool visible = true;
    bool readOnly = false;
};

struct Label {
    QString caption;
    int color = -1;
};

class Storage {
public:
    explicit Storage(const QTimeZone& zone = QTimeZone::systemTimeZone());

    QTimeZone timeZone() const { return m_zone; }
    // Times of loaded or added events are taken as wall-clock times of this zone.
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    // Events as stored (plain, patterns, exceptions, changed occurrences).
    const std::vector<Event>& events() const { return m_events; }
    const Event* find(qint64 id) const;
    // Adds or replaces (by id) an event; returns its id. Occurrences are not stored: posting
    // one stores it as a changed occurrence.
    qint64 post(Event e);
    // Removes the event; a pattern takes its exceptions and changed occurrences with it; an
    // occurrence becomes an exception of its pattern.
    void remove(const Event& e);
    // Removes the exceptions and changed occurrences of a pattern.
    void removeExceptions(qint64 patternId);
    void clear() { m_events.clear(); }
    // Where new ids come from (a database generator other storages share); unset, a new event
    // takes one past the highest id this storage has seen. A source that raises stops the post.
    void setIdSource(std::function<qint64()> source) { m_idSource = std::move(source); }

    std::vector<Resource>& resources() { return m_resources; }
    const std::vector<Resource>& resources() const { return m_resources; }
    std::vector<Label>& labels() { return m_labels; }
    const std::vector<Label>& labels() const { return m_labels; }

    // Every event shown in [from, to): plain events, occurrences of patterns (exceptions
    // left out, changed ones in their place), ordered by start.
    std::vector<Event> occurrences(const QDateTime& from, const QDateTime& to) const;

    // Whether the event (at its current times and resources) overlaps another busy event that
    // shares a resource. With withHidden false, events of hidden resources do not count.
    bool hasConflict(const Event& e, bool withHidden) const;
    // The first span of the event's length at or after its start, within the limit, where it
    // conflicts with nothing; none when there is no such span.
    std::optional<std::pair<QDateTime, QDateTime>> findAvailableTime(const Event& e, bool withHidden,
                                                                     const QDateTime& limit) const;

private:
    // Indexes of deleted or changed occurrences per series, in order.
    QHash<qint64, std::vector<int>> skippedOccurrences() const;
    bool sameEvent(const Event& a, const Event& b) const;
    bool sharesResource(const Event& a, const Event& b, bool withHidden) const;
    // The busy events and occurrences of other appointments that share a resource with e and
    // overlap [from, to), one at a time until f returns false; series that cannot count are
    // not expanded.
    void visitOverlapping(const Event& e, const QDateTime& from, const QDateTime& to, bool withHidden,
                          const std::function<bool(const Event&)>& f) const;
    // The same, all of them in order of start.
    std::vector<Event> overlapping(const Event& e, const QDateTime& from, const QDateTime& to, bool withHidden) const;

    QTimeZone m_zone;
    std::vector<Event> m_events;
    std::vector<Resource> m_resources;
    std::vector<Label> m_labels;
    qint64 m_nextId = 1;
    std::function<qint64()> m_idSource;
};

} // namespace vmo::scheduler
