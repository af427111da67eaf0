// JavaScript's operator nodes specialised at compile time on the operator and on where each
// operand lives (a variable, a constant, anything else), so that integer arithmetic and
// comparisons run without a switch on the operator or on the operand's storage. What they
// compute is the generic BinaryJs's: the same Integer fast paths, binary() for the rest.

#include "platform/script/jscript/interp.h"

#include <typeinfo>

namespace vmo::script::js {

// Named apart from the other files of the library: a unity build joins them.
namespace shaped_binary_js {

using Kind = Variant::Kind;

// Var is a slot of a local or global, Const a value held by the node; both can be read through a
// pointer without running code. Any must be evaluated into a temporary first.
enum class Place : uint8_t { Var, Const, Any };

constexpr bool isComparison(Op op)
{
    return op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge || op == Op::Eq || op == Op::Ne
        || op == Op::StrictEq || op == Op::StrictNe;
}

// Two Integers have equal types, so == and === share one test here, and != and !== the last
// branch.
template <Op O> [[gnu::always_inline]] inline bool intCompare(int x, int y)
{
    if constexpr (O == Op::Lt)
        return x < y;
    else if constexpr (O == Op::Le)
        return x <= y;
    else if constexpr (O == Op::Gt)
        return x > y;
    else if constexpr (O == Op::Ge)
        return x >= y;
    else if constexpr (O == Op::Eq || O == Op::StrictEq)
        return x == y;
    else
        return x != y;
}

// The result of two Integers when it is an Integer again (no overflow, no -0, no negative
// remainder); false: binary() decides.
template <Op O> [[gnu::always_inline]] inline bool intResult(int x, int y, int& r)
{
    // The product test also refuses a zero made with a negative operand: -3 * 0 is 0 as an int but
    // -0 in JavaScript.
    if constexpr (O == Op::Add)
        return !__builtin_add_overflow(x, y, &r);
    else if constexpr (O == Op::Sub)
        return !__builtin_sub_overflow(x, y, &r);
    else if constexpr (O == Op::Mul)
        return !__builtin_mul_overflow(x, y, &r) && !(r == 0 && (x < 0 || y < 0));
    else {
        static_assert(O == Op::Mod);
        // A zero divisor must give NaN, and -7 % 7 must give -0, neither of which an int can hold.
        // Refusing negative operands also avoids the overflow of the smallest int % -1.
        if (y <= 0 || x < 0)
            return false;
        r = x % y;
        return true;
    }
}

template <Op O> [[gnu::always_inline]] inline Variant compute(const Variant& a, const Variant& b)
{
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
        if constexpr (isComparison(O)) {
            return Variant(intCompare<O>(a.rawInt(), b.rawInt()));
        } else {
            int r;
            // When the int result is refused, as for 2147483647 + 1, control falls through to
            // binary() with the operands untouched.
            if (intResult<O>(a.rawInt(), b.rawInt(), r))
                return Variant(r);
        }
    }
    return binary(O, a, b);
}

// Meant for Var and Const alone; callers branch on Place::Any before they get here. The pointer
// leads into live storage, so code that runs before it is read can change the value.
template <Place S> [[gnu::always_inline]] inline const Variant* peek(Frame& f, const VarAccess& a)
{
    if constexpr (S == Place::Var)
        return f.*(a.base) + a.slot;
    else
        return a.constant;
}

template <Op O, Place L, Place R> struct BinaryJsT final : BinaryJs {
    using BinaryJs::BinaryJs;

    // Calls fn with both operands in the generic node's order: the left one first, and
    // taken before the right one is evaluated (which may change the left variable).
    template <class Fn> [[gnu::always_inline]] auto withOperands(Frame& f, Fn&& fn) const
    {
        if constexpr (L != Place::Any && R != Place::Any) {
            return fn(*peek<L>(f, la), *peek<R>(f, ra));
        } else if constexpr (L == Place::Any) {
            // The left side runs before the right one is looked at, so in (x = 5) + x the right
            // operand already sees 5.
            Temp a([&] { return left->eval(f); });
            if constexpr (R == Place::Any) {
                Temp b([&] { return right->eval(f); });
                return fn(*a, *b);
            } else {
                return fn(*a, *peek<R>(f, ra));
            }
        } else if constexpr (L == Place::Const) {
            // A constant cannot change while the right side runs, so it needs no copy.
            Temp b([&] { return right->eval(f); });
            return fn(*la.constant, *b);
        } else {
            // The copy keeps the old value: with x = 1, x + (x = 5) must be 1 + 5 = 6, while a
            // pointer to x would give 10.
            Temp a([&] { return *peek<L>(f, la); });
            Temp b([&] { return right->eval(f); });
            return fn(*a, *b);
        }
    }

    // The right operand must be a variable or constant, so that an int attempt that fails has run
    // no code of the script and the whole expression can be evaluated again.
    static constexpr bool IntPath = !isComparison(O) && R != Place::Any;

    bool hasIntPath() const override
    {
        if constexpr (IntPath)
            return L != Place::Any || intLeft;
        return false;
    }

    // Computes the node on plain ints, going down the left side through nested nodes. On false the
    // value in out means nothing, since an overflowing attempt may have written to it, and the
    // caller must take the general path.
    bool evalInt(Frame& f, int& out) const override
    {
        if constexpr (IntPath) {
            int x;
            if constexpr (L == Place::Any) {
                // The cast relies on intLeft, which makeBinaryJs sets after it has checked that
                // the left node is a BinaryJs with an int path.
                if (!intLeft || !static_cast<const BinaryJs*>(left.get())->evalInt(f, x))
                    return false;
            } else {
                const Variant* a = peek<L>(f, la);
                if (a->kind() != Kind::Integer)
                    return false;
                x = a->rawInt();
            }
            const Variant* b = peek<R>(f, ra);
            return b->kind() == Kind::Integer && intResult<O>(x, b->rawInt(), out);
        }
        return false;
    }

    Variant eval(Frame& f) const override
    {
        if constexpr (IntPath && L == Place::Any) {
            int r;
            // For (a + b) % c with 7, 5 and 5 this yields 12 % 5 = 2 with no Variant for the 12.
            // If a step fails, the line below starts over from the left operand.
            if (intLeft && evalInt(f, r))
                return Variant(r);
        }
        return withOperands(f, [](const Variant& a, const Variant& b) { return compute<O>(a, b); });
    }

    void evalInto(Frame& f, const VarAccess& target) const override
    {
        if constexpr (IntPath && L == Place::Any) {
            // (a + b) % c: the inner result stays an int.
            int r;
            if (intLeft && evalInt(f, r)) {
                assignInt((f.*(target.base))[target.slot], r);
                return;
            }
        }
        withOperands(f, [&](const Variant& a, const Variant& b) {
            if constexpr (!isComparison(O)) {
                int r;
                if (a.kind() == Kind::Integer && b.kind() == Kind::Integer && intResult<O>(a.rawInt(), b.rawInt(), r)) {
                    assignInt((f.*(target.base))[target.slot], r);
                    return;
                }
            }
            // The result is complete before the target is written, because a or b may refer to
            // that very slot, as in x = x + y.
            Temp v([&] { return compute<O>(a, b); });
            assignTo((f.*(target.base))[target.slot], std::move(*v));
        });
    }

    bool test(Frame& f) const override
    {
        if constexpr (isComparison(O)) {
            return withOperands(f, [](const Variant& a, const Variant& b) {
                // Two Integers give the answer as a bool directly, without building a Variant for
                // the condition.
                if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
                    return intCompare<O>(a.rawInt(), b.rawInt());
                const Variant v = binary(O, a, b);
                return toBoolean(v);
            });
        } else {
            Temp v([&] { return eval(f); });
            return toBoolean(*v);
        }
    }
};

// Together with makePlaced this turns places known at run time into template arguments, one
// operand at a time. The operands are moved from just where the node is built.
template <Op O, Place L> std::unique_ptr<BinaryJs> makeRight(Place r, ExprPtr& a, ExprPtr& b)
{
    switch (r) {
    case Place::Var:
        return std::make_unique<BinaryJsT<O, L, Place::Var>>(O, std::move(a), std::move(b));
    case Place::Const:
        return std::make_unique<BinaryJsT<O, L, Place::Const>>(O, std::move(a), std::move(b));
    case Place::Any:
        break;
    }
    return std::make_unique<BinaryJsT<O, L, Place::Any>>(O, std::move(a), std::move(b));
}

template <Op O> std::unique_ptr<BinaryJs> makePlaced(Place l, Place r, ExprPtr& a, ExprPtr& b)
{
    switch (l) {
    case Place::Var:
        return makeRight<O, Place::Var>(r, a, b);
    case Place::Const:
        return makeRight<O, Place::Const>(r, a, b);
    case Place::Any:
        break;
    }
    return makeRight<O, Place::Any>(r, a, b);
}

// Where an operand lives; false when the generic node reads it in place better (a captured
// variable, an array element).
bool placeOf(const Expr* e, Place& s)
{
    const VarAccess a = VarAccess::of(e);
    switch (a.where) {
    case VarAccess::Where::Local:
    case VarAccess::Where::Global:
        s = Place::Var;
        return true;
    case VarAccess::Where::Const:
        s = Place::Const;
        return true;
    case VarAccess::Where::None:
        s = Place::Any;
        // An element access has no variable place, but it is refused here so that the generic node
        // is used for it.
        return !dynamic_cast<const IndexJs*>(e);
    default:
        return false;
    }
}

} // namespace shaped_binary_js

