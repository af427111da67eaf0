#include "platform/script/nodes.h"

#include "platform/rtti/native_object.h"
#include "platform/script/debugger.h"
#include "platform/script/exceptions.h"
#include "platform/script/module.h"
#include "platform/script/script_types.h"

#include <alloca.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vmo::script {

using Kind = Variant::Kind;

namespace {

thread_local std::vector<const ScriptError*> t_handling;

// Argument values of one call, kept on the stack for the usual small counts.
class ArgBuffer {
public:
    ArgBuffer(Frame& f, const ExprList& exprs, const VarAccess* access = nullptr) : m_v(int(exprs.size()))
    {
        for (size_t i = 0; i < exprs.size(); ++i) {
            if (const Variant* src = access ? access[i].peek(f) : nullptr)
                m_v.add([src] { return *src; });
            else
                m_v.add([&] { return exprs[i]->eval(f); });
        }
    }
    rtti::CallArgs args() { return rtti::CallArgs(m_v.data(), m_v.count()); }
    // Stores by-reference results back into the argument expressions.
    static void writeBack(Frame& f, const ExprList& exprs, rtti::CallArgs& a)
    {
        if (!a.written)
            return;
        for (int i = 0; i < a.count && i < 64; ++i)
            if ((a.written >> i) & 1 && exprs[size_t(i)]->assignable())
                exprs[size_t(i)]->assign(f, std::move(a.v[i]));
    }

private:
    ValueBuffer<8> m_v;
};

[[noreturn]] void objectRequired(const Variant& v)
{
    ScriptError e = v.isObject() || v.isEmptyOrNull()
        ? ScriptError(QStringLiteral("Object is nil"), QStringLiteral("EAccessViolation"))
        : ScriptError(QStringLiteral("Object required (the value is %1)").arg(v.typeName()), QStringLiteral("EInvalidOperation"));
    e.setNumber(errnum::ObjectRequired);
    throw e;
}

rtti::Dispatch* dispatchFor(const Variant& v)
{
    rtti::Dispatch* d = rtti::dispatchOf(v);
    if (!d)
        objectRequired(v);
    return d;
}

[[noreturn]] void unknownMember(rtti::Dispatch* d, const QString& name)
{
    ScriptError e(QStringLiteral("%1 has no member '%2'").arg(d->className(), name));
    e.setNumber(errnum::NoSuchMember);
    throw e;
}

[[noreturn]] void undeclared(const QString& name)
{
    ScriptError e(QStringLiteral("Undeclared identifier: '%1'").arg(name));
    e.setNumber(errnum::UndefinedName);
    throw e;
}

void lookupCached(rtti::Dispatch* d, const QString& name, MemberCache& cache, rtti::MemberRef& ref)
{
    const void* shape = d->shapeKey();
    const uint64_t gen = rtti::registryGeneration();
    if (shape == cache.shape && gen == cache.gen) {
        ref = cache.ref;
        return;
    }
    if (!d->lookup(name, ref))
        unknownMember(d, name);
    cache.shape = shape;
    cache.gen = gen;
    cache.ref = ref;
}

int toIndex(const Variant& v)
{
    return v.kind() == Kind::Integer ? v.rawInt() : v.toInt();
}

[[gnu::always_inline]] inline bool alreadyOfType(const Variant& v, const rtti::TypeRef& t)
{
    switch (t.kind) {
    case rtti::TypeKind::Variant: return true;
    case rtti::TypeKind::Integer: return v.kind() == Kind::Integer;
    case rtti::TypeKind::Double: return v.kind() == Kind::Double;
    case rtti::TypeKind::String: return v.kind() == Kind::String;
    case rtti::TypeKind::Boolean: return v.kind() == Kind::Boolean;
    default: return false;
    }
}

Variant coerceParam(Variant v, const rtti::TypeRef& t)
{
    if (alreadyOfType(v, t))
        return v;
    return rtti::coerce(v, t);
}

// Destroys the constructed vars of a routine call on every way out.
struct SlotGuard {
    Variant* vars;
    int built = 0;
    ~SlotGuard()
    {
        for (int i = 0; i < built; ++i)
            if (!isScalar(vars[i].kind()))
                vars[i].~Variant();
    }
};

Variant invokeBinding(Frame& f, const Binding& b, const QString& name, const ExprList& argExprs, bool call);

} // namespace

// ---------------------------------------------------------------- base behaviour

namespace {
[[noreturn]] void outOfBounds(const QString& message)
{
    ScriptError e(message, QStringLiteral("ERangeError"));
    e.setNumber(errnum::SubscriptOutOfRange);
    throw e;
}

[[noreturn]] void notAnArray(const Variant& base)
{
    ScriptError e(base.isEmptyOrNull() ? QStringLiteral("Variant is not an array") : QStringLiteral("Array type required"),
                  QStringLiteral("EVariantError"));
    e.setNumber(errnum::TypeMismatch);
    throw e;
}

// An element of a variant array of more than one dimension.
Variant& elementAt(VariantArray& a, rtti::CallArgs& idx)
{
    std::vector<int> ii;
    for (int k = 0; k < idx.count; ++k)
        ii.push_back(toIndex(idx[k]));
    try {
        return a.at(ii);
    } catch (const VariantError& e) {
        outOfBounds(QString::fromUtf8(e.what()));
    }
}
} // namespace

Variant indexValue(const Variant& base, rtti::CallArgs& idx)
{
    switch (base.kind()) {
    case Kind::String: {
        const int i = toIndex(idx[0]);
        const QString& s = base.rawString();
        if (idx.count != 1 || i < 1 || i > s.size())
            outOfBounds(QStringLiteral("Range check error"));
        return Variant(s.at(i - 1));
    }
    case Kind::Array: {
        const VariantArray& a = base.array();
        if (idx.count == 1 && a.dimCount() == 1) {
            const int i = toIndex(idx[0]) - a.bound(0).low;
            if (i < 0 || i >= int(a.items().size()))
                outOfBounds(QStringLiteral("Variant array index out of bounds"));
            return copyOf(a.items()[size_t(i)]);
        }
        return elementAt(const_cast<VariantArray&>(a), idx);
    }
    case Kind::Object: {
        rtti::Dispatch* d = dispatchFor(base);
        rtti::MemberRef ref;
        if (!d->defaultMember(ref))
            throw ScriptError(QStringLiteral("%1 has no default property").arg(d->className()));
        return d->get(ref, idx);
    }
    default: notAnArray(base);
    }
}

void storeIndexed(Variant& base, rtti::CallArgs& idx, const Variant& value)
{
    switch (base.kind()) {
    case Kind::String: {
        const int i = toIndex(idx[0]);
        QString& s = const_cast<QString&>(base.rawString());
        if (idx.count != 1 || i < 1 || i > s.size())
            outOfBounds(QStringLiteral("Range check error"));
        const QString c = textOf(value);
        s[i - 1] = c.isEmpty() ? QChar() : c.at(0);
        return;
    }
    case Kind::Array: {
        VariantArray& a = base.arrayRef();
        if (idx.count == 1 && a.dimCount() == 1) {
            const int i = toIndex(idx[0]) - a.bound(0).low;
            if (i < 0 || i >= int(a.items().size()))
                outOfBounds(QStringLiteral("Variant array index out of bounds"));
            assignTo(a.items()[size_t(i)], value);
            return;
        }
        elementAt(a, idx) = value;
        return;
    }
    case Kind::Object: {
        rtti::Dispatch* d = dispatchFor(base);
        rtti::MemberRef ref;
        if (!d->defaultMember(ref))
            throw ScriptError(QStringLiteral("%1 has no default property").arg(d->className()));
        d->set(ref, idx, value);
        return;
    }
    default: notAnArray(base);
    }
}


