#pragma once
// Run-time errors of VBScript: the language's numbers and texts, the Err object, and the
// translation of errors the runtime, natives or other languages raise into Err's terms.

#include "platform/script/error.h"

namespace vmo::script::vbscript {

// Numbers not among the runtime's own (errnum).
namespace vberr {
constexpr int InvalidUseOfNull = 94;
constexpr int ObjectVariableNotSet = 91;
constexpr int CannotCreateObject = 429;
// What an error from a native or another language reports as its number (E_FAIL).
constexpr int Foreign = -2147467259;
}

// The language's text for an error number ("Type mismatch"); "Unknown runtime error" for
// numbers it does not know.
QString errorText(int number);
// The source of errors the language raises itself.
QString runtimeSource();

// Raises a run-time error of the language: its text, then ": 'detail'" when given.
[[noreturn]] void raise(int number, const QString& detail = QString());

// Gives an error the language's number, source and text, once: errors the runtime
// raised get the standard texts, errors of natives and other languages keep their text
// and report their class as source.
void translate(ScriptError& e);

// Err: the state of the thread's last error.
struct ErrState {
    int number = 0;
    QString description;
    QString source;
    QString helpFile;
    int helpContext = 0;
};
ErrState& errState();
void clearErr();
// Records an error in Err (translated first).
void setErr(ScriptError& e);
// The Err object of the running thread.
Variant errObject();

} // namespace vmo::script::vbscript
