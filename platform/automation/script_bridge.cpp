/*
 * Adapts an automation object to the script runtime's dispatch interface and converts values in
 * both directions. lookup asks the object what kind of member a name is and gives the name an
 * index; get, set and call turn that index back into the name and convert the values around the
 * actual call. An index has meaning only for the instance whose lookup assigned it. Automation
 * errors from the object or its creation are rethrown as EOleException.
 */
#include "platform/automation/script_bridge.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/create_ole_object.h"
#include "platform/script/host.h"

namespace vmo::automation {

namespace {

const QString kOleException = QStringLiteral("EOleException");

// Only AutomationError is translated; other exceptions pass through unchanged. The trailing return
// type lets it wrap calls that return nothing as well.
template <typename F> auto guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const AutomationError& e) {
        throw rtti::Error(e.message(), kOleException);
    }
}

QVariantList argumentsOf(const rtti::CallArgs& args)
{
    QVariantList out;
    for (int i = 0; i < args.count; ++i)
        out << toAutomationValue(args[i]);
    return out;
}

} // namespace

QVariant toAutomationValue(const Variant& v)
{
    switch (v.kind()) {
    // Empty and Null both become an invalid QVariant, so the receiver cannot tell them apart.
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return {};
    case Variant::Kind::Integer:
        return v.rawInt();
    case Variant::Kind::Int64:
        return qlonglong(v.rawInt64());
    // A date crosses as its raw number, and a currency below as a double; a value coming back from
    // the object as a double therefore reaches the script as a plain number.
    case Variant::Kind::Double:
    case Variant::Kind::Date:
        return v.rawDouble();
    case Variant::Kind::Currency:
        return v.rawCurrency().toDouble();
    case Variant::Kind::Boolean:
        return v.rawBool();
    case Variant::Kind::String:
        return v.rawString();
    default:
        throw rtti::Error(
            QStringLiteral("Type mismatch: %1 cannot be passed to an automation object").arg(v.typeName()),
            kOleException);
    }
}

Variant fromAutomationValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Variant(v.toInt());
    // An unsigned int may exceed 2147483647, the largest int, so it is widened to 64 bits.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Variant(int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(v.toDouble());
    // A type for which QVariant has no text conversion arrives here as an empty string, not as an
    // error.
    default:
        return Variant(v.toString());
    }
}

AutomationDispatch::AutomationDispatch(AutomationObjectPtr object)
    : m_object(std::move(object))
{
}

QString AutomationDispatch::className() const
{
    return m_object->className();
}

bool AutomationDispatch::lookup(const QString& name, rtti::MemberRef& ref)
{
    const AutomationObject::MemberKind kind = m_object->memberKind(name);
    if (kind == AutomationObject::MemberKind::None)
        return false;
    ref.kind = kind == AutomationObject::MemberKind::Method ? rtti::MemberKind::Method
                                                            : rtti::MemberKind::Property;
    // Names match without regard to case, so "Sell" and "sell" share one index and the spelling
    // seen first is the one sent.
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) {
            ref.index = int(i);
            return true;
        }
    // Names are only ever appended, which keeps the indexes in earlier references valid.
    m_names.push_back(name);
    ref.index = int(m_names.size() - 1);
    return true;
}

// The result refers to an element of m_names, and a later lookup that adds a name may move it.
const QString& AutomationDispatch::nameOf(const rtti::MemberRef& ref) const
{
    if (ref.index < 0 || size_t(ref.index) >= m_names.size())
        throw rtti::Error(QStringLiteral("Unknown member reference"), kOleException);
    return m_names[size_t(ref.index)];
}

Variant AutomationDispatch::get(const rtti::MemberRef& ref, rtti::CallArgs& args)
{
    // A method named without parentheses is still called, and a property read with arguments goes
    // out as a call too.
    if (ref.kind == rtti::MemberKind::Method || args.count > 0)
        return call(ref, args);
    return guarded([&] { return fromAutomationValue(m_object->getProperty(nameOf(ref))); });
}

void AutomationDispatch::set(const rtti::MemberRef& ref, rtti::CallArgs&, const Variant& value)
{
    // Conversion can stay outside guarded because it already throws EOleException itself; a value
    // it refuses never reaches the object.
    const QVariant v = toAutomationValue(value);
    guarded([&] { m_object->setProperty(nameOf(ref), v); });
}

Variant AutomationDispatch::call(const rtti::MemberRef& ref, rtti::CallArgs& args)
{
    const QVariantList list = argumentsOf(args);
    return guarded([&] { return fromAutomationValue(m_object->invoke(nameOf(ref), list)); });
}

void installScriptOleFactory()
{
    script::setOleFactory([](const QString& progId) {
        return Variant(ObjectPtr(
            std::make_shared<AutomationDispatch>(guarded([&] { return CreateOleObject(progId); }))));
    });
}

void installScriptOleFactory(const QDBusConnection& bus)
{
    // The connection is captured by value; copies of a QDBusConnection share the same underlying
    // connection.
    script::setOleFactory([bus](const QString& progId) {
        return Variant(ObjectPtr(
            std::make_shared<AutomationDispatch>(guarded([&] { return CreateOleObject(progId, bus); }))));
    });
}

} // namespace vmo::automation