bool Expr::test(Frame& f) const
{
    Temp v([&] { return eval(f); });
    return truthOf(*v);
}

void Expr::assign(Frame&, Variant) const
{
    throw ScriptError(QStringLiteral("Left side cannot be assigned to"));
}

void Expr::evalInto(Frame& f, const VarAccess& target) const
{
    Temp v([&] { return eval(f); });
    assignTo((f.*(target.base))[target.slot], std::move(*v));
}

const ScriptError* currentException() { return t_handling.empty() ? nullptr : t_handling.back(); }

void rethrowAsScriptError()
{
    try {
        throw;
    } catch (const ScriptError&) {
        throw;
    } catch (const rtti::Error& e) {
        throw ScriptError(e.message(), e.className().isEmpty() ? QStringLiteral("Exception") : e.className());
    } catch (const VariantError& e) {
        throw ScriptError(QString::fromUtf8(e.what()), QStringLiteral("EVariantError"));
    } catch (const std::bad_alloc&) {
        throw ScriptError(QStringLiteral("Out of memory"), QStringLiteral("EOutOfMemory"));
    } catch (const std::exception& e) {
        throw ScriptError(QString::fromUtf8(e.what()));
    }
}

bool errorAtStatement(Frame& f, ScriptError& err)
{
    if (!err.hasPosition())
        err.setPosition(f.module ? f.module->document() : QString(), f.pos);
    Engine& e = *f.engine;
    if (!err.offered && e.debugger && e.tryDepth == 0) {
        err.offered = true;
        return e.debugger->error(f, err);
    }
    return false;
}

// ---------------------------------------------------------------- operators

VarAccess VarAccess::of(const Expr* e)
{
    VarAccess a;
    if (auto* l = dynamic_cast<const LocalExpr*>(e)) {
        a.where = Where::Local;
        a.slot = l->slot;
        a.base = &Frame::vars;
    } else if (auto* r = dynamic_cast<const RefParamExpr*>(e)) {
        a.where = Where::Ref;
        a.slot = r->slot;
    } else if (auto* g = dynamic_cast<const GlobalExpr*>(e)) {
        a.where = Where::Global;
        a.slot = g->index;
        a.base = &Frame::globals;
    } else if (auto* c = dynamic_cast<const ConstExpr*>(e)) {
        a.where = Where::Const;
        a.constant = &c->value;
    }
    return a;
}

namespace {
// The two operands of a binary operation, read in place when they are variables or
// constants. The left one is read first: when the right one has to be evaluated (it may
// change the left variable), the left value is taken before.
// Array elements are read in place as well, when nothing is evaluated after the read that
// could change the array.
struct Operands {
    OptTemp ta, tb;
    const Variant* a;
    const Variant* b;
    [[gnu::always_inline]] explicit Operands(Frame& f, const BinaryExpr& e)
    {
        bool owned = false; // a is ta
        a = e.la.peek(f);
        if (!a && e.li && (e.ra.inPlace() || e.ri))
            a = e.li->peekElement(f);
        if (!a) {
            a = ta.make([&] { return e.left->eval(f); });
            owned = true;
        }
        b = e.ra.peek(f);
        if (!b && e.ri)
            b = e.ri->peekElement(f);
        if (!b) {
            if (!owned && e.la.where != VarAccess::Where::Const)
                a = ta.make([&] { return copyOf(*a); }); // the right side may change it
            b = tb.make([&] { return e.right->eval(f); });
        }
    }
};
} // namespace

BinaryExpr::BinaryExpr(BinOp o, ExprPtr l, ExprPtr r, const Operators* rules)
    : op(o)
    , left(std::move(l))
    , right(std::move(r))
    , ops(rules)
    , la(VarAccess::of(left.get()))
    , ra(VarAccess::of(right.get()))
    , li(dynamic_cast<const IndexExpr*>(left.get()))
    , ri(dynamic_cast<const IndexExpr*>(right.get()))
    , placedCompare(op >= BinOp::Eq && op <= BinOp::Ge && la.inPlace() && ra.inPlace())
{
}

namespace {
// Integer operations that cannot overflow or divide by zero; false: take the general path.
[[gnu::always_inline]] inline bool intOp(BinOp op, int x, int y, Variant& out)
{
    int r;
    switch (op) {
    case BinOp::Add:
        if (__builtin_add_overflow(x, y, &r))
            return false;
        break;
    case BinOp::Sub:
        if (__builtin_sub_overflow(x, y, &r))
            return false;
        break;
    case BinOp::Mul:
        if (__builtin_mul_overflow(x, y, &r))
            return false;
        break;
    case BinOp::Mod:
        if (y <= 0)
            return false;
        r = x % y;
        break;
    case BinOp::IntDiv:
        if (y <= 0)
            return false;
        r = x / y;
        break;
    case BinOp::Lt: new (&out) Variant(x < y); return true;
    case BinOp::Le: new (&out) Variant(x <= y); return true;
    case BinOp::Gt: new (&out) Variant(x > y); return true;
    case BinOp::Ge: new (&out) Variant(x >= y); return true;
    case BinOp::Eq: new (&out) Variant(x == y); return true;
    case BinOp::Ne: new (&out) Variant(x != y); return true;
    default: return false;
    }
    new (&out) Variant(r);
    return true;
}

[[gnu::always_inline]] inline bool intCompare(BinOp op, int x, int y)
{
    switch (op) {
    case BinOp::Lt: return x < y;
    case BinOp::Le: return x <= y;
    case BinOp::Gt: return x > y;
    case BinOp::Ge: return x >= y;
    case BinOp::Eq: return x == y;
    default: return x != y;
    }
}
} // namespace

