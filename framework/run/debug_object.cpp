#include "framework/run/debug_object.h"

#include "platform/rtti/binding.h"
#include "platform/rtti/registration.h"
#include "platform/script/debugger.h"

#include <QPointer>

namespace vmo::kx {

namespace {
QPointer<TDebugObject> g_debug;
QPointer<TDebugObject> g_current; // what the variable holds
} // namespace

std::function<void()> DebugStartSessionHook;
std::function<void(const QString&)> DebugPrintFallback;

TDebugObject::TDebugObject() { setObjectName(QStringLiteral("Debug")); }

void TDebugObject::Print(const QString& text)
{
    if (script::Debugger* d = script::Engine::current().debugger)
        d->output(text);
    else if (DebugPrintFallback)
        DebugPrintFallback(text);
}

void TDebugObject::Break()
{
    script::Engine& e = script::Engine::current();
    if (e.debugger && e.top)
        e.debugger->breakHere(*e.top);
}

void TDebugObject::StartSession()
{
    if (script::Engine::current().debugger && DebugStartSessionHook)
        DebugStartSessionHook();
}

TDebugObject* Debug()
{
    if (!g_debug)
        g_debug = new TDebugObject();
    return g_current ? g_current.data() : g_debug.data();
}

void freeDebugObject()
{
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
            auto* d = qobject_cast<TDebugObject*>(rtti::VarToObject(v));
            if (!d)
                throw rtti::Error(QStringLiteral("Debug takes a debug object only"));
            g_current = d;
        });
}

} // namespace vmo::kx
