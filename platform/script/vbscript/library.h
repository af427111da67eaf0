#pragma once
// The VBScript library: string, conversion, date, number, array, dialog and object
// routines with the language's behaviour, and its vb* constants. Routines take their
// arguments as they come and convert them as the language does; each group lives in a
// file of its own (library_*.cpp) and adds itself through addRoutine.

#include "platform/rtti/registry.h"

namespace vmo::script::vbscript {

void initLibrary();
// The routine of that name (ignoring case); null when the library has none.
const rtti::ProcInfo* libraryProc(const QString& name);
// A vb* constant (vbCrLf, vbYesNo, ...); false when there is none of that name.
bool libraryConstant(const QString& name, Variant& out);
// What TypeName and VarType say of a value ("Integer" and 2 for a Smallint, "Long" and 3
// for an Integer without a subtype, "Single", "Byte", ...).
QString typeName(const Variant& v);
int varType(const Variant& v);

namespace detail {
using Fn = std::function<Variant(rtti::CallArgs&)>;
// Adds a routine taking minArgs .. maxArgs arguments (maxArgs -1: any number).
void addRoutine(const char* name, int minArgs, int maxArgs, Fn fn);
void addConstant(const char* name, const Variant& value);
void registerStrings();
void registerConversions();
void registerDates();
void registerNumbers();
void registerArraysAndObjects();
} // namespace detail

} // namespace vmo::script::vbscript
