/*
 * Stores a script object as values in slots beside a shape that lists their names: the key at
 * position i of the shape has its value in slot i. Reads find the position in the shape and follow
 * the prototypes; additions move the object to the next shared shape or give it a dictionary shape
 * of its own. Other languages come in through lookup, which yields a member reference, and then
 * through get, set or call, which convert values on the way in and out. The factories at the end
 * make objects and list them in a heap, whose destructor empties them to break reference cycles.
 */
#include "platform/script/jscript/object.h"

#include "platform/script/jscript/library.h"
#include "platform/script/jscript/runtime.h"

#include <QRegularExpression>

namespace vmo::script::js {

// Only the address matters, as the key returned by shapeKey; the value is not used.
const int JsObject::s_key = 0;

namespace {

// Numbers shapes from 1 within each thread, so 0 stays the id of a Shape that makeShape did not
// make. A number is not reused when a shape dies, while its memory address could be.
uint64_t nextShapeId()
{
    static thread_local uint64_t next = 0;
    return ++next;
}

ShapePtr makeShape()
{
    auto s = std::make_shared<Shape>();
    s->id = nextShapeId();
    return s;
}

// Beyond this many properties or transitions an object keeps a shape of its own.
constexpr int MaxSharedKeys = 64;
constexpr int MaxTransitions = 128;

const ShapePtr& nullProtoRoot()
{
    static thread_local ShapePtr root = makeShape();
    return root;
}

// Names other languages look members up by, each kept once for the member references.
const QString* internName(const QString& name)
{
    // Member references keep the bare pointer in info, so the strings are allocated singly and not
    // freed; growth of the hash moves its entries but not the strings.
    static thread_local QHash<QString, const QString*>* names = new QHash<QString, const QString*>;
    auto it = names->constFind(name);
    if (it != names->cend())
        return *it;
    const QString* p = new QString(name);
    names->insert(name, p);
    return p;
}

} // namespace

JsObject::JsObject(JsClass cls, JsObjectPtr proto) : Dispatch(Marked {}), m_cls(cls), m_proto(std::move(proto))
{
    // Read m_proto here, not the parameter, which has been moved from. Objects built on the same
    // prototype start at the same root and so come to share shapes when they gain the same
    // properties in the same order.
    m_shape = m_proto ? m_proto->childRoot() : nullProtoRoot();
}

JsObject::~JsObject()
{
    // The list holds plain pointers, so a listed object has to unlink itself before it dies. The
    // pointer is null when the object was not listed or the heap has already let go of it.
    if (heap)
        heap->removeObject(this);
    // A chain of prototypes is released one object after the other.
    if (m_proto)
        releaseShared(std::move(m_proto));
}

const ShapePtr& JsObject::childRoot()
{
    if (!m_childRoot)
        m_childRoot = makeShape();
    return m_childRoot;
}

// The result points into the slots of the object that has the property. Adding or removing a
// property there can move the slots, so copy the value before doing anything that might change the
// object.
const Variant* JsObject::findProperty(const QString& key) const
{
    for (const JsObject* o = this; o; o = o->m_proto.get()) {
        const int i = o->m_shape->find(key);
        if (i >= 0)
            return &o->m_slots[size_t(i)];
    }
    return nullptr;
}

// Copies the keys in the same order, so positions found before the call and the slots themselves
// stay valid. The new shape has a new id, so a slot cached for the old shape is not applied to
// this object after its layout changes.
void JsObject::toDictionary()
{
    if (m_shape->dictionary)
        return;
    auto s = makeShape();
    s->dictionary = true;
    s->keys = m_shape->keys;
    s->flags = m_shape->flags;
    for (size_t i = 0; i < s->keys.size(); ++i)
        s->index.insert(s->keys[i], int(i));
    m_shape = std::move(s);
}

void JsObject::put(const QString& key, Variant value, uint8_t flags)
{
    const int i = m_shape->find(key);
    if (i >= 0) {
        m_slots[size_t(i)] = std::move(value);
        if (m_shape->flags[size_t(i)] != flags) {
            // The old shape may serve other objects, whose flags must not change with this one's,
            // so the flag is written only after the object has its own shape.
            toDictionary();
            m_shape->flags[size_t(i)] = flags;
        }
        return;
    }
    add(key, std::move(value), flags);
}

void JsObject::setOwn(const QString& key, Variant value)
{
    const int i = m_shape->find(key);
    if (i >= 0)
        m_slots[size_t(i)] = std::move(value);
    else
        add(key, std::move(value), 0);
}

// The caller must have checked that the key is absent, since a second entry would break the
// one-to-one match of keys and slots. Each path appends exactly one key and one value.
void JsObject::add(const QString& key, Variant value, uint8_t flags)
{
    if (m_shape->dictionary) {
        m_shape->keys.push_back(key);
        m_shape->flags.push_back(flags);
        m_shape->index.insert(key, int(m_shape->keys.size()) - 1);
        m_slots.push_back(std::move(value));
        return;
    }
    const QString tkey = flags ? QChar(u'\x01') + key : key;
    // The transition is a weak reference: it locks only while some object still holds the next
    // shape. An expired one is replaced further down by a fresh shape.
    if (ShapePtr next = m_shape->transitions.value(tkey).lock()) {
        m_shape = std::move(next);
    } else if (int(m_shape->keys.size()) >= MaxSharedKeys || m_shape->transitions.size() >= MaxTransitions) {
        // Objects used as maps: a shape of their own.
        if (m_shape->transitions.size() >= MaxTransitions)
            for (auto it = m_shape->transitions.begin(); it != m_shape->transitions.end();)
                it = it->expired() ? m_shape->transitions.erase(it) : std::next(it);
        // This object gets its own shape even if the sweep above made room; the room serves
        // objects that come later. By key count, a shared shape holds up to 64 keys, and the 65th
        // property leads here.
        toDictionary();
        m_shape->keys.push_back(key);
        m_shape->flags.push_back(flags);
        m_shape->index.insert(key, int(m_shape->keys.size()) - 1);
        m_slots.push_back(std::move(value));
        return;
    } else {
        auto s = makeShape();
        s->keys = m_shape->keys;
        s->flags = m_shape->flags;
        s->keys.push_back(key);
        s->flags.push_back(flags);
        // Up to 8 keys the index stays empty, which tells Shape::find to compare the keys one by
        // one. From the ninth key on it must list every key, because find then trusts the index
        // alone.
        if (s->keys.size() > 8)
            for (size_t k = 0; k < s->keys.size(); ++k)
                s->index.insert(s->keys[k], int(k));
        // Register the new shape while m_shape is still the old one, or later objects could not
        // find the step.
        m_shape->transitions.insert(tkey, s);
        m_shape = std::move(s);
    }
    m_slots.push_back(std::move(value));
}

// Later properties move down one slot: removing b from a, b, c takes c from 2 to 1, so the index
// is rebuilt whole. The Permanent flag is not tested here; a caller that must respect it asks
// ownFlags first.
bool JsObject::remove(const QString& key)
{
    const int i = m_shape->find(key);
    if (i < 0)
        return false;
    toDictionary();
    m_shape->keys.erase(m_shape->keys.begin() + i);
    m_shape->flags.erase(m_shape->flags.begin() + i);
    m_shape->index.clear();
    for (size_t k = 0; k < m_shape->keys.size(); ++k)
        m_shape->index.insert(m_shape->keys[k], int(k));
    m_slots.erase(m_slots.begin() + i);
    return true;
}

bool JsObject::hasOwn(const QString& key) const
{
    if (isArray() || m_cls == JsClass::String) {
        if (key == QLatin1String("length"))
            return true;
        // An index is settled by the length alone and does not reach the named properties: for the
        // text "abc", "2" is own and "3" is not. Other names give a negative index and go on to
        // the shape.
        const int64_t idx = arrayIndexOf(key);
        if (idx >= 0) {
            if (m_cls == JsClass::String)
                return idx < m_primitive.rawString().size();
            return idx < int64_t(m_elements.size());
        }
    }
    return m_shape->find(key) >= 0;
}

// Length is not listed, even with includeHidden, because it is no entry in the shape. A String
// object over "ab" with a property x gives 0, 1, x.
QStringList JsObject::ownKeys(bool includeHidden) const
{
    QStringList out;
    if (isArray())
        for (size_t i = 0; i < m_elements.size(); ++i)
            out << QString::number(i);
    else if (m_cls == JsClass::String)
        for (qsizetype i = 0; i < m_primitive.rawString().size(); ++i)
            out << QString::number(i);
    for (size_t i = 0; i < m_shape->keys.size(); ++i)
        if (includeHidden || !(m_shape->flags[i] & Hidden))
            out << m_shape->keys[i];
    return out;
}

void JsObject::releaseContents(std::vector<Variant>& trash)
{
    for (Variant& v : m_slots)
        if (!isScalar(v.kind()))
            trash.push_back(std::move(v));
    // The slot count is kept so that the shape, which still lists the keys, does not point past
    // the end; the emptied properties read as undefined.
    m_slots.assign(m_slots.size(), Variant());
    for (Variant& v : m_elements)
        if (!isScalar(v.kind()))
            trash.push_back(std::move(v));
    m_elements.clear();
    if (m_proto)
        trash.push_back(Variant(ObjectPtr(std::move(m_proto))));
    m_proto.reset();
    if (!isScalar(m_primitive.kind()))
        trash.push_back(std::move(m_primitive));
}

QString JsObject::className() const
{
    switch (m_cls) {
    case JsClass::Array: return QStringLiteral("Array");
    case JsClass::Function: return QStringLiteral("Function");
    case JsClass::Error: return QStringLiteral("Error");
    case JsClass::Date: return QStringLiteral("Date");
    case JsClass::RegExp: return QStringLiteral("RegExp");
    case JsClass::String: return QStringLiteral("String");
    case JsClass::Number: return QStringLiteral("Number");
    case JsClass::Boolean: return QStringLiteral("Boolean");
    case JsClass::Arguments: return QStringLiteral("Arguments");
    default: return QStringLiteral("Object");
    }
}

bool JsObject::lookup(const QString& name, rtti::MemberRef& ref)
{
    // Length and elements are outside the shape and need their own tests. In an array of 3
    // elements "2" is known, but "3" is not unless a property of that name is found.
    const bool known = findProperty(name) || ((isArray() || m_cls == JsClass::Function) && name == QLatin1String("length"))
        || (isArray() && arrayIndexOf(name) >= 0 && arrayIndexOf(name) < int64_t(m_elements.size()));
    if (!known)
        return false;
    ref = rtti::MemberRef { rtti::MemberKind::Custom, -1, internName(name) };
    return true;
}

namespace {
// The object must already be owned by a shared_ptr; otherwise shared_from_this throws.
Variant selfOf(JsObject* o) { return Variant(ObjectPtr(o->shared_from_this())); }
} // namespace

Variant JsObject::get(const rtti::MemberRef& ref, rtti::CallArgs& args)
{
    // Test for -2 before using info, which is null in a default member reference and holds the
    // name in the others.
    if (ref.index == -2) { // the default member: an element
        if (args.count < 1)
            return Variant();
        return toNative(getIndex(selfOf(this), fromNative(args[0])));
    }
    const QString& name = *static_cast<const QString*>(ref.info);
    const Variant v = getMember(selfOf(this), name);
    // Arguments turn the read of a callable member into a call; without them the function itself
    // is the result. Arguments to a member that is not callable are ignored.
    if (args.count > 0 && isCallable(v))
        return call(ref, args);
    return toNative(v);
}

void JsObject::set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value)
{
    if (ref.index == -2) {
        if (args.count >= 1)
            setIndex(selfOf(this), fromNative(args[0]), fromNative(value));
        return;
    }
    setMember(selfOf(this), *static_cast<const QString*>(ref.info), fromNative(value));
}

