/*
 * Lets scripts read, write, call and create QObjects by member name. lookup() turns a name into a
 * MemberRef, which the caller then passes to get(), set() or call(); the ref's kind and index
 * choose between registered members, Qt properties, built-in names and child objects. Method calls
 * go through callWithParams(), which checks the argument count and coerces where needed. Wrappers
 * are shared through one map of weak references keyed by object address, so adopt() and
 * destroyObject() change ownership for all script values of that object.
 */
#include "platform/rtti/native_object.h"

#include <QDateTime>
#include <QHash>
#include <QMetaProperty>
#include <QObject>

namespace vmo::rtti {

namespace {
QHash<QObject*, std::weak_ptr<NativeObject>>& wrappers()
{
    static QHash<QObject*, std::weak_ptr<NativeObject>> map;
    return map;
}

// Names of child components live as long as the process; a MemberRef points at one.
const QString* internName(const QString& name)
{
    // Never destroyed, so the names stay reachable (and valid) until the process ends.
    static auto* names = new QHash<QString, QString*>();
    // The lower-case key makes all spellings share one entry, and the first spelling is kept:
    // after Edit1, asking for EDIT1 returns the pointer to Edit1.
    const QString k = name.toLower();
    auto it = names->find(k);
    if (it == names->end())
        it = names->insert(k, new QString(name));
    return *it;
}

// Negative, because these ids share MemberRef::index with Qt property indexes, which start at 0.
enum Builtin { BuiltinFree = -1, BuiltinClassName = -2, BuiltinName = -3, BuiltinOwner = -4 };

Error arityError(int given, int min, int max)
{
    return Error(given < min ? QStringLiteral("Not enough actual parameters") : QStringLiteral("Too many actual parameters"));
    Q_UNUSED(max);
}

// True when v can be handed to a parameter of type t as it is.
bool fits(const Variant& v, const TypeRef& t)
{
    // Kinds must match exactly: an Integer passed to a Double parameter does not fit and takes the
    // coercing path.
    switch (t.kind) {
    case TypeKind::Variant: return true;
    case TypeKind::Integer: return v.kind() == Variant::Kind::Integer;
    case TypeKind::Double: return v.kind() == Variant::Kind::Double;
    case TypeKind::String: return v.kind() == Variant::Kind::String;
    case TypeKind::Boolean: return v.kind() == Variant::Kind::Boolean;
    default: return false;
    }
}

// Argument copies on the stack for the usual few.
class ArgCopies {
public:
    explicit ArgCopies(int n) : m_n(n)
    {
        // Up to 8 arguments use the inline buffer; a ninth moves all of them to the heap. Either
        // way the memory is raw, so each Variant is constructed in place here and destroyed by
        // hand in the destructor.
        m_v = n <= Small ? reinterpret_cast<Variant*>(m_small) : static_cast<Variant*>(::operator new(sizeof(Variant) * size_t(n)));
        for (int i = 0; i < n; ++i)
            new (&m_v[i]) Variant();
    }
    ~ArgCopies()
    {
        for (int i = 0; i < m_n; ++i)
            m_v[i].~Variant();
        if (m_n > Small)
            ::operator delete(m_v);
    }
    ArgCopies(const ArgCopies&) = delete;
    ArgCopies& operator=(const ArgCopies&) = delete;
    Variant& operator[](int i) { return m_v[i]; }
    Variant* data() { return m_v; }

private:
    static constexpr int Small = 8;
    int m_n;
    Variant* m_v;
    alignas(Variant) unsigned char m_small[Small * sizeof(Variant)];
};

// Runs fn over the arguments: as they are when every one fits its parameter, else over a
// padded, coerced copy whose by-reference parameters are written back.
template <class Fn>
Variant callWithParams(const ParamList& params, int minArgs, bool variadic, bool convertsItself, CallArgs& args, Fn&& fn)
{
    const int n = int(params.size());
    // A negative minArgs makes every parameter required: with 3 parameters, -1 demands all 3,
    // while 1 accepts 1 to 3. Variadic lifts only the upper limit.
    const int min = minArgs < 0 ? n : minArgs;
    if (args.count < min || (!variadic && args.count > n))
        throw arityError(args.count, min, n);
    if (args.count == n) {
        if (convertsItself)
            return fn(args); // typed bindings convert and write back themselves
        bool asTheyAre = true;
        for (int i = 0; i < n && asTheyAre; ++i)
            asTheyAre = fits(args[i], params[size_t(i)].type);
        if (asTheyAre)
            return fn(args);
    }
    // Room for both cases: 2 arguments for 4 parameters give 4 slots, the last two Empty; 6
    // arguments to a variadic with 4 give 6 slots, the last two copied uncoerced.
    const int total = std::max(n, args.count);
    ArgCopies v(total);
    for (int i = 0; i < args.count; ++i)
        v[i] = i < n && params[size_t(i)].type.kind != TypeKind::Variant ? coerce(args[i], params[size_t(i)].type) : args[i];
    // Left-out parameters read as Empty; count says how many were given.
    CallArgs inner(v.data(), args.count);
    // If fn throws, the write-back below is skipped and the caller's arguments are not updated
    // from the copy.
    Variant r = fn(inner);
    for (int i = 0; i < n && i < args.count; ++i)
        if (params[size_t(i)].byRef)
            args.writeBack(i, std::move(v[i]));
    return r;
}
} // namespace

Variant invokeMethod(const MethodInfo& m, QObject* self, CallArgs& args)
{
    return callWithParams(m.params, m.minArgs, m.variadic, m.convertsItself && !m.variadic, args, [&](CallArgs& a) { return m.fn(self, a); });
}

Variant invokeProc(const ProcInfo& p, CallArgs& args)
{
    return callWithParams(p.params, p.minArgs, p.variadic, false, args, [&](CallArgs& a) { return p.fn(a); });
}

Variant invokeProperty(const IndexedPropertyInfo& p, QObject* self, CallArgs& index)
{
    if (!p.get)
        throw Error(QStringLiteral("Property %1 is write-only").arg(p.name));
    // An empty indexTypes means the count is not checked. Index values go to the getter as given,
    // without coercion.
    if (index.count != int(p.indexTypes.size()) && !p.indexTypes.empty())
        throw arityError(index.count, int(p.indexTypes.size()), int(p.indexTypes.size()));
    return p.get(self, index);
}

Variant fromQVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return Variant();
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar: return Variant(v.toInt());
    // Widened to 64 bits because an unsigned 32-bit value such as 4000000000 does not fit in an
    // int.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return Variant(int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Variant(v.toDouble());
    case QMetaType::QString: return Variant(v.toString());
    case QMetaType::QChar: return Variant(v.toChar());
    case QMetaType::QDateTime: return Variant::fromDateTime(v.toDateTime());
    case QMetaType::QDate: return Variant::fromDateTime(v.toDate().startOfDay());
    case QMetaType::QObjectStar: return Variant(ObjectPtr(NativeObject::of(v.value<QObject*>())));
    default:
        if (v.canConvert<QString>())
            return Variant(v.toString());
        return Variant();
    }
}

