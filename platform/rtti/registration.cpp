/*
 * Turns the loading-time calls of packages into entries of the one Registry, and undoes or queries
 * them later. The routines fill an info struct and hand it to the registry, which stores it under
 * the class or global name. Methods and procedures first have their Pascal heading parsed by
 * parseMethodType, so a malformed heading raises before anything is stored. Qt classes take
 * another path: RegisterClassesInScript reads their meta object and derives the factory and
 * property accessors from it. The remaining functions convert between QObject pointers and
 * Variants and list registered classes by index.
 */
#include "platform/rtti/registration.h"

#include <QMetaProperty>
#include <QObject>

namespace vmo::rtti {

namespace {
QString shortName(const QMetaObject* m)
{
    // Cuts at the last colon, so "vmo::ui::Form" becomes "Form". Two classes that differ only in
    // namespace therefore share one registry entry.
    const QString n = QString::fromLatin1(m->className());
    const int colon = n.lastIndexOf(u':');
    return colon < 0 ? n : n.mid(colon + 1);
}

TypeRef typeOfMeta(const QMetaProperty& p)
{
    switch (p.metaType().id()) {
    case QMetaType::Bool: return TypeKind::Boolean;
    case QMetaType::Int: return p.isEnumType() ? TypeRef(TypeKind::Enum, QString::fromLatin1(p.enumerator().name())) : TypeKind::Integer;
    case QMetaType::LongLong: return TypeKind::Int64;
    case QMetaType::Double: return TypeKind::Double;
    case QMetaType::QString: return TypeKind::String;
    case QMetaType::QChar: return TypeKind::Char;
    case QMetaType::QDateTime: return TypeKind::DateTime;
    case QMetaType::QObjectStar: return TypeKind::Object;
    // Types without a case above are declared as Variant, which coerce passes through unconverted.
    default: return TypeKind::Variant;
    }
}
} // namespace

void parseMethodType(const QString& raw, ParamList& params, TypeRef& result)
{
    // Traced for "(S: String)": the closing parenthesis is at 10, mid(1, 9) yields "S: String",
    // rest is empty and the result stays Void. The outputs are reset first, so a caller's old
    // contents never mix with the new ones.
    const QString text = raw.trimmed();
    params.clear();
    result = TypeRef(TypeKind::Void);
    QString rest = text;
    if (text.startsWith(u'(')) {
        // The first closing parenthesis ends the list, so a parameter list can't itself contain
        // one.
        const int close = text.indexOf(u')');
        if (close < 0)
            throw Error(QStringLiteral("Bad method type: %1").arg(raw));
        params = parseParams(text.mid(1, close - 1));
        rest = text.mid(close + 1).trimmed();
    }
    // Whatever follows the parameters must start with a colon: ": Boolean" is a result type, while
    // a bare "Boolean" raises.
    if (rest.startsWith(u':'))
        result = parseType(rest.mid(1));
    else if (!rest.isEmpty())
        throw Error(QStringLiteral("Bad method type: %1").arg(raw));
}

void RegisterClassesInScript(std::initializer_list<const QMetaObject*> classes)
{
    Registry& r = Registry::instance();
    for (const QMetaObject* m : classes) {
        Factory f;
        // A constructor taking exactly a QObject* wins wherever it stands in the list and ends the
        // search. A parameterless one is kept as second choice, and its factory ignores the owner.
        // With neither, the factory stays empty.
        for (int i = 0; i < m->constructorCount(); ++i) {
            const QMetaMethod c = m->constructor(i);
            if (c.parameterCount() == 1 && c.parameterType(0) == QMetaType::QObjectStar) {
                f = [m](QObject* owner, CallArgs&) -> QObject* { return m->newInstance(Q_ARG(QObject*, owner)); };
                break;
            }
            if (c.parameterCount() == 0 && !f)
                f = [m](QObject*, CallArgs&) -> QObject* { return m->newInstance(); };
        }
        const QString name = shortName(m);
        r.registerClass(name, m->superClass() ? shortName(m->superClass()) : QString(), m, std::move(f));
        // Starting at the offset skips inherited properties. Those are reached through the base's
        // own entry, so the base has to be registered too for scripts to see them.
        for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
            const QMetaProperty mp = m->property(i);
            PropertyInfo p;
            p.name = QString::fromLatin1(mp.name());
            p.type = typeOfMeta(mp);
            // The accessors outlive this loop, hence the capture of mp by value.
            p.get = [mp](QObject* o) { return fromQVariant(mp.read(o)); };
            if (mp.isWritable())
                p.set = [mp](QObject* o, const Variant& v) {
                    // The value is converted to the property's own meta type first; a write that
                    // Qt refuses becomes a script error instead of being lost.
                    if (!mp.write(o, toQVariant(v, mp.metaType().id())))
                        throw Error(QStringLiteral("Cannot assign to property %1").arg(QLatin1String(mp.name())));
                };
            r.addProperty(name, std::move(p));
        }
    }
}

void UnRegisterClassesInScript(std::initializer_list<const QMetaObject*> classes)
{
    // Removes the whole entry under the short name, including members that others added to that
    // class.
    for (const QMetaObject* m : classes)
        Registry::instance().unregisterClass(shortName(m));
}