Variant JsObject::call(const rtti::MemberRef& ref, rtti::CallArgs& args)
{
    if (ref.index == -2)
        return get(ref, args);
    const Variant self = selfOf(this);
    const Variant fn = getMember(self, *static_cast<const QString*>(ref.info));
    if (!isCallable(fn))
        return toNative(fn);
    std::vector<Variant> argv;
    argv.reserve(size_t(args.count));
    for (int i = 0; i < args.count; ++i)
        argv.push_back(fromNative(args[i]));
    return toNative(callValue(fn, self, argv.data(), int(argv.size())));
}

bool JsObject::defaultMember(rtti::MemberRef& ref)
{
    ref = rtti::MemberRef { rtti::MemberKind::Custom, -2, nullptr };
    return true;
}

std::vector<rtti::MemberDescription> JsObject::members() const
{
    std::vector<rtti::MemberDescription> out;
    for (const QString& k : ownKeys())
        out.push_back({ k, rtti::MemberKind::Property });
    return out;
}

QString JsObject::description() const
{
    switch (m_cls) {
    case JsClass::Array: return QStringLiteral("Array(%1)").arg(m_elements.size());
    // The cast relies on the class Function being given only to objects that really are
    // JsFunction.
    case JsClass::Function: return QStringLiteral("function %1").arg(static_cast<const JsFunction*>(this)->name);
    case JsClass::Error: {
        const Variant* m = findProperty(QStringLiteral("message"));
        const Variant* n = findProperty(QStringLiteral("name"));
        return (n ? textOf(*n) : QStringLiteral("Error")) + QStringLiteral(": ") + (m ? textOf(*m) : QString());
    }
    default: return className();
    }
}

