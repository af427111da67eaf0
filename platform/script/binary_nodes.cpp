// Operator nodes specialised at compile time on the operator and on where each operand
// lives (a variable, a constant, an array element, anything else), so that the usual
// arithmetic and comparisons run without a switch on the operator or on the operand's
// storage. What they compute is the generic BinaryExpr's: the same fast paths, the
// language's rules for everything else.

#include "platform/script/nodes.h"

#include <cmath>

namespace vmo::script {

// Named apart from the other files of the library: a unity build joins them.
namespace shaped_binary {

using Kind = Variant::Kind;

enum class Shape : uint8_t { Var, Const, Elem, Any };

constexpr bool isComparison(BinOp op)
{
    return op >= BinOp::Eq && op <= BinOp::Ge;
}

// Operators with a Double fast path in the generic node.
constexpr bool hasDoublePath(BinOp op)
{
    return op == BinOp::Add || op == BinOp::Sub || op == BinOp::Mul || op == BinOp::Lt || op == BinOp::Le
        || op == BinOp::Gt || op == BinOp::Ge;
}

template <BinOp Op> [[gnu::always_inline]] inline bool intCompare(int x, int y)
{
    if constexpr (Op == BinOp::Lt)
        return x < y;
    else if constexpr (Op == BinOp::Le)
        return x <= y;
    else if constexpr (Op == BinOp::Gt)
        return x > y;
    else if constexpr (Op == BinOp::Ge)
        return x >= y;
    else if constexpr (Op == BinOp::Eq)
        return x == y;
    else
        return x != y;
}

template <BinOp Op> [[gnu::always_inline]] inline bool doubleCompare(double x, double y)
{
    if constexpr (Op == BinOp::Lt)
        return x < y;
    else if constexpr (Op == BinOp::Le)
        return x <= y;
    else if constexpr (Op == BinOp::Gt)
        return x > y;
    else
        return x >= y;
}

// The result of two Integers without overflow or a division by zero; false: the general path.
template <BinOp Op> [[gnu::always_inline]] inline bool intResult(int x, int y, int& r)
{
    if constexpr (Op == BinOp::Add)
        return !__builtin_add_overflow(x, y, &r);
    else if constexpr (Op == BinOp::Sub)
        return !__builtin_sub_overflow(x, y, &r);
    else if constexpr (Op == BinOp::Mul)
        return !__builtin_mul_overflow(x, y, &r);
    else if constexpr (Op == BinOp::Mod) {
        if (y <= 0)
            return false;
        r = x % y;
        return true;
    } else {
        static_assert(Op == BinOp::IntDiv);
        if (y <= 0)
            return false;
        r = x / y;
        return true;
    }
}

template <BinOp Op>
[[gnu::always_inline]] inline Variant compute(const BinaryExpr& e, const Variant& a, const Variant& b)
{
    if (a.isExactly(Kind::Integer) && b.isExactly(Kind::Integer)) {
        if constexpr (isComparison(Op)) {
            return Variant(intCompare<Op>(a.rawInt(), b.rawInt()));
        } else {
            int r;
            if (intResult<Op>(a.rawInt(), b.rawInt(), r))
                return Variant(r);
        }
    } else if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
        // VBScript's Integer and Byte: the wider operand's subtype.
        if constexpr (isComparison(Op)) {
            return Variant(intCompare<Op>(a.rawInt(), b.rawInt()));
        } else {
            int r;
            if (intResult<Op>(a.rawInt(), b.rawInt(), r))
                return withSubtypeOf(r, a, b);
        }
    } else if constexpr (hasDoublePath(Op)) {
        // Not for a Single: its result is the language's to narrow.
        if (a.isExactly(Kind::Double) && b.isExactly(Kind::Double)) {
            const double x = a.rawDouble(), y = b.rawDouble();
            if constexpr (isComparison(Op)) {
                return Variant(doubleCompare<Op>(x, y));
            } else {
                // A result beyond the Double range is the language's to handle (an overflow error).
                const double r = Op == BinOp::Add ? x + y : Op == BinOp::Sub ? x - y : x * y;
                if (std::isfinite(r))
                    return Variant(r);
            }
        }
    }
    return e.ops->binary(Op, a, b);
}

// A comparison as a condition.
template <BinOp Op>
[[gnu::always_inline]] inline bool decide(const BinaryExpr& e, const Variant& a, const Variant& b)
{
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
        return intCompare<Op>(a.rawInt(), b.rawInt());
    if constexpr (Op == BinOp::Eq || Op == BinOp::Ne) {
        if (a.kind() == Kind::String && b.kind() == Kind::String)
            return (a.rawString() == b.rawString()) == (Op == BinOp::Eq);
    }
    Temp r([&] { return e.ops->binary(Op, a, b); });
    return e.ops->truth(*r);
}

// An operand read in place; null for an element that cannot be (then the node's generic
// evaluation decides).
template <Shape S>
[[gnu::always_inline]] inline const Variant* peek(Frame& f, const VarAccess& a, const IndexExpr* element)
{
    if constexpr (S == Shape::Var)
        return f.*(a.base) + a.slot;
    else if constexpr (S == Shape::Const)
        return a.constant;
    else
        return element->peekElement(f);
}

template <BinOp Op, Shape L, Shape R> struct BinaryT final : BinaryExpr {
    using BinaryExpr::BinaryExpr;

    // Calls fn with both operands, in the generic node's order: the left one first, and
    // taken before the right one is evaluated (which may change the left variable).
    template <class Fn> [[gnu::always_inline]] auto withOperands(Frame& f, Fn&& fn) const
    {
        if constexpr (L != Shape::Any && R != Shape::Any) {
            const Variant* a = peek<L>(f, la, li);
            const Variant* b = peek<R>(f, ra, ri);
            if ((L == Shape::Elem && !a) || (R == Shape::Elem && !b))
                return fn(nullptr, nullptr);
            return fn(a, b);
        } else if constexpr (L == Shape::Any) {
            Temp a([&] { return left->eval(f); });
            if constexpr (R == Shape::Any) {
                Temp b([&] { return right->eval(f); });
                return fn(&*a, &*b);
            } else {
                const Variant* b = peek<R>(f, ra, ri);
                if (R == Shape::Elem && !b) {
                    Temp bv([&] { return right->eval(f); });
                    return fn(&*a, &*bv);
                }
                return fn(&*a, b);
            }
        } else if constexpr (L == Shape::Const) {
            Temp b([&] { return right->eval(f); });
            return fn(la.constant, &*b);
        } else {
            static_assert(L == Shape::Var);
            Temp a([&] { return *peek<L>(f, la, li); });
            Temp b([&] { return right->eval(f); });
            return fn(&*a, &*b);
        }
    }

    // Operands without side effects: variables, constants, and (on the left) an operator of
    // them; an element's array may be changed by nothing that runs here either.
    static constexpr bool IntPath = !isComparison(Op) && (R == Shape::Var || R == Shape::Const) && L != Shape::Elem;

    bool hasIntPath() const override
    {
        if constexpr (IntPath)
            return L != Shape::Any || intLeft;
        return false;
    }

    bool evalInt(Frame& f, int& out) const override
    {
        if constexpr (IntPath) {
            // Two Integers give a plain one when at least one of them is plain (VBScript's
            // subtypes go to the wider operand's).
            int x;
            bool plain = true;
            if constexpr (L == Shape::Any) {
                if (!intLeft || !left->evalInt(f, x))
                    return false;
            } else {
                const Variant* a = peek<L>(f, la, li);
                if (a->kind() != Kind::Integer)
                    return false;
                plain = a->isExactly(Kind::Integer);
                x = a->rawInt();
            }
            const Variant* b = peek<R>(f, ra, ri);
            return b->kind() == Kind::Integer && (plain || b->isExactly(Kind::Integer)) && intResult<Op>(x, b->rawInt(), out);
        }
        return false;
    }

    Variant eval(Frame& f) const override
    {
        if constexpr (IntPath && L == Shape::Any) {
            int r;
            if (intLeft && evalInt(f, r))
                return Variant(r);
        }
        return withOperands(f, [&](const Variant* a, const Variant* b) {
            if (!a)
                return BinaryExpr::eval(f);
            return compute<Op>(*this, *a, *b);
        });
    }

    void evalInto(Frame& f, const VarAccess& target) const override
    {
        if constexpr (IntPath) {
            int r;
            if (evalInt(f, r)) {
                assignInt((f.*(target.base))[target.slot], r);
                return;
            }
        } else if constexpr (!isComparison(Op) && L != Shape::Any && R != Shape::Any) {
            const Variant* a = peek<L>(f, la, li);
            const Variant* b = peek<R>(f, ra, ri);
            int r;
            if (a && b && a->isExactly(Kind::Integer) && b->isExactly(Kind::Integer) && intResult<Op>(a->rawInt(), b->rawInt(), r)) {
                assignInt((f.*(target.base))[target.slot], r);
                return;
            }
        }
        evalIntoSlow(f, target);
    }

    [[gnu::noinline]] void evalIntoSlow(Frame& f, const VarAccess& target) const
    {
        withOperands(f, [&](const Variant* a, const Variant* b) {
            if constexpr (!isComparison(Op)) {
                int r;
                if (a && a->isExactly(Kind::Integer) && b->isExactly(Kind::Integer) && intResult<Op>(a->rawInt(), b->rawInt(), r)) {
                    assignInt((f.*(target.base))[target.slot], r);
                    return;
                }
            }
            Temp v([&] { return a ? compute<Op>(*this, *a, *b) : BinaryExpr::eval(f); });
            assignTo((f.*(target.base))[target.slot], std::move(*v));
        });
    }

    bool test(Frame& f) const override
    {
        if constexpr (isComparison(Op) && L != Shape::Any && R != Shape::Any) {
            // Two Integers read in place: decided here, the rest apart.
            const Variant* a = peek<L>(f, la, li);
            const Variant* b = peek<R>(f, ra, ri);
            if (a && b && a->kind() == Kind::Integer && b->kind() == Kind::Integer)
                return intCompare<Op>(a->rawInt(), b->rawInt());
        }
        return testSlow(f);
    }

    [[gnu::noinline]] bool testSlow(Frame& f) const
    {
        if constexpr (isComparison(Op)) {
            return withOperands(f, [&](const Variant* a, const Variant* b) {
                if (!a)
                    return BinaryExpr::test(f);
                return decide<Op>(*this, *a, *b);
            });
        } else {
            Temp v([&] { return eval(f); });
            return ops->truth(*v);
        }
    }
};

template <BinOp Op, Shape L>
std::unique_ptr<BinaryExpr> makeRight(Shape r, BinOp op, ExprPtr& a, ExprPtr& b, const Operators* ops)
{
    switch (r) {
    case Shape::Var:
        return std::make_unique<BinaryT<Op, L, Shape::Var>>(op, std::move(a), std::move(b), ops);
    case Shape::Const:
        return std::make_unique<BinaryT<Op, L, Shape::Const>>(op, std::move(a), std::move(b), ops);
    case Shape::Elem:
        return std::make_unique<BinaryT<Op, L, Shape::Elem>>(op, std::move(a), std::move(b), ops);
    case Shape::Any:
        break;
    }
    // An element on the left is read in place only when nothing is evaluated after it.
    constexpr Shape left = L == Shape::Elem ? Shape::Any : L;
    return std::make_unique<BinaryT<Op, left, Shape::Any>>(op, std::move(a), std::move(b), ops);
}

template <BinOp Op>
std::unique_ptr<BinaryExpr> makeShaped(
    Shape l, Shape r, BinOp op, ExprPtr& a, ExprPtr& b, const Operators* ops)
{
    switch (l) {
    case Shape::Var:
        return makeRight<Op, Shape::Var>(r, op, a, b, ops);
    case Shape::Const:
        return makeRight<Op, Shape::Const>(r, op, a, b, ops);
    case Shape::Elem:
        return makeRight<Op, Shape::Elem>(r, op, a, b, ops);
    case Shape::Any:
        break;
    }
    return makeRight<Op, Shape::Any>(r, op, a, b, ops);
}

Shape shapeOf(const Expr* e)
{
    const VarAccess a = VarAccess::of(e);
    if (a.where == VarAccess::Where::Local || a.where == VarAccess::Where::Global)
        return Shape::Var;
    if (a.where == VarAccess::Where::Const)
        return Shape::Const;
    if (dynamic_cast<const IndexExpr*>(e))
        return Shape::Elem;
    return Shape::Any;
}

} // namespace shaped_binary

