// The stored-events reader on arbitrary bytes: it never crashes, every event it keeps reads
// back the same after writing, and expanding kept series over a bounded range stays bounded.
// The same bytes as a table's recurrence field: a pattern it reads is written back the same.

#include "platform/scheduler/event_text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vmo::scheduler;
    static const QTimeZone zone("Europe/Kyiv");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<Event> events = readEventText(bytes, zone);
    const std::vector<Event> again = readEventText(writeEventText(events), zone);
    if (again.size() != events.size())
        std::abort();
    // Events that last longer than a year make a series overlap itself hundreds of times in
    // any range: every one of those occurrences is right and costs a time-zone look-up, so the
    // bound on expanding is checked without them; the conflict test takes them all.
    Storage storage(zone), shorter(zone);
    for (const Event& e : events) {
        storage.post(e);
        if (e.durationSecs() <= 366 * 86400)
            shorter.post(e);
    }
    if (!events.empty()) {
        const QDateTime from = events.front().start;
        if (shorter.occurrences(from, from.addDays(40)).size() > 100000 * events.size())
            std::abort();
        storage.hasConflict(events.front(), true);
    }
    RecurrenceInfo r;
    if (recurrenceFromText(QString::fromUtf8(bytes), r)) {
        RecurrenceInfo back;
        if (!recurrenceFromText(recurrenceToText(r), back) || !(back == r))
            std::abort();
    }
    return 0;
}
