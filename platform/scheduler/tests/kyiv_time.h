#pragma once
// The storages of the back-end tests keep wall-clock times of Kyiv (two clock changes a year).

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

} // namespace vmo::scheduler::test
