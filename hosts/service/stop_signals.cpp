#include "hosts/service/stop_signals.h"
#include "hosts/service/monotonic_ms.h"

#include "hosts/service/systemd_notify.h"
#include "hosts/service/velmora_service.h"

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

// A loop that has not come round for this long is reported once (a script that does not end).
constexpr qint64 kBusyReportMs = 30000;
// How long a stop request waits for the loop before the busy script is interrupted.
constexpr qint64 kStopGraceMs = 200;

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
    bool stopAsked = false;
    qint64 askedAt = 0;
    bool busyReported = false;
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
        const qint64 idle = now - m_service.lastLoopTurn();
        if (!stopAsked && idle > kBusyReportMs && !busyReported) {
            busyReported = true;
            const QString text = QStringLiteral("The application has not returned to its loop for %1 s (a script that does not end?)")
                                     .arg(idle / 1000);
            m_service.log(text);
            notifyStatus(text);
        } else if (idle < kBusyReportMs && busyReported) {
            busyReported = false;
            notifyStatus(QStringLiteral("Running"));
        }
    }
}

} // namespace vmo::service
