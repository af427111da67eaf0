/*
 * Default behaviour for objects that do not override an access: reading and writing raise Error,
 * while calling falls back to reading.
 */
#include "platform/rtti/dispatch.h"

namespace vmo::rtti {

Variant Dispatch::get(const MemberRef&, CallArgs&)
{
    throw Error(QStringLiteral("Property is write-only or not a property"));
}

void Dispatch::set(const MemberRef&, CallArgs&, const Variant&)
{
    throw Error(QStringLiteral("Property is read-only"));
}

Variant Dispatch::call(const MemberRef& ref, CallArgs& args) { return get(ref, args); }

} // namespace vmo::rtti
