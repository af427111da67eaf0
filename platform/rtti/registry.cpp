/*
 * Holds what scripts can see: classes with their members, globals, event types, enums, sets and
 * code templates, all looked up by names folded to lower case. Entries carry the id of the module
 * that was current when they were added, so unregisterModule can withdraw a package in one go.
 * Members and globals are stacked rather than replaced: the newest one is found first, and
 * removing it uncovers the older. Lookups on an object turn its meta object into a chain of
 * ClassInfo, nearest class first, and findMember walks that. Changes to the registered data must
 * end in changed(), whose counter invalidates the cached chains.
 */
#include "platform/rtti/registry.h"

#include "platform/rtti/record_types.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>

namespace vmo::rtti {

namespace {

// Names are ASCII identifiers nearly always: those fold without the Unicode tables.
QString key(const QString& name)
{
    // The copy shares its buffer with name until data() detaches it, so a name already in lower
    // case costs no allocation. "TForm" is detached at its first letter and becomes "tform".
    QString k = name;
    QChar* out = nullptr;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // One character outside ASCII discards the work so far and folds the whole name the
        // Unicode way.
        if (c >= 0x80)
            return name.toLower();
        if (c >= u'A' && c <= u'Z') {
            if (!out)
                out = k.data();
            out[i] = QChar(char16_t(c + (u'a' - u'A')));
        }
    }
    return k;
}

template <class P>
const typename P::element_type* findOwn(const std::vector<P>& list, const QString& name)
{
    // Member look-ups mostly miss (a name is tried along the whole class chain): names of
    // another length are passed over before the costlier comparison that ignores case.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->name.size() == name.size() && (*it)->name.compare(name, Qt::CaseInsensitive) == 0)
            return it->get();
    return nullptr;
}

// Returns how many entries went. The others keep their order, which the newest-first search
// depends on.
template <class P>
int eraseModule(std::vector<P>& list, ModuleId id)
{
    const auto before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [id](const P& p) { return p->module == id; }), list.end());
    return int(before - list.size());
}

// What Registry::entry found last, and by which name (the registry is one per process).
ClassInfo* g_lastEntry = nullptr;
// Compared with case, so another spelling of the same class merely takes the slower way through
// key() and reaches the same entry.
QString g_lastEntryName;

QString shortClassName(const QMetaObject* m)
{
    const QString n = QString::fromLatin1(m->className());
    const int colon = n.lastIndexOf(u':');
    return colon < 0 ? n : n.mid(colon + 1);
}
} // namespace

// Advanced by changed(). A cache stores the number it was filled under and is stale once the two
// differ.
std::atomic<uint64_t> detail::g_registryGeneration { 1 };
std::atomic<uint64_t> detail::g_namesGeneration { 1 };

// Without explicit values an element's position is its value: for names A, B, C, "c" gives 2. With
// values 1, 4, 8 it gives 8. The values list must be empty or as long as names. -1 stands for an
// unknown name.
int EnumInfo::valueOf(const QString& n) const
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].size() == n.size() && names[i].compare(n, Qt::CaseInsensitive) == 0)
            return values.empty() ? i : values[size_t(i)];
    return -1;
}

// When several names share a value the first is returned; a value without a name gives a null
// string.
QString EnumInfo::nameOf(int v) const
{
    for (int i = 0; i < names.size(); ++i)
        if ((values.empty() ? i : values[size_t(i)]) == v)
            return names[i];
    return QString();
}

// These four search from the newest entry back, so a member registered again under the same name
// hides the earlier one, which reappears when the later module is removed. They look at this class
// alone; bases are the caller's business.
const PropertyInfo* ClassInfo::ownProperty(const QString& n) const { return findOwn(properties, n); }
const IndexedPropertyInfo* ClassInfo::ownIndexed(const QString& n) const { return findOwn(indexedProperties, n); }
const MethodInfo* ClassInfo::ownMethod(const QString& n) const { return findOwn(methods, n); }
const EventInfo* ClassInfo::ownEvent(const QString& n) const { return findOwn(events, n); }
const IndexedPropertyInfo* ClassInfo::ownDefaultIndexed() const
{
    for (auto it = indexedProperties.rbegin(); it != indexedProperties.rend(); ++it)
        if ((*it)->isDefault)
            return it->get();
    return nullptr;
}