[[gnu::always_inline]] inline Variant binaryEval(const BinaryExpr& e, Frame& f)
{
    const BinOp op = e.op;
    const VarAccess& la = e.la;
    const VarAccess& ra = e.ra;
    if (la.inPlace() && ra.inPlace()) {
        // Both operands are variables or constants: nothing to evaluate, nothing to copy.
        const Variant& a = *la.peek(f);
        const Variant& b = *ra.peek(f);
        if (a.isExactly(Kind::Integer) && b.isExactly(Kind::Integer)) {
            Variant out;
            if (intOp(op, a.rawInt(), b.rawInt(), out))
                return out;
        } else if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
            Variant out;
            if (intOp(op, a.rawInt(), b.rawInt(), out))
                return out.kind() == Kind::Integer ? withSubtypeOf(out.rawInt(), a, b) : out;
        }
        return e.ops->binary(op, a, b);
    }
    Operands o(f, e);
    const Variant& a = *o.a;
    const Variant& b = *o.b;
    if (a.isExactly(Kind::Integer) && b.isExactly(Kind::Integer)) {
        const int x = a.rawInt(), y = b.rawInt();
        int r;
        switch (op) {
        case BinOp::Add:
            if (!__builtin_add_overflow(x, y, &r))
                return Variant(r);
            break;
        case BinOp::Sub:
            if (!__builtin_sub_overflow(x, y, &r))
                return Variant(r);
            break;
        case BinOp::Mul:
            if (!__builtin_mul_overflow(x, y, &r))
                return Variant(r);
            break;
        case BinOp::Mod:
            if (y > 0)
                return Variant(x % y);
            break;
        case BinOp::IntDiv:
            if (y > 0)
                return Variant(x / y);
            break;
        case BinOp::Lt: return Variant(x < y);
        case BinOp::Le: return Variant(x <= y);
        case BinOp::Gt: return Variant(x > y);
        case BinOp::Ge: return Variant(x >= y);
        case BinOp::Eq: return Variant(x == y);
        case BinOp::Ne: return Variant(x != y);
        default: break;
        }
    } else if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
        Variant out;
        if (intOp(op, a.rawInt(), b.rawInt(), out))
            return out.kind() == Kind::Integer ? withSubtypeOf(out.rawInt(), a, b) : out;
    } else if (a.isExactly(Kind::Double) && b.isExactly(Kind::Double)) {
        const double x = a.rawDouble(), y = b.rawDouble();
        // A result beyond the Double range is the language's to handle (an overflow error).
        switch (op) {
        case BinOp::Add:
            if (std::isfinite(x + y))
                return Variant(x + y);
            break;
        case BinOp::Sub:
            if (std::isfinite(x - y))
                return Variant(x - y);
            break;
        case BinOp::Mul:
            if (std::isfinite(x * y))
                return Variant(x * y);
            break;
        case BinOp::Lt: return Variant(x < y);
        case BinOp::Le: return Variant(x <= y);
        case BinOp::Gt: return Variant(x > y);
        case BinOp::Ge: return Variant(x >= y);
        default: break;
        }
    }
    return e.ops->binary(op, a, b);
}

Variant BinaryExpr::eval(Frame& f) const { return binaryEval(*this, f); }

namespace {
// The usual if and loop condition, two Integer variables or constants compared, without a
// call; everything else through test().
[[gnu::always_inline]] inline bool conditionOf(const BinaryExpr& e, Frame& f)
{
    if (e.placedCompare) {
        const Variant& a = *e.la.peek(f);
        const Variant& b = *e.ra.peek(f);
        if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
            return intCompare(e.op, a.rawInt(), b.rawInt());
    }
    return e.test(f);
}
} // namespace

bool BinaryExpr::test(Frame& f) const
{
    if (op >= BinOp::Eq && op <= BinOp::Ge) {
        if (la.inPlace() && ra.inPlace()) {
            const Variant& a = *la.peek(f);
            const Variant& b = *ra.peek(f);
            if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
                return intCompare(op, a.rawInt(), b.rawInt());
        }
        Operands o(f, *this);
        const Variant& a = *o.a;
        const Variant& b = *o.b;
        if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
            const int x = a.rawInt(), y = b.rawInt();
            switch (op) {
            case BinOp::Lt: return x < y;
            case BinOp::Le: return x <= y;
            case BinOp::Gt: return x > y;
            case BinOp::Ge: return x >= y;
            case BinOp::Eq: return x == y;
            default: return x != y;
            }
        }
        if (a.kind() == Kind::String && b.kind() == Kind::String && (op == BinOp::Eq || op == BinOp::Ne))
            return (a.rawString() == b.rawString()) == (op == BinOp::Eq);
        Temp r([&] { return ops->binary(op, a, b); });
        return ops->truth(*r);
    }
    Temp v([&] { return binaryEval(*this, f); });
    return ops->truth(*v);
}

Variant LogicalExpr::eval(Frame& f) const
{
    Temp a([&] { return left->eval(f); });
    if (a->kind() == Kind::Boolean) {
        if (isAnd && !a->rawBool())
            return Variant(false);
        if (!isAnd && a->rawBool())
            return Variant(true);
    }
    Temp b([&] { return right->eval(f); });
    return binaryOp(isAnd ? BinOp::And : BinOp::Or, *a, *b);
}

Variant UnaryExpr::eval(Frame& f) const
{
    Temp a([&] { return operand->eval(f); });
    return isNot ? ops->logicalNot(*a) : ops->negate(*a);
}

bool UnaryExpr::test(Frame& f) const
{
    if (isNot) {
        Temp a([&] { return operand->eval(f); });
        if (a->kind() == Kind::Boolean)
            return !a->rawBool();
        Temp r([&] { return ops->logicalNot(*a); });
        return ops->truth(*r);
    }
    Temp v([&] { return eval(f); });
    return ops->truth(*v);
}

bool InSetExpr::test(Frame& f) const
{
    Temp v([&] { return value->eval(f); });
    for (const Element& e : elements) {
        Temp lo([&] { return e.lo->eval(f); });
        if (e.hi) {
            Temp hi([&] { return e.hi->eval(f); });
            if (variantCompare(*v, *lo) >= 0 && variantCompare(*v, *hi) <= 0)
                return true;
        } else if (variantEquals(*v, *lo)) {
            return true;
        }
    }
    return false;
}

bool InValueExpr::test(Frame& f) const
{
    Temp v([&] { return value->eval(f); });
    Temp s([&] { return set->eval(f); });
    if (s->isArray()) {
        for (const Variant& item : s->array().items())
            if (variantEquals(*v, item))
                return true;
        return false;
    }
    if (s->isEmptyOrNull())
        return false;
    const int bit = v->toInt();
    return bit >= 0 && bit < 32 && ((s->toInt() >> bit) & 1);
}

Variant ArrayLiteralExpr::eval(Frame& f) const
{
    std::vector<Variant> values;
    values.reserve(items.size());
    for (const ExprPtr& e : items)
        values.push_back(e->eval(f));
    return Variant::arrayOf(std::move(values));
}

void IndexExpr::prepare() const
{
    m_base = VarAccess::of(base.get());
    if (indices.size() == 1)
        m_index = VarAccess::of(indices[0].get());
    m_peek = indices.size() == 1 && m_base.inPlace() && m_index.inPlace() ? Peek::Yes : Peek::No;
    m_ready = true;
}

Variant IndexExpr::eval(Frame& f) const
{
    if (!m_ready)
        prepare();
    if (indices.size() == 1) {
        // One index, usually an element of a variant array in a variable.
        OptTemp ti, tb;
        const Variant* ix = m_index.peek(f);
        if (!ix)
            ix = ti.make([&] { return indices[0]->eval(f); });
        const Variant* b = m_base.peek(f);
        if (!b)
            b = base->address(f);
        if (!b)
            b = tb.make([&] { return base->eval(f); });
        if (b->kind() == Kind::Array && ix->kind() == Kind::Integer)
            if (const Variant* e = b->array().element(ix->rawInt()))
                return *e;
        rtti::CallArgs a(const_cast<Variant*>(ix), 1);
        return indexValue(*b, a);
    }
    ArgBuffer idx(f, indices);
    rtti::CallArgs a = idx.args();
    if (Variant* p = base->address(f))
        return indexValue(*p, a);
    Temp b([&] { return base->eval(f); });
    return indexValue(*b, a);
}

