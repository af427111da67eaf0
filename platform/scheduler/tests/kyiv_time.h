#pragma once
// The storages of the back-end tests keep wall-clock times of Kyiv (two clock changes a year).

#include "platform/scheduler/storage.h"

#include <QDateTime>
#include <QTimeZone>

namespace vmo::scheduler::test {

inline const QTimeZone& kyivZone()
{
    static const QTimeZone z("Europe/Kyiv");
    return z;
}

// "2026-06-01T09:00" as a Kyiv wall-clock time.
inline QDateTime kyivTime(const char* iso)
{
    const QDateTime naive = QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
    return QDateTime(naive.date(), naive.time(), kyivZone());
}

// A plain event between two Kyiv wall-clock times.
inline Event kyivEvent(const char* start, const char* finish, const QString& subject)
{
    Event e;
    e.start = kyivTime(start);
    e.finish = kyivTime(finish);
    e.subject = subject;
    return e;
}

} // namespace vmo::scheduler::test
