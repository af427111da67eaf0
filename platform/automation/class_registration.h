#pragma once
// The registration of an automation class under its ProgID, kept by the registry layer
// under "Software\Classes\<ProgID>" of the user (HKEY_CURRENT_USER) or the machine
// (HKEY_LOCAL_MACHINE); the user's entry wins, as HKEY_CLASSES_ROOT merges them.

#include "platform/base/registry.h"

#include <QString>

#include <optional>

namespace vmo::automation {

struct ClassRegistration {
    QString progId;
    QString description; // the key's default value ("xCheckbox Object")
    QString clsid;
    QString busName;
    QString factoryPath;
    QString interfaceName;
    int callTimeoutMs = 180000; // bound of one call, for servers whose operations wait long

    static QString keyFor(const QString& progId);
    static std::optional<ClassRegistration> find(const QString& progId);
    static std::optional<ClassRegistration> read(HKEY root, const QString& progId);
    // Throws vmo::RegistryError when the registry file cannot be written.
    void write(HKEY root) const;
    static bool remove(HKEY root, const QString& progId);
};

} // namespace vmo::automation
