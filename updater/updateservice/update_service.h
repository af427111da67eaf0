#pragma once
// The update service (Tsrvupd): 20 seconds after it starts, and then every hour counted
// from the start, it registers the computer, asks whether updates exist and, when they do
// and the updater window is not running, starts the updater launcher "updlauncher" from
// its own folder in the user's desktop session.
//
// It runs as a systemd user service of the signed-in user (see updateservice.service), so
// no privileged process ever starts a program in somebody's session.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace vmo {
class Clock;
}
namespace vmo::kx {
class TVelmoraUpdater;
}

namespace vmo::updater {

// When the checks fall due, counted from the start.
struct ServiceSchedule {
    std::chrono::milliseconds first { 20000 };
    std::chrono::milliseconds interval { 3600000 };
    // How many checks are due `elapsed` after the start.
    int checksDue(std::chrono::milliseconds elapsed) const;
    // When check number n (from 0) falls due.
    std::chrono::milliseconds dueAt(int n) const;
};

class Tsrvupd : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Starts the program as the desktop user; false when it could not.
        std::function<bool(const QString& program)> launch;
        // Whether a user's desktop session is there to start it in.
        std::function<bool()> desktopSession;
    };
    Tsrvupd(std::unique_ptr<kx::TVelmoraUpdater> engine, Clock& clock, Hooks hooks, QObject* parent = nullptr);
    ~Tsrvupd() override;

    static constexpr const char* Name = "srvupd";
    static constexpr const char* DisplayName = "Velmora Updater";
    static constexpr const char* Description = "Velmora update service";

    void ServiceStart();
    void ServiceStop();
    void ServiceShutdown();
    // Runs the checks that have fallen due by the clock and arms the timer for the next.
    void poll();
    // One check.
    void check();

    kx::TVelmoraUpdater* engine() const { return m_engine.get(); }
    int checksDone() const { return m_checksDone; }
    const ServiceSchedule& schedule() const { return m_schedule; }
    void setSchedule(const ServiceSchedule& s) { m_schedule = s; }
    // The program started when updates exist.
    QString launcherPath() const;

private:
    void arm();
    std::unique_ptr<kx::TVelmoraUpdater> m_engine;
    Clock& m_clock;
    Hooks m_hooks;
    ServiceSchedule m_schedule;
    QTimer* m_timer;
    bool m_started = false;
    std::chrono::milliseconds m_startedAt { 0 };
    int m_checksDone = 0;
};

} // namespace vmo::updater