// An existing property wins, including one a script has assigned; the cast gives null if it holds
// an object of another kind than JsObject.
JsObjectPtr JsFunction::prototypeObject()
{
    const int i = findOwn(QStringLiteral("prototype"));
    if (i >= 0)
        return std::dynamic_pointer_cast<JsObject>(m_slots[size_t(i)].toObject());
    JsObjectPtr p = newObject();
    // Function and prototype now refer to each other, so counting alone cannot free them;
    // releaseContents breaks the cycle when the heap goes.
    p->put(QStringLiteral("constructor"), Variant(ObjectPtr(shared_from_this())), Hidden);
    put(QStringLiteral("prototype"), Variant(ObjectPtr(p)), Hidden | Permanent);
    return p;
}

void JsFunction::releaseContents(std::vector<Variant>& trash)
{
    JsObject::releaseContents(trash);
    for (CellPtr& c : captured)
        trash.push_back(Variant(ObjectPtr(std::move(c))));
    captured.clear();
    for (Variant* v : { &boundObject, &boundTarget, &boundThis })
        if (!isScalar(v->kind()))
            trash.push_back(std::move(*v));
    for (Variant& v : boundArgs)
        trash.push_back(std::move(v));
    boundArgs.clear();
}

// ---------------------------------------------------------------- heap

