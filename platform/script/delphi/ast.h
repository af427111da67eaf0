#pragma once
// Syntax tree of DelphiScript with source positions.

#include "platform/script/delphi/lexer.h"
#include "platform/script/value_ops.h"

#include <memory>
#include <vector>

namespace vmo::script::delphi {

struct AExpr;
struct AStmt;
using AExprPtr = std::unique_ptr<AExpr>;
using AStmtPtr = std::unique_ptr<AStmt>;

struct ASetElem {
    AExprPtr lo, hi;
};

struct AExpr {
    enum Kind { Literal, Nil, Name, Member, Call, Index, Binary, Unary, ArrayLit, In } kind;
    SourcePos pos;
    Variant value;           // Literal
    QString name;            // Name, Member
    AExprPtr a, b;           // Member/Call/Index: a is the base; Binary: a op b; Unary: a; In: a in b
    std::vector<AExprPtr> args; // Call, Index, ArrayLit
    std::vector<ASetElem> set;  // In with a set literal; ArrayLit elements with ranges
    BinOp op = BinOp::Add;
    bool isNot = false;      // Unary: not (else minus)
    bool parens = false;     // Member/Name followed by ()
    bool setLiteral = false; // In: right side written as [..]
    bool logical = false;    // Binary and/or
    AExpr(Kind k, SourcePos p) : kind(k), pos(p) { }
};

struct ACaseBranch {
    std::vector<ASetElem> labels;
    AStmtPtr body;
};

struct AHandler {
    QString var, className;
    SourcePos pos;
    AStmtPtr body;
};

struct AStmt {
    enum Kind { Compound, Assign, Call, If, While, Repeat, For, Case, With, TryExcept, TryFinally, Raise, Exit, Break, Continue, Empty } kind;
    SourcePos pos;
    std::vector<AStmtPtr> body;   // Compound, Repeat body, Try body
    std::vector<AStmtPtr> body2;  // finally / bare except statements
    AExprPtr target, value;       // Assign; Call uses value; If/While/Repeat cond in value; For var in target
    AExprPtr from, to;            // For
    bool down = false;
    AStmtPtr then, otherwise;     // If; While/For/With body in then; Case else in otherwise
    std::vector<ACaseBranch> branches;
    std::vector<AExprPtr> withs;
    std::vector<AHandler> handlers;
    bool hasElse = false;         // try..except with "else" or bare statements
    AStmt(Kind k, SourcePos p) : kind(k), pos(p) { }
};

struct AVar {
    QString name;
    QString type;   // empty: untyped
    SourcePos pos;
    AExprPtr init;  // var x: Integer = 5 / const values
    bool isConst = false;
};

struct AParam {
    QString name;
    QString type;
    bool byRef = false;
    bool isConst = false;
};

struct ARoutine {
    QString name;
    SourcePos pos;
    int endLine = 0;
    bool isFunction = false;
    QString returnType;
    std::vector<AParam> params;
    std::vector<AVar> locals;
    std::vector<AStmtPtr> body;
    bool forward = false;
};

struct AProgram {
    QString moduleName;
    QStringList uses;
    std::vector<AVar> globals;
    std::vector<ARoutine> routines;
    std::vector<AStmtPtr> main;
    bool hasMain = false;
};

// Parses a whole script; raises ScriptError (syntax) at the first error.
AProgram parseProgram(const QString& text);
// Parses a lone expression.
AExprPtr parseExpression(const QString& text);

} // namespace vmo::script::delphi
