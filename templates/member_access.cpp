/*
 * Looks a property up in the runtime type registry, over the object's class chain, and turns a
 * failed read into null.
 */
#include "templates/member_access.h"

#include "platform/rtti/registration.h"
#include "platform/rtti/registry.h"

namespace vmo::templates {

QObject* objectProperty(QObject* object, const QString& name)
{
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassMember m = r.findMember(r.chain(object->metaObject()), name);
    // The kind is checked first because the cast below relies on it.
    if (m.kind != rtti::MemberKind::Property)
        return nullptr;
    const auto* p = static_cast<const rtti::PropertyInfo*>(m.info);
    try {
        return p->get && p->type.kind == rtti::TypeKind::Object ? rtti::VarToObject(p->get(object)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace vmo::templates