namespace {

// An indexed store into the variable at p, or, when the base is no variable, into its value;
// a text or array held by a property is then stored back whole.
void storeIndexedInto(Frame& f, Variant* p, const Expr& base, rtti::CallArgs& a, const Variant& v)
{
    if (p) {
        storeIndexed(*p, a, v);
        return;
    }
    Variant b = base.eval(f);
    storeIndexed(b, a, v);
    if (!b.isObject())
        base.assign(f, std::move(b));
}

} // namespace

void IndexExpr::assign(Frame& f, Variant v) const
{
    if (!m_ready)
        prepare();
    if (indices.size() == 1) {
        // One index into a variant array held by a variable.
        OptTemp ti;
        const Variant* ix = m_index.peek(f);
        if (!ix)
            ix = ti.make([&] { return indices[0]->eval(f); });
        Variant* p = m_base.address(f);
        if (!p)
            p = base->address(f);
        if (p && p->kind() == Kind::Array && ix->kind() == Kind::Integer)
            if (Variant* e = p->arrayRef().element(ix->rawInt())) {
                *e = std::move(v);
                return;
            }
        rtti::CallArgs a(const_cast<Variant*>(ix), 1);
        storeIndexedInto(f, p, *base, a, v);
        return;
    }
    ArgBuffer idx(f, indices);
    rtti::CallArgs a = idx.args();
    Variant* p = m_base.address(f);
    if (!p)
        p = base->address(f);
    storeIndexedInto(f, p, *base, a, v);
}

// ---------------------------------------------------------------- members

void MemberExpr::prepare() const
{
    m_object = VarAccess::of(object.get());
    m_args.clear();
    for (const ExprPtr& a : args)
        m_args.push_back(VarAccess::of(a.get()));
    m_ready = true;
}

[[gnu::always_inline]] inline rtti::Dispatch* MemberExpr::target(Frame& f, Variant& holder, rtti::MemberRef& ref) const
{
    if (!m_ready)
        prepare();
    // A variable holding the object is used in place; the variable keeps it alive.
    const Variant* p = m_object.peek(f);
    if (!p)
        p = object->address(f);
    if (!p) {
        holder = object->eval(f);
        p = &holder;
    }
    rtti::Dispatch* d = rtti::dispatchOf(*p);
    if (!d) {
        if (nilSafe && (p->isObject() || p->isEmptyOrNull()))
            return nullptr;
        objectRequired(*p);
    }
    lookupCached(d, name, cache, ref);
    return d;
}

Variant MemberExpr::eval(Frame& f) const
{
    Variant holder;
    rtti::MemberRef ref;
    rtti::Dispatch* d = target(f, holder, ref);
    if (!d)
        return Variant(); // a nil-safe call on nil
    ArgBuffer buf(f, args, m_args.data());
    rtti::CallArgs a = buf.args();
    if (!isCall && a.count > 0 && ref.kind == rtti::MemberKind::Property) {
        // Obj.Text[1], Obj.List[i]: index the property's value.
        rtti::CallArgs none;
        Temp v([&] { return d->get(ref, none); });
        return indexValue(*v, a);
    }
    Variant r = isCall || ref.kind == rtti::MemberKind::Method ? d->call(ref, a) : d->get(ref, a);
    ArgBuffer::writeBack(f, args, a);
    return r;
}

void MemberExpr::assign(Frame& f, Variant v) const
{
    Variant holder;
    rtti::MemberRef ref;
    rtti::Dispatch* d = target(f, holder, ref);
    if (!d)
        throw ScriptError(QStringLiteral("Object is nil"), QStringLiteral("EAccessViolation"));
    ArgBuffer buf(f, args);
    rtti::CallArgs a = buf.args();
    d->set(ref, a, v);
}

// ---------------------------------------------------------------- names

bool bindingStale(const Binding& b)
{
    switch (b.kind) {
    case Binding::Member: return b.object.expired();
    case Binding::Value:
        if (b.value.isEmpty())
            return b.object.expired();
        if (b.revalidate) {
            const ObjectPtr o = b.value.toObject();
            return !o || !o->isAlive();
        }
        return false;
    default: return false;
    }
}

bool resolveOuterName(Frame& f, const QString& name, Binding& out)
{
    NameResolver* r = f.module ? f.module->resolver() : nullptr;
    const bool ok = r ? r->resolveName(name, out)
                      : resolveGlobalName(f.module ? f.module->program()->frontend : nullptr, name, out);
    if (!ok)
        return false;
    if (out.kind == Binding::Value && out.value.isObject()) {
        // Running scripts are held weakly, so a cached name keeps no module alive.
        const ObjectPtr o = out.value.toObject();
        if (o && dynamic_cast<ScriptModule*>(o.get())) {
            out.object = o;
            out.value = Variant();
        }
    }
    return true;
}

const Binding& NameExpr::resolve(Frame& f) const
{
    const Binding* b = tryResolve(f);
    if (!b)
        undeclared(name);
    return *b;
}

const Binding* NameExpr::tryResolve(Frame& f) const
{
    const uint64_t gen = rtti::namesGeneration();
    if (cache.kind != Binding::None && cacheGen == gen && !bindingStale(cache))
        return &cache;
    Binding b;
    if (!resolveOuterName(f, name, b))
        return nullptr;
    cache = std::move(b);
    cacheGen = gen;
    return &cache;
}

namespace {
Variant invokeBinding(Frame& f, const Binding& b, const QString& name, const ExprList& argExprs, bool call)
{
    switch (b.kind) {
    case Binding::Member: {
        const ObjectPtr o = b.object.lock();
        if (!o)
            throw ScriptError(rtti::objectDestroyedText());
        auto* d = static_cast<rtti::Dispatch*>(o.get());
        ArgBuffer buf(f, argExprs);
        rtti::CallArgs a = buf.args();
        Variant r = call || b.ref.kind == rtti::MemberKind::Method || b.ref.kind == rtti::MemberKind::Procedure ? d->call(b.ref, a)
                                                                                                                  : d->get(b.ref, a);
        ArgBuffer::writeBack(f, argExprs, a);
        return r;
    }
    case Binding::Value: {
        Variant v = b.value;
        if (v.isEmpty()) {
            if (const ObjectPtr o = b.object.lock())
                v = Variant(o);
        }
        if (argExprs.empty())
            return v;
        ArgBuffer buf(f, argExprs);
        rtti::CallArgs a = buf.args();
        return indexValue(v, a);
    }
    case Binding::Proc: {
        ArgBuffer buf(f, argExprs);
        rtti::CallArgs a = buf.args();
        Variant r = rtti::invokeProc(*b.proc, a);
        ArgBuffer::writeBack(f, argExprs, a);
        return r;
    }
    case Binding::Var: {
        Variant v = b.var->get ? b.var->get() : Variant();
        if (argExprs.empty())
            return v;
        ArgBuffer buf(f, argExprs);
        rtti::CallArgs a = buf.args();
        return indexValue(v, a);
    }
    case Binding::None: break;
    }
    undeclared(name);
}
} // namespace

Variant NameExpr::eval(Frame& f) const
{
    // Library routines and registered procedures: the cache needs no further check.
    if (cache.kind == Binding::Proc && cacheGen == rtti::namesGeneration())
        return invokeBinding(f, cache, name, args, isCall);
    return invokeBinding(f, resolve(f), name, args, isCall);
}

