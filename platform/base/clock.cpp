/*
 * One atomic pointer names the installed clock, and a function-local system clock answers while it
 * is null. Setting the pointer neither copies nor owns the clock, so an installed one must outlive
 * its use. The fake clock guards both its times with one mutex.
 */
#include "platform/base/clock.h"

#include "platform/base/variant.h"

namespace vmo {

namespace {
std::atomic<Clock*> g_clock { nullptr };
}

Clock::~Clock() = default;

double Clock::nowOle() const { return toOleDate(now()); }

Clock& Clock::current()
{
    static SystemClock system;
    // Pairs with the release store in setCurrent, so a thread that sees the pointer also sees the
    // clock fully built.
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : system;
}

void Clock::setCurrent(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

std::chrono::milliseconds SystemClock::monotonic() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

FakeClock::FakeClock(QDateTime start)
    : m_wall(std::move(start))
{
}

QDateTime FakeClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

std::chrono::milliseconds FakeClock::monotonic() const
{
    std::lock_guard lock(m_mutex);
    return m_mono;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    std::lock_guard lock(m_mutex);
    m_wall = m_wall.addMSecs(by.count());
    m_mono += by;
}

void FakeClock::setNow(const QDateTime& wall)
{
    std::lock_guard lock(m_mutex);
    m_wall = wall;
}

} // namespace vmo
