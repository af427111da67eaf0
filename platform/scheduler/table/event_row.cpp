/*
 * Turns an event into the cells of a table row and a row back into an event. Both directions walk
 * the event fields in enum order and pass over those the layout leaves without a column name, so
 * writing and reading must use the same layout and zone to line up. Reading is strict: the cell
 * helpers throw BadValue on a wrong type or range, and eventFromCells() turns that into an empty
 * result with a reason, so one bad row does not raise an error to the caller.
 */
#include "platform/scheduler/table/event_row.h"

#include "platform/db/client/db_error.h"
#include "platform/scheduler/event_text.h"

#include <limits>
#include <stdexcept>

namespace vmo::scheduler {

using db::client::Cell;

namespace {

// Day 0 of the server's dates.
const QDate kServerEpoch(1858, 11, 17);
// Leaves room above each id that is read: Storage::post() computes id + 1, which cannot overflow
// for ids up to this bound.
constexpr qint64 kMaxId = std::numeric_limits<qint64>::max() / 2;

// Internal to this file: thrown by the cell readers below and caught in eventFromCells(), which
// adds the name of the column.
struct BadValue : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Cell timeCell(const QDateTime& t, const QTimeZone& zone)
{
    if (!t.isValid())
        return Cell::null();
    const QDateTime wall = t.toTimeZone(zone);
    // The time part counts tenths of a millisecond: 08:30 is 30,600,000 ms and is stored as
    // 306,000,000. The last millisecond of a day gives 863,999,990, which still fits 32 bits.
    return Cell::timestamp(int32_t(kServerEpoch.daysTo(wall.date())), uint32_t(wall.time().msecsSinceStartOfDay()) * 10u);
}

QDateTime cellTime(const Cell& c, const QTimeZone& zone)
{
    // NULL is refused here too, so a row without a start or finish cannot be read. A plain date is
    // accepted and means midnight in the zone.
    if (c.type != Cell::Timestamp && c.type != Cell::Date)
        throw BadValue("not a time");
    const QDate day = kServerEpoch.addDays(c.datePart());
    const QTime time = c.type == Cell::Timestamp ? QTime::fromMSecsSinceStartOfDay(int(c.timePart() / 10)) : QTime(0, 0);
    const QDateTime t(day, time, zone);
    if (!t.isValid())
        throw BadValue("not a time");
    return t;
}

// A whole number in [lo, hi]; `none` for NULL.
qint64 cellNumber(const Cell& c, qint64 lo, qint64 hi, qint64 none)
{
    int64_t v = 0;
    switch (c.type) {
    // The fallback skips the range check, so a caller can pass a value outside [lo, hi] to tell
    // NULL from real numbers.
    case Cell::Null:
        return none;
    case Cell::Int:
        if (!db::client::rescale(c.i, c.scale, 0, v))
            throw BadValue("out of range");
        // Scaling back and comparing finds lost decimals: 300 at scale -2 becomes 3 and returns as
        // 300, so it passes, while 250 cannot come back from a whole number and is refused.
        if (c.scale < 0) {
            int64_t back = 0;
            if (!db::client::rescale(v, 0, c.scale, back) || back != c.i)
                throw BadValue("not a whole number");
        }
        break;
    case Cell::Bool:
        v = c.i;
        break;
    default:
        throw BadValue("not a number");
    }
    if (v < lo || v > hi)
        throw BadValue("out of range");
    return v;
}

QString cellText(const Cell& c)
{
    if (c.type == Cell::Null)
        return QString();
    if (c.type != Cell::Text)
        throw BadValue("not a text");
    return c.text;
}

} // namespace

std::vector<Cell> eventToCells(const Event& e, const EventTableLayout& layout, const QTimeZone& zone)
{
    std::vector<Cell> out;
    out.reserve(size_t(kEventFieldCount));
    for (int i = 0; i < kEventFieldCount; ++i) {
        // An unused field gets no cell at all, not a NULL, since the cells are matched to columns
        // by position alone.
        if (layout.fields[size_t(i)].isEmpty())
            continue;
        switch (EventField(i)) {
        case EventField::Id: out.push_back(Cell::integer(e.id)); break;
        case EventField::Type: out.push_back(Cell::integer(int(e.type))); break;
        case EventField::ParentId: out.push_back(e.parentId > 0 ? Cell::integer(e.parentId) : Cell::null()); break;
        case EventField::RecurrenceIndex:
            out.push_back(e.recurrenceIndex >= 0 ? Cell::integer(e.recurrenceIndex) : Cell::null());
            break;
        case EventField::Start: out.push_back(timeCell(e.start, zone)); break;
        case EventField::Finish: out.push_back(timeCell(e.finish, zone)); break;
        case EventField::AllDay: out.push_back(Cell::integer(e.allDay ? 1 : 0)); break;
        case EventField::Subject: out.push_back(Cell::string(e.subject)); break;
        case EventField::Location: out.push_back(Cell::string(e.location)); break;
        case EventField::Message: out.push_back(Cell::string(e.message)); break;
        case EventField::LabelColor: out.push_back(e.labelColor >= 0 ? Cell::integer(e.labelColor) : Cell::null()); break;
        case EventField::State: out.push_back(Cell::integer(int(e.state))); break;
        case EventField::Reminder: out.push_back(Cell::integer(e.reminder ? 1 : 0)); break;
        case EventField::ReminderMinutes: out.push_back(Cell::integer(e.reminderMinutes)); break;
        case EventField::ResourceId: {
            // The ids are joined with line breaks into one text and split at them when read. An id
            // with a break inside would come back as two resources, so the event is refused
            // instead of being changed silently.
            for (const QString& r : e.resources)
                if (r.contains(u'\n') || r.contains(u'\r'))
                    throw db::DbError(QStringLiteral("The resource id '%1' holds a line break, which the field %2 cannot keep")
                                          .arg(r, layout.field(EventField::ResourceId)));
            out.push_back(e.resources.isEmpty() ? Cell::null() : Cell::string(e.resources.join(u'\n')));
            break;
        }
        case EventField::RecurrenceInfo:
            out.push_back(e.type == EventType::Pattern ? Cell::string(recurrenceToText(e.recurrence)) : Cell::null());
            break;
        }
    }
    return out;
}

std::optional<Event> eventFromCells(const std::vector<Cell>& cells, const EventTableLayout& layout, const QTimeZone& zone,
                                    QString* why)
{
    auto fail = [why](const QString& what) -> std::optional<Event> {
        if (why)
            *why = what;
        return std::nullopt;
    };
    Event e;
    // Held as text until the whole row is read, because it is parsed only when the type turns out
    // to be a pattern; other events ignore what the column holds.
    QString recurrence;
    size_t at = 0;
    for (int i = 0; i < kEventFieldCount; ++i) {
        if (layout.fields[size_t(i)].isEmpty())
            continue;
        // The position moves only for fields in use, as in eventToCells(). Surplus cells at the
        // end are ignored.
        if (at >= cells.size())
            return fail(QStringLiteral("too few fields"));
        const Cell& c = cells[at++];
        const EventField f = EventField(i);
        try {
            switch (f) {
            case EventField::Id: e.id = cellNumber(c, 1, kMaxId, 0); break;
            // NULL gives -1, which becomes 255 in the one-byte enum and is caught by the check for
            // a type above 4 after the loop. A layout without this column leaves the type at
            // Normal.
            case EventField::Type: e.type = EventType(cellNumber(c, 0, 4, -1)); break;
            case EventField::ParentId: e.parentId = cellNumber(c, 0, kMaxId, 0); break;
            case EventField::RecurrenceIndex: e.recurrenceIndex = int(cellNumber(c, 0, 10000000, -1)); break;
            case EventField::Start: e.start = cellTime(c, zone); break;
            case EventField::Finish: e.finish = cellTime(c, zone); break;
            case EventField::AllDay: e.allDay = cellNumber(c, 0, 1, 0) == 1; break;
            case EventField::Subject: e.subject = cellText(c); break;
            case EventField::Location: e.location = cellText(c); break;
            case EventField::Message: e.message = cellText(c); break;
            case EventField::LabelColor: e.labelColor = int(cellNumber(c, 0, 0xFFFFFF, -1)); break;
            case EventField::State: e.state = EventState(cellNumber(c, 0, 3, int(EventState::Busy))); break;
            case EventField::Reminder: e.reminder = cellNumber(c, 0, 1, 0) == 1; break;
            // NULL falls back to the 15 minutes a new event has; the upper bound is 525,600
            // minutes, or 365 days.
            case EventField::ReminderMinutes: e.reminderMinutes = int(cellNumber(c, 0, 60 * 24 * 365, 15)); break;
            case EventField::ResourceId: e.resources = cellText(c).split(u'\n', Qt::SkipEmptyParts); break;
            case EventField::RecurrenceInfo: recurrence = cellText(c); break;
            }
        } catch (const BadValue& bad) {
            return fail(QStringLiteral("a bad value of %1 (%2)").arg(layout.fields[size_t(i)], QLatin1String(bad.what())));
        }
    }
    // Catches a NULL id as well as a layout without an id column, since both leave the id at 0.
    if (e.id <= 0)
        return fail(QStringLiteral("no id"));
    if (int(e.type) > 4)
        return fail(QStringLiteral("no type"));
    if (e.type == EventType::Pattern) {
        QString bad;
        if (!recurrenceFromText(recurrence, e.recurrence, &bad))
            return fail(bad);
    }
    // Checked last, because it looks at the event as a whole, with its type and recurrence already
    // filled in. A text that is not empty rejects the row and becomes the reason.
    const QString bad = storedEventProblem(e);
    if (!bad.isEmpty())
        return fail(bad);
    return e;
}

} // namespace vmo::scheduler