void RegisterProperty(const QString& cls, const QString& name, PropGetter getter, PropSetter setter, const TypeRef& type,
                      bool published)
{
    // The class need not be registered yet: the registry creates an entry for an unknown name and
    // later registration fills it in.
    PropertyInfo p;
    p.name = name;
    p.type = type;
    p.get = std::move(getter);
    p.set = std::move(setter);
    p.published = published;
    Registry::instance().addProperty(cls, std::move(p));
}

void RegisterIndexedProperty(const QString& cls, const QString& name, int indexCount, IndexedGetter getter, bool isDefault,
                             IndexedSetter setter, const TypeRef& type)
{
    IndexedPropertyInfo p;
    p.name = name;
    // The clamp matters because a negative count cast to size_t would ask for a huge vector; -1
    // gives no indexes. Index parameters are declared as Variant.
    p.indexTypes.assign(size_t(std::max(indexCount, 0)), TypeRef(TypeKind::Variant));
    p.type = type;
    p.get = std::move(getter);
    p.set = std::move(setter);
    p.isDefault = isDefault;
    Registry::instance().addIndexedProperty(cls, std::move(p));
}

// Shared by the two method routines below, which differ in the class method flag alone.
static void addMethod(const QString& cls, const QString& name, const QString& methodType, MethodFn code, bool classMethod)
{
    MethodInfo m;
    m.name = name;
    parseMethodType(methodType, m.params, m.result);
    m.fn = std::move(code);
    m.isClassMethod = classMethod;
    Registry::instance().addMethod(cls, std::move(m));
}

void RegRegisterMethod(const QString& cls, const QString& name, const QString& methodType, MethodFn code)
{
    addMethod(cls, name, methodType, std::move(code), false);
}

void RegRegisterClassMethod(const QString& cls, const QString& name, const QString& methodType, MethodFn code)
{
    addMethod(cls, name, methodType, std::move(code), true);
}

// The returned handle identifies this one entry, even when another global later takes the same
// name.
int RegisterProc(const QString& name, const QString& methodType, ProcFn code)
{
    ProcInfo p;
    p.name = name;
    parseMethodType(methodType, p.params, p.result);
    p.fn = std::move(code);
    return Registry::instance().registerProc(std::move(p));
}

int RegisterConst(const QString& name, const Variant& value) { return Registry::instance().registerConst(name, value); }
void UnregisterConst(int handle) { Registry::instance().unregisterHandle(handle); }

int RegisterVar(const QString& name, std::function<Variant()> getter, std::function<void(const Variant&)> setter)
{
    VarInfo v;
    v.name = name;
    v.get = std::move(getter);
    v.set = std::move(setter);
    return Registry::instance().registerVar(std::move(v));
}

// Constants and variables draw handles from the same sequence, so both are released by the same
// registry call.
void UnregisterVar(int handle) { Registry::instance().unregisterHandle(handle); }

void RegisterEvent(const QString& typeName, const QString& params)
{
    EventTypeInfo e;
    e.name = typeName;
    // Takes the bare parameter list, without the parentheses that method headings have.
    e.params = parseParams(params);
    e.result = TypeKind::Void;
    Registry::instance().registerEventType(std::move(e));
}

Variant VarFromObject(QObject* obj) { return Variant(ObjectPtr(NativeObject::of(obj))); }

QObject* VarToObject(const Variant& v)
{
    if (v.isEmptyOrNull())
        return nullptr;
    if (!v.isObject())
        throw Error(QStringLiteral("Object expected"));
    // An object Variant can still hold a null pointer, so that is tested before the wrapper is
    // asked whether its QObject still lives.
    const ObjectPtr o = v.toObject();
    if (!o)
        return nullptr;
    if (!o->isAlive())
        throw Error(objectDestroyedText());
    return o->qobject();
}

DispatchPtr GetObjectDispatch(QObject* obj) { return NativeObject::of(obj); }

int GetClassInfoIndex(const QString& className)
{
    // The index is a position in registration order. With A, B and C registered, C is 2; once A is
    // unregistered it is 1, so don't keep an index across registry changes.
    const QStringList names = Registry::instance().classNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(className, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

RegisteredClassInfo GetRegisteredClassInfo(int index)
{
    Registry& r = Registry::instance();
    const QStringList names = r.classNames();
    if (index < 0 || index >= names.size())
        throw Error(QStringLiteral("Class index out of range"));
    // The result needs no null test, as classNames lists registered classes and findClass finds
    // those.
    const ClassInfo* c = r.findClass(names[index]);
    RegisteredClassInfo out;
    out.name = c->name;
    out.baseName = c->baseName;
    // These lists include inherited members. Properties and methods start with the class itself,
    // whereas events start with the most distant base.
    out.properties = r.propertyNames(c);
    out.methods = r.methodNames(c);
    for (const EventInfo* e : r.allEvents(c))
        out.events << e->name;
    return out;
}

void RegisterTemplatesProc(const QString& language, TemplatesFiller filler)
{
    // The filler is stored here and run later, on each request for templates of its language.
    Registry::instance().registerTemplates(language, std::move(filler));
}

} // namespace vmo::rtti
