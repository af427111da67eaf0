#pragma once
// Turns the DelphiScript syntax tree into the shared node tree: locals and parameters to
// vars, the module's variables and routines to indices, everything else to names that the
// scripter resolves at run time.

#include "platform/script/delphi/ast.h"
#include "platform/script/nodes.h"

namespace vmo::script::delphi {

ProgramPtr compileProgram(const AProgram& ast, const QString& document, const Frontend* frontend);
ExprPtr compileExpressionIn(const AExpr& ast, const Program& program, const Routine* routine);

} // namespace vmo::script::delphi
