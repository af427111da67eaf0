/*
 * Holds a running script at chosen statements and lets a handler inspect it. statement() weighs
 * break requests, stepping and breakpoints in that order and passes a stop to stop(), which calls
 * onBreak with a BreakContext and records how to go on. The context walks the caller links
 * outwards from the held frame and evaluates expressions inside one of them. m_inBreak is set
 * around the handler and around breakpoint conditions, so script code run from there does not stop
 * again. Breakpoint tables sit behind a mutex because another thread may change them; the stepping
 * fields have no lock and belong to the script thread.
 */
#include "platform/script/debugger.h"

#include "platform/script/frontend.h"
#include "platform/script/module.h"

namespace vmo::script {

QString EvalResult::typeName() const
{
    if (!ok)
        return QStringLiteral("Error");
    // The subtype is asked before the kind because it is narrower: a Smallint shows as Integer,
    // while an Integer kind without a subtype shows as Long.
    switch (value.subtype()) {
    case Variant::Subtype::Smallint: return QStringLiteral("Integer");
    case Variant::Subtype::Byte: return QStringLiteral("Byte");
    case Variant::Subtype::Single: return QStringLiteral("Single");
    case Variant::Subtype::None: break;
    }
    switch (value.kind()) {
    case Variant::Kind::Integer:
    case Variant::Kind::Int64: return QStringLiteral("Long");
    case Variant::Kind::String: return QStringLiteral("String");
    case Variant::Kind::Boolean: return QStringLiteral("Boolean");
    case Variant::Kind::Object: return QStringLiteral("Object");
    case Variant::Kind::Double: return QStringLiteral("Double");
    case Variant::Kind::Currency: return QStringLiteral("Currency");
    case Variant::Kind::Date: return QStringLiteral("Date");
    case Variant::Kind::Empty: return QStringLiteral("Empty");
    case Variant::Kind::Null: return QStringLiteral("Null");
    case Variant::Kind::Array: return QStringLiteral("Array");
    }
    return QString();
}

QString EvalResult::text() const
{
    if (!ok)
        return error;
    if (value.isObject())
        return QStringLiteral("[Object]");
    if (value.isArray())
        return QStringLiteral("[Array]");
    if (value.isNull())
        return QStringLiteral("Null");
    // A conversion that throws gives empty text, so listing a watch cannot fail because of its
    // value.
    try {
        return value.toString();
    } catch (...) {
        return QString();
    }
}

Frame* BreakContext::frameAt(int index) const
{
    // Index 0 is the innermost frame and 2 its caller's caller. An index past the outermost frame
    // ends in null, which locals() and evaluate() test for.
    Frame* f = m_top;
    for (int i = 0; f && i < index; ++i)
        f = f->caller;
    return f;
}

std::vector<FrameView> BreakContext::frames() const
{
    std::vector<FrameView> out;
    for (Frame* f = m_top; f; f = f->caller) {
        FrameView v;
        if (f->module) {
            v.document = f->module->document();
            v.scope = f->module->resolver();
            if (const Frontend* fe = f->module->program()->frontend)
                v.language = fe->name();
        }
        v.line = f->pos.line;
        v.column = f->pos.column;
        if (f->routine) {
            QStringList params;
            // Parameters fill the first paramCount slots; the result and the locals come after
            // them and stay out of the heading.
            for (int i = 0; i < f->routine->paramCount; ++i)
                params << f->routine->vars[size_t(i)].name;
            v.description = f->routine->name + u'(' + params.join(QStringLiteral(", ")) + u')';
        } else {
            v.description = v.document;
        }
        out.push_back(v);
    }
    return out;
}

std::vector<LocalView> BreakContext::locals(int index) const
{
    std::vector<LocalView> out;
    Frame* f = frameAt(index);
    if (!f)
        return out;
    if (f->routine) {
        for (size_t i = 0; i < f->routine->vars.size(); ++i) {
            const SlotInfo& s = f->routine->vars[i];
            // The compiler's hidden slots start with $, such as $with3 for the object of a with
            // statement. They are no variables of the script.
            if (s.name.isEmpty() || s.name.startsWith(u'$'))
                continue;
            // A by-reference parameter shows the caller's variable when its reference is bound;
            // otherwise the frame's own slot is read.
            out.push_back({ s.name, s.byRef && f->refs && f->refs[i] ? *f->refs[i] : f->vars[i] });
        }
    } else if (f->module) {
        // A frame without a routine runs the main block, so the module's globals stand in for
        // locals.
        const auto& globals = f->module->program()->globals;
        for (size_t i = 0; i < globals.size(); ++i)
            if (!globals[i].hidden)
                out.push_back({ globals[i].name, f->globals[i] });
    }
    return out;
}

EvalResult BreakContext::evaluate(int index, const QString& expression, const std::atomic<bool>* abortFlag) const
{
    EvalResult r;
    Frame* f = frameAt(index);
    if (!f || !f->module) {
        r.error = QStringLiteral("No such frame");
        return r;
    }
    const Program& program = *f->module->program();
    Engine& e = *f->engine;
    // The caller's flag replaces the engine's for this evaluation, and the Abort bit makes the
    // engine look at it. Both are put back below, also after an error.
    const std::atomic<bool>* previous = e.abortFlag;
    if (abortFlag) {
        e.abortFlag = abortFlag;
        e.attention.fetch_or(Engine::Abort);
    }
    // Kept so that the frame still names the held statement after the evaluation; frames() and
    // stop() read the position from it.
    const SourcePos pos = f->pos;
    try {
        if (!program.frontend)
            throw ScriptError(QStringLiteral("No language"));
        ExprPtr expr = program.frontend->compileExpression(expression, program, f->routine);
        // The outer handlers know three exception types. Those pass through unchanged and anything
        // else is turned into a script error first.
        try {
            r.value = expr->eval(*f);
        } catch (const ScriptError&) {
            throw;
        } catch (const AbortSignal&) {
            throw;
        } catch (const StopSignal&) {
            throw;
        } catch (...) {
            rethrowAsScriptError();
        }
        r.ok = true;
    } catch (const ScriptError& err) {
        r.error = err.message();
    } catch (const AbortSignal&) {
        // The signal ends here, so aborting an evaluation does not abort the held script.
        r.error = QStringLiteral("Evaluation aborted");
    } catch (const StopSignal&) {
        r.error = QStringLiteral("Evaluation aborted");
    }
    f->pos = pos;
    e.abortFlag = previous;
    // The Abort bit must survive when the engine had a flag of its own before or an interrupt is
    // pending, or that abort would go unnoticed.
    if (!previous && !e.interrupted.load())
        e.attention.fetch_and(~uint32_t(Engine::Abort));
    return r;
}

Debugger::Debugger(Engine& engine) : m_engine(engine)
{
    m_engine.debugger = this;
    m_engine.refreshAttention();
}

Debugger::~Debugger()
{
    // Another debugger may have been installed since; its registration must stay.
    if (m_engine.debugger == this) {
        m_engine.debugger = nullptr;
        m_engine.refreshAttention();
    }
}

void Debugger::setBreakpoint(const QString& document, int line, bool enabled, const QString& condition)
{
    std::lock_guard lock(m_mutex);
    // Setting a line again replaces its condition and enabled state. hit() lowers the document
    // name in the same way.
    m_breakpoints[document.toLower()][line] = Bp { enabled, condition };
}

void Debugger::clearBreakpoint(const QString& document, int line)
{
    std::lock_guard lock(m_mutex);
    auto it = m_breakpoints.find(document.toLower());
    if (it != m_breakpoints.end())
        it->remove(line);
}

void Debugger::setBreakpoint(const NameResolver* scope, int line, bool enabled, const QString& condition)
{
    std::lock_guard lock(m_mutex);
    m_scopeBreakpoints[scope][line] = Bp { enabled, condition };
}

void Debugger::clearBreakpoint(const NameResolver* scope, int line)
{
    std::lock_guard lock(m_mutex);
    auto it = m_scopeBreakpoints.find(scope);
    if (it != m_scopeBreakpoints.end()) {
        it->remove(line);
        // hit() ignores document breakpoints once a scope has an entry, so an empty one must not
        // stay behind: it would hide them.
        if (it->isEmpty())
            m_scopeBreakpoints.erase(it);
    }
}

void Debugger::clearBreakpoints(const NameResolver* scope)
{
    std::lock_guard lock(m_mutex);
    m_scopeBreakpoints.remove(scope);
}

void Debugger::clearBreakpoints()
{
    std::lock_guard lock(m_mutex);
    m_breakpoints.clear();
    m_scopeBreakpoints.clear();
}

void Debugger::setActive(bool on)
{
    // The stepping fields are not atomic, so the flag asks statement() to clear them on the script
    // thread.
    if (on)
        m_forgetStep.store(true);
    m_active.store(on);
    if (m_engine.debugger == this) {
        if (on)
            m_engine.attention.fetch_or(Engine::Debug);
        else
            m_engine.attention.fetch_and(~uint32_t(Engine::Debug));
    }
}

// statement() consumes the flag, so several requests before the next statement cause one stop.
// While the debugger is inactive the request stays pending.
void Debugger::requestBreak() { m_breakRequested.store(true); }

bool Debugger::hit(Frame& f)
{
    if (!f.module)
        return false;
    Bp bp;
    {
        std::lock_guard lock(m_mutex);
        const QHash<int, Bp>* lines = nullptr;
        if (!m_scopeBreakpoints.isEmpty()) {
            const auto scope = m_scopeBreakpoints.constFind(f.module->resolver());
            if (scope != m_scopeBreakpoints.cend())
                lines = &*scope;
        }
        if (!lines && !m_breakpoints.isEmpty()) {
            const auto doc = m_breakpoints.constFind(f.module->document().toLower());
            if (doc != m_breakpoints.cend())
                lines = &*doc;
        }
        if (!lines)
            return false;
        const auto it = lines->constFind(f.pos.line);
        if (it == lines->cend() || !it->enabled)
            return false;
        // Copied so that the lock is released before the condition runs; script code can take
        // long, and the table may change meanwhile.
        bp = *it;
    }
    if (bp.condition.trimmed().isEmpty())
        return true;
    BreakContext ctx;
    ctx.m_top = &f;
    ctx.m_debugger = this;
    // A condition can call script routines, whose statements would otherwise come back into hit().
    m_inBreak = true;
    const EvalResult r = ctx.evaluate(0, bp.condition);
    m_inBreak = false;
    if (!r.ok)
        return true; // a condition that fails to evaluate stops, so the user sees why
    const Frontend* fe = f.module->program()->frontend;
    try {
        return fe ? fe->truth(r.value) : truthOf(r.value);
    } catch (...) {
        return true;
    }
}

void Debugger::statement(Frame& f)
{
    if (m_inBreak || !active())
        return;
    // The plain load comes first to spare each statement an atomic exchange when nothing is to be
    // forgotten.
    if (m_forgetStep.load(std::memory_order_relaxed) && m_forgetStep.exchange(false)) {
        m_step = ResumeAction::Continue;
        m_lastFrame = nullptr;
    }
    // Further statements of the line just seen do not stop again; the same statement
    // (a loop coming round) does.
    const bool sameLine = &f == m_lastFrame && f.pos.line == m_lastLine && f.pos.column != m_lastColumn;
    bool stopHere = false;
    BreakReason reason = BreakReason::Breakpoint;
    if (m_breakRequested.exchange(false)) {
        stopHere = true;
        reason = BreakReason::Request;
    } else if (m_step != ResumeAction::Continue && !sameLine) {
        switch (m_step) {
        case ResumeAction::StepInto: stopHere = true; break;
        // With a step begun at depth 2, StepOver passes over a callee at depth 3 and stops at
        // depth 2 or 1, while StepOut waits for depth 1.
        case ResumeAction::StepOver: stopHere = f.depth <= m_stepDepth; break;
        case ResumeAction::StepOut: stopHere = f.depth < m_stepDepth; break;
        default: break;
        }
        reason = BreakReason::Step;
    }
    // Tested even when a step did not stop, so a breakpoint inside a stepped-over call still holds
    // the script.
    if (!stopHere && !sameLine && hit(f)) {
        stopHere = true;
        reason = BreakReason::Breakpoint;
    }
    // The frame pointer is kept for comparison and not dereferenced, since that frame may be gone
    // by the next statement.
    m_lastFrame = &f;
    m_lastLine = f.pos.line;
    m_lastColumn = f.pos.column;
    if (stopHere)
        stop(f, reason, nullptr, nullptr);
}

void Debugger::breakHere(Frame& f)
{
    if (!m_inBreak && active())
        stop(f, BreakReason::Statement, nullptr, nullptr);
}

bool Debugger::error(Frame& f, ScriptError& e)
{
    if (!breakOnError || m_inBreak || !onBreak || !active())
        return false;
    ErrorAction action = ErrorAction::ReturnError;
    // stop() fills action from what the handler chose through setErrorAction(); without a choice
    // the error goes back to the caller.
    stop(f, BreakReason::Error, &e, &action);
    return action == ErrorAction::Skip;
}

ResumeAction Debugger::stop(Frame& f, BreakReason reason, const ScriptError* err, ErrorAction* errorAction)
{
    BreakContext ctx;
    ctx.m_reason = reason;
    ctx.m_error = err;
    ctx.m_top = &f;
    ctx.m_debugger = this;
    ResumeAction action = ResumeAction::Continue;
    if (onBreak) {
        m_inBreak = true;
        try {
            action = onBreak(ctx);
        } catch (...) {
            action = ResumeAction::Continue;
        }
        m_inBreak = false;
    }
    if (errorAction)
        *errorAction = ctx.m_errorAction;
    // Abort is stored as Continue, so no step is left over for the next script after the throw.
    // The position is noted here too because breakHere() and error() arrive without passing
    // through statement().
    m_step = action == ResumeAction::Abort ? ResumeAction::Continue : action;
    m_stepDepth = f.depth;
    m_lastFrame = &f;
    m_lastLine = f.pos.line;
    m_lastColumn = f.pos.column;
    if (action == ResumeAction::Abort)
        throw AbortSignal();
    return action;
}

} // namespace vmo::script
