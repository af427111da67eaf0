#pragma once
// The compiled form of scripts: a tree of expression and statement nodes with names
// resolved to vars ahead of time and inline caches on member access. Front-ends build
// these from their syntax trees; every language shares them.

#include "platform/rtti/dispatch.h"
#include "platform/script/engine.h"
#include "platform/script/program.h"
#include "platform/script/value_ops.h"

#include <memory>
#include <vector>

namespace vmo::rtti {
struct ProcInfo;
struct VarInfo;
}

namespace vmo::script {

class NameResolver;
struct Block;
struct VarAccess;

struct Expr {
    SourcePos pos;
    virtual ~Expr() = default;
    virtual Variant eval(Frame& f) const = 0;
    // Condition value (if, while, until).
    virtual bool test(Frame& f) const;
    // Stores into the expression; raises when it is no variable or property.
    virtual void assign(Frame& f, Variant value) const;
    // The storage of a plain variable, for by-reference arguments; null otherwise.
    virtual Variant* address(Frame&) const { return nullptr; }
    virtual bool assignable() const { return false; }
    // Stores the value into a plain local or global variable (target.base set), taken after
    // the evaluation; operators with Integer fast paths store their result without a temporary.
    virtual void evalInto(Frame& f, const VarAccess& target) const;
    // The value as a plain Integer when it is one and nothing has to run to know it (an
    // operator on variables and constants); false, with nothing evaluated, otherwise.
    virtual bool evalInt(Frame&, int&) const { return false; }
};
using ExprPtr = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprPtr>;

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

struct Stmt {
    SourcePos pos;
    virtual ~Stmt() = default;
    virtual Flow exec(Frame& f) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

// ---- values and variables

struct ConstExpr : Expr {
    Variant value;
    explicit ConstExpr(Variant v) : value(std::move(v)) { }
    Variant eval(Frame&) const override { return copyOf(value); }
};

struct LocalExpr : Expr {
    int slot;
    explicit LocalExpr(int s) : slot(s) { }
    Variant eval(Frame& f) const override { return copyOf(f.vars[slot]); }
    void assign(Frame& f, Variant v) const override { assignTo(f.vars[slot], std::move(v)); }
    Variant* address(Frame& f) const override { return &f.vars[slot]; }
    bool assignable() const override { return true; }
};

struct RefParamExpr : Expr {
    int slot;
    explicit RefParamExpr(int s) : slot(s) { }
    Variant eval(Frame& f) const override { return copyOf(*f.refs[slot]); }
    void assign(Frame& f, Variant v) const override { assignTo(*f.refs[slot], std::move(v)); }
    Variant* address(Frame& f) const override { return f.refs[slot]; }
    bool assignable() const override { return true; }
};

struct GlobalExpr : Expr {
    int index;
    explicit GlobalExpr(int i) : index(i) { }
    Variant eval(Frame& f) const override { return copyOf(f.globals[index]); }
    void assign(Frame& f, Variant v) const override { assignTo(f.globals[index], std::move(v)); }
    Variant* address(Frame& f) const override { return &f.globals[index]; }
    bool assignable() const override { return true; }
};

// Where a plain variable or a constant lives, so that hot nodes read and write it without a
// virtual call or a copy. Where::None: the expression has to be evaluated.
struct VarAccess {
    enum class Where : uint8_t { None, Local, Ref, Global, Const };
    Where where = Where::None;
    int slot = -1;
    const Variant* constant = nullptr;
    Variant* Frame::*base = nullptr; // Local and Global: the frame's array that holds the slot (set with where)

