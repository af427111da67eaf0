#pragma once
// Names of the automation protocol on D-Bus. A server publishes a class factory object;
// CreateInstance makes one automation object per client request and answers its path;
// Release (or the client leaving the bus) frees it.

#include <QString>

namespace vmo::automation {

inline const QString kFactoryInterface = QStringLiteral("org.velmora.Automation.ClassFactory");
inline const QString kObjectInterface = QStringLiteral("org.velmora.Automation.Object");
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
// The error a failing member answers with; its message is the member's error text.
inline const QString kFailedError = QStringLiteral("org.velmora.Automation.Error.Failed");
// The annotation that keeps a member's dispatch identifier.
inline const QString kDispIdAnnotation = QStringLiteral("org.velmora.Automation.DispId");

struct DBusAddress {
    QString busName;
    QString factoryPath;
};

// The well-known bus name and factory path that a ProgID maps to when its registration
// names none: "fiscalole.xCheckbox" -> "org.velmora.fiscalole.xCheckbox",
// "/org/velmora/fiscalole/xCheckbox". Characters D-Bus does not allow become '_'.
DBusAddress addressForProgId(const QString& progId);

} // namespace vmo::automation
