#pragma once
// How compiled JavaScript runs on the shared node tree: the description of each function
// (slots of its frame, the variables it shares with closures), calls, and the node kinds
// the language adds to the shared ones.

#include "platform/script/nodes.h"
#include "platform/script/jscript/runtime.h"

#include <optional>

namespace vmo::script::js {

// Arrays are dense; an index beyond this raises RangeError instead of taking the memory.
constexpr int64_t MaxArrayLength = int64_t(1) << 26;

struct FunctionInfo {
    Routine* routine = nullptr;   // name, slots (names for the debugger), body, position
    QString name;
    int paramCount = 0;
    int thisSlot = -1;
    int argumentsSlot = -1;
    int selfSlot = -1;            // a named function expression's own name
    int resultSlot = -1;
    bool needsRefs = false;       // some slot lives in a cell
    bool simple = false;          // no cells, this, arguments or own name: the short call
    std::vector<int> cellSlots;   // own variables closures share: a new cell per call
    struct Upvalue {
        int slot;                 // where the function sees it
        int index;                // in the closure's captured cells
    };
    std::vector<Upvalue> upvalues;
    // For making a closure of this function: per captured cell, the slot of the enclosing
    // frame that holds it.
    std::vector<int> captureFrom;
    struct Hoisted {
        int slot;
        const FunctionInfo* fn;
    };
    std::vector<Hoisted> hoisted; // function declarations, made at entry
};

// What a compiled program keeps besides the routines.
struct ProgramData {
    std::vector<std::unique_ptr<FunctionInfo>> functions;
    std::vector<std::unique_ptr<Routine>> hiddenRoutines;
};

int functionArity(const FunctionInfo& f);
QString functionName(const FunctionInfo& f);

// Runs a script function. callee may be null for functions without captured variables.
Variant runFunction(const FunctionInfo& fi, JsFunction* callee, const Variant& thisValue, const Variant* argv, int argc,
                    ScriptModule& module);
Variant invokeScript(JsFunction& fn, const Variant& thisValue, const Variant* argv, int argc);
// A closure of fi over the cells of frame f.
Variant makeClosure(const FunctionInfo& fi, Frame& f);
// Entry from events and other scripts (Routine::invoker).
Variant invokeByName(const Routine& r, ScriptModule& module, rtti::CallArgs& args);

// ---- nodes

// Base of the language's expressions: conditions by the language's truth.
struct JsExpr : Expr {
    bool test(Frame& f) const override
    {
        Temp v([&] { return eval(f); });
        return toBoolean(*v);
    }
};

struct TruthExpr : JsExpr {
    ExprPtr e;
    explicit TruthExpr(ExprPtr x) : e(std::move(x)) { }
    Variant eval(Frame& f) const override { return e->eval(f); }
};

struct IndexJs;

struct BinaryJs : JsExpr {
    Op op;
    ExprPtr left, right;
    VarAccess la, ra;
    const IndexJs* li = nullptr; // operands that are array elements, read in place when they can be
    const IndexJs* ri = nullptr;
    BinaryJs(Op o, ExprPtr l, ExprPtr r);
    Variant eval(Frame& f) const override;
    bool test(Frame& f) const override;
    Variant evalInline(Frame& f) const;
    bool testInline(Frame& f) const;
    // Operands without side effects (variables, constants, such operators of them) and an
    // Integer result: evalInt gives it without a Variant; false leaves it to the general
    // path, which may read the operands again.
    virtual bool hasIntPath() const { return false; }
    virtual bool evalInt(Frame&, int&) const { return false; }
    bool intLeft = false; // the left operand has the Integer path
};

// A BinaryJs specialised on its operator and on where its operands live, for the operators
// with Integer fast paths; the generic node for the others.
std::unique_ptr<BinaryJs> makeBinaryJs(Op op, ExprPtr l, ExprPtr r);
// e when it is the generic node (whose evaluation may be inlined at its users), else null.
const BinaryJs* genericBinary(const Expr* e);

struct LogicalJs : JsExpr {
    bool isAnd;
    ExprPtr left, right;
    Variant eval(Frame& f) const override;
    bool test(Frame& f) const override;
};

struct UnaryJs : JsExpr {
    enum Kind : uint8_t { Not, Neg, Plus, BitNot, TypeOf, Void };
    Kind kind;
    ExprPtr operand;
    Variant eval(Frame& f) const override;
    bool test(Frame& f) const override;
};

struct DeleteJs : JsExpr {
    ExprPtr object, key; // key null: not a member (true)
    Variant eval(Frame& f) const override;
};

struct CondJs : JsExpr {
    ExprPtr cond, a, b;
    Variant eval(Frame& f) const override { return cond->test(f) ? a->eval(f) : b->eval(f); }
};

struct SeqJs : JsExpr {
    ExprList items;
    Variant eval(Frame& f) const override;
};

struct ArrayLitJs : JsExpr {
    ExprList items; // null: a hole
    Variant eval(Frame& f) const override;
};

struct ObjectLitJs : JsExpr {
    QStringList keys;
    ExprList values;
    Variant eval(Frame& f) const override;
};

struct FunctionJs : JsExpr {
    const FunctionInfo* fn = nullptr;
    Variant eval(Frame& f) const override { return makeClosure(*fn, f); }
};

struct RegexJs : JsExpr {
    QString pattern, flags;
    Variant eval(Frame& f) const override;
};

// A global of the built-ins (Math, Object, parseInt, NaN, ...): the running module's own.
struct BuiltinJs : JsExpr {
    int index;
    explicit BuiltinJs(int i) : index(i) { }
    const Variant* peek(Frame& f) const { return &(f.module ? realmOf(*f.module) : realm()).global(index); }
    Variant eval(Frame& f) const override { return *peek(f); }
};

// A global that closures share through a cell (a catch parameter of the top level): the
// global holds the cell, made when first needed.
struct GlobalCellJs : JsExpr {
    int index;
    explicit GlobalCellJs(int i) : index(i) { }
    Variant eval(Frame& f) const override { return copyOf(cellOf(f.globals[index]).value); }
    void assign(Frame& f, Variant v) const override { assignTo(cellOf(f.globals[index]).value, std::move(v)); }
    Variant* address(Frame& f) const override { return &cellOf(f.globals[index]).value; }
    bool assignable() const override { return true; }
    static Cell& cellOf(Variant& global);
};

// In FunctionInfo::captureFrom: the cell is taken from this global of the module.
constexpr int globalCellCapture(int global) { return -2 - global; }

struct ThisTopJs : JsExpr {
    Variant eval(Frame& f) const override;
};

struct PropCache {
    uint64_t shape = 0;
    int slot = -1;
    uint64_t protoShape = 0; // found on the prototype: its shape and slot
    const void* dispatchShape = nullptr; // native objects
    uint64_t gen = 0;
    rtti::MemberRef ref;
};

struct BuiltinJs;

struct MemberJs : JsExpr {
    ExprPtr object;
    QString name;
    VarAccess oa;
    const BuiltinJs* builtin = nullptr; // the object is a global of the built-ins (Math.floor): read in place
    mutable PropCache cache;
    Variant eval(Frame& f) const override;
    void assign(Frame& f, Variant v) const override;
    bool assignable() const override { return true; }
    // The object, read in place when it is a variable, a constant or a built-in.
    const Variant* base(Frame& f, std::optional<Variant>& holder) const;
    // The member's value of an object already evaluated.
    Variant getFrom(const Variant& base) const;
    void setOn(const Variant& base, const Variant& v) const;
};

struct IndexJs : JsExpr {
    ExprPtr object, key;
    VarAccess oa, ka;
    Variant eval(Frame& f) const override;
    // The element itself when the object and key are variables or constants and the object
    // is an array holding that index; null otherwise. Valid until the array changes.
    [[gnu::always_inline]] const Variant* peekElement(Frame& f) const
    {
        const Variant* k = ka.peek(f);
        const Variant* b = oa.peek(f);
        if (!k || !b || k->kind() != Variant::Kind::Integer)
            return nullptr;
        JsObject* o = jsObjectOf(*b);
        if (!o || !o->isArray())
            return nullptr;
        const int i = k->rawInt();
        return i >= 0 && size_t(i) < o->elements().size() ? &o->elements()[size_t(i)] : nullptr;
    }
    Variant* elementSlot(Frame& f) const { return const_cast<Variant*>(peekElement(f)); }
    void assign(Frame& f, Variant v) const override;
    void evalInto(Frame& f, const VarAccess& target) const override;
    bool assignable() const override { return true; }
};

// A name the program does not declare: the scripter's name space, registered globals, or
// a global the script made by assigning to it.
struct DynNameJs : JsExpr {
    QString name;
    int implicitGlobal = -1;
    mutable uint64_t gen = 0;
    mutable bool found = false;
    mutable Binding binding;
    Variant eval(Frame& f) const override;
    void assign(Frame& f, Variant v) const override;
    bool assignable() const override { return true; }
    // Undefined instead of an error when nothing answers (typeof).
    Variant peekValue(Frame& f) const;
    const Binding* resolve(Frame& f) const;
    Variant call(Frame& f, const ExprList& args) const;
};

struct CallJs : JsExpr {
    enum Kind : uint8_t { Direct, Method, Value, Dynamic };
    Kind kind = Value;
    const FunctionInfo* direct = nullptr;
    ExprPtr callee;      // Method: a MemberJs or IndexJs; Value: any; Dynamic: DynNameJs
    const MemberJs* member = nullptr; // Method: callee as a member, or null for an index
    const BuiltinJs* builtinCallee = nullptr; // Value: a global of the built-ins
    ExprList args;
    std::vector<VarAccess> argAccess;
    mutable PropCache cache;
    Variant eval(Frame& f) const override;

private:
    Variant directCall(Frame& f) const;
    // A native object's method, its arguments handed over without conversion when they can be.
    Variant nativeCall(Frame& f, rtti::Dispatch* d, const rtti::MemberRef& ref, const Variant& object, bool held) const;
    void prepare() const;
    mutable bool m_ready = false;
    mutable int8_t m_plainArgs = -1; // every argument is a variable or a constant (-1: not looked at yet)
    mutable const Block* m_body = nullptr;
    mutable const Stmt* m_return = nullptr;       // the body is one return statement
    mutable const Expr* m_returnValue = nullptr;  // and what it returns
    mutable std::vector<const BinaryJs*> m_binaryArgs; // arguments evaluated without a virtual call
};

struct NewJs : JsExpr {
    ExprPtr callee;
    ExprList args;
    Variant eval(Frame& f) const override;
};

// target = value, target op= value
struct AssignJs : JsExpr {
    ExprPtr target, value;
    bool compound = false;
    Op op = Op::Add;
    VarAccess ta, va;
    const BinaryJs* binaryValue = nullptr; // the value, evaluated without a virtual call
    const IndexJs* elementTarget = nullptr; // a[i] = ...: stored in place when the element is there
    const IndexJs* elementValue = nullptr;  // ... = b[j]: read in place
    Variant eval(Frame& f) const override;
    // As a statement: the value of the expression is not needed.
    void perform(Frame& f) const;
    // A local or global variable given a computed value: evalInto does all of it.
    bool storesPlainly() const { return !compound && ta.base && !va.inPlace(); }
};

struct UpdateJs : JsExpr {
    ExprPtr target;
    bool increment = true;
    bool prefix = true;
    VarAccess ta;
    Variant eval(Frame& f) const override;
};

// An expression statement; assignments and ++/-- run without making their value.
struct ExprStmtJs : Stmt {
    ExprPtr expr;
    const AssignJs* assign = nullptr;
    const AssignJs* plainStore = nullptr; // assign, when it stores plainly
    const UpdateJs* update = nullptr;
    Flow exec(Frame& f) const override;
};

// The condition and body of a loop or if, called without a virtual call when they are of
// the usual kinds (a comparison, a body of one statement).
struct Condition {
    const Expr* expr = nullptr;
    const BinaryJs* binary = nullptr;
    void set(const ExprPtr& e);
    [[gnu::always_inline]] bool test(Frame& f) const { return binary ? binary->testInline(f) : expr->test(f); }
};

struct Body {
    const Stmt* stmt = nullptr;
    const Stmt* single = nullptr; // the only statement of a block
    VarAccess counter;            // single is ++ or -- of a local or global variable
    int step = 0;
    const AssignJs* store = nullptr; // single stores a computed value into a variable
    void set(const StmtPtr& s);
    [[gnu::always_inline]] Flow run(Frame& f) const
    {
        if (counter.base) {
            return runStatementWith(f, *f.engine, *single, [&] {
                Variant& v = (f.*(counter.base))[counter.slot];
                int r;
                if (v.kind() == Variant::Kind::Integer && !__builtin_add_overflow(v.rawInt(), step, &r)) {
                    assignInt(v, r);
                    return Flow::Normal;
                }
                return single->exec(f);
            });
        }
        if (store) {
            return runStatementWith(f, *f.engine, *single, [&] {
                store->value->evalInto(f, store->ta);
                return Flow::Normal;
            });
        }
        return single ? runStatement(f, *f.engine, *single) : stmt->exec(f);
    }
};

// ---- statements

struct IfJs : Stmt {
    ExprPtr cond;
    StmtPtr then, otherwise;
    Flow exec(Frame& f) const override;

private:
    mutable bool m_ready = false;
    mutable Condition m_cond;
    mutable Body m_then, m_else;
};

struct LoopLabels {
    std::vector<int> labels; // labels naming this loop
    bool owns(int label) const;
};

struct WhileJs : Stmt {
    ExprPtr cond;
    StmtPtr body;
    LoopLabels labels;
    Flow exec(Frame& f) const override;

private:
    mutable bool m_ready = false;
    mutable Condition m_cond;
    mutable Body m_body;
};

struct DoWhileJs : Stmt {
    ExprPtr cond;
    StmtPtr body;
    LoopLabels labels;
    Flow exec(Frame& f) const override;

private:
    mutable bool m_ready = false;
    mutable Condition m_cond;
    mutable Body m_body;
};

struct ForJs : Stmt {
    StmtPtr init;
    ExprPtr cond, update;
    StmtPtr body;
    LoopLabels labels;
    Flow exec(Frame& f) const override;

private:
    [[gnu::always_inline]] inline bool counterWithinLimit(Frame& f) const;
    mutable bool m_ready = false;
    mutable Condition m_cond;
    mutable Body m_body;
    mutable ExprStmtJs m_update; // the update run as a statement is (without its position)
    mutable VarAccess m_counter;  // the update is ++ or -- of a local or global variable
    mutable int m_step = 0;
    // The condition compares that counter with an Integer constant: tested in place while the
    // counter holds an Integer.
    mutable Op m_limitOp = Op::Add;
    mutable int m_limit = 0;
    mutable bool m_limitTest = false;
};

struct ForInJs : Stmt {
    ExprPtr target, object;
    StmtPtr body;
    LoopLabels labels;
    Flow exec(Frame& f) const override;
};

struct SwitchJs : Stmt {
    ExprPtr discriminant;
    struct Case {
        ExprPtr test; // null: default
        StmtPtr body; // a block
    };
    std::vector<Case> cases;
    LoopLabels labels;
    Flow exec(Frame& f) const override;
};

struct LabeledJs : Stmt {
    int label = 0;
    StmtPtr body;
    Flow exec(Frame& f) const override;
};

struct BreakJs : Stmt {
    int label = 0;
    bool isContinue = false;
    Flow exec(Frame& f) const override;
};

struct ReturnJs : Stmt {
    ExprPtr value;
    int slot = -1;
    Flow exec(Frame& f) const override;
};

struct ThrowJs : Stmt {
    ExprPtr value;
    Flow exec(Frame& f) const override;
};

struct TryJs : Stmt {
    StmtPtr body, handler, finally;
    ExprPtr catchTarget;
    int catchCell = -1; // the catch parameter lives in a cell (closures share it): a new one per catch
    int catchGlobalCell = -1; // the same at the top level: the global that holds the cell
    std::vector<std::pair<ExprPtr, const FunctionInfo*>> blockFunctions; // made anew with the cell
    Flow exec(Frame& f) const override;
};

struct DebuggerJs : Stmt {
    Flow exec(Frame& f) const override;
};

// Top-level function declarations, made when the program starts.
struct HoistJs : Stmt {
    std::vector<std::pair<int, const FunctionInfo*>> globals;
    Flow exec(Frame& f) const override;
};

} // namespace vmo::script::js
