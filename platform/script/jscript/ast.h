#pragma once
// The syntax tree of a JavaScript program: one node type whose kind says which fields it
// uses (see the list below), and the functions with what the compiler learns of them.

#include "platform/script/error.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vmo::script::js {

struct Func;
struct Node;
using NodePtr = std::unique_ptr<Node>;

enum class NK : uint8_t {
    // expressions
    Num,      // num
    Str,      // text
    Regex,    // text: pattern, text2: flags
    Ident,    // text
    This, Null, True, False,
    Array,    // kids: elements (null: a hole)
    Object,   // names: keys, kids: values
    Function, // func
    Unary,    // text: "!", "-", "+", "~", "typeof", "void", "delete"; kids[0]
    Update,   // text: "++"/"--", prefix; kids[0]
    Binary,   // text: operator; kids[0], kids[1]
    Logical,  // text: "&&"/"||"; kids[0], kids[1]
    Assign,   // text: "=", "+=", ...; kids[0] target, kids[1] value
    Cond,     // kids[0] ? kids[1] : kids[2]
    Call,     // kids[0] callee, kids[1..] arguments
    New,      // kids[0] constructor, kids[1..] arguments
    Member,   // kids[0].text
    Index,    // kids[0][kids[1]]
    Seq,      // kids
    // statements
    Var,      // names, kids: initial values (null: none), positions, targets
    ExprStmt, // kids[0]
    Block,    // kids
    If,       // kids[0] condition, kids[1] then, kids[2] else (may be null)
    For,      // kids[0] init (Var, ExprStmt or null), kids[1] test, kids[2] update, kids[3] body
    ForIn,    // kids[0] Var (one name) or target expression, kids[1] object, kids[2] body
    While,    // kids[0] condition, kids[1] body
    DoWhile,  // kids[0] body, kids[1] condition
    Continue, // text: label
    Break,    // text: label
    Return,   // kids[0] (may be null)
    Switch,   // kids[0] discriminant, kids[1..] Case
    Case,     // kids[0] test (null: default), kids[1..] statements
    Throw,    // kids[0]
    Try,      // kids[0] block, kids[1] catch block (may be null), kids[2] finally (may be null), text: catch parameter
    Labeled,  // text: label, kids[0]
    Empty,
    FuncDecl, // func
    Debugger,
};

struct Node {
    NK kind;
    SourcePos pos;
    QString text, text2;
    double num = 0;
    bool prefix = false;
    std::vector<NodePtr> kids;
    QStringList names;
    std::vector<SourcePos> positions;
    // Var: where the initial values go when a catch parameter hides a declared name (the
    // compiler's names of the catch parameters); empty: the names.
    QStringList targets;
    std::shared_ptr<Func> func;
    Node(NK k, SourcePos p) : kind(k), pos(p) { }
    Node* kid(size_t i) const { return i < kids.size() ? kids[i].get() : nullptr; }
};

struct Func {
    QString name;            // empty: anonymous
    QStringList params;
    std::vector<NodePtr> body;
    SourcePos pos;
    int endLine = 0;
    bool isExpression = false;
    Func* parent = nullptr;
    std::vector<Func*> children; // functions written inside (declarations and expressions)
};

struct ProgramAst {
    std::shared_ptr<Func> top; // the program as a function without parameters
};

// Raises ScriptError (syntax) with line and column at the first error.
ProgramAst parseProgram(const QString& text);
NodePtr parseExpressionText(const QString& text);

} // namespace vmo::script::js
