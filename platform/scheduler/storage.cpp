/*
 * Keeps events in one flat list and answers range, conflict and free-time questions from it.
 * Series are stored as a pattern plus exceptions and changed occurrences; the single occurrences
 * are made on demand, leaving out the indexes that skippedOccurrences() collects.
 * visitOverlapping() is the common core of the conflict side: hasConflict() stops it at the first
 * hit, while overlapping() gathers all hits for findAvailableTime(). Generated occurrences have id
 * 0, so they are recognised by parent and index instead.
 */
#include "platform/scheduler/storage.h"

#include <QHash>

#include <algorithm>

namespace vmo::scheduler {

Storage::Storage(const QTimeZone& zone) : m_zone(zone) { }

const Event* Storage::find(qint64 id) const
{
    auto it = std::find_if(m_events.begin(), m_events.end(), [id](const Event& e) { return e.id == id; });
    return it == m_events.end() ? nullptr : &*it;
}

qint64 Storage::post(Event e)
{
    // The change takes over the id of an earlier one, so the branch for known ids below replaces
    // it in place. With no earlier change the id stays 0 and the event is added as new.
    if (e.type == EventType::Occurrence) {
        e.type = EventType::Custom;
        e.id = 0;
        // A changed occurrence replaces an earlier change of the same occurrence.
        auto it = std::find_if(m_events.begin(), m_events.end(), [&](const Event& x) {
            return x.type == EventType::Custom && x.parentId == e.parentId && x.recurrenceIndex == e.recurrenceIndex;
        });
        if (it != m_events.end())
            e.id = it->id;
    }
    if (e.type != EventType::Pattern)
        e.recurrence = {};
    // Keeps m_nextId above every id posted here: posting id 7 to an empty storage raises it to 8,
    // so a later new event cannot take 7. An unknown positive id is not an error, the event is
    // appended under it.
    if (e.id > 0) {
        m_nextId = std::max(m_nextId, e.id + 1);
        for (Event& x : m_events)
            if (x.id == e.id) {
                x = std::move(e);
                return x.id;
            }
    } else {
        // The id is fetched before the list is touched, so a source that throws leaves the stored
        // events as they were.
        e.id = m_idSource ? m_idSource() : m_nextId++;
    }
    m_events.push_back(std::move(e));
    return m_events.back().id;
}

void Storage::removeExceptions(qint64 patternId)
{
    std::erase_if(m_events, [patternId](const Event& x) {
        return (x.type == EventType::Exception || x.type == EventType::Custom) && x.parentId == patternId;
    });
}

void Storage::remove(const Event& e)
{
    // The pattern itself stays unchanged. Deleting occurrence 3 stores an exception with index 3,
    // which makes occurrences() skip that index while the others keep theirs. A changed occurrence
    // is erased as well, or it would still be shown as an event of its own.
    if (e.type == EventType::Occurrence || e.type == EventType::Custom) {
        Event gone;
        gone.type = EventType::Exception;
        gone.parentId = e.parentId;
        gone.recurrenceIndex = e.recurrenceIndex;
        gone.start = e.start;
        gone.finish = e.finish;
        if (e.type == EventType::Custom)
            std::erase_if(m_events, [&](const Event& x) { return x.id == e.id; });
        post(gone);
        return;
    }
    if (e.type == EventType::Pattern)
        removeExceptions(e.id);
    std::erase_if(m_events, [&](const Event& x) { return x.id == e.id; });
}

QHash<qint64, std::vector<int>> Storage::skippedOccurrences() const
{
    QHash<qint64, std::vector<int>> skippedOf;
    for (const Event& x : m_events)
        if (x.type == EventType::Exception || x.type == EventType::Custom)
            skippedOf[x.parentId].push_back(x.recurrenceIndex);
    // Callers look indexes up with std::binary_search, which needs sorted lists; the stored events
    // are in no particular order.
    for (auto& list : skippedOf)
        std::sort(list.begin(), list.end());
    return skippedOf;
}

std::vector<Event> Storage::occurrences(const QDateTime& from, const QDateTime& to) const
{
    std::vector<Event> out;
    const QHash<qint64, std::vector<int>> skippedOf = skippedOccurrences();
    for (const Event& e : m_events) {
        switch (e.type) {
        case EventType::Normal:
        case EventType::Custom:
            // The range is half open: for a range from 10:00, an event that ends at 10:00 is left
            // out. An event of zero length never ends after its start, so it needs the second test
            // to be shown at exactly 10:00.
            if (e.start < to && (e.finish > from || (e.start == e.finish && e.start >= from)))
                out.push_back(e);
            break;
        case EventType::Pattern: {
            const auto occ = expandRecurrence(e.recurrence, e.start, e.finish, from, to);
            if (occ.empty())
                break;
            // A lasting empty list for series without skipped indexes, so that the reference below
            // can bind to either list without a copy.
            static const std::vector<int> none;
            const auto found = skippedOf.constFind(e.id);
            const std::vector<int>& skipped = found == skippedOf.cend() ? none : *found;
            for (const Occurrence& o : occ) {
                if (std::binary_search(skipped.begin(), skipped.end(), o.index))
                    continue;
                // The copy carries the pattern's subject, state, resources and reminder settings;
                // only identity, times and recurrence are replaced.
                Event made = e;
                made.id = 0; // made, not stored
                made.type = EventType::Occurrence;
                made.parentId = e.id;
                made.recurrenceIndex = o.index;
                made.start = o.start;
                made.finish = o.finish;
                made.recurrence = {};
                out.push_back(std::move(made));
            }
            break;
        }
        case EventType::Exception:
        case EventType::Occurrence:
            break;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    return out;
}

bool Storage::sameEvent(const Event& a, const Event& b) const
{
    // Id 0 marks an event that is not stored. Without the test for a positive id, any two
    // generated occurrences would count as the same event.
    if (a.id > 0 && a.id == b.id)
        return true;
    // An occurrence and the stored change of it are the same appointment.
    return a.parentId > 0 && a.parentId == b.parentId && a.recurrenceIndex == b.recurrenceIndex;
}

bool Storage::sharesResource(const Event& a, const Event& b, bool withHidden) const
{
    auto visible = [this, withHidden](const QString& id) {
        if (withHidden)
            return true;
        auto it = std::find_if(m_resources.begin(), m_resources.end(), [&](const Resource& r) { return r.id == id; });
        // An id missing from the resource list counts as visible, so its events still take part in
        // conflicts.
        return it == m_resources.end() || it->visible;
    };
    // An event without resources concerns everyone. If b has none it is always shared, even when
    // hidden resources are left out; if only a has none, one visible resource of b is enough.
    if (a.resources.isEmpty() || b.resources.isEmpty())
        return b.resources.isEmpty() || std::any_of(b.resources.begin(), b.resources.end(), visible);
    for (const QString& r : a.resources)
        if (b.resources.contains(r) && visible(r))
            return true;
    return false;
}

void Storage::visitOverlapping(const Event& e, const QDateTime& from, const QDateTime& to, bool withHidden,
                               const std::function<bool(const Event&)>& f) const
{
    const auto counts = [&](const Event& o) {
        // A stored pattern being edited does not conflict with its own occurrences (a new
        // one has none yet).
        return o.state != EventState::Free && !(e.type == EventType::Pattern && e.id > 0 && (o.id == e.id || o.parentId == e.id))
            && sharesResource(e, o, withHidden);
    };
    const QHash<qint64, std::vector<int>> skippedOf = skippedOccurrences();
    for (const Event& x : m_events) {
        switch (x.type) {
        case EventType::Normal:
        case EventType::Custom:
            // Touching is not overlapping: an event from 9:00 to 10:00 does not meet a range that
            // starts at 10:00. The callback comes last, so it sees only events that passed every
            // other test, and its false ends the whole visit.
            if (x.start < to && x.finish > from && counts(x) && !sameEvent(e, x) && !f(x))
                return;
            break;
        case EventType::Pattern: {
            // Occurrences share their series' state and resources: a series that cannot
            // count is not expanded at all.
            if (!counts(x))
                break;
            static const std::vector<int> none;
            const auto found = skippedOf.constFind(x.id);
            const std::vector<int>& skipped = found == skippedOf.cend() ? none : *found;
            // A return inside the lambda leaves only the lambda, so the flag carries the
            // callback's wish to stop out to the loop over the stored events.
            bool go = true;
            forEachOccurrence(x.recurrence, x.start, x.finish, from, to, [&](const Occurrence& o) {
                if (!(o.finish > from) || std::binary_search(skipped.begin(), skipped.end(), o.index))
                    return true;
                Event made = x;
                made.id = 0;
                made.type = EventType::Occurrence;
                made.parentId = x.id;
                made.recurrenceIndex = o.index;
                made.start = o.start;
                made.finish = o.finish;
                made.recurrence = {};
                // Matters when e is itself an occurrence of this series: it must not conflict with
                // its own generated copy, though it can with its neighbours.
                if (sameEvent(e, made))
                    return true;
                go = f(made);
                return go;
            });
            if (!go)
                return;
            break;
        }
        case EventType::Exception:
        case EventType::Occurrence:
            break;
        }
    }
}

std::vector<Event> Storage::overlapping(const Event& e, const QDateTime& from, const QDateTime& to, bool withHidden) const
{
    std::vector<Event> out;
    visitOverlapping(e, from, to, withHidden, [&out](const Event& o) {
        out.push_back(o);
        return true;
    });
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    return out;
}

bool Storage::hasConflict(const Event& e, bool withHidden) const
{
    if (e.state == EventState::Free || !e.start.isValid() || !e.finish.isValid())
        return false;
    bool found = false;
    if (e.type == EventType::Pattern) {
        // The series' occurrences of the coming year against the others of that span; each
        // other one is looked up among them, and the first conflict ends the search.
        const auto mine = expandRecurrence(e.recurrence, e.start, e.finish, e.start, e.start.addYears(1), 1000);
        if (mine.empty())
            return false;
        // reach[i]: the latest finish of mine[0..i] (mine are in order of start).
        std::vector<QDateTime> reach;
        reach.reserve(mine.size());
        for (const Occurrence& o : mine)
            reach.push_back(reach.empty() ? o.finish : std::max(reach.back(), o.finish));
        visitOverlapping(e, mine.front().start, mine.back().finish, withHidden, [&](const Event& other) {
            // Mine that start before the other ends; one of them must end after it starts.
            const auto end = std::lower_bound(mine.begin(), mine.end(), other.finish,
                                              [](const Occurrence& o, const QDateTime& t) { return o.start < t; });
            const size_t before = size_t(end - mine.begin());
            // Overwritten for each event visited, but the visit ends at the first true, so the
            // last value is the answer.
            found = before > 0 && reach[before - 1] > other.start;
            return !found;
        });
        return found;
    }
    visitOverlapping(e, e.start, e.finish, withHidden, [&found](const Event&) {
        found = true;
        return false;
    });
    return found;
}

std::optional<std::pair<QDateTime, QDateTime>> Storage::findAvailableTime(const Event& e, bool withHidden,
                                                                          const QDateTime& limit) const
{
    // At least a minute, so that an event of zero length still asks for a real span.
    const qint64 length = std::max<qint64>(e.durationSecs(), 60);
    QDateTime candidate = e.start;
    for (int guard = 0; guard < 100000 && candidate.addSecs(length) <= limit; ++guard) {
        const QDateTime end = candidate.addSecs(length);
        const std::vector<Event> hits = overlapping(e, candidate, end, withHidden);
        if (hits.empty())
            return std::make_pair(candidate, end);
        QDateTime next = candidate;
        // Jumps to the latest finish among the hits. For an hour wanted from 9:00 with hits from
        // 8:30 to 9:30 and 9:15 to 10:00, the next try is 10:00. No gap is missed: every hit
        // starts before the tried span ends, so any gap ahead of the longest-lasting one is
        // shorter than the length wanted.
        for (const Event& h : hits)
            next = std::max(next, h.finish);
        // Each pass has to move forward, or the loop would test the same span again until the
        // guard runs out.
        if (next <= candidate)
            next = candidate.addSecs(60);
        candidate = next;
    }
    return std::nullopt;
}

} // namespace vmo::scheduler
