#pragma once
// Per-thread execution state shared by every scripter of the thread: the call stack, the
// attention word that the statement hook tests (one relaxed load when idle), the depth
// limit and the attached debugger.

#include "platform/script/error.h"

#include <atomic>
#include <cstdint>

namespace vmo::script {

class ScriptModule;
struct Routine;
class Engine;
class Debugger;

struct Frame {
    Variant* vars = nullptr;   // parameters, locals, Result
    Variant** refs = nullptr;   // targets of by-reference parameters (per slot; null otherwise)
    Variant* globals = nullptr; // the module's global variables
    ScriptModule* module = nullptr;
    const Routine* routine = nullptr; // null: main block or an evaluation
    Frame* caller = nullptr;
    Frame* outer = nullptr;     // nested routines: the frame of the enclosing routine
    Engine* engine = nullptr;
    SourcePos pos;
    int depth = 0;
};

class Engine {
public:
    enum Attention : uint32_t { Stop = 1, Debug = 2, Abort = 4 };
    static constexpr int MaxDepth = 2000;

    static Engine& current();
    Engine();

    std::atomic<uint32_t> attention { 0 };
    Frame* top = nullptr;
    int depth = 0;
    int tryDepth = 0; // script try/except blocks around the running code
    Debugger* debugger = nullptr;
    // Scripts stop with "Stack overflow" before the thread's stack runs out (natives and
    // sanitizers make a script call's share of the stack vary): the lowest address frames
    // may use.
    uintptr_t stackLimit = 0;
    // Set while an evaluation runs that may be aborted (with the Abort attention bit).
    const std::atomic<bool>* abortFlag = nullptr;
    std::atomic<bool> interrupted { false };

    // Ends the running script of this engine at its next statement, as an abort that script
    // try blocks cannot catch, from any thread (a service asked to stop while a handler
    // runs). Cleared when the outermost entry into the scripts returns, or by
    // clearInterrupt() on the script thread.
    void interrupt();
    void clearInterrupt();

    // Called before each statement when attention is non-zero.
    void statementSlow(Frame& f);
    void refreshAttention();

    // Pushes a frame for its lifetime.
    class FrameScope {
    public:
        FrameScope(Engine& e, Frame& f) : m_e(e)
        {
            f.engine = &e;
            f.caller = e.top;
            f.depth = e.depth + 1;
            if (f.depth > MaxDepth || reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < e.stackLimit)
                throw ScriptError(QStringLiteral("Stack overflow"), QStringLiteral("EStackOverflow"));
            e.top = &f;
            e.depth = f.depth;
            m_prev = f.caller;
        }
        ~FrameScope()
        {
            m_e.top = m_prev;
            m_e.depth = m_prev ? m_prev->depth : 0;
        }

    private:
        Engine& m_e;
        Frame* m_prev;
    };
};

} // namespace vmo::script
