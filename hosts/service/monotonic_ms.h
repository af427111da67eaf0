#pragma once
// Milliseconds on the monotonic clock, for the service's watchdogs and deadlines.

#include <QtGlobal>

#include <chrono>

namespace vmo::service {

inline qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace vmo::service