Registry& Registry::instance()
{
    static Registry r;
    return r;
}

Registry::Registry()
{
    // What the core and the framework register, without growing on the way.
    m_classes.reserve(1024);
    m_globals.reserve(4096);
    // Must stay the first name: it gives the core id 0, the one id that unregisterModule refuses.
    m_modules << QStringLiteral("core");
    // The default resolver looks at direct children, not deeper ones, and takes the first whose
    // object name matches regardless of case.
    m_childResolver = [](QObject* owner, const QString& name) -> QObject* {
        if (!owner)
            return nullptr;
        for (QObject* c : owner->children())
            if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return nullptr;
    };
}

uint64_t Registry::generation() const { return registryGeneration(); }

void Registry::changed()
{
    // Relaxed order makes the increment itself atomic but orders no other memory, so the counter
    // can't serve to hand registry data between threads.
    detail::g_registryGeneration.fetch_add(1, std::memory_order_relaxed);
    noteNamesChanged();
}

// Ids are positions in m_modules. Nothing here removes a name, so a module that is unloaded and
// loaded again gets its old id back.
ModuleId Registry::moduleId(const QString& name)
{
    for (int i = 0; i < m_modules.size(); ++i)
        if (m_modules[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    m_modules << name;
    return ModuleId(m_modules.size() - 1);
}

QString Registry::moduleName(ModuleId id) const { return id >= 0 && id < m_modules.size() ? m_modules[id] : QString(); }

// Finds or creates the entry for a class name. One created by adding a member is a placeholder:
// findClass doesn't report it until registerClass marks it registered. This lets members arrive
// before their class.
ClassInfo& Registry::entry(const QString& name)
{
    // A class binding adds its members one after another under the same name.
    if (g_lastEntry && name == g_lastEntryName)
        return *g_lastEntry;
    // The entry lives on the heap behind a shared pointer, so its address survives rehashing. The
    // cached g_lastEntry and the pointers in m_byMeta rely on that.
    ClassInfoPtr& p = m_classes[key(name)];
    if (!p) {
        p = std::make_shared<ClassInfo>();
        p->name = name;
        // The creator owns the entry for now; registerClass later puts its own module here.
        p->module = m_current;
    }
    g_lastEntry = p.get();
    g_lastEntryName = name;
    return *p;
}

// Registering a known name again updates the entry in place: base, meta object, factory and owner
// are replaced, while the members and the place in classNames stay.
ClassInfo& Registry::registerClass(const QString& name, const QString& baseName, const QMetaObject* meta, Factory factory,
                                   ModuleId module)
{
    const QString k = key(name);
    ClassInfo& c = entry(name);
    c.name = name;
    c.baseName = baseName;
    if (c.baseName.isEmpty() && meta && meta->superClass())
        c.baseName = shortClassName(meta->superClass());
    // Without this the previous meta object would still lead to this entry after it was given
    // another one.
    if (c.meta)
        m_byMeta.remove(c.meta);
    c.meta = meta;
    if (meta)
        m_byMeta.insert(meta, &c);
    c.factory = std::move(factory);
    c.module = mod(module);
    // Guarded so that a repeated registration doesn't list the class twice.
    if (!c.registered)
        m_classOrder.push_back(k);
    c.registered = true;
    // A class is also a global name: scripts write TStringList.Create.
    GlobalEntry g;
    g.kind = GlobalKind::Class;
    g.info = m_classes.value(k);
    g.module = c.module;
    auto& list = m_globals[k];
    // A name has at most one class entry, so the old one goes first. Constants or procedures of
    // the same name stay beneath, hidden by the class pushed last. The class draws no handle from
    // addGlobal; unregisterClass removes it by name.
    list.erase(std::remove_if(list.begin(), list.end(), [](const GlobalEntry& e) { return e.kind == GlobalKind::Class; }),
               list.end());
    list.push_back(g);
    changed();
    return c;
}

void Registry::unregisterClass(const QString& name)
{
    const QString k = key(name);
    auto it = m_classes.find(k);
    if (it == m_classes.end())
        return;
    // Done while the entry still exists, since the meta pointer is read from it.
    if ((*it)->meta)
        m_byMeta.remove((*it)->meta);
    // entry() would otherwise return a freed object the next time this name is used.
    if (g_lastEntry == it->get())
        g_lastEntry = nullptr;
    m_classes.erase(it);
    m_classOrder.erase(std::remove(m_classOrder.begin(), m_classOrder.end(), k), m_classOrder.end());
    auto g = m_globals.find(k);
    if (g != m_globals.end()) {
        // Other kinds of global under the same name survive and become visible again.
        g->erase(std::remove_if(g->begin(), g->end(), [](const GlobalEntry& e) { return e.kind == GlobalKind::Class; }),
                 g->end());
        if (g->empty())
            m_globals.erase(g);
    }
    changed();
}

int Registry::unregisterModule(ModuleId id)
{
    // Core registrations are permanent.
    if (id == 0)
        return 0;
    int removed = 0;
    QStringList goneClasses;
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it) {
        ClassInfo& c = **it;
        if (c.module == id) {
            // Names are collected first because unregisterClass erases from m_classes, which would
            // invalidate the iterator of this loop.
            goneClasses << c.name;
            continue;
        }
        // Reaches members that this module added to classes owned by others.
        removed += eraseModule(c.properties, id) + eraseModule(c.indexedProperties, id) + eraseModule(c.methods, id)
            + eraseModule(c.events, id);
    }
    for (const QString& n : goneClasses) {
        unregisterClass(n);
        // A class counts as one, however many members it had. Its global entry is already gone by
        // the next loop, so it isn't counted twice.
        ++removed;
    }
    for (auto it = m_globals.begin(); it != m_globals.end();) {
        auto& list = it.value();
        const auto before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), [id](const GlobalEntry& e) { return e.module == id; }), list.end());
        removed += int(before - list.size());
        // Drops the name along with its last entry; other code relies on no empty list staying in
        // m_globals.
        it = list.empty() ? m_globals.erase(it) : std::next(it);
    }
    for (auto it = m_eventTypes.begin(); it != m_eventTypes.end();) {
        auto& list = it.value();
        const auto before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), [id](const EventTypePtr& e) { return e->module == id; }),
                   list.end());
        removed += int(before - list.size());
        it = list.empty() ? m_eventTypes.erase(it) : std::next(it);
    }
    // Enums and sets hold one entry per name, so removing one uncovers no earlier definition,
    // unlike globals and event types.
    for (auto it = m_enums.begin(); it != m_enums.end();)
        if (it.value()->module == id) {
            it = m_enums.erase(it);
            ++removed;
        } else {
            ++it;
        }
    for (auto it = m_sets.begin(); it != m_sets.end();)
        if (it.value()->module == id) {
            it = m_sets.erase(it);
            ++removed;
        } else {
            ++it;
        }
    removed += unregisterRecordTypes(id);
    const auto tb = m_templates.size();
    m_templates.erase(std::remove_if(m_templates.begin(), m_templates.end(), [id](const Templates& t) { return t.module == id; }),
                      m_templates.end());
    removed += int(tb - m_templates.size());
    changed();
    return removed;
}

