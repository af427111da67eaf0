/*
 * Collects the properties and methods of a registered class by walking its ancestry in the class
 * registry. walk yields the classes with the most derived first, and add drops a name already
 * taken, ignoring case, so the order of visits decides which class is named as owner. The name
 * functions run the list functions on a local list and copy out the names.
 */
#include "framework/project/member_lists.h"

#include "platform/rtti/registry.h"

#include <QSet>

namespace vmo::kx {

namespace {

using rtti::ClassInfo;

// The classes from cls up to and including stopClass (or the top when stopClass is not an
// ancestor), most derived first.
std::vector<const ClassInfo*> walk(const QString& cls, const QString& stopClass)
{
    std::vector<const ClassInfo*> out;
    const ClassInfo* start = rtti::Registry::instance().findClass(cls);
    // An unknown class gives an empty walk, and the callers then add nothing.
    if (!start)
        return out;
    for (const ClassInfo* c : rtti::Registry::instance().chain(start)) {
        // Added before the comparison, so the stop class itself is part of the result.
        out.push_back(c);
        if (c->name.compare(stopClass, Qt::CaseInsensitive) == 0)
            break;
    }
    return out;
}

void add(TMemberList& list, QSet<QString>& seen, const QString& name, rtti::MemberKind kind, const rtti::TypeRef& type,
    const QString& owner)
{
    const QString key = name.toLower();
    if (seen.contains(key))
        return;
    seen.insert(key);
    // A void type, as a procedure has for its result, is stored as an empty type name.
    list.push_back({ name, kind, type.kind == rtti::TypeKind::Void ? QString() : type.displayName(), owner });
}

QSet<QString> namesOf(const TMemberList& list)
{
    QSet<QString> s;
    for (const TMemberDesc& m : list)
        s.insert(m.name.toLower());
    return s;
}

} // namespace

void GetPropList(const QString& cls, const QString& stopClass, TMemberList& list)
{
    const std::vector<const ClassInfo*> classes = walk(cls, stopClass);
    if (classes.empty())
        return;
    // Seeded with what the caller's list holds, so appending a second class does not repeat names.
    QSet<QString> seen = namesOf(list);
    if (rtti::Registry::instance().inherits(classes.front(), QStringLiteral("TComponent"))) {
        // Published properties, the base classes' first, as the inspector lists them.
        for (auto it = classes.rbegin(); it != classes.rend(); ++it)
            for (const auto& p : (*it)->properties)
                if (p->published)
                    add(list, seen, p->name, rtti::MemberKind::Property, p->type, (*it)->name);
    }
    // This pass runs from the most derived class up, so a redeclared property keeps the descendant
    // as owner. Names listed by the published pass are not added again.
    for (const ClassInfo* c : classes) {
        for (const auto& p : c->properties)
            if (!p->published)
                add(list, seen, p->name, rtti::MemberKind::Property, p->type, c->name);
        for (const auto& p : c->indexedProperties)
            add(list, seen, p->name, rtti::MemberKind::IndexedProperty, p->type, c->name);
    }
}

void GetMethodList(const QString& cls, const QString& stopClass, TMemberList& list)
{
    QSet<QString> seen = namesOf(list);
    // An overridden method appears once, with the most derived class that registers it as owner.
    for (const ClassInfo* c : walk(cls, stopClass))
        for (const auto& m : c->methods)
            add(list, seen, m->name, rtti::MemberKind::Method, m->result, c->name);
}

void GetPropNames(const QString& cls, const QString& stopClass, QStringList& names)
{
    // The check for duplicates covers this fresh list only; names already in the caller's list are
    // not compared.
    TMemberList list;
    GetPropList(cls, stopClass, list);
    for (const TMemberDesc& m : list)
        names << m.name;
}

void GetMethodNames(const QString& cls, const QString& stopClass, QStringList& names)
{
    TMemberList list;
    GetMethodList(cls, stopClass, list);
    for (const TMemberDesc& m : list)
        names << m.name;
}

} // namespace vmo::kx
