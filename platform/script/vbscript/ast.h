#pragma once
// Syntax tree of VBScript with source positions.

#include "platform/script/value_ops.h"
#include "platform/script/vbscript/lexer.h"

#include <memory>
#include <vector>

namespace vmo::script::vbscript {

struct AExpr;
struct AStmt;
using AExprPtr = std::unique_ptr<AExpr>;
using AStmtPtr = std::unique_ptr<AStmt>;
using AStmtList = std::vector<AStmtPtr>;

struct AExpr {
    enum Kind {
        Literal,    // value (Empty, Null, numbers, text, dates, Booleans)
        Nothing,
        Name,       // name
        Member,     // a.name
        WithMember, // .name inside With
        Call,       // a(args): a call or an index, decided by what a is
        Binary,     // a op b
        Unary,      // Not a / -a
        Is,         // a Is b
        Paren,      // (a): a value, never a variable (ByVal argument)
    } kind;
    SourcePos pos;
    Variant value;
    QString name;
    AExprPtr a, b;
    std::vector<AExprPtr> args;
    BinOp op = BinOp::Add;
    bool isNot = false;
    AExpr(Kind k, SourcePos p) : kind(k), pos(p) { }
};

struct ADim {
    QString name;
    SourcePos pos;
    bool isArray = false;           // Dim a() or Dim a(3)
    std::vector<AExprPtr> bounds;   // upper bounds; none: a dynamic array
};

struct AConst {
    QString name;
    SourcePos pos;
    AExprPtr value;
};

struct AElseIf {
    SourcePos pos;
    AExprPtr cond;
    AStmtList body;
};

struct ACase {
    SourcePos pos;
    std::vector<AExprPtr> values; // empty: Case Else
    AStmtList body;
};

struct AReDim {
    AExprPtr target;                // a name
    std::vector<AExprPtr> bounds;
};

enum class ExitKind : uint8_t { Do, For, Sub, Function };

struct AStmt {
    enum Kind {
        Call,       // value: the call (Name, Member, Call or WithMember), byParen: Call statement
        Assign,     // target = value
        Set,        // Set target = value
        If,         // cond, body, elseIfs, elseBody
        Select,     // value, cases
        For,        // var (name), from, to, step, body
        ForEach,    // var, value, body
        Do,         // cond (may be null), testAtTop, until, body
        While,      // cond, body (While ... Wend)
        With,       // value, body
        Exit,       // exit
        OnErrorResume,
        OnErrorGoTo0,
        Dim,        // dims (in a procedure: their arrays are made here)
        Const,      // consts
        ReDim,      // preserve, redims
        Erase,      // targets
        Stop,
    } kind;
    SourcePos pos;
    AExprPtr target, value, cond, from, to, step;
    QString var;
    SourcePos varPos;
    AStmtList body, elseBody;
    std::vector<AElseIf> elseIfs;
    std::vector<ACase> cases;
    bool testAtTop = false, until = false, preserve = false, hasElse = false, callKeyword = false;
    ExitKind exit = ExitKind::Do;
    std::vector<ADim> dims;
    std::vector<AConst> consts;
    std::vector<AReDim> redims;
    std::vector<AExprPtr> targets;
    AStmt(Kind k, SourcePos p) : kind(k), pos(p) { }
};

struct AParam {
    QString name;
    SourcePos pos;
    bool byVal = false;
    bool isArray = false; // Sub P(a()): documents an array; passed like any other value
};

struct ARoutine {
    QString name;
    SourcePos pos;
    int endLine = 0;
    bool isFunction = false;
    std::vector<AParam> params;
    AStmtList body;
};

struct AProgram {
    bool optionExplicit = false;
    std::vector<ARoutine> routines;
    AStmtList main; // module-level statements, declarations included, in order
};

// Parses a whole script; raises ScriptError (syntax) at the first error.
AProgram parseProgram(const QString& text);
// Parses a lone expression (debugger, Eval).
AExprPtr parseExpression(const QString& text);

} // namespace vmo::script::vbscript
