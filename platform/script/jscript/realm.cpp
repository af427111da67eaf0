// The built-in objects of each running module, copied from the thread's template a part
// at a time (see Realm). Values that reach the language outside any JavaScript module
// (natives run for other languages, the fuzzers) use a copy of the thread's own.
#include "platform/script/jscript/frontend.h"
#include "platform/script/jscript/library.h"
#include "platform/script/jscript/runtime.h"

namespace vmo::script::js {

namespace {

const char* const builtinGlobalNames[] = { "Object", "Function", "Array", "String", "Number", "Boolean", "Math", "RegExp", "Error",
                                           "TypeError", "RangeError", "SyntaxError", "ReferenceError", "EvalError", "URIError",
                                           "Date", "JSON", "parseInt", "parseFloat", "isNaN", "isFinite", "encodeURIComponent",
                                           "encodeURI", "decodeURIComponent", "decodeURI", "NaN", "Infinity", "undefined" };

// The template while the library builds it: what realm() answers meanwhile.
thread_local Realm* t_building = nullptr;

} // namespace

// What a copy of the template is made of: its objects in parts that are copied together
// (part 0: Object and Function with their prototypes; then each other prototype, error
// kind and global with whatever only it reaches), and per object where its references lead.
struct RealmPlan {
    struct Entry {
        JsObject* original;
        int part = 0;
        int proto = -1;            // index of the prototype; -1: none
        std::vector<int> slotRefs;    // per property: index of the object it holds; -1: the value itself
        std::vector<int> elementRefs;
    };
    std::vector<Entry> objects;
    std::vector<std::vector<int>> parts;
    int protos[Realm::ProtoCount] = {};
    QHash<QString, int> errorKinds;
    std::vector<int> globals; // index of the object; -1: a plain value
    const Realm* source;

    explicit RealmPlan(Realm& t) : source(&t)
    {
        for (int p = 0; p < Realm::ProtoCount; ++p)
            if (p <= Realm::FunctionProto)
                add(t.m_protos[p].get(), 0);
        for (int p = 0; p < Realm::ProtoCount; ++p)
            protos[p] = add(t.m_protos[p].get(), newPart());
        for (auto it = t.m_errorKinds.cbegin(); it != t.m_errorKinds.cend(); ++it)
            errorKinds.insert(it.key(), add(it.value().get(), newPart()));
        for (const Variant& v : t.m_globals)
            globals.push_back(jsObjectOf(v) ? add(jsObjectOf(v), newPart()) : -1);
        for (Entry& e : objects) {
            e.proto = e.original->m_proto ? m_index.value(e.original->m_proto.get()) : -1;
            for (const Variant& v : e.original->m_slots)
                e.slotRefs.push_back(jsObjectOf(v) ? m_index.value(jsObjectOf(v)) : -1);
            for (const Variant& v : e.original->m_elements)
                e.elementRefs.push_back(jsObjectOf(v) ? m_index.value(jsObjectOf(v)) : -1);
        }
        while (!parts.empty() && parts.back().empty())
            parts.pop_back();
    }

private:
    int newPart()
    {
        if (parts.empty() || !parts.back().empty())
            parts.emplace_back();
        return int(parts.size()) - 1;
    }

    // The object and what it reaches that no earlier part holds go to `part`.
    int add(JsObject* o, int part)
    {
        if (const auto it = m_index.constFind(o); it != m_index.cend())
            return *it;
        const int i = int(objects.size());
        m_index.insert(o, i);
        objects.push_back(Entry { o, part, -1, {}, {} });
        if (parts.size() <= size_t(part))
            parts.resize(size_t(part) + 1);
        parts[size_t(part)].push_back(i);
        if (o->m_proto)
            add(o->m_proto.get(), part);
        for (const Variant& v : o->m_slots)
            if (JsObject* r = jsObjectOf(v))
                add(r, part);
        for (const Variant& v : o->m_elements)
            if (JsObject* r = jsObjectOf(v))
                add(r, part);
        return i;
    }