    static VarAccess of(const Expr* e);
    bool inPlace() const { return where != Where::None; }
    // Storage of a variable (not of a constant); null when None or Const.
    [[gnu::always_inline]] Variant* address(Frame& f) const
    {
        if (base)
            return (f.*base) + slot;
        if (where == Where::Ref)
            return f.refs[slot];
        return nullptr;
    }
    [[gnu::always_inline]] const Variant* peek(Frame& f) const
    {
        if (base)
            return (f.*base) + slot;
        if (where == Where::Ref)
            return f.refs[slot];
        return constant;
    }
};

// A variable of an enclosing routine, seen from a nested one.
struct OuterVarExpr : Expr {
    int hops, slot;
    bool byRef;
    OuterVarExpr(int h, int s, bool r) : hops(h), slot(s), byRef(r) { }
    Variant* at(Frame& f) const
    {
        Frame* o = &f;
        for (int i = 0; i < hops; ++i)
            o = o->outer;
        return byRef ? o->refs[slot] : &o->vars[slot];
    }
    Variant eval(Frame& f) const override { return copyOf(*at(f)); }
    void assign(Frame& f, Variant v) const override { assignTo(*at(f), std::move(v)); }
    Variant* address(Frame& f) const override { return at(f); }
    bool assignable() const override { return true; }
};

// The value stored into a record variable: a copy of the record.
struct RecordCopyExpr : Expr {
    ScriptTypePtr type;
    ExprPtr value;
    Variant eval(Frame& f) const override;
};

// ---- operators

struct IndexExpr;

struct BinaryExpr : Expr {
    BinOp op;
    ExprPtr left, right;
    const Operators* ops;          // the language's rules beyond the fast paths
    VarAccess la, ra;             // operands read in place
    const IndexExpr* li = nullptr; // operands that are array elements, read in place when they can be
    const IndexExpr* ri = nullptr;
    bool placedCompare = false;    // a comparison of two operands read in place
    bool intLeft = false;          // the left operand is another whose evalInt can answer
    // Whether evalInt can answer (an Integer operator on variables, constants and such operators).
    virtual bool hasIntPath() const { return false; }
    BinaryExpr(BinOp o, ExprPtr l, ExprPtr r, const Operators* rules = &defaultOperators);
    Variant eval(Frame& f) const override;
    bool test(Frame& f) const override;
};

// A BinaryExpr specialised on its operator and on where its operands live, for the
// operators with fast paths; the generic node for the others.
std::unique_ptr<BinaryExpr> makeBinary(BinOp op, ExprPtr l, ExprPtr r, const Operators* rules = &defaultOperators);

// and / or with short circuit when the left side is a Boolean.
struct LogicalExpr : Expr {
    bool isAnd;
    ExprPtr left, right;
    LogicalExpr(bool a, ExprPtr l, ExprPtr r) : isAnd(a), left(std::move(l)), right(std::move(r)) { }
    Variant eval(Frame& f) const override;
};

struct UnaryExpr : Expr {
    bool isNot;
    ExprPtr operand;
    const Operators* ops;
    UnaryExpr(bool n, ExprPtr e, const Operators* rules = &defaultOperators) : isNot(n), operand(std::move(e)), ops(rules) { }
    Variant eval(Frame& f) const override;
    bool test(Frame& f) const override;
};

// x in [a, b..c]: elements are single values or ranges (hi non-null).
struct InSetExpr : Expr {
    struct Element {
        ExprPtr lo, hi;
    };
    ExprPtr value;
    std::vector<Element> elements;
    Variant eval(Frame& f) const override { return Variant(test(f)); }
    bool test(Frame& f) const override;
};

// x in S where S is a value: a variant array (membership) or an integer set mask.
struct InValueExpr : Expr {
    ExprPtr value, set;
    Variant eval(Frame& f) const override { return Variant(test(f)); }
    bool test(Frame& f) const override;
};

struct ArrayLiteralExpr : Expr {
    ExprList items;
    Variant eval(Frame& f) const override;
};

// base[i, j]: characters of text (from 1), elements of arrays, default properties.
struct IndexExpr : Expr {
    ExprPtr base;
    ExprList indices;
    Variant eval(Frame& f) const final;
    void assign(Frame& f, Variant v) const override;
    bool assignable() const override { return true; }
    // The element itself when base and index are variables or constants and base holds a
    // one-dimensional variant array; null otherwise (then eval it). Valid until the array
    // changes.
    [[gnu::always_inline]] const Variant* peekElement(Frame& f) const
    {
        if (m_peek != Peek::Yes && !prepared())
            return nullptr;
        const Variant* b = m_base.peek(f);
        const Variant* ix = m_index.peek(f);
        if (b->kind() != Variant::Kind::Array || ix->kind() != Variant::Kind::Integer)
            return nullptr;
        return b->array().element(ix->rawInt());
    }
    // The element to store into, as peekElement, when the base is a variable: its array is
    // made its own first (copy on write). Valid only until anything is evaluated.
    [[gnu::always_inline]] Variant* elementForStore(Frame& f) const
    {
        if (m_peek != Peek::Yes && !prepared())
            return nullptr;
        Variant* b = m_base.address(f);
        const Variant* ix = m_index.peek(f);
        if (!b || b->kind() != Variant::Kind::Array || ix->kind() != Variant::Kind::Integer)
            return nullptr;
        return b->arrayRef().element(ix->rawInt());
    }

private:
    enum class Peek : uint8_t { Unknown, Yes, No };
    void prepare() const;
    // Whether the element can be read in place, deciding it at the first use.
    bool prepared() const
    {
        if (m_peek == Peek::Unknown)
            prepare();
        return m_peek == Peek::Yes;
    }
    mutable bool m_ready = false;
    mutable Peek m_peek = Peek::Unknown;
    mutable VarAccess m_base, m_index; // one index: both read in place when they can be
};

// ---- objects

struct MemberCache {
    const void* shape = nullptr;
    uint64_t gen = 0;
    rtti::MemberRef ref;
};

// obj.Name, obj.Name(args), obj.Name[args]
struct MemberExpr : Expr {
    ExprPtr object;
    QString name;
    ExprList args;
    bool isCall = false;  // written with parentheses
    bool nilSafe = false; // a call that does nothing on nil (DelphiScript's Free)
    mutable MemberCache cache;
    Variant eval(Frame& f) const override;
    void assign(Frame& f, Variant v) const override;
    bool assignable() const override { return true; }

private:
    rtti::Dispatch* target(Frame& f, Variant& holder, rtti::MemberRef& ref) const;
    void prepare() const;
    mutable bool m_ready = false;
    mutable VarAccess m_object;
    mutable std::vector<VarAccess> m_args;
};

// What a name outside the module resolved to (form member, Self member, named item,
// parent script, registered global, library routine).
struct Binding {
    enum Kind : uint8_t { None, Member, Value, Proc, Var };
    Kind kind = None;
    std::weak_ptr<Object> object;   // Member: the object (held weakly)
    rtti::MemberRef ref;
    Variant value;                  // Value
    const rtti::ProcInfo* proc = nullptr;
    const rtti::VarInfo* var = nullptr;
    std::shared_ptr<const void> keep; // keeps proc/var descriptors alive
    // Value: a component found by name below a form; once it is destroyed the name is
    // resolved again (another object may answer to it now).
    bool revalidate = false;
};

// A name resolved at run time, cached per name-space generation (rtti::namesGeneration).
struct NameExpr : Expr {
    QString name;
    ExprList args;
    bool isCall = false;  // Name(args)
    bool isIndex = false; // Name[args]
    mutable uint64_t cacheGen = 0;
    mutable Binding cache;
    Variant eval(Frame& f) const override;
    void assign(Frame& f, Variant v) const override;
    bool assignable() const override { return true; }
    const Binding& resolve(Frame& f) const;
    // As resolve, null when nothing answers to the name.
    const Binding* tryResolve(Frame& f) const;
};

// Inside "with A, B do": a name is first a member of B, then of A, then what it would be
// without the with.
struct WithNameExpr : Expr {
    QString name;
    std::vector<int> withSlots; // innermost first
    ExprPtr fallback;           // the ordinary meaning
    ExprList args;
    bool isCall = false;
    mutable MemberCache cache;
    Variant eval(Frame& f) const override;
    void assign(Frame& f, Variant v) const override;
    bool assignable() const override { return true; }

private:
    rtti::Dispatch* find(Frame& f, Variant& holder, rtti::MemberRef& ref) const;
};

// ---- calls

// A routine of the same module, resolved at compile time.
struct RoutineCallExpr : Expr {
    const Routine* routine = nullptr;
    ExprList args;          // fewer than the parameters when trailing ones have defaults
    int linkHops = -1;      // nested callee: steps from the caller's frame to the enclosing one
    Variant eval(Frame& f) const override;

private:
    void prepare() const;
    Variant fastCall(Frame& f) const;
    Variant slowCall(Frame& f) const;
    mutable bool m_ready = false;
    mutable bool m_fast = false; // every argument given by value, scalar locals: the short path
    mutable std::vector<VarAccess> m_args;
    mutable int m_varCount = 0;
    mutable const Block* m_body = nullptr; // the routine's body, run without a virtual call
    mutable const Stmt* m_single = nullptr; // its only statement
};

// Calls a routine of a module with arguments from the protocol (by-reference parameters
// bound to args.v and flagged in args.written). Missing arguments are Empty, extra ones
// are ignored.
Variant callRoutine(const Routine& r, ScriptModule& module, rtti::CallArgs& args);

// A native routine known to the front-end at compile time (the language's intrinsics).
struct IntrinsicExpr : Expr {
    using Fn = Variant (*)(Frame& f, const ExprList& args);
    Fn fn = nullptr;
    ExprList args;
    Variant eval(Frame& f) const override { return fn(f, args); }
};

// ---- statements

struct ExprStmt : Stmt {
    ExprPtr expr;
    Flow exec(Frame& f) const override
    {
        Temp t([&] { return expr->eval(f); });
        return Flow::Normal;
    }
};

struct AssignStmt : Stmt {
    ExprPtr target, value;
    Flow exec(Frame& f) const override;

private:
    // The ways a store goes, chosen at the first run.
    enum class Path : uint8_t {
        Unknown,
        Into,    // a local or global variable given an operator's result, stored by the operator
        Plain,   // a local or global variable given another computed value
        Copy,    // a variable given a variable, a constant or an element read in place
        Element, // an array element given a variable, a constant or an element read in place
        General,
    };
    Flow prepare(Frame& f) const;
    // Copies the value read in place into p; false leaves the store to the general path.
    bool copyInPlace(Frame& f, Variant* p) const;
    Flow other(Frame& f) const;
    Flow general(Frame& f) const;
    mutable Path m_path = Path::Unknown;
    mutable VarAccess m_target, m_value;
    mutable const IndexExpr* m_element = nullptr;       // the value, an array element read in place
    mutable const IndexExpr* m_targetElement = nullptr; // the target, an array element
};

// v := v + e on a plain variable: text grows in place.
struct AppendAssignStmt : Stmt {
    ExprPtr target, value;
    const Operators* ops = &defaultOperators;
    Flow exec(Frame& f) const override;

private:
    Flow general(Frame& f) const;
    mutable bool m_ready = false;
    mutable bool m_counter = false; // a local or global variable plus a constant (Inc(I), I := I + 1)
    mutable VarAccess m_target, m_value;
};

// SetLength(A, N): text is cut or padded, a dynamic array keeps its low bound and its
// first elements.
struct SetLengthStmt : Stmt {
    ExprPtr target, length;
    ScriptTypePtr arrayType; // declared dynamic array type, when known
    Flow exec(Frame& f) const override;
};

struct Block : Stmt {
    std::vector<StmtPtr> stmts;
    Flow exec(Frame& f) const final;
};

struct IfStmt : Stmt {
    ExprPtr cond;
    StmtPtr then, otherwise;
    Flow exec(Frame& f) const override;

private:
    mutable bool m_ready = false;
    mutable const Stmt* m_then = nullptr; // a branch of one statement, run without its block
    mutable const Stmt* m_else = nullptr;
    mutable const BinaryExpr* m_cmp = nullptr; // the condition, called without a virtual call
};

// The condition and body of a loop, called without a virtual call when they are of the
// usual kinds (a comparison, a block).
struct LoopParts {
    const BinaryExpr* cmp = nullptr;
    const Block* block = nullptr;
    const Stmt* single = nullptr; // a body of one statement, run without its block
    bool ready = false;
};

struct WhileStmt : Stmt {
    ExprPtr cond;
    StmtPtr body;
    Flow exec(Frame& f) const override;

private:
    mutable LoopParts m_parts;
};

struct RepeatStmt : Stmt {
    StmtPtr body;
    ExprPtr cond;
    Flow exec(Frame& f) const override;

private:
    mutable LoopParts m_parts;
};

struct ForStmt : Stmt {
    ExprPtr var; // assignable
    ExprPtr from, to;
    bool down = false;
    StmtPtr body;
    Flow exec(Frame& f) const override;

private:
    mutable bool m_ready = false;
    mutable VarAccess m_var;
    mutable LoopParts m_parts;
};

struct CaseStmt : Stmt {
    struct Branch {
        std::vector<InSetExpr::Element> labels;
        StmtPtr body;
    };
    ExprPtr selector;
    std::vector<Branch> branches;
    StmtPtr otherwise;
    Flow exec(Frame& f) const override;
};

struct TryExceptStmt : Stmt {
    struct Handler {
        QString className; // empty: any
        int varSlot = -1;  // local slot receiving the exception object
        bool varGlobal = false;
        StmtPtr body;
    };
    StmtPtr body;
    std::vector<Handler> handlers; // "on E: X do"
    StmtPtr elseBody;              // "else" of the handlers, or the bare except part
    Flow exec(Frame& f) const override;
};

struct TryFinallyStmt : Stmt {
    StmtPtr body, finally;
    Flow exec(Frame& f) const override;
};

struct RaiseStmt : Stmt {
    ExprPtr value; // null: re-raise the exception being handled
    Flow exec(Frame& f) const override;
};

struct FlowStmt : Stmt {
    Flow flow;
    explicit FlowStmt(Flow fl) : flow(fl) { }
    Flow exec(Frame&) const override { return flow; }
};

struct WithStmt : Stmt {
    std::vector<std::pair<int, ExprPtr>> objects; // hidden slot, object expression
    StmtPtr body;
    Flow exec(Frame& f) const override;
};

// base[i, ...] read and written by the variant rules: characters of text (from 1),
// elements of variant arrays, the default property of objects.
Variant indexValue(const Variant& base, rtti::CallArgs& idx);
void storeIndexed(Variant& base, rtti::CallArgs& idx, const Variant& value);

// The exception being handled by the innermost except block ("raise;" and ExceptObject).
const ScriptError* currentException();

// Turns foreign exceptions into script errors (for natives called from scripts).
[[noreturn]] void rethrowAsScriptError();

// Gives a run-time error the statement's position and offers it to the debugger; true when
// the debugger skips the failing statement.
bool errorAtStatement(Frame& f, ScriptError& err);

// One statement with the statement protocol: its position, the debugger's hook when
// attention is set, run-time errors offered to the debugger (which may skip the statement).
// exec runs the statement; front-ends call this for statements they run outside a Block.
template <class Exec>
[[gnu::always_inline]] inline Flow runStatementWith(Frame& f, Engine& e, const Stmt& s, Exec&& exec)
{
    f.pos = s.pos;
    if (e.attention.load(std::memory_order_relaxed))
        e.statementSlow(f);
    try {
        return exec();
    } catch (ScriptError& err) {
        if (!errorAtStatement(f, err))
            throw;
    } catch (const StopSignal&) {
        throw;
    } catch (const AbortSignal&) {
        throw;
    } catch (...) {
        try {
            rethrowAsScriptError();
        } catch (ScriptError& err) {
            if (!errorAtStatement(f, err))
                throw;
        }
    }
    return Flow::Normal;
}

[[gnu::always_inline]] inline Flow runStatement(Frame& f, Engine& e, const Stmt& s)
{
    return runStatementWith(f, e, s, [&] { return s.exec(f); });
}

} // namespace vmo::script