static std::unique_ptr<BinaryJs> makeShapedBinaryJs(Op op, ExprPtr l, ExprPtr r)
{
    using namespace shaped_binary_js;
    Place ls, rs;
    // Both operands must have a usable place. Otherwise, and for operators without a case below, l
    // and r are still owned here and go to the generic node at the end.
    if (placeOf(l.get(), ls) && placeOf(r.get(), rs)) {
        switch (op) {
        case Op::Add:
            return makePlaced<Op::Add>(ls, rs, l, r);
        case Op::Sub:
            return makePlaced<Op::Sub>(ls, rs, l, r);
        case Op::Mul:
            return makePlaced<Op::Mul>(ls, rs, l, r);
        case Op::Mod:
            return makePlaced<Op::Mod>(ls, rs, l, r);
        case Op::Lt:
            return makePlaced<Op::Lt>(ls, rs, l, r);
        case Op::Le:
            return makePlaced<Op::Le>(ls, rs, l, r);
        case Op::Gt:
            return makePlaced<Op::Gt>(ls, rs, l, r);
        case Op::Ge:
            return makePlaced<Op::Ge>(ls, rs, l, r);
        case Op::Eq:
            return makePlaced<Op::Eq>(ls, rs, l, r);
        case Op::Ne:
            return makePlaced<Op::Ne>(ls, rs, l, r);
        case Op::StrictEq:
            return makePlaced<Op::StrictEq>(ls, rs, l, r);
        case Op::StrictNe:
            return makePlaced<Op::StrictNe>(ls, rs, l, r);
        default:
            break;
        }
    }
    return std::make_unique<BinaryJs>(op, std::move(l), std::move(r));
}

std::unique_ptr<BinaryJs> makeBinaryJs(Op op, ExprPtr l, ExprPtr r)
{
    // Taken before l is moved away. The pointer stays good afterwards, because the move hands over
    // ownership and leaves the node where it is.
    const auto* inner = dynamic_cast<const BinaryJs*>(l.get());
    std::unique_ptr<BinaryJs> e = makeShapedBinaryJs(op, std::move(l), std::move(r));
    e->intLeft = inner && inner->hasIntPath();
    return e;
}

const BinaryJs* genericBinary(const Expr* e)
{
    // Compares the exact type, since a dynamic_cast would accept the specialised nodes too; those
    // yield null here.
    return e && typeid(*e) == typeid(BinaryJs) ? static_cast<const BinaryJs*>(e) : nullptr;
}

} // namespace vmo::script::js