namespace shaped_binary {
std::unique_ptr<BinaryExpr> makeShapedBinary(BinOp op, ExprPtr& l, ExprPtr& r, const Operators* ops)
{
    const Shape ls = shapeOf(l.get()), rs = shapeOf(r.get());
    switch (op) {
    case BinOp::Add:
        return makeShaped<BinOp::Add>(ls, rs, op, l, r, ops);
    case BinOp::Sub:
        return makeShaped<BinOp::Sub>(ls, rs, op, l, r, ops);
    case BinOp::Mul:
        return makeShaped<BinOp::Mul>(ls, rs, op, l, r, ops);
    case BinOp::Mod:
        return makeShaped<BinOp::Mod>(ls, rs, op, l, r, ops);
    case BinOp::IntDiv:
        return makeShaped<BinOp::IntDiv>(ls, rs, op, l, r, ops);
    case BinOp::Eq:
        return makeShaped<BinOp::Eq>(ls, rs, op, l, r, ops);
    case BinOp::Ne:
        return makeShaped<BinOp::Ne>(ls, rs, op, l, r, ops);
    case BinOp::Lt:
        return makeShaped<BinOp::Lt>(ls, rs, op, l, r, ops);
    case BinOp::Le:
        return makeShaped<BinOp::Le>(ls, rs, op, l, r, ops);
    case BinOp::Gt:
        return makeShaped<BinOp::Gt>(ls, rs, op, l, r, ops);
    case BinOp::Ge:
        return makeShaped<BinOp::Ge>(ls, rs, op, l, r, ops);
    default:
        return std::make_unique<BinaryExpr>(op, std::move(l), std::move(r), ops);
    }
}
} // namespace shaped_binary

std::unique_ptr<BinaryExpr> makeBinary(BinOp op, ExprPtr l, ExprPtr r, const Operators* ops)
{
    const auto* inner = dynamic_cast<const BinaryExpr*>(l.get());
    const bool intLeft = inner && inner->hasIntPath();
    std::unique_ptr<BinaryExpr> e = shaped_binary::makeShapedBinary(op, l, r, ops);
    e->intLeft = intLeft;
    return e;
}

} // namespace vmo::script