QVariant toQVariant(const Variant& v, int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Bool: return QVariant(v.toBool());
    case QMetaType::Int: return QVariant(v.toInt());
    case QMetaType::LongLong: return QVariant(qlonglong(v.toInt64()));
    case QMetaType::Double: return QVariant(v.toDouble());
    case QMetaType::QString: return QVariant(v.toString());
    case QMetaType::QDateTime: return QVariant(v.toDateTime());
    case QMetaType::QObjectStar: {
        const ObjectPtr o = v.toObject();
        return QVariant::fromValue<QObject*>(o ? o->qobject() : nullptr);
    }
    default: {
        // Other targets start from a string or a double and leave the rest to Qt: for a float
        // property, the integer 3 becomes the double 3.0 and then a float.
        QVariant q = v.isString() ? QVariant(v.rawString()) : QVariant(v.toDouble());
        q.convert(QMetaType(metaTypeId));
        return q;
    }
    }
}

// m_key keeps the address after m_obj has turned null, so the destructor can still find the map
// entry; it is a key only and must not be dereferenced.
NativeObject::NativeObject(QObject* obj) : m_obj(obj), m_key(obj), m_meta(obj->metaObject()) { }

namespace {
void (*g_freer)(QObject*) = nullptr;

void freeObject(QObject* o)
{
    if (g_freer)
        g_freer(o);
    else
        delete o;
}
} // namespace

