/*
 * Drives the update checks from a single-shot timer: ServiceStart notes the start time and arms
 * it, and each timeout runs poll, which calls check if one is due and arms the timer again. Due
 * times are counted from the start, not from the last check, so delays do not add up. m_started
 * gates this loop, so after ServiceStop or ServiceShutdown poll does nothing.
 */
#include "updater/updateservice/update_service.h"

#include "framework/update/update_engine.h"
#include "platform/base/clock.h"
#include "platform/base/named_mutex.h"
#include "platform/base/paths.h"
#include "updater/core/get_update_protocol.h"

#include <QTimer>

namespace vmo::updater {

// With the default schedule, 10 seconds gives 0, 20 seconds gives 1, and 2.5 hours gives 1 + 2 =
// 3; dueAt(3) is then the 3-hour mark.
int ServiceSchedule::checksDue(std::chrono::milliseconds elapsed) const
{
    if (elapsed < first)
        return 0;
    // The first check, then one per whole interval since the start.
    return 1 + int(elapsed / interval);
}

std::chrono::milliseconds ServiceSchedule::dueAt(int n) const
{
    return n == 0 ? first : interval * n;
}

Tsrvupd::Tsrvupd(std::unique_ptr<kx::TVelmoraUpdater> engine, Clock& clock, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_clock(clock)
    , m_hooks(std::move(hooks))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
}

Tsrvupd::~Tsrvupd() = default;

QString Tsrvupd::launcherPath() const
{
    return Paths::executableDir() + QStringLiteral("updlauncher");
}

void Tsrvupd::ServiceStart()
{
    m_started = true;
    m_startedAt = m_clock.monotonic();
    m_checksDone = 0;
    if (m_engine)
        m_engine->SaveToLog(QStringLiteral("Updater is starting"));
    arm();
}

void Tsrvupd::ServiceStop()
{
    if (m_engine)
        m_engine->SaveToLog(QStringLiteral("Updater is stoping"));
    m_started = false;
    m_timer->stop();
}

void Tsrvupd::ServiceShutdown()
{
    if (m_engine)
        m_engine->SaveToLog(QStringLiteral("Updater shutdown"));
    m_started = false;
    m_timer->stop();
    m_engine.reset();
}

void Tsrvupd::arm()
{
    if (!m_started)
        return;
    const auto elapsed = m_clock.monotonic() - m_startedAt;
    const auto next = m_schedule.dueAt(m_checksDone);
    // If a check ran past the next due time the difference is negative; raised to zero, it makes
    // the timer fire on the next turn of the loop.
    m_timer->start(std::max<std::chrono::milliseconds>(next - elapsed, std::chrono::milliseconds(0)));
}

void Tsrvupd::poll()
{
    if (!m_started)
        return;
    const int due = m_schedule.checksDue(m_clock.monotonic() - m_startedAt);
    // Missed checks (a suspended machine) are not made up one by one: one check covers them.
    if (m_checksDone < due) {
        // With 1 check done and 5 due, the count jumps to 5, one check runs, and arm() aims at
        // dueAt(5).
        m_checksDone = due;
        check();
    }
    arm();
}

void Tsrvupd::check()
{
    if (!m_engine)
        return;
    kx::TVelmoraUpdater& e = *m_engine;
    try {
        if (e.FBRegComputer())
            e.SaveToLog(QStringLiteral("Updater register"));
        if (e.IsUpdatesExists()) {
            e.SaveToLog(QStringLiteral("Updates found"));
            // Only tests the updater's lock, never takes it.
            NamedMutex updater(QString::fromLatin1(UpdaterMutexName));
            if (!updater.isRunnig(false) && m_hooks.desktopSession && m_hooks.desktopSession() && m_hooks.launch)
                m_hooks.launch(launcherPath());
        } else {
            e.SaveToLog(QStringLiteral("Updates not found"));
        }
    } catch (const std::exception& ex) {
        e.SaveToLog(QString::fromUtf8(ex.what()));
    }
    // Reached after a normal pass and after a caught std::exception alike, so the connection is
    // not kept until the next check.
    e.CloseConnection();
}

} // namespace vmo::updater
