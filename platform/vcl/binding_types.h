#pragma once
// Binding helpers of the component library: binary values, enumeration and set types by
// name, event types with enumeration and set parameters.

#include "platform/rtti/binding.h"

#include <QByteArray>

namespace vmo::rtti {

// Binary property values: a string of characters 0..255 in scripts, {hex} in form streams.
template <>
struct Arg<QByteArray> {
    static TypeRef type() { return TypeRef(TypeKind::String, QStringLiteral("TBytes")); }
    static QByteArray from(const Variant& v)
    {
        const QString s = v.toString();
        QByteArray out(s.size(), Qt::Uninitialized);
        for (int i = 0; i < s.size(); ++i)
            out[i] = char(s[i].unicode() & 0xFF);
        return out;
    }
    static Variant to(const QByteArray& b) { return Variant(QString::fromLatin1(b)); }
};

} // namespace vmo::rtti

namespace vmo::vcl {

inline rtti::TypeRef enumType(const char* name) { return rtti::TypeRef(rtti::TypeKind::Enum, QString::fromLatin1(name)); }
inline rtti::TypeRef setType(const char* name) { return rtti::TypeRef(rtti::TypeKind::Set, QString::fromLatin1(name)); }
// An integer with a named type (TColor, TCursor, TShortCut) for streams and the inspector.
inline rtti::TypeRef intType(const char* name) { return rtti::TypeRef(rtti::TypeKind::Integer, QString::fromLatin1(name)); }
inline rtti::TypeRef classType(const char* name) { return rtti::TypeRef::object(QString::fromLatin1(name)); }

// A Boolean property over a plain member of an options object; a change calls its notify().
template <class C>
void flagProperty(rtti::ClassBinding<C>& b, const char* name, bool C::*member, bool def)
{
    b.property(QString::fromLatin1(name), [member](C* c) { return c->*member; },
               [member](C* c, bool v) {
                   c->*member = v;
                   c->notify();
               })
        .defaultValue(def);
}

// Registers an enumeration (its names become constants) and, when setName is given, the
// set type over it.
void registerEnum(const char* name, std::initializer_list<const char*> names, const char* setName = nullptr);
// Registers an event type from a parameter text; parameters whose type names a registered
// enumeration or set get that kind.
void registerEventType(const char* name, const char* params);

// Registers every class of the component library (once; later calls do nothing).
void registerComponentClasses();

} // namespace vmo::vcl
