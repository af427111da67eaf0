#pragma once
// Runs the event loop until a condition holds or the time is up: how tests wait for what a
// simulated device, a peer or a timer does. False when the time ran out.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace vmo::test_events {

inline bool processEventsUntil(const std::function<bool()>& done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace vmo::test_events
