#pragma once
// Time as the program sees it: wall time for what is shown and stored, the monotonic clock
// for elapsed time. Injectable, so tests move time by hand.

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <mutex>

namespace vmo {

class Clock {
public:
    virtual ~Clock();
    // Local wall time.
    virtual QDateTime now() const = 0;
    // A steady count that never goes back; only differences mean anything.
    virtual std::chrono::milliseconds monotonic() const = 0;
    // Now as an OLE date.
    double nowOle() const;

    // The process clock: the system one unless a test installed another.
    static Clock& current();
    static void setCurrent(Clock* clock); // nullptr restores the system clock
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::chrono::milliseconds monotonic() const override;
};

// Stands still until told to move; moving it moves both the wall and the monotonic time.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 1, 15), QTime(10, 0)));
    QDateTime now() const override;
    std::chrono::milliseconds monotonic() const override;
    void advance(std::chrono::milliseconds by);
    // Sets the wall time only (as a user or NTP would); the monotonic time stays.
    void setNow(const QDateTime& wall);

private:
    mutable std::mutex m_mutex;
    QDateTime m_wall;
    std::chrono::milliseconds m_mono { 1000000 };
};

// Installs a clock for the life of the scope.
class ClockScope {
public:
    explicit ClockScope(Clock& c) : m_previous(&Clock::current()) { Clock::setCurrent(&c); }
    ~ClockScope() { Clock::setCurrent(m_previous); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    Clock* m_previous;
};

} // namespace vmo
