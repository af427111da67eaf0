/*
 * Turns property values, constant names and binary data into the forms that streaming code can
 * write, and back again. Member lookup goes through the shared runtime registry, while colour and
 * cursor names come from two static tables that are searched linearly. The tables serve both
 * directions, number to name and name to number, so a single entry keeps the two in step. Nothing
 * here keeps state between calls, and failed lookups are reported by a null, empty or false
 * result.
 */
#include "platform/vcl/stream/value_text.h"

#include "platform/vcl/component.h"

#include "platform/rtti/native_object.h"

namespace vmo::vcl::text {

// Resolves the name against the object's whole class chain, so inherited members are found too.
// The object must not be null, since its metaObject() is called at once. At most one pointer is
// set, and both stay null when the name is neither a property nor an event.
Member findMember(QObject* object, const QString& name)
{
    Member m;
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassMember cm = r.findMember(r.chain(object->metaObject()), name);
    // The kind has to be tested before the cast, because info is untyped here and only kind tells
    // what it points to.
    if (cm.kind == rtti::MemberKind::Property)
        m.property = static_cast<const rtti::PropertyInfo*>(cm.info);
    else if (cm.kind == rtti::MemberKind::Event)
        m.event = static_cast<const rtti::EventInfo*>(cm.info);
    return m;
}

QObject* objectValue(const Variant& v)
{
    if (!v.isObject())
        return nullptr;
    const ObjectPtr o = v.toObject();
    return o ? o->qobject() : nullptr;
}

// Persistent alone is not enough: an object that is also a Component counts as a reference, not as
// inline content. Null gives false.
bool isSubObject(QObject* o) { return o && qobject_cast<Persistent*>(o) && !qobject_cast<Component*>(o); }

// Compares by kind, from the most specific to the most general, and the order matters: each test
// removes a kind that the numeric comparison at the end should not see. Text is compared exactly,
// so "Abc" differs from "abc" and the string "1" differs from the number 1.
bool sameValue(const Variant& a, const Variant& b)
{
    // Objects are equal by identity, not by content. A non-object yields null here, so a nil
    // object matches an empty value.
    if (a.isObject() || b.isObject())
        return objectValue(a) == objectValue(b);
    if (a.isEmptyOrNull() || b.isEmptyOrNull())
        return a.isEmptyOrNull() && b.isEmptyOrNull();
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.rawString() == b.rawString();
    if (a.kind() == Variant::Kind::Boolean || b.kind() == Variant::Kind::Boolean)
        return a.kind() == b.kind() && a.rawBool() == b.rawBool();
    try {
        // One fractional, date or currency operand is enough to compare both as doubles, so
        // integer 2 equals double 2.0. Integers otherwise stay in 64 bits, where large values keep
        // their exact digits.
        if (a.kind() == Variant::Kind::Double || b.kind() == Variant::Kind::Double || a.kind() == Variant::Kind::Date
            || b.kind() == Variant::Kind::Date || a.kind() == Variant::Kind::Currency || b.kind() == Variant::Kind::Currency)
            return a.toDouble() == b.toDouble();
        return a.toInt64() == b.toInt64();
    } catch (...) {
        // A value that cannot be converted to a number counts as different instead of raising to
        // the caller.
        return false;
    }
}

namespace {
struct NamedValue {
    const char* name;
    int value;
};
// The low byte is red and the third byte is blue: clRed is 0x0000FF and clBlue is 0xFF0000. Values
// from 0x80000000 up do not fit a positive int, so they need the explicit cast and are stored as
// negative numbers.
const NamedValue colours[] = {
    { "clBlack", 0x000000 },    { "clMaroon", 0x000080 },   { "clGreen", 0x008000 },       { "clOlive", 0x008080 },
    { "clNavy", 0x800000 },     { "clPurple", 0x800080 },   { "clTeal", 0x808000 },        { "clGray", 0x808080 },
    { "clSilver", 0xC0C0C0 },   { "clRed", 0x0000FF },      { "clLime", 0x00FF00 },        { "clYellow", 0x00FFFF },
    { "clBlue", 0xFF0000 },     { "clFuchsia", 0xFF00FF },  { "clAqua", 0xFFFF00 },        { "clWhite", 0xFFFFFF },
    { "clNone", 0x1FFFFFFF },   { "clDefault", 0x20000000 }, { "clScrollBar", int(0x80000000) },
    { "clBackground", int(0x80000001) }, { "clActiveCaption", int(0x80000002) }, { "clInactiveCaption", int(0x80000003) },
    { "clMenu", int(0x80000004) }, { "clWindow", int(0x80000005) }, { "clWindowFrame", int(0x80000006) },
    { "clMenuText", int(0x80000007) }, { "clWindowText", int(0x80000008) }, { "clCaptionText", int(0x80000009) },
    { "clActiveBorder", int(0x8000000A) }, { "clInactiveBorder", int(0x8000000B) }, { "clAppWorkSpace", int(0x8000000C) },
    { "clHighlight", int(0x8000000D) }, { "clHighlightText", int(0x8000000E) }, { "clBtnFace", int(0x8000000F) },
    { "clBtnShadow", int(0x80000010) }, { "clGrayText", int(0x80000011) }, { "clBtnText", int(0x80000012) },
    { "clInactiveCaptionText", int(0x80000013) }, { "clBtnHighlight", int(0x80000014) }, { "cl3DDkShadow", int(0x80000015) },
    { "cl3DLight", int(0x80000016) }, { "clInfoText", int(0x80000017) }, { "clInfoBk", int(0x80000018) },
};
// The numbers are not contiguous: -5 has no entry, so a name cannot be found by using the value as
// an index.
const NamedValue cursors[] = {
    { "crDefault", 0 },     { "crNone", -1 },       { "crArrow", -2 },     { "crCross", -3 },    { "crIBeam", -4 },
    { "crSizeNESW", -6 },   { "crSizeNS", -7 },     { "crSizeNWSE", -8 },  { "crSizeWE", -9 },   { "crUpArrow", -10 },
    { "crHourGlass", -11 }, { "crDrag", -12 },      { "crNoDrop", -13 },   { "crHSplit", -14 },  { "crVSplit", -15 },
    { "crMultiDrag", -16 }, { "crSQLWait", -17 },   { "crNo", -18 },       { "crAppStart", -19 }, { "crHelp", -20 },
    { "crHandPoint", -21 }, { "crSizeAll", -22 },
};
} // namespace

// The type name selects the table because the same number means different things: 0 is clBlack for
// TColor and crDefault for TCursor. A null string tells the caller that there is no name, either
// for this value or for this type.
QString constantName(const QString& typeName, int value)
{
    if (typeName.compare(QLatin1String("TColor"), Qt::CaseInsensitive) == 0) {
        for (const NamedValue& c : colours)
            if (c.value == value)
                return QString::fromLatin1(c.name);
    } else if (typeName.compare(QLatin1String("TCursor"), Qt::CaseInsensitive) == 0) {
        for (const NamedValue& c : cursors)
            if (c.value == value)
                return QString::fromLatin1(c.name);
    }
    return QString();
}

QStringList constantNames(const QString& typeName)
{
    QStringList out;
    if (typeName.compare(QLatin1String("TColor"), Qt::CaseInsensitive) == 0)
        for (const NamedValue& c : colours)
            out << QString::fromLatin1(c.name);
    else if (typeName.compare(QLatin1String("TCursor"), Qt::CaseInsensitive) == 0)
        for (const NamedValue& c : cursors)
            out << QString::fromLatin1(c.name);
    return out;
}

// Takes no type, so the name alone must decide. Both tables are searched before the registry,
// which means a registered constant cannot replace a colour or cursor of the same name. When false
// is returned, value is left as it was.
bool constantValue(const QString& name, Variant& value)
{
    for (const NamedValue& c : colours)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            value = Variant(c.value);
            return true;
        }
    for (const NamedValue& c : cursors)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            value = Variant(c.value);
            return true;
        }
    const rtti::GlobalEntry* g = rtti::Registry::instance().findGlobal(name);
    // Globals of other kinds are passed over; the cast below is valid only for a constant.
    if (g && g->kind == rtti::GlobalKind::Constant) {
        value = static_cast<const rtti::ConstInfo*>(g->info.get())->value;
        return true;
    }
    return false;
}

QByteArray bytesOf(const Variant& v)
{
    if (!v.isString())
        return QByteArray();
    const QString& s = v.rawString();
    QByteArray out;
    out.resize(s.size());
    // Only the low eight bits of each UTF-16 unit survive, so U+00FF gives byte FF, while U+0416
    // would give 16. The round trip is exact only for characters 0 to 255.
    for (int i = 0; i < s.size(); ++i)
        out[i] = char(s[i].unicode() & 0xFF);
    return out;
}

// Latin-1 maps each byte to the character with the same number, which makes this the inverse of
// bytesOf. A UTF-8 decode would merge or replace bytes from 0x80 up.
Variant variantOfBytes(const QByteArray& bytes) { return Variant(QString::fromLatin1(bytes)); }

// Binary data shares the String kind with ordinary text, so only the type name tells them apart.
bool isBinary(const rtti::TypeRef& t)
{
    return t.kind == rtti::TypeKind::String && t.name.compare(QLatin1String("TBytes"), Qt::CaseInsensitive) == 0;
}

} // namespace vmo::vcl::text