    QHash<const JsObject*, int> m_index;
};

Realm::Realm(std::shared_ptr<const RealmPlan> plan) : m_plan(std::move(plan))
{
    m_copies.resize(m_plan->objects.size());
    m_partsCopied.resize(m_plan->parts.size());
    m_globals = m_plan->source->m_globals; // plain values as they are; objects when first read
    for (size_t i = 0; i < m_globals.size(); ++i)
        if (m_plan->globals[i] >= 0)
            m_globals[i] = Variant();
}

Realm::~Realm()
{
    // The built-ins refer to each other (a prototype and its constructor) and may hold what
    // a script stored on them: emptied first, so that they go with the realm.
    std::vector<Variant> trash;
    for (const JsObjectPtr& o : m_copies)
        if (o)
            o->releaseContents(trash);
}

const JsObjectPtr& Realm::copyOf(int index)
{
    if (!m_copies[size_t(index)])
        copyPart(m_plan->objects[size_t(index)].part);
    return m_copies[size_t(index)];
}

void Realm::copyPart(int part)
{
    if (m_partsCopied[size_t(part)])
        return;
    m_partsCopied[size_t(part)] = true;
    const std::vector<int>& members = m_plan->parts[size_t(part)];
    // Every object of the part first, so that references within it can be filled.
    for (int i : members) {
        const JsObject* o = m_plan->objects[size_t(i)].original;
        JsObjectPtr copy;
        if (o->cls() == JsClass::Function) {
            const auto* f = static_cast<const JsFunction*>(o);
            auto c = std::make_shared<JsFunction>(nullptr);
            c->native = f->native;
            c->arity = f->arity;
            c->name = f->name;
            copy = std::move(c);
        } else {
            copy = std::make_shared<JsObject>(o->cls(), nullptr);
        }
        m_copies[size_t(i)] = std::move(copy);
    }
    for (int i : members) {
        const RealmPlan::Entry& e = m_plan->objects[size_t(i)];
        JsObject& from = *e.original;
        JsObject& to = *m_copies[size_t(i)];
        if (e.proto >= 0)
            to.m_proto = copyOf(e.proto);
        // Shapes are shared; one that changes in place (a dictionary) belongs to its object.
        to.m_shape = from.m_shape->dictionary ? std::make_shared<Shape>(*from.m_shape) : from.m_shape;
        to.m_childRoot = from.childRoot();
        to.m_slots.reserve(from.m_slots.size());
        for (size_t k = 0; k < from.m_slots.size(); ++k)
            to.m_slots.push_back(e.slotRefs[k] >= 0 ? Variant(ObjectPtr(copyOf(e.slotRefs[k]))) : from.m_slots[k]);
        to.m_elements.reserve(from.m_elements.size());
        for (size_t k = 0; k < from.m_elements.size(); ++k)
            to.m_elements.push_back(e.elementRefs[k] >= 0 ? Variant(ObjectPtr(copyOf(e.elementRefs[k]))) : from.m_elements[k]);
        to.m_primitive = from.m_primitive;
        to.regexp = from.regexp;
    }
}

const JsObjectPtr& Realm::copyProto(Proto p) { return m_protos[p] = copyOf(m_plan->protos[p]); }

const Variant& Realm::copyGlobal(int i)
{
    const int object = m_plan->globals[size_t(i)];
    if (object >= 0)
        m_globals[size_t(i)] = Variant(ObjectPtr(copyOf(object)));
    return m_globals[size_t(i)];
}

JsObjectPtr Realm::errorKindProto(const QString& kind)
{
    if (const auto it = m_errorKinds.constFind(kind); it != m_errorKinds.cend())
        return *it;
    if (!m_plan)
        return nullptr;
    const auto it = m_plan->errorKinds.constFind(kind);
    if (it == m_plan->errorKinds.cend())
        return nullptr;
    const JsObjectPtr& p = copyOf(*it);
    m_errorKinds.insert(kind, p);
    return p;
}

void Realm::setGlobal(const char* name, Variant value)
{
    const int i = builtinGlobalIndex(QString::fromLatin1(name));
    Q_ASSERT(i >= 0);
    m_globals.resize(size_t(builtinGlobalCount()));
    m_globals[size_t(i)] = std::move(value);
}

namespace {

// What the thread keeps: the template, built once and never seen by a script, with the plan
// every realm is copied by, and the thread's own realm. All of it goes when the thread ends
// (values of other languages may hold the thread's realm's objects until then).
struct ThreadBuiltins {
    std::unique_ptr<Realm> templateRealm;
    std::shared_ptr<const RealmPlan> plan;
    std::unique_ptr<Realm> own;

    ~ThreadBuiltins()
    {
        own.reset();
        // The template's objects refer to each other: emptied so that they go.
        std::vector<Variant> trash;
        if (plan)
            for (const RealmPlan::Entry& e : plan->objects)
                e.original->releaseContents(trash);
    }
};
thread_local ThreadBuiltins t_builtins;

const std::shared_ptr<const RealmPlan>& templatePlan()
{
    ThreadBuiltins& b = t_builtins;
    if (!b.plan) {
        b.templateRealm = std::make_unique<Realm>();
        t_building = b.templateRealm.get();
        buildBuiltins(b.templateRealm.get());
        t_building = nullptr;
        b.plan = std::make_shared<const RealmPlan>(*b.templateRealm);
    }
    return b.plan;
}

Realm& threadRealm()
{
    ThreadBuiltins& b = t_builtins;
    if (!b.own)
        b.own = std::make_unique<Realm>(templatePlan());
    return *b.own;
}

} // namespace

int builtinGlobalIndex(const QString& name)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (const char* n : builtinGlobalNames)
            h.insert(QString::fromLatin1(n), int(h.size()));
        return h;
    }();
    return index.value(name, -1);
}

int builtinGlobalCount() { return int(std::size(builtinGlobalNames)); }

bool builtinConstant(const QString& name, Variant& value)
{
    if (name == QLatin1String("undefined"))
        value = Variant();
    else if (name == QLatin1String("NaN"))
        value = Variant(double(NAN));
    else if (name == QLatin1String("Infinity"))
        value = Variant(double(INFINITY));
    else
        return false;
    return true;
}

ScriptState* scriptStateOf(ScriptModule& m)
{
    auto& state = m.languageState();
    if (state)
        return static_cast<ScriptState*>(state.get()); // only this language keeps a state
    if (!isJavaScript(*m.program()))
        return nullptr;
    state = std::make_unique<ScriptState>();
    return static_cast<ScriptState*>(state.get());
}

Heap* currentHeap()
{
    if (t_building)
        return nullptr; // the template belongs to no module
    Frame* f = Engine::current().top;
    if (!f || !f->module)
        return nullptr;
    ScriptState* s = scriptStateOf(*f->module);
    return s ? &s->heap : nullptr;
}

void trackObject(JsObject* o)
{
    if (Heap* h = currentHeap())
        h->add(o);
}

Realm& realmOfSlow(ScriptModule* m)
{
    // While the template is built no module has a realm yet: the fast paths never answer.
    if (t_building)
        return *t_building;
    ScriptState* s = m ? scriptStateOf(*m) : nullptr;
    if (!s)
        return threadRealm();
    if (!s->realm)
        s->realm = std::make_unique<Realm>(templatePlan());
    return *s->realm;
}

} // namespace vmo::script::js