void NameExpr::assign(Frame& f, Variant v) const
{
    const Binding& b = resolve(f);
    switch (b.kind) {
    case Binding::Member: {
        const ObjectPtr o = b.object.lock();
        if (!o)
            throw ScriptError(rtti::objectDestroyedText());
        ArgBuffer buf(f, args);
        rtti::CallArgs a = buf.args();
        static_cast<rtti::Dispatch*>(o.get())->set(b.ref, a, v);
        return;
    }
    case Binding::Var:
        if (!b.var->set)
            throw ScriptError(QStringLiteral("Cannot assign to the read-only variable '%1'").arg(name));
        if (!args.empty()) {
            Variant whole = b.var->get();
            ArgBuffer buf(f, args);
            rtti::CallArgs a = buf.args();
            storeIndexed(whole, a, v);
            b.var->set(whole);
            return;
        }
        b.var->set(v);
        return;
    case Binding::Value:
        if (!args.empty() && b.value.isEmpty()) {
            if (const ObjectPtr o = b.object.lock()) {
                Variant obj(o);
                ArgBuffer buf(f, args);
                rtti::CallArgs a = buf.args();
                storeIndexed(obj, a, v);
                return;
            }
        }
        break;
    default: break;
    }
    throw ScriptError(QStringLiteral("Left side cannot be assigned to"));
}

rtti::Dispatch* WithNameExpr::find(Frame& f, Variant& holder, rtti::MemberRef& ref) const
{
    for (int slot : withSlots) {
        const Variant& obj = f.vars[slot];
        rtti::Dispatch* d = rtti::dispatchOf(obj);
        if (!d)
            continue;
        if (d->shapeKey() == cache.shape && cache.gen == rtti::registryGeneration()) {
            ref = cache.ref;
            holder = obj;
            return d;
        }
        if (d->lookup(name, ref)) {
            cache.shape = d->shapeKey();
            cache.gen = rtti::registryGeneration();
            cache.ref = ref;
            holder = obj;
            return d;
        }
    }
    return nullptr;
}

Variant WithNameExpr::eval(Frame& f) const
{
    Variant holder;
    rtti::MemberRef ref;
    if (rtti::Dispatch* d = find(f, holder, ref)) {
        ArgBuffer buf(f, args);
        rtti::CallArgs a = buf.args();
        Variant r = isCall || ref.kind == rtti::MemberKind::Method ? d->call(ref, a) : d->get(ref, a);
        ArgBuffer::writeBack(f, args, a);
        return r;
    }
    return fallback->eval(f);
}

void WithNameExpr::assign(Frame& f, Variant v) const
{
    Variant holder;
    rtti::MemberRef ref;
    if (rtti::Dispatch* d = find(f, holder, ref)) {
        ArgBuffer buf(f, args);
        rtti::CallArgs a = buf.args();
        d->set(ref, a, v);
        return;
    }
    fallback->assign(f, std::move(v));
}

// ---------------------------------------------------------------- calls

namespace {
// A value parameter of a record type gets its own copy.
void ownCopy(Variant& v, const SlotInfo& s)
{
    if (s.scriptType && s.scriptType->kind == ScriptType::Kind::Record)
        v = copyRecordValue(v, *s.scriptType);
}
} // namespace

void buildTemplate(const Routine& r);

void RoutineCallExpr::prepare() const
{
    m_args.clear();
    for (const ExprPtr& a : args) {
        m_args.push_back(VarAccess::of(a.get()));
    }
    const Routine& r = *routine;
    m_varCount = int(r.vars.size());
    if (r.templateState == 0)
        buildTemplate(r);
    m_fast = r.templateState > 0 && !r.byRefParams && int(args.size()) == r.paramCount;
    for (int i = 0; i < r.paramCount && m_fast; ++i)
        m_fast = !r.vars[size_t(i)].scriptType;
    m_body = dynamic_cast<const Block*>(r.body.get());
    m_fast = m_fast && m_body;
    m_single = m_body && m_body->stmts.size() == 1 ? m_body->stmts.front().get() : nullptr;
    m_ready = true;
}

[[gnu::always_inline]] inline Variant RoutineCallExpr::fastCall(Frame& f) const
{
    const Routine& r = *routine;
    const int n = m_varCount;
    const int params = r.paramCount;
    auto* vars = static_cast<Variant*>(alloca(sizeof(Variant) * size_t(n ? n : 1)));
    SlotGuard guard { vars };
    const VarAccess* access = m_args.data();
    const SlotInfo* info = r.vars.data();
    for (int i = 0; i < params; ++i) {
        if (const Variant* src = access[i].peek(f))
            new (&vars[i]) Variant(*src);
        else
            new (&vars[i]) Variant(args[size_t(i)]->eval(f));
        guard.built = i + 1;
        const rtti::TypeRef& t = info[i].type;
        if (t.kind != rtti::TypeKind::Variant && !alreadyOfType(vars[i], t))
            vars[i] = rtti::coerce(vars[i], t);
    }
    // The template holds the vars after the parameters (none: an empty vector).
    const Variant* tmpl = r.localsTemplate.data();
    if (n == params) {
    } else if (r.plainTemplate) {
        // Usually one local (a function's Result): a copy of known size, without a call.
        if (n - params == 1)
            std::memcpy(static_cast<void*>(vars + params), static_cast<const void*>(tmpl), sizeof(Variant));
        else
            std::memcpy(static_cast<void*>(vars + params), static_cast<const void*>(tmpl), sizeof(Variant) * size_t(n - params));
    } else {
        for (int i = params; i < n; ++i)
            new (&vars[i]) Variant(tmpl[i - params]);
    }
    guard.built = n;
    Frame* outer = nullptr;
    if (linkHops >= 0) {
        outer = &f;
        for (int i = 0; i < linkHops; ++i)
            outer = outer->outer;
    }
    Frame nf { vars, nullptr, f.globals, f.module, &r, nullptr, outer, nullptr, r.pos, 0 };
    {
        Engine& e = *f.engine;
        Engine::FrameScope scope(e, nf);
        // The body's statements run here rather than through the block: one native call
        // level less per script call.
        if (m_single)
            runStatement(nf, e, *m_single);
        else
            for (const StmtPtr& s : m_body->stmts)
                if (runStatement(nf, e, *s) != Flow::Normal)
                    break;
    }
    return r.resultSlot >= 0 ? std::move(vars[r.resultSlot]) : Variant();
}

namespace {
// The initial value of a routine's local, without a call for the usual types.
inline void initSlot(Variant* at, const SlotInfo& s)
{
    if (!s.scriptType) {
        switch (s.type.kind) {
        case rtti::TypeKind::Variant: new (at) Variant(); return;
        case rtti::TypeKind::Integer: new (at) Variant(0); return;
        case rtti::TypeKind::Double: new (at) Variant(0.0); return;
        case rtti::TypeKind::Boolean: new (at) Variant(false); return;
        default: break;
        }
    }
    new (at) Variant(emptyValueOf(s));
}

} // namespace

