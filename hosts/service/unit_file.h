#pragma once
// The systemd unit of the service host, written by --install and removed by --uninstall
// (in place of the service manager's registration and the event-log source: the journal
// needs none). A system unit runs as an unprivileged account (a given one, or one systemd
// makes for it) with the serial-port group and a read-only system; a user unit (--user)
// runs in the user's session manager with the user's own folders.

#include <QString>

namespace vmo::service {

struct UnitOptions {
    bool user = false; // a unit of the user's service manager
    QString executable; // absolute path of VelmoraServiceApp
    // System units: the account it runs as; empty lets systemd make a transient one.
    QString account;
};

// The unit's name; "VelmoraService" stays usable through its alias.
QString unitFileName();
// The folder the unit goes to: the given one, else /etc/systemd/system (system) or
// $XDG_CONFIG_HOME/systemd/user (user).
QString unitFolder(bool user, const QString& given);
// The text of the unit.
QString unitText(const UnitOptions& options);

} // namespace vmo::service
