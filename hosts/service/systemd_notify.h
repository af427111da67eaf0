#pragma once
// What the service tells its service manager: ready, stopping, a status line, watchdog
// pings. Without a manager (NOTIFY_SOCKET unset) every call does nothing.

#include <QString>

#include <chrono>

namespace vmo::service {

void notifyReady(const QString& status);
void notifyStopping();
void notifyStatus(const QString& status);
void notifyWatchdog();
// The watchdog interval the manager expects pings within; zero when it expects none.
std::chrono::milliseconds watchdogInterval();

} // namespace vmo::service
