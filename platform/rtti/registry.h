#pragma once
// The class registry: every class, member, routine, constant and variable that scripts,
// form streams, the object inspector and the member lists can see. Entries carry the
// module (package) that registered them; unregisterModule removes exactly those entries
// and uncovers whatever an earlier registration of the same name held.
//
// Names are looked up ignoring case. The registry lives on the GUI thread. Every change
// bumps registryGeneration(), which callers use to invalidate cached lookups.
//
// binding.h has the typed builder that turns a class binding into a short table;
// registration.h has the classic registration routine names over this interface.

#include "platform/rtti/dispatch.h"
#include "platform/rtti/types.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <unordered_map>
#include <memory>
#include <vector>

class QObject;
struct QMetaObject;

namespace vmo::rtti {

using ModuleId = int; // 0: the core, registered for the life of the process

using PropGetter = std::function<Variant(QObject* self)>;
using PropSetter = std::function<void(QObject* self, const Variant& value)>;
using IndexedGetter = std::function<Variant(QObject* self, CallArgs& index)>;
using IndexedSetter = std::function<void(QObject* self, CallArgs& index, const Variant& value)>;
using MethodFn = std::function<Variant(QObject* self, CallArgs& args)>;
using ProcFn = std::function<Variant(CallArgs& args)>;
using Factory = std::function<QObject*(QObject* owner, CallArgs& args)>;
// A handler bound to an event: arguments in the event type's order; by-reference ones
// are written back with CallArgs::writeBack.
using EventHandler = std::function<void(CallArgs& args)>;
// Installs a handler on an object's event; an empty handler clears it.
using EventSetter = std::function<void(QObject* self, EventHandler handler)>;

struct PropertyInfo {
    QString name;
    TypeRef type;
    PropGetter get;             // empty: write-only
    PropSetter set;             // empty: read-only
    Variant defaultValue;       // written to a form stream only when different
    bool hasDefault = false;
    std::function<bool(QObject*)> stored; // empty: stored when not default
    bool published = true;      // false: scripts only (not streamed, not in the inspector)
    ModuleId module = 0;
};

struct IndexedPropertyInfo {
    QString name;
    std::vector<TypeRef> indexTypes;
    TypeRef type;
    IndexedGetter get;
    IndexedSetter set;
    bool isDefault = false;     // Obj[i] means Obj.Name[i]
    ModuleId module = 0;
};

struct EventTypeInfo {
    QString name;               // "TNotifyEvent"
    ParamList params;           // names, types, by-reference flags
    TypeRef result;             // Void for procedures of object
    ModuleId module = 0;
};
using EventTypePtr = std::shared_ptr<const EventTypeInfo>;

struct EventInfo {
    QString name;               // "OnClick"
    QString typeName;           // resolved through Registry::eventType
    EventSetter set;
    ModuleId module = 0;
};

struct MethodInfo {
    QString name;
    ParamList params;
    TypeRef result;             // Void: a procedure
    MethodFn fn;
    bool isClassMethod = false; // called on the class reference, self is null
    bool convertsItself = false; // fn converts its arguments (typed bindings): no coercion first
    int minArgs = -1;           // -1: all parameters required; fewer are filled with Empty
    bool variadic = false;      // any number of arguments beyond params
    ModuleId module = 0;
};

struct ProcInfo {
    QString name;
    ParamList params;
    TypeRef result;
    ProcFn fn;
    int minArgs = -1;
    bool variadic = false;      // any number of arguments beyond params
    ModuleId module = 0;
};

struct ConstInfo {
    QString name;
    Variant value;
    ModuleId module = 0;
};

struct VarInfo {
    QString name;
    std::function<Variant()> get;
    std::function<void(const Variant&)> set; // empty: read-only
    ModuleId module = 0;
};

struct EnumInfo {
    QString name;
    QStringList names;          // values 0..n-1 unless `values` says otherwise
    std::vector<int> values;
    ModuleId module = 0;
    int valueOf(const QString& n) const; // -1 when unknown (ignoring case)
    QString nameOf(int v) const;
};

struct SetInfo {
    QString name;
    QString enumName;
    ModuleId module = 0;
};

struct CodeTemplate {
    QString name;
    QString description;
    QString text;               // "|" marks the caret
};
using TemplatesFiller = std::function<void(std::vector<CodeTemplate>&)>;

class ClassInfo;
using ClassInfoPtr = std::shared_ptr<ClassInfo>;

class ClassInfo {
public:
    QString name;
    QString baseName;
    const QMetaObject* meta = nullptr;
    Factory factory;                 // empty: scripts cannot construct it
    ModuleId module = 0;
    bool registered = false;         // false: only members were registered under this name

    std::vector<std::shared_ptr<PropertyInfo>> properties;
    std::vector<std::shared_ptr<IndexedPropertyInfo>> indexedProperties;
    std::vector<std::shared_ptr<MethodInfo>> methods;
    std::vector<std::shared_ptr<EventInfo>> events;

    // Own members by case-folded name (last registration wins).
    const PropertyInfo* ownProperty(const QString& name) const;
    const IndexedPropertyInfo* ownIndexed(const QString& name) const;
    const MethodInfo* ownMethod(const QString& name) const;
    const EventInfo* ownEvent(const QString& name) const;
    const IndexedPropertyInfo* ownDefaultIndexed() const;
};

// One resolved member of a class chain.
struct ClassMember {
    MemberKind kind = MemberKind::None;
    const void* info = nullptr;
};

enum class GlobalKind : uint8_t { None, Procedure, Constant, Variable, Class, EnumType };

struct GlobalEntry {
    GlobalKind kind = GlobalKind::None;
    std::shared_ptr<const void> info; // ProcInfo, ConstInfo, VarInfo, ClassInfo, EnumInfo
    ModuleId module = 0;
    int handle = 0;
};

class Registry {
public:
    static Registry& instance();