void buildTemplate(const Routine& r)
{
    for (int i = 0; i < r.paramCount; ++i)
        r.byRefParams |= r.vars[size_t(i)].byRef;
    // Records and arrays of the script's own types are built afresh for every call.
    std::vector<Variant> t;
    for (size_t i = size_t(r.paramCount); i < r.vars.size(); ++i) {
        if (r.vars[i].scriptType) {
            r.templateState = -1;
            return;
        }
        t.push_back(emptyValueOf(r.vars[i]));
    }
    r.plainTemplate = std::all_of(t.begin(), t.end(), [](const Variant& v) { return isScalar(v.kind()); });
    r.localsTemplate = std::move(t);
    r.templateState = 1;
}

Variant RoutineCallExpr::eval(Frame& f) const
{
    if (!m_ready)
        prepare();
    if (m_fast)
        return fastCall(f);
    return slowCall(f);
}

// Calls with by-reference parameters, left-out arguments, or records and arrays of the
// script's own types.
[[gnu::noinline]] Variant RoutineCallExpr::slowCall(Frame& f) const
{
    const Routine& r = *routine;
    const int n = int(r.vars.size());
    const int given = int(args.size());
    auto* vars = static_cast<Variant*>(alloca(sizeof(Variant) * size_t(n ? n : 1)));
    // Targets of by-reference parameters; routines without any have none.
    Variant** refs = nullptr;
    if (r.byRefParams) {
        refs = static_cast<Variant**>(alloca(sizeof(Variant*) * size_t(n)));
        std::fill(refs, refs + n, nullptr);
    }
    SlotGuard guard { vars };
    uint64_t temps = 0;
    for (int i = 0; i < r.paramCount; ++i) {
        const SlotInfo& s = r.vars[size_t(i)];
        if (i >= given) {
            new (&vars[i]) Variant(s.defaultValue);
        } else if (s.byRef) {
            Variant* p = m_args[size_t(i)].address(f);
            if (!p)
                p = args[size_t(i)]->address(f);
            if (p) {
                refs[i] = p;
                new (&vars[i]) Variant();
            } else {
                new (&vars[i]) Variant(args[size_t(i)]->eval(f));
                refs[i] = &vars[i];
                temps |= uint64_t(1) << (i & 63);
            }
        } else {
            if (const Variant* src = m_args[size_t(i)].peek(f))
                new (&vars[i]) Variant(copyOf(*src));
            else
                new (&vars[i]) Variant(args[size_t(i)]->eval(f));
            if (s.type.kind != rtti::TypeKind::Variant && !alreadyOfType(vars[i], s.type))
                vars[i] = rtti::coerce(vars[i], s.type);
            if (s.scriptType)
                ownCopy(vars[i], s);
        }
        guard.built = i + 1;
    }
    if (r.templateState > 0) {
        const Variant* t = r.localsTemplate.data();
        for (int i = r.paramCount; i < n; ++i)
            new (&vars[i]) Variant(t[i - r.paramCount]);
        guard.built = n;
    } else {
        for (int i = r.paramCount; i < n; ++i) {
            initSlot(&vars[i], r.vars[size_t(i)]);
            guard.built = i + 1;
        }
    }
    Frame nf;
    nf.vars = vars;
    nf.refs = refs;
    nf.globals = f.globals;
    nf.module = f.module;
    nf.routine = &r;
    nf.pos = r.pos;
    if (linkHops >= 0) {
        Frame* o = &f;
        for (int i = 0; i < linkHops; ++i)
            o = o->outer;
        nf.outer = o;
    }
    {
        Engine::FrameScope scope(*f.engine, nf);
        r.body->exec(nf);
    }
    Variant result = r.resultSlot >= 0 ? std::move(vars[r.resultSlot]) : Variant();
    if (temps)
        for (int i = 0; i < r.paramCount && i < given; ++i)
            if ((temps >> (i & 63)) & 1 && args[size_t(i)]->assignable())
                args[size_t(i)]->assign(f, std::move(vars[i]));
    return result;
}

Variant callRoutine(const Routine& r, ScriptModule& module, rtti::CallArgs& args)
{
    if (r.invoker)
        return r.invoker(r, module, args);
    const int n = int(r.vars.size());
    auto* vars = static_cast<Variant*>(alloca(sizeof(Variant) * size_t(n ? n : 1)));
    auto** refs = static_cast<Variant**>(alloca(sizeof(Variant*) * size_t(n ? n : 1)));
    SlotGuard guard { vars };
    Variant none;
    for (int i = 0; i < n; ++i) {
        const SlotInfo& s = r.vars[size_t(i)];
        refs[i] = nullptr;
        if (i < r.paramCount && s.byRef) {
            new (&vars[i]) Variant();
            refs[i] = i < args.count ? &args.v[i] : &none;
            if (i < args.count)
                args.written |= uint64_t(1) << (i & 63);
        } else if (i < r.paramCount && i < args.count) {
            new (&vars[i]) Variant(coerceParam(args[i], s.type));
            if (s.scriptType)
                ownCopy(vars[i], s);
        } else if (i < r.paramCount && s.hasDefault) {
            new (&vars[i]) Variant(s.defaultValue);
        } else {
            new (&vars[i]) Variant(emptyValueOf(s));
        }
        guard.built = i + 1;
    }
    Engine& e = Engine::current();
    Frame nf;
    nf.vars = vars;
    nf.refs = refs;
    nf.globals = module.globals().data();
    nf.module = &module;
    nf.routine = &r;
    nf.pos = r.pos;
    {
        Engine::FrameScope scope(e, nf);
        r.body->exec(nf);
    }
    return r.resultSlot >= 0 ? std::move(vars[r.resultSlot]) : Variant();
}

Variant RecordCopyExpr::eval(Frame& f) const
{
    Temp v([&] { return value->eval(f); });
    return copyRecordValue(*v, *type);
}

Flow SetLengthStmt::exec(Frame& f) const
{
    Temp n([&] { return length->eval(f); });
    const int count = n->toInt();
    if (count < 0 || count > 50'000'000)
        throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
    Variant holder;
    Variant* p = target->address(f);
    if (!p) {
        holder = target->eval(f);
        p = &holder;
    }
    if (p->isString() || (p->isEmpty() && !arrayType)) {
        QString s = textOf(*p);
        s.resize(count, QChar(u' '));
        *p = Variant(std::move(s));
    } else if (p->isArray() || (p->isEmpty() && arrayType)) {
        if (p->isEmpty())
            *p = arrayType->newValue();
        VariantArray& a = p->arrayRef();
        if (a.dimCount() != 1)
            throw ScriptError(QStringLiteral("Incompatible types"), QStringLiteral("EVariantError"));
        const size_t before = a.items().size();
        a.redim(a.bound(0).low + count - 1);
        if (arrayType && arrayType->element.script)
            for (size_t i = before; i < a.items().size(); ++i)
                a.items()[i] = arrayType->element.script->newValue();
    } else {
        throw ScriptError(QStringLiteral("Incompatible types"), QStringLiteral("EVariantError"));
    }
    if (p == &holder)
        target->assign(f, std::move(holder));
    return Flow::Normal;
}

// ---------------------------------------------------------------- statements