void setObjectFreer(void (*freer)(QObject* object)) { g_freer = freer; }

NativeObject::~NativeObject()
{
    // The last reference is gone, so this wrapper's own entry has expired. An entry that has not
    // expired belongs to a newer wrapper, made for a new object at the same address, and must
    // stay.
    auto it = wrappers().find(m_key);
    if (it != wrappers().end() && it->expired())
        wrappers().erase(it);
    // An adopted object is freed only while it still exists and has no parent; with a parent, Qt
    // deletes it together with that parent.
    if (m_owned && m_obj && !m_obj->parent())
        freeObject(m_obj.data());
}

std::shared_ptr<NativeObject> NativeObject::of(QObject* obj)
{
    if (!obj)
        return nullptr;
    auto& map = wrappers();
    auto it = map.find(obj);
    if (it != map.end()) {
        // Both checks matter: lock() fails when the wrapper is gone, and m_obj is null when the
        // wrapper outlived its object and obj is a new one at the same address.
        if (auto w = it->lock(); w && w->m_obj == obj)
            return w;
    }
    // make_shared cannot reach the private constructor. The insert below replaces any stale entry
    // for this address.
    std::shared_ptr<NativeObject> w(new NativeObject(obj));
    map.insert(obj, w);
    return w;
}

std::shared_ptr<NativeObject> NativeObject::adopt(QObject* obj)
{
    auto w = of(obj);
    if (w)
        w->m_owned = true;
    return w;
}

void NativeObject::destroyObject()
{
    // Cleared first, so the wrapper's destructor does not free the object a second time if the
    // installed freer returns before it is gone.
    m_owned = false;
    if (QObject* o = m_obj.data())
        freeObject(o);
}

QObject* NativeObject::alive() const
{
    QObject* o = m_obj.data();
    if (!o)
        throw Error(objectDestroyedText());
    return o;
}

const std::vector<const ClassInfo*>& NativeObject::chain() const { return Registry::instance().chain(m_meta); }

QString NativeObject::className() const
{
    // A registered name wins, else the Qt class name without its namespace: in app::Panel the last
    // colon is at 4, so mid(5) gives Panel.
    const auto& ch = chain();
    if (!ch.empty())
        return ch.front()->name;
    const QString n = QString::fromLatin1(m_meta->className());
    const int colon = n.lastIndexOf(u':');
    return colon < 0 ? n : n.mid(colon + 1);
}

QString NativeObject::description() const
{
    QObject* o = m_obj.data();
    if (!o)
        return QStringLiteral("(destroyed)");
    return o->objectName().isEmpty() ? className() : className() + u' ' + o->objectName();
}

bool NativeObject::lookup(const QString& name, MemberRef& ref)
{
    QObject* o = alive();
    // The order of the steps decides who wins a shared name: registered members, Qt properties,
    // built-ins, then child objects. A registered Free hides the built-in one, and a child named
    // Owner cannot be reached by that name.
    const ClassMember m = Registry::instance().findMember(chain(), name);
    if (m.kind != MemberKind::None) {
        ref = MemberRef { m.kind, 0, m.info };
        return true;
    }
    // Qt compares property names with case, unlike the built-in names below. objectName is left
    // out here and is reached as Name.
    const int qp = m_meta->indexOfProperty(name.toLatin1().constData());
    if (qp >= 0 && name != QLatin1String("objectName")) {
        ref = MemberRef { MemberKind::Custom, qp, nullptr };
        return true;
    }
    static const struct {
        const char* name;
        Builtin id;
    } builtins[] = { { "Free", BuiltinFree }, { "ClassName", BuiltinClassName }, { "Name", BuiltinName }, { "Owner", BuiltinOwner } };
    for (const auto& b : builtins)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) {
            ref = MemberRef { MemberKind::Custom, b.id, nullptr };
            return true;
        }
    if (Registry::instance().resolveChild(o, name)) {
        // The ref carries the name and not the child, so get() finds the current child at each
        // use, or raises if there is none.
        ref = MemberRef { MemberKind::Field, 0, internName(name) };
        return true;
    }
    return false;
}

