#pragma once
// The in-process debugger interface. An attached Debugger sees every statement (through
// the engine's attention word, so an engine without a debugger pays one load per
// statement), stops at breakpoints, steps, breaks on request and on run-time errors, and
// while stopped lists frames with their locals and evaluates expressions in a frame.
//
// onBreak runs on the script thread while the script is held; it returns how to go on.
// A cross-process agent implements onBreak by waiting on its connection. Such an agent
// keeps its debugger installed but inactive while nobody is attached: the engine then does
// not call it at statements (the attention word stays clear), errors are not offered and
// Debug.Print/Debug.Break find no debugger.

#include "platform/script/engine.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <mutex>

namespace vmo::script {

class NameResolver;

enum class BreakReason { Breakpoint, Step, Request, Error, Statement };
enum class ResumeAction { Abort = 0, Continue = 1, StepInto = 2, StepOver = 3, StepOut = 4 };
enum class ErrorAction { ReturnError = 1, Skip = 2 };

struct FrameView {
    QString document;
    const NameResolver* scope = nullptr; // the scripter the code belongs to
    int line = 0;
    int column = 0;
    QString description;  // "Proc(A, B)" or the document for the main block
    QString language;
};

struct LocalView {
    QString name;
    Variant value;
};

struct EvalResult {
    bool ok = false;
    Variant value;
    QString error;
    // "Long", "String", "Boolean", "Object", ... as the IDE shows them
    QString typeName() const;
    // The value as text for watches ("[Object]" for objects).
    QString text() const;
};

class Debugger;

// What onBreak sees: the frames (innermost first) and the operations allowed while held.
class BreakContext {
public:
    BreakReason reason() const { return m_reason; }
    const ScriptError* error() const { return m_error; }
    std::vector<FrameView> frames() const;
    std::vector<LocalView> locals(int frame) const;
    // Evaluates in a frame (0 = innermost). Breakpoints are off meanwhile; abortFlag, when
    // set from another thread, ends the evaluation with an error.
    EvalResult evaluate(int frame, const QString& expression, const std::atomic<bool>* abortFlag = nullptr) const;
    // For a run-time error: skip the failing statement, or return the error to the caller
    // (the default).
    void setErrorAction(ErrorAction a) { m_errorAction = a; }

private:
    friend class Debugger;
    Frame* frameAt(int index) const;
    BreakReason m_reason = BreakReason::Breakpoint;
    const ScriptError* m_error = nullptr;
    Frame* m_top = nullptr;
    Debugger* m_debugger = nullptr;
    ErrorAction m_errorAction = ErrorAction::ReturnError;
};

class Debugger {
public:
    explicit Debugger(Engine& engine = Engine::current());
    ~Debugger();

    // Breakpoints by document and 1-based line; the condition, when given, must hold by
    // the language's truth.
    void setBreakpoint(const QString& document, int line, bool enabled = true, const QString& condition = QString());
    void clearBreakpoint(const QString& document, int line);
    // Breakpoints of one scripter's code, whatever its document is called (two running
    // instances of an application have documents of the same name).
    void setBreakpoint(const NameResolver* scope, int line, bool enabled = true, const QString& condition = QString());
    void clearBreakpoint(const NameResolver* scope, int line);
    void clearBreakpoints(const NameResolver* scope);
    void clearBreakpoints();
    // Thread-safe. An inactive debugger sees no statements and no errors; activating it
    // again forgets a step in progress.
    void setActive(bool on);
    bool active() const { return m_active.load(std::memory_order_relaxed); }
    // Breaks at the next statement (thread-safe).
    void requestBreak();
    bool breakOnError = true;

    std::function<ResumeAction(BreakContext&)> onBreak;
    std::function<void(const QString&)> onOutput; // Debug.Print

    // Called by the engine.
    void statement(Frame& f);
    // True when the failing statement is to be skipped.
    bool error(Frame& f, ScriptError& e);
    void output(const QString& text)
    {
        if (onOutput && active())
            onOutput(text);
    }
    // Breaks at the current statement (Debug.Break).
    void breakHere(Frame& f);

private:
    friend class BreakContext;
    struct Bp {
        bool enabled = true;
        QString condition;
    };
    bool hit(Frame& f);
    ResumeAction stop(Frame& f, BreakReason reason, const ScriptError* err, ErrorAction* errorAction);

    Engine& m_engine;
    std::mutex m_mutex; // breakpoints may change from an agent thread
    QHash<QString, QHash<int, Bp>> m_breakpoints; // by lower-case document
    QHash<const NameResolver*, QHash<int, Bp>> m_scopeBreakpoints;
    std::atomic<bool> m_active { true };
    std::atomic<bool> m_forgetStep { false };
    std::atomic<bool> m_breakRequested { false };
    ResumeAction m_step = ResumeAction::Continue;
    int m_stepDepth = 0;
    bool m_inBreak = false;
    int m_lastLine = -1;
    int m_lastColumn = -1;
    const Frame* m_lastFrame = nullptr;
};

} // namespace vmo::script
