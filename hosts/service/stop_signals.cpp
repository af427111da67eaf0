#include "hosts/service/stop_signals.h"
#include "hosts/service/monotonic_ms.h"

#include "hosts/service/systemd_notify.h"
#include "hosts/service/velmora_service.h"

#include <algorithm>
#include <csignal>
#include <ctime>

#include <pthread.h>

namespace vmo::service {

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// A loop that has not come round for this long is reported once (a script that does not
// end): half the watchdog's interval, so that the log says why before the watchdog acts.
constexpr qint64 kBusyReportMs = 30000;
// How long a stop request waits for the loop before the busy script is interrupted.
constexpr qint64 kStopGraceMs = 200;
// How long the closing may take before the close handler that holds it is ended, well
// inside the unit's stop time (30 s); a quarter of the watchdog's interval when shorter.
constexpr qint64 kCloseGraceMs = 10000;

} // namespace

void blockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignalThread::StopSignalThread(TVelmoraService& service)
    : m_service(service)
    , m_thread([this] { run(); })
{
}

StopSignalThread::~StopSignalThread()
{
    m_done = true;
    m_thread.join();
}

void StopSignalThread::run()
{
    const sigset_t set = stopSignals();
    const qint64 watchdog = watchdogInterval().count();
    const qint64 busyReportMs = watchdog > 0 ? watchdog / 2 : kBusyReportMs;
    const qint64 closeGraceMs = watchdog > 0 ? std::min(kCloseGraceMs, watchdog / 4) : kCloseGraceMs;
    bool stopAsked = false;
    qint64 askedAt = 0;
    bool busyReported = false;
    qint64 closeInterruptedAt = 0;
    while (!m_done) {
        timespec wait { 0, 100 * 1000 * 1000 };
        const int sig = sigtimedwait(&set, nullptr, &wait);
        const qint64 now = monotonicMs();
        if (sig > 0 && !stopAsked) {
            stopAsked = true;
            askedAt = now;
            m_service.log(QStringLiteral("Stop requested (signal %1)").arg(sig));
            m_service.requestStop();
        }
        if (stopAsked && !m_service.stopTaken() && now - askedAt >= kStopGraceMs) {
            // A script keeps the loop from taking the request: it ends at its next statement.
            m_service.interruptBusyScript();
            askedAt = now;
        }
        if (m_service.stopTaken() && !m_service.stopDone()) {
            // A close handler that does not return would hold the stop until the service
            // manager kills the process, with nothing in the log: it is ended, and said so.
            const qint64 since = std::max(m_service.stopTakenAt(), closeInterruptedAt);
            if (now - since >= closeGraceMs) {
                if (closeInterruptedAt == 0)
                    m_service.log(QStringLiteral(
                        "The application has not closed within %1 ms (a close handler that does not end?); "
                        "the handler is ended")
                                      .arg(now - m_service.stopTakenAt()));
                closeInterruptedAt = now;
                m_service.interruptCloseHandler();
            }
        }
        // Before the loop runs, the start is under way: the service manager's start time-out
        // watches that.
        const qint64 lastTurn = m_service.lastLoopTurn();
        const qint64 idle = lastTurn > 0 ? now - lastTurn : 0;
        if (!stopAsked && idle > busyReportMs && !busyReported) {
            busyReported = true;
            const QString text = QStringLiteral("The application has not returned to its loop for %1 s (a script that does not end?)")
                                     .arg(idle / 1000);
            m_service.log(text);
            notifyStatus(text);
        } else if (!stopAsked && !m_service.stopTaken() && idle < busyReportMs && busyReported) {
            // Once stopping, the service manager hears nothing but how the stop goes.
            busyReported = false;
            notifyStatus(QStringLiteral("Running"));
        }
    }
}

} // namespace vmo::service
