#pragma once
// One D-Bus interface as its introspection XML describes it: methods with their argument
// types, properties with type and access, and the annotations (dispatch identifiers).

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vmo::automation {

struct DBusArgument {
    QString name;
    QString type; // a single complete D-Bus type
};

struct DBusMember {
    QString name;
    std::vector<DBusArgument> in;
    std::vector<DBusArgument> out;
    QString type; // properties: the value's type
    bool readable = true;
    bool writable = true;
    std::optional<int> dispId;

    QString inSignature() const;
    QString outSignature() const;
};

struct DBusInterfaceDescription {
    QString name;
    std::vector<DBusMember> methods;
    std::vector<DBusMember> properties;

    // Member lookup; automation names ignore case.
    const DBusMember* method(const QString& name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    const DBusMember* property(const QString& name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    // The interface named `interfaceName` in an introspection document; nothing when the
    // document is not well-formed or lacks it.
    static std::optional<DBusInterfaceDescription> parse(const QString& xml, const QString& interfaceName);
    // Every interface element's name in a document.
    static QStringList interfaceNames(const QString& xml);
};

} // namespace vmo::automation
