#pragma once
// Shared helpers of the component text reader and writer: property lookup through the
// registry, sub-objects, value comparison and the names of colours and cursors.

#include "platform/rtti/registry.h"

#include <QObject>
#include <QStringList>

namespace vmo::vcl {

class Persistent;

namespace text {

// The property or event of an object's class chain; false when the class has neither.
struct Member {
    const rtti::PropertyInfo* property = nullptr;
    const rtti::EventInfo* event = nullptr;
};
Member findMember(QObject* object, const QString& name);

// The object a property holds (null for non-objects and nil).
QObject* objectValue(const Variant& v);
// True when the object is owned inline by its holder (font, strings, collection), as
// opposed to a reference to a component.
bool isSubObject(QObject* o);

bool sameValue(const Variant& a, const Variant& b);

// Colour and cursor constant names (clBtnFace, crHourGlass) for integer properties whose
// type names TColor or TCursor; empty when the value has none.
QString constantName(const QString& typeName, int value);
// Every colour or cursor constant name of the type, in table order (the inspector's lists).
QStringList constantNames(const QString& typeName);
// The value of a registered constant by name (enumeration values, colours, cursors).
bool constantValue(const QString& name, Variant& value);

// Binary properties carry their bytes as a string of characters 0..255.
QByteArray bytesOf(const Variant& v);
Variant variantOfBytes(const QByteArray& bytes);
bool isBinary(const rtti::TypeRef& t);

} // namespace text
} // namespace vmo::vcl
