#pragma once
// TVelmoraService: the service host's module, in place of the class library's service
// object. ServiceStart reads [ApplicationList] ApplicationFile from the INI named like the
// program, opens that application library and runs it; ServiceExecute is the event loop of
// the main thread, where the library's timers, sockets and serial ports deliver their
// notifications and deferred releases are handled (one thread: the application and the
// item manager live together); ServiceStop closes the root.
//
// Stopping: SIGTERM (or SIGINT) is taken by a thread of its own, which asks the main thread
// to stop. When a script handler keeps the main thread busy, the running script is
// interrupted at its next statement so the stop can follow within the unit's stop time.
// Nothing is saved on the way out: a service never rewrites its library from run-time
// state.
//
// Debugging: off unless the INI says [Debug] Enabled=1; then the debug agent listens on the
// service's socket from before the library runs, and velmora-dbg (or the development
// environment) running as the service's user can attach.

#include "hosts/service/exit_status.h"

#include "framework/project/root_item.h"

#include "platform/base/text_log.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace vmo::script {
class Engine;
}

namespace vmo::service {

class TVelmoraService : public QObject {
    Q_OBJECT
public:
    explicit TVelmoraService(QObject* parent = nullptr);
    ~TVelmoraService() override;

    static QString serviceName(); // "VelmoraService"
    static QString displayName(); // "Velmora Service Application Loader"

    // The start: false (and exitStatus() says why) when the service does not start.
    void ServiceStart(bool& started);
    // The event loop until the service is stopped or the application ends itself.
    void ServiceExecute();
    void ServiceStop(bool& stopped);

    int exitStatus() const { return m_exitStatus; }
    QPointer<kx::TRootItem> Root;

    // The log file named like the program (".log"), each line also in the journal.
    void log(const QString& text);
    const TextLog& logFile() const { return m_log; }

    // From any thread: the stop was asked for. The main thread stops at its next turn of the
    // loop (a request during the start ends the start); true once it has taken the request.
    void requestStop();
    bool stopTaken() const { return m_stopTaken.load(); }
    // When the main thread took the stop (monotonic milliseconds), and whether the closing
    // is over.
    qint64 stopTakenAt() const { return m_stopTakenAt.load(); }
    bool stopDone() const { return m_stopDone.load(); }
    // True when a stop came during the start: the service did not start, and that is no failure.
    bool stoppedDuringStart() const { return m_stoppedDuringStart; }
    // From any thread: ends the script that keeps the main thread busy, unless the stop was
    // taken meanwhile.
    void interruptBusyScript();
    // From any thread: ends the close handler that keeps the stop from completing; the
    // handlers after it still run.
    void interruptCloseHandler();
    // Milliseconds on the monotonic clock when the loop last came round; 0 before it runs.
    qint64 lastLoopTurn() const { return m_lastTurn.load(); }

private:
    Q_INVOKABLE void stopFromLoop();
    void takeStop();
    bool filesAreSafe(const QString& ini, const QString& library);
    bool everythingRuns(kx::TRootItem& root) const;
    void startDebugAgent(const QString& ini);
    void stopDebugAgent();
    void fail(int status, const QString& text);

    TextLog m_log;
    int m_exitStatus = ExitStopped;
    script::Engine* m_engine = nullptr; // the main thread's script engine
    std::mutex m_stopMutex;
    std::atomic<bool> m_stopTaken { false };
    std::atomic<bool> m_stopRequested { false };
    std::atomic<bool> m_stopDone { false };
    std::atomic<qint64> m_stopTakenAt { 0 };
    std::atomic<qint64> m_lastTurn { 0 };
    bool m_starting = false;
    bool m_stoppedDuringStart = false;
    bool m_stopped = false;
    bool m_debugAgent = false;
    QEventLoop* m_loop = nullptr;
};

} // namespace vmo::service
