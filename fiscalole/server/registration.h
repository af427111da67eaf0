#pragma once
// The command-line switches of the automation server and what registering means here:
// a D-Bus activation file (so the bus starts fiscalole on the first call) and the ProgID
// entry of the registry layer (so CreateOleObject finds the bus name), per user or for
// the whole machine.

#include <QString>
#include <QStringList>

namespace vmo::fiscal {

enum class ServerMode { Serve, Automation, RegServer, UnregServer, RegServerPerUser, UnregServerPerUser };

// "AUTOMATION"/"EMBEDDING", "REGSERVER", "UNREGSERVER", "REGSERVERPERUSER",
// "UNREGSERVERPERUSER", with '/', '-' or '--' and in any case; other arguments are left
// to Qt. Without a switch the program serves until Quit.
ServerMode parseServerMode(const QStringList& args);

struct ActivationTarget {
    QString serviceFile; // the D-Bus activation file
    bool machine = false; // the machine's registry instead of the user's
};

// Where the switches write: per user under $XDG_DATA_HOME/dbus-1/services, for the machine
// under $VELMORA_DBUS_SERVICES_DIR (default /usr/local/share/dbus-1/services).
ActivationTarget activationTarget(bool machine, const QString& busName);

// The activation file's text for a program at `executable`.
QString activationFileText(const QString& busName, const QString& executable);

// Carries out a registration switch; answers the exit code and sets `message`.
int runRegistration(ServerMode mode, const QString& executable, QString& message);

} // namespace vmo::fiscal
