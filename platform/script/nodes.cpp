#include "platform/script/nodes.h"

#include "platform/rtti/native_object.h"
#include "platform/script/debugger.h"
#include "platform/script/exceptions.h"
#include "platform/script/module.h"

#include <alloca.h>
#include <optional>

namespace vmo::script {

using Kind = Variant::Kind;

namespace {

thread_local std::vector<const ScriptError*> t_handling;

// Argument values of one call, kept on the stack for the usual small counts.
class ArgBuffer {
public:
    ArgBuffer(Frame& f, const ExprList& exprs) : m_count(int(exprs.size()))
    {
        m_v = m_count <= 8 ? reinterpret_cast<Variant*>(m_small) : static_cast<Variant*>(::operator new(sizeof(Variant) * size_t(m_count)));
        for (const ExprPtr& e : exprs) {
            new (&m_v[m_built]) Variant(e->eval(f));
            ++m_built;
        }
    }
    ~ArgBuffer()
    {
        for (int i = 0; i < m_built; ++i)
            if (!isScalar(m_v[i].kind()))
                m_v[i].~Variant();
        if (m_count > 8)
            ::operator delete(m_v);
    }
    rtti::CallArgs args() { return rtti::CallArgs(m_v, m_count); }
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
    int m_count;
    int m_built = 0;
    Variant* m_v;
    alignas(Variant) unsigned char m_small[8 * sizeof(Variant)];
};

[[noreturn]] void objectRequired(const Variant& v)
{
    if (v.isObject() || v.isEmptyOrNull())
        throw ScriptError(QStringLiteral("Object is nil"), QStringLiteral("EAccessViolation"));
    throw ScriptError(QStringLiteral("Object required (the value is %1)").arg(v.typeName()), QStringLiteral("EInvalidOperation"));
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
    throw ScriptError(QStringLiteral("%1 has no member '%2'").arg(d->className(), name));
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

int toIndex(const Variant& v)
{
    return v.kind() == Kind::Integer ? v.rawInt() : v.toInt();
}

Variant indexValue(const Variant& base, rtti::CallArgs& idx)
{
    switch (base.kind()) {
    case Kind::String: {
        const int i = toIndex(idx[0]);
        const QString& s = base.rawString();
        if (idx.count != 1 || i < 1 || i > s.size())
            throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
        return Variant(s.at(i - 1));
    }
    case Kind::Array: {
        const VariantArray& a = base.array();
        if (idx.count == 1 && a.dimCount() == 1) {
            const int i = toIndex(idx[0]) - a.bound(0).low;
            if (i < 0 || i >= int(a.items().size()))
                throw ScriptError(QStringLiteral("Variant array index out of bounds"), QStringLiteral("ERangeError"));
            return copyOf(a.items()[size_t(i)]);
        }
        std::vector<int> ii;
        for (int k = 0; k < idx.count; ++k)
            ii.push_back(toIndex(idx[k]));
        return a.at(ii);
    }
    case Kind::Object: {
        rtti::Dispatch* d = dispatchFor(base);
        rtti::MemberRef ref;
        if (!d->defaultMember(ref))
            throw ScriptError(QStringLiteral("%1 has no default property").arg(d->className()));
        return d->get(ref, idx);
    }
    default:
        if (base.isEmptyOrNull())
            throw ScriptError(QStringLiteral("Variant is not an array"), QStringLiteral("EVariantError"));
        throw ScriptError(QStringLiteral("Array type required"), QStringLiteral("EVariantError"));
    }
}

// Stores into base[idx] where base is modifiable storage.
void storeIndexed(Variant& base, rtti::CallArgs& idx, const Variant& value)
{
    switch (base.kind()) {
    case Kind::String: {
        const int i = toIndex(idx[0]);
        QString& s = const_cast<QString&>(base.rawString());
        if (idx.count != 1 || i < 1 || i > s.size())
            throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
        const QString c = textOf(value);
        s[i - 1] = c.isEmpty() ? QChar() : c.at(0);
        return;
    }
    case Kind::Array: {
        VariantArray& a = base.arrayRef();
        if (idx.count == 1 && a.dimCount() == 1) {
            const int i = toIndex(idx[0]) - a.bound(0).low;
            if (i < 0 || i >= int(a.items().size()))
                throw ScriptError(QStringLiteral("Variant array index out of bounds"), QStringLiteral("ERangeError"));
            assignTo(a.items()[size_t(i)], value);
            return;
        }
        std::vector<int> ii;
        for (int k = 0; k < idx.count; ++k)
            ii.push_back(toIndex(idx[k]));
        a.at(ii) = value;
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
    default: throw ScriptError(QStringLiteral("Array type required"), QStringLiteral("EVariantError"));
    }
}

bool alreadyOfType(const Variant& v, const rtti::TypeRef& t)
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

bool Expr::test(Frame& f) const
{
    Temp v([&] { return eval(f); });
    return truthOf(*v);
}

void Expr::assign(Frame&, Variant) const
{
    throw ScriptError(QStringLiteral("Left side cannot be assigned to"));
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

// ---------------------------------------------------------------- operators

Variant BinaryExpr::eval(Frame& f) const
{
    Temp a([&] { return left->eval(f); });
    Temp b([&] { return right->eval(f); });
    if (a->kind() == Kind::Integer && b->kind() == Kind::Integer) {
        const int x = a->rawInt(), y = b->rawInt();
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
    }
    return binaryOp(op, *a, *b);
}

bool BinaryExpr::test(Frame& f) const
{
    if (op >= BinOp::Eq && op <= BinOp::Ge) {
        Temp a([&] { return left->eval(f); });
        Temp b([&] { return right->eval(f); });
        if (a->kind() == Kind::Integer && b->kind() == Kind::Integer) {
            const int x = a->rawInt(), y = b->rawInt();
            switch (op) {
            case BinOp::Lt: return x < y;
            case BinOp::Le: return x <= y;
            case BinOp::Gt: return x > y;
            case BinOp::Ge: return x >= y;
            case BinOp::Eq: return x == y;
            default: return x != y;
            }
        }
        Temp r([&] { return binaryOp(op, *a, *b); });
        return truthOf(*r);
    }
    return Expr::test(f);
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
    return isNot ? logicalNot(*a) : negate(*a);
}

bool UnaryExpr::test(Frame& f) const
{
    if (isNot) {
        Temp a([&] { return operand->eval(f); });
        if (a->kind() == Kind::Boolean)
            return !a->rawBool();
        Temp r([&] { return logicalNot(*a); });
        return truthOf(*r);
    }
    return Expr::test(f);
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

Variant IndexExpr::eval(Frame& f) const
{
    ArgBuffer idx(f, indices);
    rtti::CallArgs a = idx.args();
    if (Variant* p = base->address(f))
        return indexValue(*p, a);
    Temp b([&] { return base->eval(f); });
    return indexValue(*b, a);
}

void IndexExpr::assign(Frame& f, Variant v) const
{
    ArgBuffer idx(f, indices);
    rtti::CallArgs a = idx.args();
    if (Variant* p = base->address(f)) {
        storeIndexed(*p, a, v);
        return;
    }
    Variant b = base->eval(f);
    storeIndexed(b, a, v);
    if (!b.isObject())
        base->assign(f, std::move(b)); // text or array held by a property: store it back
}

// ---------------------------------------------------------------- members

rtti::Dispatch* MemberExpr::target(Frame& f, Variant& holder, rtti::MemberRef& ref) const
{
    // A variable holding the object is used in place; the variable keeps it alive.
    const Variant* p = object->address(f);
    if (!p) {
        holder = object->eval(f);
        p = &holder;
    }
    rtti::Dispatch* d = dispatchFor(*p);
    lookupCached(d, name, cache, ref);
    return d;
}

Variant MemberExpr::eval(Frame& f) const
{
    Variant holder;
    rtti::MemberRef ref;
    rtti::Dispatch* d = target(f, holder, ref);
    ArgBuffer buf(f, args);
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
    ArgBuffer buf(f, args);
    rtti::CallArgs a = buf.args();
    d->set(ref, a, v);
}

// ---------------------------------------------------------------- names

bool resolveGlobalName(const Frontend* language, const QString& name, Binding& out);

const Binding& NameExpr::resolve(Frame& f) const
{
    NameResolver* r = f.module ? f.module->resolver() : nullptr;
    const uint64_t ver = r ? r->resolverVersion() : 0;
    const uint64_t gen = rtti::registryGeneration();
    if (cache.kind != Binding::None && cacheVersion == ver && cacheGen == gen
        && !((cache.kind == Binding::Member || (cache.kind == Binding::Value && cache.value.isEmpty())) && cache.object.expired()))
        return cache;
    Binding b;
    const bool ok = r ? r->resolveName(name, b)
                      : resolveGlobalName(f.module ? f.module->program()->frontend : nullptr, name, b);
    if (!ok)
        throw ScriptError(QStringLiteral("Undeclared identifier: '%1'").arg(name));
    if (b.kind == Binding::Value && b.value.isObject()) {
        // Running scripts are held weakly, so a cached name keeps no module alive.
        const ObjectPtr o = b.value.toObject();
        if (o && dynamic_cast<ScriptModule*>(o.get())) {
            b.object = o;
            b.value = Variant();
        }
    }
    cache = std::move(b);
    cacheVersion = ver;
    cacheGen = gen;
    return cache;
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
    throw ScriptError(QStringLiteral("Undeclared identifier: '%1'").arg(name));
}
} // namespace

Variant NameExpr::eval(Frame& f) const
{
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

Variant RoutineCallExpr::eval(Frame& f) const
{
    const Routine& r = *routine;
    const int n = int(r.vars.size());
    auto* vars = static_cast<Variant*>(alloca(sizeof(Variant) * size_t(n ? n : 1)));
    auto** refs = static_cast<Variant**>(alloca(sizeof(Variant*) * size_t(n ? n : 1)));
    SlotGuard guard { vars };
    uint64_t temps = 0;
    for (int i = 0; i < r.paramCount; ++i) {
        const SlotInfo& s = r.vars[size_t(i)];
        refs[i] = nullptr;
        if (s.byRef) {
            if (Variant* p = args[size_t(i)]->address(f)) {
                refs[i] = p;
                new (&vars[i]) Variant();
            } else {
                new (&vars[i]) Variant(args[size_t(i)]->eval(f));
                refs[i] = &vars[i];
                temps |= uint64_t(1) << (i & 63);
            }
        } else {
            new (&vars[i]) Variant(args[size_t(i)]->eval(f));
            if (!alreadyOfType(vars[i], s.type))
                vars[i] = rtti::coerce(vars[i], s.type);
        }
        guard.built = i + 1;
    }
    for (int i = r.paramCount; i < n; ++i) {
        refs[i] = nullptr;
        new (&vars[i]) Variant(emptyValueOf(r.vars[size_t(i)].type));
        guard.built = i + 1;
    }
    Frame nf;
    nf.vars = vars;
    nf.refs = refs;
    nf.globals = f.globals;
    nf.module = f.module;
    nf.routine = &r;
    nf.pos = r.pos;
    {
        Engine::FrameScope scope(*f.engine, nf);
        r.body->exec(nf);
    }
    Variant result = r.resultSlot >= 0 ? std::move(vars[r.resultSlot]) : Variant();
    if (temps)
        for (int i = 0; i < r.paramCount; ++i)
            if ((temps >> (i & 63)) & 1 && args[size_t(i)]->assignable())
                args[size_t(i)]->assign(f, std::move(vars[i]));
    return result;
}

Variant callRoutine(const Routine& r, ScriptModule& module, rtti::CallArgs& args)
{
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
        } else {
            new (&vars[i]) Variant(emptyValueOf(s.type));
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

// ---------------------------------------------------------------- statements

Flow AppendAssignStmt::exec(Frame& f) const
{
    Variant* p = target->address(f);
    Temp v([&] { return value->eval(f); });
    if (p) {
        if (p->isString() && v->isString()) {
            const_cast<QString&>(p->rawString()).append(v->rawString());
            return Flow::Normal;
        }
        if (p->kind() == Kind::Integer && v->kind() == Kind::Integer) {
            int r;
            if (!__builtin_add_overflow(p->rawInt(), v->rawInt(), &r)) {
                assignInt(*p, r);
                return Flow::Normal;
            }
        }
        *p = binaryOp(BinOp::Add, *p, *v);
        return Flow::Normal;
    }
    Temp cur([&] { return target->eval(f); });
    target->assign(f, binaryOp(BinOp::Add, *cur, *v));
    return Flow::Normal;
}

Flow Block::exec(Frame& f) const
{
    Engine& e = *f.engine;
    for (const StmtPtr& s : stmts) {
        f.pos = s->pos;
        if (e.attention.load(std::memory_order_relaxed))
            e.statementSlow(f);
        try {
            const Flow fl = s->exec(f);
            if (fl != Flow::Normal)
                return fl;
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
    }
    return Flow::Normal;
}

Flow WhileStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    while (cond->test(f)) {
        const Flow fl = body->exec(f);
        if (fl == Flow::Break)
            break;
        if (fl == Flow::Exit)
            return fl;
        if (e.attention.load(std::memory_order_relaxed) & (Engine::Stop | Engine::Abort))
            e.statementSlow(f);
    }
    return Flow::Normal;
}

Flow RepeatStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    for (;;) {
        const Flow fl = body->exec(f);
        if (fl == Flow::Break)
            break;
        if (fl == Flow::Exit)
            return fl;
        if (e.attention.load(std::memory_order_relaxed) & (Engine::Stop | Engine::Abort))
            e.statementSlow(f);
        if (cond->test(f))
            break;
    }
    return Flow::Normal;
}

Flow ForStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    Temp a([&] { return from->eval(f); });
    Temp b([&] { return to->eval(f); });
    const int64_t lo = a->toInt64(), hi = b->toInt64();
    const bool small = lo >= INT32_MIN && lo <= INT32_MAX && hi >= INT32_MIN && hi <= INT32_MAX;
    for (int64_t i = lo; down ? i >= hi : i <= hi; down ? --i : ++i) {
        if (Variant* p = var->address(f)) {
            if (small)
                assignInt(*p, int(i));
            else
                *p = Variant(i);
        } else {
            var->assign(f, small ? Variant(int(i)) : Variant(i));
        }
        const Flow fl = body->exec(f);
        if (fl == Flow::Break)
            break;
        if (fl == Flow::Exit)
            return fl;
        if (e.attention.load(std::memory_order_relaxed) & (Engine::Stop | Engine::Abort))
            e.statementSlow(f);
    }
    return Flow::Normal;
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
