#pragma once
// SIGTERM, SIGINT and SIGHUP taken by a thread of their own (they are blocked everywhere
// else), so that a stop request reaches the service even while a script keeps the main
// thread busy. The same thread watches the loop's heartbeat and reports a loop that has not
// come round for a long time (a script that does not return) in the log and the status.

#include <QString>

#include <atomic>
#include <thread>

namespace vmo::service {

class TVelmoraService;

// Blocks the stop signals in the calling thread and every thread it starts later; call first
// thing in main.
void blockStopSignals();

class StopSignalThread {
public:
    explicit StopSignalThread(TVelmoraService& service);
    ~StopSignalThread();
    StopSignalThread(const StopSignalThread&) = delete;
    StopSignalThread& operator=(const StopSignalThread&) = delete;

private:
    void run();

    TVelmoraService& m_service;
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

} // namespace vmo::service
