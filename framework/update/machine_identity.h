#pragma once
// What identifies this computer to the update database: its name, a network adapter's
// address, a further value (the system's name), all adapter addresses one per line, and an
// identifier derived from /etc/machine-id by a keyed hash (the raw machine id never leaves
// the computer).

#include <QString>

namespace vmo::kx {

struct MachineIdentity {
    QString computerName;
    QString adapterAddress;
    QString furtherValue;
    QString adapterAddresses; // one per line
    QString identifier;

    static MachineIdentity current();
    // The identifier for a machine id (32 upper-case hexadecimal digits).
    static QString identifierFor(const QByteArray& machineId);
};

} // namespace vmo::kx
