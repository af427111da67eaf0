#pragma once
// The script object "Debug" (KXDebugObj): output to, and breaks into, the debugger attached
// to the process's scripts. Without one, Print goes to DebugPrintFallback (when a host
// sets it), Break and StartSession only write a line to the debug log.

#include "platform/base/variant.h"

#include <QObject>

#include <functional>

namespace vmo::kx {

class TDebugObject : public QObject {
    Q_OBJECT
public:
    TDebugObject();

    // Sends the text to the debugger's output.
    void Print(const QString& text);
    // Stops at the current statement.
    void Break();
    // With a debugger attached the session is there: nothing more (DebugStartSessionHook
    // when set); without one, a line in the debug log says where to attach.
    void StartSession();
};

// The process's debug object (made on first use); the variable "Debug" of scripts.
TDebugObject* Debug();
Variant debugVariant();
// Called by StartSession while a debugger is attached; a host with a debug agent sets it.
extern std::function<void()> DebugStartSessionHook;
// Where Print goes while no debugger is attached (nowhere unless a host sets it: the loader
// prints to its standard output when asked to).
extern std::function<void(const QString&)> DebugPrintFallback;
// Frees the process's debug object (unit end).
void freeDebugObject();

// Registers TDebugObject and the variable "Debug". Writing the variable accepts only a
// debug object (anything else raises), so that no script breaks Debug.Print for the others.
void registerDebugObject();

} // namespace vmo::kx