[[gnu::always_inline]] inline bool AssignStmt::copyInPlace(Frame& f, Variant* p) const
{
    if (!p)
        return false;
    const Variant* src = m_element ? m_element->peekElement(f) : m_value.peek(f);
    if (!src)
        return false;
    if (src != p)
        assignTo(*p, *src);
    return true;
}

[[gnu::noinline]] Flow AssignStmt::prepare(Frame& f) const
{
    m_target = VarAccess::of(target.get());
    if (m_target.where == VarAccess::Where::Const)
        m_target = VarAccess();
    m_value = VarAccess::of(value.get());
    m_element = dynamic_cast<const IndexExpr*>(value.get());
    m_targetElement = dynamic_cast<const IndexExpr*>(target.get());
    const bool inPlace = m_value.inPlace() || m_element;
    if ((m_target.where == VarAccess::Where::Local || m_target.where == VarAccess::Where::Global) && !inPlace)
        m_path = dynamic_cast<const BinaryExpr*>(value.get()) ? Path::Into : Path::Plain;
    else if (m_target.inPlace() && inPlace)
        m_path = Path::Copy;
    else if (m_targetElement && inPlace)
        m_path = Path::Element;
    else
        m_path = Path::General;
    return exec(f);
}

Flow AssignStmt::exec(Frame& f) const
{
    if (m_path == Path::Into) {
        value->evalInto(f, m_target);
        return Flow::Normal;
    }
    return other(f);
}

[[gnu::noinline]] Flow AssignStmt::other(Frame& f) const
{
    switch (m_path) {
    case Path::Into:
        value->evalInto(f, m_target);
        return Flow::Normal;
    case Path::Plain: {
        Temp v([&] { return value->eval(f); });
        assignTo((f.*(m_target.base))[m_target.slot], std::move(*v));
        return Flow::Normal;
    }
    case Path::Copy:
        if (copyInPlace(f, m_target.address(f)))
            return Flow::Normal;
        break;
    case Path::Element:
        // Nothing is evaluated between taking the element and storing into it.
        if (copyInPlace(f, m_targetElement->elementForStore(f)))
            return Flow::Normal;
        break;
    case Path::Unknown:
        return prepare(f);
    case Path::General:
        break;
    }
    return general(f);
}

[[gnu::noinline]] Flow AssignStmt::general(Frame& f) const
{
    Variant* p = m_target.address(f);
    if (!p)
        p = target->address(f);
    if (p) {
        const Variant* src = m_value.peek(f);
        if (!src && m_element)
            src = m_element->peekElement(f);
        if (src) {
            if (src != p)
                assignTo(*p, *src);
            return Flow::Normal;
        }
        Temp v([&] { return value->eval(f); });
        assignTo(*p, std::move(*v));
        return Flow::Normal;
    }
    target->assign(f, value->eval(f));
    return Flow::Normal;
}

Flow AppendAssignStmt::exec(Frame& f) const
{
    if (m_counter) {
        Variant& v = (f.*(m_target.base))[m_target.slot];
        const Variant& c = *m_value.constant;
        int r;
        if (v.isExactly(Kind::Integer) && c.isExactly(Kind::Integer) && !__builtin_add_overflow(v.rawInt(), c.rawInt(), &r)) {
            assignInt(v, r);
            return Flow::Normal;
        }
        if (v.kind() == Kind::Integer && c.kind() == Kind::Integer && !__builtin_add_overflow(v.rawInt(), c.rawInt(), &r)) {
            // VBScript's Integer and Byte; v holds an Integer, nothing to release.
            const Variant next = withSubtypeOf(r, v, c);
            new (&v) Variant(next);
            return Flow::Normal;
        }
    }
    return general(f);
}

[[gnu::noinline]] Flow AppendAssignStmt::general(Frame& f) const
{
    if (!m_ready) {
        m_target = VarAccess::of(target.get());
        m_value = VarAccess::of(value.get());
        m_counter = (m_target.where == VarAccess::Where::Local || m_target.where == VarAccess::Where::Global)
            && m_value.where == VarAccess::Where::Const;
        m_ready = true;
    }
    Variant* p = m_target.address(f);
    if (!p)
        p = target->address(f);
    if (p && m_value.where == VarAccess::Where::Const) {
        // Inc(I), I := I + 1
        const Variant& c = *m_value.constant;
        int r;
        if (p->isExactly(Kind::Integer) && c.isExactly(Kind::Integer)) {
            if (!__builtin_add_overflow(p->rawInt(), c.rawInt(), &r)) {
                assignInt(*p, r);
                return Flow::Normal;
            }
        } else if (p->kind() == Kind::Integer && c.kind() == Kind::Integer && !__builtin_add_overflow(p->rawInt(), c.rawInt(), &r)) {
            *p = withSubtypeOf(r, *p, c);
            return Flow::Normal;
        }
    }
    Temp v([&] { return value->eval(f); });
    if (p) {
        if (p->isString() && v->isString()) {
            const_cast<QString&>(p->rawString()).append(v->rawString());
            return Flow::Normal;
        }
        int r;
        if (p->isExactly(Kind::Integer) && v->isExactly(Kind::Integer)) {
            if (!__builtin_add_overflow(p->rawInt(), v->rawInt(), &r)) {
                assignInt(*p, r);
                return Flow::Normal;
            }
        } else if (p->kind() == Kind::Integer && v->kind() == Kind::Integer && !__builtin_add_overflow(p->rawInt(), v->rawInt(), &r)) {
            *p = withSubtypeOf(r, *p, *v);
            return Flow::Normal;
        }
        *p = ops->binary(BinOp::Add, *p, *v);
        return Flow::Normal;
    }
    Temp cur([&] { return target->eval(f); });
    target->assign(f, ops->binary(BinOp::Add, *cur, *v));
    return Flow::Normal;
}

namespace {
const Stmt* singleStatement(const StmtPtr& s)
{
    const auto* b = dynamic_cast<const Block*>(s.get());
    return b && b->stmts.size() == 1 ? b->stmts.front().get() : nullptr;
}
} // namespace

Flow Block::exec(Frame& f) const
{
    Engine& e = *f.engine;
    for (const StmtPtr& s : stmts) {
        const Flow fl = runStatement(f, e, *s);
        if (fl != Flow::Normal)
            return fl;
    }
    return Flow::Normal;
}

Flow IfStmt::exec(Frame& f) const
{
    if (!m_ready) {
        m_then = singleStatement(then);
        m_else = singleStatement(otherwise);
        m_cmp = dynamic_cast<const BinaryExpr*>(cond.get());
        m_ready = true;
    }
    if (m_cmp ? conditionOf(*m_cmp, f) : cond->test(f)) {
        if (m_then)
            return runStatement(f, *f.engine, *m_then);
        return then ? then->exec(f) : Flow::Normal;
    }
    if (m_else)
        return runStatement(f, *f.engine, *m_else);
    return otherwise ? otherwise->exec(f) : Flow::Normal;
}

