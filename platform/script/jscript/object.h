#pragma once
// JavaScript objects on the shared value model: an object is an rtti::Dispatch (so every
// language and the debugger reach its properties), with a prototype, properties laid out
// by shared shapes (so member nodes cache a slot per shape), dense elements for arrays,
// and a primitive value for the wrappers, dates and regular expressions.
//
// Values: undefined is Empty, null is Null, numbers are Integer (when the value fits) or
// Double, text is String, objects are Object.
//
// Objects count references; the objects a running script made are listed in its module's
// heap, which empties them when the module goes so that reference cycles are released.

#include "platform/rtti/dispatch.h"
#include "platform/script/jscript/elements.h"
#include "platform/script/module.h"

#include <QHash>

#include <memory>
#include <vector>

class QRegularExpression;

namespace vmo::script::js {

class JsObject;
class JsFunction;
using JsObjectPtr = std::shared_ptr<JsObject>;

enum class JsClass : uint8_t { Object, Array, Function, Error, Date, RegExp, String, Number, Boolean, Arguments, Reference };

// Property flags.
enum : uint8_t {
    Hidden = 1,    // not enumerable (built-in methods, lastIndex, ...)
    Permanent = 2, // not configurable: delete leaves it (Math.PI, a constructor's prototype, ...)
};

// The names and order of an object's own properties. Objects made alike share one; a
// dictionary shape belongs to one object and changes in place (never cached).
struct Shape {
    uint64_t id = 0;
    bool dictionary = false;
    std::vector<QString> keys;
    std::vector<uint8_t> flags;
    QHash<QString, int> index; // built when there are many keys
    QHash<QString, std::weak_ptr<Shape>> transitions;

    int find(const QString& key) const
    {
        if (!index.isEmpty())
            return index.value(key, -1);
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return int(i);
        return -1;
    }
};
using ShapePtr = std::shared_ptr<Shape>;

// A variable shared by a function and the closures made inside it.
struct Cell : public vmo::Object {
    Variant value;
    QString className() const override { return QStringLiteral("Cell"); }
};
using CellPtr = std::shared_ptr<Cell>;

class Heap;

class JsObject : public rtti::Dispatch {
public:
    JsObject(JsClass cls, JsObjectPtr proto);
    ~JsObject() override;

    JsClass cls() const { return m_cls; }
    const JsObjectPtr& proto() const { return m_proto; }
    const ShapePtr& shape() const { return m_shape; }
    std::vector<Variant>& slotValues() { return m_slots; }
    ElementVector& elements() { return m_elements; }
    const ElementVector& elements() const { return m_elements; }
    Variant& primitive() { return m_primitive; }
    const Variant& primitive() const { return m_primitive; }
    bool isArray() const { return m_cls == JsClass::Array || m_cls == JsClass::Arguments; }

    // Own properties (not elements).
    int findOwn(const QString& key) const { return m_shape->find(key); }
    // The property along the prototype chain; null when none. Elements and length are not
    // properties here (see getMember).
    const Variant* findProperty(const QString& key) const;
    // Adds or replaces an own property with these flags.
    void put(const QString& key, Variant value, uint8_t flags = 0);
    // Assignment: an own property keeps its flags, a new one is plain.
    void setOwn(const QString& key, Variant value);
    // The flags of an own property; -1 when there is none.
    int ownFlags(const QString& key) const
    {
        const int i = m_shape->find(key);
        return i < 0 ? -1 : m_shape->flags[size_t(i)];
    }
    bool remove(const QString& key);
    bool hasOwn(const QString& key) const;
    // Own enumerable keys in order: elements first for arrays, then properties.
    QStringList ownKeys(bool includeHidden = false) const;

    // The shape that objects with this one as prototype start from.
    const ShapePtr& childRoot();

    // Breaks reference cycles: moves everything this object holds into trash.
    virtual void releaseContents(std::vector<Variant>& trash);

