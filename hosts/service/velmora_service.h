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
    // loop; true once it has taken the request.
    void requestStop();
    bool stopTaken() const { return m_stopTaken.load(); }
    // From any thread: ends the script that keeps the main thread busy, unless the stop was
    // taken meanwhile.
    void interruptBusyScript();
    // Milliseconds on the monotonic clock when the loop last came round.
    qint64 lastLoopTurn() const { return m_lastTurn.load(); }

private:
    Q_INVOKABLE void stopFromLoop();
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
    std::atomic<qint64> m_lastTurn { 0 };
    bool m_stopped = false;
    bool m_debugAgent = false;
    QEventLoop* m_loop = nullptr;
};

} // namespace vmo::service