void Heap::add(JsObject* o)
{
    // Expects an object that is in no list: its prevInHeap must be null, since it becomes the
    // head. The heap takes no reference.
    o->heap = this;
    o->nextInHeap = m_head;
    if (m_head)
        m_head->prevInHeap = o;
    m_head = o;
}

void Heap::removeObject(JsObject* o)
{
    if (o->prevInHeap)
        o->prevInHeap->nextInHeap = o->nextInHeap;
    else if (m_head == o)
        m_head = o->nextInHeap;
    if (o->nextInHeap)
        o->nextInHeap->prevInHeap = o->prevInHeap;
    o->heap = nullptr;
    o->prevInHeap = o->nextInHeap = nullptr;
}

Heap::~Heap()
{
    // Everything the objects hold goes to the trash first, so no object dies while the
    // list is walked; then the trash is dropped and the cycles with it.
    std::vector<Variant> trash;
    std::vector<ObjectPtr> keep;
    // An object whose last reference is already gone cannot be locked and is passed over.
    for (JsObject* o = m_head; o; o = o->nextInHeap)
        if (auto self = o->weak_from_this().lock())
            keep.push_back(std::move(self));
    for (const ObjectPtr& p : keep) {
        auto* o = static_cast<JsObject*>(p.get());
        // Detach each object before anything is dropped, so that its destructor does not reach for
        // a heap that is going away.
        o->heap = nullptr;
        o->prevInHeap = o->nextInHeap = nullptr;
        o->releaseContents(trash);
    }
    m_head = nullptr;
    trash.clear();
    keep.clear();
}

// Makes a plain JsObject whatever the class, so JsClass::Function must not be passed: jsFunctionOf
// would cast it to a JsFunction. A null prototype is kept as null here, while newObject replaces
// it with Object.prototype.
JsObjectPtr newObjectOf(JsClass cls, JsObjectPtr proto)
{
    auto o = std::make_shared<JsObject>(cls, std::move(proto));
    trackObject(o.get());
    return o;
}

JsObjectPtr newObject(JsObjectPtr proto) { return newObjectOf(JsClass::Object, proto ? std::move(proto) : realm().objectProto()); }

JsObjectPtr newArray(std::vector<Variant> items)
{
    JsObjectPtr a = newObjectOf(JsClass::Array, realm().arrayProto());
    a->elements() = std::move(items);
    return a;
}

JsObjectPtr newError(const QString& kind, const QString& message)
{
    Realm& r = realm();
    const JsObjectPtr kindProto = r.errorKindProto(kind);
    JsObjectPtr e = newObjectOf(JsClass::Error, kindProto ? kindProto : r.errorProto());
    e->put(QStringLiteral("message"), Variant(message), Hidden);
    // A kind with its own prototype leaves the name to the prototype chain. An unknown kind falls
    // back to the general error prototype and carries its name itself, so description still shows
    // it before the message.
    if (!kindProto)
        e->put(QStringLiteral("name"), Variant(kind), Hidden);
    return e;
}

std::shared_ptr<JsFunction> newNativeFunction(const QString& name, NativeFn fn, int arity)
{
    auto f = std::make_shared<JsFunction>(realm().functionProto());
    f->native = fn;
    f->arity = arity;
    f->name = name;
    trackObject(f.get());
    return f;
}

std::shared_ptr<JsFunction> newBoundMethod(const Variant& object, const rtti::MemberRef& ref, const QString& name)
{
    auto f = std::make_shared<JsFunction>(realm().functionProto());
    f->boundObject = object;
    f->boundMember = ref;
    f->name = name;
    trackObject(f.get());
    return f;
}

} // namespace vmo::script::js