    // Dispatch: other languages and the debugger see the properties by name.
    QString className() const override;
    bool lookup(const QString& name, rtti::MemberRef& ref) override;
    Variant get(const rtti::MemberRef& ref, rtti::CallArgs& args) override;
    void set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value) override;
    Variant call(const rtti::MemberRef& ref, rtti::CallArgs& args) override;
    bool defaultMember(rtti::MemberRef& ref) override;
    // Every script object answers a name alike (the member reference carries the name), so
    // one key serves all of them.
    const void* shapeKey() const override { return &s_key; }
    static const int s_key;
    std::vector<rtti::MemberDescription> members() const override;
    QString description() const override;

    // Heap list links.
    Heap* heap = nullptr;
    JsObject* prevInHeap = nullptr;
    JsObject* nextInHeap = nullptr;

    // RegExp: the compiled expression.
    std::shared_ptr<const QRegularExpression> regexp;

protected:
    friend class Realm; // the built-ins of a module are copies of the thread's (realm.cpp)
    friend struct RealmPlan;
    void add(const QString& key, Variant value, uint8_t flags); // a property it does not have
    void toDictionary();
    JsClass m_cls;
    JsObjectPtr m_proto;
    ShapePtr m_shape;
    ShapePtr m_childRoot;
    std::vector<Variant> m_slots;
    ElementVector m_elements;
    Variant m_primitive;
};

struct FunctionInfo;

// Arguments of a native function.
struct NativeCall {
    Variant thisValue;
    const Variant* argv = nullptr;
    int argc = 0;
    bool isNew = false;
    JsFunction* callee = nullptr;
    const Variant& arg(int i) const
    {
        static const Variant undefined;
        return i < argc ? argv[i] : undefined;
    }
};
using NativeFn = Variant (*)(NativeCall& call);

class JsFunction : public JsObject {
public:
    explicit JsFunction(JsObjectPtr proto) : JsObject(JsClass::Function, std::move(proto)) { }

    // Script functions.
    const FunctionInfo* info = nullptr;
    std::vector<CellPtr> captured;
    std::weak_ptr<ScriptModule> module;
    // Native functions.
    NativeFn native = nullptr;
    int arity = 0;
    QString name;
    // Native objects' methods as values: the object and the member.
    Variant boundObject;
    rtti::MemberRef boundMember;
    // Function.prototype.bind.
    Variant boundTarget, boundThis;
    std::vector<Variant> boundArgs;

    // The prototype property, made on first use for script functions.
    JsObjectPtr prototypeObject();
    void releaseContents(std::vector<Variant>& trash) override;
};

// The objects a running module made; emptied when the module goes.
class Heap {
public:
    Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    ~Heap();
    void add(JsObject* o);
    void removeObject(JsObject* o);

private:
    JsObject* m_head = nullptr;
};

// ---- the built-in objects

// The globals every script starts with (Object, Array, Math, JSON, parseInt, NaN, ...), by
// their place in Realm::globals; -1 when the name is none of them.
int builtinGlobalIndex(const QString& name);
int builtinGlobalCount();
// The globals that are constants (undefined, NaN, Infinity) and their values.
bool builtinConstant(const QString& name, Variant& value);

struct RealmPlan;

// The built-in objects of a module. The thread builds them once as a template that no
// script sees; a module's realm is a copy of it, made a part at a time when first needed
// (a script that never touches Date gets no Date). Copies share the template's shapes.
class Realm {
public:
    enum Proto : uint8_t { ObjectProto, FunctionProto, ArrayProto, StringProto, NumberProto, BooleanProto, DateProto, RegExpProto,
                           ErrorProto, ProtoCount };

    Realm() = default; // the template: the library fills it (buildBuiltins)
    explicit Realm(std::shared_ptr<const RealmPlan> plan); // a copy of the template
    ~Realm();
    Realm(const Realm&) = delete;
    Realm& operator=(const Realm&) = delete;

