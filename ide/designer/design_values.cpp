/*
 * Moves property values between live components and plain StoredValue data: scalars, string lines,
 * collection text, or references kept as names. resolvePath turns a dotted path into a holder
 * object and member; readValue and writeValue then copy a value out of or into that place, and
 * displayText formats it for showing. referenceName and resolveReference are a pair and must agree
 * on how names are written. Exceptions from property getters and setters are turned into
 * DesignError on the read and write paths, while forEachObjectProperty skips a getter that throws.
 */
#include "ide/designer/design_values.h"

#include "platform/rtti/native_object.h"
#include "platform/vcl/actions.h"
#include "platform/vcl/application.h"
#include "platform/vcl/component.h"
#include "platform/vcl/persistent.h"
#include "platform/vcl/stream/component_text.h"
#include "platform/vcl/stream/value_text.h"
#include "platform/vcl/strings.h"

#include <algorithm>

namespace vmo::ide {

namespace {

// Prefers the registered class name and falls back to Qt's own. The object must not be null.
QString classNameOf(QObject* o)
{
    if (const rtti::ClassInfo* c = rtti::Registry::instance().classOf(o))
        return c->name;
    return QString::fromLatin1(o->metaObject()->className());
}

// A null object becomes a Variant holding an empty ObjectPtr, not an empty Variant, so a setter
// gets the same type when a reference is cleared.
Variant objectVariant(QObject* o)
{
    return o ? Variant(ObjectPtr(rtti::NativeObject::of(o))) : Variant(ObjectPtr());
}

// Descends into sub-objects and builds the dotted path on the way: if property P holds a
// sub-object whose property Q points at a target, the entry is "P.Q" under the holder's name, a
// path resolvePath can follow.
void collectReferences(QObject* obj, const QString& prefix, const QString& holder, const std::vector<vcl::Component*>& targets,
                       vcl::Component* root, std::vector<HeldReference>& out, int depth)
{
    // Bounds the recursion, so sub-objects that lead back to each other cannot loop forever.
    if (depth > 8)
        return;
    forEachObjectProperty(obj, [&](const rtti::PropertyInfo* p, QObject* o) {
        if (vcl::text::isSubObject(o)) {
            // String lists and collections are not searched.
            if (!qobject_cast<vcl::Collection*>(o) && !qobject_cast<vcl::Strings*>(o))
                collectReferences(o, prefix + p->name + u'.', holder, targets, root, out, depth + 1);
            return;
        }
        // A reference without a setter is left out, since writeValue could neither clear nor
        // restore it.
        if (p->set && std::find(targets.begin(), targets.end(), o) != targets.end())
            out.push_back(HeldReference { holder, prefix + p->name, referenceName(root, o) });
    });
}

} // namespace

QString errorMessage(std::exception_ptr e)
{
    QString message, className;
    vcl::Application::describe(e, message, className);
    return message;
}

// Calls fn only for object properties that hold something; a null object or an unregistered class
// yields no calls.
void forEachObjectProperty(QObject* obj, const std::function<void(const rtti::PropertyInfo*, QObject*)>& fn)
{
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassInfo* cls = obj ? r.classOf(obj) : nullptr;
    if (!cls)
        return;
    for (const rtti::PropertyInfo* p : r.publishedProperties(cls)) {
        if (p->type.kind != rtti::TypeKind::Object || !p->get)
            continue;
        QObject* value = nullptr;
        try {
            value = vcl::text::objectValue(p->get(obj));
        } catch (...) {
            // One failing getter must not end the walk over the remaining properties.
            continue;
        }
        if (value)
            fn(p, value);
    }
}

// The counterpart of nameInRoot: the empty name stands for the root, so a stored name for it stays
// valid when the root is renamed.
vcl::Component* componentByName(vcl::Component* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (name.isEmpty())
        return root;
    return root->findComponent(name);
}

// A null component also gives the empty name, which componentByName reads as the root, so null
// does not survive the round trip.
QString nameInRoot(vcl::Component* root, vcl::Component* c)
{
    if (!c || c == root)
        return QString();
    return c->name();
}

// Each part before the last must be a readable property holding a sub-object; only the last may be
// an event. For "A.B" the loop runs once, for A, and B is then looked up in the object A holds. A
// path without dots skips the loop.
PropertyRef resolvePath(QObject* object, const QString& path)
{
    PropertyRef out;
    if (!object)
        throw DesignError(QStringLiteral("No object"));
    const QStringList parts = path.split(u'.');
    QObject* obj = object;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const vcl::text::Member m = vcl::text::findMember(obj, parts[i]);
        if (!m.property || !m.property->get || m.property->type.kind != rtti::TypeKind::Object)
            throw DesignError(QStringLiteral("Unknown property '%1' of %2").arg(parts[i], classNameOf(obj)));
        QObject* sub = nullptr;
        try {
            sub = vcl::text::objectValue(m.property->get(obj));
        } catch (...) {
            throw DesignError(errorMessage(std::current_exception()));
        }
        // A reference to another component is refused here, so a path cannot wander out of the
        // object it started from.
        if (!vcl::text::isSubObject(sub))
            throw DesignError(QStringLiteral("Property '%1' of %2 holds no object").arg(parts[i], classNameOf(obj)));
        obj = sub;
    }
    const vcl::text::Member m = vcl::text::findMember(obj, parts.last());
    if (!m.property && !m.event)
        throw DesignError(QStringLiteral("Unknown property '%1' of %2").arg(parts.last(), classNameOf(obj)));
    out.holder = obj;
    out.property = m.property;
    out.event = m.event;
    return out;
}