Variant NativeObject::get(const MemberRef& ref, CallArgs& args)
{
    QObject* o = alive();
    switch (ref.kind) {
    case MemberKind::Property: {
        const auto* p = static_cast<const PropertyInfo*>(ref.info);
        if (!p->get)
            throw Error(QStringLiteral("Property %1 is write-only").arg(p->name));
        if (args.count > 0) {
            // Prop[i] on a property whose value has a default indexed member.
            Variant base = p->get(o);
            // For Lines[2], base holds the value of Lines and the argument 2 goes to its default
            // member. base must stay in scope while d, a bare pointer taken from it, is used.
            Dispatch* d = dispatchOf(base);
            MemberRef dm;
            if (!d || !d->defaultMember(dm))
                throw Error(QStringLiteral("Property %1 is not indexed").arg(p->name));
            return d->get(dm, args);
        }
        return p->get(o);
    }
    case MemberKind::IndexedProperty: return invokeProperty(*static_cast<const IndexedPropertyInfo*>(ref.info), o, args);
    case MemberKind::Method: return invokeMethod(*static_cast<const MethodInfo*>(ref.info), o, args);
    case MemberKind::Event: return Variant();
    case MemberKind::Field: {
        QObject* child = Registry::instance().resolveChild(o, *static_cast<const QString*>(ref.info));
        if (!child)
            throw Error(QStringLiteral("Unknown name: %1").arg(*static_cast<const QString*>(ref.info)));
        return Variant(ObjectPtr(NativeObject::of(child)));
    }
    case MemberKind::Custom:
        switch (ref.index) {
        case BuiltinFree:
            // o may be deleted after this, so nothing may touch it on the way out.
            destroyObject();
            return Variant();
        case BuiltinClassName: return Variant(className());
        case BuiltinName: return Variant(o->objectName());
        case BuiltinOwner: return Variant(ObjectPtr(NativeObject::of(o->parent())));
        default: return fromQVariant(m_meta->property(ref.index).read(o));
        }
    default: throw Error(QStringLiteral("Member is not readable"));
    }
}

void NativeObject::set(const MemberRef& ref, CallArgs& args, const Variant& value)
{
    QObject* o = alive();
    switch (ref.kind) {
    case MemberKind::Property: {
        const auto* p = static_cast<const PropertyInfo*>(ref.info);
        if (!p->set)
            throw Error(QStringLiteral("Cannot assign to a read-only property"));
        p->set(o, coerce(value, p->type));
        return;
    }
    case MemberKind::IndexedProperty: {
        const auto* p = static_cast<const IndexedPropertyInfo*>(ref.info);
        if (!p->set)
            throw Error(QStringLiteral("Cannot assign to a read-only property"));
        p->set(o, args, coerce(value, p->type));
        return;
    }
    case MemberKind::Custom:
        // The one built-in that can be assigned; the others have negative indexes too and end at
        // the error below.
        if (ref.index == BuiltinName) {
            o->setObjectName(value.toString());
            return;
        }
        if (ref.index >= 0) {
            const QMetaProperty mp = m_meta->property(ref.index);
            if (!mp.isWritable() || !mp.write(o, toQVariant(value, mp.metaType().id())))
                throw Error(QStringLiteral("Cannot assign to property %1").arg(QLatin1String(mp.name())));
            return;
        }
        break;
    default: break;
    }
    throw Error(QStringLiteral("Cannot assign to a read-only property"));
}

