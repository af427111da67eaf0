#include "ide/editor/member_scope.h"

#include "framework/project/member_lists.h"
#include "framework/project/project_item.h"

#include "platform/rtti/registry.h"
#include "platform/vcl/component.h"
#include "platform/vcl/stream/value_text.h"

#include <QPointer>

namespace vmo::ide {

namespace {

// The class registry's name of a Qt class ("vmo::kx::TFormItem" is registered as "TFormItem").
QString registeredName(const QMetaObject* meta)
{
    const QString full = QString::fromLatin1(meta->className());
    const qsizetype colon = full.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? full : full.mid(colon + 2);
}

// What a name stands for while the expression is followed: an item, an object that exists
// at design time (a form's component, a sub-object, a global), or a class alone (what a
// method or an indexed property gives).
struct Scope {
    QPointer<kx::TProjectItem> item;
    QPointer<QObject> object;
    const rtti::ClassInfo* cls = nullptr;
    bool known() const { return item || object || cls; }
};

Scope ofObject(QObject* o)
{
    Scope s;
    if (!o)
        return s;
    if (auto* item = qobject_cast<kx::TProjectItem*>(o)) {
        s.item = item;
        return s;
    }
    s.object = o;
    s.cls = rtti::Registry::instance().classOf(o);
    return s;
}

// A registered class by its name or by the Qt class name an object type carries.
const rtti::ClassInfo* classOfType(const rtti::TypeRef& type)
{
    if (type.kind != rtti::TypeKind::Object || type.name.isEmpty())
        return nullptr;
    rtti::Registry& r = rtti::Registry::instance();
    if (const rtti::ClassInfo* c = r.findClass(type.name))
        return c;
    const QByteArray qtName = type.name.toLatin1();
    for (const QString& name : r.classNames())
        if (const rtti::ClassInfo* c = r.findClass(name); c && c->meta && qtName == c->meta->className())
            return c;
    return nullptr;
}

Scope ofType(const rtti::TypeRef& type)
{
    Scope s;
    s.cls = classOfType(type);
    return s;
}

// A member of a class; an object property of a live object is read (what the inspector
// reads too), everything else goes by its declared type.
Scope memberOfClass(const rtti::ClassInfo* cls, QObject* object, const QString& name)
{
    if (!cls)
        return {};
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassMember m = r.findMember(r.chain(cls), name);
    switch (m.kind) {
    case rtti::MemberKind::Property: {
        const auto* p = static_cast<const rtti::PropertyInfo*>(m.info);
        if (object && p->get && p->type.kind == rtti::TypeKind::Object) {
            try {
                if (QObject* value = vcl::text::objectValue(p->get(object)))
                    return ofObject(value);
            } catch (...) {
            }
        }
        return ofType(p->type);
    }
    case rtti::MemberKind::IndexedProperty: return ofType(static_cast<const rtti::IndexedPropertyInfo*>(m.info)->type);
    case rtti::MemberKind::Method: return ofType(static_cast<const rtti::MethodInfo*>(m.info)->result);
    default: return {};
    }
}

kx::TProjectItem* childByName(kx::TProjectItem* item, const QString& name)
{
    for (const auto& c : item->Children())
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

// A name in an item's name space: its own members, its form's components and members, its
// children.
Scope memberOfItem(kx::TProjectItem* item, const QString& name)
{
    rtti::Registry& r = rtti::Registry::instance();
    if (Scope s = memberOfClass(r.classOf(item), item, name); s.known())
        return s;
    if (vcl::Component* form = item->VCLObject.data()) {
        if (vcl::Component* c = form->findComponent(name))
            return ofObject(c);
        if (Scope s = memberOfClass(r.classOf(form), form, name); s.known())
            return s;
    } else if (item->hasForm()) {
        if (Scope s = memberOfClass(r.findClass(item->VCLClass), nullptr, name); s.known())
            return s;
    }
    if (kx::TProjectItem* child = childByName(item, name))
        return ofObject(child);
    return {};
}

// The item's own name space first (its members, form, children), then the names every
// script has for the item, its application and its parent, then the parents' name spaces.
Scope firstName(kx::TProjectItem* item, const QString& name)
{
    if (Scope s = memberOfItem(item, name); s.known())
        return s;
    const auto is = [&name](const char* fixed) { return name.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0; };
    const auto named = [&name](kx::TProjectItem* i) { return i && !i->Name.isEmpty() && i->Name.compare(name, Qt::CaseInsensitive) == 0; };
    if (is("Self") || is("ThisForm") || named(item))
        return ofObject(item);
    if (is("Root") || named(item->GetRoot()))
        return ofObject(item->GetRoot());
    if (is("Parent") || named(item->Parent()))
        return ofObject(item->Parent());
    for (kx::TProjectItem* p = item->Parent(); p; p = p->Parent())
        if (Scope s = memberOfItem(p, name); s.known())
            return s;
    const rtti::GlobalEntry* g = rtti::Registry::instance().findGlobal(name);
    if (!g)
        return {};
    if (g->kind == rtti::GlobalKind::Class) {
        Scope s;
        s.cls = static_cast<const rtti::ClassInfo*>(g->info.get());
        return s;
    }
    if (g->kind == rtti::GlobalKind::Variable) {
        const auto* v = static_cast<const rtti::VarInfo*>(g->info.get());
        try {
            return v->get ? ofObject(vcl::text::objectValue(v->get())) : Scope();
        } catch (...) {
        }
    }
    return {};
}

Scope follow(const Scope& s, const QString& name)
{
    if (s.item)
        return memberOfItem(s.item, name);
    if (auto* c = qobject_cast<vcl::Component*>(s.object.data()))
        if (vcl::Component* owned = c->findComponent(name))
            return ofObject(owned);
    return memberOfClass(s.cls, s.object, name);
}

QStringList namesOf(const Scope& s)
{
    if (s.item) {
        QStringList names;
        if (vcl::Component* form = s.item->VCLObject.data())
            for (vcl::Component* c : form->components())
                if (!c->name().isEmpty())
                    names << c->name();
        names << itemMembers(s.item);
        for (const auto& c : s.item->Children())
            if (!c->Name.isEmpty())
                names << c->Name;
        return names;
    }
    QStringList names;
    if (auto* c = qobject_cast<vcl::Component*>(s.object.data()))
        for (vcl::Component* owned : c->components())
            if (!owned->name().isEmpty())
                names << owned->name();
    if (s.cls) {
        rtti::Registry& r = rtti::Registry::instance();
        names << r.propertyNames(s.cls) << r.methodNames(s.cls);
    }
    return names;
}

} // namespace

QStringList itemMembers(kx::TProjectItem* item)
{
    QStringList names;
    if (!item)
        return names;
    const QString itemClass = registeredName(item->metaObject());
    QString formClass;
    if (item->hasForm()) {
        formClass = item->VCLClass;
        if (formClass.isEmpty() && item->VCLObject)
            formClass = registeredName(item->VCLObject->metaObject());
    }
    kx::GetPropNames(itemClass, QStringLiteral("TProjectItem"), names);
    if (!formClass.isEmpty())
        kx::GetPropNames(formClass, QStringLiteral("TComponent"), names);
    kx::GetMethodNames(itemClass, QStringLiteral("TProjectItem"), names);
    if (!formClass.isEmpty())
        kx::GetMethodNames(formClass, QStringLiteral("TComponent"), names);
    names.removeDuplicates();
    return names;
}

QStringList membersAfter(kx::TProjectItem* item, const QStringList& path)
{
    if (!item || path.isEmpty())
        return {};
    Scope s = firstName(item, path.front());
    for (qsizetype i = 1; i < path.size() && s.known(); ++i)
        s = follow(s, path[i]);
    QStringList names = s.known() ? namesOf(s) : QStringList();
    names.removeDuplicates();
    return names;
}

} // namespace vmo::ide
