#pragma once
// The debug agent of a process: one Unix socket per process in the user's socket folder
// (sockets.h), one debugger at a time, speaking the protocol of protocol.h.
//
// Threads. An I/O thread owns the socket: it accepts, checks the peer's user, reads and
// answers, and changes breakpoints and flags directly. The script thread (the thread that
// enabled the agent) meets the debugger only at a break: it sends "break" and then waits for
// the debugger's commands, evaluating on its own thread (engine state is single-threaded),
// until a resume, a detach or the end of the connection (which resumes as if no debugger
// were there: continue, the error returned to the caller).
//
// Cost. Until a debugger attaches, the agent's debugger is installed but inactive: the
// engine's statement hook stays one atomic load.
//
// A process runs without an agent until enable() is called: the loader enables it at
// start, the service host only when its settings say so.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vmo::script {
class Debugger;
class NameResolver;
}

namespace vmo::dbg {

struct DocumentInfo {
    bool file = false;   // the application file's own script (else an item's)
    QString name;        // the application's title, or the item's caption
    QString url;         // the application file, or the item's path in it
    QString fileName;    // the application file the document belongs to
    QString text;        // the script as it runs
    QString language;
    // The documents it may nest under, nearest first; the first one announced is taken.
    std::vector<const script::NameResolver*> ancestors;
};

class Agent {
public:
    // The process's agent (made on first use, never freed: it outlives the event loop).
    static Agent& instance();

    // Starts listening. The calling thread's script engine is the one debugged. False (with
    // the reason) when the socket folder is unsafe or the socket cannot be made; the process
    // then runs without an agent.
    bool enable(QString* error = nullptr);
    // Stops listening and removes the socket; a held script goes on. Call it on the thread
    // that enabled the agent, before that thread ends.
    void disable();
    bool enabled() const;
    bool attached() const;
    QString socketPath() const;

    // Script thread: waits up to timeoutMs for a debugger to attach; true when one is.
    bool waitForDebugger(int timeoutMs);

    // Script thread. A document whose script is about to run, keyed by its scripter. While a
    // debugger is attached this waits up to syncTimeoutMs for it to set its breakpoints.
    // Announcing a key again replaces its document.
    void documentStarted(const script::NameResolver* scope, const DocumentInfo& info);
    void documentStopped(const script::NameResolver* scope);
    int syncTimeoutMs = 2000;

    // Set before enable(). Runs on the script thread when the debugger asks to see the
    // application (raise its active window).
    std::function<void()> activateHandler;
    // Set before enable(). Lines for the process's log (connections refused or closed).
    // Called from the I/O thread.
    std::function<void(const QString&)> logHandler;
    // Set before enable(). A connection that has not attached within this time is closed:
    // the one debugger slot is not held by someone who only connects.
    int attachTimeoutMs = 10000;

    // The debugger the agent installed (null while disabled).
    script::Debugger* debugger() const;

    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

private:
    Agent();
    ~Agent();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vmo::dbg