const ClassInfo* Registry::findClass(const QString& name) const
{
    const auto it = m_classes.constFind(key(name));
    return it != m_classes.cend() && (*it)->registered ? it->get() : nullptr;
}

// Gives the entries that apply to a Qt class, most derived first. The reference points into the
// cache and stays good until a call made after a registry change clears it; don't hold it across
// registrations.
const std::vector<const ClassInfo*>& Registry::chain(const QMetaObject* meta) const
{
    const uint64_t gen = registryGeneration();
    if (m_chainCacheGen != gen) {
        m_chainCache.clear();
        m_chainCacheGen = gen;
    }
    auto it = m_chainCache.find(meta);
    if (it != m_chainCache.end())
        return it->second;
    std::vector<const ClassInfo*> out;
    // Skips nulls and repeats: the walk by base names below starts with an entry the meta object
    // walk has already added.
    auto add = [&out](const ClassInfo* c) {
        if (c && std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    };
    for (const QMetaObject* m = meta; m; m = m->superClass()) {
        const ClassInfo* c = m_byMeta.value(m);
        if (!c) {
            const auto ci = m_classes.constFind(key(shortClassName(m)));
            // Falls back to the short name for entries made without a meta object, such as
            // placeholders. An entry bound to a different meta object is rejected, so A::Item
            // doesn't pick up the members of B::Item.
            if (ci != m_classes.cend() && (!(*ci)->meta || (*ci)->meta == m))
                c = ci->get();
        }
        add(c);
    }
    // Registered bases that have no meta object of their own.
    if (!out.empty())
        for (const ClassInfo* c : chain(out.back()))
            add(c);
    // An empty chain is cached as well, so a class unknown to the registry is worked out once per
    // generation.
    return m_chainCache.emplace(meta, std::move(out)).first->second;
}

// Follows base names instead of meta objects and includes placeholders. It ends at an empty or
// unknown base, or at an entry seen before: if A names B as base and B names A, the result is A,
// B. A null class gives an empty chain.
std::vector<const ClassInfo*> Registry::chain(const ClassInfo* cls) const
{
    std::vector<const ClassInfo*> out;
    while (cls && std::find(out.begin(), out.end(), cls) == out.end()) {
        out.push_back(cls);
        if (cls->baseName.isEmpty())
            break;
        const auto it = m_classes.constFind(key(cls->baseName));
        cls = it == m_classes.cend() ? nullptr : it->get();
    }
    return out;
}

// An unregistered subclass is reported as its nearest registered ancestor; placeholders in the
// chain are passed over.
const ClassInfo* Registry::classOf(const QMetaObject* meta) const
{
    for (const ClassInfo* c : chain(meta))
        if (c->registered)
            return c;
    return nullptr;
}

const ClassInfo* Registry::classOf(const QObject* obj) const { return obj ? classOf(obj->metaObject()) : nullptr; }

bool Registry::inherits(const ClassInfo* cls, const QString& ancestor) const
{
    // The class counts as its own ancestor. A base that is named but has no entry isn't in the
    // chain and doesn't match.
    for (const ClassInfo* c : chain(cls))
        if (c->name.compare(ancestor, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList Registry::classNames() const
{
    QStringList out;
    for (const QString& k : m_classOrder)
        out << m_classes.value(k)->name;
    return out;
}

// Appends without looking for duplicates; lookup decides which one counts. A module of 0 or less
// means not given and becomes the current one. The reference returned stays valid when the list
// grows, as the vector holds shared pointers.
PropertyInfo& Registry::addProperty(const QString& cls, PropertyInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    auto p = std::make_shared<PropertyInfo>(std::move(info));
    entry(cls).properties.push_back(p);
    changed();
    return *p;
}

IndexedPropertyInfo& Registry::addIndexedProperty(const QString& cls, IndexedPropertyInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    auto p = std::make_shared<IndexedPropertyInfo>(std::move(info));
    entry(cls).indexedProperties.push_back(p);
    changed();
    return *p;
}

MethodInfo& Registry::addMethod(const QString& cls, MethodInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    auto p = std::make_shared<MethodInfo>(std::move(info));
    entry(cls).methods.push_back(p);
    changed();
    return *p;
}

EventInfo& Registry::addEvent(const QString& cls, EventInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    auto p = std::make_shared<EventInfo>(std::move(info));
    entry(cls).events.push_back(p);
    changed();
    return *p;
}

// The nearest class wins before the kind does: an event in a derived class hides a property of the
// same name in its base. Kinds are ranked by the order below within a single class. No match gives
// a default ClassMember.
ClassMember Registry::findMember(const std::vector<const ClassInfo*>& ch, const QString& name) const
{
    for (const ClassInfo* c : ch) {
        if (const auto* p = c->ownProperty(name))
            return { MemberKind::Property, p };
        if (const auto* p = c->ownIndexed(name))
            return { MemberKind::IndexedProperty, p };
        if (const auto* p = c->ownMethod(name))
            return { MemberKind::Method, p };
        if (const auto* p = c->ownEvent(name))
            return { MemberKind::Event, p };
    }
    return {};
}

const IndexedPropertyInfo* Registry::defaultIndexed(const std::vector<const ClassInfo*>& ch) const
{
    for (const ClassInfo* c : ch)
        if (const auto* p = c->ownDefaultIndexed())
            return p;
    return nullptr;
}

// Goes from the base down, and a redeclared property takes the place of the inherited one. A base
// with Caption, Width and a derived class with Width, Color give Caption, the derived Width,
// Color. Within a class the later entry replaces the earlier, in agreement with ownProperty.
std::vector<const PropertyInfo*> Registry::publishedProperties(const ClassInfo* cls) const
{
    std::vector<const PropertyInfo*> out;
    auto ch = chain(cls);
    for (auto it = ch.rbegin(); it != ch.rend(); ++it)
        for (const auto& p : (*it)->properties) {
            if (!p->published)
                continue;
            auto same = std::find_if(out.begin(), out.end(),
                                     [&](const PropertyInfo* q) { return q->name.compare(p->name, Qt::CaseInsensitive) == 0; });
            if (same != out.end())
                *same = p.get();
            else
                out.push_back(p.get());
        }
    return out;
}

// Built like publishedProperties, without a filter.
std::vector<const EventInfo*> Registry::allEvents(const ClassInfo* cls) const
{
    std::vector<const EventInfo*> out;
    auto ch = chain(cls);
    for (auto it = ch.rbegin(); it != ch.rend(); ++it)
        for (const auto& e : (*it)->events) {
            auto same = std::find_if(out.begin(), out.end(),
                                     [&](const EventInfo* q) { return q->name.compare(e->name, Qt::CaseInsensitive) == 0; });
            if (same != out.end())
                *same = e.get();
            else
                out.push_back(e.get());
        }
    return out;
}

// Starts at the class itself, so a name declared at several levels appears once, in the spelling
// of the most derived class. Unpublished and indexed properties are included.
QStringList Registry::propertyNames(const ClassInfo* cls) const
{
    QStringList out;
    for (const ClassInfo* c : chain(cls)) {
        for (const auto& p : c->properties)
            if (!out.contains(p->name, Qt::CaseInsensitive))
                out << p->name;
        for (const auto& p : c->indexedProperties)
            if (!out.contains(p->name, Qt::CaseInsensitive))
                out << p->name;
    }
    return out;
}

QStringList Registry::methodNames(const ClassInfo* cls) const
{
    QStringList out;
    for (const ClassInfo* c : chain(cls))
        for (const auto& m : c->methods)
            if (!out.contains(m->name, Qt::CaseInsensitive))
                out << m->name;
    return out;
}

void Registry::registerEventType(EventTypeInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    // Taken now because info is moved from on the next line.
    const QString k = key(info.name);
    m_eventTypes[k].push_back(std::make_shared<const EventTypeInfo>(std::move(info)));
    changed();
}

// The newest definition, as a shared pointer: it stays usable for the caller even if its module is
// removed meanwhile.
EventTypePtr Registry::eventType(const QString& name) const
{
    const auto it = m_eventTypes.constFind(key(name));
    return it == m_eventTypes.cend() || it->empty() ? nullptr : it->back();
}

// Stacks the entry on top of its name. If a procedure X gets handle 5 and then a constant X gets
// 9, lookups find the constant; releasing 9 brings the procedure back, while releasing 5 changes
// nothing visible.
int Registry::addGlobal(const QString& name, GlobalEntry e)
{
    e.handle = m_nextHandle++;
    const int handle = e.handle;
    m_globals[key(name)].push_back(std::move(e));
    changed();
    return handle;
}

int Registry::registerProc(ProcInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    // The zero handle is a placeholder that addGlobal overwrites.
    GlobalEntry e { GlobalKind::Procedure, nullptr, info.module, 0 };
    const QString name = info.name;
    e.info = std::make_shared<ProcInfo>(std::move(info));
    return addGlobal(name, std::move(e));
}

int Registry::registerConst(const QString& name, const Variant& value, ModuleId module)
{
    GlobalEntry e { GlobalKind::Constant, nullptr, mod(module), 0 };
    e.info = std::make_shared<ConstInfo>(ConstInfo { name, value, e.module });
    return addGlobal(name, std::move(e));
}

int Registry::registerVar(VarInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    GlobalEntry e { GlobalKind::Variable, nullptr, info.module, 0 };
    const QString name = info.name;
    e.info = std::make_shared<VarInfo>(std::move(info));
    return addGlobal(name, std::move(e));
}

// Stores the enum for findEnum and also as a global type name. The optional constants become
// globals of their own, under the enum's module so that they leave together with it.
void Registry::registerEnum(EnumInfo info, bool valuesAsConstants)
{
    if (info.module <= 0)
        info.module = m_current;
    auto p = std::make_shared<EnumInfo>(std::move(info));
    m_enums.insert(key(p->name), p);
    GlobalEntry e { GlobalKind::EnumType, p, p->module, 0 };
    addGlobal(p->name, e);
    if (valuesAsConstants)
        for (int i = 0; i < p->names.size(); ++i)
            registerConst(p->names[i], Variant(p->values.empty() ? i : p->values[size_t(i)]), p->module);
    changed();
}

// Unlike an enum, a set type isn't added to the globals; it is found through findSet alone.
void Registry::registerSet(SetInfo info)
{
    if (info.module <= 0)
        info.module = m_current;
    const QString k = key(info.name); // before the move below
    m_sets.insert(k, std::make_shared<SetInfo>(std::move(info)));
    changed();
}

bool Registry::unregisterHandle(int handle)
{
    for (auto it = m_globals.begin(); it != m_globals.end(); ++it) {
        auto& list = it.value();
        for (auto e = list.begin(); e != list.end(); ++e)
            if (e->handle == handle) {
                // Erasing invalidates the iterators of both loops, hence the return straight
                // afterwards.
                list.erase(e);
                if (list.empty())
                    m_globals.erase(it);
                changed();
                return true;
            }
    }
    return false;
}

bool Registry::unregisterGlobal(const QString& name)
{
    auto it = m_globals.find(key(name));
    if (it == m_globals.end())
        return false;
    // Removes the newest entry alone. The list has at least one, since names whose list runs empty
    // are erased wherever entries are removed.
    it->pop_back();
    if (it->empty())
        m_globals.erase(it);
    changed();
    return true;
}

const GlobalEntry* Registry::findGlobal(const QString& name) const
{
    const auto it = m_globals.constFind(key(name));
    // Points into the stored list, so use it before the registry next changes.
    return it == m_globals.cend() || it->empty() ? nullptr : &it->back();
}

const EnumInfo* Registry::findEnum(const QString& name) const { return m_enums.value(key(name)).get(); }
const SetInfo* Registry::findSet(const QString& name) const { return m_sets.value(key(name)).get(); }

// Builds a bit mask with bit n set for ordinal n. With an enum A, B, C in positional order, the
// array ["B", 3] gives 2 | 8 = 10.
int Registry::setFromValue(const QString& setName, const Variant& value) const
{
    // Anything but an array is taken as a finished mask, with null as the empty set.
    if (!value.isArray())
        return value.isEmptyOrNull() ? 0 : value.toInt();
    const SetInfo* s = findSet(setName);
    const EnumInfo* e = s ? findEnum(s->enumName) : nullptr;
    int mask = 0;
    for (const Variant& item : value.array().items()) {
        int ord = -1;
        // A string is looked up as an element name if the enum is known. An unknown name yields -1
        // and so fails the range test below.
        if (item.isString() && e)
            ord = e->valueOf(item.rawString());
        else
            ord = item.toInt();
        // The mask has 32 bits, so ordinals 0 to 31 fit.
        if (ord < 0 || ord > 31)
            throw Error(QStringLiteral("Set element out of range"));
        mask |= 1 << ord;
    }
    return mask;
}

QStringList Registry::globalNames() const
{
    QStringList out;
    for (auto it = m_globals.cbegin(); it != m_globals.cend(); ++it)
        if (!it->empty()) {
            // One name per list, that of the visible entry. The info pointer doesn't tell its own
            // type, so kind decides the cast and the two must always be set together. The result
            // follows hash order.
            const GlobalEntry& e = it->back();
            switch (e.kind) {
            case GlobalKind::Procedure: out << static_cast<const ProcInfo*>(e.info.get())->name; break;
            case GlobalKind::Constant: out << static_cast<const ConstInfo*>(e.info.get())->name; break;
            case GlobalKind::Variable: out << static_cast<const VarInfo*>(e.info.get())->name; break;
            case GlobalKind::Class: out << static_cast<const ClassInfo*>(e.info.get())->name; break;
            case GlobalKind::EnumType: out << static_cast<const EnumInfo*>(e.info.get())->name; break;
            case GlobalKind::None: break;
            }
        }
    return out;
}

void Registry::registerTemplates(const QString& language, TemplatesFiller filler, ModuleId module)
{
    m_templates.push_back(Templates { language, std::move(filler), mod(module) });
    changed();
}

std::vector<CodeTemplate> Registry::templates(const QString& language) const
{
    std::vector<CodeTemplate> out;
    for (const Templates& t : m_templates)
        if (t.language.compare(language, Qt::CaseInsensitive) == 0 && t.filler)
            t.filler(out);
    return out;
}

void Registry::setChildResolver(ChildResolver r)
{
    m_childResolver = std::move(r);
    // Bumps the names counter alone: class chains don't depend on the resolver, so their cache can
    // stay.
    noteNamesChanged();
}

QObject* Registry::resolveChild(QObject* owner, const QString& name) const
{
    return m_childResolver ? m_childResolver(owner, name) : nullptr;
}

// Tags registrations made during its lifetime with the named module. The previous module is
// remembered and put back at the end, so scopes may nest but must close in reverse order.
ModuleScope::ModuleScope(const QString& module)
    : m_id(Registry::instance().moduleId(module)), m_previous(Registry::instance().currentModule())
{
    Registry::instance().setCurrentModule(m_id);
}

ModuleScope::~ModuleScope() { Registry::instance().setCurrentModule(m_previous); }

// Fits a script value to a declared type. Several cases return a value that already has the right
// kind as it is and convert the rest.
Variant coerce(const Variant& v, const TypeRef& type)
{
    try {
        switch (type.kind) {
        case TypeKind::Void:
        case TypeKind::Variant:
        case TypeKind::Method: return v;
        case TypeKind::Integer:
        case TypeKind::Enum: return v.kind() == Variant::Kind::Integer ? v : Variant(v.toInt());
        case TypeKind::Set:
            // Arrays need the set's name to look up its element names; other values are converted
            // straight to a mask.
            return v.isArray() ? Variant(Registry::instance().setFromValue(type.name, v)) : Variant(v.toInt());
        case TypeKind::Int64: return Variant(v.toInt64());
        case TypeKind::Double: return v.kind() == Variant::Kind::Double ? v : Variant(v.toDouble());
        case TypeKind::Currency: return Variant(v.toCurrency());
        case TypeKind::Boolean: return v.kind() == Variant::Kind::Boolean ? v : Variant(v.toBool());
        case TypeKind::String: return v.isString() ? v : Variant(v.toString());
        case TypeKind::Char: {
            // A number is taken as a character code, so 65 gives "A"; text is cut to its first
            // character, and empty text stays empty.
            const QString s = v.isNumeric() ? QString(QChar(v.toInt())) : v.toString();
            return Variant(s.isEmpty() ? QString() : s.left(1));
        }
        case TypeKind::DateTime: return v.kind() == Variant::Kind::Date ? v : Variant::fromDate(v.toDate());
        case TypeKind::Object:
            if (v.isEmptyOrNull() || v.isObject())
                return v;
            // Integer 0 is accepted as nil and becomes a null object; other numbers raise.
            if (v.kind() == Variant::Kind::Integer && v.rawInt() == 0)
                return Variant(ObjectPtr());
            throw Error(QStringLiteral("Object expected"));
        }
    } catch (const VariantError& e) {
        // Rethrown as the script's own error type, under the class name EVariantError.
        throw Error(QString::fromStdString(e.what()), QStringLiteral("EVariantError"));
    }
    // Reached only by a kind without a case above; the value passes unchanged.
    return v;
}

} // namespace vmo::rtti
