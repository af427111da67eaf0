#pragma once
// Compiles the syntax tree onto the shared node tree. Names are resolved ahead of time:
// a function's own variables are slots of its frame; variables that closures share live
// in cells (by-reference slots); top-level variables are the program's globals; any other
// name goes to the scripter's name space at run time.

#include "platform/script/jscript/ast.h"
#include "platform/script/nodes.h"

namespace vmo::script::js {

ProgramPtr compileProgram(const ProgramAst& ast, const QString& document, const Frontend* frontend);
ExprPtr compileExpressionIn(const Node& expr, const Program& program, const Routine* routine);

} // namespace vmo::script::js