Variant NativeObject::call(const MemberRef& ref, CallArgs& args) { return get(ref, args); }

bool NativeObject::defaultMember(MemberRef& ref)
{
    // Called only for its exception on a destroyed object.
    alive();
    const IndexedPropertyInfo* p = Registry::instance().defaultIndexed(chain());
    if (!p)
        return false;
    ref = MemberRef { MemberKind::IndexedProperty, 0, p };
    return true;
}

std::vector<MemberDescription> NativeObject::members() const
{
    std::vector<MemberDescription> out;
    // Registered members only, in chain order and without removing repeats: a name declared by two
    // classes of the chain is listed twice.
    for (const ClassInfo* c : chain()) {
        for (const auto& p : c->properties)
            out.push_back({ p->name, MemberKind::Property });
        for (const auto& p : c->indexedProperties)
            out.push_back({ p->name, MemberKind::IndexedProperty });
        for (const auto& m : c->methods)
            out.push_back({ m->name, MemberKind::Method });
        for (const auto& e : c->events)
            out.push_back({ e->name, MemberKind::Event });
    }
    return out;
}

std::shared_ptr<ClassReference> ClassReference::of(const ClassInfo* cls)
{
    if (!cls)
        return nullptr;
    return std::make_shared<ClassReference>(cls);
}

bool ClassReference::lookup(const QString& name, MemberRef& ref)
{
    // Found by name on each use, so a class that was unregistered gives this error instead of a
    // dangling pointer.
    const ClassInfo* cls = classInfo();
    if (!cls)
        throw Error(QStringLiteral("Class %1 is no longer registered").arg(m_name));
    // Tested first, so Create and ClassName hide class methods of the same name. Indexes 1 and 2
    // have this meaning only in get() below.
    if (name.compare(QLatin1String("Create"), Qt::CaseInsensitive) == 0) {
        ref = MemberRef { MemberKind::Custom, 1, nullptr };
        return true;
    }
    if (name.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0) {
        ref = MemberRef { MemberKind::Custom, 2, nullptr };
        return true;
    }
    // Inherited class methods count too; an instance method of that name is passed over and the
    // search goes on along the chain.
    for (const ClassInfo* c : Registry::instance().chain(cls))
        if (const MethodInfo* m = c->ownMethod(name); m && m->isClassMethod) {
            ref = MemberRef { MemberKind::Method, 0, m };
            return true;
        }
    return false;
}

Variant ClassReference::get(const MemberRef& ref, CallArgs& args)
{
    const ClassInfo* cls = classInfo();
    if (!cls)
        throw Error(QStringLiteral("Class %1 is no longer registered").arg(m_name));
    if (ref.kind == MemberKind::Method)
        return invokeMethod(*static_cast<const MethodInfo*>(ref.info), nullptr, args);
    if (ref.index == 2)
        return Variant(cls->name);
    // Create: the first argument, when an object, is the owner.
    const ClassInfo* withFactory = nullptr;
    for (const ClassInfo* c : Registry::instance().chain(cls))
        if (c->factory) {
            withFactory = c;
            break;
        }
    // A factory elsewhere in the chain is not enough: cls must have its own, which is the one
    // called below.
    if (!withFactory || withFactory != cls)
        if (!cls->factory)
            throw Error(QStringLiteral("Cannot create an instance of %1").arg(cls->name));
    QObject* owner = nullptr;
    if (args.count > 0 && args[0].isObject()) {
        const ObjectPtr o = args[0].toObject();
        owner = o ? o->qobject() : nullptr;
    }
    QObject* obj = cls->factory(owner, args);
    if (!obj)
        throw Error(QStringLiteral("Cannot create an instance of %1").arg(cls->name));
    // With an owner the script only refers to the object. Without one it is adopted and goes with
    // the last reference, unless it has a parent by then.
    return Variant(ObjectPtr(owner ? NativeObject::of(obj) : NativeObject::adopt(obj)));
}

Variant ClassReference::call(const MemberRef& ref, CallArgs& args) { return get(ref, args); }

} // namespace vmo::rtti
