#pragma once
// The nodes of VBScript's own statements and of the few expressions whose rules differ
// from the shared ones: names that may be implicit variables, library calls, assignment
// with Let and Set, the loops (the counter is read back each pass, Exit Do passes through
// a For), Select Case, On Error Resume Next, ReDim, Erase, Mid as a statement, Is.
// Everything else compiles to the shared nodes.

#include "platform/rtti/registry.h"
#include "platform/script/nodes.h"

namespace vmo::script::vbscript {

// Exit For is the shared Break; Exit Do needs its own flow, which For loops pass on.
inline constexpr Flow ExitFor = Flow::Break;
inline constexpr Flow ExitDo = static_cast<Flow>(16);

// A name the script does not declare: resolved at run time in the scripter's name space
// (form, Self, named items, globals). When nothing answers to it, it is the implicit
// variable in `fallback` (a local or global the compiler set aside because the script
// assigns to the name), else Empty, or with Option Explicit "Variable is undefined".
struct VbNameExpr : NameExpr {
    VarAccess fallback;   // where the implicit variable lives; None when there is none
    bool explicitOnly = false;
    Variant eval(Frame& f) const override;
    void assign(Frame& f, Variant v) const override;

private:
    bool resolves(Frame& f) const;
    mutable uint64_t m_missingGen = ~uint64_t(0); // namesGeneration when nothing answered
};

// A routine of the language's library, called directly.
struct VbLibCallExpr : Expr {
    const rtti::ProcInfo* proc = nullptr;
    ExprList args;
    Variant eval(Frame& f) const override;
};

// Err.
struct VbErrExpr : Expr {
    Variant eval(Frame&) const override;
};

// (x) as an argument: a value, never the variable (ByRef parameters get a copy).
struct VbParenExpr : Expr {
    ExprPtr inner;
    Variant eval(Frame& f) const override { return inner->eval(f); }
};

// A condition by the language's truth (Null is false).
struct VbCondExpr : Expr {
    ExprPtr inner;
    Variant eval(Frame& f) const override { return inner->eval(f); }
    bool test(Frame& f) const override;
};

// a Is b: the same object (Nothing included).
struct VbIsExpr : Expr {
    ExprPtr left, right;
    Variant eval(Frame& f) const override { return Variant(test(f)); }
    bool test(Frame& f) const override;
};

// Raises a run-time error when evaluated (a call with the wrong number of arguments).
struct VbRaiseExpr : Expr {
    int number = 0;
    QString detail;
    Variant eval(Frame& f) const override;
};

// Eval(text): an expression compiled in the running routine's scope.
struct VbEvalExpr : Expr {
    ExprPtr text;
    Variant eval(Frame& f) const override;
};

// target = value (Let) where the value may be an object: an object without Set is refused,
// unless it has a value of its own (Err). Values that cannot be objects (operators,
// literals) use the shared assignment.
struct VbLetStmt : Stmt {
    ExprPtr target, value;
    Flow exec(Frame& f) const override;

private:
    Flow general(Frame& f) const;
    mutable bool m_ready = false;
    mutable VarAccess m_target, m_value;
    mutable const BinaryExpr* m_binary = nullptr;
    mutable const IndexExpr* m_element = nullptr;
    // The target an array element and the value a variable, a constant or an element read
    // in place: stored without a copy of the value.
    mutable const IndexExpr* m_targetElement = nullptr;
    mutable bool m_copy = false; // a variable given a variable, a constant or an element read in place
};

// Set target = value: the value must be an object or Nothing.
struct VbSetStmt : Stmt {
    ExprPtr target, value;
    Flow exec(Frame& f) const override;
};

// v = v & e on a plain variable: the text grows in place.
struct VbConcatAssignStmt : Stmt {
    ExprPtr target, value;
    Flow exec(Frame& f) const override;

private:
    mutable bool m_ready = false;
    mutable VarAccess m_target;
};

// The body of a loop, run without its block when it has one statement.
struct LoopBody {
    StmtPtr block;
    [[gnu::always_inline]] Flow run(Frame& f, Engine& e) const
    {
        if (m_single)
            return runStatement(f, e, *m_single);
        if (m_block)
            return m_block->exec(f);
        return block->exec(f);
    }
    void prepare();
    // Stop and abort are seen before each of the body's statements; an empty body needs a look of its own.
    [[gnu::always_inline]] void checkAfter(Frame& f, Engine& e) const
    {
        if (!m_single && (e.attention.load(std::memory_order_relaxed) & (Engine::Stop | Engine::Abort)))
            e.statementSlow(f);
    }

private:
    const Block* m_block = nullptr;
    const Stmt* m_single = nullptr;
};

// For v = a To b [Step s]: the limits are evaluated once, the counter is read back from
// the variable each pass (the body may change it) and holds end + step afterwards.
struct VbForStmt : Stmt {
    ExprPtr var, from, to, step;
    LoopBody body;
    Flow exec(Frame& f) const override;

private:
    Flow counted(Frame& f, Engine& e, Variant* counter, int end, const Variant& step) const;
    mutable bool m_ready = false;
    mutable VarAccess m_var;
};

// For Each v In collection: the values are taken when the loop starts.
struct VbForEachStmt : Stmt {
    ExprPtr var, collection;
    LoopBody body;
    Flow exec(Frame& f) const override;
};

// Do [While|Until c] ... Loop [While|Until c], While c ... Wend.
struct VbDoStmt : Stmt {
    ExprPtr cond; // null: no condition
    bool testAtTop = true;
    bool until = false;
    LoopBody body;
    Flow exec(Frame& f) const override;

private:
    [[gnu::always_inline]] bool goOn(Frame& f) const
    {
        const bool t = m_cmp ? m_cmp->test(f) : cond->test(f);
        return until ? !t : t;
    }
    mutable bool m_ready = false;
    mutable const BinaryExpr* m_cmp = nullptr;
};

// Select Case: the first Case with a value equal to the selector.
struct VbSelectStmt : Stmt {
    struct Case {
        std::vector<std::pair<ExprPtr, int>> values; // value, literal kind for the comparison
        StmtPtr body;
    };
    ExprPtr selector;
    int selectorLiteral = 0;
    std::vector<Case> cases;
    StmtPtr otherwise;
    Flow exec(Frame& f) const override;
};

// A statement of a routine that has On Error Resume Next: while the routine's switch (a
// hidden Boolean local) is on, an error of the statement is recorded in Err and the next
// statement follows.
struct VbResumeGuardStmt : Stmt {
    StmtPtr inner;
    int flagSlot = -1;
    Flow exec(Frame& f) const override;
};

// On Error Resume Next / On Error GoTo 0: sets the switch and clears Err.
struct VbOnErrorStmt : Stmt {
    int flagSlot = -1;
    bool resume = true;
    Flow exec(Frame& f) const override;
};

// Exit Sub / Function (Err is cleared), Exit For, Exit Do.
struct VbExitStmt : Stmt {
    Flow flow = Flow::Exit;
    Flow exec(Frame& f) const override;
};

// ReDim [Preserve] v(b1, ...), and the arrays of Dim v(b1, ...) in procedures.
struct VbReDimStmt : Stmt {
    ExprPtr target;
    ExprList bounds;
    bool preserve = false;
    Flow exec(Frame& f) const override;
};

// Erase v: a fixed array keeps its size with every element Empty; a dynamic one is freed.
struct VbEraseStmt : Stmt {
    ExprPtr target;
    bool fixed = false;
    Flow exec(Frame& f) const override;
};

// Mid(v, start[, length]) = text: replaces characters in place, the length stays.
struct VbMidStmt : Stmt {
    ExprPtr target, start, length, value;
    Flow exec(Frame& f) const override;
};

// Stop: a break in the debugger when one is attached.
struct VbStopStmt : Stmt {
    Flow exec(Frame& f) const override;
};

} // namespace vmo::script::vbscript
