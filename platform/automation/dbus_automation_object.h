#pragma once
// The client side of one automation object served over D-Bus. It is bound to the
// server process that created it (the owner's unique name), so a server that ended makes
// later calls fail instead of starting a fresh server with none of the state.

#include "platform/automation/automation_object.h"
#include "platform/automation/dbus_interface_description.h"

#include <QDBusConnection>

namespace vmo::automation {

class DBusAutomationObject : public AutomationObject {
public:
    DBusAutomationObject(QDBusConnection connection, QString progId, QString service, QString path,
        DBusInterfaceDescription description, int timeoutMs);
    ~DBusAutomationObject() override; // releases the server-side object

    QString className() const override { return m_progId; }
    MemberKind memberKind(const QString& name) const override;
    std::optional<int> dispId(const QString& name) const override;
    QVariant invoke(const QString& name, const QVariantList& args) override;
    QVariant getProperty(const QString& name) override;
    void setProperty(const QString& name, const QVariant& value) override;

    const QString& service() const { return m_service; }
    const QString& path() const { return m_path; }
    const DBusInterfaceDescription& description() const { return m_description; }

private:
    QDBusMessage call(const QString& interface, const QString& member, const QVariantList& args);
    const DBusMember& propertyOrThrow(const QString& name) const;

    QDBusConnection m_connection;
    QString m_progId;
    QString m_service;
    QString m_path;
    DBusInterfaceDescription m_description;
    int m_timeoutMs;
};

} // namespace vmo::automation