    const JsObjectPtr& proto(Proto p)
    {
        const JsObjectPtr& o = m_protos[p];
        return o || !m_plan ? o : copyProto(p);
    }
    const JsObjectPtr& objectProto() { return proto(ObjectProto); }
    const JsObjectPtr& functionProto() { return proto(FunctionProto); }
    const JsObjectPtr& arrayProto() { return proto(ArrayProto); }
    const JsObjectPtr& stringProto() { return proto(StringProto); }
    const JsObjectPtr& numberProto() { return proto(NumberProto); }
    const JsObjectPtr& booleanProto() { return proto(BooleanProto); }
    const JsObjectPtr& dateProto() { return proto(DateProto); }
    const JsObjectPtr& regexpProto() { return proto(RegExpProto); }
    const JsObjectPtr& errorProto() { return proto(ErrorProto); }
    // The prototype of an error kind ("TypeError"); null when the language has no such kind.
    JsObjectPtr errorKindProto(const QString& kind);
    // A global by builtinGlobalIndex.
    const Variant& global(int i)
    {
        const Variant& v = m_globals[size_t(i)];
        return !v.isEmpty() || !m_plan ? v : copyGlobal(i);
    }

    // Filling the template.
    void setProto(Proto p, JsObjectPtr o) { m_protos[p] = std::move(o); }
    void setErrorKindProto(const QString& kind, JsObjectPtr o) { m_errorKinds.insert(kind, std::move(o)); }
    void setGlobal(const char* name, Variant value);

private:
    friend struct RealmPlan;
    const JsObjectPtr& copyProto(Proto p);
    const Variant& copyGlobal(int i);
    const JsObjectPtr& copyOf(int index);
    void copyPart(int part);

    JsObjectPtr m_protos[ProtoCount];
    QHash<QString, JsObjectPtr> m_errorKinds;
    std::vector<Variant> m_globals;
    // A copy: what to copy, and the copies made so far (by their index in the plan).
    std::shared_ptr<const RealmPlan> m_plan;
    std::vector<JsObjectPtr> m_copies;
    std::vector<bool> m_partsCopied;
};

// What a running JavaScript module keeps: its own built-in objects, made when it first
// needs them (nothing one script stores on them is seen by another), and the objects it
// made, whose reference cycles are broken when the module goes.
struct ScriptState : ScriptModule::LanguageState {
    std::unique_ptr<Realm> realm; // emptied after the heap has emptied the script's objects
    Heap heap;
};
// The state of a JavaScript module (made on first use); null for modules of other languages.
ScriptState* scriptStateOf(ScriptModule& m);

// Makes the realm of a JavaScript module; for other modules (or none) the thread's own.
Realm& realmOfSlow(ScriptModule* m);

// The built-ins of a module. A module's state is this language's alone.
inline Realm& realmOf(ScriptModule& m)
{
    if (auto* s = static_cast<ScriptState*>(m.languageState().get()); s && s->realm)
        return *s->realm;
    return realmOfSlow(&m);
}

// The built-ins of the running script: those of the module of the innermost frame, or the
// thread's own when no JavaScript module runs there (values reached from other languages,
// the fuzzers); the latter live as long as the thread.
inline Realm& realm()
{
    const Frame* f = Engine::current().top;
    return f && f->module ? realmOf(*f->module) : realmOfSlow(nullptr);
}

// Lists an object made without newObject & co. in the heap of the running module.
void trackObject(JsObject* o);
// New objects, listed in the heap of the running module.
JsObjectPtr newObject(JsObjectPtr proto = nullptr); // null: Object.prototype
JsObjectPtr newObjectOf(JsClass cls, JsObjectPtr proto);
JsObjectPtr newArray(std::vector<Variant> items = {});
JsObjectPtr newError(const QString& kind, const QString& message);
std::shared_ptr<JsFunction> newNativeFunction(const QString& name, NativeFn fn, int arity);
// A method of a native object as a function value.
std::shared_ptr<JsFunction> newBoundMethod(const Variant& object, const rtti::MemberRef& ref, const QString& name);

// Script objects are the one class of marked Dispatch objects: told apart by the protocol
// word, without a virtual call.
inline JsObject* jsObjectOf(const Variant& v)
{
    if (!v.isObject())
        return nullptr;
    vmo::Object* o = v.rawObject();
    return o && o->protocol() == rtti::Dispatch::MarkedProtocol ? static_cast<JsObject*>(static_cast<rtti::Dispatch*>(o)) : nullptr;
}

inline JsFunction* jsFunctionOf(const Variant& v)
{
    JsObject* o = jsObjectOf(v);
    return o && o->cls() == JsClass::Function ? static_cast<JsFunction*>(o) : nullptr;
}

} // namespace vmo::script::js