namespace {
struct Loop {
    const LoopParts& p;
    Loop(LoopParts& parts, const Expr* cond, const StmtPtr& body) : p(parts)
    {
        if (!parts.ready) {
            parts.cmp = dynamic_cast<const BinaryExpr*>(cond);
            parts.block = dynamic_cast<const Block*>(body.get());
            parts.single = singleStatement(body);
            parts.ready = true;
        }
    }
    [[gnu::always_inline]] bool test(Frame& f, const Expr& cond) const { return p.cmp ? conditionOf(*p.cmp, f) : cond.test(f); }
    [[gnu::always_inline]] Flow run(Frame& f, const Stmt& body) const
    {
        if (p.single)
            return runStatement(f, *f.engine, *p.single);
        return p.block ? p.block->exec(f) : body.exec(f);
    }
    // One pass of the body; false when the loop ends here, with what the loop returns in out.
    [[gnu::always_inline]] bool pass(Frame& f, Engine& e, const Stmt& body, Flow& out) const
    {
        const Flow fl = run(f, body);
        if (fl == Flow::Break || fl == Flow::Exit) {
            out = fl == Flow::Exit ? Flow::Exit : Flow::Normal;
            return false;
        }
        // A body of one statement was offered to the hook before it ran; an empty block was not.
        if (!p.single && (e.attention.load(std::memory_order_relaxed) & (Engine::Stop | Engine::Abort)))
            e.statementSlow(f);
        return true;
    }
    // A for loop over whole numbers with its counter in a local or global variable.
    template <bool Down>
    Flow counted(Frame& f, Engine& e, const Stmt& body, const VarAccess& var, int lo, int hi) const
    {
        Flow out = Flow::Normal;
        if (Down ? lo < hi : lo > hi)
            return out;
        for (int i = lo;; Down ? --i : ++i) {
            assignInt((f.*(var.base))[var.slot], i);
            if (!pass(f, e, body, out) || i == hi)
                break;
        }
        return out;
    }
};
} // namespace

Flow WhileStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    const Loop parts(m_parts, cond.get(), body);
    Flow out = Flow::Normal;
    while (parts.test(f, *cond))
        if (!parts.pass(f, e, *body, out))
            break;
    return out;
}

Flow RepeatStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    const Loop parts(m_parts, cond.get(), body);
    Flow out = Flow::Normal;
    while (parts.pass(f, e, *body, out) && !parts.test(f, *cond)) {
    }
    return out;
}

Flow ForStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    Temp a([&] { return from->eval(f); });
    Temp b([&] { return to->eval(f); });
    const int64_t lo = a->toInt64(), hi = b->toInt64();
    const bool small = lo >= INT32_MIN && lo <= INT32_MAX && hi >= INT32_MIN && hi <= INT32_MAX;
    if (!m_ready) {
        m_var = VarAccess::of(var.get());
        m_ready = true;
    }
    const Loop parts(m_parts, nullptr, body);
    if (small && m_var.base) {
        if (down)
            return parts.counted<true>(f, e, *body, m_var, int(lo), int(hi));
        return parts.counted<false>(f, e, *body, m_var, int(lo), int(hi));
    }
    Flow out = Flow::Normal;
    for (int64_t i = lo; down ? i >= hi : i <= hi; down ? --i : ++i) {
        Variant* p = m_var.address(f);
        if (!p)
            p = var->address(f);
        if (p) {
            if (small)
                assignInt(*p, int(i));
            else
                *p = Variant(i);
        } else {
            var->assign(f, small ? Variant(int(i)) : Variant(i));
        }
        if (!parts.pass(f, e, *body, out))
            break;
    }
    return out;
}

Flow CaseStmt::exec(Frame& f) const
{
    Temp v([&] { return selector->eval(f); });
    for (const Branch& b : branches)
        for (const InSetExpr::Element& l : b.labels) {
            Temp lo([&] { return l.lo->eval(f); });
            bool match;
            if (l.hi) {
                Temp hi([&] { return l.hi->eval(f); });
                match = variantCompare(*v, *lo) >= 0 && variantCompare(*v, *hi) <= 0;
            } else {
                match = variantEquals(*v, *lo);
            }
            if (match)
                return b.body ? b.body->exec(f) : Flow::Normal;
        }
    return otherwise ? otherwise->exec(f) : Flow::Normal;
}

namespace {
struct TryDepth {
    Engine& e;
    bool active = true;
    explicit TryDepth(Engine& en) : e(en) { ++e.tryDepth; }
    void release()
    {
        if (active) {
            --e.tryDepth;
            active = false;
        }
    }
    ~TryDepth() { release(); }
};

struct Handling {
    explicit Handling(const ScriptError* e) { t_handling.push_back(e); }
    ~Handling() { t_handling.pop_back(); }
};
} // namespace

Flow TryExceptStmt::exec(Frame& f) const
{
    std::optional<ScriptError> caught;
    {
        TryDepth depth(*f.engine);
        try {
            return body->exec(f);
        } catch (ScriptError& err) {
            caught = std::move(err);
        } catch (const StopSignal&) {
            throw;
        } catch (const AbortSignal&) {
            throw;
        } catch (...) {
            try {
                rethrowAsScriptError();
            } catch (ScriptError& err) {
                caught = std::move(err);
            }
        }
    }
    ScriptError& err = *caught;
    if (!err.hasPosition())
        err.setPosition(f.module ? f.module->document() : QString(), f.pos);
    Handling h(&err);
    for (const Handler& hd : handlers) {
        if (!hd.className.isEmpty() && !exceptionInherits(err.className(), hd.className))
            continue;
        if (hd.varSlot >= 0)
            (hd.varGlobal ? f.globals : f.vars)[hd.varSlot] = err.exceptionObject();
        return hd.body ? hd.body->exec(f) : Flow::Normal;
    }
    if (elseBody)
        return elseBody->exec(f);
    if (!handlers.empty())
        throw err;
    return Flow::Normal;
}

Flow TryFinallyStmt::exec(Frame& f) const
{
    Flow fl;
    try {
        fl = body->exec(f);
    } catch (...) {
        finally->exec(f);
        throw;
    }
    const Flow f2 = finally->exec(f);
    return f2 != Flow::Normal ? f2 : fl;
}

Flow RaiseStmt::exec(Frame& f) const
{
    if (!value) {
        const ScriptError* cur = currentException();
        if (!cur)
            throw ScriptError(QStringLiteral("Re-raising an exception only allowed in exception handler"));
        ScriptError copy = *cur;
        copy.offered = false;
        throw copy;
    }
    Variant v = value->eval(f);
    if (auto* ex = dynamic_cast<ExceptionObject*>(rtti::dispatchOf(v))) {
        ScriptError err(ex->message(), ex->className());
        err.setExceptionObject(v);
        throw err;
    }
    if (rtti::Dispatch* d = rtti::dispatchOf(v)) {
        // Any object with a Message: raised as its class.
        rtti::MemberRef ref;
        QString msg;
        if (d->lookup(QStringLiteral("Message"), ref)) {
            rtti::CallArgs none;
            msg = d->get(ref, none).toDisplayString();
        }
        ScriptError err(msg, d->className());
        err.setExceptionObject(v);
        throw err;
    }
    throw ScriptError(textOf(v));
}

Flow WithStmt::exec(Frame& f) const
{
    for (const auto& [slot, expr] : objects) {
        f.vars[slot] = expr->eval(f);
        if (!rtti::dispatchOf(f.vars[slot]))
            objectRequired(f.vars[slot]);
    }
    const Flow fl = body->exec(f);
    for (const auto& o : objects)
        f.vars[o.first] = Variant();
    return fl;
}

} // namespace vmo::script