    // Modules: a name per package; 0 is the core.
    ModuleId moduleId(const QString& name);
    QString moduleName(ModuleId id) const;
    // The module that registrations made without an explicit module are tagged with.
    ModuleId currentModule() const { return m_current; }
    void setCurrentModule(ModuleId id) { m_current = id; }
    // Removes every entry the module registered. Returns the number of entries removed.
    int unregisterModule(ModuleId id);

    // Classes. Registering a class whose name exists replaces its class-level data and
    // keeps the members.
    ClassInfo& registerClass(const QString& name, const QString& baseName, const QMetaObject* meta, Factory factory,
                             ModuleId module = -1);
    void unregisterClass(const QString& name);
    // A registered class by name (null when unknown or only members exist).
    const ClassInfo* findClass(const QString& name) const;
    // The registered class of a native object's type (nearest registered ancestor).
    const ClassInfo* classOf(const QMetaObject* meta) const;
    const ClassInfo* classOf(const QObject* obj) const;
    // From the given class to its root, each once; includes member-only entries of the
    // meta chain. Cached per generation.
    const std::vector<const ClassInfo*>& chain(const QMetaObject* meta) const;
    std::vector<const ClassInfo*> chain(const ClassInfo* cls) const;
    bool inherits(const ClassInfo* cls, const QString& ancestor) const;
    QStringList classNames() const; // registered classes, in registration order

    // Members (the class entry is created on demand, so members may come first).
    PropertyInfo& addProperty(const QString& cls, PropertyInfo info);
    IndexedPropertyInfo& addIndexedProperty(const QString& cls, IndexedPropertyInfo info);
    MethodInfo& addMethod(const QString& cls, MethodInfo info);
    EventInfo& addEvent(const QString& cls, EventInfo info);
    // The member of a class chain by name: first found from the most derived class.
    ClassMember findMember(const std::vector<const ClassInfo*>& chain, const QString& name) const;
    const IndexedPropertyInfo* defaultIndexed(const std::vector<const ClassInfo*>& chain) const;
    // Published properties of the chain, base first, each name once (the most derived wins).
    std::vector<const PropertyInfo*> publishedProperties(const ClassInfo* cls) const;
    std::vector<const EventInfo*> allEvents(const ClassInfo* cls) const;
    QStringList propertyNames(const ClassInfo* cls) const;
    QStringList methodNames(const ClassInfo* cls) const;

    // Event types.
    void registerEventType(EventTypeInfo info);
    EventTypePtr eventType(const QString& name) const;

    // Globals: procedures, constants, variables, enumerations, sets.
    int registerProc(ProcInfo info);
    int registerConst(const QString& name, const Variant& value, ModuleId module = -1);
    int registerVar(VarInfo info);
    void registerEnum(EnumInfo info, bool valuesAsConstants = true);
    void registerSet(SetInfo info);
    bool unregisterHandle(int handle);
    bool unregisterGlobal(const QString& name); // the newest entry of that name
    const GlobalEntry* findGlobal(const QString& name) const;
    const EnumInfo* findEnum(const QString& name) const;
    const SetInfo* findSet(const QString& name) const;
    // A set value (integer bit mask) from a list of enumeration names or ordinals.
    int setFromValue(const QString& setName, const Variant& value) const;
    QStringList globalNames() const;

    // Code templates per language.
    void registerTemplates(const QString& language, TemplatesFiller filler, ModuleId module = -1);
    std::vector<CodeTemplate> templates(const QString& language) const;

    // How a name below an object reaches an owned component (Form.Button1). The default
    // finds a direct QObject child by objectName ignoring case.
    using ChildResolver = std::function<QObject*(QObject* owner, const QString& name)>;
    void setChildResolver(ChildResolver r);
    QObject* resolveChild(QObject* owner, const QString& name) const;

    uint64_t generation() const;

private:
    Registry();
    ClassInfo& entry(const QString& name);
    void changed();
    ModuleId mod(ModuleId m) const { return m < 0 ? m_current : m; }
    int addGlobal(const QString& name, GlobalEntry e);

    QHash<QString, ClassInfoPtr> m_classes;           // by lower-case name
    std::vector<QString> m_classOrder;
    QHash<const QMetaObject*, ClassInfo*> m_byMeta;
    QHash<QString, std::vector<GlobalEntry>> m_globals; // newest last
    QHash<QString, std::vector<EventTypePtr>> m_eventTypes;
    QHash<QString, std::shared_ptr<EnumInfo>> m_enums;
    QHash<QString, std::shared_ptr<SetInfo>> m_sets;
    struct Templates {
        QString language;
        TemplatesFiller filler;
        ModuleId module;
    };
    std::vector<Templates> m_templates;
    QStringList m_modules;
    ModuleId m_current = 0;
    int m_nextHandle = 1;
    ChildResolver m_childResolver;
    mutable std::unordered_map<const QMetaObject*, std::vector<const ClassInfo*>> m_chainCache; // stable references
    mutable uint64_t m_chainCacheGen = 0;
};

// Scoped current module: registrations made inside are tagged with it.
class ModuleScope {
public:
    explicit ModuleScope(const QString& module);
    ~ModuleScope();
    ModuleId id() const { return m_id; }

private:
    ModuleId m_id;
    ModuleId m_previous;
};

// Converts a value to a declared type the way calls into natives do (Char takes the
// first character, Object accepts nil, Variant passes through). Raises Error.
Variant coerce(const Variant& value, const TypeRef& type);

} // namespace vmo::rtti