// Only the field that belongs to the kind is compared. Scalars must also have the same variant
// kind, and references ignore case, as resolveReference does when it compares names with the
// root's.
bool StoredValue::operator==(const StoredValue& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Scalar: return scalar.kind() == o.scalar.kind() && vcl::text::sameValue(scalar, o.scalar);
    case Lines: return lines == o.lines;
    case CollectionText: return text == o.text;
    case Reference: return reference.compare(o.reference, Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Gives a bare name for the root and its components, and Module.Name for a component owned by a
// named module. A target that is not a component gives an empty string, which reads back as no
// reference.
QString referenceName(vcl::Component* root, QObject* target)
{
    auto* c = qobject_cast<vcl::Component*>(target);
    if (!c)
        return QString();
    if (c == root || c->owner() == root)
        return c->name();
    if (vcl::Component* module = c->owner(); module && !module->name().isEmpty())
        return module->name() + u'.' + c->name();
    return c->name();
}

// A bare name is tried as the root, then as one of its components, then as a module, so a
// component hides a module of the same name. Null means either an empty reference or one not
// found; callers that care must check for the empty string, as writeValue does.
vcl::Component* resolveReference(vcl::Component* root, const QString& reference, const ModuleFinder& findModule)
{
    if (reference.isEmpty() || !root)
        return nullptr;
    const int dot = reference.indexOf(u'.');
    if (dot < 0) {
        if (reference.compare(root->name(), Qt::CaseInsensitive) == 0)
            return root;
        if (vcl::Component* c = root->findComponent(reference))
            return c;
        return findModule ? findModule(reference) : nullptr;
    }
    const QString module = reference.left(dot), name = reference.mid(dot + 1);
    vcl::Component* m = module.compare(root->name(), Qt::CaseInsensitive) == 0 ? root : (findModule ? findModule(module) : nullptr);
    return m ? m->findComponent(name) : nullptr;
}

StoredValue readValue(vcl::Component* root, const PropertyRef& ref)
{
    StoredValue v;
    if (!ref.property || !ref.property->get)
        throw DesignError(QStringLiteral("The property cannot be read"));
    Variant raw;
    try {
        raw = ref.property->get(ref.holder);
    } catch (...) {
        throw DesignError(errorMessage(std::current_exception()));
    }
    if (ref.property->type.kind != rtti::TypeKind::Object) {
        // The kind is not set here: a fresh StoredValue has to start out as Scalar.
        v.scalar = raw;
        return v;
    }
    QObject* o = vcl::text::objectValue(raw);
    // String lists and collections count as sub-objects too, so they must be tested before the
    // isSubObject branch, which refuses.
    if (auto* list = qobject_cast<vcl::Strings*>(o)) {
        v.kind = StoredValue::Lines;
        v.lines = list->toStringList();
    } else if (auto* coll = qobject_cast<vcl::Collection*>(o)) {
        v.kind = StoredValue::CollectionText;
        v.text = vcl::writeObjToStream(coll);
    } else if (vcl::text::isSubObject(o)) {
        throw DesignError(QStringLiteral("Property '%1' holds an object: set its own properties").arg(ref.property->name));
    } else {
        v.kind = StoredValue::Reference;
        v.reference = referenceName(root, o);
    }
    return v;
}

void writeValue(vcl::Component* root, const PropertyRef& ref, const StoredValue& value, const ModuleFinder& findModule)
{
    if (!ref.property)
        throw DesignError(QStringLiteral("No property"));
    try {
        switch (value.kind) {
        case StoredValue::Scalar:
            if (!ref.property->set)
                throw DesignError(QStringLiteral("Property '%1' is read-only").arg(ref.property->name));
            ref.property->set(ref.holder, value.scalar);
            break;
        // Lines and collections are filled in place through the object the getter returns, so
        // these two kinds need no setter.
        case StoredValue::Lines: {
            auto* list = qobject_cast<vcl::Strings*>(vcl::text::objectValue(ref.property->get(ref.holder)));
            if (!list)
                throw DesignError(QStringLiteral("Property '%1' is not a string list").arg(ref.property->name));
            list->setStringList(value.lines);
            break;
        }
        case StoredValue::CollectionText: {
            auto* coll = qobject_cast<vcl::Collection*>(vcl::text::objectValue(ref.property->get(ref.holder)));
            if (!coll)
                throw DesignError(QStringLiteral("Property '%1' is not a collection").arg(ref.property->name));
            vcl::readObjFromStream(value.text, coll);
            break;
        }
        case StoredValue::Reference: {
            if (!ref.property->set)
                throw DesignError(QStringLiteral("Property '%1' is read-only").arg(ref.property->name));
            vcl::Component* target = resolveReference(root, value.reference, findModule);
            // An empty reference is valid and clears the property; only a name that finds nothing
            // is an error. The check comes before the setter, so a failed lookup leaves the
            // property as it was.
            if (!value.reference.isEmpty() && !target)
                throw DesignError(QStringLiteral("There is no component named %1").arg(value.reference));
            ref.property->set(ref.holder, objectVariant(target));
            break;
        }
        }
    } catch (const DesignError&) {
        // Already carries its final message, so it bypasses the conversion below.
        throw;
    } catch (...) {
        throw DesignError(errorMessage(std::current_exception()));
    }
}

// Finds who outside the targets points at them. If A refers to B and C refers to A, asking for A
// and B reports only C's reference. The root's own entries carry an empty holder name, as
// componentByName expects.
std::vector<HeldReference> referencesTo(vcl::Component* root, const std::vector<vcl::Component*>& targets)
{
    std::vector<HeldReference> out;
    if (!root)
        return out;
    if (std::find(targets.begin(), targets.end(), root) == targets.end())
        collectReferences(root, QString(), QString(), targets, root, out, 0);
    for (vcl::Component* c : root->components())
        if (std::find(targets.begin(), targets.end(), c) == targets.end())
            collectReferences(c, QString(), c->name(), targets, root, out, 0);
    return out;
}

QString displayText(const rtti::PropertyInfo& property, const StoredValue& value)
{
    switch (value.kind) {
    case StoredValue::Lines: return QStringLiteral("(TStrings)");
    case StoredValue::CollectionText: return QStringLiteral("(TCollection)");
    case StoredValue::Reference: return value.reference;
    case StoredValue::Scalar: break;
    }
    // Only scalars get this far; the declared property type, not the variant's own kind, decides
    // the format.
    const Variant& v = value.scalar;
    rtti::Registry& r = rtti::Registry::instance();
    try {
        switch (property.type.kind) {
        case rtti::TypeKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case rtti::TypeKind::Enum: {
            const rtti::EnumInfo* e = r.findEnum(property.type.name);
            const QString n = e ? e->nameOf(v.toInt()) : QString();
            // A value the enumeration has no name for shows as its number.
            return n.isEmpty() ? QString::number(v.toInt()) : n;
        }
        case rtti::TypeKind::Set: {
            const rtti::SetInfo* s = r.findSet(property.type.name);
            const rtti::EnumInfo* e = s ? r.findEnum(s->enumName) : nullptr;
            QStringList names;
            const int mask = v.toInt();
            // Bit i stands for element i: a mask of 5 lists elements 0 and 2, by name where known
            // and otherwise as "[0, 2]". An empty set shows as "[]".
            for (int i = 0; i < 32; ++i)
                if (mask & (1 << i)) {
                    const QString n = e ? e->nameOf(i) : QString();
                    names << (n.isEmpty() ? QString::number(i) : n);
                }
            return u'[' + names.join(QStringLiteral(", ")) + u']';
        }
        case rtti::TypeKind::Integer: {
            if (property.type.name.compare(QLatin1String("TShortCut"), Qt::CaseInsensitive) == 0)
                return v.toInt() ? vcl::shortCutToText(v.toInt()) : QStringLiteral("(None)");
            // Uses the named constant when the type has one for this value, else the plain number.
            const QString n = vcl::text::constantName(property.type.name, v.toInt());
            return n.isEmpty() ? QString::number(v.toInt()) : n;
        }
        case rtti::TypeKind::String:
        case rtti::TypeKind::Char:
            // Binary content is shown by its size, not as text.
            if (vcl::text::isBinary(property.type)) {
                const qsizetype n = vcl::text::bytesOf(v).size();
                return n ? QStringLiteral("(%1 bytes)").arg(n) : QStringLiteral("(None)");
            }
            return v.toString();
        default: return v.isEmptyOrNull() ? QString() : v.toString();
        }
    } catch (...) {
        // A value that cannot be converted to the declared type shows as empty text instead of
        // throwing at the caller.
        return QString();
    }
}

} // namespace vmo::ide
