#pragma once
// Turns the VBScript syntax tree into the shared node tree: parameters, Dim'd locals and
// the function's own name to vars, the module's Dim'd variables, constants and routines
// to indices, the library to direct calls, everything else to names that the scripter
// resolves at run time. Without Option Explicit a name the script assigns to but never
// declares is an implicit variable of its procedure (of the module at module level).

#include "platform/script/nodes.h"
#include "platform/script/vbscript/ast.h"

namespace vmo::script::vbscript {

ProgramPtr compileProgram(const AProgram& ast, const QString& document, const Frontend* frontend);
ExprPtr compileExpressionIn(const AExpr& ast, const Program& program, const Routine* routine);

} // namespace vmo::script::vbscript
