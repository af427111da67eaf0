/*
 * Holds the tree of script exception classes as a table of names and parent names, and exposes
 * exceptions to scripts through rtti dispatch. A lookup turns a member name into an index, and get
 * and set then switch on that index alone, so the numbering must agree between them. Class
 * references build instances through makeExceptionObject, as ScriptError does when a handler asks
 * for its object.
 */
#include "platform/script/exceptions.h"

#include "platform/script/error.h"

namespace vmo::script {

namespace {
struct Known {
    const char* name;
    const char* parent;
};
// Each parent must itself be an entry, and the chains must end at the null parent of Exception:
// exceptionInherits climbs by name, so a missing parent cuts the climb short and a cycle would
// never end.
const Known knownClasses[] = {
    { "Exception", nullptr },
    { "EAbort", "Exception" },
    { "EConvertError", "Exception" },
    { "EVariantError", "Exception" },
    { "EMathError", "Exception" },
    { "EZeroDivide", "EMathError" },
    { "EOverflow", "EMathError" },
    { "EInvalidOp", "EMathError" },
    { "EIntError", "Exception" },
    { "EDivByZero", "EIntError" },
    { "ERangeError", "EIntError" },
    { "EIntOverflow", "EIntError" },
    { "EListError", "Exception" },
    { "EStringListError", "EListError" },
    { "EInOutError", "Exception" },
    { "EOleError", "Exception" },
    { "EOleSysError", "EOleError" },
    { "EAccessViolation", "Exception" },
    { "EInvalidCast", "Exception" },
    { "EInvalidOperation", "Exception" },
    { "EScriptError", "Exception" },
};

const Known* find(const QString& name)
{
    for (const Known& k : knownClasses)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}
} // namespace

// Only the address matters: it is one key for all exception objects, whose members do not depend
// on the class name they carry.
const int ExceptionObject::s_shape = 0;

QString exceptionClassName(const QString& name)
{
    const Known* k = find(name);
    return k ? QString::fromLatin1(k->name) : QString();
}

bool exceptionInherits(const QString& cls, const QString& ancestor)
{
    if (cls.compare(ancestor, Qt::CaseInsensitive) == 0)
        return true;
    // Compares the parent, then moves up to it. EZeroDivide against Exception: EMathError does not
    // match, then its parent Exception does.
    for (const Known* k = find(cls); k && k->parent; k = find(QString::fromLatin1(k->parent)))
        if (ancestor.compare(QLatin1String(k->parent), Qt::CaseInsensitive) == 0)
            return true;
    // Classes we do not know descend from Exception.
    return !find(cls) && ancestor.compare(QLatin1String("Exception"), Qt::CaseInsensitive) == 0;
}

Variant makeExceptionObject(const QString& cls, const QString& message)
{
    return Variant(ObjectPtr(std::make_shared<ExceptionObject>(cls, message)));
}

bool ExceptionObject::lookup(const QString& name, rtti::MemberRef& ref)
{
    // The position in this array is the index that get and set receive.
    static const char* names[] = { "Message", "ClassName", "HelpContext" };
    for (int i = 0; i < 3; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            ref = rtti::MemberRef { rtti::MemberKind::Property, i, nullptr };
            return true;
        }
    return false;
}

Variant ExceptionObject::get(const rtti::MemberRef& ref, rtti::CallArgs&)
{
    switch (ref.index) {
    case 0: return Variant(m_message);
    case 1: return Variant(m_class);
    // HelpContext always reads as 0.
    default: return Variant(0);
    }
}

void ExceptionObject::set(const rtti::MemberRef& ref, rtti::CallArgs&, const Variant& value)
{
    if (ref.index != 0)
        throw rtti::Error(QStringLiteral("Cannot assign to a read-only property"));
    m_message = value.toString();
}

bool ExceptionClass::lookup(const QString& name, rtti::MemberRef& ref)
{
    int i = -1;
    if (name.compare(QLatin1String("Create"), Qt::CaseInsensitive) == 0)
        i = 0;
    else if (name.compare(QLatin1String("CreateFmt"), Qt::CaseInsensitive) == 0)
        i = 1;
    else if (name.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0)
        i = 2;
    if (i < 0)
        return false;
    ref = rtti::MemberRef { rtti::MemberKind::Method, i, nullptr };
    return true;
}

QString formatText(const QString& format, const Variant& args); // library: Delphi's Format

Variant ExceptionClass::get(const rtti::MemberRef& ref, rtti::CallArgs& args)
{
    switch (ref.index) {
    case 0: return makeExceptionObject(m_class, args.count > 0 ? args[0].toDisplayString() : QString());
    case 1:
        // CreateFmt with only one argument takes it as plain text, so percent signs in it stay;
        // '%d rows' with [3] gives "3 rows".
        return makeExceptionObject(m_class, args.count > 1 ? formatText(args[0].toString(), args[1])
                                                           : (args.count > 0 ? args[0].toString() : QString()));
    default: return Variant(m_class);
    }
}

} // namespace vmo::script
