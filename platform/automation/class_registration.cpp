/*
 * Keeps the registry record that leads from a ProgID to the D-Bus names of its server. find() goes
 * through read() for the user's root and then the machine's, and write() stores the values read()
 * looks for under the key keyFor() builds. A record counts only when its bus name, factory path
 * and interface are all filled in.
 */
#include "platform/automation/class_registration.h"

namespace vmo::automation {

namespace {
const QString kName = QStringLiteral("DBusName");
const QString kPath = QStringLiteral("DBusPath");
const QString kInterface = QStringLiteral("DBusInterface");
const QString kTimeout = QStringLiteral("CallTimeout");
} // namespace

QString ClassRegistration::keyFor(const QString& progId)
{
    return QStringLiteral("\\Software\\Classes\\") + progId;
}

std::optional<ClassRegistration> ClassRegistration::read(HKEY root, const QString& progId)
{
    // A backslash separates key levels, so "A\B" would reach a subkey of class A, and an empty
    // ProgID would address the Classes key itself.
    if (progId.trimmed().isEmpty() || progId.contains(QLatin1Char('\\')))
        return std::nullopt;
    Registry reg(root);
    if (!reg.OpenKeyReadOnly(keyFor(progId)) || !reg.ValueExists(kName))
        return std::nullopt;
    ClassRegistration r;
    r.progId = progId;
    r.description = reg.ReadString(QStringLiteral("@"));
    r.clsid = reg.ReadString(QStringLiteral("CLSID"));
    r.busName = reg.ReadString(kName);
    r.factoryPath = reg.ReadString(kPath);
    r.interfaceName = reg.ReadString(kInterface);
    if (reg.ValueExists(kTimeout)) {
        try {
            // The bound is at least one second: a stored 200 becomes 1000. When reading throws,
            // the default of 180000 stays and the class remains usable.
            r.callTimeoutMs = std::max(1000, reg.ReadInteger(kTimeout));
        } catch (const RegistryError&) {
        }
    }
    if (r.busName.isEmpty() || r.factoryPath.isEmpty() || r.interfaceName.isEmpty())
        return std::nullopt;
    return r;
}

std::optional<ClassRegistration> ClassRegistration::find(const QString& progId)
{
    // An incomplete user entry also gives nothing here, so the machine's entry is then tried.
    if (auto user = read(HKEY_CURRENT_USER, progId))
        return user;
    return read(HKEY_LOCAL_MACHINE, progId);
}

void ClassRegistration::write(HKEY root) const
{
    Registry reg(root);
    if (!reg.OpenKey(keyFor(progId), true))
        throw RegistryError(QStringLiteral("Failed to create key %1").arg(keyFor(progId)).toStdString());
    reg.WriteString(QStringLiteral("@"), description);
    reg.WriteString(QStringLiteral("CLSID"), clsid);
    reg.WriteString(kName, busName);
    reg.WriteString(kPath, factoryPath);
    reg.WriteString(kInterface, interfaceName);
    reg.WriteInteger(kTimeout, callTimeoutMs);
}

bool ClassRegistration::remove(HKEY root, const QString& progId)
{
    Registry reg(root);
    return reg.DeleteKey(keyFor(progId));
}

} // namespace vmo::automation
