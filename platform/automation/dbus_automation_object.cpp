/*
 * Turns late-bound calls into blocking D-Bus calls to one server-side object. The parsed interface
 * description decides whether a name is a method or a property and which wire types it takes.
 * Values go out through toDBusValue() and come back through fromDBusValue(), and call() turns
 * error replies into AutomationError. The object on the server is released when the proxy is
 * destroyed.
 */
#include "platform/automation/dbus_automation_object.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/dbus_names.h"
#include "platform/automation/dbus_value.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace vmo::automation {

AutomationObject::~AutomationObject() = default;

DBusAutomationObject::DBusAutomationObject(QDBusConnection connection, QString progId, QString service,
    QString path, DBusInterfaceDescription description, int timeoutMs)
    : m_connection(std::move(connection))
    , m_progId(std::move(progId))
    , m_service(std::move(service))
    , m_path(std::move(path))
    , m_description(std::move(description))
    , m_timeoutMs(timeoutMs)
{
}

DBusAutomationObject::~DBusAutomationObject()
{
    // Fire and forget: a server that is gone has nothing left to release.
    QDBusMessage release
        = QDBusMessage::createMethodCall(m_service, m_path, kObjectInterface, QStringLiteral("Release"));
    release.setAutoStartService(false);
    // send() does not wait for an answer, so destruction is not held up by a slow server.
    m_connection.send(release);
}

AutomationObject::MemberKind DBusAutomationObject::memberKind(const QString& name) const
{
    // Methods are looked up before properties, here as in dispId() and invoke(), so a name that is
    // both counts as a method everywhere.
    if (m_description.method(name))
        return MemberKind::Method;
    if (m_description.property(name))
        return MemberKind::Property;
    return MemberKind::None;
}

std::optional<int> DBusAutomationObject::dispId(const QString& name) const
{
    if (const DBusMember* m = m_description.method(name))
        return m->dispId;
    if (const DBusMember* p = m_description.property(name))
        return p->dispId;
    return std::nullopt;
}

// Blocks the calling thread until the reply or m_timeoutMs. A timeout also arrives as an error
// message, so callers get a reply only when the call succeeded.
QDBusMessage DBusAutomationObject::call(
    const QString& interface, const QString& member, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, m_path, interface, member);
    message.setAutoStartService(false);
    message.setArguments(args);
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // kFailedError is the name the automation server uses for exceptions caught while it
        // serves a call. Other errors, such as a timeout or an unknown object, become E_FAIL.
        const HRESULT code = reply.errorName() == kFailedError ? DISP_E_EXCEPTION : E_FAIL;
        throw AutomationError(
            code, reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    }
    return reply;
}

const DBusMember& DBusAutomationObject::propertyOrThrow(const QString& name) const
{
    const DBusMember* p = m_description.property(name);
    if (!p)
        throw AutomationError(
            DISP_E_UNKNOWNNAME, QStringLiteral("Method '%1' not supported by automation object").arg(name));
    return *p;
}

QVariant DBusAutomationObject::invoke(const QString& name, const QVariantList& args)
{
    const DBusMember* method = m_description.method(name);
    if (!method) {
        // A property read or written with call syntax, as late binding allows.
        if (m_description.property(name)) {
            // No argument reads the property and one argument writes it, returning an invalid
            // QVariant. With two or more the name is reported as unsupported.
            if (args.isEmpty())
                return getProperty(name);
            if (args.size() == 1) {
                setProperty(name, args[0]);
                return {};
            }
        }
        throw AutomationError(
            DISP_E_UNKNOWNNAME, QStringLiteral("Method '%1' not supported by automation object").arg(name));
    }
    // The count must match exactly, as there are no optional parameters; the loop below also
    // indexes args by the position of the declared ones.
    if (size_t(args.size()) != method->in.size())
        throw AutomationError(DISP_E_BADPARAMCOUNT,
            QStringLiteral("Invalid number of parameters: %1 takes %2, not %3")
                .arg(method->name)
                .arg(method->in.size())
                .arg(args.size()));
    QVariantList wire;
    // The server compares the whole signature with its contract, so each value is brought to its
    // declared type before sending.
    for (size_t i = 0; i < method->in.size(); ++i)
        wire << toDBusValue(args[qsizetype(i)], method->in[i].type);
    // The name is sent as the description spells it, not as the caller wrote it, because the
    // server matches members with regard to case.
    const QVariantList out = call(m_description.name, method->name, wire).arguments();
    if (out.isEmpty())
        return {};
    // One result is returned bare and several as a list in declared order; a method without
    // results gave an invalid QVariant above.
    if (out.size() == 1)
        return fromDBusValue(out[0]);
    QVariantList all;
    for (const QVariant& v : out)
        all << fromDBusValue(v);
    return all;
}

QVariant DBusAutomationObject::getProperty(const QString& name)
{
    const DBusMember& p = propertyOrThrow(name);
    const QVariantList out
        = call(kPropertiesInterface, QStringLiteral("Get"), { m_description.name, p.name }).arguments();
    return out.isEmpty() ? QVariant() : fromDBusValue(out[0]);
}

void DBusAutomationObject::setProperty(const QString& name, const QVariant& value)
{
    const DBusMember& p = propertyOrThrow(name);
    // The third argument of Set is a D-Bus variant, hence the QDBusVariant around the converted
    // value; the signature is then "ssv". The empty reply is still waited for, so that a refusal
    // by the server throws here.
    call(kPropertiesInterface, QStringLiteral("Set"),
        { m_description.name, p.name, QVariant::fromValue(QDBusVariant(toDBusValue(value, p.type))) });
}

} // namespace vmo::automation
