/*
 * Creates an automation object in a server process and returns a client proxy for it. The
 * registration supplies the addresses, the factory's CreateInstance supplies the object path, and
 * the object's introspection supplies the members the proxy will offer. Each step needs the result
 * of the one before, and a failure ends in an AutomationError with a code of its own for that
 * step.
 */
#include "platform/automation/create_ole_object.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/dbus_automation_object.h"
#include "platform/automation/dbus_names.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

namespace vmo::automation {

AutomationObjectPtr CreateOleObject(const QString& progId)
{
    return CreateOleObject(progId, QDBusConnection::sessionBus());
}

AutomationObjectPtr CreateOleObject(const QString& progId, const QDBusConnection& bus)
{
    const auto reg = ClassRegistration::find(progId);
    if (!reg)
        throw AutomationError(CO_E_CLASSSTRING, QStringLiteral("Invalid class string"));
    if (!bus.isConnected())
        throw AutomationError(E_FAIL, QStringLiteral("No session bus: %1").arg(bus.lastError().message()));

    // Creating may start the server; its start-up counts against the call's bound.
    QDBusMessage create = QDBusMessage::createMethodCall(
        reg->busName, reg->factoryPath, kFactoryInterface, QStringLiteral("CreateInstance"));
    // The registered bound can only lengthen this wait: 5000 is raised to 25000, while the default
    // 180000 stands.
    const QDBusMessage created
        = QDBusConnection(bus).call(create, QDBus::Block, std::max(reg->callTimeoutMs, 25000));
    if (created.type() == QDBusMessage::ErrorMessage)
        throw AutomationError(
            REGDB_E_CLASSNOTREG, QStringLiteral("Cannot create %1: %2").arg(progId, created.errorMessage()));
    // The reply's sender is the unique name of the process that answered. Using it from here on,
    // in place of the registered bus name, ties the object to that process.
    const QString owner = created.service();
    // value(0) on an empty list gives an invalid QVariant, so a reply without an object path ends
    // as an empty path and is caught by the next check.
    const QString path = created.arguments().value(0).value<QDBusObjectPath>().path();
    if (owner.isEmpty() || path.isEmpty())
        throw AutomationError(
            E_UNEXPECTED, QStringLiteral("Cannot create %1: the server answered no object").arg(progId));

    QDBusMessage introspect
        = QDBusMessage::createMethodCall(owner, path, kIntrospectableInterface, QStringLiteral("Introspect"));
    introspect.setAutoStartService(false);
    const QDBusMessage xml = QDBusConnection(bus).call(introspect, QDBus::Block, 25000);
    // An error reply and a document without the registered interface both leave the description
    // empty and are handled alike.
    const auto description = xml.type() == QDBusMessage::ReplyMessage
        ? DBusInterfaceDescription::parse(xml.arguments().value(0).toString(), reg->interfaceName)
        : std::nullopt;
    if (!description) {
        // Do not leave the object behind on the server.
        QDBusMessage release
            = QDBusMessage::createMethodCall(owner, path, kObjectInterface, QStringLiteral("Release"));
        QDBusConnection(bus).send(release);
        throw AutomationError(E_NOINTERFACE,
            QStringLiteral("%1 does not offer the interface %2").arg(progId, reg->interfaceName));
    }
    // From here the proxy's destructor sends Release, so no failure path after this point has to.
    return std::make_shared<DBusAutomationObject>(bus, progId, owner, path, *description, reg->callTimeoutMs);
}

} // namespace vmo::automation
