/*
 * Sends newline-separated assignments through sd_notify and drops its result, so callers do not
 * learn of a failed notification.
 */
#include "hosts/service/systemd_notify.h"

#include <systemd/sd-daemon.h>

namespace vmo::service {

namespace {

void send(const QString& text)
{
    sd_notify(0, text.toUtf8().constData());
}

} // namespace

void notifyReady(const QString& status)
{
    send(QStringLiteral("READY=1\nSTATUS=") + status);
}

void notifyStopping()
{
    send(QStringLiteral("STOPPING=1"));
}

void notifyStatus(const QString& status)
{
    send(QStringLiteral("STATUS=") + status);
}

void notifyWatchdog()
{
    send(QStringLiteral("WATCHDOG=1"));
}

std::chrono::milliseconds watchdogInterval()
{
    uint64_t usec = 0;
    // Zero means no watchdog is expected of this process, a negative value an error; both give
    // zero.
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(usec / 1000);
}

} // namespace vmo::service
