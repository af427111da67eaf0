/*
 * Connects the script variable "Debug" with the debugger of the current script engine. The
 * debugger is looked up again on each call, so attaching or detaching one takes effect at the next
 * call. Debug() decides which object scripts see: the one last assigned to the variable while it
 * lives, otherwise a default object made on demand.
 */
#include "framework/run/debug_object.h"

#include "framework/project/kx_app.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/script/debug/agent.h"
#include "platform/script/debugger.h"

#include <QPointer>

namespace vmo::kx {

namespace {
// Both pointers are weak: a deleted object reads as null, which Debug() uses to make or choose
// another.
QPointer<TDebugObject> g_debug;
QPointer<TDebugObject> g_current; // what the variable holds

// The debugger that listens now: one installed and active (an agent's stays inactive
// while nobody is attached).
script::Debugger* listeningDebugger()
{
    script::Debugger* d = script::Engine::current().debugger;
    return d && d->active() ? d : nullptr;
}

// Why nothing happened, for the debug log.
QString nobodyAttached(const char* call)
{
    const dbg::Agent& agent = dbg::Agent::instance();
    if (agent.enabled())
        return QStringLiteral("Debug.%1: no debugger is attached (the debug agent listens on %2)")
            .arg(QLatin1String(call), agent.socketPath());
    return QStringLiteral("Debug.%1: no debugger is attached").arg(QLatin1String(call));
}
} // namespace

std::function<void()> DebugStartSessionHook;
std::function<void(const QString&)> DebugPrintFallback;

TDebugObject::TDebugObject() { setObjectName(QStringLiteral("Debug")); }

void TDebugObject::Print(const QString& text)
{
    if (script::Debugger* d = listeningDebugger())
        d->output(text);
    else if (DebugPrintFallback)
        DebugPrintFallback(text);
}

void TDebugObject::Break()
{
    script::Engine& e = script::Engine::current();
    // Needs a non-null top besides the debugger, since breakHere gets it by reference.
    if (script::Debugger* d = listeningDebugger(); d && e.top)
        d->breakHere(*e.top);
    else
        DebugLog(nobodyAttached("Break"));
}

void TDebugObject::StartSession()
{
    // An attached debugger is the session already.
    if (listeningDebugger()) {
        if (DebugStartSessionHook)
            DebugStartSessionHook();
        return;
    }
    DebugLog(nobodyAttached("StartSession"));
}

TDebugObject* Debug()
{
    // After freeDebugObject this is null again, so a later call makes a new object instead of
    // returning a dangling one.
    if (!g_debug)
        g_debug = new TDebugObject();
    return g_current ? g_current.data() : g_debug.data();
}

void freeDebugObject()
{
    // Deletes only the default object; one that was assigned to the variable is left to its owner.
    // Calling this twice is harmless, as the pointer is null by then.
    delete g_debug.data();
}

Variant debugVariant() { return rtti::VarFromObject(Debug()); }

void registerDebugObject()
{
    rtti::ClassBinding<TDebugObject>(QStringLiteral("TDebugObject"), QStringLiteral("TObject"))
        .method("Print", &TDebugObject::Print)
        .method("Break", &TDebugObject::Break)
        .method("StartSession", &TDebugObject::StartSession);
    rtti::RegisterVar(
        QStringLiteral("Debug"), [] { return debugVariant(); },
        [](const Variant& v) {
            // A null object fails the cast too, so it raises like any wrong type, and g_current
            // keeps its former object.
            auto* d = qobject_cast<TDebugObject*>(rtti::VarToObject(v));
            if (!d)
                throw rtti::Error(QStringLiteral("Debug takes a debug object only"));
            g_current = d;
        });
}

} // namespace vmo::kx
